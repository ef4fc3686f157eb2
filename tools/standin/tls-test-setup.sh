#!/usr/bin/env bash
# Before the HTTPS tests: fresh test certificates in OUT, and their root trusted in the build's
# own Wine prefix (never anywhere else).
#
#   tls-test-setup.sh OUT TRUST_TOOL.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: tls-test-setup.sh OUT TRUST_TOOL.exe}
tool=${2:?usage: tls-test-setup.sh OUT TRUST_TOOL.exe}
bash "$here/make-test-certs.sh" "$out"
"$here/../wine-run.sh" "$tool" "$out/root.der"
