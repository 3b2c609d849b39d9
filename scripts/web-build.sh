#!/usr/bin/env bash
# Builds Quick Five for a browser into build-web/ (quickfive.html, .js, .wasm, .data).
#   scripts/web-build.sh          the libraries (once, cached), then the game
#   scripts/web-build.sh --test   the same, then the game's tests built for WebAssembly, under node
#   scripts/web-build.sh --names  the page alone, with its functions' names kept for a profiler, into build-web-names/
# The libraries are built from Debian's source packages by web/deps.sh into
# ${QF_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quickfive/web}/deps-HASH, HASH being that of the
# recipe and of the compiler, so a change to either builds them again; emscripten's own library cache sits beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
test=false
build=$root/build-web
names=()
case ${1:-} in
  --test) test=true ;;
  --names)
    build=$root/build-web-names
    names=(-DQF_WEB_FUNCTION_NAMES=ON)
    ;;
  "") ;;
  *) echo "usage: $0 [--test | --names]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" web >&2

cache=${QF_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quickfive/web}
jobs=${QF_WEB_JOBS:-8}
export QF_WEB_JOBS=$jobs
# Debian's emscripten: its tools run on the machine's node, which needs its modules found.
export NODE_PATH=/usr/share/nodejs
# Emscripten's libraries, outside the checkout; Debian's frozen copy seeds it and the variants
# this build needs are added to it.
export EM_CACHE=$cache/em-cache EM_FROZEN_CACHE=0
if [ ! -e "$EM_CACHE/sysroot_install.stamp" ]; then
  mkdir -p "$cache"
  rm -rf "$EM_CACHE.new"
  cp -a /usr/share/emscripten/cache "$EM_CACHE.new"
  rm -rf "$EM_CACHE"
  mv "$EM_CACHE.new" "$EM_CACHE"
fi

# The recipe and the compiler it is built with.
key=$( (cat "$root/web/deps.sh"; emcc --version | head -1) | sha256sum | cut -c1-16)
prefix=$cache/deps-$key
if [ ! -e "$prefix/.done" ]; then
  echo "web-build: building the libraries from Debian's sources into $prefix (once)"
  start=$SECONDS
  rm -rf "$prefix" "$prefix.work"
  "$root/web/deps.sh" "$prefix" "$prefix.work"
  rm -rf "$prefix.work"
  touch "$prefix/.done"
  echo "web-build: the libraries took $((SECONDS - start)) s"
fi

source "$root/scripts/build-lock.sh"
lock_build_folder "$build"
# Configured for other libraries (or not to the end): what CMake found is stale.
if [ "$(cat "$build/.libraries" 2>/dev/null)" != "$prefix" ]; then
  rm -f "$build/CMakeCache.txt" "$build/.libraries"
fi
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQF_WERROR=ON \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "${names[@]}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
rm -f "$build.configure.log"
echo "$prefix" >"$build/.libraries"
targets=(quickfive)
if $test; then targets+=(test_platform test_match test_menus test_scenes test_assembly test_script test_profile test_rules test_web); fi
nice cmake --build "$build" -j"$jobs" --target "${targets[@]}"
if $test; then
  ctest --test-dir "$build" -j"$jobs" --output-on-failure
fi
