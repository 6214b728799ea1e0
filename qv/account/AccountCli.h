// qv/account/AccountCli.h: the account client's getters that the interface reads, its reset and
// its start-up. Main event context thread, except AcctCliRegisterProps. A stand-in for now
// (AccountCliStub.cpp): no feature is available.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

// What is left of an account feature's amount; 0 when unknown.
uint32_t AccountCliGetFeatureAvailable(uint32_t feature);
// Tests: a procedure that answers AccountCliGetFeatureAvailable in the stand-in's place (null:
// the stand-in's own answer again).
void AccountCliSetFeatureProc(uint32_t (*proc)(uint32_t feature));

// The mission client's leave sequence frees the features and the staging arrays.
void AccountCliReset();
// Registers the create and destroy procedures of the account client's property slot
// (PROP_SLOT_ACCOUNT). Entry thread, before the entry point.
void AcctCliRegisterProps();

// UI broadcasts, with their declared payloads.
enum : uint32_t {
    ACCOUNT_UI_MSG_FEATURE = 0x10000001,
    ACCOUNT_UI_MSG_UNLOCK_HERO = 0x100000bc,
    ACCOUNT_UI_MSG_UNLOCK_PVP = 0x100000be,
    ACCOUNT_UI_MSG_UNLOCK_SKILL = 0x100000c1,
};
// An account feature's count changed.
struct AccountMsgFeature {
    uint32_t feature;
};
static_assert(sizeof(AccountMsgFeature) == 4);
// An unlock, handed to the unlock blurb as it stands (defined with the unlock messages).
struct AccountMsgUnlock;

FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_FEATURE, AccountMsgFeature);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_HERO, AccountMsgUnlock);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_PVP, AccountMsgUnlock);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_SKILL, AccountMsgUnlock);
