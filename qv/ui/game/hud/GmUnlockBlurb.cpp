// The unlock blurb: an entry of the view's "UnlockBlurb" queue that announces a hero, a PvP item
// unlock, a mission or a skill the player gained, with its icon, a heading, the name and the
// description stacked from the bottom up, and a line in the chat log when it shows.
//
// Like the hints, a blurb appears only when both are true: its queue made it the active one
// (message 70) and its display time is known (once its description is decoded, or at once for an
// unlock without one). Whichever comes last shows it. It ends by its timer, a close request of the
// queue (both fade out over a second) or a left double click (at once).
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/text/Text.h"
#include "qv/account/AccountCli.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/composite/Cps.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/start/GmStartInt.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"

namespace {

// Drives one announcement frame through a single message procedure. Creation builds three text
// children and one icon child at opacity 0, fills them from the unlock record and stores the kind
// on the name child; layout, measuring and the chat line read it back from there. CUnlockBlurb
// carries one number, the display time, which Build or the decode notice fills in and the
// activation message tests. Both of those messages can lead to Show, which fades the frame in and
// starts timer 0; when that fires, the frame fades out and tells its queue that it leaves.
enum : uint32_t {
    KIND_HERO = 0,
    KIND_PVP_UNLOCK = 1,
    KIND_MISSION = 2,
    KIND_SKILL = 3,
    KINDS = 4,
};

// Codes under which the children are created and looked up. A blurb has the three texts and just
// one of the first four, the icon slot of its kind.
enum : uint32_t {
    CHILD_PICTURE = 0,
    CHILD_FIGURE = 1,
    CHILD_SKILL = 2,
    CHILD_MISSION = 3,
    CHILD_HEADING = 4,
    CHILD_NAME = 5,
    CHILD_DESCRIPTION = 6,
};

// The doll's messages the figure gets.
enum : uint32_t {
    BLURB_MSG_BACKGROUND = 72,
    DOLL_MSG_COMPOSITE = 74,
    BLURB_MSG_VIEW = 77,
    BLURB_MSG_OPACITY = 78,
    DOLL_MSG_ZOOM = 82,
};

constexpr uint32_t BLURB_COMM_NOTICE = 10;
constexpr uint32_t NAME_COLOUR = 0xFFFFEAB8;
constexpr float MIN_DISPLAY_SECONDS = 6;
constexpr float ICON_GAP = 8;
constexpr float HEADING_GAP = 2;
constexpr float DESCRIPTION_MIN_WIDTH = 200;
constexpr Vector2 PICTURE_SIZE = {52, 64};
constexpr Vector2 ICON_SIZE = {64, 64};

struct KindTexts {
    uint32_t heading;
    uint32_t chat;
    uint32_t iconChild;
};
// Indexed by kind, so the rows have to stay in the order of the KIND_ values. Kind 2, a mission,
// takes heading 1155, chat text 1158 and the icon child CHILD_MISSION.
constexpr KindTexts KIND_TEXTS[KINDS] = {
    {55785, 55786, CHILD_FIGURE},
    {1154, 1157, CHILD_PICTURE},
    {1155, 1158, CHILD_MISSION},
    {1156, 1159, CHILD_SKILL},
};

// The payload of a PvP item unlock, as the account client sends it.
using PvpUnlockData = AccountMsgUnlockPvp;

// Allocated on creation, kept in the frame's param slot and deleted when the frame is destroyed.
// The zero is also a state: activation shows nothing while it stands, and a decode notice counts
// only then.
struct CUnlockBlurb {
    float displayTime;   // seconds; 0 until the description is known
};

// Makes an empty text child. SetText finds it by its code, so it must exist before any text is
// set.
FrameId BlurbCreateText(FrameId frame, uint32_t code, uint32_t styles, int32_t textStyle) {
    const FrameId text = FrameCreate(frame, styles, code, CtlTextMlProc, nullptr, nullptr);
    ASSERT(text);
    FrameMouseSetFlags(text, 0, uint32_t(-1));
    FrameSetTextStyle(text, textStyle);
    return text;
}

void SetText(FrameId frame, uint32_t code, const char16_t* coded) {
    FrameMsgSend(FrameGetChild(frame, code), CTLTEXTML_MSG_SET_CODED_TEXT,
                 const_cast<char16_t*>(coded), nullptr);
}

// An image child over a texture; the child keeps its own reference to the material.
void CreatePicture(FrameId frame, uint32_t code, HGrTexture texture, Vector2 size) {
    // The child is made even without a texture, because Icon asserts that the kind's icon child
    // exists.
    const FrameId picture = FrameCreate(frame, 0x2000, code, CtlImgProc, nullptr, nullptr);
    ASSERT(picture);
    if (!texture)
        return;   // the picture could not be made: the slot stays empty
    const uint32_t op = 7, arg = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x3E0, 0);
    if (material) {
        CtlImgImage image = {material, 1, 1, 0, 0, size.x, size.y};
        FrameMsgSend(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
        HandleRelease(material);
    }
}

// Reads words 0, 2 and 3 of the record's data, so a hero needs at least four words there: the
// first is the row in the hero table, the other two go to CpsCreate for the figure.
void BuildHero(FrameId frame, const uint32_t* words) {
    SetText(frame, CHILD_HEADING, TextEncode(KIND_TEXTS[KIND_HERO].heading));
    const uint32_t hero = words[0];
    if (hero < CONST_HEROES) {
        const ConstHeroClientData* row = ConstHeroGetClientData(hero);
        SetText(frame, CHILD_NAME, TextEncode(row->textIds[0]));
        SetText(frame, CHILD_DESCRIPTION, TextEncode(row->textIds[2]));
    } else {
        LogMsg(2, "Unlocked hero %u is not in the hero table", hero);
    }
    const FrameId figure = FrameCreate(frame, 0xD000, CHILD_FIGURE, GmDollProc, nullptr, nullptr);
    ASSERT(figure);
    FramePushClass(figure, UiCtlFrameArtProc, 1);
    HModel model = nullptr;
    float scale = 1;
    if (HComposite composite = CpsCreate(words[2], words[3], {0, 0, 0}, &model, &scale)) {
        FrameMsgSend(figure, DOLL_MSG_COMPOSITE, composite, nullptr);
        HandleRelease(composite);
    }
    // Build has set the frame to opacity 0 by now, so the figure starts invisible too; the tick
    // handler sends the later values.
    float opacity = FrameGetOpacity(frame);
    FrameMsgSend(figure, BLURB_MSG_OPACITY, &opacity, nullptr);
    const uint32_t background[2] = {0xFFFFFFFF, 1};
    FrameMsgSend(figure, BLURB_MSG_BACKGROUND, const_cast<uint32_t*>(background), nullptr);
    const uint32_t view[3] = {0, 0, 14};
    FrameMsgSend(figure, BLURB_MSG_VIEW, const_cast<uint32_t*>(view), nullptr);
    const uint32_t zoom[2] = {3, 1};
    FrameMsgSend(figure, DOLL_MSG_ZOOM, const_cast<uint32_t*>(zoom), nullptr);
    // Ticks are requested for heroes alone, since the figure is the only icon that is sent the
    // frame's opacity again during a fade.
    FrameMsgRegister(frame, FRAME_MSG_TICK);
}

// Fills the frame for one record. The texts come first because the cases below address them by
// code, and opacity 0 keeps the frame unseen until Show fades it in.
void Build(FrameId frame, CUnlockBlurb* blurb, const UnlockBlurbRecord& unlock) {
    BlurbCreateText(frame, CHILD_HEADING, 0x80300, 9);
    const FrameId name = BlurbCreateText(frame, CHILD_NAME, 0x80300, 8);
    FrameMsgSend(name, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&NAME_COLOUR), nullptr);
    BlurbCreateText(frame, CHILD_DESCRIPTION, 0x300, 0);
    FrameSetOpacity(frame, 0);

    // Word 0 is a table index for a hero, a mission and a skill. A PvP item does not use the words
    // and reads the same data as PvpUnlockData.
    const auto* words = static_cast<const uint32_t*>(unlock.data);
    switch (unlock.type) {
        case KIND_HERO:
            BuildHero(frame, words);
            break;
        case KIND_PVP_UNLOCK: {
            const auto* data = static_cast<const PvpUnlockData*>(unlock.data);
            SetText(frame, CHILD_HEADING, TextEncode(KIND_TEXTS[KIND_PVP_UNLOCK].heading));
            if (data->name)
                SetText(frame, CHILD_NAME, data->name);
            // A null description and one that starts with the terminator both count as none.
            if (data->description && data->description[0])
                SetText(frame, CHILD_DESCRIPTION, data->description);
            else
                blurb->displayTime = MIN_DISPLAY_SECONDS;   // nothing to decode will report
            CreatePicture(frame, CHILD_PICTURE, CpsLoadUiTexture(data->modelFileId), PICTURE_SIZE);
            break;
        }
        case KIND_MISSION: {
            SetText(frame, CHILD_HEADING, TextEncode(KIND_TEXTS[KIND_MISSION].heading));
            const uint32_t mapId = words[0];
            HGrTexture picture = nullptr;
            if (mapId < MISSIONS) {
                const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
                SetText(frame, CHILD_NAME, TextEncode(row->nameTextId));
                SetText(frame, CHILD_DESCRIPTION, TextEncode(row->descTextId));
                if (row->fileId)
                    picture = CpsLoadUiTexture(row->fileId);
            } else {
                LogMsg(2, "Unlocked mission %u is not in the mission table", mapId);
                // No description was set, so no decode notice would supply the time; at 0 the
                // activation message would show nothing.
                blurb->displayTime = MIN_DISPLAY_SECONDS;
            }
            CreatePicture(frame, CHILD_MISSION, picture, ICON_SIZE);
            if (picture)
                HandleRelease(picture);
            break;
        }
        case KIND_SKILL: {
            SetText(frame, CHILD_HEADING, TextEncode(KIND_TEXTS[KIND_SKILL].heading));
            const uint32_t skill = words[0];
            if (skill < CONST_SKILLS) {
                SetText(frame, CHILD_NAME, TextEncode(ConstSkillGetData(skill)->nameTextId));
                SetText(frame, CHILD_DESCRIPTION, SkillGetDescriptionRange(skill));
                FrameCreate(frame, 0, CHILD_SKILL, GmHudSkillIconProc, FrameMsgWord(skill),
                            nullptr);
            } else {
                LogMsg(2, "Unlocked skill %u is not in the skill table", skill);
                // An image child without an image takes the slot, so that Icon still finds
                // CHILD_SKILL.
                FrameCreate(frame, 0, CHILD_SKILL, CtlImgProc, nullptr, nullptr);
                blurb->displayTime = MIN_DISPLAY_SECONDS;
            }
            break;
        }
        default:
            ASSERT_NO_CASE(unlock.type);
    }
    // Kind reads this back with nothing but the frame to go by; Show, Measure and BlurbArrange
    // depend on it.
    FrameSetUserData(FrameGetChild(frame, CHILD_NAME), unlock.type);
}

uint32_t Kind(FrameId frame) {
    return uint32_t(FrameGetUserData(FrameGetChild(frame, CHILD_NAME)));
}

// Returns the kind's icon child and the size it is to get: 52 by 64 for a PvP item, 64 by 64 for
// the other kinds. A kind out of range and a missing child both assert.
FrameId Icon(FrameId frame, Vector2* size) {
    const uint32_t kind = Kind(frame);
    ASSERT(kind < KINDS);
    const FrameId icon = FrameGetChild(frame, KIND_TEXTS[kind].iconChild);
    ASSERT_TEXT(icon, "iconFrame");
    *size = kind == KIND_PVP_UNLOCK ? PICTURE_SIZE : ICON_SIZE;
    return icon;
}

void Show(FrameId frame, const CUnlockBlurb& blurb) {
    FrameKillTimer(frame, 0);
    FrameFade(frame, 0, 1, 1, 0);
    // One second is added for the fade-in started above, so the minimum of 6 sets the timer to 7.
    FrameSetTimer(frame, 0, blurb.displayTime + 1);
    const uint32_t kind = Kind(frame);
    if (kind < KINDS) {
        TArray<char16_t> name;
        FrameMsgSend(FrameGetChild(frame, CHILD_NAME), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr,
                     &name);
        // The count includes the terminator, so 1 means an empty name. No chat line is written
        // then, as its text is built around the name.
        if (name.Count() > 1)
            CommCliGetScreens().CommCliDisplayText(
                BLURB_COMM_NOTICE,
                TextEncodeParams(KIND_TEXTS[kind].chat, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0));
    }
    FrameActivate(frame);
}

// The height of 10000 stands for no limit, so only the width makes the text wrap.
Vector2 BlurbIdealSize(FrameId frame, FrameId child, float width) {
    const Vector2 room = {width, 10000};
    return FrameGetIdealSize(child, &room);
}

// Each placement takes its share out of the margins, so the order of the calls is the layout. In a
// client width of 300, an icon 64 wide and the gap of 8 leave 228 for the texts. The description
// comes last and fills what remains above a gap of one font height.
void BlurbArrange(FrameId frame, float w, float h) {
    Vector2 iconSize;
    const FrameId icon = Icon(frame, &iconSize);
    RectF margins = {0, 0, w, h};
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT,
                                 iconSize.x,
                                 iconSize.y,
                                 0,
                                 0,
                                 0,
                                 0};
    FrameMarginsPlace(icon, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X,
                      &margins, &params);
    FrameMarginsShrink(ICON_GAP, FRAME_MARGINS_LEFT, &margins);
    const uint32_t row = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
    FrameMarginsParams heading = {};
    FrameMarginsPlace(FrameGetChild(frame, CHILD_HEADING), row, &margins, &heading);
    FrameMarginsShrink(HEADING_GAP, FRAME_MARGINS_BOTTOM, &margins);
    FrameMarginsParams name = {};
    FrameMarginsPlace(FrameGetChild(frame, CHILD_NAME), row, &margins, &name);
    FrameMarginsShrink(FrameGetFontHeight(frame), FRAME_MARGINS_BOTTOM, &margins);
    FrameMarginsParams description = {};
    FrameMarginsPlace(FrameGetChild(frame, CHILD_DESCRIPTION),
                      FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, &description);
}

// The description is measured at no less than 200, so that a short heading and name do not squeeze
// it into a narrow column. With a heading 120 wide and a name 90 wide it is measured at 200; if it
// then needs 190, the blurb becomes 190 + 64 + 8 = 262 wide.
Vector2 Measure(FrameId frame, float width) {
    const Vector2 heading = BlurbIdealSize(frame, FrameGetChild(frame, CHILD_HEADING), width);
    const Vector2 name = BlurbIdealSize(frame, FrameGetChild(frame, CHILD_NAME), width);
    Vector2 size = {std::max(heading.x, name.x), heading.y + name.y + 4};
    const Vector2 description = BlurbIdealSize(frame, FrameGetChild(frame, CHILD_DESCRIPTION),
                                               std::max(size.x, DESCRIPTION_MIN_WIDTH));
    size.x = std::max(size.x, description.x);
    size.y += FrameGetFontHeight(frame) + description.y;
    Vector2 iconSize;
    Icon(frame, &iconSize);
    size.x += iconSize.x + ICON_GAP;
    // A short text must not make the frame lower than its icon.
    size.y = std::max(size.y, iconSize.y);
    return size;
}

}   // namespace

// Cases that return end the message here; those that break, and messages without a case, go on to
// the base procedure. Creation and destruction break, so the base sees both after the blurb's own
// work.
uint32_t UnlockBlurbProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* blurb = static_cast<CUnlockBlurb*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            *query->styles |= 0x20;
            query->baseProc = UiCtlTipProc;
            query->baseFlags = 1;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            ASSERT_TEXT(!blurb, "!*hdr.param");
            const auto* unlock = *static_cast<const UnlockBlurbRecord* const*>(payload);
            ASSERT_TEXT(unlock, "msg.createParam");
            ASSERT_TEXT(unlock->data, "unlock.data");
            // Stored in the slot before Build runs, because a child's notice that arrives during
            // Build is handled with the blurb from that slot.
            blurb = new CUnlockBlurb{};
            *hdr->param = blurb;
            Build(frame, blurb, *unlock);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete blurb;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->button == 0 && mouse->doubleClick) {
                // Destroying the frame can delete the blurb, so the case returns without using it
                // or passing the message on.
                FrameDestroy(frame);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Only a decode that finds the time still 0 counts. A later one neither changes the
            // time nor shows the blurb again, and a time set by Build is kept.
            if (notify->childCode == CHILD_DESCRIPTION &&
                notify->notifyId == CTLTEXTML_NOTIFY_DECODED && blurb->displayTime == 0) {
                TArray<char16_t> decoded;
                FrameMsgSend(notify->childId, CTLTEXTML_MSG_GET_DECODED_TEXT, nullptr, &decoded);
                blurb->displayTime =
                    std::max(MIN_DISPLAY_SECONDS,
                             GmTextGetDisplayTime(decoded.Count() ? decoded.Ptr() : u""));
                if (GmHudQueueEntryIsActive(frame))
                    Show(frame, *blurb);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            FrameMsgCallBase(hdr, payload, out);
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            BlurbArrange(frame, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = Measure(frame, ideal->availW);
            return 0;
        }
        case FRAME_MSG_TIMER:
            // Code 0 is the timer that Show sets. Other timers are swallowed without effect.
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0) {
                GmHudQueueEntryFadeOut(frame);
                FrameMsgNotify(frame, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
            }
            return 0;
        case FRAME_MSG_TICK:
            if (const FrameId figure = FrameGetChild(frame, CHILD_FIGURE)) {
                float opacity = FrameGetOpacity(frame);
                FrameMsgSend(figure, BLURB_MSG_OPACITY, &opacity, nullptr);
            }
            return 0;
        case UI_FRAME_QUEUE_ITEM_ACTIVATED:
            // At 0 the description is still being decoded; the decode notice will then find the
            // entry active and show it.
            if (blurb->displayTime != 0)
                Show(frame, *blurb);
            return 0;
        case UI_FRAME_QUEUE_ITEM_DISMISSED:
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            GmHudQueueEntryFadeOut(frame);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
