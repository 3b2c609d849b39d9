#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests.
# Usage: scripts/test.sh [--quick | --long] [build-folder] [extra cmake options...]
#   --quick  only the tests without the CTest label `long`: the quick gate, a few minutes
#   --long   only the tests with it: the full-length duel and the others that run long by design
# Compiles through ccache when it is there (CI keeps its cache between runs). Holds the build folder
# from the build to the last test: another command building there meanwhile waits.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-lock.sh
select=()
case "${1:-}" in
  --quick) select=(-LE long); shift ;;
  --long) select=(-L long); shift ;;
esac
build=${1:-build}
shift || true
./scripts/setup.sh play test
lock_build_folder "$build"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths under the checkout are hashed as relative, so that a fresh clone in another folder finds what
  # an earlier one compiled.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
fi
cmake -S . -B "$build" -DQF_WERROR=ON "${launcher[@]}" "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${select[@]}"
