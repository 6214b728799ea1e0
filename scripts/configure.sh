#!/usr/bin/env bash
# configure.sh <build dir> [cmake options...]: configures with Ninja, and ccache when present.
set -euo pipefail
dir=$1; shift
launcher=()
if command -v ccache >/dev/null 2>&1; then
    # The tests' precompiled header is only cached with these two sloppinesses.
    cache="env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$cache" -DCMAKE_C_COMPILER_LAUNCHER="$cache")
fi
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
