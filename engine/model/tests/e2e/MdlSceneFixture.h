// engine/model/tests/e2e/MdlSceneFixture.h: models on a scene of the software device, shared by
// the end-to-end tests that draw models: the interactive context on the test's clock, the realm's
// humanoid with its skin written to a scratch folder, one white light, and the model caches
// emptied afterwards. Test code only; the test's own thread.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlModel.h"
#include "engine/model/Model.h"
#include "tools/atex/AtexTool.h"
#include "tools/model/ModelRealm.h"

class CMdlSceneTest : public CGrSceneTest {
protected:
    explicit CMdlSceneTest(Coord2u size) : CGrSceneTest(size) {}

    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
        TimeUseContextClock();
        CGrSceneTest::SetUp();
        MdlSetKeepUnused(0);
    }
    // Subclasses release their models first.
    void TearDown() override {
        HandleReleaseSafe(m_model);
        m_model = nullptr;
        ModelMtlSetFlush();
        MdlDeleteUnused();
        MdlTexShutdown();
        CGrSceneTest::TearDown();
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Writes the humanoid as `name` beside its skin. The skin file is read in the background and
    // the model's materials wait for it: loaded here at once, it is the texture the model finds
    // under the same name.
    void WriteHumanoid(const char* name, MdwModel humanoid) {
        TArray<uint8_t> texture;
        std::vector<uint32_t> pixels = ModelRealmSkin(1);
        ASSERT_TRUE(AtexToolEncode(pixels.data(), {MODEL_REALM_SKIN_SIZE, MODEL_REALM_SKIN_SIZE},
                                   GR_FORMAT_DXT5, 0, ATEX_MAGIC, &texture));
        m_dir.Write("skin.atex",
                    std::vector<uint8_t>(texture.Ptr(), texture.Ptr() + texture.Count()));
        m_dir.Write(name, MdwWriteExpanded(humanoid));
        HGrTexture skin = Keep(GrTextureCreateFromFile(m_dir.Path("skin.atex").c_str(), 0));
        IGrTexturePrepare(IGrTextureFromHandle(skin));
    }
    // A white directional light shining along `direction`.
    void Light(const float direction[3]) {
        const uint8_t white[3] = {255, 255, 255};
        HGrLight light = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1.0f));
        GrLightSetDirection(light, direction, 1);
    }

    CTestScratch m_dir;
    PropContext* m_context = nullptr;
    HModel m_model = nullptr;
};
