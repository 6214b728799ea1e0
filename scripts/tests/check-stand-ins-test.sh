#!/usr/bin/env bash
# check-stand-ins-test.sh: check-stand-ins.sh against small source trees with a planted fault each.
# Every case writes a party client whose stand-in lives with it, adds the files of the case in a
# scratch folder, runs the check and compares its exit code and message with what the case
# expects.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-stand-ins.sh
# shellcheck source=scripts/tests/expect.sh
source "$(dirname "$0")/expect.sh"

# expect <name> <exit code> <message or ""> [<file> <text>]...: the clean tree plus the files.
expect() {
    local name=$1 code=$2 message=$3
    shift 3
    local dir=$scratch/$name
    mkdir -p "$dir/qv/party/cli"
    cat >"$dir/qv/party/cli/PartyCli.h" <<'SRC'
#pragma once
#include <cstdint>

void PartyCliReset();
void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag);
SRC
    cat >"$dir/qv/party/cli/PartyCliStub.cpp" <<'SRC'
#include "qv/party/cli/PartyCli.h"

namespace {

void PartyCliRecord() {}

}   // namespace

static void PartyCliHelper() {}

void PartyCliReset() {
    PartyCliRecord();
}

void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag) {}
SRC
    expect_files "$dir" "$@"
    expect_run "$name" "$code" "$message" "$check" "$dir"
}

# Callers that only call, a test double beside the owner that declares what it scripts, and
# helpers of the same names kept to their own files are all fine.
expect owners_pass 0 "" \
    qv/ui/UiGame.cpp "$(printf '%s\n' '#include "qv/party/cli/PartyCli.h"' '' \
        'static void PartyCliHelper() {}' '' 'void UiGameTravel() {' \
        '    PartyCliTravelToMap(1, 0, 0, 0, 0);' '}')" \
    qv/party/cli/tests/PartyCliDouble.h "void PartyCliReset();"
# The UI shell declares the party client's call for itself.
expect declared_in_the_shell 1 \
    "check-stand-ins: PartyCliReset, a stand-in of qv/party/cli/PartyCliStub.cpp, is declared outside qv/party/cli: qv/ui/UiGameStub.h:2" \
    qv/ui/UiGameStub.h "$(printf '%s\n' '#pragma once' 'void PartyCliReset();')"
# A declaration over two lines is still one.
expect declared_over_two_lines 1 \
    "check-stand-ins: PartyCliTravelToMap, a stand-in of qv/party/cli/PartyCliStub.cpp, is declared outside qv/party/cli: qv/mission/MissionResetStubs.h:1" \
    qv/mission/MissionResetStubs.h "$(printf '%s\n' \
        'void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district,' \
        '                         int32_t language, uint32_t flag);')"
# The shell's stand-in answers for the party client and the map.
expect stand_in_of_another_module 1 \
    "check-stand-ins: MapCreate belongs to engine/map, but its stand-in is qv/ui/UiGameStub.cpp:1" \
    qv/ui/UiGameStub.cpp "$(printf '%s\n' 'uintptr_t MapCreate(const char16_t* path) {' \
        '    return 1;' '}')" \
    qv/ui/UiGameStub.h "uintptr_t MapCreate(const char16_t* path);"
# The module lands beside its stand-in, which stays.
expect defined_twice 1 \
    "check-stand-ins: PartyCliReset is defined twice: qv/party/cli/PartyCli.cpp:1 and qv/party/cli/PartyCliStub.cpp:11" \
    qv/party/cli/PartyCli.cpp "$(printf '%s\n' 'void PartyCliReset() {' '}')"

expect_summary
