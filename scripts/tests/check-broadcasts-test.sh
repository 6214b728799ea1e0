#!/usr/bin/env bash
# check-broadcasts-test.sh: check-broadcasts.sh against small source trees with a planted fault
# each. Every case writes a party client that declares its broadcasts and a window that answers
# them, adds the files of the case in a scratch folder, runs the check and compares its exit code
# and message with what the case expects.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-broadcasts.sh
# shellcheck source=scripts/tests/expect.sh
source "$(dirname "$0")/expect.sh"

# expect <name> <exit code> <message or ""> [<file> <text>]...: the clean tree plus the files.
expect() {
    local name=$1 code=$2 message=$3
    shift 3
    local dir=$scratch/$name
    mkdir -p "$dir/qv/party/cli" "$dir/qv/ui/game"
    cat >"$dir/qv/party/cli/PartyCli.h" <<'SRC'
#pragma once
#include <cstdint>

enum : uint32_t {
    PARTY_UI_MSG_CHANGED = 0x10000112,   // the party changed
    PARTY_UI_MSG_PLAYER_JOINED = 0x10000121,
};
constexpr uint32_t PARTY_UI_MSG_REDIRECT = 0x1000012D;
constexpr uint32_t PARTY_FLAG_NOTIFY = 0x10000000;
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_CHANGED, PartyUiMsgChanged);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_JOINED, uint32_t);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_REDIRECT, FrameNoPayload);
SRC
    cat >"$dir/qv/ui/game/GmPartyWnd.cpp" <<'SRC'
#include "qv/party/cli/PartyCli.h"

void OnChanged(FrameId frame, void* payload, void*) {
    Show(FrameBroadcastRead<PARTY_UI_MSG_CHANGED>(payload)->members);
}
const GmViewMsgRow s_rows[] = {
    {PARTY_UI_MSG_CHANGED, OnChanged},
};

uint32_t GmPartyWndProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case PARTY_UI_MSG_PLAYER_JOINED:
            Joined(FrameBroadcastRead<PARTY_UI_MSG_PLAYER_JOINED>(payload));
            return 0;
        case FRAME_MSG_LAYOUT:
            Layout(*static_cast<const FrameMsgLayout*>(payload));
            return 0;
    }
    FrameBroadcastSend<PARTY_UI_MSG_REDIRECT>();
    return FrameDefProc(hdr, payload, out);
}
SRC
    cat >"$dir/qv/ui/game/GmParty.cpp" <<'SRC'
#include "qv/party/cli/PartyCli.h"

// Answers 0x10000121 (a player joined); flags above 0x10000000 are the party's own.
static const uint32_t s_answered[] = {PARTY_UI_MSG_CHANGED, PARTY_UI_MSG_PLAYER_JOINED};
static const uint64_t s_limit = 0x100000000ull;
static const uint32_t s_flags = PARTY_FLAG_NOTIFY | 0x10000000;
SRC
    cat >"$dir/qv/party/cli/PartyCliSend.cpp" <<'SRC'
#include "qv/party/cli/PartyCli.h"

void PartyCliChanged(const PartyUiMsgChanged& changed) {
    s_out.broadcast(PARTY_UI_MSG_CHANGED, FrameBroadcastPack<PARTY_UI_MSG_CHANGED>(changed));
}
SRC
    expect_files -a "$dir" "$@"
    expect_run "$name" "$code" "$message" "$check" "$dir"
}

# Definitions in the sender's header, names in the receiver, ids in comments and numbers that
# only start like an id are all fine.
expect clean_passes 0 ""
# A second sender claims an id the party client sends.
expect duplicate_id 1 \
    "check-broadcasts: 0x10000121 is defined twice: qv/guild/cli/GuildCli.h:2 (GUILD_UI_MSG_MEMBER) and qv/party/cli/PartyCli.h:6 (PARTY_UI_MSG_PLAYER_JOINED)" \
    qv/guild/cli/GuildCli.h "$(printf '%s\n' '#pragma once' \
        'constexpr uint32_t GUILD_UI_MSG_MEMBER = 0x10000121;')"
# The same id spelled in capitals is still the same id.
expect duplicate_id_in_capitals 1 \
    "check-broadcasts: 0x1000012d is defined twice: qv/party/cli/PartyCli.h:8 (PARTY_UI_MSG_REDIRECT) and qv/ui/controls/UiCtlDistrict.h:3 (UI_MSG_TRAVEL_RESULT)" \
    qv/ui/controls/UiCtlDistrict.h "$(printf '%s\n' '#pragma once' 'enum : uint32_t {' \
        '    UI_MSG_TRAVEL_RESULT = 0x1000012d,' '};')"
# A receiver names the id by number.
expect literal_in_a_source 1 \
    "check-broadcasts: qv/ui/game/GmParty.cpp:7: UI broadcast 0x10000112 as a number" \
    qv/ui/game/GmParty.cpp "void GmPartyRegister() { FrameMsgRegister(0, 0x10000112u); }"
# A receiver keeps a private enum of its own.
expect private_enum_in_a_source 1 \
    "check-broadcasts: qv/ui/game/GmParty.cpp:8: UI broadcast 0x10000135 as a number" \
    qv/ui/game/GmParty.cpp "$(printf '%s\n' 'enum : uint32_t {' '    MSG_SEARCH_REQUEST = 0x10000135,' '};')"
# The game view's internal header names the ids it answers.
expect defined_in_a_private_header 1 \
    "check-broadcasts: qv/ui/game/GmPartyInt.h:2: UI broadcast 0x10000128 (MSG_SEARCH_CLOSED) defined in a private header" \
    qv/ui/game/GmPartyInt.h "$(printf '%s\n' '#pragma once' 'constexpr uint32_t MSG_SEARCH_CLOSED = 0x10000128;')"
# A header sends by number.
expect literal_in_a_header 1 \
    "check-broadcasts: qv/party/cli/PartyCli.h:13: UI broadcast 0x10000117 outside a definition" \
    qv/party/cli/PartyCli.h "inline void PartyCliNotice() { FrameMsgBroadcast(0x10000117, nullptr, nullptr); }"

# A sender's header gives an id no payload type.
expect payload_not_declared 1 \
    "check-broadcasts: qv/guild/cli/GuildCli.h:2: UI broadcast 0x10000130 (GUILD_UI_MSG_MEMBER) has no declared payload" \
    qv/guild/cli/GuildCli.h "$(printf '%s\n' '#pragma once' \
        'constexpr uint32_t GUILD_UI_MSG_MEMBER = 0x10000130;')"
# A receiver declares the payload of an id it does not send, again.
expect payload_declared_again_by_a_receiver 1 \
    "check-broadcasts: the payload of PARTY_UI_MSG_CHANGED is declared twice: qv/party/cli/PartyCli.h:10 and qv/ui/game/GmPartyWnd.h:2" \
    qv/ui/game/GmPartyWnd.h "$(printf '%s\n' '#pragma once' \
        'FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_CHANGED, GmPartyChanged);')"
# ... or of one whose sender declares none.
expect payload_declared_away_from_its_id 1 \
    "check-broadcasts: qv/ui/game/GmGuild.h:2: the payload of GUILD_UI_MSG_MEMBER is declared away from its id" \
    qv/guild/cli/GuildCli.h "$(printf '%s\n' '#pragma once' \
        'constexpr uint32_t GUILD_UI_MSG_MEMBER = 0x10000130;')" \
    qv/ui/game/GmGuild.h "$(printf '%s\n' '#pragma once' \
        'FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_MEMBER, uint32_t);')"
# A sender builds the payload pointer by hand.
expect sent_by_hand 1 \
    "check-broadcasts: qv/ui/game/GmParty.cpp:7: PARTY_UI_MSG_CHANGED sent by hand" \
    qv/ui/game/GmParty.cpp "void Notify() { FrameMsgBroadcast(PARTY_UI_MSG_CHANGED, &s_changed, nullptr); }"
# ... or hands it to its module's broadcast hook without packing it.
expect sent_through_a_hook_by_hand 1 \
    "check-broadcasts: qv/party/cli/PartyCliSend.cpp:6: PARTY_UI_MSG_PLAYER_JOINED sent by hand" \
    qv/party/cli/PartyCliSend.cpp "void PartyCliJoined(uint32_t player) { s_out.broadcast(PARTY_UI_MSG_PLAYER_JOINED, FrameMsgWord(player)); }"
# A procedure casts the payload of a typed broadcast in its case.
expect read_by_hand_in_a_case 1 \
    "check-broadcasts: qv/ui/game/GmPartyWnd.cpp:25: PARTY_UI_MSG_PLAYER_JOINED's payload read by hand" \
    qv/ui/game/GmPartyWnd.cpp "$(printf '%s\n' \
        'uint32_t GmPartyListProc(const FrameMsgHdr* hdr, void* payload, void* out) {' \
        '    switch (hdr->msgId) {' '        case PARTY_UI_MSG_PLAYER_JOINED:' \
        '            return FrameMsgValue(payload);' '    }' '    return 0;' '}')"
# A handler that a row of the file names for a typed broadcast casts its payload.
expect read_by_hand_in_a_row_handler 1 \
    "check-broadcasts: qv/ui/game/GmPartyWnd.cpp:23: PARTY_UI_MSG_REDIRECT's payload read by hand" \
    qv/ui/game/GmPartyWnd.cpp "$(printf '%s\n' \
        'void OnRedirect(FrameId frame, void* payload, void*) {' \
        '    Redirect(*static_cast<const uint32_t*>(payload));' '}' \
        'const GmViewMsgRow s_more[] = {{PARTY_UI_MSG_REDIRECT, OnRedirect}};')"

expect_summary
