// Stand-in for the agent views: records the calls of the UI and the client modules until the real
// views exist.
#include "qv/agentview/Av.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "platform/stub/Stub.h"

// Most calls turn their arguments into text and pass it to the stub recorder under the function's
// own name. Only two things are remembered, one preference and the agent last given to
// AvSelectSetManual, and their getters return them. The other queries answer zero, and neither the
// queries nor AvQueueCallback leave a record. Some formats put a blank after the comma and others
// do not, so anything that compares records must match each format exactly.
static uint32_t s_avPrefs[1];   // main context thread only
static uint32_t s_avManual;     // main context thread only

void AvOverlaysHide() {
    StubRecord("AvOverlaysHide");
}

void AvOverlaysShow() {
    StubRecord("AvOverlaysShow");
}

// The array has one entry, so only preference 0 is kept. Setting preference 3 is recorded, but
// AvGetPref still returns 0 for it.
void AvSetPref(uint32_t pref, uint32_t value) {
    StubRecordf("AvSetPref", "%u, %u", pref, value);
    if (pref < std::size(s_avPrefs))
        s_avPrefs[pref] = value;
}

uint32_t AvGetPref(uint32_t pref) {
    return pref < std::size(s_avPrefs) ? s_avPrefs[pref] : 0;
}

void AvCharCreateMonster(uint32_t agent, uint32_t classId) {
    StubRecordf("AvCharCreateMonster", "%u,0x%x", agent, classId);
}

void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId) {
    StubRecordf("AvCharCreatePlayer", "%u,0x%x,%u", agent, classId, playerId);
}

void AvDestroy(uint32_t agent) {
    StubRecordf("AvDestroy", "%u", agent);
}

void AvCharDataReset(uint32_t agent) {
    StubRecordf("AvCharDataReset", "%u", agent);
}

void AvSetFocus(uint32_t agent) {
    StubRecordf("AvSetFocus", "%u", agent);
}

void AvSetFocusMarker(uint32_t markerId) {
    StubRecordf("AvSetFocusMarker", "%u", markerId);
}

void AvCharShowGain(uint32_t agent, uint32_t delta) {
    StubRecordf("AvCharShowGain", "%u,%u", agent, delta);
}

void AvCharShowGainKind(uint32_t agent, uint32_t kind, uint32_t delta) {
    StubRecordf("AvCharShowGainKind", "%u,%u,%u", agent, kind, delta);
}

// The callback runs at once, inside this call, so the caller must be ready for its effects before
// the function returns. fn must not be null.
void AvQueueCallback(void (*fn)(void* arg), void* arg) {
    fn(arg);
}

void AvSetAllegiance(uint32_t agent, uint32_t category) {
    StubRecordf("AvSetAllegiance", "%u,%u", agent, category);
}

uint32_t AvModeTest() {
    return 0;
}

void AvCharSetLook(uint32_t agent, uint32_t appearance, uint32_t value) {
    StubRecordf("AvCharSetLook", "%u,%u,%u", agent, appearance, value);
}

void AvCharSetClass(uint32_t agent, uint32_t classId) {
    StubRecordf("AvCharSetClass", "%u,0x%x", agent, classId);
}

void AvCharSetProp(uint32_t agent, uint32_t prop, uint32_t itemId) {
    StubRecordf("AvCharSetProp", "%u,%u,%u", agent, prop, itemId);
}

void AvCharClearProp(uint32_t agent, uint32_t prop) {
    StubRecordf("AvCharClearProp", "%u,%u", agent, prop);
}

uint32_t AvValidate(uint32_t) {
    return 0;
}

// Both results are written, so neither pointer may be null.
void AvCharGetProfessions(uint32_t, uint32_t* primary, uint32_t* secondary) {
    *primary = 0;
    *secondary = 0;
}

void AvResetViews() {
    StubRecord("AvResetViews");
}

void AvSetMusicState(uint32_t value) {
    StubRecordf("AvSetMusicState", "%u", value);
}

void AvCharPlaySound(uint32_t agent, const char16_t* path, uint32_t flags) {
    StubRecordf("AvCharPlaySound", "%u, %s, %u", agent, StubText(path).c_str(), flags);
}

// Handler Move with agent 5 and the values 1.5 and 2 gives the text Move, 5, 1.5, 2.
void AvCharHandler(const char* handler, uint32_t agent, std::initializer_list<double> args) {
    std::string text = std::string(handler) + ", " + std::to_string(agent);
    for (double arg : args) {
        // At ten significant digits the longest number takes 17 characters; with the comma, blank
        // and terminator that is 20, which fits.
        char word[32];
        snprintf(word, sizeof word, ", %.10g", arg);
        text += word;
    }
    StubRecordf("AvCharHandler", "%s", text.c_str());
}

// Each item adds its id, dye and flags: number 1, composite 2 and 3, and one item 100 with dye 5
// and flags 0 give 1, 2, 3, 100/5/0. All three arrays must hold count entries.
void AvMannequinSet(uint32_t number, const uint32_t composite[2], uint32_t count,
                    const uint32_t* itemIds, const uint32_t* dyes, const uint32_t* itemFlags) {
    std::string text = std::to_string(number) + ", " + std::to_string(composite[0]) + ", " +
                       std::to_string(composite[1]);
    for (uint32_t i = 0; i < count; ++i)
        text += ", " + std::to_string(itemIds[i]) + "/" + std::to_string(dyes[i]) + "/" +
                std::to_string(itemFlags[i]);
    StubRecordf("AvMannequinSet", "%s", text.c_str());
}

void AvMannequinClear(uint32_t number) {
    StubRecordf("AvMannequinClear", "%u", number);
}

void AvMannequinPlace(uint32_t number, const float position[3], const float facing[2]) {
    StubRecordf("AvMannequinPlace", "%u, %g, %g, %g, %g, %g", number, double(position[0]),
                double(position[1]), double(position[2]), double(facing[0]), double(facing[1]));
}

void AvSelectSetManual(uint32_t agent) {
    StubRecordf("AvSelectSetManual", "%u", agent);
    s_avManual = agent;
}

// Returns 0 until an agent has been set.
uint32_t AvSelectGetManual() {
    return s_avManual;
}
