#!/usr/bin/env bash
# The web version's tests: builds it into build-web/ (the libraries it is built on are cached by
# scripts/web-build.sh), runs the project's unit tests built for WebAssembly under Node, then the browser
# tests in tests/web: a headless Chromium drives the page served from loopback, beside the desktop
# game and room server from build/ (built here if they are not).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-lock.sh
./scripts/setup.sh play web
./scripts/web-build.sh --test
lock_build_folder build
cmake -S . -B build -DQF_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target quickfive quickfive-server
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && node --test)
