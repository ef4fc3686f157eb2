#!/usr/bin/env bash
# Runs a Windows program under Wine with the build's own prefix and no Mono/Gecko prompts.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-${ORBU_BUILD_DIR:-$here/build}/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
