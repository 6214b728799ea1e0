#!/usr/bin/env bash
# check-graph-test.sh: check-graph.sh against small projects with a planted link each. Every case
# configures a project of interface libraries ("a:b c" is a linking b and c) in a scratch folder,
# runs the check and compares its exit code and message with what the case expects.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-graph.sh
# shellcheck source=scripts/tests/expect.sh
source "$(dirname "$0")/expect.sh"

# The layers as they stand: the device, the back end, the renderer core and a caller above it.
clean="platform_d3d9: dx9:platform_d3d9 gr:dx9 frame:gr dx9_tests:dx9 platform_d3d9_tests:platform_d3d9"

# expect <name> <exit code> <message or ""> <targets...>; with `plant` set, that file (a path
# below the project and a line) is written into the project first.
plant=""
expect() {
    local name=$1 code=$2 message=$3
    shift 3
    local dir=$scratch/$name
    mkdir -p "$dir"
    if [ -n "$plant" ]; then
        mkdir -p "$(dirname "$dir/${plant%% *}")"
        echo "${plant#* }" >"$dir/${plant%% *}"
    fi
    {
        echo "cmake_minimum_required(VERSION 3.25)"
        echo "project($name LANGUAGES NONE)"
        for target in "$@"; do
            echo "add_library(${target%%:*} INTERFACE)"
        done
        for target in "$@"; do
            local links=${target#*:}
            [ -n "$links" ] && echo "target_link_libraries(${target%%:*} INTERFACE ${links//,/ })"
        done
    } >"$dir/CMakeLists.txt"
    if ! cmake -S "$dir" -B "$dir/build" -G Ninja >/dev/null; then
        expect_failed "$name" "the project does not configure"
        return
    fi
    expect_run "$name" "$code" "$message" "$check" "$dir/build"
}

# shellcheck disable=SC2086  # the layers split into one argument per target
expect layers_pass 0 "" $clean
# shellcheck disable=SC2086
expect text_links_the_device 1 "check-graph: text links platform_d3d9, which only dx9 platform_d3d9_tests fuzz_soft9 soft9_bench" \
    $clean text:platform_d3d9
# shellcheck disable=SC2086
expect ui_links_the_back_end 1 "check-graph: ui links dx9, which only gr dx9_tests engine_unit_tests fuzz_shaderchunk fuzz_watershore fuzz_replay fuzz_seeds may link" \
    $clean ui:frame,dx9
# A cycle through the renderer: gr links frame, which links gr.
expect renderer_cycle 1 "the target graph has a cycle" platform_d3d9: dx9:platform_d3d9 \
    gr:dx9,frame frame:gr

# The engine's own code includes a developer program's header; its tests may.
plant='engine/map/Map.cpp #include "tools/map/MapWriter.h"'
# shellcheck disable=SC2086
expect engine_includes_tools 1 "check-graph: the engine includes headers of the developer programs" \
    $clean
plant='engine/map/tests/MapTest.cpp #include "tools/map/MapWriter.h"'
# shellcheck disable=SC2086
expect engine_test_includes_tools 0 "" $clean
plant=""

expect_summary
