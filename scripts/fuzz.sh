#!/usr/bin/env bash
# fuzz.sh TARGET MINUTES: builds the fuzz targets (clang, build/fuzz) and fuzzes one target for
# that long, from its seeds (written by fuzz_seeds, and the inputs kept in fuzz/TARGET/seeds),
# keeping what it learns in build/fuzz/corpus/TARGET. A finding lands in build/fuzz/findings/.
# fuzz.sh --ci: every target replays its seeds and fuzzes for QV_FUZZ_SECONDS (2) seconds.
# fuzz.sh --list: the target names. QV_FUZZ_JOBS limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz

if [ $# -lt 1 ] || { [ "$1" != --ci ] && [ "$1" != --list ] && [ $# -ne 2 ]; }; then
    echo "usage: scripts/fuzz.sh TARGET MINUTES | --ci | --list" >&2
    exit 2
fi

if [ $# -eq 2 ] && ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
    echo "MINUTES is a whole number from 1" >&2
    exit 2
fi

# -O1 with line tables: libFuzzer's usual level, about half the build of -O2 with full debug info.
scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
read -r -a targets < <(tr ';' ' ' < "$build/fuzz-targets.txt")
if [ "$1" = --list ]; then
    echo "${targets[*]}"
    exit 0
fi
cmake --build "$build" --parallel "${QV_FUZZ_JOBS:-$(nproc)}" --target fuzz_seeds $(printf 'fuzz_%s ' "${targets[@]}")
rm -rf "$build/seeds"
"$build/bin/fuzz_seeds" "$build/seeds"
mkdir -p "$build/findings"

# run TARGET SECONDS CORPUS: replays every seed, then fuzzes; a crash, a leak or a timeout fails.
run() {
    local target=$1 seconds=$2 corpus=$3
    local dirs=("$corpus" "$build/seeds/$target")
    [ -d "fuzz/$target/seeds" ] && dirs+=("fuzz/$target/seeds")
    mkdir -p "$corpus"
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "${dirs[@]}"
}

if [ "$1" = --ci ]; then
    seconds=${QV_FUZZ_SECONDS:-2}
    for target in "${targets[@]}"; do
        echo "== fuzz_$target"
        corpus=$(mktemp -d)
        if ! run "$target" "$seconds" "$corpus" > "$build/findings/$target.log" 2>&1; then
            tail -n 60 "$build/findings/$target.log" >&2
            rm -rf "$corpus"
            echo "fuzz_$target failed; its input is in $build/findings/" >&2
            exit 1
        fi
        grep -E "^stat::number_of_executed_units" "$build/findings/$target.log" || true
        rm -rf "$corpus"
    done
    exit 0
fi

target=$1
minutes=$2
[[ " ${targets[*]} " == *" $target "* ]] || { echo "no fuzz target '$target'" >&2; exit 2; }
run "$target" "$(( minutes * 60 ))" "$build/corpus/$target"
