// Model files as the model cache loads them: the input is a whole expanded model file (a chunk
// file with the geometry, skeleton, name list and collision chunks). It is loaded from a loose
// file through the cache, which reads both records (and any lineage the file names, relative to
// its folder, or archive files of an empty scratch archive), and then read again as a collision
// file; what loaded becomes renderer effect objects, as a model build makes them. Every record is
// dropped before the next input, so each input is parsed afresh.
#include <cstdint>
#include <vector>

#include "base/rtl/File.h"
#include "engine/model/MdlEffect.h"
#include "engine/model/MdlLoad.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(modelfile)(const uint8_t* data, size_t size) {
    if (!FuzzOpenDefaultArchive())
        return 0;
    std::u16string path = FuzzWriteFile("model.mdl", std::vector<uint8_t>(data, data + size));
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(path.c_str(), &geometry, &skeleton, nullptr);
    (void)geometry->HasParts();
    (void)skeleton->IsValid();
    MdlEffectObjects effects;
    MdlBuildEffectObjects(geometry, skeleton, &effects);
    MdlReleaseEffectObjects(&effects);
    if (HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr)) {
        uint32_t skeletonFlags = 0, geometryFlags = 0;
        TArray<MdlPathPoint> points;
        TArray<MdlCylinder> cylinders;
        ModelReadCollision(file, &skeletonFlags, &geometryFlags, &points, &cylinders);
        TArray<uint32_t> flags, planeCounts;
        TArray<Plane> planes;
        ModelReadCollisionHulls(file, &flags, &planeCounts, &planes);
        HandleRelease(file);
    }
    MdlDeleteUnused();
    return 0;
}
