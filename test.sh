#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the test configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer) and the Release configuration with warnings
# as errors, checks the target graph, the stand-ins' homes, the function tables, the UI
# broadcasts' names, the client's link and the realm's, and runs every test through CTest: the
# unit tests and the fuzz targets' seed replays in the test configuration (arguments go to its
# ctest), the whole client's screenshot programs in the Release one. Each phase prints its wall
# and processor time as it ends ("phase NAME: ..."), and the whole run a summary line.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/phase.sh

phase install scripts/deps.sh
phase format scripts/check-format.sh
# The sanitizers' build: the code under test at -O1 with line tables, which keeps its tests
# quick and its reports readable; the tests' own sources at -O0 (see cmake/Qv.cmake).
phase configure-test scripts/configure.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DQV_SANITIZE=ON -DQV_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
phase build-test cmake --build build/test
# Optimised builds warn about things the test build does not. The Release tree builds the program,
# the benchmarks (where their figures mean something) and the tests that drive the whole client
# against the realm, which take over a second a frame under the sanitizers; the unit tests run
# once, under the sanitizers. Here it is built at -O2, a fifth quicker to build than -O3 with the
# whole-client tests no slower (the software device's loops keep their own -O3); the benchmarks'
# figures come from a Release tree of the default options, so their own sources (mostly the
# yardsticks' template libraries) build here at -O1.
phase configure-release scripts/configure.sh build/test-release -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQV_BENCH_CODE_OPTIONS=-O1 \
    -DQV_TESTS=ON -DQV_UNIT_TESTS=OFF -DQV_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
phase build-release cmake --build build/test-release
phase check-graph scripts/check-graph.sh build/test
phase check-graph-release scripts/check-graph.sh build/test-release
phase check-stand-ins scripts/check-stand-ins.sh
phase check-tables scripts/check-tables.sh
phase check-broadcasts scripts/check-broadcasts.sh
phase check-test-doubles scripts/check-test-doubles.sh build/test-release
phase check-realm scripts/check-realm.sh build/test-release
phase tests-test ctest --test-dir build/test --output-on-failure -j "$(nproc)" "$@"
phase tests-release ctest --test-dir build/test-release --output-on-failure -j "$(nproc)"
phase_summary
