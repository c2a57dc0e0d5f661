#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Does nothing when all are
# present; as a non-root user it only says what to install.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libturbojpeg0-dev
  g++-multilib libgtest-dev:i386 libgmock-dev:i386 libturbojpeg0-dev:i386
  vpx-tools mediainfo
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386 fonts-wine xvfb xauth imagemagick x11-apps xdotool
  nsis
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root: dpkg --add-architecture i386 && apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
