#!/usr/bin/env bash
# The realm's part of ./run.sh (tools/realm/session.sh) and its client runner (realmwait, the
# first argument) against stand-ins: a realm that is slow to serve, one that ends or never serves,
# and clients that hand over as an install does, crash, quit or leave a browser behind. The realm's
# waits are counted in looks, not timed, so that a loaded machine cannot fail them. Prints each
# failed check and ends with exit code 1 after any.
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

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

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

# The client's runner (realmwait, the first argument) with stand-ins of the client's programs:
# scripts named as the client's, in a folder whose name needs quoting.
wait_program=${1:?usage: session-test.sh REALMWAIT}
client="$scratch/client [1].x"
mkdir -p "$client"
# stand_in NAME BODY: a program of the client's folder that runs BODY.
stand_in() {
    printf '#!/bin/bash\n%s\n' "$2" >"$client/$1"
    chmod +x "$client/$1"
}

# An install: Qv.exe hands over to Qv.tmp and ends at once; half a second later Qv.tmp starts the
# installed Qv.exe and ends; that one runs a second and a half. The runner waits for the last one
# (which no shell waits for) and passes on how it ended: a crash is a failure, a quit a success.
for last in 0 3 134; do
    stand_in Qv.exe "if [ \"\${1:-}\" = installed ]; then sleep 1.5; exit $last; fi
(exec -a \"$client/Qv.tmp\" /bin/bash \"$client/Qv.tmp\" </dev/null >/dev/null 2>&1 &)"
    stand_in Qv.tmp "sleep 0.5
(exec -a \"$client/Qv.exe\" /bin/bash \"$client/Qv.exe\" installed </dev/null >/dev/null 2>&1 &)"
    begin=$(now_ms)
    status=0
    "$wait_program" "$client" "$client/Qv.exe" || status=$?
    [ "$status" -eq "$last" ] || fail "an installed client that ended with $last gave $status"
    [ $(($(now_ms) - begin)) -ge 2000 ] || fail "the runner ended during a hand-over"
done

# A client that ends by itself, by a signal or without a program to run.
stand_in Qv.exe 'exit 1'
status=0
"$wait_program" "$client" "$client/Qv.exe" || status=$?
[ "$status" -eq 1 ] || fail "a client that failed gave $status"
stand_in Qv.exe 'kill -ABRT $$'
status=0
"$wait_program" "$client" "$client/Qv.exe" || status=$?
[ "$status" -eq 134 ] || fail "a client that aborted gave $status"
status=0
"$wait_program" "$client" "$client/Qv.none" 2>/dev/null || status=$?
[ "$status" -eq 127 ] || fail "a client that is missing gave $status"

# Programs the client started that are not of its folder (a browser) keep no one waiting, and
# their status is not the client's. The browser still runs when the runner is done: a runner that
# waited for it would have seen it end, however slow the machine.
stand_in Qv.exe "(setsid sleep 30 </dev/null >/dev/null 2>&1 & echo \$! >\"$scratch/browser\")
exit 0"
status=0
"$wait_program" "$client" "$client/Qv.exe" || status=$?
[ "$status" -eq 0 ] || fail "a client that quit with a browser open gave $status"
browser=$(cat "$scratch/browser")
kill -0 "$browser" 2>/dev/null || fail "a browser kept the runner waiting"
started+=("$browser")

exit $((failures > 0))
