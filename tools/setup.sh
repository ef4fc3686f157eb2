#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, and nothing that is already there.
set -euo pipefail

need_pkgs=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# libgnutls30:i386 is only a recommendation of Wine's, but its Schannel does TLS through it;
# openssl makes the HTTPS tests' certificates and python3 runs their TLS front.
for p in g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev \
         wine wine32:i386 fonts-wine fonts-liberation2 xvfb xauth cmake ninja-build googletest make g++ x11-utils imagemagick \
         clang libclang-rt-14-dev llvm-14 libgnutls30:i386 openssl python3; do
  have "$p" || need_pkgs+=("$p")
done

if [ ${#need_pkgs[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Several checkouts on one machine may set up at once; one apt-get at a time.
exec 9>/tmp/orbu-setup.lock
flock 9
echo "setup: installing ${need_pkgs[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -qq; then
  echo "setup: apt-get update failed" >&2; exit 1
fi
if ! $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need_pkgs[@]}" >/tmp/orbu-setup.log 2>&1; then
  echo "setup: apt-get install failed; see /tmp/orbu-setup.log" >&2
  tail -n 20 /tmp/orbu-setup.log >&2
  exit 1
fi
echo "setup: done"
