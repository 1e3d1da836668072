#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# With CI set, warnings are errors and the tests run a second time in an
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
WERROR=OFF
[ -n "${CI:-}" ] && WERROR=ON

# Every C++ file of ours keeps the house format (.clang-format).
if [ -n "${CI:-}" ]; then
  unformatted=$(git ls-files '*.cpp' '*.h' '*.hpp' '*.c' | while read -r f; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done)
  if [ -n "$unformatted" ]; then
    echo "not formatted with .clang-format (run clang-format -i on them):"; echo "$unformatted"; exit 1
  fi
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_WERROR=$WERROR
cmake --build build -j"$JOBS"
(cd build && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j"$JOBS")

if [ -n "${CI:-}" ] || [ -n "${KB_SANITIZE_TESTS:-}" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_WERROR=$WERROR -DKB_BUILD_BENCH=OFF
  cmake --build build-asan -j"$JOBS"
  # Leaks fail the run too; a leak inside a library we cannot fix goes into
  # scripts/lsan.supp by name. SDL loads the GL and udev libraries at run time
  # and unloads them when it quits, before the leak check, which then cannot
  # tell whose leak it is; loading them up front keeps their names.
  PRELOAD=""
  for lib in libudev.so.1 libGL.so.1 libEGL.so.1 libEGL_mesa.so.0; do
    path=$(ldconfig -p | grep -F "	$lib (" | head -n1 | sed 's/.*=> //')
    [ -n "$path" ] && PRELOAD="$PRELOAD $path"
  done
  # The tiles' tests draw with Mesa's software GL driver, which EGL loads
  # from the GL library's own folder.
  gl=$(ldconfig -p | grep -F "	libGL.so.1 (" | head -n1 | sed 's/.*=> //')
  [ -n "$gl" ] && [ -f "$(dirname "$gl")/dri/swrast_dri.so" ] && PRELOAD="$PRELOAD $(dirname "$gl")/dri/swrast_dri.so"
  (cd build-asan && LD_PRELOAD="${PRELOAD# }" ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
     LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan.supp" \
     UBSAN_OPTIONS=print_stacktrace=1 \
     SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j"$JOBS")
fi
