// Material, visibility and effect animation of models: what an animated frame does after the
// skeleton pass.
#include "engine/model/MdlEffectAnim.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/Bytes.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlPose.h"

namespace {

// Clouds run once this much time has gathered: faster frames hand them their summed time.
constexpr int32_t CLOUD_STEP_TICKS = 500;
// One tick is ten microseconds, so the 500-tick cloud step is 5 ms.
constexpr float TICK_SECONDS = 0.00001f;
constexpr float OPACITY_SCALE = 0.003921569f;   // 1 / 255
constexpr float CLOTH_GRAVITY = 980.0f;

constexpr uint32_t MATERIAL_TABLE_SKIPS_EFFECTS = 0x1;   // stage flag: not on clouds and bolts
// The two lower value flags choose the table family of a constant: neither means vectors of four
// floats, CONST_SCALAR alone single floats, CONST_BYTES alone four-byte colours, both together
// single bytes. ParamValue relies on these combinations to pick both the table and the size of a
// key.
constexpr uint32_t CONST_ON_PLAY_TIME = 0x1;
constexpr uint32_t CONST_SCALAR = 0x2;
constexpr uint32_t CONST_BYTES = 0x4;   // byte keys with CONST_SCALAR, else colours

constexpr uint32_t LIGHTNING_TARGET_HEIGHT_ONLY = 0x1;
constexpr uint32_t LIGHTNING_USE_TARGETS = 0x2;
constexpr uint32_t STREAK_COLOR_ON_PLAY_TIME = 0x8;

// These are the kind words of a visibility list entry. VIS_GEOSET and VIS_GEOSET_TOO are handled
// alike.
enum : uint32_t {
    VIS_GEOSET = 0,
    VIS_LIGHT = 1,
    VIS_CLOUD = 2,
    VIS_LINK_POINT = 3,
    VIS_CLOTH = 4,
    VIS_GEOSET_TOO = 5,
};

// A keyed table record: {u32 id, u32 n}, then n i32 times, then n values.
struct CTable {
    // The pointers lead into the record itself and own nothing, so a table is usable only as long
    // as its skeleton or light record stays loaded. With a count of 0 taken from the defaults both
    // are null, so callers test count before they touch a key.
    uint32_t count = 0;
    const uint8_t* times = nullptr;
    const uint8_t* values = nullptr;
};

// Table numbers are 1-based: 0 means no table, and a number past the last gives the same empty
// result. For a record with 3 keys the times start at byte 8 and the values at byte 8 + 4 * 3 =
// 20.
CTable GetTable(const MdlRecords& tables, uint32_t number) {
    if (!number || number > tables.count)
        return {};
    const uint8_t* record = tables.records[number - 1];
    uint32_t count = BytesGetLe32(record + 4);
    return {count, record + 8, record + 8 + 4 * size_t(count)};
}

// The table must hold at least one key: with a count of 0 the unsigned index would wrap around.
int32_t LastTime(const CTable& table) {
    return int32_t(BytesGetLe32(table.times + 4 * size_t(table.count - 1)));
}

// The model clock looped over the span of a table's keys (0 for a span of none).
int32_t LoopedClock(const CTable& table) {
    // The subtraction runs in 64 bits because two far-apart 32-bit times could overflow an
    // int32_t. With keys from 0 to 600, a clock of 1300 loops to 100; a single key, or keys all at
    // one time, has a span of 0 and would otherwise divide by zero.
    int64_t span = int64_t(LastTime(table)) - int32_t(BytesGetLe32(table.times));
    return span > 0 ? int32_t(ModelGetClock() % uint32_t(span)) : 0;
}

// The keys bracketing time: values a and b (b = a for a single key) and the fraction between.
struct CBracket {
    uint32_t a, b;
    float f;
};
CBracket Bracket(const CTable& table, int32_t time) {
    uint32_t index;
    // KeySearch delivers the lower key's index and returns the fraction. With several keys, the
    // index has to stay at or below count - 2, since index + 1 is read as well; a single key is
    // paired with itself so that nothing past the values is read.
    float f = KeySearch(table.times, table.count, time, &index);
    return {index, table.count > 1 ? index + 1 : index, f};
}

// An end key comes back exactly: a + f(b - a) would not for far-apart values.
float Mix(float a, float b, float f) {
    // For example, from 1e8 to 1 with f = 1 the formula gives 0, because b - a rounds to -1e8 in a
    // float. The two tests also clamp a fraction outside 0..1.
    if (f <= 0.0f)
        return a;
    if (f >= 1.0f)
        return b;
    return a + f * (b - a);
}

// The four bytes of colour key i as blue, green, red, alpha.
const uint8_t* ColorKey(const CTable& table, uint32_t i) {
    return table.values + 4 * size_t(i);
}

float ByteMix(uint8_t a, uint8_t b, float f) {
    return f * (float(b) - float(a)) + float(a);
}

// Opaque white with its alpha scaled, the fallback for a missing colour table: the model's opacity
// still applies. A scale of 0.5 gives 127.5, truncated to 0x7F, and so 0x7FFFFFFF. The scale is
// expected within 0..1, as the mask would wrap a larger one.
uint32_t White(float alphaScale) {
    return (uint32_t(int32_t(alphaScale * 255.0f)) & 0xFF) << 24 | 0xFFFFFF;
}

struct CMtlColor {
    uint32_t table;        // 1-based, 0 none
    uint32_t stageFlags;   // MDL_COLOR_ON_PLAY_TIME, MATERIAL_TABLE_SKIPS_EFFECTS
    bool disabled;         // a layered material with a pixel shader colours itself
};

// Material indices run through the layered materials first and then the binary ones. With 3
// layered and 2 binary materials, index 4 is binary material 1 and index 5 belongs to neither,
// which yields no table.
CMtlColor MaterialColor(const ModelGeometry* geom, uint32_t index) {
    if (index < geom->m_layeredMtls.Count()) {
        const MdlLayeredMtl& mtl = geom->m_layeredMtls[index];
        return {mtl.colorTableIndex, mtl.stageFlags, mtl.pixelShaderId != 0};
    }
    // This cannot wrap: a smaller index has already returned above.
    index -= geom->m_layeredMtls.Count();
    if (index < geom->m_binaryMtls.mtls.Count()) {
        const MdlBinaryMtl& mtl = geom->m_binaryMtls.mtls[index];
        return {mtl.colorTableIndex, mtl.stageFlags, false};
    }
    return {0, 0, false};
}

uint32_t CloudCount(const ModelInstance* model) {
    return model->m_effects.clouds.Count();
}

// Submodels are numbered geosets, clouds, cloths, lightnings. With 4 geosets and 2 clouds the
// first cloth is submodel 6. Cloud slots count here even when their handle is null.
uint32_t FirstCloth(const ModelInstance* model) {
    return model->m_geom->m_geosets.count + CloudCount(model);
}

// A second renderer model, when the state flag says it is in use, gets the same change so that
// both show the same submodels. The index is checked against the main model only.
void SetSubmodelVisible(ModelInstance* model, uint32_t index, uint32_t show) {
    if (index >= GrModelGetSubmodelCount(model->m_grModel))
        return;
    GrModelSetSubmodelVisible(model->m_grModel, index, show);
    if ((model->m_flags & MODEL_STATE_SECOND_MODEL) && model->m_grEffectModel)
        GrModelSetSubmodelVisible(model->m_grEffectModel, index, show);
}

// A list is a count followed by pairs of {kind, index}, 8 bytes each, so entry e has its kind at
// byte 4 + 8e and its index at 8 + 8e. Every index is tested against its own kind's count before
// use, because several kinds share the submodel numbering and an index too large would switch an
// object of the next kind.
void ApplyVisibilityList(ModelInstance* model, uint32_t track, uint32_t show) {
    const ModelGeometry* geom = model->m_geom;
    if (track >= geom->m_visLists.count)
        return;
    const uint8_t* list = geom->m_visLists.records[track];
    uint32_t count = BytesGetLe32(list);
    for (uint32_t e = 0; e < count; ++e) {
        uint32_t type = BytesGetLe32(list + 4 + 8 * size_t(e));
        uint32_t index = BytesGetLe32(list + 8 + 8 * size_t(e));
        switch (type) {
            case VIS_LIGHT:
                if (index < model->m_lights.Count() && model->m_lights[index]) {
                    if (show)
                        GrLightEnable(model->m_lights[index]);
                    else
                        GrLightDisable(model->m_lights[index]);
                }
                break;
            case VIS_CLOUD:
                // This only gates emission: IModelUpdateClouds reads enabled when it builds the
                // emit flags, but keeps updating the cloud itself.
                if (index < CloudCount(model))
                    model->m_effects.clouds[index].enabled = show;
                break;
            case VIS_LINK_POINT:
                // Nothing is drawn or hidden here. The flag is read through LinkShown, which
                // decides whether cloud emitters at this point emit and whether bolt ends enter
                // the mask.
                if (index < model->m_actionPoints.Count())
                    model->m_actionPoints[index].shown = show;
                break;
            case VIS_CLOTH:
                if (index < model->m_effects.cloths.Count())
                    SetSubmodelVisible(model, FirstCloth(model) + index, show);
                break;
            case VIS_GEOSET:
            case VIS_GEOSET_TOO:
                if (index < geom->m_geosets.count)
                    SetSubmodelVisible(model, index, show);
                break;
            default:
                break;   // the reader refuses other kinds
        }
    }
}

// A link index out of range counts as hidden, so an emitter or bolt end that names one stays off.
bool LinkShown(const ModelInstance* model, uint32_t link) {
    return link < model->m_actionPoints.Count() && model->m_actionPoints[link].shown;
}

// An index out of range gives the origin, which passes LinkPlaced; it is LinkShown that keeps such
// a bolt end out of the mask.
Vector3 LinkPosition(const ModelInstance* model, uint32_t link) {
    return link < model->m_actionPoints.Count() ? model->m_actionPoints[link].position
                                                : Vector3{0, 0, 0};
}

// The model's two lightning anchors: world points, the first three floats of effect colour slots
// 1 and 2.
Vector3 LightningAnchor(const ModelInstance* model, uint32_t anchor) {
    const float* slot = model->m_effectColors[1 + anchor];
    return {slot[0], slot[1], slot[2]};
}

// False for a link point the pose never placed (its node is not in the skeleton, or its nesting
// stopped the pose before it): it stays at infinity.
bool LinkPlaced(const Vector3& at) {
    return std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z);
}

// A source or target of a bolt {link point, kind, ...range at rangeAt}: placed at its link point's
// world position, and in the mask when the link point is shown. An unplaced link point stays out
// of the mask at the origin: bolts end nowhere near infinity.
struct CBoltEnd {
    uint32_t shape;
    GrRange range;
    Vector3 at;
};
// The range sits at byte 12 of a source, which has another float before it at byte 8, and at byte
// 8 of a target. The mask has 32 bits, so an end numbered 32 or higher still gets its place and
// shape but no bit; without that test the shift would be undefined. Bits are only added, so the
// caller starts from 0.
CBoltEnd BoltEnd(const ModelInstance* model, const uint8_t* p, uint32_t rangeAt, uint32_t index,
                 uint32_t* mask) {
    const uint32_t link = BytesGetLe32(p);
    Vector3 at = LinkPosition(model, link);
    if (!LinkPlaced(at))
        at = {0, 0, 0};
    else if (LinkShown(model, link) && index < 32)
        *mask |= 1u << index;
    return {MdlLightningShape(BytesGetLe32(p + 4)),
            {MdlGetF32(p + rangeAt), MdlGetF32(p + rangeAt + 4)},
            at};
}

// The emitter's number on its streak: the build adds each streak's emitters in file order.
uint32_t StreakEmitterNumber(const ModelGeometry* geom, uint32_t emitter) {
    // The number counts the earlier emitters of the same streak. If the emitters belong to streaks
    // 0, 1, 0, 1, emitter 2 is number 1 on streak 0 and emitter 3 is number 1 on streak 1.
    // Numbering and build order must stay in step, or updates reach the wrong emitter.
    auto streakOf = [geom](uint32_t e) {
        return BytesGetLe32(geom->m_streakEmitters + size_t(e) * MDL_STREAK_EMITTER_BYTES +
                            MDL_STREAK_EMITTER_STREAK);
    };
    uint32_t number = 0;
    for (uint32_t i = 0; i < emitter; ++i)
        number += streakOf(i) == streakOf(emitter);
    return number;
}

// The four values of a material parameter (floats as they go to the renderer).
void ParamValue(const ModelInstance* model, const MdlBinaryConst& record, float v[4]) {
    // Zeros are the result when the constant has no table or the table has no keys.
    std::fill(v, v + 4, 0.0f);
    const ModelSkeleton* skel = model->m_skel;
    const MdlRecords* tables = &skel->m_vectorTables;
    // The test for both flags has to come first, since a byte constant would also pass either
    // single test below. The same order is repeated when the keys are read, so that table and key
    // size agree.
    if ((record.flags & (CONST_SCALAR | CONST_BYTES)) == (CONST_SCALAR | CONST_BYTES))
        tables = &skel->m_byteTables;
    else if (record.flags & CONST_SCALAR)
        tables = &skel->m_scalarTables;
    else if (record.flags & CONST_BYTES)
        tables = &skel->m_colorTables;
    const CTable table = GetTable(*tables, record.tableIndex);
    if (!table.count)
        return;
    // Constants follow either the main sequence's time or the model clock looped over the table's
    // own keys.
    const int32_t time =
        (record.flags & CONST_ON_PLAY_TIME) ? model->m_mainPlay.time : LoopedClock(table);
    const CBracket k = Bracket(table, time);
    if ((record.flags & (CONST_SCALAR | CONST_BYTES)) == (CONST_SCALAR | CONST_BYTES)) {
        // The blend is truncated to a whole byte before the division, so a byte constant moves in
        // steps of 1/255: 12.5 becomes 12 and then about 0.047. All four components get the same
        // value.
        float byte = float(int32_t(ByteMix(table.values[k.a], table.values[k.b], k.f)));
        std::fill(v, v + 4, byte / 255.0f);
    } else if (record.flags & CONST_SCALAR) {
        std::fill(v, v + 4,
                  Mix(MdlGetF32(table.values + 4 * size_t(k.a)),
                      MdlGetF32(table.values + 4 * size_t(k.b)), k.f));
    } else if (record.flags & CONST_BYTES) {
        const uint8_t* a = ColorKey(table, k.a);
        const uint8_t* b = ColorKey(table, k.b);
        for (uint32_t c = 0; c < 4; ++c) {
            // Keys hold blue, green, red, alpha; the constant wants red, green, blue, alpha.
            uint32_t from = c < 3 ? 2 - c : 3;
            v[c] = float(int32_t(ByteMix(a[from], b[from], k.f))) / 255.0f;
        }
    } else {
        // A vector key is four floats, so key k starts at byte 16k and component c lies 4c further
        // on.
        for (uint32_t c = 0; c < 4; ++c)
            v[c] = Mix(MdlGetF32(table.values + 16 * size_t(k.a) + 4 * c),
                       MdlGetF32(table.values + 16 * size_t(k.b) + 4 * c), k.f);
    }
}

// The key values of one light animation track {times, values} after the given start.
struct CLightTrack {
    CTable keys;
    // The first byte after the track's values, where the next track of the record begins.
    const uint8_t* end;
};
// The times come first and the values follow directly. With 2 keys of 3 bytes the values start at
// byte 8 and the track ends at byte 14. A track without keys ends where it starts.
CLightTrack LightTrack(const uint8_t* at, uint32_t count, uint32_t valueBytes) {
    return {{count, at, at + 4 * size_t(count)}, at + (4 + valueBytes) * size_t(count)};
}

}   // namespace

// The largest of cloudValue over the clouds of the model and of its children, optionally hiding
// the geosets of every model visited.
template <typename F>
static float IModelMaxOverClouds(ModelInstance* model, bool mark, F&& cloudValue) {
    // The flag is set before the children are visited and passed on to them, so the whole tree of
    // attached models is marked, including models without clouds.
    if (mark)
        model->m_flags |= MODEL_STATE_HIDE_GEOSETS;
    // Starting from 0 makes 0 the answer for a tree without clouds. Null handles of clouds the
    // renderer refused are skipped.
    float result = 0.0f;
    for (const MdlCloudSlot& slot : model->m_effects.clouds) {
        if (slot.cloud)
            result = std::max(result, cloudValue(slot.cloud));
    }
    for (MdlModelLinkPoint& point : model->m_actionPoints) {
        if (!point.children)
            continue;
        for (ModelInstance* child : *point.children)
            result = std::max(result, IModelMaxOverClouds(child, mark, cloudValue));
    }
    return result;
}

float IModelGetCloudActivity(ModelInstance* model, uint32_t mark) {
    return IModelMaxOverClouds(model, mark != 0, GrCloudGetActivity);
}

// Returns alpha in the top byte, then red, green and blue. Only the alpha is scaled: a pure blue
// key with alpha 255 and a scale of 0.5 gives 0x7F0000FF. A null skeleton, a table number of 0 and
// an empty table all fall back to white at that scale.
uint32_t SampleColorTable(const ModelSkeleton* skeleton, uint32_t table, uint32_t flags,
                          int32_t time, float alphaScale) {
    const CTable keys = skeleton ? GetTable(skeleton->m_colorTables, table) : CTable{};
    if (!keys.count)
        return White(alphaScale);
    // Without the play-time flag the time passed in is ignored and the model clock is used.
    if (!(flags & MDL_COLOR_ON_PLAY_TIME))
        time = LoopedClock(keys);
    const CBracket k = Bracket(keys, time);
    const uint8_t* a = ColorKey(keys, k.a);
    const uint8_t* b = ColorKey(keys, k.b);
    uint32_t color = (uint32_t(int32_t(alphaScale * ByteMix(a[3], b[3], k.f))) & 0xFF) << 24;
    // Key bytes are already in blue, green, red order, so byte c goes straight to bits 8c.
    for (uint32_t c = 0; c < 3; ++c)
        color |= (uint32_t(int32_t(ByteMix(a[c], b[c], k.f))) & 0xFF) << (8 * c);
    return color;
}

// Submodels with a colour table are sent a new colour on each pass; the others get the static
// colour only on a pass that finds the base colour changed. Streak colours are not set here but in
// IModelUpdateStreaks.
void IModelAnimateColors(ModelInstance* model) {
    uint32_t& state = model->m_flags;
    if (!(state & (MODEL_STATE_BASE_COLOR_CHANGED | MODEL_STATE_COLOR_TABLES)))
        return;
    const float* base = model->m_effectColors[3];
    const uint32_t staticColor = (model->m_currentOpacity & 0xFF) << 24 |
                                 IModelColorByte(base[0]) << 16 | IModelColorByte(base[1]) << 8 |
                                 IModelColorByte(base[2]);
    // The flag must be read before it is cleared, since the loop below still needs to know. It is
    // cleared even when MODEL_STATE_KEEP_BASE_COLOR ends the pass early, so it has to be raised
    // again if the static colour is to be sent once that state is lifted.
    const bool baseChanged = state & MODEL_STATE_BASE_COLOR_CHANGED;
    state &= ~MODEL_STATE_BASE_COLOR_CHANGED;
    if (state & MODEL_STATE_KEEP_BASE_COLOR)
        return;
    const float alphaScale = OPACITY_SCALE * float(model->m_currentOpacity);
    const int32_t time = model->m_mainPlay.time;
    const ModelSkeleton* skel = IModelSequenceSkeleton(model, model->m_mainPlay.sequence);
    const ModelGeometry* geom = model->m_geom;
    // With 4 geosets, 2 clouds, 1 cloth and 1 lightning, these are 4, 6, 7 and 8.
    const uint32_t firstCloud = geom->m_geosets.count;
    const uint32_t firstCloth = FirstCloth(model);
    const uint32_t firstBolt = firstCloth + model->m_effects.cloths.Count();
    const uint32_t end = firstBolt + model->m_effects.lightnings.Count();
    const TArray<uint32_t>& materials = model->m_submodelMaterials;
    for (uint32_t i = 0; i < end && i < materials.Count(); ++i) {
        const CMtlColor mtl = MaterialColor(geom, materials[i]);
        // Clouds and lightnings count as effects; the cloths between them are treated like
        // geosets.
        const bool effect = (i >= firstCloud && i < firstCloth) || i >= firstBolt;
        // The stage flag can take the table away from effects only, and a pixel shader only from
        // geosets and cloths. A submodel that loses its table this way falls through to the static
        // colour.
        const bool table = mtl.table && (effect ? !(mtl.stageFlags & MATERIAL_TABLE_SKIPS_EFFECTS)
                                                : !mtl.disabled);
        if (table)
            GrModelSetSubmodelColor(
                model->m_grModel, i,
                SampleColorTable(skel, mtl.table, mtl.stageFlags, time, alphaScale));
        else if (baseChanged)
            GrModelSetSubmodelColor(model->m_grModel, i, staticColor);
    }
}

void IModelAnimateParams(ModelInstance* model) {
    if (!(model->m_flags & MODEL_STATE_BINARY_MATERIALS))
        return;
    const ModelGeometry* geom = model->m_geom;
    const TArray<MdlBinaryConst>& records = geom->m_binaryMtls.consts;
    TArray<float> values;
    values.SetCount(records.Count() * 4);
    // Each constant is evaluated once here, four floats per record, and then handed to every
    // submodel whose material uses it.
    for (uint32_t r = 0; r < records.Count(); ++r)
        ParamValue(model, records[r], &values[4 * r]);
    const ModelMtlSet* set = model->m_iOpaqueMtls;
    // The translucent set is used while the model is partly faded, unless the base colour is being
    // kept. The two sets may list different constants for the same material.
    if (!(model->m_flags & MODEL_STATE_KEEP_BASE_COLOR) && model->m_currentOpacity < 255)
        set = model->m_iTranslucentMtls;
    if (!set)
        return;
    const TArray<uint32_t>& materials = model->m_submodelMaterials;
    for (uint32_t i = 0; i < materials.Count(); ++i) {
        uint32_t mtl = materials[i];
        if (mtl >= set->mtlCount)
            continue;
        // The range indexes animConsts, whose entries in turn index the records. An entry outside
        // the list is turned into records.Count(), so the one test below rejects both kinds of bad
        // index.
        for (uint32_t k = set->firstConst[mtl]; k < set->endConst[mtl]; ++k) {
            uint32_t r = k < set->animConsts.Count() ? set->animConsts[k] : records.Count();
            if (r >= records.Count())
                continue;
            // The renderer takes the constant as four words: the bits of the floats are passed on,
            // not converted to integers.
            uint32_t words[4];
            for (uint32_t c = 0; c < 4; ++c)
                words[c] = std::bit_cast<uint32_t>(values[4 * r + c]);
            GrModelSetSubmodelConstant(model->m_grModel, i, records[r].shaderConstantId, words);
        }
    }
}

void IModelAnimateVisibility(ModelInstance* model) {
    const ModelSkeleton* skel = IModelSequenceSkeleton(model, model->m_mainPlay.sequence);
    if (!skel)
        return;
    const int32_t time = model->m_mainPlay.time;
    // Bit i says whether track i is currently shown. As the mask has 32 bits, tracks from 32 on
    // are not animated.
    uint32_t& mask = model->m_visibilityMask;
    for (uint32_t i = 0; i < skel->m_visTracks.count && i < 32; ++i) {
        const uint8_t* track = skel->m_visTracks.records[i];
        // The control is the number of the mask bit that must be set for this track to show;
        // masking it to 0..31 keeps the shift below defined. The mask changes during the loop, so
        // a control track with a lower number acts in the same pass and one with a higher number
        // in the next.
        const uint32_t control = BytesGetLe32(track) & 31;
        const uint32_t keys = BytesGetLe32(track + 4);
        const uint32_t initial = BytesGetLe32(track + 8) & 1;
        // Each key toggles; a time before the first key counts as at it.
        const uint32_t value = keys ? KeyFloor(track + 12, keys, time) & 1 : initial;
        // A track is on while its value differs from the initial one. With initial 0 and keys at
        // 0, 100 and 200, time 150 finds key 1, an odd number, so it is on; time 250 finds key 2
        // and it is off. Without keys the value equals the initial one and the track stays off.
        const bool on = ((mask >> control) & 1) && value != initial;
        const bool shown = (mask >> i) & 1;
        // Lists are applied only when the state changes, so a steady track costs no renderer
        // calls.
        if (on && !shown) {
            mask |= 1u << i;
            ApplyVisibilityList(model, i, 1);
        } else if (!on && shown) {
            mask &= ~(1u << i);
            ApplyVisibilityList(model, i, 0);
        }
    }
}

// Returns nonzero while an emitter emits or a cloud's update reports activity. While time is still
// gathering it returns 1 without asking, so the caller keeps the model's particle state set until
// a real update decides. Two frames of 300 ticks make one update of 600 ticks, or 6 ms.
uint32_t IModelUpdateClouds(ModelInstance* model, int32_t ticks) {
    model->m_cloudTime += ticks;
    if (model->m_cloudTime < CLOUD_STEP_TICKS)
        return 1;
    const ModelGeometry* geom = model->m_geom;
    TArray<MdlCloudSlot>& clouds = model->m_effects.clouds;
    // Each cloud's emit flags in its emitters' order.
    TArray<TArray<uint32_t>> emit;
    emit.SetCount(clouds.Count());
    uint32_t active = 0;
    for (uint32_t e = 0; e < geom->m_emitterCount; ++e) {
        uint32_t cloud = geom->m_emitterClouds[e];
        if (cloud >= clouds.Count())
            continue;
        uint32_t link = geom->m_emitters[size_t(e) * MDL_EMITTER_BYTES + 16];
        // An emitter needs both its cloud switched on and its link point shown. The link index is
        // a single byte of the record.
        uint32_t emits = clouds[cloud].enabled && LinkShown(model, link) ? 1 : 0;
        uint32_t ordinal = geom->m_emitterOrdinals[e];
        // Flags are stored by the emitter's ordinal within its cloud, so the array grows to the
        // highest ordinal met, whatever order the emitters come in.
        if (emit[cloud].Count() <= ordinal)
            emit[cloud].SetCount(ordinal + 1);
        emit[cloud][ordinal] = emits;
        active |= emits;
    }
    const float seconds = float(model->m_cloudTime) * TICK_SECONDS;
    const Vector3 wind = ModelGetWind();
    const float windArray[3] = {wind.x, wind.y, wind.z};
    // Clouds that emit nothing are updated too, and their result still counts as activity.
    for (uint32_t c = 0; c < clouds.Count(); ++c) {
        if (clouds[c].cloud)
            active |= GrCloudUpdate(clouds[c].cloud, seconds, windArray, emit[c].Count(),
                                    emit[c].Ptr()) != 0;
    }
    // All the gathered time was handed over, so nothing is carried into the next step.
    model->m_cloudTime = 0;
    return active;
}

void IModelUpdateCloth(ModelInstance* model, int32_t ticks, bool switchAllowed) {
    TArray<HGrCloth>& cloths = model->m_effects.cloths;
    uint32_t& draw = model->m_drawBits;
    // Either of these two draw bits asks for the low level of detail. MODEL_DRAW_CLOTH_LOW
    // remembers the level last set, so the cloths are told only when it changes, and not at all
    // when switching is not allowed.
    const bool low = draw & 0x6;
    if (switchAllowed && low != bool(draw & MODEL_DRAW_CLOTH_LOW)) {
        for (HGrCloth cloth : cloths) {
            if (cloth)
                GrClothSetLod(cloth, low ? 1 : 0);
        }
        draw = low ? draw | MODEL_DRAW_CLOTH_LOW : draw & ~MODEL_DRAW_CLOTH_LOW;
    }
    const Vector3 wind = ModelGetWind();
    const float seconds = float(ticks) * TICK_SECONDS;
    const uint32_t first = FirstCloth(model);
    for (uint32_t i = 0; i < cloths.Count() && i < model->m_geom->m_cloths.count; ++i) {
        const uint8_t* record = model->m_geom->m_cloths.records[i];
        // The reader keeps masses above 0 and rigidness within 1..31.
        const float mass = MdlGetF32(record + 13);
        // Wind is divided by the mass, while the constant on z is multiplied by it. With mass 2
        // and a wind of 10 along x, x gets 5 and z gets 1960 plus half the wind's z.
        const float force[3] = {wind.x / mass, wind.y / mass, wind.z / mass + CLOTH_GRAVITY * mass};
        if (cloths[i])
            GrClothUpdate(cloths[i], seconds, record[17], model->m_grModel, first + i, force, mass);
    }
}

uint32_t IModelUpdateLightning(ModelInstance* model, int32_t ticks) {
    const ModelGeometry* geom = model->m_geom;
    const float seconds = float(ticks) * TICK_SECONDS;
    // The sources of all bolts lie in one array and the targets in another, in bolt order. These
    // two pointers run on from bolt to bolt, so the inner loops must step through the records even
    // for a null lightning; skipping them would give later bolts the wrong ends.
    const uint8_t* source = geom->m_lightningSources;
    const uint8_t* target = geom->m_lightningTargets;
    uint32_t result = 0;
    for (uint32_t i = 0; i < geom->m_lightningCount; ++i) {
        const uint8_t* bolt = geom->m_lightnings + size_t(i) * MDL_LIGHTNING_BYTES;
        const uint32_t flags = BytesGetLe32(bolt);
        const HGrLightning lightning =
            i < model->m_effects.lightnings.Count() ? model->m_effects.lightnings[i] : nullptr;
        uint32_t sourceMask = 0, targetMask = 0;
        const uint32_t sources = BytesGetLe32(bolt + 40), targets = BytesGetLe32(bolt + 44);
        for (uint32_t j = 0; j < sources; ++j, source += MDL_LIGHTNING_SOURCE_BYTES) {
            CBoltEnd end = BoltEnd(model, source, 12, j, &sourceMask);
            // The anchor replaces only the position. The mask bit was already decided by the link
            // point, so a hidden one still leaves its source out.
            if (flags & LIGHTNING_USE_TARGETS)
                end.at = LightningAnchor(model, 0);
            const float at[3] = {end.at.x, end.at.y, end.at.z};
            if (lightning)
                GrLightningSetSource(lightning, j, end.shape, MdlGetF32(source + 8), &end.range, at,
                                     BytesGetLe32(source + 20));
        }
        for (uint32_t k = 0; k < targets; ++k, target += MDL_LIGHTNING_TARGET_BYTES) {
            CBoltEnd end = BoltEnd(model, target, 8, k, &targetMask);
            // LIGHTNING_USE_TARGETS moves the target to the second anchor.
            // LIGHTNING_TARGET_HEIGHT_ONLY alone keeps the link point's x and y and takes only the
            // anchor's z.
            if (flags & (LIGHTNING_USE_TARGETS | LIGHTNING_TARGET_HEIGHT_ONLY)) {
                const Vector3 second = LightningAnchor(model, 1);
                if (flags & LIGHTNING_USE_TARGETS)
                    end.at = second;
                if (flags & LIGHTNING_TARGET_HEIGHT_ONLY)
                    end.at.z = second.z;
            }
            const float at[3] = {end.at.x, end.at.y, end.at.z};
            if (lightning)
                GrLightningSetTarget(lightning, k, end.shape, &end.range, at);
        }
        if (lightning)
            result = GrLightningUpdate(lightning, seconds, sourceMask, targetMask);
    }
    return result;
}

void IModelUpdateStreaks(ModelInstance* model, int32_t ticks) {
    const ModelGeometry* geom = model->m_geom;
    const TArray<HGrStreak>& streaks = model->m_effects.streaks;
    if (!geom->m_streakCount || !streaks.Count())
        return;
    const float seconds = float(ticks) * TICK_SECONDS;
    const float alphaScale = OPACITY_SCALE * float(model->m_currentOpacity);
    for (uint32_t e = 0; e < geom->m_streakCount && e < model->m_effects.streakStates.Count();
         ++e) {
        const uint8_t* record = geom->m_streakEmitters + size_t(e) * MDL_STREAK_EMITTER_BYTES;
        const uint32_t s = BytesGetLe32(record + MDL_STREAK_EMITTER_STREAK);
        // Tested before the streak's own record is read with the same index. Streaks the renderer
        // refused are null and skipped.
        if (s >= streaks.Count() || !streaks[s])
            continue;
        const uint8_t* streakRecord = geom->m_streaks + size_t(s) * MDL_STREAK_BYTES;
        const int32_t slot = int32_t(BytesGetLe32(streakRecord + 8));
        const MdlStreakState& state = model->m_effects.streakStates[e];
        const uint32_t number = StreakEmitterNumber(geom, e);
        Vector3 points[2] = {
            LinkPosition(model, BytesGetLe32(record + MDL_STREAK_EMITTER_START_LINK)),
            LinkPosition(model, BytesGetLe32(record + MDL_STREAK_EMITTER_END_LINK))};
        // A link point the pose never placed stays at infinity: its emitter lays no trail.
        if (!LinkPlaced(points[0]) || !LinkPlaced(points[1]))
            continue;
        // The push is undone by the pop after the emitter update. Every early continue of the loop
        // lies before it; one placed in between would leave the transform stack unbalanced.
        GrTransformPush(GR_TRANSFORM_WORLD);
        // A slot of -1 selects transform number m_nodeRefCount; other values name their transform
        // directly.
        GrModelLoadTransform(model->m_grModel, slot == -1 ? geom->m_nodeRefCount : uint32_t(slot));
        Vector3 vectors[2] = {state.position, state.direction};
        GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, points);
        GrTransformVectors(GR_TRANSFORM_WORLD, true, 2, vectors);
        const float a[3] = {points[0].x, points[0].y, points[0].z};
        const float b[3] = {points[1].x, points[1].y, points[1].z};
        const float va[3] = {vectors[0].x, vectors[0].y, vectors[0].z};
        const float vb[3] = {vectors[1].x, vectors[1].y, vectors[1].z};
        GrStreakUpdateEmitter(streaks[s], number, seconds, a, va, b, vb);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // An emitter without a colour table keeps the colour it has. Otherwise the record's own
        // flag bit is translated into the one SampleColorTable understands.
        if (state.colorTableIndex) {
            const uint32_t onPlayTime =
                (record[MDL_STREAK_EMITTER_FLAGS] & STREAK_COLOR_ON_PLAY_TIME)
                    ? MDL_COLOR_ON_PLAY_TIME
                    : 0;
            GrStreakSetEmitterColor(
                streaks[s], number,
                SampleColorTable(model->m_skel, state.colorTableIndex, onPlayTime,
                                 model->m_mainPlay.time, alphaScale));
        }
    }
    // Several emitters can feed one streak, so the bounds are updated once, after all of them have
    // moved.
    for (HGrStreak streak : streaks) {
        if (streak)
            GrStreakUpdateBounds(streak);
    }
}

// Starts from the light's static values and replaces only those whose track has keys. The key
// counts stand at bytes 8, 12, 16 and 20, for colour, intensity, near and far distance, and the
// tracks follow one another from byte 24.
MdlLightSample MdlSampleLightAnim(const uint8_t* record, const MdlLight& light, int32_t time) {
    MdlLightSample out = {{light.red, light.green, light.blue},
                          {light.intensity, light.nearDistance, light.farDistance}};
    const CLightTrack colors = LightTrack(record + 24, BytesGetLe32(record + 8), 3);
    if (colors.keys.count) {
        const CBracket k = Bracket(colors.keys, time);
        for (uint32_t c = 0; c < 3; ++c)
            out.color[c] = uint8_t(int32_t(ByteMix(colors.keys.values[3 * size_t(k.a) + c],
                                                   colors.keys.values[3 * size_t(k.b) + c], k.f)));
    }
    // Each track starts where the one before ended, so the position must advance past empty tracks
    // as well. Two colour keys take 14 bytes and put the intensity track at byte 38.
    const uint8_t* at = colors.end;
    for (uint32_t t = 0; t < 3; ++t) {
        const CLightTrack track = LightTrack(at, BytesGetLe32(record + 12 + 4 * t), 4);
        if (track.keys.count) {
            const CBracket k = Bracket(track.keys, time);
            out.values[t] = Mix(MdlGetF32(track.keys.values + 4 * size_t(k.a)),
                                MdlGetF32(track.keys.values + 4 * size_t(k.b)), k.f);
        }
        at = track.end;
    }
    return out;
}

void IModelAnimateLights(ModelInstance* model, int32_t time) {
    const ModelGeometry* geom = model->m_geom;
    for (uint32_t a = 0; a < geom->m_lightAnims.count; ++a) {
        const uint8_t* record = geom->m_lightAnims.records[a];
        // The reader refuses ids of no light; a light the renderer refused is null.
        const uint32_t id = BytesGetLe32(record);
        // Light ids are 1-based, hence the test for 0 before the - 1.
        if (!id || id > geom->m_lights.Count() || id > model->m_lights.Count() ||
            !model->m_lights[id - 1])
            continue;
        const MdlLightSample sample = MdlSampleLightAnim(record, geom->m_lights[id - 1], time);
        HGrLight handle = model->m_lights[id - 1];
        GrLightSetColor(handle, sample.color, sample.values[0]);
        // With a far distance of 0 the range is left as it was; colour and intensity are still
        // set.
        if (sample.values[2] != 0.0f)
            GrLightSetRange(handle, sample.values[1], sample.values[2]);
    }
}

// Visibility must come before clouds and lightnings, which read the enabled and shown flags it
// sets; run later, they would lag a frame behind. The skeleton pass has to be finished, as link
// positions and streak vectors are its results.
void IModelAnimateEffects(ModelInstance* model, int32_t ticks, uint32_t updateFlags) {
    IModelAnimateColors(model);
    IModelAnimateParams(model);
    IModelAnimateVisibility(model);
    if (IModelUpdateClouds(model, ticks))
        model->m_flags |= MODEL_STATE_PARTICLES;
    else
        model->m_flags &= ~MODEL_STATE_PARTICLES;
    IModelUpdateCloth(model, ticks, !(updateFlags & MODEL_UPDATE_KEEP_LOD));
    IModelUpdateLightning(model, ticks);
    IModelUpdateStreaks(model, ticks);
    IModelAnimateLights(model, model->m_mainPlay.time);
}

// Called with the world transform of the link point's node current, during the skeleton pass.
// Emitters are matched by their start link only, and the stored vectors are read later by
// IModelUpdateStreaks. An emitter whose start link is not visited keeps its earlier vectors.
void IModelAttachStreakEmitters(ModelInstance* model, uint32_t linkIndex) {
    const ModelGeometry* geom = model->m_geom;
    TArray<MdlStreakState>& states = model->m_effects.streakStates;
    for (uint32_t e = 0; e < geom->m_streakCount && e < states.Count(); ++e) {
        const uint8_t* record = geom->m_streakEmitters + size_t(e) * MDL_STREAK_EMITTER_BYTES;
        if (BytesGetLe32(record + MDL_STREAK_EMITTER_START_LINK) != linkIndex)
            continue;
        Vector3 vectors[2] = {MdlGetVector3(record + MDL_STREAK_EMITTER_POSITION),
                              MdlGetVector3(record + MDL_STREAK_EMITTER_DIRECTION)};
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, vectors);
        states[e].position = vectors[0];
        states[e].direction = vectors[1];
    }
}

// A handle that yields no model gives 0, the same as a model without clouds.
float ModelGetCloudActivity(HModel handle, uint32_t mark) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? IModelGetCloudActivity(model, mark) : 0.0f;
}

// Clears the emitters of every cloud in the model and its children and marks all those models to
// hide their geosets. The result is the largest value GrCloudClearEmitters returned, or 0 if there
// was no cloud.
float ModelStopEmitters(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? IModelMaxOverClouds(model, true, GrCloudClearEmitters) : 0.0f;
}
