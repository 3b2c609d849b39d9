#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quick Five need.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  # The compiler cache scripts/test.sh compiles through: a clean build that CI has made before is quick.
  ccache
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
  # The browser build (scripts/web-build.sh): the compiler, the font cutter, apt-get source's unpacker,
  # node for its tests, brotli for its sizes.
  emscripten fonttools dpkg-dev nodejs brotli
  # The browser tests' browser.
  chromium
)
# The browser tests install their driver with npm. A machine whose Node came with its own npm keeps it
# (Debian's npm package conflicts with such a Node).
command -v npm >/dev/null || packages+=(npm)

# The browser build makes its libraries from Debian's source packages: apt needs the archive's
# deb-src entries, the same archive and suites as the machine's own.
src_list=/etc/apt/sources.list.d/debian-src.sources
need_sources=false
if [ ! -e "$src_list" ] && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_sources=true
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && ! $need_sources && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  command -v sudo >/dev/null || { echo "setup: these packages are missing and sudo is not available: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
if $need_sources; then
  # Each deb entry of the machine's debian.sources again, as deb-src.
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: *deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$src_list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo[@]}" tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
[ ${#missing[@]} -eq 0 ] || "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
