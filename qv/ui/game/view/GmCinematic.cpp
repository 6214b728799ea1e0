// The cinematic effects frame over the game view: the letterbox bars, the skip button and its
// count, the subtitle line, the title label and a full-view colour that fades to and from black.
// It does nothing by itself: it follows the cinematic client's broadcasts.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/text/Text.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"

namespace {

// Follows the cinematic broadcasts and keeps nearly all its state in its child frames: whether a
// child with a given code exists tells whether that element is up. GmCinematicEffectsProc turns
// each message into a call of a helper that creates, updates or destroys children, and on a layout
// message Arrange places those that exist. The one stored value is the start mode, written by
// OnStart and read by OnEnd to decide whether the title goes too. Bar height comes from
// GmCinematicGetBarHeight, both for the layout here and for the margins given to callers outside.
enum : uint32_t {
    CHILD_BUTTON_SKIP = 0,
    CHILD_IMAGE_BAR_TOP = 1,
    CHILD_IMAGE_BAR_BOTTOM = 2,
    CHILD_OVERLAY = 3,
    CHILD_TITLE = 4,
    CHILD_TEXT_SKIP_COUNT = 5,
    CHILD_SUBTITLE = 6,
};

constexpr uint32_t KEY_TOGGLE_BARS = 66;
constexpr uint32_t KEY_FLAGS = 41;
// Creation style: the frame comes up with the black overlay already opaque, before a start message
// arrives.
constexpr uint32_t STYLE_START_BLACK = 0x1000;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
// Used for the frame's own black overlay; the fade-out broadcast brings its own operation.
constexpr uint32_t TEX_OP_BLEND = 7;
constexpr uint32_t MATERIAL_FLAGS = 0x3e0;

// One per frame, allocated on FRAME_MSG_CREATE, kept in the frame's parameter slot and deleted on
// FRAME_MSG_DESTROY.
struct CCinematicEffects {
    // Zero from creation, so an end that had no start before it also removes the title.
    uint32_t startMode;   // the parameter of the last start: 0 or 1
};

// Measured on the whole screen, not on this frame's client area, so Arrange and
// GmCinematicGetBarMargins agree on the height.
float BarHeight() {
    const Vector2 screen = FrameGetScreenSize();
    return GmCinematicGetBarHeight(screen.x, screen.y);
}

// The top bar stands for the pair: if it exists the bars are up and a repeated call changes
// nothing.
void ShowBars(FrameId frame) {
    if (FrameGetChild(frame, CHILD_IMAGE_BAR_TOP))
        return;
    ASSERT(!FrameGetChild(frame, CHILD_IMAGE_BAR_BOTTOM));
    // Both bars are sent the same material; the reference held here is released only after the
    // loop.
    HGrMaterial material = GrMaterialCreateSolidEx(&BLACK, MATERIAL_FLAGS, 0);
    for (uint32_t code : {CHILD_IMAGE_BAR_TOP, CHILD_IMAGE_BAR_BOTTOM}) {
        const FrameId bar = FrameCreate(frame, 0x100, code, CtlImgProc, nullptr, nullptr);
        if (!bar)
            continue;
        // Depths order the children: overlay -1, title 0, bars 1, and 2 for the skip button, count
        // and subtitle, which lie inside the bars and must be drawn over them.
        FrameSetDepth(bar, 1);
        CtlImgImage image = {material, 1, 1, 0, 0, 1, 1};
        FrameMsgSend(bar, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    }
    if (material)
        HandleRelease(material);
}

void HideBars(FrameId frame) {
    const FrameId top = FrameGetChild(frame, CHILD_IMAGE_BAR_TOP);
    if (!top)
        return;
    FrameDestroy(top);
    if (FrameId bottom = FrameGetChild(frame, CHILD_IMAGE_BAR_BOTTOM))
        FrameDestroy(bottom);
}

void DestroyChild(FrameId frame, uint32_t code) {
    if (FrameId child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// The timer goes with the line, or the time left from an old subtitle would remove the one that
// replaced it.
void RemoveSubtitle(FrameId frame) {
    DestroyChild(frame, CHILD_SUBTITLE);
    FrameKillTimer(frame, 0);
}

// Covers the view with a colour, reusing the overlay if there is one. A positive time fades it in;
// zero, as OnStart passes, makes it opaque at once.
void FadeOverlay(FrameId frame, uint32_t colour, uint32_t texOp, float seconds) {
    FrameId overlay = FrameGetChild(frame, CHILD_OVERLAY);
    if (!overlay) {
        overlay = FrameCreate(frame, 0x80, CHILD_OVERLAY, CtlImgProc, nullptr, nullptr);
        if (!overlay)
            return;
        FrameSetDepth(overlay, -1);
        // A new overlay starts invisible, so it cannot flash at full strength before the fade
        // below sets its opacity.
        FrameSetOpacity(overlay, 0);
    }
    // The colour goes in as a solid texture because GrMaterialCreate takes an operation for each
    // texture, which lets the caller choose how the colour is blended.
    HGrTexture texture = GrTextureCreateSolid(&colour);
    const uint32_t arg = 18;
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &texOp, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0)
                : nullptr;
    if (texture)
        HandleRelease(texture);
    CtlImgImage image = {material, 1, 1, 0, 0, 1, 1};
    FrameMsgSend(overlay, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    if (material)
        HandleRelease(material);
    if (seconds > 0) {
        FrameFade(overlay, 0, 1, seconds, 0);
    } else {
        FrameSetOpacity(overlay, 1);
        FrameFade(overlay, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
    }
}

// The overlay is destroyed when the fade ends, so a later FadeOverlay builds a new one. Without an
// overlay there is nothing to do.
void FadeOverlayOut(FrameId frame, float seconds) {
    if (FrameId overlay = FrameGetChild(frame, CHILD_OVERLAY))
        FrameFade(overlay, 1, 0, seconds, FRAME_FADE_DESTROY_AT_END);
}

void ShowTitle(FrameId frame, const char16_t* title, const char16_t* subtitle, float seconds) {
    LabelRequest request = {title, subtitle, 0, seconds, WHITE};
    LabelShow(frame, CHILD_TITLE, request);
    // The label is looked up again because it may not have been created. Depth 0 puts it over the
    // overlay but under the bars.
    if (FrameId label = FrameGetChild(frame, CHILD_TITLE))
        FrameSetDepth(label, 0);
}

// The key that toggles the bars exists for developers alone. This runs at creation and again when
// the player's flags change.
void RegisterKeys(FrameId frame) {
    if (MissionCliGetScreens().MissionCliIsDeveloper())
        FrameKeyRegister(frame, KEY_TOGGLE_BARS, KEY_FLAGS);
}

// Each child is created only if it is missing, so a second start without an end between them makes
// no duplicates.
void OnStart(FrameId frame, CCinematicEffects* effects, uint32_t mode) {
    if (!FrameGetChild(frame, CHILD_BUTTON_SKIP)) {
        if (FrameId skip = FrameCreate(frame, 0x222100, CHILD_BUTTON_SKIP, UiCtlBtnProc,
                                       const_cast<char16_t*>(TextEncode(755)), nullptr))
            FrameSetDepth(skip, 2);
    }
    if (!FrameGetChild(frame, CHILD_TEXT_SKIP_COUNT)) {
        if (FrameId count =
                FrameCreate(frame, 0x101, CHILD_TEXT_SKIP_COUNT, CtlTextProc, nullptr, nullptr))
            FrameSetDepth(count, 2);
    }
    ShowBars(frame);
    // Mode 0 opens on black with a title; another mode leaves the overlay and title as they are.
    if (mode == 0) {
        FadeOverlay(frame, BLACK, TEX_OP_BLEND, 0);
        ShowTitle(frame, TextEncode(47340), TextEncode(47341), 5000);
    }
    effects->startMode = mode;
}

// Undoes OnStart. Bars, button, count and subtitle vanish at once, while the overlay takes half a
// second to clear.
void OnEnd(FrameId frame, const CCinematicEffects& effects) {
    DestroyChild(frame, CHILD_BUTTON_SKIP);
    DestroyChild(frame, CHILD_TEXT_SKIP_COUNT);
    HideBars(frame);
    RemoveSubtitle(frame);
    FadeOverlayOut(frame, 0.5f);
    // Mode 0 is the one in which OnStart put up a title. After another mode, a title shown by a
    // caption message is left in place.
    if (effects.startMode == 0)
        DestroyChild(frame, CHILD_TITLE);
}

// A new line replaces the old one together with its timer, so at most one subtitle is up.
void OnSubtitle(FrameId frame, const CineMsgText& subtitle) {
    RemoveSubtitle(frame);
    const FrameId text = FrameCreate(frame, 0x100, CHILD_SUBTITLE, CtlTextMlProc, nullptr, nullptr);
    if (!text)
        return;
    FrameSetDepth(text, 2);
    FrameSetTextStyle(text, 11);
    FrameMsgSend(text, CTLTEXTML_MSG_SET_TEXT_EFFECTS, FrameMsgWord(16), nullptr);
    // The line comes from a server's script: one that is no coded text is left out, not decoded.
    if (subtitle.text && TextValidateCoded(subtitle.text))
        FrameMsgSend(text, CTLTEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(subtitle.text),
                     nullptr);
    else if (subtitle.text)
        LogMsg(2, "GmCinematic: subtitle is no coded text");
    // Milliseconds become seconds: 2500 gives 2.5. The timer is set even if the text was left out,
    // so the empty child is removed in the same way.
    FrameSetTimer(frame, 0, float(subtitle.ms) / 1000);
}

// Without the count child, which OnStart makes and OnEnd destroys, the message is ignored. A zero
// first number hides the child but keeps it for the next count.
void OnSkipCount(FrameId frame, const CineMsgNotify& votes) {
    const FrameId count = FrameGetChild(frame, CHILD_TEXT_SKIP_COUNT);
    if (!count)
        return;
    if (!votes.a) {
        FrameShow(count, 0);
        return;
    }
    CtlTextSetCodedText(count, TextEncodeParams(756, TEXT_PARAM_NUM_FIRST, votes.a,
                                                TEXT_PARAM_NUM_FIRST + 1, votes.b, 0));
    FrameShow(count, 1);
}

// Positions are bottom-left corners, y upward: the top bar's bottom edge is at h - bar.
void Arrange(FrameId frame, float w, float h) {
    const float bar = BarHeight();
    const Vector2 barSize = {w, bar};
    if (FrameId top = FrameGetChild(frame, CHILD_IMAGE_BAR_TOP)) {
        const Vector2 pos = {0, h - bar};
        FrameSetRect(top, &pos, &barSize);
    }
    if (FrameId bottom = FrameGetChild(frame, CHILD_IMAGE_BAR_BOTTOM)) {
        const Vector2 pos = {0, 0};
        FrameSetRect(bottom, &pos, &barSize);
    }
    // Top right corner, at the size the button asks for when offered one bar's room.
    if (FrameId skip = FrameGetChild(frame, CHILD_BUTTON_SKIP)) {
        const Vector2 size = FrameGetIdealSize(skip, &barSize);
        const Vector2 pos = {w - size.x, h - size.y};
        FrameSetRect(skip, &pos, &size);
    }
    // Centred in the bottom bar: with a bar of 100 and a text 20 high, its lower edge is at 50 -
    // 10 = 40.
    if (FrameId count = FrameGetChild(frame, CHILD_TEXT_SKIP_COUNT)) {
        const Vector2 size = FrameGetIdealSize(count, &barSize);
        const Vector2 pos = {w / 2 - size.x / 2, bar / 2 - size.y / 2};
        FrameSetRect(count, &pos, &size);
    }
    // Centred in the top bar, with at most four fifths of the width offered. For w 1000, h 800,
    // bar 100 and a line of 300 by 40, the corner is at x 350, y 730, so the line spans 730 to 770
    // within the bar's 700 to 800.
    if (FrameId subtitle = FrameGetChild(frame, CHILD_SUBTITLE)) {
        const Vector2 room = {0.8f * w, bar};
        const Vector2 size = FrameGetIdealSize(subtitle, &room);
        const Vector2 pos = {w / 2 - size.x / 2, h - bar / 2 - size.y / 2};
        FrameSetRect(subtitle, &pos, &size);
    }
    // The overlay takes the full client area, bars included; its lower depth keeps it behind them.
    if (FrameId overlay = FrameGetChild(frame, CHILD_OVERLAY)) {
        const Vector2 pos = {0, 0}, size = {w, h};
        FrameSetRect(overlay, &pos, &size);
    }
}

}   // namespace

// Returns the height of one bar. At 1024 by 768 the picture needs about 553.5, leaving 214.5, so
// each bar is about 107. At 1920 by 800 the remainder is negative and the eighth applies: 100 in
// all, 50 each. At 600 by 1000 the half applies: 500 in all, 250 each.
float GmCinematicGetBarHeight(float w, float h) {
    // The bars frame a 1.85:1 picture, together never more than half the screen nor less than
    // an eighth of it.
    return std::max(std::min(h - w / 1.85f, h / 2), h / 8) / 2;
}

// Depends on the screen size alone, so the margins are the same whether or not the bars are up.
void GmCinematicGetBarMargins(RectF* margins) {
    const float bar = BarHeight();
    *margins = {0, bar, 0, bar};
}

uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The slot holds the record only between create and destroy; the cases that use effects rely
    // on creation having come first.
    auto* effects = static_cast<CCinematicEffects*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            effects = new CCinematicEffects{};
            *hdr->param = effects;
            FrameMouseSetFlags(frame, 0, uint32_t(-1));
            RegisterKeys(frame);
            if (hdr->styles & STYLE_START_BLACK)
                FadeOverlay(frame, BLACK, TEX_OP_BLEND, 0);
            // Registers a whole range, so it relies on the cinematic message ids being
            // consecutive. A message outside it needs its own registration, like the one below.
            for (uint32_t msg = UI_MSG_CINE_NOTIFY; msg <= UI_MSG_CINE_FADE_OUT; ++msg)
                FrameMsgRegister(frame, msg);
            FrameMsgRegister(frame, UI_MSG_MISSION_PLAYER_FLAGS);
            return 0;
        case FRAME_MSG_DESTROY:
            delete effects;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const auto* key = static_cast<const FrameMsgKey*>(payload);
            // Developer status is asked again at the key press, as it may have changed since the
            // key was registered. A key not handled here goes on to FrameDefProc.
            if (key->token != KEY_TOGGLE_BARS || !MissionCliGetScreens().MissionCliIsDeveloper())
                break;
            if (FrameGetChild(frame, CHILD_IMAGE_BAR_TOP))
                HideBars(frame);
            else
                ShowBars(frame);
            return 1;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode == CHILD_BUTTON_SKIP && notify->notifyId == FRAME_NOTIFY_EX) {
                // The button is disabled before the request goes out, so a second click does not
                // ask again.
                FrameEnable(notify->childId, 0);
                CineCliGetScreens().CineCliRequestSkip();
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            Arrange(frame, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = {ideal->availW, ideal->availH};
            return 0;
        }
        // Timer 0 is the one OnSubtitle sets for the current line.
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0)
                RemoveSubtitle(frame);
            return 0;
        case UI_MSG_CINE_NOTIFY:
            OnSkipCount(frame, *FrameBroadcastRead<UI_MSG_CINE_NOTIFY>(payload));
            return 0;
        case UI_MSG_CINE_BEGIN:
            OnStart(frame, effects, FrameBroadcastRead<UI_MSG_CINE_BEGIN>(payload));
            return 0;
        case UI_MSG_CINE_TEXT:
            OnSubtitle(frame, *FrameBroadcastRead<UI_MSG_CINE_TEXT>(payload));
            return 0;
        case UI_MSG_CINE_CAPTION: {
            const CineMsgCaption* title = FrameBroadcastRead<UI_MSG_CINE_CAPTION>(payload);
            ShowTitle(frame, title->title, title->subtitle, float(title->ms) / 1000);
            return 0;
        }
        case UI_MSG_CINE_SHOW_BARS:
            if (FrameBroadcastRead<UI_MSG_CINE_SHOW_BARS>(payload)->shown)
                ShowBars(frame);
            else
                HideBars(frame);
            return 0;
        case UI_MSG_CINE_END:
            OnEnd(frame, *effects);
            return 0;
        // The button stays visible but can no longer be pressed.
        case UI_MSG_CINE_EMPTY_FLAG:
            if (FrameId skip = FrameGetChild(frame, CHILD_BUTTON_SKIP))
                FrameEnable(skip, 0);
            return 0;
        // The names speak of the picture, not the overlay: fading in removes the overlay and
        // fading out brings it up.
        case UI_MSG_CINE_FADE_IN:
            FadeOverlayOut(frame, FrameBroadcastRead<UI_MSG_CINE_FADE_IN>(payload)->seconds);
            return 0;
        case UI_MSG_CINE_FADE_OUT: {
            const CineMsgFadeOut* fade = FrameBroadcastRead<UI_MSG_CINE_FADE_OUT>(payload);
            FadeOverlay(frame, fade->colour, fade->texOp, fade->seconds);
            return 0;
        }
        case UI_MSG_MISSION_PLAYER_FLAGS:
            // Clearing first means a player who is no longer a developer loses the key, and one
            // who still is does not register it twice.
            FrameKeyUnregisterAll(frame);
            RegisterKeys(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
