#!/usr/bin/env bash
# The game libraries' symbol check, on small libraries made here: what it must let through and
# what it must stop, with the symbol named.
# Usage: check_game_symbols_test.sh CHECK-SCRIPT C++-COMPILER RUNTIME-LIBRARY...
set -uo pipefail
check=$(realpath "$1")
cxx=$2
shift 2
runtime=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The library the game library links: one function of ours.
cat >own.cpp <<'EOF'
namespace qf { int Below() { return 1; } }
EOF
"$cxx" -c -O0 own.cpp -o own.o && ar rcs libown.a own.o || exit 1

failures=0
# case name | code of the game library | expected: pass, or the text the failure must name
run() {
  local name=$1 code=$2 expect=$3
  printf '%s\n' "$code" >game.cpp
  rm -f libgame.a
  if ! "$cxx" -std=c++20 -c -O0 game.cpp -o game.o || ! ar rcs libgame.a game.o; then
    echo "FAIL ${name}: does not compile"
    failures=$((failures + 1))
    return
  fi
  local output status
  output=$("$check" libgame.a --own libown.a --runtime "${runtime[@]}" 2>&1)
  status=$?
  if [[ $expect == pass && $status -ne 0 ]]; then
    echo "FAIL ${name}: refused: ${output}"
    failures=$((failures + 1))
  elif [[ $expect != pass && ($status -eq 0 || $output != *"$expect"*) ]]; then
    echo "FAIL ${name}: status ${status}, expected a refusal naming '${expect}': ${output}"
    failures=$((failures + 1))
  else
    echo "ok   ${name}"
  fi
}

run "the runtime and our own library are let through" '
#include <cstring>
#include <string>
#include <vector>
namespace qf { int Below();
int Game(const char* s) { std::vector<std::string> v{s}; return int(std::strlen(s) + v.size()) + Below(); } }' pass
run "a call into a third-party library, however declared, is stopped" '
extern "C" unsigned SDL_GetTicks(void);
namespace qf { unsigned Game() { return SDL_GetTicks(); } }' "uses SDL_GetTicks"
run "a call into a library of ours it does not link is stopped" '
namespace qf { int Above();
int Game() { return Above(); } }' "uses qf::Above()"
run "another library's template code is stopped" '
namespace lib { template <class T> T Twice(T t) { return t + t; } }
namespace qf { int Game() { return lib::Twice(2); } }' "carries code of another library: int lib::Twice<int>(int)"

exit $((failures > 0))
