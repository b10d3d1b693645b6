#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root), or says which to install.
set -euo pipefail
PACKAGES=(build-essential fonts-liberation2 cmake pkg-config git libwxgtk3.2-dev libgtk-3-dev libgtest-dev libgmock-dev
  libbenchmark-dev libpng-dev libcairo2-dev xvfb xauth imagemagick poppler-utils
  python3 python3-ezdxf clang libclang-rt-14-dev xdotool curl ca-certificates
  openbox x11-utils)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Run as root:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
