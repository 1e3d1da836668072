#!/usr/bin/env bash
# Plays the ten winning replays headless with --trace on two builds and
# compares the traces byte for byte, plus a title-screen run and a run at a
# phone size. For changes that must not change what the game does.
#   bash scripts/trace_check.sh REF_BUILD_DIR [NEW_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
ref=${1:?usage: trace_check.sh REF_BUILD_DIR [NEW_BUILD_DIR]}
new=${2:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
run() {  # name, args...
  local name=$1; shift
  for side in ref new; do
    local dir=$ref; [ $side = new ] && dir=$new
    mkdir -p "$out/$side/$name.data"
    "$dir/krellbound" --headless --data-dir "$out/$side/$name.data" --trace "$out/$side/$name.jsonl" "$@" \
      >/dev/null 2>&1 || { echo "$name: $side run failed"; status=1; }
  done
  if cmp -s "$out/ref/$name.jsonl" "$out/new/$name.jsonl"; then
    echo "$name: same ($(wc -l <"$out/new/$name.jsonl") lines)"
  else
    echo "$name: DIFFERENT"; cmp "$out/ref/$name.jsonl" "$out/new/$name.jsonl" | head -1; status=1
  fi
}
for n in 1 2 3 4 5 6 7 8 9 10; do
  replay=tests/replays/level$n.jsonl
  last=$(grep -o '"frame": *[0-9]*' "$replay" | grep -o '[0-9]*$' | sort -n | tail -1)
  run "level$n" --level "$n" --input "$replay" --frames $((last + 400))
done
run title --frames 600
run phone --screen 700x525 --level 4 --input tests/replays/level4.jsonl --frames 1400
exit $status
