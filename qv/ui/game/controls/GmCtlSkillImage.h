// qv/ui/game/controls/GmCtlSkillImage.h: the skill icon's effects: the frames stacked over a skill
// image (highlights, adrenaline fill, duration bar, cover, overlays, key label, download
// placeholder, sparkle, recharge clock, requirement marks, drop-target mark) and the capture
// flash. Game view thread. Each is a frame class procedure; the skill image creates them as its
// children and drives them with the messages below. Shared art lives from a class's first use to
// its last.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"

struct TextureCache;

// The skill icons' shared texture cache, counted by its users (the skill image class and the
// Game frame): the first acquire makes it, the last release destroys it. A preload loads icon
// files without holding them; a trim keeps the 100 most recent unheld ones.
constexpr uint32_t SKILL_IMAGE_ICON_CACHE_KEEP = 100;
void SkillImageAcquireIconCache();
void SkillImageReleaseIconCache();
void SkillImageTrimIconCache();
void SkillImagePreloadIcons(uint32_t count, const uint32_t* fileIds);
// The cache while it has users, else null (tests).
const TextureCache* SkillImageGetIconCache();
// A two-triangle quad over rect in the plane z = 0 showing the texture window texPos + texDims of
// material (v downward), render group 6. The caller keeps its material and owns the model.
HGrModel SkillImageCreateQuadModel(const RectF& rect, HGrMaterial material, const Vector2& texPos,
                                   const Vector2& texDims);

// Corner highlight (image 3 of the corner art) and its second form (image 1).
uint32_t GmCtlSkillFxCornerProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlSkillFxCorner2Proc(const FrameMsgHdr* hdr, void* payload, void* out);
// Half-transparent cover, overlays A and B, the idle overlay and the drop-target mark.
uint32_t GmCtlSkillFxCoverProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlSkillFxOverlayAProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlSkillFxOverlayBProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlSkillFxIdleProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlSkillFxDropTargetProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Adrenaline fill: a 16-frame animation filled from the bottom by a fraction, blinking as a
// countdown runs out.
enum : uint32_t {
    GM_SKILL_FX_ADRENALINE_MSG_FRACTION = 70,   // const float*, clamped to 0..1
    GM_SKILL_FX_ADRENALINE_MSG_BLINK = 71,      // const float* seconds of countdown
};
uint32_t GmCtlSkillFxAdrenalineProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Duration bar: a bar along the icon's bottom that drains as an effect runs out.
enum : uint32_t {
    GM_SKILL_FX_DURATION_MSG_COLOR = 70,   // FrameMsgWord ARGB
    GM_SKILL_FX_DURATION_MSG_TIMES = 71,   // const GmSkillFxTimes*
};
// Seconds; remaining +infinity keeps the bar full, total 0 empties it.
struct GmSkillFxTimes {
    float remaining;
    float total;
};
constexpr uint32_t GM_SKILL_FX_DURATION_MAXIMUM = 10000;
uint32_t GmCtlSkillFxDurationProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Key label: the label of a key code in the icon's corner; codes without a label draw nothing.
constexpr uint32_t GM_SKILL_FX_KEY_NONE = 117;
constexpr uint32_t GM_SKILL_FX_KEYS = 117;         // the highest code
constexpr uint32_t GM_SKILL_FX_KEY_MSG_SET = 70;   // FrameMsgWord key code <= GM_SKILL_FX_KEYS
constexpr float GM_SKILL_FX_KEY_SIZE = 24;
uint32_t GmCtlSkillFxKeyProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The image of a key code's label, or -1 for none.
int32_t GmSkillFxKeyImage(uint32_t key);

// Download placeholder: create parameter the pending icon file id (nonzero, the pointer's value);
// looks for the file each second and fades out once it has arrived.
constexpr float GM_SKILL_FX_PLACEHOLDER_POLL = 1.0f;
constexpr float GM_SKILL_FX_PLACEHOLDER_FADE = 1.5f;
uint32_t GmCtlSkillFxPlaceholderProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Sparkle: a 16-frame animation over the icon.
uint32_t GmCtlSkillFxSparkleProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Recharge clock: message 70 starts it with const GmSkillFxTimes*; it notifies its parent
// GM_SKILL_FX_CLOCK_NOTIFY_DONE when its time is up.
constexpr uint32_t GM_SKILL_FX_CLOCK_MSG_SET = 70;
constexpr uint32_t GM_SKILL_FX_CLOCK_NOTIFY_DONE = 6;
uint32_t GmCtlSkillFxClockProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Requirement marks: the combo the skill provides (P), the combo (C) or weapon (W) it requires and
// whether a requirement failed (F).
constexpr uint32_t SKILL_STIPULATIONS_COMBO_NONE = 6;
constexpr uint32_t SKILL_STIPULATIONS_WEAPON_TYPES = 9;   // also "none"
struct GmSkillStipulations {
    uint32_t providedComboLink;
    uint32_t requiredComboLink;
    uint32_t requiredWeaponType;
    uint32_t requirementsFailed;
};
enum : uint32_t {
    GM_SKILL_FX_STIPULATIONS_MSG_FAILED = 70,   // out: u32* F
    GM_SKILL_FX_STIPULATIONS_MSG_SET = 71,      // const GmSkillStipulations*; out: u32* changed
};
uint32_t GmCtlSkillFxStipulationsProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The capture flash: spins for three seconds over its parent and then destroys itself.
uint32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Its opacity elapsed seconds after it began (0..1).
float SkillCaptureOpacity(float elapsed);
