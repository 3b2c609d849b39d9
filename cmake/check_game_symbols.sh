#!/usr/bin/env bash
# Fails when a game or pure library's object files refer to a symbol that neither the library itself,
# the libraries of ours it links, nor the C/C++ runtime defines (a call into SDL, SQLite, ENet, ... or
# into a folder of ours it does not link), or when they carry code of a namespace that is neither ours
# nor the standard library's (a header-only library's templates). Header tricks cannot get round it: it
# reads what the compiler made.
# Usage: check_game_symbols.sh LIBRARY.a --own OUR-LIBRARY.a... --runtime SHARED-OBJECT...
set -euo pipefail
library=$1
shift
own=()
runtime=()
list=
for arg in "$@"; do
  case $arg in
    --own) list=own ;;
    --runtime) list=runtime ;;
    *) if [[ $list == own ]]; then own+=("$arg"); else runtime+=("$arg"); fi ;;
  esac
done

{
  nm -P -g --defined-only "$library" "${own[@]}" | awk 'NF >= 2 && $1 !~ /:$/ { print "have", $1 }'
  nm -D -P --defined-only "${runtime[@]}" | awk 'NF >= 2 && $1 !~ /:$/ && $2 != "A" { sub(/@.*/, "", $1); print "have", $1 }'
  nm -A -P -u "$library" | awk '{ print "need", $1, $2 }'
  nm -A -P -g --defined-only "$library" | awk '{ print "made", $1, $2 }'
} | awk -v name="$(basename "$library")" '
  # What the compiler and the linker bring themselves (sanitizer hooks, the GOT, the DSO handle).
  function toolchain(s) {
    return s ~ /^(__dso_handle|_GLOBAL_OFFSET_TABLE_|__tls_get_addr)$/ ||
           s ~ /^__(asan|ubsan|lsan|sanitizer|sancov)_/ || s ~ /^__(start|stop)_/
  }
  # The first name a mangled symbol is made in: "qf", "nlohmann", ...; "" for the standard library
  # and for types built of builtins.
  function owner(s) {
    if (s !~ /^_Z/) return s
    s = substr(s, 3)
    while (sub(/^(T[VTISHW]|G[VR]|Z|Th-?[0-9]+_|Tv-?[0-9]+_-?[0-9]+_)/, "", s)) {}
    sub(/^[NPRFOKVr]+/, "", s)
    if (match(s, /^[0-9]+/)) return substr(s, RLENGTH + 1, substr(s, 1, RLENGTH) + 0)
    return ""
  }
  function object(field) { sub(/^.*\[/, "", field); sub(/\]:$/, "", field); return field }
  $1 == "have" { have[$2] = 1; next }
  $1 == "need" && !($3 in have) && !toolchain($3) { print object($2), "uses", $3; bad = 1; next }
  $1 == "made" {
    o = owner($3)
    if (o != "" && o != "qf" && o != "__gnu_cxx" && $3 !~ /^DW\.ref\./) { print object($2), "carries", $3; bad = 1 }
  }
  END { exit bad }
' >"${library}.symbols" && exit 0

# Name the symbols in words for the message.
while read -r object what symbol; do
  if [[ $what == uses ]]; then
    echo "error: ${object} in $(basename "$library") uses $(c++filt "$symbol")," \
      "which neither its own libraries nor the C/C++ runtime define" >&2
  else
    echo "error: ${object} in $(basename "$library") carries code of another library: $(c++filt "$symbol")" >&2
  fi
done <"${library}.symbols"
echo "error: game code reaches the engine and its back ends through platform/ only, and another game folder only" \
  "when its library links that folder's (see qf_game_layer in CMakeLists.txt); a pure folder reaches nothing" \
  "but the standard library (qf_pure_layer)" >&2
exit 1
