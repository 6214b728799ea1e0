// The HUD label: a two-line title (the sub line above the main line) whose main line fades in
// after a delay, the sub line a second later, and which fades out after its hold time. The map
// name label is one of them. A new label first fades out every live one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"

namespace {

constexpr uint32_t LABEL_CHILD_MAIN = 0;
constexpr uint32_t LABEL_CHILD_SUB = 1;
// The main timer starts the other two, so a label that has just been created has one timer
// running.
constexpr uint32_t LABEL_TIMER_MAIN = 0;
constexpr uint32_t LABEL_TIMER_SUB = 1;
constexpr uint32_t LABEL_TIMER_END = 2;
constexpr uint32_t LABEL_TEXT_STYLES = 0x24100;
constexpr int32_t LABEL_MAIN_TEXT_STYLE = 10;
constexpr uint32_t LABEL_SUB_STYLE_EMPHASIS = 8;
constexpr uint32_t LABEL_SUB_STYLE_PLAIN = 9;
constexpr float LABEL_LINE_GAP = 12;
constexpr uint32_t MAP_NO_LABEL = 646;
constexpr uint32_t CONTROL_MAP_LABEL = 0;

// The label keeps only whole seconds of its hold and fade: (hold << 16) | fade.
struct CLabel {
    uint32_t holdFade;
};

// The live labels' frames, sorted, so that LabelRemoveAll reaches every one of them.
std::vector<FrameId>& LabelLive() {
    // LabelCreate inserts here, destruction erases, and LabelRemoveAll empties the whole list at
    // once.
    static std::vector<FrameId> s_live;
    return s_live;
}

float LabelHold(const CLabel& label) {
    return float(label.holdFade >> 16);
}

float LabelFade(const CLabel& label) {
    return float(label.holdFade & 0xffff);
}

void LabelCreate(FrameId frame, CLabel* label, const LabelRecord* record) {
    ASSERT_TEXT(record, "data.createParam");
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    std::vector<FrameId>& live = LabelLive();
    // Inserting at the lower bound keeps the list sorted, which the binary search in
    // FRAME_MSG_DESTROY depends on.
    live.insert(std::lower_bound(live.begin(), live.end(), frame), frame);
    const FrameId main = FrameCreate(frame, LABEL_TEXT_STYLES, LABEL_CHILD_MAIN, CtlTextProc,
                                     const_cast<char16_t*>(record->main), nullptr);
    const FrameId sub = FrameCreate(frame, LABEL_TEXT_STYLES, LABEL_CHILD_SUB, CtlTextProc,
                                    const_cast<char16_t*>(record->sub), nullptr);
    ASSERT(main && sub);
    FrameSetTextStyle(main, LABEL_MAIN_TEXT_STYLE);
    FrameSetTextStyle(sub, int32_t(record->subStyle));
    for (FrameId text : {main, sub}) {
        // The lines are hidden one by one while the frame keeps its opacity, so each can fade in
        // by itself and the frame can later fade out with both.
        FrameSetOpacity(text, 0);
        FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&record->colour), nullptr);
    }
    // The cap keeps each value within its 16 bits, as a larger fade would spill into the hold.
    // Rounding goes to the nearest second: a hold of 6 and a fade of 2 are stored as 0x00060002,
    // and a hold of 0.4 becomes 0.
    const uint32_t hold = uint32_t(std::lround(std::min(record->hold, 65535.f)));
    const uint32_t fade = uint32_t(std::lround(std::min(record->fade, 65535.f)));
    label->holdFade = hold << 16 | fade;
    FrameSetTimer(frame, LABEL_TIMER_MAIN, record->delay);
}

// The sub line above the main line, the pair centred in the label.
void LabelLayout(FrameId frame, float w, float h) {
    const FrameId main = FrameGetChild(frame, LABEL_CHILD_MAIN);
    const FrameId sub = FrameGetChild(frame, LABEL_CHILD_SUB);
    ASSERT_TEXT(main, "textId");
    ASSERT_TEXT(sub, "subTextId");
    const Vector2 room = {w, h};
    const Vector2 mainSize = FrameGetIdealSize(main, &room);
    const Vector2 subSize = FrameGetIdealSize(sub, &room);
    // Positions are bottom-left corners, y upward.
    const float subTop = h / 2 + (mainSize.y + subSize.y + LABEL_LINE_GAP) / 2;
    // With a height of 100, a main line of 30, a sub line of 18 and the gap of 12, the pair is 60
    // high and its top is at 80. The sub line goes to y 62 and the main line to 20, leaving 20
    // above and below.
    const Vector2 subPos = {w / 2 - subSize.x / 2, subTop - subSize.y};
    const Vector2 mainPos = {w / 2 - mainSize.x / 2, subPos.y - LABEL_LINE_GAP - mainSize.y};
    FrameSetRect(sub, &subPos, &subSize);
    FrameSetRect(main, &mainPos, &mainSize);
}

// For the map name (delay 3, hold 6, fade 2) the main line fades in from second 3, the sub line
// from second 4, and the whole label fades out from second 9 and is gone at 11.
void LabelOnTimer(FrameId frame, const CLabel& label, uint32_t code) {
    switch (code) {
        case LABEL_TIMER_MAIN:
            FrameFade(FrameGetChild(frame, LABEL_CHILD_MAIN), 0, 1, LabelFade(label), 0);
            FrameSetTimer(frame, LABEL_TIMER_SUB, 1);
            // The hold counts from the start of the main line's fade in, so that fade is part of
            // it.
            FrameSetTimer(frame, LABEL_TIMER_END, LabelHold(label));
            break;
        case LABEL_TIMER_SUB:
            FrameFade(FrameGetChild(frame, LABEL_CHILD_SUB), 0, 1, LabelFade(label), 0);
            break;
        case LABEL_TIMER_END:
            FrameFade(frame, 1, 0, LabelFade(label), FRAME_FADE_DESTROY_AT_END);
            break;
        default:
            break;
    }
}

const char16_t* LabelGuildText(const char16_t* name, const char16_t* tag) {
    return TextEncodeParams(510, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_STR_FIRST + 1, tag, 0);
}

// The sub line of a map name label by the map's display type; null for none.
const char16_t* LabelMapSubText(uint32_t displayType, uint32_t* subStyle) {
    // Writes subStyle only for a guild hall with a known guild; in all other cases the caller's
    // preset value stands.
    switch (displayType) {
        case 0:
            return TextEncode(819);
        case 1:
        case 12:
        case 15:
            return TextEncode(23682);
        case 2:
        case 14:
            return TextEncode(23681);
        case 4: {
            // A guild hall whose guild the client does not know shows the map's name alone.
            GuildCliScreens& guilds = GuildCliGetScreens();
            const uint32_t guild = guilds.GuildCliGetHallGuildId();
            // A guild id of 0 means no guild, and then neither lookup is made.
            const char16_t* name = guild ? guilds.GuildCliGetName(guild) : nullptr;
            const char16_t* tag = guild ? guilds.GuildCliGetTag(guild) : nullptr;
            if (!name || !tag)
                return nullptr;
            *subStyle = LABEL_SUB_STYLE_EMPHASIS;
            return LabelGuildText(name, tag);
        }
        case 5:
        case 6:
            return TextEncode(31435);
        case 7:
            return TextEncode(818);
        case 8:
            return TextEncode(1213);
        case 9:
            return TextEncode(820);
        case 10:
            return TextEncode(32240);
        case 11:
            return TextEncode(31434);
        case 13:
            return TextEncode(32241);
        case 18:
            return TextEncode(71287);
        case 19:
            return TextEncode(77605);
        default:
            return nullptr;
    }
}

}   // namespace

uint32_t LabelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* label = static_cast<CLabel*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        // Filling the parent is what makes the centring in LabelLayout a centring in the parent.
        case FRAME_MSG_CLASS_QUERY:
            *static_cast<FrameMsgClassQuery*>(payload)->styles |= FRAME_STYLE_FILL_PARENT;
            return 0;
        case FRAME_MSG_CREATE:
            label = new CLabel{};
            *hdr->param = label;
            LabelCreate(hdr->frameId, label, *static_cast<const LabelRecord* const*>(payload));
            return 0;
        case FRAME_MSG_DESTROY: {
            std::vector<FrameId>& live = LabelLive();
            // The frame may already be out of the list, because LabelRemoveAll takes all of them
            // out before they fade, so only an exact match is erased.
            const auto at = std::lower_bound(live.begin(), live.end(), hdr->frameId);
            if (at != live.end() && *at == hdr->frameId)
                live.erase(at);
            delete label;
            *hdr->param = nullptr;
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            LabelLayout(hdr->frameId, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_TIMER:
            LabelOnTimer(hdr->frameId, *label, static_cast<const FrameMsgTimer*>(payload)->code);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// The record is handed over by address and read while the frame is being created, so it may live
// on the caller's stack.
FrameId LabelCreateChild(FrameId parent, uint32_t controlCode, const LabelRecord& record) {
    return FrameCreate(parent, 0, controlCode, LabelProc, const_cast<LabelRecord*>(&record),
                       nullptr);
}

uint32_t LabelGetLiveCount() {
    return uint32_t(LabelLive().size());
}

void LabelRemoveAll() {
    std::vector<FrameId> live;
    // Emptying the live list first means a second call does not restart fades already under way,
    // and a frame destroyed meanwhile cannot disturb the loop.
    live.swap(LabelLive());
    for (FrameId frame : live) {
        // A pending timer could still fade in a line or start another fade out while the label is
        // going.
        for (uint32_t timer : {LABEL_TIMER_MAIN, LABEL_TIMER_SUB, LABEL_TIMER_END})
            FrameKillTimer(frame, timer);
        FrameFade(frame, 1, 0, 1, FRAME_FADE_DESTROY_AT_END);
    }
}

// Shows at once, with no delay, for 4 seconds unless the request gives a positive hold. The
// emphasised sub line needs both the flag and a sub text that is not empty.
void LabelShow(FrameId parent, uint32_t controlCode, const LabelRequest& request) {
    const bool hasSub = request.sub && request.sub[0];
    LabelRecord record = {};
    record.main = request.main;
    record.sub = request.sub;
    record.subStyle = hasSub && request.flag ? LABEL_SUB_STYLE_EMPHASIS : LABEL_SUB_STYLE_PLAIN;
    record.colour = request.colour;
    record.delay = 0;
    record.hold = request.hold > 0 ? request.hold : 4;
    record.fade = 2;
    // Must come before the creation: the new label enters the live list at once and would
    // otherwise be faded out with the old ones.
    LabelRemoveAll();
    LabelCreateChild(parent, controlCode, record);
}

void LabelShowMapName(FrameId view) {
    MissionCliScreens& mission = MissionCliGetScreens();
    const uint32_t mapId = mission.MissionCliGetMapId();
    // No label before the server named a map the tables know.
    if (mapId == MAP_NO_LABEL || mapId >= MISSIONS)
        return;
    const uint32_t displayType = GmGetScreens().GmMapGetDisplayType(mapId);
    // When MissionCliGetMap gives anything but 0, only display types 2, 14 and 18 still get a
    // label.
    if (mission.MissionCliGetMap() != 0 && displayType != 2 && displayType != 14 &&
        displayType != 18)
        return;
    LabelRecord record = {};
    const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
    record.main = TextEncode(row->nameTextId);
    // Set before LabelMapSubText, which changes it only for a guild hall.
    record.subStyle = LABEL_SUB_STYLE_PLAIN;
    record.sub = LabelMapSubText(displayType, &record.subStyle);
    const char16_t *name = nullptr, *tag = nullptr;
    // A map whose value11 is 0 is not looked up at all. When a guild is found, its name and tag
    // are added to the sub line, and the style becomes the emphasised one whatever it was before.
    if (row->value11 && GuildCliGetScreens().GuildCliFindAllianceGuild(mapId, &name, &tag)) {
        const char16_t* owner = LabelGuildText(name, tag);
        // A map without a sub line of its own shows the owner after the empty text.
        const char16_t* own = record.sub ? record.sub : TextEncode(CONST_TEXT_NONE);
        record.sub = TextEncodeParams(33061, TEXT_PARAM_CODED_FIRST, own,
                                      TEXT_PARAM_CODED_FIRST + 1, owner, 0);
        record.subStyle = LABEL_SUB_STYLE_EMPHASIS;
    }
    record.delay = 3;
    record.hold = 6;
    record.fade = 2;
    // Comes after the early returns, so a call that shows no map name leaves the labels on the
    // screen alone.
    LabelRemoveAll();
    LabelCreateChild(view, CONTROL_MAP_LABEL, record);
}
