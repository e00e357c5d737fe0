#!/usr/bin/env bash
# Installs, with apt, only the Debian packages this project needs that are missing.
set -euo pipefail

packages=(
  cmake g++ clang-16 libclang-rt-16-dev pkg-config
  libcurl4-openssl-dev libssl-dev zlib1g-dev nlohmann-json3-dev libstb-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 xvfb
  gzip coreutils openssl curl python3 nginx apache2 lighttpd varnish
  xdotool imagemagick fonts-texgyre fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
