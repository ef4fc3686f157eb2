#!/usr/bin/env bash
# Runs a command (the test run) beside one persistent Wine server for the build's prefix. Every
# Wine program of the run talks to that server, which holds none of the run's output pipes, so a
# suite ends when its own program ends instead of when the last Wine process of the prefix goes
# away; the server and whatever Wine left running are ended afterwards.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-${ORBU_BUILD_DIR:-$here/build}/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The layout test's prefix at another DPI gets its own server alike.
prefixes=("$WINEPREFIX")
other="${ORBU_BUILD_DIR:-$here/build}/wineprefix-dpi144"
[ -f "$other/system.reg" ] && prefixes+=("$other")
for p in "${prefixes[@]}"; do
  WINEPREFIX="$p" wineserver -p </dev/null >/dev/null 2>&1
  # The prefix's own services start now, detached from the run's pipes.
  WINEPREFIX="$p" wine wineboot </dev/null >/dev/null 2>&1
  # So does the desktop's process: started by the first test that makes a window, it would
  # inherit that test's output pipe and keep the test "running" until the end of the run.
  WINEPREFIX="$p" setsid wine explorer.exe /desktop </dev/null >/dev/null 2>&1 &
done
sleep 1
"$@"
rc=$?
for p in "${prefixes[@]}"; do
  WINEPREFIX="$p" wineserver -k </dev/null >/dev/null 2>&1
  WINEPREFIX="$p" wineserver -w </dev/null >/dev/null 2>&1
done
exit $rc
