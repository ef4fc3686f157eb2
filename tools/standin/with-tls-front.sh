#!/usr/bin/env bash
# Runs a command beside the TLS front of the stand-in (tls-front.py), which it tells about in
# ORBU_TLS_FRONT=127.0.0.1:<control port>. The front ends with this script, however it ends:
# its standard input is a pipe from here.
#
#   with-tls-front.sh CERTS COMMAND [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
certs=${1:?usage: with-tls-front.sh CERTS COMMAND [ARGS...]}
shift
[ -f "$certs/good.pem" ] || { echo "with-tls-front: no test certificates in $certs (tls-test-setup.sh makes them)" >&2; exit 1; }

ports=$(mktemp -d)
trap 'rm -rf "$ports"' EXIT
exec 3> >(exec python3 "$here/tls-front.py" --certs "$certs" --ports-file "$ports/front" --watch-stdin --lifetime 1800 >"$ports/log" 2>&1)
front=$!

for _ in $(seq 100); do
  [ -f "$ports/front" ] && break
  sleep 0.1
done
if [ ! -f "$ports/front" ]; then
  echo "with-tls-front: the TLS front did not start" >&2
  cat "$ports/log" >&2
  exit 1
fi
export ORBU_TLS_FRONT="127.0.0.1:$(sed -n 's/^control=//p' "$ports/front")"

"$@"
rc=$?
exec 3>&-
wait "$front" 2>/dev/null
exit $rc
