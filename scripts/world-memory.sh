#!/usr/bin/env bash
# Measures the client's resident size at the login screen, in the world, and lap by lap while its
# character walks in circles on the realm's map; fails when the size grew over the second half of
# the walk (the first laps fill caches; a leak grows with every lap). The client and the realm run
# in one program (bench/world/WorldMemory.cpp), headless on the software device, in a scratch
# folder.
#
#   scripts/world-memory.sh [--build DIR] [--seconds N]
#
# --build DIR   the Release tree with tests that builds and runs world_memory
#               (default build/test-release, configured as ./test.sh does when missing)
# --seconds N   how long the character walks (default 600: ten minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=build/test-release
seconds=600
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) echo "world-memory.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -f "$build/build.ninja" ]; then
    scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=ON -DQV_BENCH=ON
fi
cmake --build "$build" --target world_memory
QV_HEADLESS=1 QV_WALK_SECONDS="$seconds" "$build/bin/world_memory" | grep -E '^resident|OK|FAILED'
