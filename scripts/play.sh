#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments go to quickfive.
# Without any it opens the game's window for a person to play; where there is no
# display it says so and plays a scripted 15-round match headless instead, on a
# profile of its own (build/demo-profile.sqlite, so the player's own coins stay
# as they are), printing the trace.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target quickfive
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/quickfive
  fi
  echo "play: no display (DISPLAY and WAYLAND_DISPLAY are not set), so no window; playing the headless demo match instead" >&2
  set -- --headless --seed 1 --profile build/demo-profile.sqlite --script scripts/demo-match.txt --trace -
fi
exec ./build/quickfive "$@"
