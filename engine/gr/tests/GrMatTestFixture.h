// engine/gr/tests/GrMatTestFixture.h: material tests on the recording back end: a device to pull
// definitions with, blank textures, the file double for material files, and the log.
#pragma once
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "base/testing/TestFiles.h"

// Sets up what the material tests share: a device on the recording back end, the file double and a
// log queue. Handles passed through Keep stay alive until TearDown, which releases them and then
// checks that no material or shader is left over, so a handle that skips Keep shows up as a leak
// there. Info reads a material's ids and flags, and Pull uses those ids to fetch the definition as
// a device would.
class GrMatTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        TestFilesInstall();
        m_device = CreateDevice();
        m_deviceId = DeviceId(m_device);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        // Handles go in the order they were kept, so textures are released before the materials
        // made from them.
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        LogQueueDestroy(m_log);
        TestFilesRemove();
        EXPECT_EQ(GrTestMaterialCount(), 0u);
        EXPECT_EQ(GrTestShaderCount(), 0u);
        GrTest::TearDown();
    }

    HHandle Keep(HHandle handle) {
        // Creation calls that are refused return null, which passes through here without being
        // stored.
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    HGrTexture Texture() { return Keep(GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0)); }
    std::vector<HGrTexture> Textures(uint32_t count) {
        std::vector<HGrTexture> textures;
        for (uint32_t i = 0; i < count; ++i)
            textures.push_back(Texture());
        return textures;
    }

    // The log lines since the last take, narrowed to ASCII.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        for (const std::u16string& line : TestLogTake(m_log))
            lines.emplace_back(line.begin(), line.end());
        return lines;
    }
    // Empties the log even when nothing matches, so two checks on the same lines need one TakeLog.
    bool Logged(const std::string& text) {
        for (const std::string& line : TakeLog()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    struct DrawInfo {
        uint32_t shaderId, shaderFlags, collageId, materialFlags, sortOrder;
    };
    static DrawInfo Info(HGrMaterial material) {
        DrawInfo info = {};
        IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info.shaderId, &info.shaderFlags,
                               &info.collageId, &info.materialFlags, &info.sortOrder);
        return info;
    }
    // The limit counts the terminator: 8 leaves room for seven stages.
    GrFakeMaterial Pull(HGrMaterial material, uint32_t stageLimit = 8) {
        DrawInfo info = Info(material);
        return GrFakeDdiPullMaterial(m_deviceId, info.shaderId, info.collageId, stageLimit);
    }

    HGrDevice m_device = nullptr;
    uint32_t m_deviceId = 0;
    LogQueueReader* m_log = nullptr;
    std::vector<HHandle> m_handles;
};
