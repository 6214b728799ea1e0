// The skill image: a skill's icon in frame art chosen by its type, drawn through one of two
// materials (plain or greyed) over one of twelve quads made once for the class, with the effects
// stacked over it as children of fixed codes and depths. Its shared pieces: the icon texture cache
// that every skill icon draws from and that the Game frame preloads and trims, and the textured
// quad the effects display builds its icons from.
#include "qv/ui/game/controls/GmCtlSkillImage.h"

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/builtin/AmatBuiltin.h"
#include "engine/gr/img/Img.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/controls/GmItemHelpers.h"
#include "qv/ui/game/controls/TextureCache.h"

namespace {

// Both model builders use this group: the free textured quad and the control's own icon model.
constexpr uint32_t SKILL_IMAGE_RENDER_GROUP = 6;

// Game view thread, like every frame.
TextureCache* s_iconTextureCache;
// The cache exists exactly while this count is above zero: the step from 0 to 1 creates it and the
// step from 1 to 0 destroys it.
uint32_t s_iconTextureCacheReferenceCount;

// One corner of the free quad, with a position and a single texture coordinate set.
struct SkillImageQuadVertex {
    float x, y, z;
    float u, v;
};
// Five packed floats. The geoset call takes the vertices with only a format word to describe them,
// so padding or an extra field would shift every vertex after the first.
static_assert(sizeof(SkillImageQuadVertex) == 20);

}   // namespace

// The old count is tested, so only the first holder creates the cache and later holders share it.
// Each call needs one matching SkillImageReleaseIconCache.
void SkillImageAcquireIconCache() {
    if (!s_iconTextureCacheReferenceCount++)
        s_iconTextureCache = TextureCacheCreate();
}

void SkillImageReleaseIconCache() {
    // Without a holder the decrement below would wrap to 0xFFFFFFFF and return as if others still
    // held the cache.
    ASSERT_TEXT(s_iconTextureCacheReferenceCount, "s_iconTextureCacheReferenceCount");
    if (--s_iconTextureCacheReferenceCount)
        return;
    TextureCacheDestroy(s_iconTextureCache);
    // Clearing the pointer lets the asserts in the trim and preload functions catch a call made
    // after the last release, and makes SkillImageGetIconCache return null again.
    s_iconTextureCache = nullptr;
}

// Needs a live holder of the cache. How much survives the trim is set by
// SKILL_IMAGE_ICON_CACHE_KEEP.
void SkillImageTrimIconCache() {
    ASSERT_TEXT(s_iconTextureCache, "s_iconTextureCache");
    TextureCacheTrim(s_iconTextureCache, SKILL_IMAGE_ICON_CACHE_KEEP);
}

// Looks each file up in the shared cache and drops the result, so the caller gets no texture back.
// A null list is accepted only with a count of zero.
void SkillImagePreloadIcons(uint32_t count, const uint32_t* fileIds) {
    ASSERT_TEXT(s_iconTextureCache, "s_iconTextureCache");
    ASSERT(fileIds || !count);
    for (uint32_t i = 0; i < count; ++i)
        TextureCacheFind(s_iconTextureCache, fileIds[i]);
}

// Null while nobody holds the cache.
const TextureCache* SkillImageGetIconCache() {
    return s_iconTextureCache;
}

// Builds a two-triangle model whose vertices lie directly in rect's coordinates. The v coordinate
// runs against y: with texPos (0,0) and texDims (1,1), the corner at y0 samples v = 1 and the
// corner at y1 samples v = 0. The material stays the caller's to release.
HGrModel SkillImageCreateQuadModel(const RectF& rect, HGrMaterial material, const Vector2& texPos,
                                   const Vector2& texDims) {
    SkillImageQuadVertex vertices[4] = {
        {rect.x0, rect.y0, 0, texPos.x, texPos.y + texDims.y},
        {rect.x1, rect.y0, 0, texPos.x + texDims.x, texPos.y + texDims.y},
        {rect.x0, rect.y1, 0, texPos.x, texPos.y},
        {rect.x1, rect.y1, 0, texPos.x + texDims.x, texPos.y},
    };
    // The two triangles share the edge between corners 1 and 2 and wind the same way, so one
    // facing test treats both alike.
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indices, 0);
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    // Only the local reference goes here. The model is used and returned afterwards, so it has to
    // keep the geoset by itself.
    HandleRelease(geoset);
    // The positions are already final, so the model takes an identity transform. The control's own
    // icon differs: it is a unit square scaled to the frame on every rebuild.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetRenderGroup(model, SKILL_IMAGE_RENDER_GROUP);
    return model;
}

// The skill image control.

namespace {

constexpr uint32_t SKILL_IMAGE_LAYER = 5;
// Layers are named by index when models are added but by bit when they are invalidated or tested,
// so both forms are kept and derived from one number.
constexpr uint32_t SKILL_IMAGE_LAYER_BIT = 1u << SKILL_IMAGE_LAYER;
constexpr uint32_t SKILL_IMAGE_FRAMES_ART = 265556;
constexpr uint32_t SKILL_IMAGE_FRAMES_TEXTURE_FLAGS = 16;
constexpr uint32_t SKILL_IMAGE_EMPTY_ICON = 265559;
constexpr uint32_t SKILL_IMAGE_FALLBACK_COLOR = 0xC0404040;
constexpr uint32_t SKILL_IMAGE_MATERIAL_FLAGS = 994;
constexpr uint32_t SKILL_IMAGE_GEOSETS = 12;
constexpr uint32_t SKILL_IMAGE_CHILD_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t SKILL_IMAGE_KEY_STYLE = FRAME_STYLE_SIZE_LAYOUTS_PARENT;
// Devices whose capabilities masked so are not exactly the first get their icons copied into
// small block-compressed textures.
constexpr uint32_t SKILL_IMAGE_CAPS_MASK = 0x8200;
constexpr uint32_t SKILL_IMAGE_CAPS_FULL = 0x8000;
// DXT1 stores each 4 x 4 block in 8 bytes, so a 64 x 64 copy takes 256 blocks, or 2048 bytes, for
// its top level.
constexpr TextureCacheCopyFormat SKILL_IMAGE_COPY_FORMAT = {GR_FORMAT_DXT1, 64, 64};

// The frame art page: 4 x 3 cells of 56 pixels on 256.
constexpr float SKILL_IMAGE_PAGE = 256;
constexpr float SKILL_IMAGE_CELL = 56;
// Left and top pixel of each cell, indexed by the result of SkillImageGetGeosetIndex. Entries go
// in pairs, plain at the even index and elite right after it, so the order here and the numbers
// returned there must change together.
constexpr uint32_t s_frameCells[SKILL_IMAGE_GEOSETS][2] = {
    {0, 56},  {56, 56}, {112, 56}, {168, 56}, {0, 112},   {56, 112},
    {112, 0}, {168, 0}, {0, 0},    {56, 0},   {112, 112}, {168, 112},
};
// Used for an image without a skill, and also as the base of the pair for skills shown without the
// effect style, where an elite skill lands on 9.
constexpr uint32_t SKILL_IMAGE_GEOSET_EMPTY = 8;

// One corner of the icon quad. Two coordinate sets let a single draw sample the icon and the frame
// art page at different places.
struct SkillImageVertex {
    float x, y, z;
    float iconU, iconV;
    float frameU, frameV;
};
// Seven packed floats, matching the position plus two coordinate sets declared when the geoset is
// created.
static_assert(sizeof(SkillImageVertex) == 28);

// The class's shared pieces, from its first use to its last.
HGrTexture sm_desaturationFallbackTexture;
HGrTexture sm_framesTexture;
// The two empty materials are built once and handed out as duplicated handles to images that have
// no icon.
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;
HGrGeoset sm_iconGeosets[SKILL_IMAGE_GEOSETS];

// The state of one control, allocated on create and reached through the frame's param slot. The
// material and model are built on demand and may be null at any time between messages. The effects
// are not recorded here: whether one is on is read from the existence of its child frame.
struct SkillImage {
    FrameId m_frameId;
    uint32_t m_desaturated;
    // Null means it must be rebuilt. It is dropped together with the model, which was made from
    // it.
    HGrMaterial m_material;
    HGrModel m_iconModel;
    // Zero means no skill, which draws the empty icon.
    uint32_t m_skillId;
    // While nonzero, this image holds one cache reference for the file, given back when the skill
    // changes or the frame is destroyed.
    uint32_t m_skillIconFileId;
    // Only the wish for the highlight. SkillImageUpdateOverlays decides whether its child exists.
    uint32_t m_idleHighlight;
    // Whose target and weapon the requirement marks are judged against. Zero means nobody, and
    // then no requirement is evaluated.
    uint32_t m_agentId;
};

// Gives null for skill 0. The geoset, colour and stipulation functions all accept null, so callers
// pass the result on unchecked.
const ConstSkillData* SkillImageRow(const SkillImage& image) {
    return image.m_skillId ? ConstSkillGetData(image.m_skillId) : nullptr;
}

HGrGeoset SkillImageBuildGeoset(uint32_t cell) {
    // Half a texel of the 256-pixel page, 1/512. Pulling each edge in by this much puts the
    // samples on texel centres, so filtering does not bleed in the neighbouring cell. For cell 1
    // at x = 56, u0 is 56/256 + 1/512 = 0.2207 and u1 is 112/256 - 1/512 = 0.4355.
    const float half = 1 / (2 * SKILL_IMAGE_PAGE);
    const float u0 = float(s_frameCells[cell][0]) / SKILL_IMAGE_PAGE + half;
    const float v0 = float(s_frameCells[cell][1]) / SKILL_IMAGE_PAGE + half;
    const float u1 = (float(s_frameCells[cell][0]) + SKILL_IMAGE_CELL) / SKILL_IMAGE_PAGE - half;
    const float v1 = (float(s_frameCells[cell][1]) + SKILL_IMAGE_CELL) / SKILL_IMAGE_PAGE - half;
    // The icon loses a sixteenth at each side.
    SkillImageVertex vertices[4] = {
        {0, 0, 0, 0.0625f, 0.9375f, u0, v1},
        {1, 0, 0, 0.9375f, 0.9375f, u1, v1},
        {0, 1, 0, 0.0625f, 0.0625f, u0, v0},
        {1, 1, 0, 0.9375f, 0.0625f, u1, v0},
    };
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2), vertices, 6, indices, 0);
    ASSERT(geoset);
    return geoset;
}

// Binds the icon first, the frame art second and the solid fallback third. The frame and fallback
// textures must already be loaded, so this cannot run before that part of SkillImageClassInit. The
// caller still owns its icon handle.
HGrMaterial SkillImageBuildMaterial(HGrTexture icon, uint32_t desaturated) {
    const AmatBuiltinData& data =
        g_amatSkillIconMaterials[desaturated ? AMAT_SKILL_ICON_GREY : AMAT_SKILL_ICON];
    const HGrTexture textures[3] = {icon, sm_framesTexture, sm_desaturationFallbackTexture};
    // The plain material declares two textures, so the fallback at the end of the array is passed
    // over. Only the grey one takes all three.
    HGrMaterial material = GrMaterialCreateBinary(data.size, data.bytes, desaturated ? 3 : 2,
                                                  textures, 0, nullptr, SKILL_IMAGE_MATERIAL_FLAGS);
    ASSERT(material);
    return material;
}

// The order matters: the cache must exist before its format is set, the format is set before the
// first icon is acquired here, and the frame and fallback textures must be loaded before any
// material is built from them.
void SkillImageClassInit() {
    SkillImageAcquireIconCache();
    const uint32_t fallback = SKILL_IMAGE_FALLBACK_COLOR;
    sm_desaturationFallbackTexture = GrTextureCreateSolid(&fallback);
    char16_t path[3];
    BuildArchiveFilePath(SKILL_IMAGE_FRAMES_ART, path);
    sm_framesTexture = GrTextureCreateFromFile(path, SKILL_IMAGE_FRAMES_TEXTURE_FLAGS);
    ASSERT(sm_desaturationFallbackTexture && sm_framesTexture);
    // Both masked bits count. Caps of 0x8000 keep the icons as they are, while 0x8200 or 0 switch
    // on the copies, since neither equals 0x8000 after masking.
    if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & SKILL_IMAGE_CAPS_MASK) !=
        SKILL_IMAGE_CAPS_FULL)
        TextureCacheSetCopyFormat(s_iconTextureCache, &SKILL_IMAGE_COPY_FORMAT);
    HGrTexture empty = nullptr;
    // Two things are taken here: a cache reference, kept until SkillImageClassRelease, and a
    // texture handle, needed only until both materials are built.
    TextureCacheAcquire(s_iconTextureCache, SKILL_IMAGE_EMPTY_ICON, &empty);
    sm_emptySkillDesaturatedMaterial = SkillImageBuildMaterial(empty, 1);
    sm_emptySkillMaterial = SkillImageBuildMaterial(empty, 0);
    HandleRelease(empty);
    for (uint32_t cell = 0; cell < SKILL_IMAGE_GEOSETS; ++cell)
        sm_iconGeosets[cell] = SkillImageBuildGeoset(cell);
}

// Gives back what SkillImageClassInit took. The empty icon's cache reference has to go before the
// hold on the cache itself, since that last step may destroy the cache. If another holder remains,
// the cache outlives the class.
void SkillImageClassRelease() {
    HandleReleaseAndClear(&sm_desaturationFallbackTexture);
    TextureCacheRelease(s_iconTextureCache, SKILL_IMAGE_EMPTY_ICON);
    HandleReleaseAndClear(&sm_emptySkillMaterial);
    HandleReleaseAndClear(&sm_emptySkillDesaturatedMaterial);
    HandleReleaseAndClear(&sm_framesTexture);
    for (HGrGeoset& geoset : sm_iconGeosets)
        HandleReleaseAndClear(&geoset);
    SkillImageReleaseIconCache();
}

// Drops both or neither. With only the material gone, SkillImageBuildIconModel would make a new
// material, find the old model still there and return with it unchanged.
void SkillImageDropModel(SkillImage* image) {
    HandleReleaseAndClear(&image->m_iconModel);
    HandleReleaseAndClear(&image->m_material);
}

// Fills in whichever of the material and model is missing, so repeated calls cost nothing once
// both exist. Changes take effect by dropping them first through SkillImageDropModel.
void SkillImageBuildIconModel(SkillImage* image, uint32_t styles) {
    if (!image->m_material) {
        if (image->m_skillId && image->m_skillIconFileId) {
            HGrTexture icon = nullptr;
            // Relies on the cache reference that SkillImageSetSkill took for this file. The handle
            // obtained here is separate and is released once the material has been built.
            TextureCacheGet(s_iconTextureCache, image->m_skillIconFileId, &icon);
            image->m_material = SkillImageBuildMaterial(icon, image->m_desaturated);
            HandleRelease(icon);
        } else {
            // Duplicated rather than borrowed, so that SkillImageDropModel can release the image's
            // material the same way whether it is shared or its own.
            image->m_material = HandleDuplicate(
                image->m_desaturated ? sm_emptySkillDesaturatedMaterial : sm_emptySkillMaterial);
        }
    }
    if (image->m_iconModel)
        return;
    // A null row is fine here and picks the empty cell.
    HGrGeoset geoset = sm_iconGeosets[SkillImageGetGeosetIndex(SkillImageRow(*image), styles)];
    image->m_iconModel = GrModelCreate(1, &geoset, &image->m_material, nullptr, nullptr);
    ASSERT(image->m_iconModel);
    GrModelSetRenderGroup(image->m_iconModel, SKILL_IMAGE_RENDER_GROUP);
}

// The effects over the icon, each a child of its own code.
struct SkillImageChild {
    FFrameProc proc;
    int32_t depth;
};
// Indexed by child code, so the entry order must follow the GM_SKILL_IMAGE_CHILD codes. The depths
// are a separate order, a permutation of 0 to 14 with no two alike, so a new effect needs both a
// slot here and a depth of its own.
constexpr SkillImageChild s_children[GM_SKILL_IMAGE_CHILDREN] = {
    {GmCtlSkillFxCornerProc, 8},     {GmCtlSkillFxAdrenalineProc, 3},
    {GmCtlSkillCaptureProc, 14},     {GmCtlSkillFxDurationProc, 2},
    {GmCtlSkillFxCoverProc, 11},     {GmCtlSkillFxOverlayAProc, 12},
    {GmCtlSkillFxKeyProc, 10},       {GmCtlSkillFxPlaceholderProc, 0},
    {GmCtlSkillFxOverlayBProc, 13},  {GmCtlSkillFxSparkleProc, 6},
    {GmCtlSkillFxCorner2Proc, 9},    {GmCtlSkillFxIdleProc, 7},
    {GmCtlSkillFxClockProc, 4},      {GmCtlSkillFxStipulationsProc, 1},
    {GmCtlSkillFxDropTargetProc, 5},
};

// Creates without looking for an existing child of the same code, so callers check first. The key
// gets a different style because the layout message places it in the bottom right corner, while
// the others fill the image. Only the placeholder passes a create parameter.
FrameId SkillImageChildCreate(FrameId frame, uint32_t code, void* create = nullptr) {
    const FrameId child = FrameCreate(
        frame, code == GM_SKILL_IMAGE_CHILD_KEY ? SKILL_IMAGE_KEY_STYLE : SKILL_IMAGE_CHILD_STYLE,
        code, s_children[code].proc, create, nullptr);
    ASSERT(child);
    FrameMouseSetFlags(child, 0, uint32_t(-1));
    FrameSetDepth(child, s_children[code].depth);
    return child;
}

// The child, made when missing; *created tells whether it was.
FrameId SkillImageChildEnsure(FrameId frame, uint32_t code, bool* created = nullptr) {
    FrameId child = FrameGetChild(frame, code);
    if (created)
        *created = !child;
    return child ? child : SkillImageChildCreate(frame, code);
}

// True when a child went.
bool SkillImageChildDestroy(FrameId frame, uint32_t code) {
    const FrameId child = FrameGetChild(frame, code);
    if (child)
        FrameDestroy(child);
    return child != 0;
}

// The cover hides the clock, the sparkle and the adrenaline fill; the clock hides the sparkle and
// lets the fill show; the idle highlight shows only over a bare icon.
void SkillImageUpdateOverlays(SkillImage* image) {
    const FrameId frame = image->m_frameId;
    uint32_t mask = 0;
    if (const FrameId cover = FrameGetChild(frame, GM_SKILL_IMAGE_CHILD_COVER)) {
        FrameShow(cover, 1);
        mask = 2;
    }
    if (const FrameId clock = FrameGetChild(frame, GM_SKILL_IMAGE_CHILD_CLOCK)) {
        // A covered clock is hidden, not destroyed, so it comes back when the cover goes and this
        // function runs again.
        FrameShow(clock, !mask);
        if (!mask)
            mask = 8;
    }
    if (const FrameId sparkle = FrameGetChild(frame, GM_SKILL_IMAGE_CHILD_SPARKLE)) {
        FrameShow(sparkle, !mask);
        if (!mask)
            mask = 4;
    }
    if (const FrameId fill = FrameGetChild(frame, GM_SKILL_IMAGE_CHILD_ADRENALINE)) {
        // The clock bit is ignored, so the fill shows for a mask of 0 or 8 and hides under the
        // cover (2) or the sparkle (4).
        const bool shown = !(mask & ~8u);
        FrameShow(fill, shown);
        if (shown)
            mask |= 1;
    }
    // The marks are not shown or hidden here. They only report whether a requirement failed, which
    // is enough to keep the idle highlight away.
    if (const FrameId marks = FrameGetChild(frame, GM_SKILL_IMAGE_CHILD_STIPULATIONS)) {
        uint32_t failed = 0;
        FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_FAILED, nullptr, &failed);
        if (failed)
            mask |= 0x10;
    }
    // Unlike the others, the idle child is made and destroyed instead of shown and hidden. It
    // needs both the stored wish and an empty mask.
    if (image->m_idleHighlight && !mask)
        SkillImageChildEnsure(frame, GM_SKILL_IMAGE_CHILD_IDLE);
    else
        SkillImageChildDestroy(frame, GM_SKILL_IMAGE_CHILD_IDLE);
}

// Recomputes the marks from the current skill, agent and styles, so it must run after any of their
// inputs changes. The marks child exists only while there is at least one mark to show.
void SkillImageUpdateStipulations(SkillImage* image, uint32_t styles) {
    GmSkillStipulations marks =
        SkillImageGetStipulations(SkillImageRow(*image), image->m_agentId, styles);
    const FrameId frame = image->m_frameId;
    // The failed flag needs no test of its own: a requirement can fail only along with a mark, so
    // three empty marks mean nothing failed.
    if (marks.providedComboLink == SKILL_STIPULATIONS_COMBO_NONE &&
        marks.requiredComboLink == SKILL_STIPULATIONS_COMBO_NONE &&
        marks.requiredWeaponType == SKILL_STIPULATIONS_WEAPON_TYPES) {
        if (SkillImageChildDestroy(frame, GM_SKILL_IMAGE_CHILD_STIPULATIONS))
            SkillImageUpdateOverlays(image);
        return;
    }
    // The child answers whether the new marks changed anything, and the overlays are weighed again
    // only then.
    uint32_t changed = 0;
    FrameMsgSend(SkillImageChildEnsure(frame, GM_SKILL_IMAGE_CHILD_STIPULATIONS),
                 GM_SKILL_FX_STIPULATIONS_MSG_SET, &marks, &changed);
    if (changed)
        SkillImageUpdateOverlays(image);
}

// The held-weapon bit of an item type for the skills' weapon masks.
uint32_t SkillImageWeaponBit(uint32_t itemType) {
    switch (itemType) {
        case 2:
            return 0x1;
        case 5:
            return 0x2;
        case 15:
            return 0x10;
        case 22:
        case 26:
            return 0x4;
        case 27:
            return 0x80;
        case 32:
            return 0x8;
        case 35:
            return 0x20;
        case 36:
            return 0x40;
        default:
            return 0;
    }
}

// The combo the target must be in: the mark C, and whether the target fails it.
uint32_t SkillImageEvalComboLink(const ConstSkillData* data, uint32_t agent, bool* failed) {
    *failed = false;
    // Only the low five bits are requirements this function knows. A null row requires nothing.
    const uint32_t required = data ? ConstSkillGetComboRequirement(*data) & 0x1F : 0;
    // The check reads the local selection, so it makes sense only for the controlled agent. For
    // anyone else there is no mark and no failure.
    if (!required || !agent || agent != CharCliGetScreens().CharCliAgentGetControlled())
        return SKILL_STIPULATIONS_COMBO_NONE;
    AvScreens& views = AvGetScreens();
    uint32_t satisfied = 0;
    const uint32_t target = views.AvSelectGetTarget();
    if (views.AvValidate(target)) {
        const uint32_t allegiance = views.AvCharGetAllegiance(target);
        // With no valid target, or one of another allegiance, satisfied stays 0 and every
        // requirement counts as failed.
        if (allegiance == 2 || allegiance == 3) {
            // The combo states do not line up with the requirement bits: state 3 meets 0x1, state
            // 1 meets 0x2 and state 2 meets 0x4. The last two bits come from the target's flags
            // instead.
            const uint32_t combo = views.AvCharGetComboState(target);
            const uint32_t flags = views.AvCharGetFlags(target);
            if (combo == 3)
                satisfied |= 0x1;
            if (combo == 1)
                satisfied |= 0x2;
            if (combo == 2)
                satisfied |= 0x4;
            if (flags & 0x80)
                satisfied |= 0x8;
            if (flags & 0x800)
                satisfied |= 0x10;
            satisfied &= required;
        }
    }
    *failed = (required & ~satisfied) != 0;
    // One mark stands for the whole requirement, chosen in the order 0x2, 0x4, 0x1, 0x8, 0x10. A
    // requirement of 0x9 therefore gives mark 0. For the combo states, the numbers match those
    // used for the provided combo.
    if (required & 0x2)
        return 1;
    if (required & 0x4)
        return 2;
    if (required & 0x1)
        return 0;
    if (required & 0x8)
        return 3;
    return 4;
}

// The weapon kind the skill needs: the mark W, and whether the agent's weapon fails it.
uint32_t SkillImageEvalWeaponType(const ConstSkillData* data, uint32_t agent, bool* failed) {
    *failed = false;
    // A zero mask means the skill does not care about the weapon, so it gets no mark and cannot
    // fail.
    const uint32_t compat = data ? data->attackCompat : 0;
    if (!agent || !compat)
        return SKILL_STIPULATIONS_WEAPON_TYPES;
    uint32_t weapon = SKILL_STIPULATIONS_WEAPON_TYPES;
    // The two groups are tested before single bits, because a mask holding a whole group should
    // get the group's mark. The groups share no bit and together make 0xFF, for which the first
    // test wins with mark 4.
    if ((compat & 0xB9) == 0xB9) {
        weapon = 4;
    } else if ((compat & 0x46) == 0x46) {
        weapon = 5;
    } else {
        constexpr uint32_t kinds[][2] = {{0x1, 0},  {0x2, 1},  {0x8, 2}, {0x10, 3},
                                         {0x20, 6}, {0x40, 7}, {0x80, 8}};
        // The first bit found in table order decides: a mask of 0x09 gives kind 0 from 0x1, not
        // kind 2 from 0x8. Bit 0x4 has no entry, so by itself it yields no mark.
        for (const auto& [bit, kind] : kinds)
            if (compat & bit) {
                weapon = kind;
                break;
            }
    }
    // An observer sees the mark but is not told that it failed.
    if (weapon == SKILL_STIPULATIONS_WEAPON_TYPES || MissionCliGetScreens().MissionCliIsObserver())
        return weapon;
    ItemCliScreens& items = ItemCliGetScreens();
    // held stays 0 when there is no inventory, no item in slot 0 or no data for it, and the
    // requirement then fails.
    uint32_t held = 0, item = 0;
    if (const uint32_t inventory = GmItemAgentGetInventory(agent))
        if (items.ItemCliGetEquippedItem(inventory, 0, &item) && item)
            if (const ItemData* itemData = items.ItemCliGetData(item))
                held = SkillImageWeaponBit(itemData->type);
    *failed = !(compat & held);
    return weapon;
}

// Null when the message carries no param slot or the slot is still empty. The class-wide first-use
// and release messages do not touch the record.
SkillImage* SkillImageRecord(const FrameMsgHdr* hdr) {
    return static_cast<SkillImage*>(hdr->param ? *hdr->param : nullptr);
}

// Makes or drops a child: plain ones (messages 75, 79, 81, 83, 85), or those that the overlays
// weigh (the cover, the sparkle, the fill, the clock), updated when one comes or goes. The child
// when on, else 0.
FrameId SkillImageToggle(SkillImage* image, uint32_t code, bool on, bool overlays) {
    bool changed = false;
    FrameId child = 0;
    if (on)
        child = SkillImageChildEnsure(image->m_frameId, code, &changed);
    else
        changed = SkillImageChildDestroy(image->m_frameId, code);
    // Switching on what is already on changes nothing, so the overlays are left alone. When they
    // are weighed, that happens before the caller has sent a new child its first value.
    if (overlays && changed)
        SkillImageUpdateOverlays(image);
    return child;
}

// Switches the image to another skill, moving its cache reference and refreshing whatever depends
// on the skill's type. Zero clears the skill.
void SkillImageSetSkill(SkillImage* image, uint32_t skill, uint32_t styles) {
    ASSERT_TEXT(skill < CONST_SKILLS, "skillId < SKILLS");
    if (skill == image->m_skillId)
        return;
    image->m_skillId = skill;
    SkillImageDropModel(image);
    // The model is gone, so the layer has to be rebuilt. That rebuild is what makes the new one.
    FrameContentInvalidateLayers(image->m_frameId, SKILL_IMAGE_LAYER_BIT);
    // The placeholder was created with the old icon's file id. The next content rebuild makes a
    // new one if the new file is missing too.
    SkillImageChildDestroy(image->m_frameId, GM_SKILL_IMAGE_CHILD_PLACEHOLDER);
    // Must come before the id is overwritten, or the old file's reference could no longer be given
    // back.
    if (image->m_skillIconFileId)
        TextureCacheRelease(s_iconTextureCache, image->m_skillIconFileId);
    image->m_skillIconFileId = skill ? UiSkillGetIconFile(skill) : 0;
    // Takes only the cache reference. The texture itself is fetched when the material is built.
    if (image->m_skillIconFileId)
        TextureCacheAcquire(s_iconTextureCache, image->m_skillIconFileId, nullptr);
    // The bar's colour follows the skill type, so a bar that is already running is recoloured. One
    // made later gets its colour from the duration message.
    if (const FrameId duration = FrameGetChild(image->m_frameId, GM_SKILL_IMAGE_CHILD_DURATION))
        FrameMsgSend(duration, GM_SKILL_FX_DURATION_MSG_COLOR,
                     FrameMsgWord(SkillImageGetEffectColor(SkillImageRow(*image), styles)),
                     nullptr);
    SkillImageUpdateStipulations(image, styles);
}

void SkillImageContent(SkillImage* image, const FrameContentLayersParams& params, uint32_t styles) {
    if (!(params.layers & SKILL_IMAGE_LAYER_BIT))
        return;
    SkillImageBuildIconModel(image, styles);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The quad is a unit square, so scaling by the client size makes it fill the frame: with 64 x
    // 48, the corner (1,1) lands on (64,48). This is redone on each rebuild because the same model
    // survives a resize.
    GrTransformScale(GR_TRANSFORM_WORLD, {params.clientSize.x, params.clientSize.y, 1});
    GrModelSetTransform(image->m_iconModel, 0);
    FrameContentAddModels(image->m_frameId, 1, &image->m_iconModel, SKILL_IMAGE_LAYER);
    // While the icon's file is absent, the placeholder child stands over the image. It receives
    // the file id as its create parameter, and the check for an existing child keeps repeated
    // rebuilds from stacking more.
    if (image->m_skillIconFileId && !FileIdExists(nullptr, image->m_skillIconFileId, 0) &&
        !FrameGetChild(image->m_frameId, GM_SKILL_IMAGE_CHILD_PLACEHOLDER))
        SkillImageChildCreate(image->m_frameId, GM_SKILL_IMAGE_CHILD_PLACEHOLDER,
                              reinterpret_cast<void*>(uintptr_t(image->m_skillIconFileId)));
}

// Registered on create, and only with the warn style. Each id here needs its own case in
// SkillImageWatchedChanged, since an unknown one is ignored there.
constexpr uint32_t s_watched[] = {AV_MSG_STATUS, AV_MSG_STANCE, AV_MSG_SELECTION,
                                  ITEM_UI_MSG_EQUIPPED, ITEM_UI_MSG_UNEQUIPPED};

// Whether the weapon slot of the image's agent changed.
bool SkillImageWeaponChanged(const SkillImage& image, uint32_t inventory, uint32_t equipSlot) {
    return image.m_agentId && equipSlot == 0 &&
           inventory == GmItemAgentGetInventory(image.m_agentId);
}

// A broadcast that may change what the requirement marks show.
bool SkillImageWatchedChanged(const SkillImage& image, uint32_t msgId, const void* payload) {
    switch (msgId) {
        case AV_MSG_STATUS: {
            const uint32_t agent = FrameBroadcastRead<AV_MSG_STATUS>(payload)->agent;
            // The zero test matters when nothing is selected: a status message for agent 0 would
            // otherwise match an empty target.
            return agent && agent == AvGetScreens().AvSelectGetTarget();
        }
        case AV_MSG_STANCE:
        case AV_MSG_SELECTION:
            return true;
        case ITEM_UI_MSG_EQUIPPED: {
            const auto* equipped = FrameBroadcastRead<ITEM_UI_MSG_EQUIPPED>(payload);
            return SkillImageWeaponChanged(image, equipped->inventory, equipped->equipSlot);
        }
        case ITEM_UI_MSG_UNEQUIPPED: {
            const auto* unequipped = FrameBroadcastRead<ITEM_UI_MSG_UNEQUIPPED>(payload);
            return SkillImageWeaponChanged(image, unequipped->inventory, unequipped->equipSlot);
        }
        default:
            return false;
    }
}

}   // namespace

// Each type has a base index, and elite adds 1. With the effect style, an elite skill of type 6
// and profession 10 gives 11, and one of another profession gives 3. Without that style the type
// is ignored and the same skills give 9.
uint32_t SkillImageGetGeosetIndex(const ConstSkillData* data, uint32_t styles) {
    if (!data)
        return SKILL_IMAGE_GEOSET_EMPTY;
    const uint32_t elite = (data->flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_EFFECT))
        return SKILL_IMAGE_GEOSET_EMPTY + elite;
    switch (data->type) {
        case 8:
            return elite;
        case 6:
            return (data->profession == 10 ? 10 : 2) + elite;
        case 4:
            return 4 + elite;
        default:
            return 6 + elite;
    }
}

// Splits the types as SkillImageGetGeosetIndex does but ignores elite. The duration bar is tinted
// with the result.
uint32_t SkillImageGetEffectColor(const ConstSkillData* data, uint32_t styles) {
    if (!data)
        return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_EFFECT))
        return 0xFFC3C1BB;
    switch (data->type) {
        case 4:
            return 0xFFE93DB5;
        case 6:
            return data->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
        case 8:
            return 0xFFDFB13E;
        default:
            return 0xFF4E9C49;
    }
}

// Collects the combo the skill provides, the combo and weapon it requires, and whether a
// requirement fails. What is shown of the requirements depends on the warn style.
GmSkillStipulations SkillImageGetStipulations(const ConstSkillData* data, uint32_t agent,
                                              uint32_t styles) {
    GmSkillStipulations marks = {SKILL_STIPULATIONS_COMBO_NONE, 0, 0, 0};
    if (data) {
        // States 1 and 2 keep their number and state 3 becomes 0, the same numbering the required
        // mark uses. A skill providing none of these falls back on its type: 4 gives mark 4, 6
        // gives 3 and 25 gives 5.
        switch (ConstSkillGetProvidedComboState(*data)) {
            case 1:
                marks.providedComboLink = 1;
                break;
            case 2:
                marks.providedComboLink = 2;
                break;
            case 3:
                marks.providedComboLink = 0;
                break;
            default:
                marks.providedComboLink = data->type == 4    ? 4
                                          : data->type == 6  ? 3
                                          : data->type == 25 ? 5
                                                             : SKILL_STIPULATIONS_COMBO_NONE;
        }
    }
    bool comboFailed = false, weaponFailed = false;
    marks.requiredComboLink = SkillImageEvalComboLink(data, agent, &comboFailed);
    marks.requiredWeaponType = SkillImageEvalWeaponType(data, agent, &weaponFailed);
    // With the warn style, only failed requirements keep their marks, so a met one disappears.
    // Without it, the combo requirement shows whether met or not, the weapon mark is left out and
    // the failed flag stays 0.
    if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        if (!comboFailed)
            marks.requiredComboLink = SKILL_STIPULATIONS_COMBO_NONE;
        if (!weaponFailed)
            marks.requiredWeaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
        marks.requirementsFailed = comboFailed || weaponFailed;
    } else {
        marks.requiredWeaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
    }
    return marks;
}

// Routes the frame's messages: the class ones build and drop the shared pieces, the lifetime ones
// manage the record, and the GM_SKILL_IMAGE ones change state or toggle children. Several
// arguments travel in the payload pointer itself, so a null payload there means zero or off.
uint32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    SkillImage* image = SkillImageRecord(hdr);
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            SkillImageClassInit();
            return 0;
        case FRAME_MSG_PROC_RELEASE:
            SkillImageClassRelease();
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CONTENT_REBUILD:
            SkillImageContent(image, *static_cast<const FrameContentLayersParams*>(payload),
                              styles);
            return 0;
        case FRAME_MSG_CREATE:
            image = new SkillImage{};
            *hdr->param = image;
            image->m_frameId = hdr->frameId;
            SkillImageUpdateStipulations(image, styles);
            // The marks can change without a message to this image, so it listens for the
            // broadcasts. The default case asserts this same style when one arrives.
            if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)
                for (uint32_t msgId : s_watched)
                    FrameMsgRegister(hdr->frameId, msgId);
            return 0;
        case FRAME_MSG_DESTROY:
            if (image) {
                SkillImageDropModel(image);
                if (image->m_skillIconFileId)
                    TextureCacheRelease(s_iconTextureCache, image->m_skillIconFileId);
                delete image;
                *hdr->param = nullptr;
            }
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The clock reports its own end. With it gone, a sparkle or the idle highlight it was
            // holding back may show again.
            if (notify->childCode == GM_SKILL_IMAGE_CHILD_CLOCK &&
                notify->notifyId == GM_SKILL_FX_CLOCK_NOTIFY_DONE) {
                FrameDestroy(notify->childId);
                SkillImageUpdateOverlays(image);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            if (const FrameId key = FrameGetChild(hdr->frameId, GM_SKILL_IMAGE_CHILD_KEY)) {
                RectF margins = {0, 0, layout->clientW, layout->clientH};
                FrameMarginsParams params = {};
                FrameMarginsPlace(key, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &margins,
                                  &params);
            }
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_CAPTURE:
            SkillImageChildEnsure(hdr->frameId, GM_SKILL_IMAGE_CHILD_CAPTURE);
            return 0;
        case GM_SKILL_IMAGE_MSG_GET_MODEL: {
            // The model may be asked for before anything has been drawn, so it is built here if
            // missing.
            SkillImageBuildIconModel(image, styles);
            auto* model = static_cast<GmSkillImageModel*>(out);
            // A clone, so the image can drop or rescale its own model without touching the one
            // handed out. The rect is the unit square its vertices span.
            model->model = GrModelClone(image->m_iconModel);
            model->rect = {0, 0, 1, 1};
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_SET_AGENT: {
            const auto agent = uint32_t(reinterpret_cast<uintptr_t>(payload));
            if (agent != image->m_agentId) {
                image->m_agentId = agent;
                SkillImageUpdateStipulations(image, styles);
            }
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_ADRENALINE: {
            const GmSkillImageAdrenaline fill =
                payload ? *static_cast<const GmSkillImageAdrenaline*>(payload)
                        : GmSkillImageAdrenaline{0, 0};
            // A null payload reads as 0 of 0, which is not filling and removes the child. Filling
            // also implies that required is above zero, so the division below is sound: 3 of 6
            // gives 0.5.
            const bool filling = fill.current < fill.required;
            const FrameId child =
                SkillImageToggle(image, GM_SKILL_IMAGE_CHILD_ADRENALINE, filling, true);
            if (filling) {
                float fraction = float(fill.current) / float(fill.required);
                FrameMsgSend(child, GM_SKILL_FX_ADRENALINE_MSG_FRACTION, &fraction, nullptr);
            }
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_ADRENALINE_BLINK:
            ASSERT_TEXT(payload, "seconds");
            // Blinking does not create the fill. Without that child the message has no effect.
            if (const FrameId child = FrameGetChild(hdr->frameId, GM_SKILL_IMAGE_CHILD_ADRENALINE))
                FrameMsgSend(child, GM_SKILL_FX_ADRENALINE_MSG_BLINK, payload, nullptr);
            return 0;
        case GM_SKILL_IMAGE_MSG_CORNER:
        case GM_SKILL_IMAGE_MSG_OVERLAY_A:
        case GM_SKILL_IMAGE_MSG_OVERLAY_B:
        case GM_SKILL_IMAGE_MSG_CORNER2:
        case GM_SKILL_IMAGE_MSG_DROP_TARGET:
        case GM_SKILL_IMAGE_MSG_COVER:
        case GM_SKILL_IMAGE_MSG_SPARKLE: {
            // Indexed by the message's distance from the corner message, 75, so 85 lands on entry
            // 10. The numbers in brackets belong to messages outside this case group, and their
            // entries only keep the later ones in place.
            static constexpr uint32_t codes[] = {
                GM_SKILL_IMAGE_CHILD_CORNER,      GM_SKILL_IMAGE_CHILD_CORNER,    // 75, (76)
                GM_SKILL_IMAGE_CHILD_CORNER,      GM_SKILL_IMAGE_CHILD_COVER,     // (77), 78
                GM_SKILL_IMAGE_CHILD_OVERLAY_A,   GM_SKILL_IMAGE_CHILD_KEY,       // 79, (80)
                GM_SKILL_IMAGE_CHILD_OVERLAY_B,   GM_SKILL_IMAGE_CHILD_SPARKLE,   // 81, 82
                GM_SKILL_IMAGE_CHILD_CORNER2,     GM_SKILL_IMAGE_CHILD_CLOCK,     // 83, (84)
                GM_SKILL_IMAGE_CHILD_DROP_TARGET,                                 // 85
            };
            // Only these two take part in SkillImageUpdateOverlays. The other five come and go
            // without affecting what else is shown.
            const bool weighed =
                hdr->msgId == GM_SKILL_IMAGE_MSG_COVER || hdr->msgId == GM_SKILL_IMAGE_MSG_SPARKLE;
            SkillImageToggle(image, codes[hdr->msgId - GM_SKILL_IMAGE_MSG_CORNER],
                             payload != nullptr, weighed);
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_DESATURATE: {
            // Reduced to 0 or 1, so that two different nonzero payloads do not count as a change
            // and force a rebuild.
            const uint32_t flag = payload ? 1 : 0;
            if (flag != image->m_desaturated) {
                image->m_desaturated = flag;
                SkillImageDropModel(image);
                FrameContentInvalidateLayers(hdr->frameId, SKILL_IMAGE_LAYER_BIT);
            }
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_DURATION: {
            const auto* times = static_cast<const GmSkillFxTimes*>(payload);
            // Null times or no time remaining removes the bar.
            const FrameId bar = SkillImageToggle(image, GM_SKILL_IMAGE_CHILD_DURATION,
                                                 times && times->remaining > 0, false);
            if (!bar)
                return 0;
            // Sent each time, because the bar may have just been made and has no colour from the
            // current skill yet.
            FrameMsgSend(bar, GM_SKILL_FX_DURATION_MSG_COLOR,
                         FrameMsgWord(SkillImageGetEffectColor(SkillImageRow(*image), styles)),
                         nullptr);
            FrameMsgSend(bar, GM_SKILL_FX_DURATION_MSG_TIMES, payload, nullptr);
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_KEY: {
            const auto key = uint32_t(reinterpret_cast<uintptr_t>(payload));
            ASSERT_TEXT(key <= GM_SKILL_FX_KEYS, "key <= KEYS");
            // The value for no key removes the child. Any other key travels on unchanged in the
            // payload.
            if (key == GM_SKILL_FX_KEY_NONE) {
                SkillImageChildDestroy(hdr->frameId, GM_SKILL_IMAGE_CHILD_KEY);
                return 0;
            }
            FrameMsgSend(SkillImageChildEnsure(hdr->frameId, GM_SKILL_IMAGE_CHILD_KEY),
                         GM_SKILL_FX_KEY_MSG_SET, payload, nullptr);
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_CLOCK: {
            const auto* times = static_cast<const GmSkillFxTimes*>(payload);
            const bool running = times && times->remaining > 0;
            // The clock is set even when the cover hides it, so it holds the right times once it
            // is shown.
            if (const FrameId clock =
                    SkillImageToggle(image, GM_SKILL_IMAGE_CHILD_CLOCK, running, true))
                FrameMsgSend(clock, GM_SKILL_FX_CLOCK_MSG_SET, payload, nullptr);
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_IDLE: {
            const uint32_t flag = payload ? 1 : 0;
            if (flag != image->m_idleHighlight) {
                // Only the wish is stored. The overlays decide whether the highlight appears now
                // or after something else goes.
                image->m_idleHighlight = flag;
                SkillImageUpdateOverlays(image);
            }
            return 0;
        }
        case GM_SKILL_IMAGE_MSG_SET_SKILL:
            SkillImageSetSkill(image, uint32_t(reinterpret_cast<uintptr_t>(payload)), styles);
            return 0;
        default:
            // Broadcast ids start at this bound, so the watched messages all land here. They are
            // consumed whether or not they matter, while other unknown messages go to the default
            // procedure.
            if (hdr->msgId >= FRAME_MSG_BROADCAST_FIRST) {
                ASSERT_TEXT(styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS,
                            "styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS");
                if (SkillImageWatchedChanged(*image, hdr->msgId, payload))
                    SkillImageUpdateStipulations(image, styles);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
