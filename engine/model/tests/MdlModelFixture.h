// engine/model/tests/MdlModelFixture.h: runtime models on the recording back end, built from
// model files written to a scratch folder; shared by the model tests.
#pragma once
#include <cmath>
#include <string>
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/MdlModel.h"
#include "platform/stub/Stub.h"
#include "tools/model/ModelRealm.h"
#include "tools/model/ModelWriter.h"

// One triangle with one material, and skeleton bounds of the given size.
inline MdwModel Triangle(float size = 100.0f) {
    MdwModel m;
    MdwLayeredMtl mtl;
    mtl.layers.push_back(MdwLayer{});
    m.geometry.layeredMtls.push_back(mtl);
    m.textureNames = {u"skin.tex"};
    MdwGeoset geoset;
    geoset.positions = {0, 0, 0, 10, 0, 0, 0, 0, -70};
    geoset.indices[0] = {0, 1, 2};
    m.geometry.geosets.push_back(geoset);
    m.skeleton.cylinders.push_back({0, size / 4, size, 0.0f});
    return m;
}

// A model with parts that change every frame (a light), so that it animates on every update.
inline MdwModel LitTriangle() {
    MdwModel m = Triangle();
    m.geometry.lights.push_back(MdwLight{});
    return m;
}

class MdlModelTest : public GrClockTest {
protected:
    void SetUp() override {
        GrClockTest::SetUp();
        CreateCleanDevice();
        MdlSetKeepUnused(0);
        ModelViewSet({0, 0, 0}, {0, 1, 0});
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        ModelMtlSetFlush();
        MdlDeleteUnused();
        MdlTexShutdown();
        GrClockTest::TearDown();
    }

    std::u16string Loose(const char* name, const MdwModel& model) {
        m_dir.Write(name, MdwWriteExpanded(model));
        return m_dir.Path(name);
    }
    HModel Keep(HModel model) {
        m_handles.push_back(model);
        return model;
    }
    static ModelInstance* Model(HModel model) { return IModelFromHandle(model); }
    // Updates with a list and answers how many renderer models it appended.
    static uint32_t Update(HModel model, float seconds, uint32_t flags = 0) {
        TArray<HGrModel> out;
        ModelUpdate(model, seconds, &out, flags);
        uint32_t count = out.Count();
        for (HGrModel part : out)
            HandleRelease(part);
        return count;
    }

    CTestScratch m_dir;
    std::vector<HHandle> m_handles;
};
