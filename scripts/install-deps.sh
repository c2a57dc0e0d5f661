#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages of one set, when any is missing:
#   demo   what make demo needs: the compiler and CMake for the tool, vpxdec for the clips. No
#          Wine, no i386 package architecture, no mingw-w64.
#   build  what a bare make needs for build/: the demo's compiler and CMake, the test and
#          benchmark libraries, and the GStreamer development packages for the plugin.
#   full   everything make test needs: the above, mingw-w64, Wine with its 32-bit half (which adds
#          the i386 architecture), the compiler's 32-bit half and i386 test libraries for
#          make test-m32, NSIS, clang and its fuzzing runtime, clang-format, clang-tidy, the X tools
#          of the screenshot tests, GStreamer's programs and mediainfo.
# As a non-root user, or with --check, it only names what is missing (exit status 1) and installs
# nothing.
#
#   scripts/install-deps.sh [--check] [demo|build|full]   (default: full)
set -euo pipefail

check_only=false
if [ "${1:-}" = --check ]; then
  check_only=true
  shift
fi
set_name=${1:-full}

demo=(cmake g++ make vpx-tools)
build=(
  "${demo[@]}" pkg-config libgtest-dev libgmock-dev libbenchmark-dev libturbojpeg0-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
)
full=(
  "${build[@]}" clang-format clang-tidy clang libclang-rt-14-dev mediainfo
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386 fonts-wine xvfb xauth imagemagick x11-apps xdotool
  g++-multilib libgtest-dev:i386 libgmock-dev:i386 libturbojpeg0-dev:i386
  libyuv-dev
  nsis
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
  gstreamer1.0-plugins-good
)
case $set_name in
  demo) packages=("${demo[@]}") ;;
  build) packages=("${build[@]}") ;;
  full) packages=("${full[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [--check] [demo|build|full]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Only the 32-bit halves (Wine's, make test-m32's libraries) need the i386 architecture.
needs_i386=false
for p in "${missing[@]}"; do
  [[ $p == *:i386 ]] && needs_i386=true
done

if $check_only || [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  add_architecture=
  $needs_i386 && add_architecture="dpkg --add-architecture i386 && "
  echo "Install them as root: ${add_architecture}apt-get update && apt-get install ${missing[*]}" >&2
  target=deps
  [ "$set_name" = full ] || target=deps-$set_name
  echo "(or run make $target as root)" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
if $needs_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
