#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and the Release client, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/configure.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=ON
cmake --build build/test
# The client as ./run.sh builds it: optimised builds warn about things the test build does not.
scripts/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF
cmake --build build/release --target Qv.exe
# The fuzz targets, when clang is there: each replays its seeds and fuzzes for a few seconds.
if command -v clang++ >/dev/null 2>&1; then
    scripts/fuzz.sh --ci
fi
cd build/test
ctest --output-on-failure -j "$(nproc)" "$@"
