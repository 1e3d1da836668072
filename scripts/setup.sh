#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
PKGS=(cmake g++ pkg-config make
      libsdl2-dev libsdl2-mixer-dev libsdl2-image-dev libsdl2-ttf-dev libpng-dev libjpeg62-turbo-dev
      libbox2d-dev libcurl4-openssl-dev libpugixml-dev nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
      fonts-lato fonts-dejavu-core
      libegl1 libegl-mesa0 libgl1-mesa-dri clang-format)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
