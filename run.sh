#!/usr/bin/env bash
# Installs what is missing, builds the Release client and the development realm, starts the realm
# on loopback and runs Qv.exe against it with the given arguments. The client plays from
# build/realm/client with a user folder of its own (build/realm/home); remove build/realm to start
# over as a newcomer, who sees the install and download windows fetch the game and complete.
#
# ./run.sh --second [ARGUMENTS...], while a first ./run.sh runs, starts a second player's client
# against that realm, from a folder and a user folder of its own (build/realm/client2 and
# build/realm/home2): two copies of the program share neither their archive nor their settings.
set -euo pipefail
cd "$(dirname "$0")"
second=0
if [ "${1:-}" = --second ]; then
    second=1
    shift
fi
scripts/deps.sh
scripts/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF
cmake --build build/release --target Qv.exe realm realmwait

root=$(pwd)
first="$root/build/realm/client"
if [ "$second" = 1 ]; then
    client="$root/build/realm/client2"
    home="$root/build/realm/home2"
else
    client="$first"
    home="$root/build/realm/home"
fi
mkdir -p "$client" "$home"
# The realm announces every build under one build id, so an installed copy never updates itself
# to a new build: the folder takes the fresh program. The realm's files of a new build may differ
# under the same ids, so its archive goes too (the settings stay).
if ! cmp -s build/release/bin/Qv.exe "$client/Qv.exe"; then
    rm -f "$client/Qv.dat"
    cp build/release/bin/Qv.exe "$client/Qv.exe"
fi

if [ "$second" = 1 ]; then
    # The realm is the first player's: it wrote the files a client's folder takes from it (the
    # server table and the cursors) into that player's folder when it started.
    if ! (exec 3<>/dev/tcp/127.0.0.1/6113) 2>/dev/null || [ ! -f "$first/hosts.ini" ]; then
        echo "run.sh: no realm runs: start ./run.sh first, then ./run.sh --second" >&2
        exit 1
    fi
    cp "$first/hosts.ini" "$first/t\$" "$first/r\$" "$client/"
else
    # The realm serves the freshly built program as the current one, so a newcomer installs it.
    # The client starts once the realm serves: a connection it refuses costs the client a long
    # wait.
    . tools/realm/session.sh
    realm_start "$root/build/realm/realm.log" build/release/bin/realm --hosts "$client/hosts.ini" \
        --program "$root/build/release/bin/Qv.exe" --auth-port 6113 --folder "$root/build/realm"
    trap realm_stop EXIT
    realm_wait_ready "$root/build/realm/realm.log" 120
fi

read -r account password < <(build/release/bin/realm --account)
echo "run.sh: log in as $account with the password $password"

export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home"
status=0
# An install or an update goes on in programs the first one started: realmwait keeps the realm up
# for them and ends as the last of them did, so that a crash of the installed client fails here.
build/release/bin/realmwait "$client" "$client/Qv.exe" -authsrv 127.0.0.1:6113 "$@" || status=$?
if [ "$second" = 1 ]; then
    echo "run.sh: no program of $client runs any more" >&2
else
    echo "run.sh: no program of $client runs any more: the realm stops" >&2
fi
exit "$status"
