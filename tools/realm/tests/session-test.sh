#!/usr/bin/env bash
# The realm's part of ./run.sh (tools/realm/session.sh) against stand-ins: a realm that is slow
# to serve, one that ends or never serves, and a client whose hand-over leaves a moment without a
# program of its folder. Prints each failed check and ends with exit code 1 after any.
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

now_ms() {
    echo $(($(date +%s%N) / 1000000))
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

# A realm that never serves: the wait gives up after its time and says so.
realm_start "$log" sleep 30
begin=$(now_ms)
if realm_wait_ready "$log" 1 2>"$scratch/said"; then
    fail "a realm that never served counted as ready"
fi
[ $(($(now_ms) - begin)) -lt 5000 ] || fail "the wait for a silent realm was not bounded"
grep -q 'the realm was not ready within 1 s' "$scratch/said" || fail "no word of the time-out"
realm_stop

# A hand-over with a gap: the first program has ended and the next starts half a second later.
# The realm stays up until the next one has ended too.
client="$scratch/client [1].x"
mkdir -p "$client"
(
    sleep 0.5
    exec -a "$client/Qv.tmp" sleep 1.5
) &
started+=($!)
begin=$(now_ms)
client_wait_gone "$client"
[ $(($(now_ms) - begin)) -ge 2000 ] || fail "the wait ended during a hand-over"
client_runs "$client" && fail "the wait ended while a program of the folder ran"

# Without any program of the folder the wait ends by itself.
begin=$(now_ms)
client_wait_gone "$client"
[ $(($(now_ms) - begin)) -lt 5000 ] || fail "the wait without a client did not end"

exit $((failures > 0))
