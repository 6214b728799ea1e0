#!/usr/bin/env bash
# check-tables-test.sh: check-tables.sh against small source trees with a planted fault each.
# Every case writes a walking module whose table reaches the character client in another folder,
# adds the files of the case in a scratch folder, runs the check and compares its exit code and
# message with what the case expects.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-tables.sh
# shellcheck source=scripts/tests/expect.sh
source "$(dirname "$0")/expect.sh"

# expect <name> <pending files> <exit code> <message or ""> [<file> <text>]...: the clean tree
# plus the files, checked with the pending list given.
expect() {
    local name=$1 pending=$2 code=$3 message=$4
    shift 4
    local dir=$scratch/$name
    mkdir -p "$dir/qv/char/cli" "$dir/qv/ui/walk"
    cat >"$dir/qv/char/cli/CharCli.cpp" <<'SRC'
#include "qv/char/cli/CharCli.h"

void CharCliGoTo(const AgentPoint& point) {
    CharCliSend(60, point);
}
SRC
    cat >"$dir/qv/ui/walk/Walk.cpp" <<'SRC'
#include "qv/ui/walk/WalkInt.h"

namespace {

// The velocity of an agent without a view is 0.
void Velocity(Vector3* out, uint32_t agent) {
    *out = {0, 0, 0};
}

const WalkWorld WALK_PROGRAM_WORLD = {
    CharCliGoTo,
    Velocity,
    [](uint32_t agent) { return WalkKeyDown(agent); },
};

}   // namespace

void WalkKeyDown(uint32_t key) {
    WalkUpdate(key);
}
SRC
    expect_files "$dir" "$@"
    CHECK_TABLES_PENDING=$pending expect_run "$name" "$code" "$message" "$check" "$dir"
}

# Another folder's function, a file-local adapter and a lambda that calls the folder's own
# function are fine; so are stand-ins in a stand-in file and tables in tests.
expect clean_passes "" 0 "" \
    qv/char/cli/CharCliStub.cpp "$(printf '%s\n' 'namespace {' '' 'uint32_t CharCliStubNone() {' \
        '    StubRecord("None");' '    return 0;' '}' '' '}   // namespace')" \
    qv/ui/walk/tests/WalkTest.cpp "$(printf '%s\n' 'const WalkWorld FAKE_WORLD = {WalkKeyDown};')"
# A table that names a function its own folder defines for others, in either form.
expect own_folder_fails "" 1 \
    "check-tables: the table at qv/ui/walk/Keys.cpp:1 names WalkKeyDown, a function of its own folder (qv/ui/walk/Walk.cpp:18): call it directly" \
    qv/ui/walk/Keys.cpp "$(printf '%s\n' 'static const KeysProcs s_keys = {' \
        '    .KeyDown = WalkKeyDown,' '};')"
expect own_folder_one_line_fails "" 1 \
    "check-tables: the table at qv/ui/walk/Keys.cpp:1 names WalkKeyDown, a function of its own folder" \
    qv/ui/walk/Keys.cpp "const KeysHooks s_keys = {CharCliGoTo, WalkKeyDown};"
# A stand-in by name, and a file-local function that records as one, outside a stand-in file.
expect static_stand_in_fails "" 1 \
    "check-tables: CharCliStubNone is a stand-in outside a stand-in file: qv/char/cli/CharCliApi.cpp:1" \
    qv/char/cli/CharCliApi.cpp "$(printf '%s\n' 'static uint32_t CharCliStubNone() {' \
        '    return 0;' '}')"
expect recording_row_fails "" 1 \
    "check-tables: NoTradeRequest records as a stand-in outside a stand-in file: qv/ui/walk/WalkWorld.cpp:4" \
    qv/ui/walk/WalkWorld.cpp "$(printf '%s\n' 'namespace {' '' 'void NoTradeRequest(uint32_t agent) {' \
        '    StubRecordf("TradeCliRequest", "%u", agent);' '}' '' '}   // namespace')"
# A pending file may still break a rule; one that keeps them all must leave the list.
expect pending_passes "qv/ui/walk/Keys.cpp" 0 "" \
    qv/ui/walk/Keys.cpp "const KeysHooks s_keys = {CharCliGoTo, WalkKeyDown};"
expect pending_kept_fails "qv/ui/walk/Walk.cpp" 1 \
    "check-tables: qv/ui/walk/Walk.cpp keeps every rule now: take it off the pending list"

echo "check-tables-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
