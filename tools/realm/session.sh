# tools/realm/session.sh: the realm's part of ./run.sh, as functions for it to source: start the
# realm, wait until it serves, and stop it. The client runs under realmwait (RealmWait.cpp), which
# keeps the script waiting while a program of the client's folder runs. Their test
# (tests/session-test.sh) runs them against stand-ins of the realm and the client.

# realm_start LOG COMMAND...: starts the realm in the background, its lines on standard error and
# in LOG; REALM_PID names it.
realm_start() {
    local log=$1
    shift
    : >"$log"
    "$@" 2> >(tee -a "$log" >&2) &
    REALM_PID=$!
}

# realm_stop: ends the realm (when it still runs) and waits for it.
realm_stop() {
    if [ -n "${REALM_PID:-}" ]; then
        kill "$REALM_PID" 2>/dev/null || true
        wait "$REALM_PID" 2>/dev/null || true
        REALM_PID=
    fi
}

# realm_wait_ready LOG SECONDS: returns once the realm has written its ready line to LOG (every
# server listens then); fails with one line on standard error when the realm ends first or has
# not said it within SECONDS.
realm_wait_ready() {
    local log=$1 limit=$2
    local deadline=$((SECONDS + limit))
    until grep -qx 'realm: ready' "$log"; do
        if ! kill -0 "$REALM_PID" 2>/dev/null; then
            echo "run.sh: the realm ended before it was ready" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "run.sh: the realm was not ready within $limit s" >&2
            return 1
        fi
        sleep 0.1
    done
}
