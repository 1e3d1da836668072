#!/bin/bash
# Records truck_window_level1.jsonl: level 1 in a real window under Xvfb, the
# Up key held through xdotool from the level's start to past the finish.
#   xvfb-run -a -s "-screen 0 1280x720x24" tests/game/data/record_window_level1.sh build
set -euo pipefail
build=${1:-build}
out=$(mktemp -d)
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw"
"$build/krellbound" --level 1 --frames 1500 --record "$out/level1.jsonl" --trace "$out/trace.jsonl" &
game=$!
wid=
for _ in $(seq 1 50); do
    wid=$(xdotool search --name Krellbound 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.2
done
xdotool windowfocus --sync "$wid"
# The level runs once the trace carries the truck.
for _ in $(seq 1 300); do
    grep -q '"truck"' "$out/trace.jsonl" 2>/dev/null && break
    sleep 0.1
done
xdotool keydown Up
sleep 28
xdotool keyup Up
wait "$game"
grep -q '"result":"win"' "$out/trace.jsonl" && echo "won in the window"
cp "$out/level1.jsonl" "$(dirname "$0")/truck_window_level1.jsonl"
