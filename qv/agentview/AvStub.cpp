// Stand-in for the agent views: records the UI's calls until the real views exist.
#include "qv/agentview/Av.h"

#include <iterator>

#include "platform/stub/Stub.h"

static uint32_t s_avPrefs[1];   // main context thread only

void AvOverlaysHide() {
    StubRecord("AvOverlaysHide");
}

void AvOverlaysShow() {
    StubRecord("AvOverlaysShow");
}

void AvSetPref(uint32_t pref, uint32_t value) {
    StubRecordf("AvSetPref", "%u, %u", pref, value);
    if (pref < std::size(s_avPrefs))
        s_avPrefs[pref] = value;
}

uint32_t AvGetPref(uint32_t pref) {
    return pref < std::size(s_avPrefs) ? s_avPrefs[pref] : 0;
}
