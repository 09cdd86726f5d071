#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  g++ make cmake pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libpng-dev fonts-ipafont-gothic
  xvfb xdotool imagemagick openbox wmctrl
  libbiosig-dev libsoxr-dev libflac-dev nlohmann-json3-dev libedf-dev
  python3-numpy python3-scipy
  dpkg-dev file desktop-file-utils man-db groff-base strace
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# Another package manager run (an update in the background, say) holds the
# package lock for a while: wait for it instead of failing at once.
lock_wait=300
echo "(if another package manager holds the Debian package lock, this waits for it, up to $((lock_wait / 60)) minutes)"
$sudo apt-get -o DPkg::Lock::Timeout=$lock_wait update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait install -y -q \
  --no-install-recommends "${missing[@]}"
