#!/usr/bin/env bash
# check-graph.sh <build dir> [-v]: the targets' link graph has no cycle, so every target links only
# to targets below it, and only the targets allowed below link the Direct3D 9 back end (dx9) and
# the software device (platform_d3d9): everything else reaches them through the renderer core, or
# not at all. Nothing of the engine outside its tests includes a header of the developer programs
# (tools/). Prints the graph ("target: what it links") with -v. Run it on both trees: the
# benchmarks exist only in the Release one.
set -euo pipefail
build=$1
verbose=${2:-}

# target linked: the only targets that may link it directly. The benchmarks that measure the
# software device's drawing set its threads, its tile memo or its adapters themselves. The engine's
# unit test programs link as one executable (engine_unit_tests), which takes over dx9_tests' links,
# and the test tree's fuzz_replay compiles every fuzz target and takes over theirs.
allowed_links=(
    "dx9: gr dx9_tests engine_unit_tests fuzz_shaderchunk fuzz_watershore fuzz_replay fuzz_seeds"
    "platform_d3d9: dx9 platform_d3d9_tests fuzz_soft9 soft9_bench world_bench agentview_bench
     charcreate_bench hud_bench ui_shot_bench zones_cluster_bench"
)

dot=$(mktemp -d)
trap 'rm -rf "$dot"' EXIT
cmake --graphviz="$dot/qv.dot" "$build" >/dev/null
# Edges carry their names in a trailing comment: "node0" -> "node1" ... // Qv.exe -> qvmain
edges=$(sed -n 's|^ *"node[0-9]*" -> "node[0-9]*".*// \(.*\) -> \(.*\)$|\1 \2|p' "$dot/qv.dot" |
        sort -u)
if [ -z "$edges" ]; then
    echo "check-graph: no link edges found in $build" >&2
    exit 1
fi
if [ "$verbose" = -v ]; then
    awk '{ links[$1] = links[$1] " " $2 } END { for (t in links) print t ":" links[t] }' \
        <<<"$edges" | sort
fi
status=0
if ! tsort <<<"$edges" >/dev/null 2>"$dot/loops"; then
    echo "check-graph: the target graph has a cycle:" >&2
    grep -v '^tsort: -: input contains a loop:' "$dot/loops" | sed 's/^tsort: /  /' >&2
    status=1
fi
for rule in "${allowed_links[@]}"; do
    linked=${rule%%:*}
    read -ra allowed <<<"$(tr '\n' ' ' <<<"${rule#*:}")"
    while read -r from to; do
        [ "$to" = "$linked" ] || continue
        ok=0
        for a in "${allowed[@]}"; do
            [ "$from" = "$a" ] && ok=1
        done
        if [ $ok = 0 ]; then
            echo "check-graph: $from links $linked, which only ${allowed[*]} may link" >&2
            status=1
        fi
    done <<<"$edges"
done
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
upward=$(grep -rn --include='*.cpp' --include='*.h' '#include "tools/' "$source/engine" 2>/dev/null |
         grep -v '/tests/' | sed "s|^$source/||" || true)
if [ -n "$upward" ]; then
    echo "check-graph: the engine includes headers of the developer programs:" >&2
    echo "$upward" | sed 's/^/  /' >&2
    status=1
fi
exit $status
