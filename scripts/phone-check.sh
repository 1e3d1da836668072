#!/usr/bin/env bash
# The phone builds, built on this machine: takes the libraries' sources from
# Debian's source packages, configures the phone branch of CMakeLists.txt
# (cmake/Phone.cmake) with the host's compiler standing in for the NDK and
# Xcode, once with Android's settings (SDL2 and its two libraries shared,
# libmain.so holding the rest) and once with iOS's (everything static in one
# executable started by SDL2main), and builds every library from source, the
# app's native library and the app's entry point. It fails when a configure
# run warns that option() threw a value away, when a build fails, or when the
# results are not what the phones need (see check_android and check_ios),
# and it starts each one (the Android library through a small loader that
# calls SDL_main as SDL's activity does) in a virtual X display, keeping a
# screenshot, and fails when one does not keep running. It also compiles
# the Android Java sources (SDL's activity and ours) when an Android platform
# jar and SDL's Java sources are at hand; Debian has neither.
#
#   bash scripts/phone-check.sh              # both (installs what is missing; needs root or sudo)
#   bash scripts/phone-check.sh android      # one of them
#   JOBS=2 bash scripts/phone-check.sh       # fewer compilers at once (default 4)
#   ANDROID_JAR=.../platforms/android-36/android.jar SDL_JAVA=.../SDL2-2.26.5/android-project/app/src/main/java \
#     bash scripts/phone-check.sh android    # the Java sources too
#
# Results: build-phone/phone-check.txt (the summary, also printed last) and
# build-phone/{android,ios}-running.png.
# Not part of CI's test command: it installs packages and takes a while.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-4}
OUT=$ROOT/build-phone
SRC=$OUT/src
TP=$OUT/third_party
HOST=$ROOT/build
if [ $# -eq 0 ]; then TARGETS=(android ios); else TARGETS=("$@"); fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
mkdir -p "$OUT"
SUMMARY=$OUT/phone-check.txt
: > "$SUMMARY"
status=0
note() { echo "$*" | tee -a "$SUMMARY"; }
fail() { note "FAIL: $*"; status=1; }

# --- packages --------------------------------------------------------------
bash scripts/setup.sh
HOST_PKGS=(dpkg-dev default-jdk-headless xvfb imagemagick)
missing=()
for p in "${HOST_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "phone: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-remove "${missing[@]}"
fi

# --- the libraries' sources, from Debian's source packages -----------------
# One source package per library; FreeType is the one SDL2_ttf builds
# inside itself (SDL's own archive carries it in external/freetype).
declare -A PACKAGE=([SDL2]=libsdl2 [SDL2_mixer]=libsdl2-mixer [SDL2_ttf]=libsdl2-ttf
                    [box2d]=box2d [pugixml]=pugixml [curl]=curl [json]=nlohmann-json3 [mbedtls]=mbedtls
                    [freetype]=freetype [libpng]=libpng1.6 [libjpeg-turbo]=libjpeg-turbo)
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "phone: adding Debian's bookworm source packages to apt"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $SUDO tee /etc/apt/sources.list.d/krellbound-src.sources > /dev/null
  $SUDO apt-get update -qq
fi
mkdir -p "$SRC" "$TP"
for name in "${!PACKAGE[@]}"; do
  pkg=${PACKAGE[$name]}
  if ! ls "$SRC/$pkg"_*.dsc > /dev/null 2>&1; then
    (cd "$SRC" && apt-get source -qq --download-only "$pkg" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  fi
  dsc=$(ls "$SRC/$pkg"_*.dsc | sort -V | tail -1)
  version=$(sed -n 's/^Version: //p' "$dsc")
  tree=$SRC/$name-$version
  if [ ! -d "$tree" ]; then
    # With Debian's patches applied: the source tree the package is built
    # from. apt checked the files against the archive's signed index.
    dpkg-source --no-check -x "$dsc" "$tree" > /dev/null
  fi
  ln -sfn "$tree" "$TP/$name"
  note "source: $name from $pkg $version"
done
mkdir -p "$TP/SDL2_ttf/external"
ln -sfn "$(readlink -f "$TP/freetype")" "$TP/SDL2_ttf/external/freetype"

# --- the sounds the apps carry, from a desktop build -----------------------
cmake -S . -B "$HOST" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$HOST" -j"$JOBS" --target kb_sounds > /dev/null

# --- each phone's settings -------------------------------------------------
configure_and_build() {
  local target=$1 dir=$OUT/$1
  local log=$dir-configure.log
  rm -rf "$dir"
  if ! cmake -S . -B "$dir" -DKB_PHONE_TARGET="$target" -DKB_THIRD_PARTY="$TP" -DKB_HOST_BUILD="$HOST" \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_WERROR=ON > "$log" 2>&1; then
    tail -30 "$log"
    fail "$target: configure failed (see $log)"
    return 1
  fi
  # A library whose option() ignored the value set for it builds something
  # else than the phones were meant to get.
  if grep -q 'CMP0077\|option is clearing' "$log"; then
    grep -B2 -A6 'CMP0077' "$log" | head -40
    fail "$target: option() discarded a value set by cmake/Phone.cmake (see $log)"
  else
    note "$target: configured; no option() discarded a value ($(grep -c '^CMake Warning' "$log" || true) other CMake warnings, see $log)"
  fi
  if ! cmake --build "$dir" -j"$JOBS" > "$dir-build.log" 2>&1; then
    grep -m20 -E 'error|Error' "$dir-build.log" || tail -30 "$dir-build.log"
    fail "$target: build failed (see $dir-build.log)"
    return 1
  fi
  note "$target: built ($(grep -c 'Building C' "$dir-build.log") C and C++ files)"
}

# Libraries that may appear in NEEDED besides the app's own: the C and C++
# runtimes (the NDK's libc, libm, libdl and libc++_shared on a phone) and
# zlib, which libpng uses and both phones' systems carry.
RUNTIME='^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2|libz\.so\.1)$'

check_android() {
  local dir=$OUT/android lib
  lib=$dir/libmain.so
  [ -f "$lib" ] || { fail "android: no libmain.so"; return; }
  local needed
  needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  readelf -d "$lib" | grep NEEDED > "$OUT/android-needed.txt"
  note "android: libmain.so needs: $(echo $needed)"
  for so in SDL2 SDL2_mixer SDL2_ttf; do
    local file
    file=$(find "$dir/third_party" -name "lib$so-2.0.so.0" -o -name "lib$so.so" | head -1)
    if [ -z "$file" ]; then fail "android: no shared lib$so built"; continue; fi
    echo "$needed" | grep -q "^lib$so[-.]" || fail "android: libmain.so does not need lib$so"
  done
  local other
  other=$(echo "$needed" | grep -Ev '^libSDL2(_mixer|_ttf)?(-2\.0)?\.so' | grep -Ev "$RUNTIME" || true)
  [ -z "$other" ] || fail "android: libmain.so needs libraries no phone has: $(echo $other)"
  # SDL's activity calls the entry point by its name.
  nm -D --defined-only "$lib" > "$OUT/android-symbols.txt"
  if grep -qw SDL_main "$OUT/android-symbols.txt"; then note "android: libmain.so exports SDL_main"; else
    fail "android: libmain.so does not export SDL_main"; fi
  local align
  align=$(readelf -lW "$lib" | awk '$1 == "LOAD" {print $NF}' | sort -u | tr '\n' ' ')
  if [ "$align" = "0x4000 " ]; then note "android: every LOAD segment aligned to 16 KB"; else
    fail "android: LOAD segments aligned to $align, not 16 KB"; fi
  local config
  config=$(find "$dir/third_party/curl" -name curl_config.h | head -1)
  if grep -q '#define CURL_CA_PATH "/system/etc/security/cacerts"' "$config" && grep -q '#define USE_MBEDTLS 1' "$config"; then
    note "android: curl uses mbedTLS with the system's certificate folder"
  else
    fail "android: curl has no TLS library or no certificate folder ($config)"
  fi
}

check_ios() {
  local dir=$OUT/ios exe
  exe=$dir/krellbound
  [ -x "$exe" ] || { fail "ios: no krellbound executable"; return; }
  local needed other
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  other=$(echo "$needed" | grep -Ev "$RUNTIME" || true)
  # The host's SDL talks to X11 and Wayland through libraries it opens at run
  # time, so only the C runtime may appear here.
  if [ -z "$other" ]; then note "ios: krellbound links every library statically (needs only $(echo $needed))"; else
    fail "ios: krellbound needs shared libraries: $(echo $other)"; fi
  for a in libSDL2.a libSDL2main.a libSDL2_mixer.a libSDL2_ttf.a; do
    [ -n "$(find "$dir/third_party" -name "$a" | head -1)" ] || fail "ios: no static $a built"
  done
  local stage=$dir/phone-assets/assets
  local listed missing=0
  listed=$(tail -n +2 "$stage/manifest.txt")
  for f in $listed; do [ -f "$stage/$f" ] || missing=$((missing + 1)); done
  local sounds fonts
  sounds=$(echo "$listed" | grep -c '^sounds/.*\.wav$' || true)
  fonts=$(echo "$listed" | grep -c '^fonts/Lato-' || true)
  if [ "$missing" -eq 0 ] && [ "$sounds" -gt 0 ] && [ "$fonts" -eq 2 ]; then
    note "ios: bundle assets: $(echo "$listed" | wc -l) files listed, $sounds sounds, both Lato faces"
  else
    fail "ios: bundle assets incomplete ($missing listed files missing, $sounds sounds, $fonts Lato faces)"
  fi
}

# The assets beside a program, as the phones' packages lay them out.
lay_out_assets() {
  local to=$1/assets
  rm -rf "$to"
  mkdir -p "$to/levels" "$to/fonts" "$to/sounds"
  cp -r assets/catalogue "$to/"
  cp assets/levels/*.json "$to/levels/"
  [ -d assets/fonts ] && cp -r assets/fonts/. "$to/fonts/"
  cp /usr/share/fonts/truetype/lato/Lato-Black.ttf /usr/share/fonts/truetype/lato/Lato-Bold.ttf "$to/fonts/"
  cp "$HOST"/assets/sounds/*.wav "$to/sounds/"
  { echo "build check"; (cd "$to" && find . -type f ! -name manifest.txt | sed 's|^\./||' | sort); } > "$to/manifest.txt"
}

# Starts a program in a virtual X display and lets it run for a while: it
# must still be running then; the screenshot shows what it drew.
run_for_a_while() {
  local name=$1; shift
  local display=:$((90 + RANDOM % 100)) xpid pid shot=$OUT/$name-running.png
  Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp > /dev/null 2>&1 &
  xpid=$!
  sleep 1
  mkdir -p "$OUT/$name-home"
  DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy HOME=$OUT/$name-home XDG_DATA_HOME=$OUT/$name-home \
    "$@" > "$OUT/$name-run.log" 2>&1 &
  pid=$!
  sleep 15
  if kill -0 "$pid" 2> /dev/null; then
    DISPLAY=$display import -window root "$shot" 2> /dev/null || true
    note "$name: started and still running after 15 s (screenshot $shot)"
    kill "$pid"
  else
    wait "$pid" || true
    tail -5 "$OUT/$name-run.log"
    fail "$name: stopped within 15 s of starting (see $OUT/$name-run.log)"
  fi
  wait "$pid" 2> /dev/null || true
  kill "$xpid" 2> /dev/null || true
  wait "$xpid" 2> /dev/null || true
}

run_android() {
  local dir=$OUT/android-run
  mkdir -p "$dir"
  # What SDL's activity does with libmain.so: open it and call SDL_main.
  cat > "$dir/loader.c" << 'EOF_LOADER'
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char** argv) {
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 2; }
    int (*entry)(int, char**) = (int (*)(int, char**))dlsym(lib, "SDL_main");
    if (!entry) { fprintf(stderr, "no SDL_main\n"); return 2; }
    char* args[] = {"krellbound", 0};
    (void)argc;
    return entry(1, args);
}
EOF_LOADER
  cc -O1 -o "$dir/krellbound-android" "$dir/loader.c" -ldl
  lay_out_assets "$dir"
  run_for_a_while android "$dir/krellbound-android" "$OUT/android/libmain.so"
}

run_ios() {
  # The bundle's Resources/assets, which SDL_GetBasePath() finds beside the program.
  ln -sfn phone-assets/assets "$OUT/ios/assets"
  run_for_a_while ios "$OUT/ios/krellbound"
}

for target in "${TARGETS[@]}"; do
  echo "phone: $target settings ($OUT/$target)"
  if configure_and_build "$target"; then
    "check_$target"
    "run_$target"
  fi
done

# --- the Android Java sources ----------------------------------------------
# SDL's activity and ours against an Android platform jar. Debian has no
# platform jar (android.jar) and its SDL2 source package leaves SDL's Java
# out (android-project/), so these come from the Android SDK and SDL's own
# release archive when they are at hand.
SDL_JAVA=${SDL_JAVA:-$TP/SDL2/android-project/app/src/main/java}
if [ -z "${ANDROID_JAR:-}" ] && [ -n "${ANDROID_HOME:-}" ]; then
  ANDROID_JAR=$(ls "$ANDROID_HOME"/platforms/android-*/android.jar 2> /dev/null | sort -V | tail -1 || true)
fi
if [[ " ${TARGETS[*]} " == *" android "* ]]; then
  if [ -n "${ANDROID_JAR:-}" ] && [ -f "$ANDROID_JAR" ] && [ -d "$SDL_JAVA/org/libsdl/app" ]; then
    rm -rf "$OUT/java"
    if find "$SDL_JAVA" android/app/src/main/java -name '*.java' -print0 |
       xargs -0 javac -nowarn --release 17 -cp "$ANDROID_JAR" -d "$OUT/java" 2> "$OUT/java.log"; then
      note "java: SDL's activity and KrellboundActivity compiled against $ANDROID_JAR"
    else
      cat "$OUT/java.log"
      fail "java: the activity does not compile"
    fi
  else
    note "java: not compiled: no Android platform jar (ANDROID_JAR or ANDROID_HOME) or no SDL Java sources ($SDL_JAVA);" \
         "Debian packages neither"
  fi
fi

echo "---"
cat "$SUMMARY"
if [ "$status" -eq 0 ]; then echo "phone-check: passed"; else echo "phone-check: FAILED"; fi
exit $status
