#!/usr/bin/env bash
# Runs one test program on an X display and in a Wine prefix of its own, with a Wine session of
# its own. Suites that check where the keyboard focus goes, or that show the real program's window
# (which takes the focus), then cannot disturb each other and run side by side.
#
#   own-display.sh PREFIX PROGRAM [ARGS...]      PREFIX as tools/wine-prefix.sh makes it
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${1:?usage: own-display.sh PREFIX PROGRAM [ARGS...]}
shift
bash "$here/tools/wine-prefix.sh" "$WINEPREFIX" 96 || exit 1
# The search for a free display starts at a random number, so that runs starting at the same
# moment rarely race for one.
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
  "$here/tools/wine-session.sh" "$here/tools/wine-test.sh" "$@"
