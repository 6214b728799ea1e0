// The small HUD frames: hints and notify texts (entries of the view's frame queues, shown one at a
// time), the overlay flash, the experience bar, and the skill icon that hints and the damage
// monitor show.
//
// A queue entry appears only when both are true: its queue made it the active one (message 70)
// and its display time is known (from its text once decoded, when the sender gave none). Whichever
// comes last shows it; it ends by its timer, telling the queue it is leaving while it fades out.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlProgress.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

constexpr uint32_t PREF_UNSPENT_ATTRIBUTES = 49;
// Image ids 6 to 13 name skill bar slots rather than pictures: HintCreate subtracts the first id,
// so 6 asks for slot 0 and 13 for slot 7.
constexpr uint32_t SKILL_BAR_IMAGE_FIRST = 6;
constexpr uint32_t SKILL_BAR_IMAGE_LAST = 13;
// Layers are passed as a bit mask, so OverlayProc looks for bit 8 (0x100) in a rebuild before it
// adds its material on this layer.
constexpr uint32_t LAYER_MATERIAL = 8;
constexpr uint32_t SMALL_TEX_OP_BLEND = 7;
constexpr uint32_t LAYER_ARG = 18;
constexpr uint32_t SMALL_MATERIAL_FLAGS = 0x3e0;
constexpr uint32_t NOTIFY_ACTIVATED = 70;   // UI_FRAME_QUEUE_ITEM_ACTIVATED
constexpr uint32_t NOTIFY_DISMISSED = 71;   // UI_FRAME_QUEUE_ITEM_DISMISSED

// A one-layer translucent material over a texture; the material keeps its own reference.
HGrMaterial HudMaterial(HGrTexture texture) {
    // The single layer's texture, operation and argument go in by address as arrays of one
    // element. The result can be null, which both callers check.
    const uint32_t op = SMALL_TEX_OP_BLEND, arg = LAYER_ARG;
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, SMALL_MATERIAL_FLAGS, 0);
}

// The queue answers by writing through the pointer in the notification. If nobody answers, the
// word stays 0 and the entry counts as waiting.
bool QueueEntryIsActive(FrameId entry) {
    uint32_t active = 0;
    FrameMsgNotify(entry, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&active), 0);
    return active != 0;
}

// Fades out and goes: the end of a shown queue entry.
void QueueEntryFadeOut(FrameId entry) {
    // The timer goes first: after a dismissal it could otherwise run out during the fade, start a
    // second fade and report a second leave to the queue.
    FrameKillTimer(entry, 0);
    // The frame destroys itself when the one second fade ends, so nothing may rely on the entry
    // after that.
    FrameFade(entry, 1, 0, 1, FRAME_FADE_DESTROY_AT_END);
}

// ---- Skill icon ----

// Draws one skill's icon (create parameter: the skill id word) from an image list of its own.
struct CSkillIcon {
    // Owned by the icon: made in FRAME_MSG_CREATE, released in FRAME_MSG_DESTROY before the object
    // is deleted.
    HFrameImageList images;
    uint32_t index;
};

// ---- Hint ----

constexpr uint32_t HINT_CHILD_TEXT = 0;
constexpr uint32_t HINT_CHILD_PICTURE = 1;
constexpr uint32_t HINT_CHILD_SKILL = 2;
// Both icons are square. With the gap of 4 a picture takes 100 units of the hint's width and a
// skill 68, which HintArrange subtracts from the room for the text.
constexpr float HINT_PICTURE_SIZE = 96;
constexpr float HINT_SKILL_SIZE = 64;
constexpr float HINT_ICON_GAP = 4;

struct CHint {
    // Zero doubles as "not known yet": activation does not show the hint while it is 0, and the
    // decoded text sets it only when it is 0.
    float displayTime;   // seconds; 0 until the text is decoded
    // Kept from the message so that HintShow can broadcast which hint appeared.
    uint32_t imageId;
    uint32_t left;   // the hint lies in the left half of the screen: its icon on the left
};

// The hint's picture from the archive. One that cannot be made is left out: the hint shows its
// text alone.
void HintCreatePicture(FrameId frame, uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 16);
    if (!texture) {
        LogMsg(2, "Hint picture %u cannot be read", fileId);
        return;
    }
    HGrMaterial material = HudMaterial(texture);
    // The material holds a reference of its own, so the local one goes before the null check, and
    // one release serves both outcomes.
    HandleRelease(texture);
    if (!material) {
        LogMsg(2, "Hint picture %u cannot be drawn", fileId);
        return;
    }
    if (FrameId picture =
            FrameCreate(frame, 0x8000, HINT_CHILD_PICTURE, CtlImgProc, nullptr, nullptr)) {
        CtlImgImage image = {material, 1, 1, 0, 0, HINT_PICTURE_SIZE, HINT_PICTURE_SIZE};
        FrameMsgSend(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    }
    // The local reference is dropped whether or not the picture frame could be made.
    HandleRelease(material);
}

// Builds the children once, from the message. At most one icon is made: a skill slot id wins over
// a picture file, and the file in a is looked at only when b is outside the slot range.
void HintCreate(FrameId frame, CHint* hint, const UiMsgHint* msg) {
    ASSERT_TEXT(msg, "msg.createParam");
    // Milliseconds to seconds: 2500 gives 2.5. A sender's 0 stays 0 and leaves the time to be
    // worked out from the decoded text.
    hint->displayTime = float(msg->ms) / 1000;
    hint->imageId = msg->b;
    // A first guess, corrected by FRAME_MSG_MOVED once the frame has a place on the screen.
    hint->left = 1;
    FrameSetTextStyle(frame, 7);
    if (msg->b >= SKILL_BAR_IMAGE_FIRST && msg->b <= SKILL_BAR_IMAGE_LAST) {
        CharCliScreens& client = CharCliGetScreens();
        uint32_t skill = 0, copy = 0;
        // A failed lookup or an empty slot (skill 0) makes no icon; the hint then lays out as text
        // alone.
        if (client.CharCliSkillBarGet(client.CharCliAgentGetControlled(),
                                      msg->b - SKILL_BAR_IMAGE_FIRST, &skill, &copy) &&
            skill) {
            if (FrameId icon = FrameCreate(frame, 0, HINT_CHILD_SKILL, GmHudSkillIconProc,
                                           FrameMsgWord(skill), nullptr))
                FrameMouseSetFlags(icon, 0, uint32_t(-1));
        }
    } else if (msg->a) {
        HintCreatePicture(frame, msg->a);
    }
    if (msg->text) {
        if (FrameId text = FrameCreate(frame, 0x300, HINT_CHILD_TEXT, CtlTextMlProc,
                                       const_cast<char16_t*>(msg->text), nullptr))
            FrameMouseSetFlags(text, 0, uint32_t(-1));
    }
    // The hint exists while it waits in the queue but stays invisible until HintShow fades it in.
    FrameSetOpacity(frame, 0);
}

// Reached from two places: activation when the time is known, and decoding when the entry is
// already active.
void HintShow(FrameId frame, const CHint& hint) {
    // A timer from an earlier showing would cut this one short, so the count starts afresh.
    FrameKillTimer(frame, 0);
    FrameFade(frame, 0, 1, 1, 0);
    // The extra second makes up for the fade in: a display time of 5 starts the fade out 6 seconds
    // from now.
    FrameSetTimer(frame, 0, hint.displayTime + 1);
    FrameBroadcastSend<GM_MSG_HINT_SHOWN>(hint.imageId);
    FrameActivate(frame);
}

// The icon on the bottom at the side the hint leans to, the text beside it. Measuring asks for
// the icon, the gap and the text side by side, as high as the higher of them.
void HintArrange(FrameId frame, const CHint& hint, float w, float h, Vector2* measured) {
    // The picture is looked up first and the skill icon only when there is none; side must match
    // the one found, since measuring and placing both use it.
    FrameId icon = FrameGetChild(frame, HINT_CHILD_PICTURE);
    float side = HINT_PICTURE_SIZE;
    if (!icon) {
        icon = FrameGetChild(frame, HINT_CHILD_SKILL);
        side = HINT_SKILL_SIZE;
    }
    const FrameId text = FrameGetChild(frame, HINT_CHILD_TEXT);
    // With a picture in a width of 300 the text gets 300 - 96 - 4 = 200. A width smaller than the
    // icon gives 0 instead of a negative room.
    const float textRoom = std::max(0.f, w - (icon ? side + HINT_ICON_GAP : 0));
    if (measured) {
        Vector2 textSize = {0, 0};
        if (text) {
            // The height is practically unlimited, so the text wraps to the width and reports the
            // height it needs.
            const Vector2 room = {textRoom, 10000};
            textSize = FrameGetIdealSize(text, &room);
        }
        // A picture beside a text of 150 by 40 measures 250 by 96. Measuring returns before any
        // child is moved.
        measured->x = (icon ? side + HINT_ICON_GAP : 0) + textSize.x;
        measured->y = std::max(icon ? side : 0, textSize.y);
        return;
    }
    // The free area shrinks step by step: the icon takes its width from one edge, the gap comes
    // off the same edge, and the text fills what is left. The text must therefore be placed last.
    RectF margins = {0, 0, w, h};
    if (icon) {
        const uint32_t edge = hint.left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT;
        FrameMarginsParams params = {
            FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT,
            side,
            side,
            0,
            0,
            0,
            0};
        FrameMarginsPlace(icon, FRAME_MARGINS_BOTTOM | edge | FRAME_MARGINS_CONSUME_X, &margins,
                          &params);
        FrameMarginsShrink(HINT_ICON_GAP, edge, &margins);
    }
    if (text) {
        FrameMarginsParams params = {};
        FrameMarginsPlace(text, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X, &margins, &params);
    }
}

// ---- Notify text ----

struct CNotifyText {
    // Seconds; 0 until the text is decoded, as this entry takes no time from its sender.
    // NotifyTextShow then replaces it with the time really used.
    float displayTime;
};

void NotifyTextShow(FrameId frame, CNotifyText* notify) {
    FrameFade(frame, 0, 1, 1, 0);
    // One second is added for the fade in, with a floor of 4: a text worth 2 seconds stays for 4,
    // one worth 5 stays for 6.
    notify->displayTime = std::max(4.f, notify->displayTime + 1);
    FrameSetTimer(frame, 0, notify->displayTime);
}

// ---- Overlay ----

struct COverlay {
    // Null when the texture or the material could not be made; the overlay then draws nothing.
    HGrMaterial material;
};

// ---- Experience bar ----

constexpr uint32_t LEVEL_CHILD_TIP = 0;
constexpr uint32_t LEVEL_CHILD_BAR = 1;

// Where the bar lies, as last worked out in FRAME_MSG_MOVED; LevelProgressLayout reads it to place
// the tip button. All three are 0 until the first move message that differs.
struct CLevelProgress {
    uint32_t vertical;
    uint32_t upper;
    uint32_t right;
};

// Creates the tip only when there is none and destroys it only when there is one, so a repeated
// preference broadcast with the same value changes nothing.
void LevelProgressShowTip(FrameId frame, uint32_t show) {
    const FrameId tip = FrameGetChild(frame, LEVEL_CHILD_TIP);
    if (show && !tip)
        FrameCreate(frame, 0x20120, LEVEL_CHILD_TIP, UiCtlTipButtonProc, FrameMsgWord(822),
                    nullptr);
    else if (!show && tip)
        FrameDestroy(tip);
}

// The text depends on stat 9 alone, so it is encoded again at creation and when that stat changes,
// but not for each gain in stat 0, which moves only the fill.
void LevelProgressUpdate(FrameId frame, bool withText) {
    const FrameId bar = FrameGetChild(frame, LEVEL_CHILD_BAR);
    if (!bar)
        return;
    CharCliScreens& client = CharCliGetScreens();
    uint32_t value = 0, maximum = 0;
    // The bar runs from 0 to the length of the current step, not over the total count.
    LevelProgressGetFill(client.CharCliGetStat(0), &value, &maximum);
    FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, FrameMsgWord(maximum), nullptr);
    FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgWord(value), nullptr);
    if (withText)
        FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(
                         TextEncodeParams(821, TEXT_PARAM_NUM_FIRST, client.CharCliGetStat(9), 0)),
                     nullptr);
}

void LevelProgressCreate(FrameId frame) {
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    if (FrameId bar =
            FrameCreate(frame, 0x10080, LEVEL_CHILD_BAR, UiCtlProgressProc, nullptr, nullptr)) {
        FrameMouseSetFlags(bar, 17, 0);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_SKIN, FrameMsgWord(4), nullptr);
    }
    // The preference may have been set before this frame existed, and its broadcast would have
    // gone by unheard. Reading it once here brings the tip up to date.
    if (PrefGetScreens().PrefGetFlag(PREF_UNSPENT_ATTRIBUTES))
        LevelProgressShowTip(frame, 1);
    LevelProgressUpdate(frame, true);
    // These broadcasts drive LevelProgressProc from here on: without the registration the fill,
    // the text and the tip would keep their state from creation.
    for (uint32_t msg :
         std::initializer_list<uint32_t>{UI_MSG_ATTRIB_POINTS, UI_MSG_STAT, UI_MSG_PREF_FLAG})
        FrameMsgRegister(frame, msg);
}

// The tip button hangs below a bar in the upper half and above one in the lower half; beside a
// vertical bar it is centred.
void LevelProgressLayout(FrameId frame, const CLevelProgress& level, float w, float h) {
    const FrameId tip = FrameGetChild(frame, LEVEL_CHILD_TIP);
    if (!tip)
        return;
    Vector2 size = FrameGetIdealSizeUnbounded(tip);
    // Along a horizontal bar the tip is at least as wide as the bar: a tip of 120 on a bar of 200
    // becomes 200.
    if (!level.vertical)
        size.x = std::max(size.x, w);
    // Only a tip wider than its horizontal bar is shifted: 250 over a bar of 200 in the right half
    // gets x = -50, so that the right edges meet and it grows to the left. In the left half x is 0
    // and it grows to the right.
    float x = level.vertical ? w / 2 - size.x / 2 : level.right ? w - size.x : 0;
    // Bottom-left corners, y upward: below the bar is under its bottom edge.
    const float y = level.upper ? -1 - size.y : h + 1;
    // The tip keeps one unit of distance. A tip 20 high under a bar in the upper half gets y =
    // -21, so its top edge is at -1; in the lower half it starts at h + 1.
    const Vector2 pos = {x, y};
    FrameSetRect(tip, &pos, &size);
}

}   // namespace

// The icon is drawn into its image list once, at creation. Each content rebuild then adds that
// image again at the size of the client area, so the skill cannot change during the frame's life.
uint32_t GmHudSkillIconProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The frame's parameter slot holds the object. It is null until FRAME_MSG_CREATE fills it, so
    // the cases below that use the object rely on creation having come first.
    auto* icon = static_cast<CSkillIcon*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            icon = new CSkillIcon{UiIconImageListCreate(1, 0), 0};
            *hdr->param = icon;
            icon->index = FrameImgListNewIndex(icon->images);
            // The payload points to the create parameter, which is not a pointer to data but the
            // skill id packed into a pointer; FrameMsgValue unpacks it.
            UiIconDrawSkill(icon->images, icon->index,
                            FrameMsgValue(*static_cast<void* const*>(payload)), 0);
            return 0;
        case FRAME_MSG_DESTROY:
            if (icon->images)
                HandleRelease(icon->images);
            delete icon;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (icon->images)
                FrameContentAddImage(hdr->frameId, &params->clientRect, icon->images, icon->index,
                                     1, nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Sits on top of UiCtlHintProc. A case that ends in break also hands its message to that base,
// while one that returns 0 keeps it; creation, destruction and moves must reach both.
uint32_t HintProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* hint = static_cast<CHint*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            *query->styles |= FRAME_STYLE_POPUP;
            // Names the procedure that FrameMsgCallBase passes messages on to.
            query->baseProc = UiCtlHintProc;
            query->baseFlags = UI_HINT_CLOSE;
            return 0;
        }
        case FRAME_MSG_CREATE:
            hint = new CHint{};
            *hdr->param = hint;
            // The payload is the address of the create parameter, and the parameter is itself a
            // pointer to the hint message, hence the extra dereference.
            HintCreate(frame, hint, *static_cast<const UiMsgHint* const*>(payload));
            break;
        case FRAME_MSG_DESTROY:
            delete hint;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The test for 0 keeps a time given by the sender, and keeps a later decoding notice
            // from showing the hint a second time.
            if (notify->childCode == HINT_CHILD_TEXT &&
                notify->notifyId == CTLTEXTML_NOTIFY_DECODED && hint->displayTime == 0) {
                TArray<char16_t> decoded;
                FrameMsgSend(notify->childId, CTLTEXTML_MSG_GET_DECODED_TEXT, nullptr, &decoded);
                // The time follows from the readable text, so it has to wait for the decoding. An
                // empty result is passed as an empty string instead of the array's pointer.
                hint->displayTime = GmTextGetDisplayTime(decoded.Count() ? decoded.Ptr() : u"");
                // An activation that came before the decoding did nothing, because the time was
                // still 0. Asking the queue now makes up for it; if the entry still waits, its
                // later activation shows it.
                if (QueueEntryIsActive(frame))
                    HintShow(frame, *hint);
            }
            break;
        }
        case FRAME_MSG_MOVED: {
            const RectF rect = FrameGetFrameRect(frame);
            // Compares centres: a hint from x 100 to 500 on a screen 1920 wide has its centre at
            // 300, left of 960, so the icon goes to the left.
            const uint32_t left = (rect.x0 + rect.x1) / 2 < FrameGetScreenSize().x / 2;
            // Moves within one half need no new layout; only a change of side does.
            if (left != hint->left) {
                hint->left = left;
                FrameInvalidateLayout(frame);
            }
            break;
        }
        case FRAME_MSG_LAYOUT: {
            // The base lays out its own parts first; the icon and the text are placed after it, so
            // their positions stand.
            FrameMsgCallBase(hdr, payload, out);
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            HintArrange(frame, *hint, layout->clientW, layout->clientH, nullptr);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            HintArrange(frame, *hint, ideal->availW, ideal->availH, ideal->size);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0) {
                // The fade destroys the frame only at its end, so the frame can still send the
                // notification that follows, and the queue can go on to its next entry meanwhile.
                QueueEntryFadeOut(frame);
                FrameMsgNotify(frame, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
            }
            return 0;
        case NOTIFY_ACTIVATED:
            // With the time still unknown nothing happens here; the decoding case shows the hint
            // later.
            if (hint->displayTime != 0)
                HintShow(frame, *hint);
            return 0;
        case NOTIFY_DISMISSED:
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            // Unlike the timer case this sends no leave notification, since the message itself is
            // the queue's word that the entry is dismissed.
            QueueEntryFadeOut(frame);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The create parameter of NotifyTextProc. Both a null and an empty text are refused by assertion.
struct NotifyTextParam {
    const char16_t* codedText;
};

// Follows the same two-way start as the hint, with activation and decoding in either order, but
// its time comes from the decoded text alone and there is no base class to pass messages on to.
uint32_t NotifyTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* notify = static_cast<CNotifyText*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            const auto* param = *static_cast<const NotifyTextParam* const*>(payload);
            ASSERT_TEXT(param, "msg.createParam");
            ASSERT_TEXT(param->codedText && param->codedText[0],
                        "notifyText.codedText && notifyText.codedText[0]");
            notify = new CNotifyText{};
            *hdr->param = notify;
            // The text is the child with code 0; layout, measuring and the decoding notice all
            // find it by that code.
            const FrameId text = FrameCreate(frame, 0x24300, 0, CtlTextProc,
                                             const_cast<char16_t*>(param->codedText), nullptr);
            ASSERT(text);
            FrameSetTextStyle(text, 8);
            FrameMsgSend(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
            const uint32_t colour = 0xFFF0F0F0;
            FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&colour), nullptr);
            FrameMouseSetFlags(frame, 0, uint32_t(-1));
            // Invisible while it waits; NotifyTextShow fades it in.
            FrameSetOpacity(frame, 0);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete notify;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotify*>(payload);
            // Only the first decoding counts: once the time is set, another notice neither changes
            // it nor shows the text again.
            if (note->childCode == 0 && note->notifyId == CTLTEXT_NOTIFY_DECODED &&
                notify->displayTime == 0) {
                TArray<char16_t> decoded;
                CtlTextGetDecodedText(note->childId, &decoded);
                notify->displayTime = GmTextGetDisplayTime(decoded.Count() ? decoded.Ptr() : u"");
                if (QueueEntryIsActive(frame))
                    NotifyTextShow(frame, notify);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            const Vector2 pos = {0, 0}, size = {layout->clientW, layout->clientH};
            FrameSetRect(FrameGetChild(frame, 0), &pos, &size);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            // The width is limited and the height practically not, so a long text wraps and the
            // frame takes the height that results.
            const Vector2 room = {ideal->availW, 10000};
            *ideal->size = FrameGetIdealSize(FrameGetChild(frame, 0), &room);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0) {
                QueueEntryFadeOut(frame);
                FrameMsgNotify(frame, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
            }
            return 0;
        case NOTIFY_ACTIVATED:
            if (notify->displayTime != 0)
                NotifyTextShow(frame, notify);
            return 0;
        case NOTIFY_DISMISSED:
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            QueueEntryFadeOut(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Covers its client area with one colour. It starts no timer or fade of its own, so its lifetime
// is up to whoever created it.
uint32_t OverlayProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* overlay = static_cast<COverlay*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            // The payload of the flash broadcast: its first word is the colour.
            const auto* words = *static_cast<const uint32_t* const*>(payload);
            // A colour word of 0 is refused along with a null payload.
            ASSERT_TEXT(words && words[0], "msg.createParam");
            FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
            HGrTexture texture = GrTextureCreateSolid(&words[0]);
            // A failure at either step leaves a null material instead of stopping the creation;
            // drawing and destruction both check for it.
            overlay = new COverlay{texture ? HudMaterial(texture) : nullptr};
            if (texture)
                HandleRelease(texture);
            *hdr->param = overlay;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (overlay->material)
                HandleRelease(overlay->material);
            delete overlay;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // One rebuild can cover several layers. Without the bit test the material would also
            // be added when its layer is not being rebuilt.
            if (overlay->material && (params->layers & (1u << LAYER_MATERIAL))) {
                const Vector2 texDims = {1, 1}, texPos = {0, 0};
                FrameContentAddMaterial(hdr->frameId, &params->clientRect, overlay->material,
                                        &texDims, &texPos, LAYER_MATERIAL, nullptr);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// The longer side gives the direction, a square counting as horizontal, and the thickness is 8
// percent of it, at least 4 and otherwise no more than the room. An area of 1000 by 100 gives 1000
// by 80, one of 1000 by 50 keeps 50, and one of 40 by 40 gives 40 by 4.
Vector2 LevelProgressMeasure(float availW, float availH) {
    if (availH <= availW)
        return {availW, std::max(4.f, std::min(availH, 0.08f * availW))};
    return {std::max(4.f, std::min(availW, 0.08f * availH)), availH};
}

// Turns a total count into the part of the current step: with bounds of 2000 and 2600 a count of
// 2300 gives 300 of 600.
void LevelProgressGetFill(uint32_t experience, uint32_t* value, uint32_t* maximum) {
    uint32_t levelStart = 0, levelTerm = 0;
    CharCliGetScreens().CharCliExperienceGetSkillBounds(experience, &levelStart, &levelTerm);
    // This end value means there is no next step to measure against, so the bar is shown full as 1
    // of 1.
    if (levelTerm == 0xFFFFFFFF) {
        *value = *maximum = 1;
        return;
    }
    // The server's count may lie outside the step the tables give for it: clamp it in.
    if (levelTerm < levelStart)
        levelTerm = levelStart;
    // std::clamp needs its low bound not above its high one, which is why the end was raised
    // first. Bounds of 2000 and 1500 become 2000 and 2000, and the result is 0 of 0.
    experience = std::clamp(experience, levelStart, levelTerm);
    *maximum = levelTerm - levelStart;
    *value = experience - levelStart;
}

// The tip is steered through the preference: stat 9 sets it, spent points or the tip's own notice
// clear it, and the preference broadcast then shows or removes the button. Changing the tip
// directly would let the two drift apart.
uint32_t LevelProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* level = static_cast<CLevelProgress*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    PrefScreens& prefs = PrefGetScreens();
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!level, "!obj");
            level = new CLevelProgress{};
            *hdr->param = level;
            LevelProgressCreate(frame);
            return 0;
        case FRAME_MSG_DESTROY:
            delete level;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The notice is passed on to the parent under the same id before the preference is
            // cleared. The tip is not destroyed here; the preference broadcast does that.
            if (notify->childCode == LEVEL_CHILD_TIP && notify->notifyId == FRAME_NOTIFY_EX) {
                FrameMsgNotify(frame, FRAME_NOTIFY_EX, 0, 0);
                prefs.PrefSetFlag(PREF_UNSPENT_ATTRIBUTES, 0);
            } else if (notify->childCode == LEVEL_CHILD_BAR &&
                       notify->notifyId == FRAME_NOTIFY_CLICKED && notify->p1 == 0) {
                // A click on the bar selects the player's own controlled agent, and with the
                // announce key held also calls it as a target. An agent that does not validate is
                // left alone.
                const uint32_t agent = CharCliGetScreens().CharCliAgentGetControlled();
                if (AvValidate(agent)) {
                    AvSelectSetManual(agent);
                    if (GmChatIsAnnounceKeyDown())
                        CharCliCallTarget(2, agent);
                }
            }
            return 0;
        }
        case FRAME_MSG_MOVED: {
            const auto* moved = static_cast<const FrameMsgMoved*>(payload);
            // A bar at y 900 and 10 high in a parent 1080 high has its centre at 905, above 540,
            // and so counts as upper. A centre exactly in the middle counts as lower and left.
            const CLevelProgress now = {moved->h > moved->w,
                                        // y upward: the centre above the middle.
                                        moved->y + moved->h / 2 > moved->parentH / 2,
                                        moved->parentW / 2 < moved->x + moved->w / 2};
            // Only the three answers matter for the tip, so a move that changes none of them costs
            // no new layout.
            if (now.vertical != level->vertical || now.upper != level->upper ||
                now.right != level->right) {
                *level = now;
                FrameInvalidateLayout(frame);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            LevelProgressLayout(frame, *level, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = LevelProgressMeasure(ideal->availW, ideal->availH);
            return 0;
        }
        case UI_MSG_ATTRIB_POINTS:
            // Only zero is handled: points still left do not set the preference, which is the work
            // of stat 9 below.
            if (FrameBroadcastRead<UI_MSG_ATTRIB_POINTS>(payload)->value == 0)
                prefs.PrefSetFlag(PREF_UNSPENT_ATTRIBUTES, 0);
            return 0;
        case UI_MSG_STAT: {
            const uint32_t stat = FrameBroadcastRead<UI_MSG_STAT>(payload);
            // Stat 0 is the count behind the fill. Stat 9 is the number in the bar's text, and its
            // change also turns the tip on.
            if (stat == 0) {
                LevelProgressUpdate(frame, false);
            } else if (stat == 9) {
                LevelProgressUpdate(frame, true);
                prefs.PrefSetFlag(PREF_UNSPENT_ATTRIBUTES, 1);
            }
            return 0;
        }
        case UI_MSG_PREF_FLAG: {
            const PrefMsgWord* change = FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload);
            // Every preference flag change arrives here, so the others are filtered out.
            if (change->pref == PREF_UNSPENT_ATTRIBUTES)
                LevelProgressShowTip(frame, change->value);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Gives code outside this unit the same check that the hint and the notify text use, as the
// original sits in the unnamed namespace.
bool GmHudQueueEntryIsActive(FrameId entry) {
    return QueueEntryIsActive(entry);
}

// Other queue entries end the same way through this: the caller must itself tell the queue when
// the entry leaves by its own timer.
void GmHudQueueEntryFadeOut(FrameId entry) {
    QueueEntryFadeOut(entry);
}
