# phase.sh, sourced: `phase NAME COMMAND...` runs a command as one phase of a script and prints
# "phase NAME: W s wall, C s processor (U user, S system)" when it ends, failing as it fails;
# `phase_summary` prints the totals. Processor time counts the command's children too.
QV_PHASE_START=$(date +%s.%N)
QV_PHASE_TIMES_FILE=$(mktemp)
trap 'rm -f "$QV_PHASE_TIMES_FILE"' EXIT

# Sets QV_PHASE_TIMES to "USER SYSTEM", the seconds this shell's ended children have used. It runs
# `times` in this shell: a command substitution's subshell has no children of its own.
qv_phase_times() {
    times > "$QV_PHASE_TIMES_FILE"
    # The second line is the children's: "0m1.234s 0m0.567s".
    QV_PHASE_TIMES=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m");
                                    printf "%.2f %.2f", u[1] * 60 + u[2], s[1] * 60 + s[2] }' \
                         "$QV_PHASE_TIMES_FILE")
}

phase() {
    local name=$1 before start status=0
    shift
    qv_phase_times
    before=$QV_PHASE_TIMES
    start=$(date +%s.%N)
    "$@" || status=$?
    qv_phase_times
    awk -v name="$name" -v start="$start" -v end="$(date +%s.%N)" -v before="$before" \
        -v after="$QV_PHASE_TIMES" '
        BEGIN { split(before, b, " "); split(after, a, " ");
                u = a[1] - b[1]; s = a[2] - b[2];
                printf "phase %s: %.0f s wall, %.0f s processor (%.0f user, %.0f system)\n",
                       name, end - start, u + s, u, s }' >&2
    return "$status"
}

phase_summary() {
    qv_phase_times
    awk -v start="$QV_PHASE_START" -v now="$(date +%s.%N)" -v t="$QV_PHASE_TIMES" '
        BEGIN { split(t, a, " ");
                printf "phases: %.1f min wall, %.1f processor-minutes (%.1f user, %.1f system)\n",
                       (now - start) / 60, (a[1] + a[2]) / 60, a[1] / 60, a[2] / 60 }' >&2
}
