// The effects stacked over a skill icon. Each class loads its art as an image list on its first
// use and drops it on its last; an instance keeps only what changes (an animation frame, a key, a
// countdown). The animated ones (adrenaline fill, sparkle) run 16 frames a second from a random
// frame and phase each, so that icons side by side do not pulse in step, and redraw only their own
// layer 0.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Rand.h"
#include "engine/controls/CtlProgress.h"
#include "engine/frame/FrameImgList.h"
#include "engine/gr/GrTrans.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/game/Gmclock.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"

namespace {

// Implements a set of frame classes whose procedures share a few helpers. Simple effects keep no
// record and are driven by tables indexed by kind; the others keep a heap record in the frame's
// slot, made on create and deleted on destroy, apart from the duration bar, which leaves its state
// to a child. Messages change the record and invalidate content, and the content rebuild then
// draws from the record and the class's image list. Ticks drive the adrenaline fill, the sparkle
// and the recharge clock, while the placeholder polls on a timer.
constexpr uint32_t LAYER_0 = 0x1;
// LAYER_0 and LAYER_5 are bit masks to test against params->layers; the drawing calls take the
// plain layer number instead, 5 for this one (1 << 5 = 0x20).
constexpr uint32_t LAYER_5 = 0x20;
// Must stay a power of two, because the random first frame is made by masking with this count
// minus 1.
constexpr uint32_t ANIMATION_FRAMES = 16;
constexpr float ANIMATION_FRAME_SECONDS = 1.0f / 16;

// An image list cut from an art page, and how its images draw.
struct SkillFxArt {
    uint32_t fileId;
    uint32_t imgDims[2];
    uint32_t artDims[2];
    uint32_t imageCount;
    uint32_t format, texOp, texArgs;
};

// The caller owns the returned list; here each one goes into a class-wide static that the class's
// release message clears.
HFrameImageList SkillFxArtLoad(const SkillFxArt& art) {
    char16_t path[3];
    BuildArchiveFilePath(art.fileId, path);
    HFrameImageList list = FrameImgListCreate(art.format, art.texOp, art.texArgs, art.imgDims,
                                              art.artDims, path, art.imageCount);
    ASSERT(list);
    return list;
}

// Null when the frame has no slot or no record yet. The procedures call this before they look at
// the message, so on class messages and on create they hold a null pointer and must not use it.
template <typename T>
T* SkillFxRecord(const FrameMsgHdr* hdr) {
    return static_cast<T*>(hdr->param ? *hdr->param : nullptr);
}

// The frame's slot takes ownership of the record; SkillFxRecordDelete must later be called with
// the same T.
template <typename T>
T* SkillFxRecordNew(const FrameMsgHdr* hdr, T* record) {
    *hdr->param = record;
    return record;
}

// Deleting a null record does nothing, and clearing the slot makes later lookups give null instead
// of a freed record.
template <typename T>
void SkillFxRecordDelete(const FrameMsgHdr* hdr) {
    delete SkillFxRecord<T>(hdr);
    *hdr->param = nullptr;
}

// The messages that every effect with a record and an art list answers alike: no background of
// its own, the art made on the class's first use and dropped on its last, a record of T made and
// freed with the frame (ticking when asked). False for any other message.
template <typename T>
bool SkillFxCommonMsg(const FrameMsgHdr* hdr, HFrameImageList* list, const SkillFxArt& art,
                      bool ticks) {
    // True means the message is finished, so the caller must return at once and not pass it to
    // FrameDefProc. The list pointer is the class's static, shared by its instances, and is
    // touched only by the two class messages.
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return true;
        case FRAME_MSG_PROC_FIRST_USE:
            *list = SkillFxArtLoad(art);
            return true;
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(list);
            return true;
        case FRAME_MSG_CREATE:
            // The record is default-constructed, so a T that needs the create parameter has to
            // handle this message before calling here, as the placeholder does.
            SkillFxRecordNew(hdr, new T);
            if (ticks)
                FrameMsgRegister(hdr->frameId, FRAME_MSG_TICK);
            return true;
        case FRAME_MSG_DESTROY:
            SkillFxRecordDelete<T>(hdr);
            return true;
        default:
            return false;
    }
}

// Simple image effects: one image of their list over the whole icon.

enum SkillFxSimple : uint32_t {
    // These values index both s_simple and s_simpleList, so the order must match the table's rows,
    // and a new kind goes before FX_SIMPLE_COUNT with a row of its own.
    FX_CORNER,
    FX_CORNER2,
    FX_COVER,
    FX_OVERLAY_A,
    FX_OVERLAY_B,
    FX_IDLE,
    FX_DROP_TARGET,
    FX_SIMPLE_COUNT,
};

constexpr uint32_t COVER_ART = 122685;
constexpr uint32_t COVER_TEXTURE_FLAGS = 16;
constexpr uint32_t COVER_COLOR = 0x80FFFFFF;

struct SkillFxSimpleClass {
    SkillFxArt art;   // the cover's is a blank list of one image, filled from COVER_ART
    // Which image of the list to draw. FX_CORNER and FX_CORNER2 cut the same art into four 32 x 32
    // images and differ only here: 3 and 1.
    uint32_t image;
};
constexpr SkillFxSimpleClass s_simple[FX_SIMPLE_COUNT] = {
    {{157942, {32, 32}, {64, 64}, 4, 0, 7, 410}, 3},
    {{157942, {32, 32}, {64, 64}, 4, 0, 7, 410}, 1},
    {{COVER_ART, {56, 56}, {0, 0}, 1, 15, 7, 410}, 0},
    {{265557, {56, 56}, {64, 64}, 1, 2, 7, 384}, 0},
    {{144753, {64, 64}, {64, 64}, 1, 21, 14, 0x100180}, 0},
    {{143776, {64, 64}, {64, 64}, 1, 21, 14, 0x100180}, 0},
    {{265562, {56, 56}, {64, 64}, 1, 2, 7, 410}, 0},
};
// One slot per kind, so the two corner classes load and release their lists independently although
// the art is the same.
HFrameImageList s_simpleList[FX_SIMPLE_COUNT];

// Makes an empty one-image list, reserves an image in it and copies the cover texture there. The
// table's art size of 0 x 0 is not read on this path.
HFrameImageList SkillFxCoverLoad(const SkillFxArt& art) {
    HFrameImageList list =
        FrameImgListCreateBlank(art.format, art.texOp, art.texArgs, art.imgDims, art.imageCount);
    ASSERT(list);
    // Drawing asks for image 0 from s_simple, which relies on the first index handed out by a
    // fresh list being 0.
    const uint32_t image = FrameImgListNewIndex(list);
    char16_t path[3];
    BuildArchiveFilePath(COVER_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, COVER_TEXTURE_FLAGS);
    ASSERT(texture);
    const uint32_t origin[2] = {0, 0};
    FrameImgListBlitTexture(list, image, texture, origin, 0, 0);
    // The texture was only the source of the copy; the list is what the caller keeps.
    HandleRelease(texture);
    return list;
}

// Serves all simple kinds. An instance has no record, so there is nothing to free on destroy, and
// all that varies comes from the tables by kind.
uint32_t SkillFxSimpleProc(SkillFxSimple kind, const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_PROC_FIRST_USE:
            s_simpleList[kind] = kind == FX_COVER ? SkillFxCoverLoad(s_simple[kind].art)
                                                  : SkillFxArtLoad(s_simple[kind].art);
            return 0;
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&s_simpleList[kind]);
            return 0;
        case FRAME_MSG_CREATE:
            if (kind == FX_OVERLAY_B)
                FrameContentInvalidate(hdr->frameId);
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // A rebuild may concern other layers only; drawing anyway would add the image where it
            // was not asked for.
            if (!(params->layers & LAYER_0))
                return 0;
            HGrModel model = nullptr;
            // Only the cover asks for its model back, in order to tint it. That handle is then
            // this function's to release; for the other kinds model stays null and the block below
            // is skipped.
            FrameContentAddImage(hdr->frameId, &params->clientRect, s_simpleList[kind],
                                 s_simple[kind].image, 0, kind == FX_COVER ? &model : nullptr);
            if (model) {
                GrModelSetColor(model, COVER_COLOR);
                HandleRelease(model);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// The 16-frame animation of the adrenaline fill and the sparkle: true when the frame moved on.
struct SkillFxAnimation {
    // The mask 15 leaves an even choice of 0 to 15.
    uint32_t frame = RandUnsigned() & (ANIMATION_FRAMES - 1);
    // A random phase within one frame's time, so icons that begin on the same frame still change
    // at different moments.
    float clock = RandFloatRange(0, ANIMATION_FRAME_SECONDS);

    bool Tick(float elapsed) {
        // Moves on by at most one frame a call and drops the overshoot: a 0.5 s gap advances one
        // frame, not eight. The true result tells the caller to redraw.
        clock += elapsed;
        if (clock < ANIMATION_FRAME_SECONDS)
            return false;
        frame = (frame + 1) % ANIMATION_FRAMES;
        clock = 0;
        return true;
    }
};

// Adrenaline fill

constexpr SkillFxArt ADRENALINE_ART = {143772, {64, 64}, {256, 256}, 16, 15, 13, 394};
constexpr float ADRENALINE_BLINK_START = 4;   // seconds before the countdown's end
HFrameImageList s_adrenalineList;

struct CSkillFxAdrenaline {
    // Filled share from 0 to 1; the message handler clamps it before storing.
    float fraction = 1;
    SkillFxAnimation animation;
    // Infinity means no countdown: taking time off leaves it infinite, and it can never fall to a
    // finite threshold, so the blink code stays idle.
    float timer = std::numeric_limits<float>::infinity();
    // The timer value at or below which the next toggle happens; it is moved down after each
    // toggle.
    float blinkThreshold = 0;
    // 1 draws the whole icon as empty, 0 draws the real fraction.
    uint32_t blink = 0;
};

// The blinks start at the threshold and come quicker as the countdown runs out; at its end the
// fill stays blinked out.
void SkillFxAdrenalineTick(FrameId frame, CSkillFxAdrenaline* fill, float elapsed) {
    if (fill->animation.Tick(elapsed))
        FrameContentInvalidateLayers(frame, LAYER_0);
    // Also covers a countdown that has already ended, so blink keeps its last value until a new
    // blink message resets it.
    if (!(fill->timer > 0))
        return;
    fill->timer -= elapsed;
    if (fill->timer <= 0) {
        fill->blink = 1;
        FrameContentInvalidateLayers(frame, LAYER_0);
    } else if (fill->timer <= fill->blinkThreshold) {
        fill->blink ^= 1;
        // The gap to the next toggle is an eighth of the time left, held between 1/16 s and 1/3 s.
        // At 4 s left the eighth is 0.5, cut to 1/3, so the next toggle is at about 3.67; at 1 s
        // it is 0.125; at 0.3 s it is raised to 0.0625.
        const float step = std::max(fill->timer * 0.125f, 0.0625f);
        // Counted from the current timer, not the old threshold, so a long tick causes one toggle
        // and not a burst. The floor of 0 leaves the end to the branch above.
        fill->blinkThreshold = std::max(0.0f, fill->timer - std::min(step, 1.0f / 3));
        FrameContentInvalidateLayers(frame, LAYER_0);
    }
}

// The fill's top edge stretches the animation frame's first texel row over the empty part; the
// filled part below shows the frame's rows in proportion.
void SkillFxAdrenalineDraw(FrameId frame, const CSkillFxAdrenaline& fill, const RectF& rect) {
    Vector2 texDims, texPos;
    HGrMaterial material =
        FrameImgListGetImage(s_adrenalineList, fill.animation.frame, &texDims, &texPos);
    // y grows upwards here, with rect.y0 at the bottom. For a rectangle from 0 to 56 and a
    // fraction of 0.25 the split is at 14: filled from 0 to 14, empty from 14 to 56. Blinked out,
    // the split drops to the bottom and the filled part is skipped.
    const float split = fill.blink ? rect.y0 : rect.y0 + (rect.y1 - rect.y0) * fill.fraction;
    if (split < rect.y1) {
        const RectF empty = {rect.x0, split, rect.x1, rect.y1};
        // A texture window of zero height makes one row cover the whole area.
        const Vector2 row = {texDims.x, 0};
        FrameContentAddMaterial(frame, &empty, material, &row, &texPos, 0, nullptr);
    }
    if (split > rect.y0) {
        const RectF filled = {rect.x0, rect.y0, rect.x1, split};
        // The texture height is cut by the same fraction as the rectangle, so the picture is
        // uncovered rather than squeezed as the fill changes.
        const Vector2 part = {texDims.x, texDims.y * fill.fraction};
        FrameContentAddMaterial(frame, &filled, material, &part, &texPos, 0, nullptr);
    }
    // FrameImgListGetImage handed over a reference, which has to be given back after both parts
    // have been added.
    HandleReleaseSafe(material);
}

// Duration bar

constexpr uint32_t DURATION_CHILD_BAR = 0;
constexpr uint32_t DURATION_BAR_STYLES = 0x100;
constexpr float DURATION_BAR_WIDTH = 0.85f;    // of the icon
constexpr float DURATION_BAR_BOTTOM = 0.04f;   // of the icon's height, in whole pixels

void SkillFxDurationLayout(FrameId frame, float width, float height) {
    const FrameId bar = FrameGetChild(frame, DURATION_CHILD_BAR);
    ASSERT(bar);
    const float unitsPerPixel = FrameGetUnitsPerPixel();
    const float barWidth = DURATION_BAR_WIDTH * width;
    const Vector2 room = {barWidth, height};
    // Centres the bar and rounds its offset down to whole pixels. A 56 x 56 icon gives a width of
    // 47.6 and x = 4.2; the offset is 2.24, which becomes 2 at one unit per pixel and 1.6 at 0.8
    // units per pixel.
    const Vector2 pos = {0.5f * width - 0.5f * barWidth,
                         std::floor(DURATION_BAR_BOTTOM * height / unitsPerPixel) * unitsPerPixel};
    // The width is imposed, while the height is whatever the bar wants within that room.
    const Vector2 size = {barWidth, FrameGetIdealSize(bar, &room).y};
    FrameSetRect(bar, &pos, &size);
}

void SkillFxDurationSet(FrameId frame, const GmSkillFxTimes& times) {
    const FrameId bar = FrameGetChild(frame, DURATION_CHILD_BAR);
    ASSERT(bar);
    // Read back from the bar, so value and rate are in the bar's own units whatever maximum it was
    // given.
    uint32_t maximum = 0;
    FrameMsgSend(bar, CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
    uint32_t value = 0;
    float rate = 0;
    // Must be tested before the division: an endless effect shows a full bar with rate 0, where
    // the branch below would give it a falling rate or, with an infinite total, no usable share.
    if (std::isinf(times.remaining))
        value = maximum;
    else if (times.total > 0) {
        const float share = std::clamp(times.remaining / times.total, 0.0f, 1.0f);
        value = uint32_t(std::floor(share * float(maximum)));
        // The bar drains by itself at this rate and reaches 0 when the time is up. With a maximum
        // of 1000, 15 s left of 60 gives a value of 250 and a rate of about -16.67 a second, which
        // lasts 15 s.
        rate = -(float(maximum) / times.total);
    }
    // Both are sent every time; with a total of 0 they are both 0, which also stops a drain left
    // over from an earlier setting.
    FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgWord(value), nullptr);
    FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC, &rate, nullptr);
}

// Key label

constexpr SkillFxArt KEY_ART = {143032, {24, 24}, {128, 128}, 22, 17, 7, 10};
HFrameImageList s_keyList;

struct CSkillFxKey {
    uint32_t key = GM_SKILL_FX_KEY_NONE;
};

// Download placeholder

constexpr SkillFxArt PLACEHOLDER_ART = {257172, {56, 56}, {64, 64}, 1, 19, 7, 410};
constexpr uint32_t PLACEHOLDER_TIMER = 0;
HFrameImageList s_placeholderList;

struct CSkillFxPlaceholder {
    // The file being waited for; create asserts that it is nonzero. It has no default value, so
    // the record must be made with one.
    uint32_t m_pendingFileId;
};

// Sparkle

constexpr SkillFxArt SPARKLE_ART = {143774, {64, 64}, {256, 256}, 16, 21, 14, 0x100180};
HFrameImageList s_sparkleList;

struct CSkillFxSparkle {
    SkillFxAnimation animation;
};

// Recharge clock

struct CSkillFxClock {
    Gmclock clock{0};
    HGrModel model = nullptr;
};

void SkillFxClockSet(FrameId frame, CSkillFxClock* clock, const GmSkillFxTimes& times) {
    // A total of 20 with 5 remaining gives 15 elapsed. The negated test below catches both a
    // remaining time above the total and the NaN that two infinite times produce, and starts the
    // clock at 0.
    float elapsed = times.total - times.remaining;
    if (!(elapsed >= 0) || times.remaining == times.total)
        elapsed = 0;
    // The minimum matters when the remaining time is negative, which would put the elapsed time
    // past the total.
    GmclockSetTimes(&clock->clock, std::min(elapsed, times.total), times.total);
    // Ticks begin here and not on create, so a clock that has not been set costs nothing per tick.
    FrameMsgRegister(frame, FRAME_MSG_TICK);
}

void SkillFxClockTick(FrameId frame, CSkillFxClock* clock, float elapsed) {
    if (GmclockAdvance(&clock->clock, elapsed))
        return;
    // Unregisters before telling the parent, because the parent may answer by setting the clock
    // again; in the other order its new registration would be undone. The record is not used after
    // the notification, so the parent may also destroy the frame.
    FrameMsgUnregister(frame, FRAME_MSG_TICK);
    FrameMsgNotify(frame, GM_SKILL_FX_CLOCK_NOTIFY_DONE, 0, 0);
}

// Requirement marks

constexpr SkillFxArt PROVIDED_COMBO_ART = {164476, {32, 32}, {128, 64}, 6, 0, 7, 410};
constexpr SkillFxArt REQUIRED_COMBO_ART = {164477, {32, 32}, {128, 64}, 6, 0, 7, 410};
constexpr SkillFxArt REQUIRED_WEAPON_ART = {158160, {21, 64}, {128, 128}, 9, 19, 7, 410};
constexpr SkillFxArt REQUIREMENTS_FAILED_ART = {158162, {56, 56}, {64, 64}, 1, 0, 7, 410};
HFrameImageList sm_providedComboLinkImageList;
HFrameImageList sm_requiredComboLinkImageList;
HFrameImageList sm_requiredWeaponTypeImageList;
HFrameImageList sm_requirementsFailedImageList;

// The images of each mark by its value.
constexpr uint32_t s_providedComboImage[] = {3, 0, 1, 2, 4, 5};
// One entry shorter than the provided table, so each has its own bounds assert when drawn.
constexpr uint32_t s_requiredComboImage[] = {3, 0, 1, 2, 4};
constexpr uint32_t s_requiredWeaponImage[SKILL_STIPULATIONS_WEAPON_TYPES] = {3, 0, 4, 2, 5,
                                                                             7, 8, 6, 1};
// On a 56-unit icon this is 32, the combo images' own size, so they are drawn unscaled there.
constexpr float STIPULATIONS_CORNER = 4.0f / 7;   // of the icon's side

// Compares field by field; the set message uses the result to skip a redraw and to tell its sender
// whether anything changed.
bool SkillFxStipulationsEqual(const GmSkillStipulations& a, const GmSkillStipulations& b) {
    return a.providedComboLink == b.providedComboLink &&
           a.requiredComboLink == b.requiredComboLink &&
           a.requiredWeaponType == b.requiredWeaponType &&
           a.requirementsFailed == b.requirementsFailed;
}

void SkillFxStipulationsDraw(FrameId frame, const GmSkillStipulations& marks,
                             const FrameContentLayersParams& params) {
    const RectF& rect = params.clientRect;
    // The failed mark lies over the whole icon on layer 0, the others on layer 5. The two are
    // checked apart because a rebuild may ask for just one of them.
    if ((params.layers & LAYER_0) && marks.requirementsFailed)
        FrameContentAddImage(frame, &rect, sm_requirementsFailedImageList, 0, 0, nullptr);
    if (!(params.layers & LAYER_5))
        return;
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0, k = STIPULATIONS_CORNER;
    if (marks.providedComboLink != SKILL_STIPULATIONS_COMBO_NONE) {
        // Combo values are checked here, when drawn, while the weapon type is checked when it is
        // set.
        ASSERT(marks.providedComboLink < std::size(s_providedComboImage));
        const RectF corner = {rect.x1 - k * w, rect.y1 - k * h, rect.x1, rect.y1};
        FrameContentAddImage(frame, &corner, sm_providedComboLinkImageList,
                             s_providedComboImage[marks.providedComboLink], 5, nullptr);
    }
    // SKILL_STIPULATIONS_WEAPON_TYPES is one past the last type and stands for none. Weapon and
    // required combo both use the left side, so a weapon hides the combo mark.
    if (marks.requiredWeaponType != SKILL_STIPULATIONS_WEAPON_TYPES) {
        // Keeps the weapon image's shape of 21 x 64: on a 56 x 56 icon the strip is 21 wide and 64
        // high, so it extends 8 past the icon's y0 edge.
        const RectF strip = {0, rect.y1 - 8 * h / 7, 0.375f * w, rect.y1};
        FrameContentAddImage(frame, &strip, sm_requiredWeaponTypeImageList,
                             s_requiredWeaponImage[marks.requiredWeaponType], 5, nullptr);
    } else if (marks.requiredComboLink != SKILL_STIPULATIONS_COMBO_NONE) {
        ASSERT(marks.requiredComboLink < std::size(s_requiredComboImage));
        const RectF corner = {0, rect.y1 - k * h, k * w, rect.y1};
        FrameContentAddImage(frame, &corner, sm_requiredComboLinkImageList,
                             s_requiredComboImage[marks.requiredComboLink], 5, nullptr);
    }
}

}   // namespace

// This and the six procedures after it differ only in the kind they pass; separate functions give
// each effect its own frame class, with its own first use and release.
uint32_t GmCtlSkillFxCornerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_CORNER, hdr, payload, out);
}

uint32_t GmCtlSkillFxCorner2Proc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_CORNER2, hdr, payload, out);
}

uint32_t GmCtlSkillFxCoverProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_COVER, hdr, payload, out);
}

uint32_t GmCtlSkillFxOverlayAProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_OVERLAY_A, hdr, payload, out);
}

uint32_t GmCtlSkillFxOverlayBProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_OVERLAY_B, hdr, payload, out);
}

uint32_t GmCtlSkillFxIdleProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_IDLE, hdr, payload, out);
}

uint32_t GmCtlSkillFxDropTargetProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return SkillFxSimpleProc(FX_DROP_TARGET, hdr, payload, out);
}

uint32_t GmCtlSkillFxAdrenalineProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* fill = SkillFxRecord<CSkillFxAdrenaline>(hdr);
    // Create, destroy and the class messages end here, so the cases below can count on fill being
    // set.
    if (SkillFxCommonMsg<CSkillFxAdrenaline>(hdr, &s_adrenalineList, ADRENALINE_ART, true))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & LAYER_0)
                SkillFxAdrenalineDraw(hdr->frameId, *fill, params->clientRect);
            return 0;
        }
        case FRAME_MSG_TICK:
            SkillFxAdrenalineTick(hdr->frameId, fill,
                                  static_cast<const FrameMsgTick*>(payload)->dt);
            return 0;
        case GM_SKILL_FX_ADRENALINE_MSG_FRACTION: {
            const float fraction = std::clamp(*static_cast<const float*>(payload), 0.0f, 1.0f);
            // An unchanged fraction asks for no redraw, so it can be sent repeatedly at little
            // cost.
            if (fraction != fill->fraction) {
                fill->fraction = fraction;
                FrameContentInvalidateLayers(hdr->frameId, LAYER_0);
            }
            return 0;
        }
        case GM_SKILL_FX_ADRENALINE_MSG_BLINK:
            fill->timer = std::max(*static_cast<const float*>(payload), 0.0f);
            // A countdown longer than 4 s waits until 4 s are left before the first toggle, while
            // one of 2 s toggles on the next tick. A payload of 0 or less leaves the timer at 0,
            // which ends any countdown with the fill shown.
            fill->blinkThreshold = std::min(fill->timer, ADRENALINE_BLINK_START);
            fill->blink = 0;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmCtlSkillFxDurationProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            const FrameId bar = FrameCreate(hdr->frameId, DURATION_BAR_STYLES, DURATION_CHILD_BAR,
                                            UiCtlProgressSmoothProc, nullptr, nullptr);
            ASSERT(bar);
            // The maximum goes in before any value, since SkillFxDurationSet later scales its
            // shares by it.
            FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_MAXIMUM,
                         FrameMsgWord(GM_SKILL_FX_DURATION_MAXIMUM), nullptr);
            FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgWord(0), nullptr);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            SkillFxDurationLayout(hdr->frameId, layout->clientW, layout->clientH);
            return 0;
        }
        case GM_SKILL_FX_DURATION_MSG_COLOR:
            FrameMsgSend(FrameGetChild(hdr->frameId, DURATION_CHILD_BAR),
                         UI_PROGRESS_SMOOTH_MSG_COLOR, payload, nullptr);
            return 0;
        case GM_SKILL_FX_DURATION_MSG_TIMES:
            SkillFxDurationSet(hdr->frameId, *static_cast<const GmSkillFxTimes*>(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Maps a key code to one of the 22 label images: 49 to 57 and 96 to 104 both give 0 to 8, 48 and
// 95 give 9, and 32 to 43 give 10 to 21. Code 50 gives 1 and code 32 gives 10. Other codes give
// -1, for which the label draws nothing.
int32_t GmSkillFxKeyImage(uint32_t key) {
    if (key >= 49 && key <= 57)
        return int32_t(key - 49);
    if (key >= 96 && key <= 104)
        return int32_t(key - 96);
    if (key == 48 || key == 95)
        return 9;
    if (key >= 32 && key <= 43)
        return int32_t(key - 22);
    return -1;
}

uint32_t GmCtlSkillFxKeyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* label = SkillFxRecord<CSkillFxKey>(hdr);
    if (SkillFxCommonMsg<CSkillFxKey>(hdr, &s_keyList, KEY_ART, false))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            *query->size = {std::min(query->availW, GM_SKILL_FX_KEY_SIZE),
                            std::min(query->availH, GM_SKILL_FX_KEY_SIZE)};
            return 0;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const int32_t image = GmSkillFxKeyImage(label->key);
            if ((params->layers & LAYER_0) && image >= 0)
                FrameContentAddImage(hdr->frameId, &params->clientRect, s_keyList, uint32_t(image),
                                     0, nullptr);
            return 0;
        }
        case GM_SKILL_FX_KEY_MSG_SET: {
            const uint32_t key = FrameMsgValue(payload);
            ASSERT_TEXT(key <= GM_SKILL_FX_KEYS, "key <= KEYS");
            // Setting the same key again keeps the label as drawn.
            if (key != label->key) {
                label->key = key;
                FrameContentInvalidate(hdr->frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmCtlSkillFxPlaceholderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* placeholder = SkillFxRecord<CSkillFxPlaceholder>(hdr);
    // Its record is made from the create parameter, below.
    if (hdr->msgId != FRAME_MSG_CREATE &&
        SkillFxCommonMsg<CSkillFxPlaceholder>(hdr, &s_placeholderList, PLACEHOLDER_ART, false))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The create parameter carries the file id as the pointer's value itself, not as an
            // address to read from.
            const auto fileId = uint32_t(uintptr_t(*static_cast<void**>(payload)));
            ASSERT_TEXT(fileId, "m_pendingFileId");
            SkillFxRecordNew(hdr, new CSkillFxPlaceholder{fileId});
            FrameSetTimer(hdr->frameId, PLACEHOLDER_TIMER, GM_SKILL_FX_PLACEHOLDER_POLL);
            return 0;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & LAYER_0)
                FrameContentAddImage(hdr->frameId, &params->clientRect, s_placeholderList, 0, 0,
                                     nullptr);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code != PLACEHOLDER_TIMER)
                return 0;
            // The timer is armed again only while the file is missing. Once it exists the frame
            // fades out and is destroyed at the end of the fade, so polling stops by itself.
            if (FileIdExists(nullptr, placeholder->m_pendingFileId, 0))
                FrameFade(hdr->frameId, 1, 0, GM_SKILL_FX_PLACEHOLDER_FADE,
                          FRAME_FADE_DESTROY_AT_END);
            else
                FrameSetTimer(hdr->frameId, PLACEHOLDER_TIMER, GM_SKILL_FX_PLACEHOLDER_POLL);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmCtlSkillFxSparkleProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* sparkle = SkillFxRecord<CSkillFxSparkle>(hdr);
    if (SkillFxCommonMsg<CSkillFxSparkle>(hdr, &s_sparkleList, SPARKLE_ART, true))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & LAYER_0)
                FrameContentAddImage(hdr->frameId, &params->clientRect, s_sparkleList,
                                     sparkle->animation.frame, 0, nullptr);
            return 0;
        }
        case FRAME_MSG_TICK:
            // The random frame and phase come from the record's default construction; here a
            // redraw is asked for only when the frame number moved on.
            if (sparkle->animation.Tick(static_cast<const FrameMsgTick*>(payload)->dt))
                FrameContentInvalidateLayers(hdr->frameId, LAYER_0);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmCtlSkillFxClockProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* clock = SkillFxRecord<CSkillFxClock>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            clock = SkillFxRecordNew(hdr, new CSkillFxClock);
            // Built in a unit square, so the model does not depend on the icon's size; the rebuild
            // case scales it to the client area.
            clock->model = GmclockCreateModel(&clock->clock, {0, 0, 1, 1});
            return 0;
        case FRAME_MSG_DESTROY:
            // Only the model needs the null check, as deleting a null record does nothing. It must
            // be released first, because the handle is stored in the record.
            if (clock)
                HandleRelease(clock->model);
            SkillFxRecordDelete<CSkillFxClock>(hdr);
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (!(params->layers & LAYER_0))
                return 0;
            FrameContentAddModels(hdr->frameId, 1, &clock->model, 0);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            // The scale is set on each rebuild of layer 0: a 56 x 56 client area stretches the
            // unit square to 56 by 56.
            GrTransformScale(GR_TRANSFORM_WORLD, {params->clientSize.x, params->clientSize.y, 1});
            GrModelSetTransform(clock->model, 0);
            return 0;
        }
        case FRAME_MSG_TICK:
            SkillFxClockTick(hdr->frameId, clock, static_cast<const FrameMsgTick*>(payload)->dt);
            return 0;
        case GM_SKILL_FX_CLOCK_MSG_SET:
            SkillFxClockSet(hdr->frameId, clock, *static_cast<const GmSkillFxTimes*>(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmCtlSkillFxStipulationsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* marks = SkillFxRecord<GmSkillStipulations>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_PROC_FIRST_USE:
            sm_providedComboLinkImageList = SkillFxArtLoad(PROVIDED_COMBO_ART);
            sm_requiredComboLinkImageList = SkillFxArtLoad(REQUIRED_COMBO_ART);
            sm_requiredWeaponTypeImageList = SkillFxArtLoad(REQUIRED_WEAPON_ART);
            sm_requirementsFailedImageList = SkillFxArtLoad(REQUIREMENTS_FAILED_ART);
            return 0;
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&sm_providedComboLinkImageList);
            HandleReleaseAndClear(&sm_requiredComboLinkImageList);
            HandleReleaseAndClear(&sm_requiredWeaponTypeImageList);
            HandleReleaseAndClear(&sm_requirementsFailedImageList);
            return 0;
        case FRAME_MSG_CREATE:
            // Starts with no combo and no weapon mark but with the failed mark on, so the icon
            // shows as failed until the first set message says otherwise.
            SkillFxRecordNew(hdr, new GmSkillStipulations{SKILL_STIPULATIONS_COMBO_NONE,
                                                          SKILL_STIPULATIONS_COMBO_NONE,
                                                          SKILL_STIPULATIONS_WEAPON_TYPES, 1});
            return 0;
        case FRAME_MSG_DESTROY:
            SkillFxRecordDelete<GmSkillStipulations>(hdr);
            return 0;
        case FRAME_MSG_CONTENT_REBUILD:
            SkillFxStipulationsDraw(hdr->frameId, *marks,
                                    *static_cast<const FrameContentLayersParams*>(payload));
            return 0;
        // Needs a valid out pointer, unlike the set message, where the reply is optional.
        case GM_SKILL_FX_STIPULATIONS_MSG_FAILED:
            *static_cast<uint32_t*>(out) = marks->requirementsFailed;
            return 0;
        case GM_SKILL_FX_STIPULATIONS_MSG_SET: {
            const auto& set = *static_cast<const GmSkillStipulations*>(payload);
            ASSERT_TEXT(set.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES,
                        "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
            const bool changed = !SkillFxStipulationsEqual(set, *marks);
            if (changed) {
                *marks = set;
                // Invalidates the whole content, because the change may concern the failed mark on
                // layer 0 as well as the marks on layer 5.
                FrameContentInvalidate(hdr->frameId);
            }
            if (out)
                *static_cast<uint32_t*>(out) = changed ? 1 : 0;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
