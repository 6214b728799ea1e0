// engine/model/mdlimpostor/MdlImpostorInt.h: the impostor service's records, shared by its
// decisions (MdlImpostor.cpp) and its sheets and snapshots (MdlImpostorSheet.cpp). Main context
// thread; no other module includes it (its tests do).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/model/mdlimpostor/MdlImpostor.h"

using HGrMaterial = HHandle;
using HGrTexture = HHandle;
using HGrTextureSheet = HHandle;

enum : uint32_t {
    IMP_STATUS_NOT_AVAILABLE = 0,
    IMP_STATUS_ALLOCATED = 1,
};

// The snapshot camera: it aims at the model raised by the lift and stands the height above that.
constexpr float IMP_CAMERA_LIFT = 76.0f;
constexpr float IMP_CAMERA_HEIGHT = 129.4f;
constexpr float IMP_HORIZONTAL = 0.9659258f;   // cos 15 degrees
constexpr uint32_t IMP_SHEETS = 14;
constexpr uint32_t IMP_SHEET_SIZE = 256;

// One snapshot.
struct ImpostorTarget {
    Vector3 eye;
    int32_t stamp;       // model clock of the frame whose requests are counted
    uint32_t requests;   // decisions that wanted it in that frame
    uint32_t width, height;
    HGrMaterial mtl;           // shows the snapshot; null until rendered
    HGrTexture renderTarget;   // the sheet rectangle; null when none
    uint32_t status;           // IMP_STATUS_*
    float uv[4];               // the rectangle over the sheet, 0..1
};

// The snapshots of one geometry, skeleton, facing octant and flag.
struct ImpostorTargetSet {
    uint32_t hash;
    ModelGeometry* geometry;
    ModelSkeleton* skel;
    uint32_t octant;
    uint32_t flag;
    uint32_t binaryOnly;
    uint32_t count;   // impostors using it
    uint32_t index;
    uint32_t numAngles;
    Vector3 position;   // the snapshot scene's origin
    Vector3 facing;
    RectF frustum;
    float depth;
    ImpostorTarget targets[MODEL_IMPOSTOR_ANGLES];
};

struct ImpostorRecord {
    HGrModel quad;
    HGrMaterial material;   // what the quad shows now (borrowed); null when none recorded
    uint32_t numAngles;
    uint32_t alpha;   // 0x100 until the first opacity call sets the colour
    uint32_t targetSet;
    Vector3 position;
    int32_t clock;
    int32_t fade;
    Vector4 tiltA, tiltB;
    uint32_t index;
    bool free;
};

struct ImpostorService {
    ImpostorService();
    ~ImpostorService();

    uint32_t enabled = 0;
    uint32_t pending = 0;
    uint32_t resetCount = 0;
    int32_t lastPass = 0;
    uint32_t sheetWidth = 0, sheetHeight = 0;
    uint32_t targetCount = 0;   // targets holding a rectangle
    // Sheets that may still take a rectangle, and sheets that said they are full, in list order.
    TArray<HGrTextureSheet> freeSheets;
    TArray<HGrTextureSheet> fullSheets;
    TArray<ImpostorRecord*> impostors;       // index = id; 0 is a reserved dummy
    TArray<ImpostorTargetSet*> targetSets;   // index = id; 0 is a reserved dummy
    TArray<uint32_t> freeImpostors;
    TArray<uint32_t> freeTargetSets;
    HGrMaterial dummyMtl = nullptr;
};

ImpostorService& ImpostorGet();
ImpostorRecord* ImpostorRecordOf(uint32_t impostorId);
ImpostorTargetSet* ImpostorTargetSetOf(uint32_t targetId);

// The octant whose camera direction is the centre of the viewer's side of a horizontal
// direction from the viewer to the model.
uint32_t ImpostorAngleIndex(float x, float y);
// Snapshot sizes of a skeleton's first bounds set.
void ImpostorSnapshotSize(float radius, float top, float bottom, uint32_t* width, uint32_t* height);

// Sheets and snapshots (MdlImpostorSheet.cpp).
void ImpostorCreateSheets(uint32_t count, uint32_t width, uint32_t height);
void ImpostorReleaseAll();
// The target's status; *room = 1 when a free sheet could take it.
uint32_t ImpostorGetTargetStatus(uint32_t targetId, uint32_t angle, uint32_t* room);
bool ImpostorAllocTarget(uint32_t targetId, uint32_t angle);
void ImpostorFreeTarget(uint32_t targetId, uint32_t angle);
// false when the model gave nothing to draw (its data still loading): the target keeps no
// material.
bool ImpostorRenderSnapshot(uint32_t targetId, uint32_t angle, uint32_t flag);
void ImpostorCreateQuad(uint32_t impostorId, const ModelSkeleton* skeleton);
void ImpostorFrustumBounds(float radius, float top, float bottom, float distance, RectF* frustum,
                           float* depth);
void ImpostorSheetsFreeToFull();
void ImpostorSheetsFullToFree();
void ImpostorRebalance(int32_t now);
void ImpostorDeviceReset();
