#!/usr/bin/env bash
# Installs what is missing, builds the Release client and runs Qv.exe with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF
cmake --build build/release --target Qv.exe
exec build/release/bin/Qv.exe "$@"
