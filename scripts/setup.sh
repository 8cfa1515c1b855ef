#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # GUI, D-Bus, Qt Test
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6test6 libgl-dev
  # sound devices, compressed WAV
  libsdl2-dev libsndfile1-dev
  # outside encoders
  lame ffmpeg
  # fonts with stable metrics
  fonts-dejavu-core fonts-liberation
  # tests
  libgtest-dev libgmock-dev sox xvfb xauth xdotool xclip python3 python3-numpy imagemagick desktop-file-utils
  # window managers the end-to-end tests also run under (xfwm4 reads its settings over a session bus)
  openbox xfwm4 x11-utils dbus-daemon dbus-bin
  # benchmarks and fuzzing
  libbenchmark-dev clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup.sh: missing packages (${missing[*]}) and not root; install them or run as root" >&2
    exit 1
  fi
fi

echo "setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
