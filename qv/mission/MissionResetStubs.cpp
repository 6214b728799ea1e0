// Stand-ins of the modules the mission client calls before they exist: each records its call.
#include "qv/mission/MissionResetStubs.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"
#include "qv/mission/MissionCli.h"

void AccountCliReset() {
    StubRecord("AccountCliReset");
}

void CineCliReset() {
    StubRecord("CineCliReset");
}

void CommCliClear() {
    StubRecord("CommCliClear");
}

void PartyCliReset() {
    StubRecord("PartyCliReset");
}

void ItemCliResetContext() {
    StubRecord("ItemCliResetContext");
}

void GuildCliResetGuilds() {
    StubRecord("GuildCliResetGuilds");
}

void TradeCliReset() {
    StubRecord("TradeCliReset");
}

void GuildCliClearMembership() {
    StubRecord("GuildCliClearMembership");
}

void GuildCliReset() {
    StubRecord("GuildCliReset");
}

// With this answer, callers take the path for a map that is not there.
bool MapIsCreated() {
    StubRecord("MapIsCreated");
    return false;
}

// True, unlike MapIsCreated, so callers find nothing to resynchronise.
bool MapIsPathDataInSync() {
    StubRecord("MapIsPathDataInSync");
    return true;
}

void MapFadeEnvironment(uint32_t tag, uint32_t value, float seconds) {
    // The format ends in %g, which takes a double; the cast spells out the promotion a float gets
    // in a variable argument list.
    StubRecordf("MapFadeEnvironment", "%u, %u, %g", tag, value, double(seconds));
}

// The 6 in the parameter is not enforced by the language, and six elements are read, so the caller
// must pass an array of at least that length.
void MapStartFireworks(const char16_t* const paths[6], uint32_t mode) {
    // The StubText results live until the end of this full expression, so their c_str() pointers
    // hold during the call.
    StubRecordf("MapStartFireworks", "%s, %s, %s, %s, %s, %s, %u", StubText(paths[0]).c_str(),
                StubText(paths[1]).c_str(), StubText(paths[2]).c_str(), StubText(paths[3]).c_str(),
                StubText(paths[4]).c_str(), StubText(paths[5]).c_str(), mode);
}

void MapStopFireworks() {
    StubRecord("MapStopFireworks");
}

void AgSetPathDesync() {
    StubRecord("AgSetPathDesync");
}

void AvSetMusicState(uint32_t value) {
    StubRecordf("AvSetMusicState", "%u", value);
}

void ItemCliEnableFileRequests() {
    StubRecord("ItemCliEnableFileRequests");
}
