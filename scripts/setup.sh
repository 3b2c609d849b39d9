#!/usr/bin/env bash
# Installs the Debian 12 packages that Quick Five needs, by what is to be done:
#   scripts/setup.sh play    building and playing the desktop game (scripts/play.sh)
#   scripts/setup.sh test    what the tests, the screenshots and the sanitizer and fuzz builds add to it
#   scripts/setup.sh web     the browser build and its browser tests (scripts/web-build.sh, web-test.sh)
#   scripts/setup.sh         all of them (CI)
#   scripts/setup.sh --check GROUP...   installs nothing: status 0 when the groups' packages are all there
# Safe to run again: apt skips what is already there.
set -euo pipefail

check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
[ $# -gt 0 ] || set -- play test web

play=(
  build-essential cmake pkg-config
  libsqlite3-dev
  libcli11-dev nlohmann-json3-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  fonts-dejavu-core fonts-noto-color-emoji
  libenet-dev libmsgpack-cxx-dev libxxhash-dev
  # Headers and small libraries the project's configuration asks for (the room server's directory, log,
  # metrics and WebSocket listener; the tests' and benchmarks' frameworks), though the game links none.
  libhiredis-dev libspdlog-dev libcpp-httplib-dev libboost-dev libgtest-dev libgmock-dev libbenchmark-dev
)
test=(
  # The compiler cache scripts/test.sh compiles through: a clean build that CI has made before is quick.
  ccache
  sqlite3
  xvfb xauth
  redis-server
  lintian
  clang libclang-rt-14-dev clang-format
)
web=(
  # The compiler; the host's tools that build the libraries from their sources (SQLite's runs tclsh) and
  # the header-only libraries copied beside them; apt-get source's unpacker.
  emscripten build-essential cmake pkg-config tcl dpkg-dev nlohmann-json3-dev libmsgpack-cxx-dev libcli11-dev
  # The fonts and their cutter, the icons drawn from the art, brotli for the precompressed files.
  fonts-dejavu-core fonts-noto-color-emoji fonttools librsvg2-bin brotli
  # Node for the tests, and the browser they drive.
  nodejs chromium
)

packages=()
want_web=false
for group in "$@"; do
  case $group in
    play) packages+=("${play[@]}") ;;
    test) packages+=("${test[@]}") ;;
    web)
      packages+=("${web[@]}")
      want_web=true
      # The browser tests install their driver with npm. A machine whose Node came with its own npm keeps
      # it (Debian's npm package conflicts with such a Node).
      command -v npm >/dev/null || packages+=(npm)
      ;;
    *) echo "usage: $0 [--check] [play] [test] [web]" >&2; exit 2 ;;
  esac
done

# The browser build makes its libraries from Debian's source packages: apt needs the archive's
# deb-src entries, the same archive and suites as the machine's own.
src_list=/etc/apt/sources.list.d/debian-src.sources
need_sources=false
if $want_web && [ ! -e "$src_list" ] &&
  ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_sources=true
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && ! $need_sources && exit 0
$check && exit 1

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
