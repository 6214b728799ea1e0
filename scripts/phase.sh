# phase.sh, sourced: `phase NAME COMMAND...` runs a command as one phase of a script and prints
# "phase NAME: W s wall, C s processor (U user, S system)" when it ends, failing as it fails;
# a build phase (`cmake --build DIR`) adds what it compiled and linked ("; 312 units compiled,
# 128 programs linked"), read from the entries its ninja log gained. `phase_summary` prints the
# totals. Processor time counts the command's children too.
QV_PHASE_START=$(date +%s.%N)
QV_PHASE_TIMES_FILE=$(mktemp)
QV_PHASE_LOG_FILE=$(mktemp)
trap 'rm -f "$QV_PHASE_TIMES_FILE" "$QV_PHASE_LOG_FILE"' EXIT

# Sets QV_PHASE_TIMES to "USER SYSTEM", the seconds this shell's ended children have used. It runs
# `times` in this shell: a command substitution's subshell has no children of its own.
qv_phase_times() {
    times > "$QV_PHASE_TIMES_FILE"
    # The second line is the children's: "0m1.234s 0m0.567s".
    QV_PHASE_TIMES=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m");
                                    printf "%.2f %.2f", u[1] * 60 + u[2], s[1] * 60 + s[2] }' \
                         "$QV_PHASE_TIMES_FILE")
}

# The build folder of `cmake --build DIR ...`, or nothing.
qv_phase_build_dir() {
    if [ "$#" -ge 3 ] && [ "$1" = cmake ] && [ "$2" = --build ]; then
        echo "$3"
    fi
}

# Prints "; U units compiled, P programs linked" for the ninja log's entries that the copy BEFORE
# of it lacks (ninja may compact the log, so the lines are compared rather than counted): an
# object file or a precompiled header is a compiled unit; a file in the build's bin/ folder, or a
# shared object, a linked program.
qv_phase_build_counts() {
    local log=$1/.ninja_log before=$2
    [ -f "$log" ] || return 0
    awk 'FILENAME == ARGV[1] { seen[$0]; next }
        !/^#/ && !($0 in seen) {
            out = $4
            if (out ~ /\.(o|obj|gch)$/) units++
            else if (out ~ /(^|\/)bin\// || out ~ /\.(so|dll)(\.[0-9.]+)?$/) programs++
        }
        END { printf "; %d units compiled, %d programs linked", units, programs }' "$before" "$log"
}

phase() {
    local name=$1 before start status=0 build counts=""
    shift
    build=$(qv_phase_build_dir "$@")
    : > "$QV_PHASE_LOG_FILE"
    if [ -n "$build" ] && [ -f "$build/.ninja_log" ]; then
        cp "$build/.ninja_log" "$QV_PHASE_LOG_FILE"
    fi
    qv_phase_times
    before=$QV_PHASE_TIMES
    start=$(date +%s.%N)
    "$@" || status=$?
    qv_phase_times
    if [ -n "$build" ]; then
        counts=$(qv_phase_build_counts "$build" "$QV_PHASE_LOG_FILE")
    fi
    awk -v name="$name" -v start="$start" -v end="$(date +%s.%N)" -v before="$before" \
        -v after="$QV_PHASE_TIMES" -v counts="$counts" '
        BEGIN { split(before, b, " "); split(after, a, " ");
                u = a[1] - b[1]; s = a[2] - b[2];
                printf "phase %s: %.0f s wall, %.0f s processor (%.0f user, %.0f system)%s\n",
                       name, end - start, u + s, u, s, counts }' >&2
    return "$status"
}

phase_summary() {
    qv_phase_times
    awk -v start="$QV_PHASE_START" -v now="$(date +%s.%N)" -v t="$QV_PHASE_TIMES" '
        BEGIN { split(t, a, " ");
                printf "phases: %.1f min wall, %.1f processor-minutes (%.1f user, %.1f system)\n",
                       (now - start) / 60, (a[1] + a[2]) / 60, a[1] / 60, a[2] / 60 }' >&2
}
