#!/usr/bin/env bash
# The scripts that build, run while another command holds their build folder: each waits, says so,
# and builds only once the folder is free. They run in a copy of the scripts with cmake, ctest and
# the rest replaced by stand-ins that write down what they were asked, so nothing is built.
# Usage: build_lock_test.sh SOURCE-FOLDER
set -uo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root=$work/root
mkdir -p "$root/scripts" "$root/tests/web" "$root/build" "$work/bin"
cp "$source_dir"/scripts/{play.sh,test.sh,web-test.sh,build-lock.sh} "$root/scripts/"
log=$work/commands
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
  chmod +x "$1"
}
for tool in cmake ctest npm node; do stand_in "$work/bin/$tool" "echo \"$tool \$*\" >>'$log'"; done
for script in setup.sh web-build.sh; do stand_in "$root/scripts/$script" "true"; done
# The game, run by play.sh once it is built: a second game must be able to build meanwhile.
stand_in "$root/build/quickfive" \
  'flock --nonblock "$(dirname "$0")/.build-lock" true && echo "played with the folder free" || echo "played holding it"'
export PATH=$work/bin:$PATH
cd "$root"  # web-test.sh names build/ from here

failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
# case name | build folder it uses | what standard output says at the end | the command
run() {
  local name=$1 folder=$2 said=$3 before=$failures
  shift 3
  : >"$log"
  mkdir -p "$folder"
  exec {held}>>"$folder/.build-lock"
  flock "$held"
  # Without the test's own hold on the lock: closing it must let the script go.
  "$@" >"$work/out" 2>"$work/err" {held}>&- &
  local pid=$!
  for _ in $(seq 100); do
    grep -q "waiting for it to finish" "$work/err" && break
    sleep 0.1
  done
  sleep 0.3
  if ! grep -q "another command is building in $folder; waiting for it to finish" "$work/err"; then
    fail "$name" "did not say it waits: $(cat "$work/err")"
  fi
  [ -s "$log" ] && fail "$name" "ran while the folder was held: $(cat "$log")"
  exec {held}>&-
  local status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null && fail "$name" "still waiting once the folder was free"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$name" "ended with status $status: $(cat "$work/err")"
  grep -q "^cmake --build $folder" "$log" || fail "$name" "did not build once the folder was free: $(cat "$log")"
  [ "$(cat "$work/out")" = "$said" ] || fail "$name" "said \"$(cat "$work/out")\", not \"$said\""
  [ "$failures" -eq "$before" ] && echo "ok   $name"
}

run "play.sh builds, then plays without holding build/" "$root/build" "played with the folder free" \
  "$root/scripts/play.sh" --version
run "test.sh keeps its options and its folder" "$work/elsewhere" "" \
  "$root/scripts/test.sh" --quick "$work/elsewhere" -DQF_BENCH=OFF
run "web-test.sh builds the desktop game in build/" "build" "" "$root/scripts/web-test.sh"

exit $((failures > 0))
