#!/usr/bin/env bash
# Makes the certificates of the HTTPS tests in OUT (made fresh each time): a test root and
# server certificates that are good, expired, for another host name, self-signed, or from a root
# that nobody trusts. Every key is new, so nothing here is worth anything outside a test.
#
#   make-test-certs.sh OUT
#
# OUT/root.der is the root to trust (in the test prefix only); OUT/<name>.pem holds the server
# certificate and OUT/<name>.key its key, for name in good expired wronghost selfsigned untrusted.
set -euo pipefail
out=${1:?usage: make-test-certs.sh OUT}
mkdir -p "$out"
cd "$out"
rm -rf ca && mkdir -p ca

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }

# openssl ca is the one tool of OpenSSL 3.0 that takes explicit validity dates.
cat > ca/ca.cnf <<'CNF'
[ca]
default_ca = test_ca
[test_ca]
dir = .
database = ca/index.txt
new_certs_dir = ca
serial = ca/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[root_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = $ENV::SAN
[self_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $ENV::SAN
CNF
: > ca/index.txt
openssl rand -hex 8 > ca/serial
export SAN="DNS:localhost"

now=$(date -u +%s)
stamp() { date -u -d "@$1" +%Y%m%d%H%M%SZ; }
start=$(stamp $((now - 86400)))
end=$(stamp $((now + 30 * 86400)))

# root NAME SUBJECT: a self-signed CA.
root() {
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$2" -out "ca/$1.csr"
  openssl ca -batch -config ca/ca.cnf -selfsign -keyfile "$1.key" -in "ca/$1.csr" -out "$1.pem" \
    -extensions root_ext -startdate "$start" -enddate "$(stamp $((now + 60 * 86400)))" -notext 2>/dev/null
}

# leaf NAME ISSUER SAN FROM TO: a server certificate signed by ISSUER. The servers share one key,
# which keeps the set-up quick.
leaf() {
  cp server.key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=ORBU test $1" -out "ca/$1.csr"
  SAN=$3 openssl ca -batch -config ca/ca.cnf -cert "$2.pem" -keyfile "$2.key" -in "ca/$1.csr" -out "$1.pem" \
    -extensions server_ext -startdate "$4" -enddate "$5" -notext 2>/dev/null
}

loopback="DNS:localhost,IP:127.0.0.1"
key server.key
root root "ORBU Test Root"
root otherroot "ORBU Untrusted Test Root"
leaf good root "$loopback" "$start" "$end"
leaf expired root "$loopback" "$(stamp $((now - 40 * 86400)))" "$(stamp $((now - 10 * 86400)))"
leaf wronghost root "DNS:wrong-host.example,IP:192.0.2.1" "$start" "$end"
leaf untrusted otherroot "$loopback" "$start" "$end"
cat otherroot.pem >> untrusted.pem   # sent with its root, as such a server would
cp server.key selfsigned.key
SAN=$loopback openssl req -x509 -new -key selfsigned.key -subj "/CN=ORBU test selfsigned" -days 30 \
  -config ca/ca.cnf -extensions self_ext -out selfsigned.pem 2>/dev/null

openssl x509 -in root.pem -outform DER -out root.der
rm -rf ca otherroot.key otherroot.pem server.key
echo "test certificates in $out"
