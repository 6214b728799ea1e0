// engine/map/props/PropsInt.h: the props object and the placed prop, shared by the props' files
// (object, chunk, outlines, frame). Main context thread.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "engine/map/path/Path.h"
#include "engine/map/props/Props.h"
#include "engine/model/Model.h"
#include "engine/services/Partition.h"

struct CubeMap;

// Flags of a prop: the low byte as the chunk stores it, 0x10 given to props with an id.
enum : uint32_t {
    PROP_FLAG_NO_OUTLINE = 0x01,
    PROP_FLAG_GLOBAL = 0x02,
    PROP_FLAG_ID_NO_DETAIL = 0x04,
    PROP_FLAG_LIT = 0x08,
    PROP_FLAG_HAS_ID = 0x10,
    PROP_FLAG_CUBE_MAP = 0x20,
    PROP_FLAG_POST_TARGET = 0x40,
    PROP_FLAG_MARKED = 0x80,
};

constexpr uint32_t PROPS_SIGNATURE = 0x39583392;
constexpr uint32_t PROPS_BLOATED_RECORD_BYTES = 48;
constexpr uint32_t PROPS_STRIPPED_RECORD_BYTES = 20;
constexpr uint32_t PROPS_COLLISION_POINT_BYTES = 24;
constexpr float PROPS_CELL_UNITS = 1536.0f;

// What the props of one model file share: its bounds (set 0), read from the first model made.
struct PropModelData {
    enum : uint32_t { BOUNDS_READ = 0x1, NO_FADE = 0x2 };
    std::u16string fileName;
    float radius = 0, top = 0, bottom = 0;
    uint32_t flags = 0;
};

// Case-insensitive keys of file names.
struct PropNameHash {
    size_t operator()(const std::u16string& s) const;
};
struct PropNameEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};
template <class T>
using PropNameMap = std::unordered_map<std::u16string, T, PropNameHash, PropNameEqual>;

struct PropIdRecord {
    uint32_t id;
    uint32_t propIndex;
};

namespace IProps {
struct Prop {
    uint16_t colorIndex = 0;
    uint16_t callbackIndex = 0;
    PartitionEntry entry;
    uint32_t index = 0;
    Vector3 position = {}, forward = {}, up = {};
    float scale = 1;
    PropModelData* modelData = nullptr;
    HModel model = nullptr;
    uint32_t lastFrame = 0;
    uint32_t frameStamp = 0;
    uint32_t grIndex = 0, grCount = 0;
    uint32_t sequence = 0, sequenceFlags = 0;
    uint32_t flags = 0;
    float opacity = 1.0f;
    float fadeHold = 1.5f;
    uint32_t outlineCount = 0, outlineFirst = 0;
    const PropIdRecord* idRecord = nullptr;
    std::u16string textureName;   // empty: none
};
}   // namespace IProps

struct PropColorAdjust {
    uint32_t key;
    float values[5];   // brightness, contrast, hue, saturation, lightness
};

struct PropTextureCallback {
    uint32_t value;
    FPropsTextureCallback callback;
};

struct Props {
    TArray<IProps::Prop*> propArray{64};
    CBlockPool pool;
    Partition partition;
    TArray<IProps::Prop*> globalProps{64};
    PropNameMap<PropModelData*> modelData;
    std::vector<PropIdRecord> ids;
    std::unordered_map<uint32_t, uint32_t> idTable;   // id -> entry of ids
    TArray<PropColorAdjust> colorAdjusts{10};
    TArray<PropTextureCallback> callbacks{32};
    TArray<Vector2> m_vertexArray{32};
    TArray<PathCollisionPoint> collisionPoints{10};
    TArray<uint16_t> polygonOwners{128};
    TArray<Vector2> portalPoints{32};
    uint32_t visMode = 6;
    uint32_t fadeDisabled = 0;
    float viewDistance = 0;
    CubeMap* cubeMap = nullptr;

    // The frame (PropsFrame.cpp).
    Vector3 eye = {};
    Vector3 eyeToTarget = {};
    float distance = 0;
    Vector3 direction = {0, 1, 0};
    TArray<IProps::Prop*> mainList{64};
    TArray<IProps::Prop*> reflectList{64};
    TArray<HGrModel> grModels{64};        // owned until the next main pass
    TArray<HGrModel> reflectModels{64};   // owned until the next reflection pass
    bool directionKnown = false;          // false while eye and target coincide
    uint32_t frameStamp = 1;
    uint32_t queryStamp = 0;
    HGrTexture postTarget = nullptr;
};

// Whether a 48-byte Bloated record places a prop the partition and the model can take: a finite
// position, a finite radius of 0 or more and a scale in (0, 10000).
bool PropsRecordIsSound(const uint8_t* record);
// A prop from a 48-byte Bloated record, placed in the partition (or among the global props).
IProps::Prop* PropsCreateProp(Props* props, uint32_t index, const char16_t* modelName,
                              const uint8_t* record);
// Appends n outline points and returns the index of the first.
uint32_t PropsStoreOutline(Props* props, const Vector2* points, uint32_t count);
// Makes a prop's model the first time it is needed.
void PropsMakeModel(Props* props, IProps::Prop* prop);
// The prop's radius in the partition.
float PropsPlacedRadius(const IProps::Prop* prop, float recordRadius);

// The outlines a bloat derives from the props' model files (PropsCollision.cpp): over the
// bloated records just written (each followed by its outline points), the records' radius
// fields filled in. False when a record lies past the bytes or names a missing name.
bool PropCollisionBuild(uint32_t propCount, uint32_t bytes, uint8_t* records,
                        const TArray<const char16_t*>& names, MsProgress* progress,
                        TArray<PathCollisionPoint>* points, TArray<uint16_t>* owners,
                        TArray<Vector3>* portalEnds);

// One fade step: a blocking prop holds its opacity (hold counting down), then fades to 0.2; a
// free one waits until the hold reaches 0.5, then returns to 1 (hold back to 1.5).
void PropsFadeStep(bool blocking, float seconds, float* opacity, float* hold);

namespace IProps {
// The fade step of one prop in the view pass.
void UpdateOpacity(Props* props, float seconds, Prop* prop);
bool Blocks(Props* props, const Prop* prop);
}   // namespace IProps

// Releases the render models of a pass and empties the array.
void PropsReleaseModels(TArray<HGrModel>* models);

// The names of a packed name list, by index.
void PropsCollectNames(const char16_t* names, TArray<const char16_t*>* out);
