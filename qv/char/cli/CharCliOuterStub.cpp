// The character client's stand-ins of the clients above it (mission, party, item, friends,
// download, preferences, chat), answering until the program hands over its table: no map, no
// player, nothing known; the calls that would change something are recorded.
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCliInt.h"

// Supplies a complete table of procedures for the clients above this one, so that callers need no
// check for a missing entry. Queries answer with fixed values, mostly 0 or false, and keep no
// state between calls. The calls that would change something, and a few of the queries, also
// record their arguments through StubRecordf under the name of the procedure they replace.
static uint32_t CharCliStubGetPlayerId() {
    return 0;
}

// Any answer but 1 makes CharCliOnDisplay and CharCliAgentLeave skip their party loops.
static uint32_t CharCliStubGetMap() {
    return 2;
}

// The 0 also ends a loop that counts n upward until no party is left.
static uint32_t CharCliStubTeamGetPartyId(uint32_t teamToken, uint32_t n) {
    StubRecordf("MissionCliTeamGetPartyId", "0x%x,%u", teamToken, n);
    return 0;
}

static void CharCliStubSetTeamAgent(uint32_t party, uint32_t agent) {
    StubRecordf("PartyCliSetTeamAgent", "%u,%u", party, agent);
}

static void CharCliStubClearTeamAgent(uint32_t party, uint32_t agent) {
    StubRecordf("PartyCliClearTeamAgent", "%u,%u", party, agent);
}

// Type 0 is not the bundle type, so equipping an item sends no bundle message.
static uint32_t CharCliStubItemGetType(uint32_t itemId) {
    StubRecordf("ItemCliGetData", "%u", itemId);
    return 0;
}

static uint32_t CharCliStubGetMapId() {
    return 877;   // no map
}

static uint32_t CharCliStubNone() {
    return 0;
}

static uint32_t CharCliStubFindMember(uint32_t, uint32_t) {
    return 0;
}

static uint32_t CharCliStubItemGetQuantity(uint32_t) {
    return 0;
}

static uint32_t CharCliStubFriendIsIgnored(const char16_t*) {
    return 0;
}

static void CharCliStubSetPlayerValue(uint32_t playerId, uint32_t value) {
    StubRecordf("PartyCliSetPlayerValue", "%u,%u", playerId, value);
}

// Writes one record per file, so a count of 0 leaves no trace.
static void CharCliStubDownloadRequest(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    for (uint32_t i = 0; i < count; ++i)
        StubRecordf("DownloadRequest", "%u,0x%x", fileIds[i], flags);
}

// Only the size is recorded; the data itself is not read.
static void CharCliStubSetCharacterData(uint32_t bytes, const void*) {
    StubRecordf("PrefSetCharacterData", "%u", bytes);
}

static void CharCliStubPrefSetValue(uint32_t pref, uint32_t value) {
    StubRecordf("PrefSetValue", "%u,%u", pref, value);
}

static void CharCliStubPrefSetFlag(uint32_t pref, uint32_t value) {
    StubRecordf("PrefSetFlag", "%u,%u", pref, value);
}

static uint32_t CharCliStubItemGetEquipped(uint32_t slot) {
    StubRecordf("ItemCliGetEquippedItem", "%u", slot);
    return 0;
}

// The look is left untouched, so a caller must test the result before using it, as
// CharCliCostumeAura does.
static bool CharCliStubItemGetLook(uint32_t itemId, CharCliItemLook*) {
    StubRecordf("ItemCliGetData", "%u", itemId);
    return false;
}

static void CharCliStubDisplayText(uint32_t commType, const char16_t*) {
    StubRecordf("CommCliDisplayText", "%u", commType);
}

// The entries are matched by position and must follow the member order of CharCliOuterProcs.
// Neighbours of the same signature, such as the two preference setters, could be swapped without a
// compile error.
static const CharCliOuterProcs s_outerStubs = {
    CharCliStubGetPlayerId,
    CharCliStubGetMap,
    CharCliStubTeamGetPartyId,
    CharCliStubSetTeamAgent,
    CharCliStubClearTeamAgent,
    CharCliStubItemGetType,
    CharCliStubGetMapId,
    CharCliStubNone,
    CharCliStubNone,
    CharCliStubFindMember,
    CharCliStubFindMember,
    CharCliStubItemGetQuantity,
    CharCliStubFriendIsIgnored,
    CharCliStubSetPlayerValue,
    CharCliStubDownloadRequest,
    CharCliStubSetCharacterData,
    CharCliStubPrefSetValue,
    CharCliStubPrefSetFlag,
    CharCliStubNone,   // no inventory
    CharCliStubItemGetEquipped,
    CharCliStubItemGetLook,
    CharCliStubDisplayText,
};
const CharCliOuterProcs& CharCliOuterStandIns() {
    return s_outerStubs;
}
