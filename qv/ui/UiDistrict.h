// qv/ui/UiDistrict.h: how many players are in each language district of a map in a territory,
// asked of the authentication server and kept for a short time; and the five account-feature
// kinds of the interface with their name texts and remaining amounts. Main event context thread
// only.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

// Broadcast when the counts of a map in a territory arrive.
constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x1000016e;

// A district: a copy of a map that the servers run for one territory, language and number.
// territory: 0 to 6, UI_DISTRICT_INTERNATIONAL, or TERRITORIES = none; instance 0 lets the
// server choose, 0xffffffff is none.
struct UiDistrict {
    uint32_t mission;
    int32_t territory;
    uint32_t language;
    uint32_t instance;
    bool operator==(const UiDistrict&) const = default;
};
constexpr int32_t UI_DISTRICT_INTERNATIONAL = -2;
constexpr int32_t UI_DISTRICT_TERRITORIES = 7;   // none
constexpr uint32_t UI_DISTRICT_LANGUAGE_NONE = 18;
constexpr uint32_t UI_DISTRICT_INSTANCE_NONE = 0xffffffff;

struct UiDistrictCountsMsg {
    uint32_t mission;
    int32_t territory;
};
static_assert(sizeof(UiDistrictCountsMsg) == 8);
FRAME_BROADCAST_PAYLOAD(UI_MSG_DISTRICT_COUNTS, UiDistrictCountsMsg);

// DistrictCountsGetState.
enum : uint32_t {
    DISTRICT_COUNTS_NONE = 0,    // never asked, or forgotten
    DISTRICT_COUNTS_FRESH = 1,   // asked and waiting, or answered less than 31 s ago
    DISTRICT_COUNTS_STALE = 2,   // answered, but the answer is older than that
};

// Created with the UI context: hears the server's answers on the calling thread's event context.
void DistrictCountsCreate();
void DistrictCountsDestroy();
// Forgets every map (the account changed).
void DistrictCountsReset();
// Forgets the maps never answered and those answered 301 s ago or earlier (the connection ended).
void DistrictCountsExpire();
uint32_t DistrictCountsGetState(uint32_t mission, int32_t territory);
// Asks the server unless a request is outstanding or the answer is less than 31 s old.
void DistrictCountsRequest(uint32_t mission, int32_t territory);
// The last answer's count of the language's district; the map must have been requested
// (asserted), language < 11 (asserted).
uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language);

// Account-feature kinds: 0 to 4; UiAccountFeatureKindOf answers UI_ACCOUNT_FEATURE_KINDS for a
// feature that is none of theirs.
constexpr uint32_t UI_ACCOUNT_FEATURE_KINDS = 5;
uint32_t UiAccountFeatureGetNameTextId(uint32_t kind);
uint32_t UiAccountFeatureGetCount(uint32_t kind);
uint32_t UiAccountFeatureKindOf(uint32_t feature);
