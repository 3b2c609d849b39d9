#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments go to quickfive,
# run from the caller's folder (so relative paths mean what they say there).
# Without any it opens the game's window for a person to play; where there is no
# display it says so and plays a scripted 15-round match headless instead, on a
# profile of its own (build/demo-profile.sqlite, so the player's own coins stay
# as they are), printing the trace. Standard output carries only the game's
# output: the setup and the build report on standard error. A second play.sh (or test.sh) building
# in build/ meanwhile waits for this one's build; the games themselves run side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-lock.sh"
"$root/scripts/setup.sh" play >&2
lock_build_folder "$root/build"
cmake -S "$root" -B "$root/build" >&2
cmake --build "$root/build" -j"$(nproc)" --target quickfive >&2
unlock_build_folder
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # Status 2 without arguments means the display named could not be reached.
    status=0
    "$root/build/quickfive" || status=$?
    [ "$status" -ne 2 ] && exit "$status"
  fi
  echo "play: no display to open a window on; playing the headless demo match instead" >&2
  set -- --headless --seed 1 --profile "$root/build/demo-profile.sqlite" --script "$root/scripts/demo-match.txt" --trace -
fi
exec "$root/build/quickfive" "$@"
