#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the test configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer) and the Release configuration with warnings
# as errors, checks the target graph and the client's link, and runs every test through CTest in
# both (arguments go to the test configuration's ctest).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
scripts/configure.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/test
# Optimised builds warn about things the test build does not, and fail where it does not.
scripts/configure.sh build/test-release -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=ON -DQV_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/test-release
scripts/check-graph.sh build/test
scripts/check-test-doubles.sh build/test-release
# The fuzz targets, when clang is there: each replays its seeds and fuzzes for a few seconds.
if command -v clang++ >/dev/null 2>&1; then
    scripts/fuzz.sh --ci
fi
(cd build/test && ctest --output-on-failure -j "$(nproc)" "$@")
(cd build/test-release && ctest --output-on-failure -j "$(nproc)")
