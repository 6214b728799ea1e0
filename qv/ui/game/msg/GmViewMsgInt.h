// qv/ui/game/msg/GmViewMsgInt.h: what the files of the game view's answers to the UI broadcasts
// share: the frame messages to its children, the payload readers and the tables of answers, one
// a file by sender (GmViewMsg*.cpp). The ids are the senders' own, from their headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/rtl/FileId.h"
#include "engine/frame/Frame.h"
#include "engine/sound/SndScreens.h"
#include "qv/ui/game/msg/GmMsgsInt.h"
#include "qv/mission/MissionCliScreens.h"

// Frame messages the view sends its children.
enum : uint32_t {
    GM_VIEW_CHILD_MSG_PARAM = 70,
    GM_VIEW_CHILD_MSG_QUERY = 71,
    GM_VIEW_CHILD_MSG_BAG = 72,
    GM_VIEW_CHILD_MSG_QUEUE_WITHDRAW = 74,
    GM_VIEW_CHILD_MSG_QUEUE_ADD = 75,
    GM_VIEW_CHILD_MSG_QUEUE_HAS = 77,
};

// Account features and the hero AI modes the server may name.
constexpr uint32_t GM_VIEW_ACCOUNT_FEATURES = 132;
constexpr uint32_t GM_VIEW_HERO_AI_MODES = 3;
constexpr float GM_VIEW_SHAKE_FADE_PER_UNIT = 0.0032f;

// A sound of an archive file, played to its end: no handle comes back, since nobody here would
// release it.
inline void GmViewMsgPlayFile(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    SndGetScreens().SndPlay(path, flags | SND_FLAG_NO_HANDLE);
}

inline uint32_t GmViewMsgWord(const void* payload, uint32_t index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint32_t*>(payload) + index, sizeof(value));
    return value;
}

inline float GmViewMsgFloat(const void* payload, uint32_t index) {
    float value;
    memcpy(&value, static_cast<const uint32_t*>(payload) + index, sizeof(value));
    return value;
}

inline bool GmViewMsgInGameMapWithFlag(uint32_t flag) {
    return MissionCliGetScreens().MissionCliGetMap() == 1 &&
           (MissionCliGetScreens().MissionCliGetMapFlags() & flag);
}

inline void GmViewMsgDestroyIfAny(FrameId frame) {
    if (frame)
        FrameDestroy(frame);
}

// One answer to a UI message.
struct GmViewMsgRow {
    uint32_t msgId;
    void (*handler)(FrameId frame, void* payload, void* out);
};
struct GmViewMsgRows {
    const GmViewMsgRow* rows;
    size_t count;
};
GmViewMsgRows GmViewMsgAgentRows();
GmViewMsgRows GmViewMsgCharRows();
GmViewMsgRows GmViewMsgPartyRows();
GmViewMsgRows GmViewMsgItemRows();

// The agent of the last NPC conversation; it lives with the view.
uint32_t& GmViewMsgNpcPartner();
// The upgrade under way and the salvage tool are forgotten when the view registers again.
void GmViewMsgItemReset();
