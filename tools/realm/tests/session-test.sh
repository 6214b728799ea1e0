#!/usr/bin/env bash
# The realm's part of ./run.sh (tools/realm/session.sh) against stand-ins: a realm that is slow
# to serve, one that ends or never serves, and a client whose hand-over leaves a moment without a
# program of its folder. Nothing waits on the clock: the stand-ins are waited for by what they
# show, and the waits' own pacing is counted in looks, so that a loaded machine cannot fail it.
# Prints each failed check and ends with exit code 1 after any.
set -uo pipefail
. "$(dirname "$0")/../session.sh"

scratch=$(mktemp -d)
started=()
cleanup() {
    realm_stop
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "session-test: $1" >&2
    failures=$((failures + 1))
}

log="$scratch/realm.log"

# A realm that serves a second after it starts: the wait ends on its ready line, not before.
realm_start "$log" sh -c 'sleep 1; echo "realm: ready" >&2; exec sleep 30'
realm_wait_ready "$log" 20 || fail "a slow realm was not waited for"
grep -qx 'realm: ready' "$log" || fail "the wait ended before the realm was ready"
realm_stop

# A realm that ends before it serves (a port taken): the wait fails at once and says so.
realm_start "$log" sh -c 'echo "realm: port 6112 is taken" >&2; exit 1'
if realm_wait_ready "$log" 20 2>"$scratch/said"; then
    fail "a realm that ended counted as ready"
fi
grep -q 'the realm ended before it was ready' "$scratch/said" || fail "no word of the realm's end"
realm_stop

# A realm that never serves: the wait gives up after its time and says so. Each of the wait's
# looks moves its clock on by a second, so the bound is counted in looks, whatever the load.
realm_start "$log" sleep 30
if (
    looks=0
    sleep() {
        looks=$((looks + 1))
        SECONDS=$((SECONDS + 1))
        [ "$looks" -le 3 ] || exit 2   # past the limit: the wait is not bounded
    }
    realm_wait_ready "$log" 3 2>"$scratch/said"
); then
    fail "a realm that never served counted as ready"
elif [ $? -eq 2 ]; then
    fail "the wait for a silent realm was not bounded"
fi
grep -q 'the realm was not ready within 3 s' "$scratch/said" || fail "no word of the time-out"
realm_stop

# What the wait for the client's programs sees: a program started from the folder, named as the
# install starts it, is seen until it has ended; one of another folder is not.
client="$scratch/client [1].x"
mkdir -p "$client"
(exec -a "$client/Qv.tmp" sleep 30) &
program=$!
started+=("$program")
seen=0
for _ in $(seq 600); do
    client_runs "$client" && seen=1 && break
    sleep 0.05
done
[ "$seen" -eq 1 ] || fail "a running program of the folder was not seen"
client_runs "$scratch/client" && fail "a program of another folder counted"
kill "$program"
wait "$program" 2>/dev/null
client_runs "$client" && fail "a program that ended was still seen"

# client_wait_gone LOOKS...: runs the wait over these looks at the process list (1: a program of
# the folder runs, 0: none; none after the last) and prints how many it took.
looks_taken() {
    (
        script=("$@")
        taken=0
        client_runs() {
            local look=${script[$taken]:-0}
            taken=$((taken + 1))
            [ "$look" -eq 1 ]
        }
        sleep() { :; }
        client_wait_gone "$client"
        echo "$taken"
    )
}

# A hand-over with a gap: the first program has ended and the next is seen three looks later.
# The wait goes on until the next one has ended too, and then for six quiet looks (over a second).
[ "$(looks_taken 1 0 0 0 1 1 0 1)" -eq 14 ] || fail "the wait ended during a hand-over"

# Without any program of the folder the wait ends by itself, after a second's looks.
[ "$(looks_taken)" -eq 6 ] || fail "the wait without a client did not end after a second"

exit $((failures > 0))
