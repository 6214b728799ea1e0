#!/usr/bin/env bash
# check-graph.sh <build dir>: the targets' link graph has no cycle, so every target links only to
# targets below it. Prints the graph ("target: what it links") with -v.
set -euo pipefail
build=$1
verbose=${2:-}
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
if ! tsort <<<"$edges" >/dev/null 2>"$dot/loops"; then
    echo "check-graph: the target graph has a cycle:" >&2
    grep -v '^tsort: -: input contains a loop:' "$dot/loops" | sed 's/^tsort: /  /' >&2
    exit 1
fi
