// engine/gr/tests/GrModelFixture.h: models on the recording back end with test materials: a
// camera at the origin looking along +z, and helpers that build grouped geosets in front of it.
#pragma once
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/gr/tests/support/GrFakeMaterial.h"

class GrModelTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        GrFakeMaterialInstall();
        IGrModelResetBadTransformLog();
        m_device = CreateCleanDevice();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
    }

    void TearDown() override {
        if (m_device)
            GrDeviceFlush(m_device);   // unlocks what the test queued
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        GrFakeMaterialRemove();
        GrTest::TearDown();
    }

    HHandle Keep(HHandle handle) {
        EXPECT_TRUE(handle);
        m_handles.push_back(handle);
        return handle;
    }

    // One triangle per group, group g at x = g + xOffset, z = depth; groups[g] lists the world
    // transforms group g blends.
    HGrGeoset Geoset(const std::vector<std::vector<uint32_t>>& groups, float depth = 10,
                     float xOffset = 0) {
        std::vector<uint32_t> words;
        std::vector<uint16_t> indices;
        std::vector<uint32_t> counts, transforms;
        for (uint32_t g = 0; g < groups.size(); ++g) {
            // Wound to face the camera, as ray tests want.
            const float corners[3][3] = {{float(g) + xOffset, 0, depth},
                                         {float(g) + xOffset, 0.5f, depth},
                                         {float(g) + xOffset + 0.5f, 0, depth}};
            for (const float(&corner)[3] : corners) {
                uint32_t p[3];
                memcpy(p, corner, sizeof(p));
                indices.push_back(uint16_t(words.size() / 4));
                words.insert(words.end(), {p[0], p[1], p[2], g});
            }
            counts.push_back(uint32_t(groups[g].size()));
            transforms.insert(transforms.end(), groups[g].begin(), groups[g].end());
        }
        return Keep(GrGeosetCreateGroups(uint32_t(words.size() / 4), GR_FVF_POSITION | GR_FVF_GROUP,
                                         words.data(), uint32_t(indices.size()), indices.data(),
                                         uint32_t(groups.size()), counts.data(),
                                         uint32_t(transforms.size()), transforms.data(), 0));
    }

    HGrMaterial Material(uint32_t sortOrder, uint32_t definitionId = 1, uint32_t collageId = 1,
                         uint32_t definitionFlags = 0, uint32_t materialFlags = 0) {
        GrFakeMaterialDesc desc = {};
        desc.definitionId = definitionId;
        desc.definitionFlags = definitionFlags;
        desc.collageId = collageId;
        desc.materialFlags = materialFlags;
        desc.sortOrder = sortOrder;
        return Keep(GrFakeMaterialCreate(desc));
    }

    // A model of one submodel per geometry, all with `material`, bound to the current camera.
    HGrModel Model(std::vector<HGrGeometry> geometries, HGrMaterial material) {
        std::vector<HGrMaterial> materials(geometries.size(), material);
        return Model(geometries, materials);
    }
    HGrModel Model(std::vector<HGrGeometry> geometries, std::vector<HGrMaterial> materials) {
        HGrModel model = Keep(GrModelCreate(uint32_t(geometries.size()), geometries.data(),
                                            materials.data(), nullptr, nullptr));
        GrModelSetViewState(model);
        return model;
    }

    // World slot index of the model takes a translation.
    static void SetTranslation(HGrModel model, uint32_t index, float x, float y, float z) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {x, y, z});
        GrModelSetTransform(model, index);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }

    static CIGrModel* Object(HGrModel model) { return IGrModelFromHandle(model); }

    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_handles;
};

// Log lines written while alive.
class CGrLogLines {
public:
    CGrLogLines() : m_reader(LogQueueCreate(0)) {}
    ~CGrLogLines() { LogQueueDestroy(m_reader); }
    std::vector<std::u16string> Take() { return TestLogTake(m_reader); }

private:
    LogQueueReader* m_reader;
};
