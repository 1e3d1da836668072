#!/usr/bin/env bash
# The same game on a phone's processor: builds the game's libraries, the
# headless game and the tests for 64-bit ARM with Debian's cross compiler and
# arm64 packages, runs the tests under qemu-user, and plays every winning
# replay on both processors, comparing the traces byte for byte.
#
#   bash scripts/arm64.sh            # everything (installs what is missing; needs root or sudo)
#   JOBS=2 bash scripts/arm64.sh     # fewer compilers at once (default 4)
#
# Results: build-arm64/arm64-tests.txt (CTest's summary) and
# build-arm64/arm64-traces.txt (one line per replay); the exit status is 0
# only when every test passes and every trace is the same on both.
#
# Not part of CI's test command: it installs packages and takes a while.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-4}
X86=$ROOT/build
ARM=$ROOT/build-arm64
DEPS=$ARM/deps
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# --- packages --------------------------------------------------------------
# The arm64 libraries sit beside the amd64 ones (multiarch). --no-remove: if
# apt would have to take away a host package to make room, stop instead.
# JACK is named explicitly: SDL2_mixer's arm64 headers pull in a JACK, and
# apt's own choice (JACK 2) cannot sit beside the host's JACK 1.
ARM_PKGS=(libsdl2-dev:arm64 libsdl2-mixer-dev:arm64 libsdl2-image-dev:arm64 libsdl2-ttf-dev:arm64
          libjack-dev:arm64 libjack0:arm64
          libcurl4-openssl-dev:arm64 libpugixml-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
          libcpp-httplib-dev:arm64)
HOST_PKGS=(g++-aarch64-linux-gnu qemu-user-static dpkg-dev)
bash scripts/setup.sh
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "arm64: adding the arm64 architecture to dpkg"
  $SUDO dpkg --add-architecture arm64
  $SUDO apt-get update -qq
fi
missing=()
for p in "${HOST_PKGS[@]}" "${ARM_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "arm64: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-remove "${missing[@]}"
fi

# --- Box2D without fused multiply-adds -------------------------------------
# Debian builds its arm64 Box2D with GCC's default, which fuses a * b + c
# into one instruction (x86-64's baseline has none): the physics then drifts
# from the first step. So Box2D 2.4.1 is built here from Debian's own source
# package with -ffp-contract=off, as the game's code is.
B2_PREFIX=$DEPS/box2d
if [ ! -f "$B2_PREFIX/lib/cmake/box2d/box2dConfig.cmake" ]; then
  mkdir -p "$DEPS/src"
  if ! ls "$DEPS"/src/box2d_2.4.1.orig.tar.* > /dev/null 2>&1; then
    if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      echo "arm64: adding Debian's bookworm source packages to apt"
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
        $SUDO tee /etc/apt/sources.list.d/krellbound-src.sources > /dev/null
      $SUDO apt-get update -qq
    fi
    (cd "$DEPS/src" && apt-get source -qq --download-only box2d=2.4.1-3)
  fi
  rm -rf "$DEPS/src/box2d-2.4.1"
  tar -xf "$DEPS"/src/box2d_2.4.1.orig.tar.* -C "$DEPS/src"
  cmake -S "$DEPS/src/box2d-2.4.1" -B "$DEPS/box2d-build" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-ffp-contract=off -DBUILD_SHARED_LIBS=OFF \
        -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF \
        -DCMAKE_INSTALL_PREFIX="$B2_PREFIX" > /dev/null
  cmake --build "$DEPS/box2d-build" -j"$JOBS" > /dev/null
  cmake --install "$DEPS/box2d-build" > /dev/null
fi

# --- both builds -----------------------------------------------------------
echo "arm64: building for x86-64 ($X86)"
cmake -S . -B "$X86" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_WERROR=ON > /dev/null
cmake --build "$X86" -j"$JOBS" --target krellbound > /dev/null
echo "arm64: building for arm64 ($ARM)"
cmake -S . -B "$ARM" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKB_WERROR=ON -DKB_BUILD_BENCH=OFF -Dbox2d_DIR="$B2_PREFIX/lib/cmake/box2d" > /dev/null
cmake --build "$ARM" -j"$JOBS" > /dev/null

# --- the tests under qemu-user ---------------------------------------------
echo "arm64: running the tests under qemu-user"
status=0
(cd "$ARM" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest -j"$JOBS" --output-on-failure) > "$ARM/arm64-ctest.log" 2>&1 || status=1
{ uname -m | sed 's/^/host: /'; file -b "$ARM/krellbound" | cut -d, -f1-2 | sed 's/^/game: /'
  grep -E 'tests passed|tests failed|^\s+[0-9]+ - ' "$ARM/arm64-ctest.log" || true; } > "$ARM/arm64-tests.txt"
cat "$ARM/arm64-tests.txt"

# --- the winning replays, trace against trace -------------------------------
QEMU=$(command -v qemu-aarch64-static || command -v qemu-aarch64)
TRACES=$ARM/replay-traces
mkdir -p "$TRACES"
: > "$ARM/arm64-traces.txt"
for replay in $(ls tests/replays/level*.jsonl | grep -E "/level[0-9]+\.jsonl$" | sort -V); do
  n=$(basename "$replay" .jsonl)
  n=${n#level}
  last=$(sed -n 's/.*"frame": *\([0-9]*\).*/\1/p' "$replay" | sort -n | tail -1)
  frames=$((last + 30))
  args=(--headless --level "$n" --input "$replay" --frames "$frames")
  "$X86/krellbound" "${args[@]}" --trace "$TRACES/level$n.x86_64.jsonl"
  "$QEMU" "$ARM/krellbound" "${args[@]}" --trace "$TRACES/level$n.arm64.jsonl"
  result=$(tail -1 "$TRACES/level$n.x86_64.jsonl" | sed -n 's/.*"result":"\([a-z]*\)".*/\1/p')
  lines=$(wc -l < "$TRACES/level$n.x86_64.jsonl")
  if cmp -s "$TRACES/level$n.x86_64.jsonl" "$TRACES/level$n.arm64.jsonl"; then
    same="same"
  else
    same="DIFFERENT from line $(cmp "$TRACES/level$n.x86_64.jsonl" "$TRACES/level$n.arm64.jsonl" | sed -n 's/.* line \([0-9]*\).*/\1/p')"
    status=1
  fi
  [ "$result" = "win" ] || status=1
  printf 'level %-2s %5s frames  x86-64 %-4s  arm64 trace %s (sha256 %s)\n' "$n" "$lines" "$result" "$same" \
    "$(sha256sum < "$TRACES/level$n.arm64.jsonl" | cut -c1-16)" | tee -a "$ARM/arm64-traces.txt"
done
exit $status
