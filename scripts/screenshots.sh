#!/usr/bin/env bash
# Makes the README's screenshots in docs/screenshots/: the menu, a match with a
# card on the table, a practice result, a won match's result, the avatar screen,
# the emoji shop and its advert. Headless, so the same seed and script give the
# same image on any machine.
# Usage: scripts/screenshots.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target quickfive >/dev/null
out=docs/screenshots
mkdir -p "$out"
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT

shot() {  # name script time
  "$build/quickfive" --headless --seed 3 --profile "$profiles/$1.sqlite" --script "scripts/screenshots/$2.txt" \
    --screenshot "$out/$1.png" --at "$3" --until "$3"
  echo "$out/$1.png"
}
shot menu menu 3.5
shot match match 5.0
shot practice practice 5.4
shot won won 81.0
shot avatar avatar 4.0
shot shop shop 4.0
shot advert advert 4.0
