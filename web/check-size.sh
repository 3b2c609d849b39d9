#!/usr/bin/env bash
# Fails when the page, gzip-compressed as a server would send it, weighs more than LIMIT bytes.
# Usage: check-size.sh LIMIT FILE...
set -euo pipefail
limit=$1
shift
total=0
for file in "$@"; do
  size=$(gzip -9c "$file" | wc -c)
  echo "$(basename "$file"): $(stat -c %s "$file") bytes, $size with gzip"
  total=$((total + size))
done
echo "the page: $total bytes with gzip (at most $limit)"
[ "$total" -le "$limit" ]
