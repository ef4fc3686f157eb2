#!/usr/bin/env bash
# How ctest starts a Windows test program: as tools/wine-run.sh does, but the program's output goes
# to a file that is followed until the program ends. A Wine process that the program starts (the
# desktop's process above all, which lives until the Wine server ends) inherits that file instead
# of ctest's pipe, so ctest sees the suite end when its program ends, not when the run ends.
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp "${TMPDIR:-/tmp}/orbu-test.XXXXXX")
"$here/wine-run.sh" "$@" >"$out" 2>&1 </dev/null &
pid=$!
trap 'kill $pid 2>/dev/null' TERM INT
tail -s 0.2 -f --pid=$pid "$out"
wait $pid
rc=$?
rm -f "$out"
exit $rc
