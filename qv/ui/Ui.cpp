// The shell's small services. Everything here runs on the main event context's thread, so the
// settings copy and the context need no lock.
#include "qv/ui/Ui.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "base/services/Url.h"
#include "engine/frame/Frame.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcSrv.h"

constexpr uint32_t UI_URL_CHARS = 256;
// The network queue's flush period while a screen is up.
constexpr uint32_t UI_MSG_QUEUE_FLUSH_MS = 16;
// The reference wiki's host prefix: an address that holds it is a wiki page.
static const char s_wikiHost[] = "wiki.";

static UiStartupSettings s_settings;
static UiContext* s_context;
// The table is kept by pointer, so whoever hands it in must keep it alive as long as a context can
// be created, updated or destroyed.
static const UiContextHooks* s_contextHooks;

uint32_t UiGetState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastAsk<UI_MSG_GET_STATE>(&state);
    return state;
}

const UiStartupSettings* UiGetStartupSettings() {
    return &s_settings;
}

void UiSetStartupSettings(const UiStartupSettings& settings) {
    s_settings = settings;
}

void UiRunFrameServices(uint32_t elapsedMs) {
    DownloadFlush();
    TextUpdate(elapsedMs);
    TextRecycleBuffers();
    GcSetMsgQueueFlushMs(UI_MSG_QUEUE_FLUSH_MS);
}

void UiPlaySound(const char16_t* fileName, const void* loud) {
    HHandle sound = SndPlay(fileName, loud ? 0x2062 : 0x2042);
    HandleReleaseSafe(sound);   // the sound plays on without the handle
}

// The alternative icon needs both the mission client's switch and a non-zero altIcon; a row whose
// altIcon is 0 falls back to its ordinary icon.
uint32_t UiSkillGetIconFile(uint32_t skill) {
    const ConstSkillData* row = ConstSkillGetData(skill);
    return MissionCliUseAlternateVisuals() && row->altIcon ? row->altIcon : row->icon;
}

uint32_t UiTerritoryGetTextId(int32_t territory) {
    switch (territory) {
        case 0:
            return 2576;
        case 1:
            return 2580;
        case 2:
            return 2578;
        case 3:
            return 2581;
        case 4:
            return 2579;
        case 5:
        case 6:
            return 2577;
        case -2:
            return 2575;   // international
        default:
            return CONST_TEXT_NONE;
    }
}

void UiOpenUrl(uint32_t urlId) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT_TEXT(urlId < URL_ID_COUNT, "urlId < URL_IDS");
    char url[UI_URL_CHARS];
    UrlGet(urlId, UI_URL_CHARS, url);
    ASSERT(url[0]);
    FrameBroadcastSend<UI_MSG_URL_OPEN>(url);
}

void UiOpenUrlA(const char* url) {
    ASSERT(url);
    ASSERT(url[0]);
    // The receivers copy what they keep.
    FrameBroadcastSend<UI_MSG_URL_OPEN>(url);
}

void UiOpenUrlW(const char16_t* url) {
    ASSERT(url);
    // This string dies when the function returns, so the pointer the broadcast carries is valid
    // for the length of the call.
    std::string narrow(StrUtf8Bytes(url), '\0');
    StrToUtf8(narrow.data(), url, unsigned(narrow.size()));
    UiOpenUrlA(narrow.c_str());
}

uint32_t UiIsWikiUrl(const char* url) {
    ASSERT(url);
    return strstr(url, s_wikiHost) ? 1 : 0;
}

// Each axis is judged alone. With pos {10, 300}, size {100, 50} and parent {800, 600}, x gives
// distances 10 and 690 and a centre offset of 340, so left (2). On y they are 300 and 250 with a
// centre offset of 25, so no flag, and the result is 2. With keepEdges, y adds 16 and the result
// is 18.
uint32_t UiEdgeFlagsNearest(const float pos[2], const float size[2], const float parentSize[2],
                            uint32_t keepEdges) {
    float dLeft = fabsf(pos[0]);
    float dRight = fabsf(pos[0] + size[0] - parentSize[0]);
    // The comparison is strict, so equal distances choose left; the vertical test resolves a tie
    // to top in the same way.
    uint32_t flags = dLeft > dRight ? 8 : 2;
    // Clearing the whole word works because the vertical flag has not been added yet; this test
    // must stay ahead of the y axis.
    if (!keepEdges && fabsf(pos[0] + size[0] / 2 - parentSize[0] / 2) < std::fmin(dLeft, dRight))
        flags = 0;
    float dTop = fabsf(pos[1]);
    float dBottom = fabsf(pos[1] + size[1] - parentSize[1]);
    if (keepEdges || !(fabsf(pos[1] + size[1] / 2 - parentSize[1] / 2) < std::fmin(dTop, dBottom)))
        flags |= dTop > dBottom ? 16 : 4;
    return flags;
}

void UiPrefGetMapping(uint32_t pref, const int32_t** mapping, uint32_t* size) {
    *mapping = nullptr;
    *size = 0;
}

void UiContextSetHooks(const UiContextHooks* hooks) {
    s_contextHooks = hooks;
}

void UiContextCreate() {
    ASSERT(!s_context);
    s_context = new UiContext{};
    uint32_t now = TimeGetMinutes();
    s_context->playStart = now;
    s_context->lastPlayNotice = now;
    // The hook runs once s_context is set and its clock started, so it may call UiContextGet.
    if (s_contextHooks && s_contextHooks->gameCreate)
        s_contextHooks->gameCreate();
}

void UiContextDestroy() {
    if (!s_context)
        return;
    // The hook runs before the delete, so the game side can still reach the context while it tears
    // down.
    if (s_contextHooks && s_contextHooks->gameDestroy)
        s_contextHooks->gameDestroy();
    delete s_context;
    s_context = nullptr;
}

UiContext* UiContextGet() {
    ASSERT(s_context);
    return s_context;
}

void UiContextSetAccount(const uint32_t key[4]) {
    UiContext* context = UiContextGet();
    // A repeated login to the same account returns here, which keeps its play clock running and
    // does not call the update hook.
    if (!memcmp(context->accountKey, key, sizeof(context->accountKey)))
        return;
    // During this call the context still holds the previous key and clock; the new ones are
    // written afterwards.
    if (s_contextHooks && s_contextHooks->gameUpdate)
        s_contextHooks->gameUpdate();
    memcpy(context->accountKey, key, sizeof(context->accountKey));
    uint32_t now = TimeGetMinutes();
    context->playStart = now;
    context->lastPlayNotice = now;
}
