#!/usr/bin/env bash
# Records every level's three-star run again (tests/replays/levelN-stars.jsonl,
# beside the winning replays), then derives the star thresholds of
# src/game/state/Rewards.cpp and the README's star table from both runs.
# Run it after the levels or their replays change, from a built tree; then
# rebuild and run the tests.
#
#   scripts/record_stars.sh [BUILD_DIR] [kb_autopilot options, e.g. --level 3 --verbose]
set -uo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build=$1
  shift
fi
"$build/kb_autopilot" --stars "$@"
status=$?
# A level whose run could not be beaten keeps its old file, if any; the
# thresholds fall back to the replay alone where no faster win is kept.
"$build/kb_levelstats" --update-stars src/game/state/Rewards.cpp --update-readme README.md || status=1
exit $status
