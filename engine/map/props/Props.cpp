// The props object: placed props in a spatial partition, their shared model data, ids, colour
// adjustments and texture callbacks, their models made on first use, and what the map's queries
// and the path and sight builds ask of them.
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/cubemap/CubeMap.h"
#include "engine/map/props/PropsInt.h"
#include "engine/services/PostProc.h"

namespace {

// Multiplies the 21504 base view distance in PropsCreate: level 1 gives 21504, while level 2 would
// give 43008 and is capped at 36864. PropsSetDetailLevel turns 0 into 1, so the distance cannot
// become zero.
uint32_t s_detailLevel = 1;   // process-wide, main context thread

Vector3 ReadVector(const uint8_t* p) {
    return {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
}

IProps::Prop* PropAt(Props* props, uint32_t index) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(index < props->propArray.Count(), "index < m_count");
    return props->propArray[index];
}

// The texture of slot 2, else of slot 1, restored from its source and handed to apply.
template <class F>
void PropsDressTexture(IProps::Prop* prop, F apply) {
    // The model must already be made: PropsMakeModel comes here after ModelCreate, and the setters
    // only when prop->model is set.
    ASSERT_TEXT(prop->model, "prop->model");
    HGrTexture texture = nullptr;
    uint32_t slot = 2;
    ModelGetTexture(prop->model, 2, &texture, nullptr);
    if (!texture) {
        slot = 1;
        ModelGetTexture(prop->model, 1, &texture, nullptr);
    }
    if (!texture)
        return;
    // The slot goes back to its source before apply changes it, so a new adjustment replaces the
    // last one instead of piling up on it. When apply then does nothing, the restored texture is
    // the whole effect; that is how a callback is removed.
    ModelBlitTexture(prop->model, slot);
    apply(texture, slot == 2 ? 1u : 0u);
    HandleRelease(texture);
}

// Index 0 is the empty entry added by PropsCreate and means no callback: the texture is then only
// restored. The callback's last argument is 1 when the texture came from slot 2 and 0 when it came
// from slot 1.
void PropsApplyCallback(Props* props, IProps::Prop* prop) {
    const PropTextureCallback& entry = props->callbacks[prop->callbackIndex];
    PropsDressTexture(prop, [&](HGrTexture texture, uint32_t fromSlot2) {
        if (prop->callbackIndex && entry.callback)
            entry.callback(texture, entry.value, fromSlot2);
    });
}

void PropsApplyColor(Props* props, IProps::Prop* prop) {
    const PropColorAdjust& entry = props->colorAdjusts[prop->colorIndex];
    PropsDressTexture(prop, [&](HGrTexture texture, uint32_t) {
        if (prop->colorIndex)
            GrTextureAdjustColor(texture, entry.values[0], entry.values[1], entry.values[2],
                                 entry.values[3], entry.values[4]);
    });
}

// Either of the flags tested for a mode drops the prop back to display mode 0; in visMode 2, for
// example, one of the two flags is enough, and a prop with neither gets 3. Modes 5 and 6 take the
// default, since 5 shows itself through the texture mode instead.
uint32_t DisplayModeOf(uint32_t visMode, uint32_t flags) {
    switch (visMode) {
        case 0:
            return flags & PROP_FLAG_NO_OUTLINE ? 0 : 2;
        case 1:
            return flags & PROP_FLAG_MARKED ? 0 : 1;
        case 2:
            return flags & (PROP_FLAG_NO_OUTLINE | PROP_FLAG_MARKED) ? 0 : 3;
        case 3:
            return 9;
        case 4:
            return 10;
        default:
            return 0;
    }
}

// Sets texture mode 2 on entering visMode 5 but does not undo it; PropsCycleVisMode resets it when
// it leaves that mode.
void PropsApplyDisplayMode(Props* props, IProps::Prop* prop) {
    if (props->visMode == 5)
        ModelSetTextureMode(prop->model, 2);
    ModelSetDisplayMode(prop->model, DisplayModeOf(props->visMode, prop->flags));
}

}   // namespace

// Must agree with PropNameEqual: two names it calls equal have to hash alike, or a table using the
// pair could hold the same file twice.
size_t PropNameHash::operator()(const std::u16string& s) const {
    return StrHashI(s.c_str());
}

bool PropNameEqual::operator()(const std::u16string& a, const std::u16string& b) const {
    return StrCmpI(a.c_str(), b.c_str()) == 0;
}

// The names lie one after another, each with its terminator, and an empty name ends the list: "a",
// "bc", "" yields two entries by steps of 2 and 3 characters. A null block yields none. The
// entries point into the block, so it must outlive their use.
void PropsCollectNames(const char16_t* names, TArray<const char16_t*>* out) {
    for (const char16_t* name = names; name && *name; name += StrLen(name) + 1)
        out->Add(name);
}

Props* PropsCreate(const RectF& rect) {
    auto* props = new Props;
    // The partition reaches a prop's list link through this offset, so it is set before anything
    // is inserted.
    props->partition.SetEntryOffset(uint32_t(LIST_LINK_OFFSET(IProps::Prop, entry)));
    // 16 tiles a cell; the widest map the terrain can hold would pass the partition's 255 cells,
    // and takes cells twice as wide.
    const float widest = std::max(rect.x1 - rect.x0, rect.y1 - rect.y0);
    // The comparison is strict: a map 4079 tiles wide still gets 16-tile cells, one of 4080 (255 *
    // 16) gets 32-tile cells.
    props->partition.Create(rect, widest < 255 * 16 * PARTITION_TILE_SIZE ? 16 : 32);
    // Entry 0 of both tables is a placeholder, so that a prop's colorIndex or callbackIndex of 0
    // means none. The searches in the setters start at 1 for the same reason.
    props->colorAdjusts.Add({});
    props->callbacks.Add({});
    props->viewDistance = std::min(float(s_detailLevel) * 21504.0f, 36864.0f);
    return props;
}

// Also takes the partly filled object of a failed PropsImport, so it relies on nothing beyond what
// PropsCreate set up and the props that reached propArray.
void PropsDestroy(Props* props) {
    ASSERT_TEXT(props, "props");
    // The partition lets go of its links first, while the props that contain them still exist.
    props->partition.Clear();
    for (IProps::Prop* prop : props->propArray) {
        if (prop->model)
            HandleRelease(prop->model);
        // The props were built by placement new in pool memory, so the destructor is called by
        // hand before the memory goes back to the pool.
        prop->~Prop();
        props->pool.Free(prop, sizeof(IProps::Prop));
    }
    // Props with the same model file share one PropModelData, so it is freed here once per name
    // and not with the props.
    for (auto& [name, data] : props->modelData)
        delete data;
    PropsReleaseModels(&props->grModels);
    PropsReleaseModels(&props->reflectModels);
    props->pool.FreeAll(nullptr);
    delete props;
}

void PropsSetDetailLevel(uint32_t level) {
    s_detailLevel = level ? level : 1;
}

void PropsSetFadeEnabled(Props* props, uint32_t enabled) {
    ASSERT_TEXT(props, "props");
    props->fadeDisabled = !enabled;
}

void PropsSetCubeMap(Props* props, CubeMap* cubeMap) {
    ASSERT_TEXT(props, "props");
    // PropsMakeModel reads this pointer when it makes a model; models that already exist are not
    // updated here.
    props->cubeMap = cubeMap;
}

float PropsPlacedRadius(const IProps::Prop* prop, float recordRadius) {
    if (recordRadius != 0)
        return recordRadius;
    if (prop->modelData->radius == 0)
        return 200.0f;
    return prop->modelData->radius * prop->scale;
}

// Run before PropsCreateProp, on a full record. Field offsets: name index 0, position 2, up 14,
// forward 26, scale 38, radius 42, flags 46, outline count 47.
bool PropsRecordIsSound(const uint8_t* record) {
    const Vector3 position = ReadVector(record + 2);
    const float scale = BytesGetLeF32(record + 38), radius = BytesGetLeF32(record + 42);
    // A radius of 0 passes because it means that none was recorded. A NaN scale fails both
    // comparisons, so it needs no isfinite of its own.
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           std::isfinite(radius) && radius >= 0 && scale > 0 && scale < 10000;
}

// Builds the prop from a record that PropsRecordIsSound has accepted and links it for culling, but
// makes no model. The caller adds it to propArray at position index; later lookups depend on the
// two being the same.
IProps::Prop* PropsCreateProp(Props* props, uint32_t index, const char16_t* modelName,
                              const uint8_t* record) {
    auto* prop = new (props->pool.Alloc(sizeof(IProps::Prop), "IProps::Prop")) IProps::Prop;
    prop->index = index;
    prop->position = ReadVector(record + 2);
    prop->up = ReadVector(record + 14);
    prop->forward = ReadVector(record + 26);
    prop->scale = BytesGetLeF32(record + 38);
    prop->flags = record[46];
    // A reference to the table's slot: the lookup creates it null for a new name, and filling it
    // through the reference makes later props of that name share the data.
    PropModelData*& data = props->modelData[modelName];
    if (!data)
        data = new PropModelData{modelName};
    prop->modelData = data;
    float radius = PropsPlacedRadius(prop, BytesGetLeF32(record + 42));
    // Global props go into their own list and stay out of the partition, so their position and
    // radius play no part in finding them. PropsMakeModel tests the same flag before it inserts
    // again.
    if (prop->flags & PROP_FLAG_GLOBAL) {
        props->globalProps.Add(prop);
    } else {
        const float point[2] = {prop->position.x, prop->position.y};
        props->partition.InsertRadius(prop, point, radius);
    }
    return prop;
}

// The points may not come from the array itself, because growing it could move them in the middle
// of the copy. Props keep the returned index rather than a pointer, which stays good when the
// array grows later.
uint32_t PropsStoreOutline(Props* props, const Vector2* points, uint32_t count) {
    ASSERT_TEXT(!(points >= props->m_vertexArray.Ptr() && points <= props->m_vertexArray.Term()),
                "!(vertex >= m_vertexArray.Ptr() && vertex <= m_vertexArray.Term())");
    return props->m_vertexArray.Append(points, count);
}

// The prop must have no model yet, since prop->model is overwritten without a release. Whatever
// was set before the model existed (sequence, callback, colour, display mode) is read from the
// prop and applied here.
void PropsMakeModel(Props* props, IProps::Prop* prop) {
    ASSERT_TEXT(prop->modelData, "prop->modelData");
    // Each filled slot owns one handle, which the loop further down releases. That is why the cube
    // map and the post-processing target, owned elsewhere, are duplicated first.
    HGrTexture slots[6] = {};
    if (!prop->textureName.empty())
        slots[3] = GrTextureCreateFromFile(prop->textureName.c_str(), 0);
    if ((prop->flags & PROP_FLAG_CUBE_MAP) && props->cubeMap)
        if (HHandle cube = CubeMapGetNearest(props->cubeMap, prop->position))
            slots[4] = HandleDuplicate(cube);
    if (prop->flags & PROP_FLAG_POST_TARGET)
        if (HGrTexture target = PostProcGetRenderTarget(3))
            slots[5] = HandleDuplicate(target);
    prop->model = ModelCreate(prop->modelData->fileName.c_str(), prop->position,
                              prop->flags & PROP_FLAG_LIT ? 0x40 : 0, slots);
    // Starts what PropsPlaySequence stored, perhaps long before the model was made.
    ModelSeqPlay(prop->model, prop->sequence, prop->sequenceFlags);
    // A callback wins over a colour adjustment. Both dress the same texture and begin by restoring
    // it, so running the two in turn would wipe out the first.
    if (prop->callbackIndex)
        PropsApplyCallback(props, prop);
    else if (prop->colorIndex)
        PropsApplyColor(props, prop);
    // An infinite distance, so that these props do not lose detail by being far away.
    // PROP_FLAG_HAS_ID is not on every prop with an id: ReadIds leaves it off where
    // PROP_FLAG_ID_NO_DETAIL is set.
    if (prop->flags & (PROP_FLAG_GLOBAL | PROP_FLAG_HAS_ID))
        ModelSetDetailDistance(prop->model, std::numeric_limits<float>::infinity());
    PropsApplyDisplayMode(props, prop);
    for (HGrTexture slot : slots)
        HandleReleaseSafe(slot);
    PropModelData* data = prop->modelData;
    // The bounds belong to the model file, so the first prop to make its model reads them for all
    // the props that share the data. They are read before ModelSetScale, and their users
    // (PropsPlacedRadius, PropsIntersectBounds) multiply by the prop's scale themselves.
    if (!(data->flags & PropModelData::BOUNDS_READ)) {
        ModelGetBounds(prop->model, 0, &data->radius, &data->top, &data->bottom);
        data->flags |= PropModelData::BOUNDS_READ;
        if (ModelGetFileFlags(prop->model) & 0x40)
            data->flags |= PropModelData::NO_FADE;
    }
    ModelSetPositionUp(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    // Replaces the radius used at placement by the real one: bounds of 120 at scale 1.5 give 180
    // where 200 may have stood. Only this prop moves; others of the same file follow when their
    // own models are made.
    if (!(prop->flags & PROP_FLAG_GLOBAL)) {
        const float point[2] = {prop->position.x, prop->position.y};
        props->partition.InsertRadius(prop, point, data->radius * prop->scale);
    }
    ModelSetRenderGroup(prop->model, 3);
}

// Two steps: idTable gives a position in ids, and the record there gives the prop index.
int32_t PropsFindById(Props* props, uint32_t id) {
    ASSERT_TEXT(props, "props");
    auto it = props->idTable.find(id);
    return it == props->idTable.end() ? -1 : int32_t(props->ids[it->second].propIndex);
}

uint32_t PropsGetCount(Props* props) {
    ASSERT_TEXT(props, "props");
    return props->propArray.Count();
}

const char16_t* PropsGetModelName(Props* props, uint32_t index) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(index < props->propArray.Count(), "propIndex < props->propArray.Count()");
    const IProps::Prop* prop = props->propArray[index];
    // The name is known from the import on, but is given only once the model is made; until then
    // the result is null.
    return prop->model ? prop->modelData->fileName.c_str() : nullptr;
}

HHandle PropsGetModel(Props* props, uint32_t index) {
    ASSERT_TEXT(index < props->propArray.Count(), "index < props->propArray.Count()");
    HModel model = props->propArray[index]->model;
    return model ? HandleDuplicate(model) : nullptr;
}

void PropsBlitTexture(Props* props, uint32_t index, uint32_t slot) {
    if (HModel model = PropAt(props, index)->model)
        ModelBlitTexture(model, slot);
}

void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequence, uint32_t flags) {
    IProps::Prop* prop = PropAt(props, index);
    // Stored even without a model, so that PropsMakeModel can start the sequence later.
    prop->sequence = sequence;
    prop->sequenceFlags = flags;
    if (prop->model)
        ModelSeqPlay(prop->model, sequence, flags);
}

// Equal adjustments share one table entry, and the prop keeps only its index. Entries must
// therefore keep their places once added.
void PropsSetColorAdjust(Props* props, uint32_t index, const float adjust[5]) {
    IProps::Prop* prop = PropAt(props, index);
    // The key is a quick filter and not an identity. XOR ignores order, so {1,0,0,0,0} and
    // {0,1,0,0,0} both give 0x3F800000, and the values are compared as well.
    uint32_t key = 0;
    for (uint32_t i = 0; i < 5; ++i)
        key ^= std::bit_cast<uint32_t>(adjust[i]);
    uint32_t entry = 1;
    for (; entry < props->colorAdjusts.Count(); ++entry) {
        const PropColorAdjust& e = props->colorAdjusts[entry];
        if (e.key == key && std::equal(adjust, adjust + 5, e.values))
            break;
    }
    if (entry == props->colorAdjusts.Count()) {
        PropColorAdjust added = {key, {}};
        std::copy(adjust, adjust + 5, added.values);
        props->colorAdjusts.Add(added);
    }
    // The same adjustment again: it is already on the texture, or PropsMakeModel will apply it, so
    // the restore and redraw are saved.
    if (entry == prop->colorIndex)
        return;
    prop->colorIndex = uint16_t(entry);
    if (prop->model)
        PropsApplyColor(props, prop);
}

void PropsSetTextureCallback(Props* props, uint32_t index, uint32_t value,
                             FPropsTextureCallback callback) {
    IProps::Prop* prop = PropAt(props, index);
    uint32_t entry = 0;
    if (value) {
        // Entries are matched by value alone; a different callback passed with a known value is
        // not stored.
        for (entry = 1; entry < props->callbacks.Count(); ++entry)
            if (props->callbacks[entry].value == value)
                break;
        if (entry == props->callbacks.Count())
            props->callbacks.Add({value, callback});
    }
    prop->callbackIndex = uint16_t(entry);
    // Runs even when the entry is unchanged, so repeating the call restores the texture and
    // dresses it afresh.
    if (prop->model)
        PropsApplyCallback(props, prop);
}

void PropsCycleVisMode(Props* props) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(props->visMode <= 6, "No valid case for switch variable 'props->visMode'");
    // Noted before visMode moves on, because texture mode 2 has to be undone on each model when
    // mode 5 is left. The modes run from 0 to 6 and wrap to 0.
    bool leavesTextureMode = props->visMode == 5;
    props->visMode = props->visMode == 6 ? 0 : props->visMode + 1;
    for (IProps::Prop* prop : props->propArray) {
        // A prop without a model needs nothing now: PropsMakeModel applies the current mode.
        if (!prop->model)
            continue;
        if (leavesTextureMode)
            ModelSetTextureMode(prop->model, 0);
        PropsApplyDisplayMode(props, prop);
    }
}

bool PropsQueryLayerHeight(Props* props, uint32_t propIndex, uint32_t layer, const Vector3& point,
                           float radius, float* height) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(height, "altitude");
    *height = 0;
    // Path maps count layers from 0 and the model from 1, hence layer + 1. Without a model the
    // answer is false and the height stays 0.
    HModel model = PropAt(props, propIndex)->model;
    return model && ModelGetCollisionHeight(model, point, layer + 1, radius, height);
}

bool PropsIntersectSegment(Props* props, const Vector3& start, const Vector3& direction,
                           float* distance, uint32_t* propIndex, uint32_t* layer) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(propIndex, "propIndex");
    ASSERT_TEXT(layer, "propLayer");
    *propIndex = 0;
    *layer = 0;
    bool hit = false;
    // The search covers mainList and not every prop. Each hit lowers *distance, so a later prop
    // must be nearer to hit, and the last one recorded is the nearest. On a miss *propIndex is 0,
    // also a valid index, so callers must go by the return value.
    for (IProps::Prop* prop : props->mainList) {
        uint32_t modelLayer = 0;
        if (prop->model &&
            ModelCollideRay(prop->model, start, direction, 0, distance, &modelLayer)) {
            hit = true;
            *propIndex = prop->index;
            *layer = modelLayer;
        }
    }
    return hit;
}

bool PropsIntersectBounds(Props* props, uint32_t index, const Vector3& start,
                          const Vector3& direction, float* distance) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(index < props->propArray.Count(), "propIndex < props->propArray.Count()");
    ASSERT_TEXT(distance, "dist");
    // Too short a reach to be worth testing.
    if (*distance < 0.1f)
        return false;
    const IProps::Prop* prop = props->propArray[index];
    const PropModelData* data = prop->modelData;
    const float r = prop->scale * data->radius;
    // The whole reach as one vector, so t0 and t1 are fractions of it: 0 at the start, 1 at the
    // end.
    const Vector3 d = {direction.x * *distance, direction.y * *distance, direction.z * *distance};
    float t0, t1;
    if (!MathIntersectSegmentCircle2d({prop->position.x, prop->position.y, r}, {start.x, start.y},
                                      {d.x, d.y}, &t0, &t1))
        return false;
    const float z0 = start.z + t0 * d.z, z1 = start.z + t1 * d.z;
    // z grows downward: the top is the smaller value. With position.z 0, scale 1, top 100 and
    // bottom 0, the cylinder spans -100 to 0, and a segment that stays at -150 passes above it.
    const float top = prop->position.z - prop->scale * data->top;
    const float bottom = prop->position.z - prop->scale * data->bottom;
    if ((z0 <= top && z1 <= top) || (z0 >= bottom && z1 >= bottom))
        return false;
    // The distance is measured in the ground plane: a reach of (300, 400, 0) is 500 long, and t0 =
    // 0.5 gives 250.
    float horizontal = d.x * d.x + d.y * d.y;
    MathFastSqrt(&horizontal);
    *distance = std::fabs(t0) * horizontal;
    return true;
}

bool PropsIntersectRenderModels(Props* props, uint32_t index, const Vector3& start,
                                const Vector3& direction, float* distance) {
    const IProps::Prop* prop = PropAt(props, index);
    // grIndex and grCount point into the grModels of one frame. With an older stamp they would
    // name other props' models, so such a prop counts as not drawn.
    if (!prop->model || prop->frameStamp != props->frameStamp || !prop->grCount)
        return false;
    ASSERT_TEXT(prop->grIndex + prop->grCount <= props->grModels.Count(),
                "prop->grIndex + prop->grCount <= props->grModels.Count()");
    bool hit = false;
    // Does not stop at the first hit, since another of the prop's models may be nearer and lower
    // *distance further.
    for (uint32_t i = 0; i < prop->grCount; ++i)
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], &start, &direction, 0, distance,
                                0))
            hit = true;
    return hit;
}

namespace {

// The methods have the names of the free functions they forward to, so the leading :: is needed;
// without it each would call itself.
class CPropsProgram final : public PropsQueries {
public:
    int32_t PropsFindById(Props* props, uint32_t id) override { return ::PropsFindById(props, id); }
    uint32_t PropsGetCount(Props* props) override { return ::PropsGetCount(props); }
    bool PropsIntersectBounds(Props* props, uint32_t index, const Vector3& start,
                              const Vector3& direction, float* distance) override {
        return ::PropsIntersectBounds(props, index, start, direction, distance);
    }
    bool PropsIntersectRenderModels(Props* props, uint32_t index, const Vector3& start,
                                    const Vector3& direction, float* distance) override {
        return ::PropsIntersectRenderModels(props, index, start, direction, distance);
    }
    bool PropsIntersectSegment(Props* props, const Vector3& start, const Vector3& direction,
                               float* distance, uint32_t* propIndex, uint32_t* layer) override {
        return ::PropsIntersectSegment(props, start, direction, distance, propIndex, layer);
    }
    bool PropsQueryLayerHeight(Props* props, uint32_t propIndex, uint32_t layer,
                               const Vector3& point, float radius, float* height) override {
        return ::PropsQueryLayerHeight(props, propIndex, layer, point, radius, height);
    }
};

CPropsProgram s_propsProgram;
// Declared after s_propsProgram, which it refers to: objects in one file are initialised in the
// order they are written.
TInterfaceSlot<PropsQueries> s_propsQueries{s_propsProgram};   // main context thread only

}   // namespace

PropsQueries& PropsGetQueries() {
    return s_propsQueries.Get();
}

void PropsSetQueries(PropsQueries* queries) {
    s_propsQueries.Set(queries);
}

// Adds nothing unless the props were imported with keepPathData, as ReadPathData drops the owners
// otherwise. The same holds for the arrays of PropsGetPathPoints.
void PropsGetPathPolygonProps(Props* props, TArray<uint16_t>* propList) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(propList, "count");
    propList->Append(props->polygonOwners);
}

void PropsGetPathPoints(Props* props, TArray<PathCollisionPoint>* points,
                        TArray<Vector2>* portalPoints) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(points, "collisionPoints");
    ASSERT_TEXT(portalPoints, "portalPoints");
    points->Append(props->collisionPoints);
    portalPoints->Append(props->portalPoints);
}

void PropsGetSightRecords(Props* props, TArray<PropSightRecord>* records) {
    ASSERT_TEXT(props, "props");
    // Uses placement data alone, so it also covers props whose models have not been made.
    for (const IProps::Prop* prop : props->propArray)
        records->Add({prop->modelData->fileName.c_str(), prop->position, prop->forward, prop->up,
                      prop->scale, prop->idRecord ? prop->idRecord->id : ~0u, prop->flags,
                      prop->index});
}
