#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments go to quickfive;
# without any, it plays a scripted 15-round match headless on a profile of its own
# (build/demo-profile.sqlite, so the player's own coins stay as they are) and
# prints the trace.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target quickfive
if [ $# -eq 0 ]; then
  set -- --headless --seed 1 --profile build/demo-profile.sqlite --script scripts/demo-match.txt --trace -
fi
exec ./build/quickfive "$@"
