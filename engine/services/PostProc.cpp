// Post-processing's effect state: base values, springs that animate the faded effects, the fade
// level that scales them, and the per-frame choice of passes.
#include "engine/services/PostProc.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/services/PostProcInt.h"

namespace {

// Amounts up to this count as no effect, and a fade that has sunk to it counts as finished.
constexpr float POSTPROC_EPSILON = 1.0f / 512;
constexpr float POSTPROC_NO_GRADING = 0.98f;   // saturations from here up leave the colour

// A set bit means the effect's springs are running. The setters use it to tell a first call, which
// also places the spring's value, from a later one, which only moves the target.
enum : uint32_t {
    ANIMATE_BLOOM = 0x1,
    ANIMATE_DISTORTION = 0x2,
    ANIMATE_MOTION_BLUR = 0x4,
    ANIMATE_GRADING = 0x8,
};

// Each faded effect has a base set directly, a spring whose target the setters give, and a blended
// result (bloom, motion, grade, tint) that PostProcUpdate() writes and PostProcRender() reads.
// Distortion has neither base nor result: rendering reads its spring and scales the amplitude by
// the fade itself.
struct CPostProc {
    SpringState fade = {1, 0, 0, 0};
    float bloomBase = 0;
    uint32_t bloomAddSmooth = 0;
    SpringState bloomSpring = {1, 0, 0, 0};
    float bloom = 0;
    float motionBase[2] = {0, 1};
    SpringState2 motionSpring = {1, {0, 1}, {0, 1}, {0, 0}};
    float motion[2] = {0, 1};
    float gradeBase[2] = {0, 1};
    float tintBase[3] = {1, 1, 1};
    SpringState2 gradeSpring = {1, {0, 1}, {0, 1}, {0, 0}};
    SpringState3 tintSpring = {1, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}};
    float grade[2] = {0, 1};
    float tint[3] = {1, 1, 1};
    SpringState3 distortion = {1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    float distortionTime = 0;
    uint32_t animation = 0;
    // Chosen by PostProcUpdate() from the blended results, before the enabled mask and the device
    // checks of PostProcRender().
    uint32_t effects = 0;
    uint32_t frameBits = 0;   // what the last PostProcRender drew with, 0 the frame directly
    // A mask over the effect bits: all ones when the device qualifies, otherwise 0.
    uint32_t enabled = 0;
    uint32_t initialised = 0;
    HGrModel brighten = nullptr;
};

CPostProc s_postProc;

// The top byte is ignored: 0xFFFF8000 gives 1, 0.502 and 0.
void ColourToTint(uint32_t colour, float tint[3]) {
    tint[0] = float(colour >> 16 & 0xFF) / 255.0f;
    tint[1] = float(colour >> 8 & 0xFF) / 255.0f;
    tint[2] = float(colour & 0xFF) / 255.0f;
}

float Mix(float x, float y, float t) {
    return x + (y - x) * t;
}

// Fade, bases and animations back to rest; the targets and the switch stay.
void ResetEffects() {
    CPostProc& p = s_postProc;
    // With value and target both 0 the next PostProcUpdate() takes its resting branch. The springs
    // can keep old values, since the cleared animation bits make the next setter place them again.
    p.fade.value = p.fade.target = 0;
    p.bloomBase = 0;
    p.motionBase[0] = 0;
    p.motionBase[1] = 1;
    p.gradeBase[0] = 0;
    p.gradeBase[1] = 1;
    std::fill(p.tintBase, p.tintBase + 3, 1.0f);
    p.bloomAddSmooth = 0;
    p.animation = 0;
}

// The quad that brightens the frame in bloom's stead when no pass runs: white over the screen,
// its colour set per frame.
HGrModel BrightenModel() {
    CPostProc& p = s_postProc;
    // Made on first use and kept until shut-down. A failed attempt leaves it null, so the next
    // call tries again.
    if (p.brighten)
        return p.brighten;
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateSolid(&white);
    const uint32_t op = 14;   // added to the frame
    const uint32_t layerFlags =
        GR_TEXFLAG_OP_MODULATE_ARG | GR_TEXFLAG_CONSTANT_COLOR | GR_TEXFLAG_CONSTANT_ALPHA;
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3e0, 15)
                : nullptr;
    if (texture)
        HandleRelease(texture);
    if (!material)
        return nullptr;
    const RectF rect = {0, 0, 1, 1};
    p.brighten = GrModelCreateQuad(&rect, 0, GR_QUAD_UV_UNIT, material);
    HandleRelease(material);
    if (!p.brighten)
        return nullptr;
    // The quad takes its placement and view while these transforms are current; each push has its
    // pop, so the caller's transforms are current again afterwards. The orthographic view spans
    // the same unit rectangle as the quad, which therefore fills the screen.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(p.brighten, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
    GrModelSetViewState(p.brighten);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    return p.brighten;
}

}   // namespace

// An unsuitable device leaves enabled at 0, and PostProcRender() then draws every frame directly.
void PostProcInitialize() {
    CPostProc& p = s_postProc;
    p.enabled = 0;
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const bool anySize = caps & 0x4000;
    const bool targets = caps & GR_CAPS_RENDER_TARGETS;
    if (anySize && targets && !(caps & 0x200) &&
        GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) >= 0x2000000) {
        p.enabled = ~0u;
        // Bit 1 << t asks for target t, so these are targets 1, 2 and 3; the passes below use no
        // other besides the screen.
        PostProcTargetsInit(0x2 | 0x4 | 0x8);
    }
    // Set even when the device did not qualify, so PostProcGetSetting() tells that initialisation
    // ran, not that effects are on.
    p.initialised = 1;
}

void PostProcShutdown() {
    CPostProc& p = s_postProc;
    PostProcTargetsRelease();
    ResetEffects();
    p.enabled = 0;
    p.frameBits = 0;
    p.initialised = 0;
    if (p.brighten)
        HandleRelease(p.brighten);
    p.brighten = nullptr;
}

uint32_t PostProcGetSetting() {
    return s_postProc.initialised;
}

void PostProcReset() {
    ResetEffects();
}

void PostProcSetBloom(float amount, uint32_t addSmooth) {
    s_postProc.bloomBase = amount;
    s_postProc.bloomAddSmooth = addSmooth;
}

void PostProcSetBaseColor(float tintAmount, uint32_t colour, float saturation) {
    CPostProc& p = s_postProc;
    p.gradeBase[0] = tintAmount;
    p.gradeBase[1] = saturation;
    ColourToTint(colour, p.tintBase);
}

// Only the target moves here; PostProcUpdate() brings the level up over the following frames.
void PostProcFadeIn(float smoothTime) {
    s_postProc.fade.smoothTime = smoothTime;
    s_postProc.fade.target = 1;
}

void PostProcFadeOut(float smoothTime) {
    CPostProc& p = s_postProc;
    if (smoothTime != 0) {
        p.fade.smoothTime = smoothTime;
        p.fade.target = 0;
    } else {
        // Snapping the value as well makes the next update return to the bases and stop the
        // animations.
        p.fade.target = p.fade.value = 0;
    }
}

void PostProcAnimateBloom(float amount) {
    CPostProc& p = s_postProc;
    p.bloomSpring.target = amount;
    // Bloom starts from its base and glides to the amount; a call while it runs continues from the
    // current value.
    if (!(p.animation & ANIMATE_BLOOM))
        p.bloomSpring.value = p.bloomBase;
    p.animation |= ANIMATE_BLOOM;
}

void PostProcSetEffectA(float alpha, float zoom) {
    CPostProc& p = s_postProc;
    p.motionSpring.target[0] = alpha;
    p.motionSpring.target[1] = zoom;
    // On the first call the spring starts at its target, so the fade level alone brings the effect
    // in. Later calls glide to the new values.
    if (!(p.animation & ANIMATE_MOTION_BLUR)) {
        p.motionSpring.value[0] = alpha;
        p.motionSpring.value[1] = zoom;
    }
    p.animation |= ANIMATE_MOTION_BLUR;
}

void PostProcSetEffectColor(float tintAmount, uint32_t colour, float saturation) {
    CPostProc& p = s_postProc;
    p.gradeSpring.target[0] = tintAmount;
    p.gradeSpring.target[1] = saturation;
    ColourToTint(colour, p.tintSpring.target);
    // Same start as motion blur: the first call places both springs on their targets, later ones
    // glide.
    if (!(p.animation & ANIMATE_GRADING)) {
        std::copy(p.gradeSpring.target, p.gradeSpring.target + 2, p.gradeSpring.value);
        std::copy(p.tintSpring.target, p.tintSpring.target + 3, p.tintSpring.value);
    }
    p.animation |= ANIMATE_GRADING;
}

void PostProcSetDistortion(float amplitude, float frequency, float speed) {
    CPostProc& p = s_postProc;
    p.distortion.target[0] = amplitude;
    p.distortion.target[1] = frequency;
    p.distortion.target[2] = speed;
    // The wave starts flat and grows in amplitude, while frequency and speed hold their final
    // values from the start. Later calls leave distortionTime running, so the wave does not jump.
    if (!(p.animation & ANIMATE_DISTORTION)) {
        p.distortion.value[0] = 0;
        p.distortion.value[1] = frequency;
        p.distortion.value[2] = speed;
        p.distortionTime = 0;
    }
    p.animation |= ANIMATE_DISTORTION;
}

// Advances the springs, blends each effect between its base and its spring by the fade level, then
// derives the effect bits from the blended values.
void PostProcUpdate(float seconds) {
    CPostProc& p = s_postProc;
    p.effects = 0;
    MathCriticalDampStep(&p.fade, seconds);
    // The target is tested too because a fade-in also begins near 0: a value of 0.001 with target
    // 1 must keep its animations, whereas with target 0 it is over.
    if (p.fade.value <= POSTPROC_EPSILON && p.fade.target <= 0) {
        p.bloom = p.bloomBase;
        std::copy(p.motionBase, p.motionBase + 2, p.motion);
        std::copy(p.gradeBase, p.gradeBase + 2, p.grade);
        std::copy(p.tintBase, p.tintBase + 3, p.tint);
        // The next setter call then counts as a first one and places its spring afresh.
        p.animation = 0;
    } else {
        MathCriticalDampStep(&p.fade, seconds);
        const float level = p.fade.value;
        if (p.animation & ANIMATE_DISTORTION) {
            MathCriticalDampStep3(&p.distortion, seconds);
            // Summing speed over time keeps the phase continuous while the speed itself changes.
            p.distortionTime += seconds * p.distortion.value[2];
        }
        p.bloom = p.bloomBase;
        if (p.animation & ANIMATE_BLOOM) {
            MathCriticalDampStep(&p.bloomSpring, seconds);
            // A base of 0.2, a spring at 1 and a level of 0.5 give 0.6.
            p.bloom = p.bloomBase + (p.bloomSpring.value - p.bloomBase) * level;
        }
        std::copy(p.motionBase, p.motionBase + 2, p.motion);
        if (p.animation & ANIMATE_MOTION_BLUR) {
            MathCriticalDampStep2(&p.motionSpring, seconds);
            for (int i = 0; i < 2; ++i)
                p.motion[i] = Mix(p.motionBase[i], p.motionSpring.value[i], level);
        }
        if (p.animation & ANIMATE_GRADING) {
            MathCriticalDampStep2(&p.gradeSpring, seconds);
            MathCriticalDampStep3(&p.tintSpring, seconds);
            for (int i = 0; i < 2; ++i)
                p.grade[i] = Mix(p.gradeBase[i], p.gradeSpring.value[i], level);
            for (int i = 0; i < 3; ++i)
                p.tint[i] += (p.tintSpring.value[i] - p.tint[i]) * level;
        } else {
            std::copy(p.gradeBase, p.gradeBase + 2, p.grade);
            std::copy(p.tintBase, p.tintBase + 3, p.tint);
        }
    }
    // Distortion has no bit of its own; it shows only in the composite pass, which bloom or
    // grading brings about.
    if (p.bloom > POSTPROC_EPSILON)
        p.effects |= POSTPROC_BLOOM;
    if (p.motion[0] > POSTPROC_EPSILON)
        p.effects |= POSTPROC_MOTION_BLUR;
    // Either part is enough: a tint amount of 0 with saturation 0.5 still needs the grading pass.
    if (p.grade[0] > POSTPROC_EPSILON || p.grade[1] < POSTPROC_NO_GRADING)
        p.effects |= POSTPROC_GRADING;
}

// Never holds POSTPROC_OVERLAYS, which PostProcRender() adds from its own arguments.
uint32_t PostProcGetEffectBits() {
    return s_postProc.effects;
}

uint32_t PostProcGetFrameBits() {
    return s_postProc.frameBits;
}

// Settles the frame's bits first. With none left it draws straight to the screen; otherwise the
// scene goes through target 3, the passes compose it onto the screen, and the overlays come last.
void PostProcRender(const HGrModel* models, uint32_t count, const HGrModel* overlays,
                    uint32_t overlayCount, uint32_t clearColour, uint32_t colour) {
    CPostProc& p = s_postProc;
    // Without a current device nothing is cleared or drawn, and frameBits keeps its earlier value.
    if (GrDeviceGetCurrentId() == DDI_INVALID_ID)
        return;
    uint32_t bits = p.effects | (overlays && overlayCount ? uint32_t(POSTPROC_OVERLAYS) : 0u);
    bits &= p.enabled;
    const uint32_t debug = GrDeviceGetDebugMode(nullptr);
    if (debug > 1 || !GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY))
        bits = 0;
    else if (bits && !PostProcTargetsPrepare())
        bits = 0;
    const uint32_t clear = GR_CLEAR_DEPTH | (clearColour ? uint32_t(GR_CLEAR_COLOR) : 0u);
    p.frameBits = bits;

    if (!bits) {
        GrDeviceClear(nullptr, clear, colour);
        if (count)
            GrDeviceRenderModels(nullptr, count, models, 0);
        // In bloom's stead the frame is brightened by a grey quad over it.
        if (p.bloom > 0 && debug <= 1) {
            if (HGrModel brighten = BrightenModel()) {
                const float gain = p.bloomAddSmooth ? 0.125f : 0.25f;
                // Bloom 0.5 with gain 0.25 gives floor(31.875 + 128) = 159, or 0x9F, which the
                // multiplication repeats in all four bytes. The cap keeps a strong bloom from
                // spilling into the neighbouring byte.
                const uint32_t c =
                    uint32_t(std::min(std::floor(p.bloom * gain * 255 + 128), 255.0f));
                const uint32_t word = c * 0x01010101u;
                const uint32_t submodels = GrModelGetSubmodelCount(brighten);
                for (uint32_t i = 0; i < submodels; ++i)
                    GrModelSetSubmodelColor(brighten, i, word);
                GrDeviceRenderModels(nullptr, 1, &brighten, 0);
            }
        }
        GrDeviceFlush(nullptr);
        return;
    }

    const bool motionBlur = bits & POSTPROC_MOTION_BLUR;
    // The scene can go straight into target 3 only when neither antialiasing nor motion blur needs
    // it on the screen first. Both routes end with the scene in target 3, which the later passes
    // read.
    if (!GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS) && !motionBlur) {
        PostProcBeginTarget(3, clear, colour);
        PostProcRenderModels(count, models);
    } else {
        PostProcBeginTarget(POSTPROC_TARGET_SCREEN, clear, colour);
        PostProcRenderModels(count, models);
        // Target 3 still holds an earlier frame's scene here and is blended over the new one. The
        // copy must come after: it stores the blurred picture, so trails carry on into the next
        // frame.
        if (motionBlur)
            PostProcPassMotionBlur(3, POSTPROC_TARGET_SCREEN, p.motion[0], p.motion[1]);
        PostProcPassCopy(POSTPROC_TARGET_SCREEN, 3);
    }
    if (bits & (POSTPROC_BLOOM | POSTPROC_GRADING)) {
        PostProcPassDownsample(3, 1);
        // Two rounds of a horizontal blur from 1 to 2 and a vertical one back. The result ends in
        // target 1, which the composite pass takes as its bloom.
        for (int i = 0; i < 2; ++i) {
            PostProcPassBlur(1, 2, false, 1.0f);
            PostProcPassBlur(2, 1, true, 1.0f);
        }
        PostProcGrade grade = {};
        grade.bloom = p.bloom;
        grade.distort = (p.animation & ANIMATE_DISTORTION) != 0;
        grade.grading = (bits & POSTPROC_GRADING) != 0;
        grade.tintAmount = p.grade[0];
        grade.saturation = p.grade[1];
        std::copy(p.tint, p.tint + 3, grade.tint);
        // PostProcUpdate() does not fade the distortion, so it is done here: amplitude 0.2 at
        // level 0.5 draws 0.1.
        grade.amplitude = p.distortion.value[0] * p.fade.value;
        grade.frequency = p.distortion.value[1];
        grade.time = p.distortionTime;
        // Without distortion, grading and a screen-blended bloom exclude each other, so callers
        // must not set addSmooth while grading runs.
        if (!grade.distort && grade.grading)
            ASSERT_TEXT(!p.bloomAddSmooth, "!s_bloomAddSmooth");
        grade.screenBlend = p.bloomAddSmooth;
        PostProcPassComposite(3, 1, POSTPROC_TARGET_SCREEN, grade);
    } else if (bits & POSTPROC_OVERLAYS) {
        PostProcPassCopy(3, POSTPROC_TARGET_SCREEN);
    }
    PostProcEndTarget();
    // Drawn after the passes, so no effect alters the overlays and target 3 is complete when they
    // show it.
    if (overlays && overlayCount) {
        GrDeviceRenderModels(nullptr, overlayCount, overlays, GR_RENDER_LAST_GROUP);
        GrDeviceFlush(nullptr);
    }
}
