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

// The skill image: a skill's icon in the frame art of its type, with the effects below stacked
// over it as children. Its owner drives it with the messages below; with the warn style it follows
// the target, the combo states and the weapon and shows only the requirements that fail.
enum : uint32_t {
    GM_CTL_SKILL_IMAGE_STYLE_EFFECT = 0x1000,   // the effects row's frame art and bar colour
    GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000,
};
enum : uint32_t {
    GM_SKILL_IMAGE_MSG_CAPTURE = 70,      // the capture flash
    GM_SKILL_IMAGE_MSG_GET_MODEL = 71,    // out: GmSkillImageModel* (the caller owns the clone)
    GM_SKILL_IMAGE_MSG_SET_AGENT = 72,    // FrameMsgWord agent whose weapon and target count
    GM_SKILL_IMAGE_MSG_ADRENALINE = 73,   // const GmSkillImageAdrenaline* or null (none)
    GM_SKILL_IMAGE_MSG_ADRENALINE_BLINK = 74,   // const float* seconds
    GM_SKILL_IMAGE_MSG_CORNER = 75,             // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_DESATURATE = 76,         // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_DURATION = 77,           // const GmSkillFxTimes* or null (none)
    GM_SKILL_IMAGE_MSG_COVER = 78,              // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_OVERLAY_A = 79,          // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_KEY = 80,                // FrameMsgWord key code, GM_SKILL_FX_KEY_NONE none
    GM_SKILL_IMAGE_MSG_OVERLAY_B = 81,          // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_SPARKLE = 82,            // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_CORNER2 = 83,            // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_CLOCK = 84,              // const GmSkillFxTimes* or null (none)
    GM_SKILL_IMAGE_MSG_DROP_TARGET = 85,        // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_IDLE = 86,               // FrameMsgWord flag
    GM_SKILL_IMAGE_MSG_SET_SKILL = 87,          // FrameMsgWord skill < CONST_SKILLS, 0 none
};
// The effects' child codes.
enum : uint32_t {
    GM_SKILL_IMAGE_CHILD_CORNER,
    GM_SKILL_IMAGE_CHILD_ADRENALINE,
    GM_SKILL_IMAGE_CHILD_CAPTURE,
    GM_SKILL_IMAGE_CHILD_DURATION,
    GM_SKILL_IMAGE_CHILD_COVER,
    GM_SKILL_IMAGE_CHILD_OVERLAY_A,
    GM_SKILL_IMAGE_CHILD_KEY,
    GM_SKILL_IMAGE_CHILD_PLACEHOLDER,
    GM_SKILL_IMAGE_CHILD_OVERLAY_B,
    GM_SKILL_IMAGE_CHILD_SPARKLE,
    GM_SKILL_IMAGE_CHILD_CORNER2,
    GM_SKILL_IMAGE_CHILD_IDLE,
    GM_SKILL_IMAGE_CHILD_CLOCK,
    GM_SKILL_IMAGE_CHILD_STIPULATIONS,
    GM_SKILL_IMAGE_CHILD_DROP_TARGET,
    GM_SKILL_IMAGE_CHILDREN,
};
struct GmSkillImageAdrenaline {
    uint32_t current;
    uint32_t required;
};
struct GmSkillImageModel {
    HGrModel model;
    RectF rect;
};
uint32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Which of the twelve frame-art quads the icon of a skill's row (null: no skill) draws in with the
// control's styles, and the colour of its duration bar.
struct ConstSkillData;
uint32_t SkillImageGetGeosetIndex(const ConstSkillData* data, uint32_t styles);
uint32_t SkillImageGetEffectColor(const ConstSkillData* data, uint32_t styles);
struct GmSkillStipulations;
// The requirement marks of a skill's row (null: none) as agent (0: none) would use it on the
// current target.
GmSkillStipulations SkillImageGetStipulations(const ConstSkillData* data, uint32_t agent,
                                              uint32_t styles);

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
