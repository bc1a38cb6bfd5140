#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# As root it runs apt-get itself; otherwise it names the exact line to run and stops.
set -euo pipefail
# The window needs fonts (a CJK one: the game's texts are Chinese) and, for its screenshot tests, a
# virtual display (Xvfb, xauth) drawn by Mesa's software renderer.
pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libglm-dev libbullet-dev librecast-dev nlohmann-json3-dev libsqlite3-dev
      libsdl2-dev libimgui-dev
      libfontconfig-dev fontconfig fonts-wqy-microhei fonts-dejavu-core
      xvfb xauth libgl1-mesa-dri)
if [ "${FIRELINE_FUZZ:-0}" = 1 ]; then pkgs+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "fireline needs these Debian packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
