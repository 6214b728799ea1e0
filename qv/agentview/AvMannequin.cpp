// Three small modules beside the views: the mannequins (character figures that are not agents,
// placed by the character client), the flags (world markers) and the view preferences.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "qv/agentview/AvInt.h"

namespace {
// Keeps a fixed table of figures, a growing array of flag ghosts and a switch over view settings.
// A figure comes about in two steps: placing stores position and facing, and setting builds the
// model from what is stored, so the placing has to come first to count. Collecting then passes the
// models near the eye to ModelUpdate along with the caller's array. Setting a flag clears its slot
// first, so a slot holds at most one ghost.
constexpr uint32_t MANNEQUINS = 64;
constexpr uint32_t MANNEQUIN_ANIM = 0x8985FC38;
constexpr float MANNEQUIN_SCALE = 2.5f;
// The square of 5000 units, compared with a squared distance so that no root is needed.
constexpr float MANNEQUIN_RANGE_SQ = 25000000.0f;

struct Mannequin {
    float facing[2] = {1.0f, 0.0f};
    Vector3 position = {};
    HHandle composite = nullptr;
    HModel model = nullptr;

    // Position and facing stay, so a figure cleared and set again stands where it was last placed.
    // The handles are nulled because a null model marks an empty slot and Release may run again on
    // the same record.
    void Release() {
        HandleReleaseSafe(composite);
        composite = nullptr;
        HandleReleaseSafe(model);
        model = nullptr;
    }
};
// Few and small: kept in place, empty until placed or set.
Mannequin s_mannequins[MANNEQUINS];   // main context thread only

// The number comes from the server: one beyond the figures there can be is refused.
Mannequin* Find(uint32_t number) {
    if (number >= MANNEQUINS) {
        AvLogf(2, u"Mannequin %u out of range", number);
        return nullptr;
    }
    return &s_mannequins[number];
}

constexpr uint32_t FLAG_FILES[AV_FLAGS] = {254690, 254695, 254696, 254697,
                                           254695, 254695, 254695, 254695};
TArray<AvGhost*> s_flagGhostArray;   // main context thread only
}   // namespace

// ---- Mannequins ----
void AvMannequinSet(uint32_t number, const uint32_t composite[2], uint32_t count,
                    const uint32_t* itemIds, const uint32_t* dyes, const uint32_t* itemFlags) {
    Mannequin* record = Find(number);
    if (!record)
        return;
    record->Release();
    const AvObjectProcs& procs = AvObjects();
    // Fills the model handle through the last argument. Composite and model are then tested
    // separately: the first guards the items, the second the pose.
    record->composite = procs.CpsMannequinCreate(composite, record->position, &record->model);
    if (record->composite) {
        for (uint32_t i = 0; i < count; ++i)
            procs.CpsSetItem(record->composite, itemIds[i], dyes[i], itemFlags[i]);
        procs.CpsRequestItemFiles(count, itemIds);
    }
    if (!record->model)
        return;
    ModelSetPosition(record->model, record->position, {record->facing[0], record->facing[1], 0.0f});
    ModelSeqPlay(record->model, MANNEQUIN_ANIM, 0);
    ModelSetScale(record->model, MANNEQUIN_SCALE);
}

void AvMannequinPlace(uint32_t number, const float position[3], const float facing[2]) {
    Mannequin* record = Find(number);
    if (!record)
        return;
    // Only the record changes: an existing model is not moved here, and the new place reaches a
    // model at the next set.
    record->position = {position[0], position[1], position[2]};
    record->facing[0] = facing[0];
    record->facing[1] = facing[1];
}

void AvMannequinClear(uint32_t number) {
    if (number < MANNEQUINS)
        s_mannequins[number].Release();
}

void AvMannequinCollect(const Vector3& eye, TArray<HGrModel>* out) {
    for (const Mannequin& record : s_mannequins) {
        if (!record.model)
            continue;
        const Vector3 d = {record.position.x - eye.x, record.position.y - eye.y,
                           record.position.z - eye.z};
        // The test is strict: a figure offset by 3000 and 4000 units on two axes gives exactly
        // 25000000 and is left out.
        if (AvVecLengthSquared(d) < MANNEQUIN_RANGE_SQ)
            ModelUpdate(record.model, 0.0f, out, 0);
    }
}

void AvMannequinShutdown() {
    for (Mannequin& record : s_mannequins) {
        record.Release();
        // Unlike a clear, this also forgets the placing: back to the origin, facing (1, 0).
        record = {};
    }
}

// ---- Flags ----
void AvFlagSet(uint32_t flag, const AgentPoint& point) {
    ASSERT_TEXT(flag < AV_FLAGS, "flag < AV_FLAGS");
    // Done before the overlay test, so a flag set while overlays are hidden loses its old ghost
    // and gets no new one.
    AvFlagClear(flag);
    if (!AvOverlaysShown())
        return;
    // Flag 5 on an empty array makes six slots; the new ones are nulled so that AvFlagClear can
    // tell an unset flag from a ghost.
    if (flag >= s_flagGhostArray.Count()) {
        const uint32_t old = s_flagGhostArray.Count();
        s_flagGhostArray.SetCount(flag + 1);
        for (uint32_t i = old; i <= flag; ++i)
            s_flagGhostArray[i] = nullptr;
    }
    char16_t path[3];
    BuildArchiveFilePath(FLAG_FILES[flag], path);
    Vector3 ground;
    AvGroundPoint(&ground, point, point.plane);
    s_flagGhostArray[flag] =
        AvGhostCreateFromFile(path, 0, INFINITY, ground, GHOST_FLAG_NO_PRELOAD);
    // The model comes from the archive: without it the flag is not shown.
    if (!s_flagGhostArray[flag])
        AvLogf(2, u"Flag %u model missing", flag);
}

AvGhost* AvFlagClear(uint32_t flag) {
    if (flag >= s_flagGhostArray.Count() || !s_flagGhostArray[flag])
        return nullptr;
    AvGhost* ghost = s_flagGhostArray[flag];
    AvGhostDestroy(ghost);
    s_flagGhostArray[flag] = nullptr;
    return ghost;
}

void AvFlagShutdown() {
    s_flagGhostArray.SetCapacity(0, 0);
}

// ---- View preferences ----
void AvPrefSet(uint32_t pref, uint32_t value) {
    // A new preference needs a case both here and in AvPrefGet.
    switch (pref) {
        case 0:
            AvShadowSetDetail(value);
            break;
        default:
            ASSERT_NO_CASE(pref);
    }
}

uint32_t AvPrefGet(uint32_t pref) {
    switch (pref) {
        case 0:
            return AvShadowGetDetail();
        default:
            ASSERT_NO_CASE(pref);
            return 0;
    }
}
