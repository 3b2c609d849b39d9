#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quick Five need.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsqlite3-dev sqlite3
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  fonts-dejavu-core fonts-noto-color-emoji
  xvfb xauth
  libenet-dev libmsgpack-cxx-dev libxxhash-dev
  libhiredis-dev redis-server
  libspdlog-dev libcpp-httplib-dev
  libboost-dev
  lintian
  clang libclang-rt-14-dev clang-format
  chromium
)
# The browser tests run under Node with npm. A machine that has a Node of its own with its npm keeps it
# (Debian's npm package conflicts with such a Node).
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  command -v sudo >/dev/null || { echo "setup: these packages are missing and sudo is not available: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
