#!/usr/bin/env bash
# Records the golden trace again: the trace of the scripted demo match that
# tests/e2e/golden_trace_test.cpp replays byte for byte. Run it only when a
# change is meant to move the game's effects (a new trace line, a changed
# timing); it says how many lines moved, and the diff of the fixture is then
# part of the commit that moved them.
# Usage: scripts/record-golden-trace.sh [build-folder]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)  # the run below is in a folder of its own
fixture=$root/tests/e2e/fixtures/demo-match-seed1.jsonl
source "$root/scripts/build-lock.sh"
lock_build_folder "$build"
cmake --build "$build" -j"$(nproc)" --target quickfive >&2
unlock_build_folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same run as the test's: seed 1, a new profile, the demo match script.
(cd "$work" && "$build/quickfive" --headless --seed 1 --profile p.sqlite --script "$root/scripts/demo-match.txt" \
  --trace trace.jsonl)
if cmp -s "$work/trace.jsonl" "$fixture"; then
  echo "record-golden-trace: the trace is as recorded; $fixture left as it is"
  exit 0
fi
changed=$(diff "$fixture" "$work/trace.jsonl" | grep -c '^[<>]' || true)
cp "$work/trace.jsonl" "$fixture"
echo "record-golden-trace: $fixture recorded again ($changed lines differ); review it with git diff before committing"
