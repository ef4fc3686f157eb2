#!/usr/bin/env bash
# Try ORBU.exe without an account anywhere: starts the local stand-in service on loopback, puts the
# program into build/try/ beside a settings file that points at it, and runs the program until you
# close it. The stand-in logs every request it receives to a file, and each request is printed
# here as it arrives (the password parameter hidden).
#
#   ORBU_TRY_UPDATE_PORT / ORBU_TRY_ECHO_PORT   loopback ports of the stand-in (18080 / 18081)
#   ORBU_TRY_IP                                 the address its echo endpoint answers (203.0.113.10)
#
# While it runs, another address at the echo endpoint (the program sees it at its next LAN
# detection, e.g. after clicking "Modem" then "LAN"):
#   curl 'http://127.0.0.1:18081/control/echo?ip=203.0.113.99'
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

# The stand-in and the program share one display: Wine's desktop process takes the display of the
# first program of the prefix, and windows cannot be made on a desktop started without one.
if [ -z "${DISPLAY:-}" ]; then
  echo "try-locally: no DISPLAY, running under xvfb-run (stop with Ctrl+C)"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
build="${ORBU_BUILD_DIR:-$here/build}"
export ORBU_BUILD_DIR="$build"
wine="$here/tools/wine-run.sh"
update_port="${ORBU_TRY_UPDATE_PORT:-18080}"
echo_port="${ORBU_TRY_ECHO_PORT:-18081}"
ip="${ORBU_TRY_IP:-203.0.113.10}"
try="$build/try"

for f in ORBU.exe orbu-standin.exe; do
  [ -f "$build/$f" ] || { echo "try-locally: $build/$f is missing; run 'make build' first" >&2; exit 1; }
done

winpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

mkdir -p "$try"
cp "$build/ORBU.exe" "$try/ORBU.exe"
log="$try/standin-requests.log"
ports="$try/standin-ports.txt"
: >"$log"
rm -f "$ports"

# A fresh settings file each time: two sample hosts with plain passwords, LAN detection.
printf '%s\r\n' \
  '[config]' \
  "updatehost=127.0.0.1:$update_port" \
  "echohost=127.0.0.1:$echo_port" \
  'domains=dyn.example,home.example' \
  'rbnmodem=0' 'rbncabledsl=0' 'rbnlan=1' \
  '' \
  '[office.dyn.example]' 'account=demo' 'password=demo-password' 'hostname=office' 'domain=dyn.example' 'updated=0' \
  '' \
  '[home.home.example]' 'account=demo' 'password=demo-password' 'hostname=home' 'domain=home.example' 'updated=0' \
  >"$try/ORBU.INI"

"$wine" "$build/orbu-standin.exe" --update-port "$update_port" --echo-port "$echo_port" --echo-ip "$ip" \
  --log "$(winpath "$log")" --ports-file "$(winpath "$ports")" --idle-seconds 7200 \
  >"$try/standin-output.txt" 2>&1 &
standin=$!

stop_standin() {
  if kill -0 "$standin" 2>/dev/null; then
    if command -v curl >/dev/null; then
      curl -s -m 5 "http://127.0.0.1:$echo_port/control/quit" >/dev/null || true
    fi
    for _ in $(seq 50); do kill -0 "$standin" 2>/dev/null || break; sleep 0.1; done
    kill "$standin" 2>/dev/null || true
  fi
}
trap stop_standin EXIT

for _ in $(seq 300); do
  [ -s "$ports" ] && break
  kill -0 "$standin" 2>/dev/null || { echo "try-locally: the stand-in did not start:" >&2; cat "$try/standin-output.txt" >&2; exit 1; }
  sleep 0.1
done
[ -s "$ports" ] || { echo "try-locally: the stand-in did not report its ports" >&2; exit 1; }

echo "try-locally: stand-in service on 127.0.0.1:$update_port (update) and 127.0.0.1:$echo_port (echo), answering $ip"
echo "try-locally: program and settings in $try"
echo "try-locally: requests received are logged to $log"
echo "try-locally: the program goes to the notification area; double-click its icon to open it"

# The request log as it grows: one line per request, endpoint and target, the password hidden.
requests() {
  sed -u -n -e 's/\r$//' -e '/^--- /{s/^--- \([a-z]*\) .*/\1/;h;}' -e '/^GET /{s/^GET \([^ ]*\) .*/\1/;H;x;s/\n/ /;p;}' |
    sed -u -e 's/\([?&]password=\)[^&]*/\1(hidden)/' -e 's/^/try-locally: stand-in got: /'
}
tail --pid=$$ -n +1 -F "$log" 2>/dev/null | requests &

cd "$try"
"$wine" "$try/ORBU.exe" || true
echo "try-locally: ORBU ended; $(grep -c '^--- update' "$log" || true) update and $(grep -c '^--- echo' "$log" || true) echo requests in $log"
