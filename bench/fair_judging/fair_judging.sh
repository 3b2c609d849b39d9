#!/usr/bin/env bash
# Who takes the rounds of a duel between two quickfive programs through a
# quickfive-server that delays what it sends to the second game (the one that
# joins), when one of the two hands is faster by a margin.
# Usage: bench/fair_judging/fair_judging.sh BUILD [ROUNDS] [DELAYS_MS] [MARGINS_MS]
#   e.g. bench/fair_judging/fair_judging.sh build 10 "0 150 300" "50 100 250"
# Each row plays two duels: the faster hand on the delayed game, then on the other.
# Prints one line per duel: delay, margin, which game is faster, the rounds each took.
set -euo pipefail
build=$(realpath "$1")
rounds=${2:-10}
delays=${3:-"0 150 300"}
margins=${4:-"50 100 250"}
base=0.6  # the slower hand's reaction, seconds after the card opens
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

script() {  # reaction
  printf '0.5 click Duel\n1 click Play\non NewCard +%s tap-answer\non IsGameOver*1 +1 quit\n' "$1"
}

points() {  # trace -> the last "Point to NAME" count per winner name, as "first second"
  python3 - "$1" <<'PY'
import json, sys
texts = [json.loads(l) for l in open(sys.argv[1]) if '"text"' in l]
score = {"Score1": "0", "Score2": "0"}
for j in texts:
    if j.get("kind") == "text" and j.get("object") in score:
        score[j["object"]] = j["text"]
print(score["Score1"], score["Score2"])
PY
}

duel() {  # delay margin faster(ann|bob)
  local d=$1 m=$2 faster=$3 dir="$work/$1-$2-$3"
  mkdir -p "$dir/ann" "$dir/bob"
  local ra rb
  ra=$(python3 -c "print($base - ($m/1000 if '$faster'=='ann' else 0))")
  rb=$(python3 -c "print($base - ($m/1000 if '$faster'=='bob' else 0))")
  "$build/quickfive-server" --port 0 --delay-ms 0 --delay-ms-even "$d" 2>"$dir/server.log" &
  local spid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(grep -o 'event=listening address=127.0.0.1:[0-9]*' "$dir/server.log" | head -1 | sed 's/.*://') || true
    [ -n "$port" ] && break
    sleep 0.05
  done
  for who in ann bob; do
    local r=$ra; [ $who = bob ] && r=$rb
    script "$r" >"$dir/$who/script.txt"
    XDG_DATA_HOME="$dir/$who" "$build/quickfive" --headless --realtime --seed 7 --profile "$dir/$who/p.sqlite" \
      --script "$dir/$who/script.txt" --trace "$dir/$who/trace.jsonl" --until 200 --server "127.0.0.1:$port" \
      --duel-rounds "$rounds" --duel-wait-scale 0.25 >/dev/null 2>"$dir/$who/stderr" &
    eval "pid_$who=\$!"
    [ $who = ann ] && sleep 1.5
  done
  wait "$pid_ann" "$pid_bob" || true
  kill "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
  local a b
  read -r a1 a2 < <(points "$dir/ann/trace.jsonl")
  read -r b1 b2 < <(points "$dir/bob/trace.jsonl")
  # Ann made the room: she is player 1, Bob player 2.
  local won=$a2; [ "$faster" = ann ] && won=$a1
  echo "delay_to_bob_ms=$d margin_ms=$m faster=$faster ann_sees=$a1:$a2 bob_sees=$b1:$b2 faster_won=$won/$rounds"
}

for d in $delays; do
  for m in $margins; do
    duel "$d" "$m" bob &
    duel "$d" "$m" ann &
    wait
  done
done
