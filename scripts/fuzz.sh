#!/usr/bin/env bash
# Builds the wire decoder's libFuzzer target with clang and runs it.
# Usage: scripts/fuzz.sh [seconds] (default 60). New inputs it finds stay in
# build-fuzz/corpus; the seeds in tests/fuzz/corpus are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
  net/protocol.cpp tests/fuzz/decode_fuzz.cpp -o "$out/decode_fuzz"
"$out/decode_fuzz" -max_total_time="$seconds" -max_len=9000 -timeout=5 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" tests/fuzz/corpus
