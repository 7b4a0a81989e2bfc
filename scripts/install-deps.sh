#!/usr/bin/env bash
# Installs the Debian packages rerez needs to build, test, benchmark and run its tools.
# Run as root on Debian 12 (or with sudo); does nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config binutils
  libsleef-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libaubio-dev libfftw3-dev
  libsndfile1-dev libsoxr-dev libpng-dev nlohmann-json3-dev libcli11-dev libassimp-dev
  libcairo2-dev fonts-dejavu-core
  chromium
  libpulse-dev liblo-dev
  pulseaudio pulseaudio-utils liblo-tools
  espeak-ng sox
  python3
  qemu-user
  help2man bash-completion
  clang-14 lld-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
