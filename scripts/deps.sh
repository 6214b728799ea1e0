#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Works as root, and through sudo otherwise.
set -euo pipefail

packages=(
    cmake ninja-build g++ ccache pkg-config
    lld                 # the faster linker (the build takes it when it is there)
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev          # benchmarks only: the reference codec and CRC
    libdeflate-dev      # benchmarks only: the fast reference codec and CRC
    libglm-dev          # benchmarks only: the skeleton pose's yardstick
    libsquish-dev libstb-dev libpixman-1-dev   # benchmarks only: the image library's and the terrain blend's yardsticks
    libmeshoptimizer-dev   # benchmarks only: the terrain level of detail's and mesh reduction's yardstick
    libegl-dev libgles-dev libgl1-mesa-dri     # benchmarks only: the software device's peer
    libcgal-dev libboost-graph-dev   # benchmarks only: the path maps' yardsticks
    libboost-dev        # benchmarks only: the zones' disc test's yardstick
    libbullet-dev       # benchmarks only: the camera's terrain push's yardstick
    lame libmpg123-dev  # tests and benchmarks: the MP3 corpus's encoder and the reference decoder
    libsdl2-dev         # windows, input, clipboard and sound output
    libfreetype-dev fonts-dejavu-core fonts-droid-fallback   # text of the native windows
    libjpeg62-turbo-dev # the JPEG encoder of the imaging library stand-in
    libturbojpeg0-dev   # benchmarks only: the screenshot write's yardstick
    libpng-dev          # tests: the screenshots' golden images
    openssl             # tests: an independent check of the text-pair encryption
    clang-format        # CI: the formatting check
    clang libclang-rt-14-dev   # the fuzz targets (scripts/fuzz.sh)
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
