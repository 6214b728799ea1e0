#!/usr/bin/env bash
# Measures what the client costs while it idles on its first screen: starts the development realm
# and the client without a display in a scratch folder, lets it settle, and reads the processor
# time of the whole client (every thread) over a window of seconds.
#
#   scripts/idle.sh [--build DIR] [--seconds N] [--perf] [--keep] [-- CLIENT ARGUMENTS...]
#
# --build DIR   the tree whose bin/Qv.exe and bin/realm are measured (default build/release,
#               configured and built as ./run.sh does when it has no Qv.exe yet)
# --seconds N   the measuring window (default 10)
# --perf        then samples the client for 5 s with perf and prints where its time goes
# --keep        keeps the scratch folder
#
# The client first installs itself and fetches its start-up files headless (QV_HEADLESS=1, which
# ends the run once the interface is up). The measured run then uses SDL's dummy video driver:
# its window is real to the program, so the run goes on, but nothing is shown anywhere. With gdb
# installed the script also reads the renderer's frame count and the frame-rate limit in force
# from the running client, and prints the frame rate over the window.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=build/release
seconds=10
perf=0
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --perf) perf=1; shift ;;
        --keep) keep=1; shift ;;
        --) shift; break ;;
        *) echo "idle.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -x "$build/bin/Qv.exe" ] || [ ! -x "$build/bin/realm" ]; then
    scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF
    cmake --build "$build" --target Qv.exe realm
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qv-idle.XXXXXX")
client="$scratch/client"
mkdir -p "$client" "$scratch/home"
cp "$build/bin/Qv.exe" "$client/Qv.exe"

realm=""
qv=""
# Ends one process this script started: asked first, then made to.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
finish() {
    [ -n "$qv" ] && stop "$qv"
    [ -n "$realm" ] && stop "$realm"
    if [ "$keep" = 1 ]; then
        echo "idle.sh: scratch folder $scratch"
    else
        rm -rf "$scratch"
    fi
}
trap finish EXIT

# The realm on free ports; the client's well-known file-server ports lead to its own.
"$build/bin/realm" --hosts "$client/hosts.ini" --program "$build/bin/Qv.exe" --port 0 \
    --auth-port 0 --game-port 0 2>"$scratch/realm.log" &
realm=$!
for _ in $(seq 100); do
    grep -q "game server" "$scratch/realm.log" && break
    kill -0 "$realm" 2>/dev/null || break
    sleep 0.1
done
filePort=$(sed -n 's/^realm: file server on 127.0.0.1:\([0-9]*\)$/\1/p' "$scratch/realm.log")
authPort=$(sed -n 's/^realm: authentication server on 127.0.0.1:\([0-9]*\),.*/\1/p' \
    "$scratch/realm.log")
if [ -z "$filePort" ] || [ -z "$authPort" ]; then
    echo "idle.sh: the realm did not start" >&2
    cat "$scratch/realm.log" >&2
    exit 1
fi

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/home"
export QV_PORTS="6112=$filePort;80=$filePort"
unset WAYLAND_DISPLAY

# The newcomer's run: install, download, and the programs it starts one after another, which end
# on their own; done once none has been seen for 2 s.
QV_HEADLESS=1 "$client/Qv.exe" -authsrv "127.0.0.1:$authPort" "$@" >"$scratch/install.log" 2>&1 ||
    { echo "idle.sh: the install run failed" >&2; cat "$scratch/install.log" >&2; exit 1; }
absent=0
for _ in $(seq 1200); do
    if pgrep -f "^$client/Qv\." >/dev/null; then absent=0; else absent=$((absent + 1)); fi
    [ "$absent" -ge 20 ] && break
    sleep 0.1
done
if [ "$absent" -lt 20 ]; then
    echo "idle.sh: the install run's programs did not end within 2 minutes" >&2
    exit 1
fi

# The measured run, on a display that is nowhere.
DISPLAY=:qv-idle SDL_VIDEODRIVER=dummy QV_HEADLESS=0 \
    "$client/Qv.exe" -authsrv "127.0.0.1:$authPort" "$@" >"$scratch/client.log" 2>&1 &
qv=$!

# Asks the running client for one number: its renderer's frame count or its frame-rate limit.
ask() {
    command -v gdb >/dev/null || return 0
    # shellcheck disable=SC2016 # gdb prints "$1 = value"
    gdb -p "$qv" -batch -nx -ex "print $1" 2>/dev/null | sed -n 's/^\$1 = //p'
}
frames() { ask '((unsigned (*)(unsigned, unsigned))GrPerfGetCounter)(4, 4)'; }   # frames, total
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$qv/stat"; }   # user + system, every thread

# Settle: the interface up and drawing (60 frames), or 10 s without gdb.
for i in $(seq 600); do
    kill -0 "$qv" 2>/dev/null ||
        { echo "idle.sh: the client ended" >&2; cat "$scratch/client.log" >&2; exit 1; }
    if command -v gdb >/dev/null; then
        [ $((i % 10)) = 0 ] && [ "$(frames)" -ge 60 ] 2>/dev/null && break
    elif [ "$i" -ge 100 ]; then
        break
    fi
    sleep 0.1
done
sleep 1

hz=$(getconf CLK_TCK)
limit=$(ask '((unsigned (*)())EventTestGetFrameRateLimit)()')
frames0=$(frames)
ticks0=$(cpuTicks)
start=$(date +%s%N)
sleep "$seconds"
ticks1=$(cpuTicks)
end=$(date +%s%N)
frames1=$(frames)
load=$(cut -d' ' -f1-3 /proc/loadavg)

awk -v t="$((ticks1 - ticks0))" -v hz="$hz" -v ns="$((end - start))" -v cores="$(nproc)" \
    -v f0="$frames0" -v f1="$frames1" -v limit="$limit" -v load="$load" 'BEGIN {
    wall = ns / 1e9
    cpu = t / hz
    printf "idle.sh: %.1f s of processor time in %.1f s: %.2f of one core (of %d), load %s\n",
        cpu, wall, cpu / wall, cores, load
    if (f0 != "" && f1 != "") {
        fps = (f1 - f0) / wall
        printf "idle.sh: %d frames: %.1f per second, frame-rate limit %s (0: none)", f1 - f0, fps,
            limit
        if (f1 > f0)
            printf ", %.1f ms of processor time a frame", 1000 * cpu / (f1 - f0)
        printf "\n"
    }
}'

if [ "$perf" = 1 ]; then
    if command -v perf >/dev/null; then
        perf record -q -F 499 -p "$qv" -o "$scratch/perf.data" -- sleep 5 >/dev/null 2>&1 || true
        perf report -q -i "$scratch/perf.data" --no-children --sort symbol --stdio 2>/dev/null |
            grep -v '^$' | sed 's/[[:space:]-]*$//' | cut -c1-120 | head -25
    else
        echo "idle.sh: perf is not installed" >&2
    fi
fi
