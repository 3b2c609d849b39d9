#!/usr/bin/env bash
# Makes the README's screenshots in docs/screenshots/, one per line of
# scripts/screenshots/shots.txt (the menu, a match, a wrong pick, a late tap, a paused match, practice, a
# won and a lost match's result, the avatar screen, the shop with a real
# balance and a refused purchase, its advert, the duel's lobby). Headless, so
# the same seed and script give the same image on any machine; the lobby is
# met on a room server of its own on a free loopback port.
# Usage: scripts/screenshots.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source scripts/build-lock.sh
lock_build_folder "$build"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target quickfive quickfive-server >/dev/null
unlock_build_folder
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$build/quickfive-server" --port 0 2>"$work/server.log" &
server=$!
port=
for _ in $(seq 50); do
  port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$work/server.log" | head -1 | cut -d: -f2 || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the room server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }

while read -r name script at pace; do
  case "$name" in '' | '#'*) continue ;; esac
  # A shot that meets the server waits for it at the wall clock's pace.
  "$build/quickfive" --headless ${pace:+--realtime} --seed 3 --profile "$work/$name.sqlite" \
    --server "127.0.0.1:$port" --script "scripts/screenshots/$script.txt" --screenshot "$out/$name.png" \
    --at "$at" --until "$at"
  echo "$out/$name.png"
done <scripts/screenshots/shots.txt
