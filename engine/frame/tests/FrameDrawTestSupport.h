// engine/frame/tests/FrameDrawTestSupport.h: frame tests that draw, on the renderer's recording
// back end with a device of their own and an 800 by 600 screen of one unit per pixel. Procs build
// solid quads into the layers asked for with AddQuads; the render cache is read through its test
// accessors and the models through the renderer's own record.
#pragma once
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/tests/support/GrFakeDdi.h"

class FrameDrawTest : public FrameTest {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        GrTestResetPerf();
        GrTestResetTransforms();
        FrameTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceValidate(m_device);
        GrFakeDdiTakeCalls();
        const uint32_t color = 0xff808080;
        m_material = GrMaterialCreateSolidEx(&color, 0x3e0, 0);
        FrameRectSetScreen(800, 600, 1);
        FrameLayoutUpdate();
    }

    void TearDown() override {
        if (m_device)
            GrDeviceFlush(m_device);   // unlocks the models a draw queued
        FrameTest::TearDown();
        if (m_material)
            HandleRelease(m_material);
        if (m_device)
            HandleRelease(m_device);
        GrFakeDdiRemove();
    }

    // Font 0 as the built-in font at `height` pixels, and text style 0 in white over it: text
    // lays out and draws without font files.
    static void UseBuiltInFont(uint32_t height = 10) {
        const uint32_t extents[2] = {height, height};
        FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
        FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
    }

    // A window at pos with size under parent.
    FrameId Window(FrameId parent, FFrameProc proc, Vector2 pos, Vector2 size, uint32_t styles = 0,
                   uint32_t code = 0) {
        FrameId id = Make(parent, proc, code, styles);
        FrameSetRect(id, &pos, &size);
        return id;
    }

    // proc answers message 8 with one quad in each asked layer of `layers` (per frame, by id).
    void AddQuads(FFrameProc proc) {
        On(proc, FRAME_MSG_CONTENT_REBUILD, [this](const FrameMsgHdr* hdr, void* payload, void*) {
            auto* params = static_cast<FrameContentLayersParams*>(payload);
            uint32_t layers = m_layers.count(hdr->frameId) ? m_layers[hdr->frameId] : 1u;
            const Vector2 dims = {1, 1}, pos = {0, 0};
            for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
                if ((layers & params->layers) >> layer & 1)
                    FrameContentAddMaterial(hdr->frameId, &params->clientRect, m_material, &dims,
                                            &pos, layer, nullptr);
            }
            return 0u;
        });
    }

    // Layout and content, as a render does before the cache draws.
    static void Update(float elapsed = 0.016f) {
        FrameLayoutUpdate();
        FrameContentUpdate(elapsed);
    }

    // A cache draw as a render does it, its sub-frame ended so the models are free again.
    void Draw() {
        FrameCacheDraw(0.016f);
        GrDeviceFlush(m_device);
    }

    static const std::vector<HGrModel>& Layer(FrameId frame, uint32_t layer) {
        static const std::vector<HGrModel> s_none;
        const auto& layers = FrameGet(frame)->m_content.m_layers;
        return layer < layers.size() ? layers[layer] : s_none;
    }
    static CIGrModel* Model(HGrModel model) { return IGrModelFromHandle(model); }
    static uint32_t Alpha(HGrModel model) { return Model(model)->Submodel(0).color >> 24; }

    // A model's vertices as the device receives them (position, then texture coordinates).
    struct Vertex {
        float x, y, z, u, v;
    };
    static std::vector<Vertex> Vertices(HGrModel model) {
        uint32_t geosetId = Model(model)->Submodel(0).geosetId;
        const GrFakeGeoset* geoset = GrFakeDdiPullGeoset(GrDeviceGetCurrentId(), geosetId);
        EXPECT_TRUE(geoset);
        std::vector<Vertex> vertices(geoset ? geoset->vertexCount : 0);
        if (geoset)
            memcpy(vertices.data(), geoset->vertices.data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }

    // The archive ids of the art the frame system's art cache holds, then the cache emptied.
    static std::set<uint32_t> TakeArt() {
        std::set<uint32_t> ids;
        for (const auto& [hash, slot] : FrameCtx().m_cache.m_art)
            for (const CFrameArtEntry& entry : slot)
                ids.insert(ExtractArchiveFileId(entry.m_name.c_str(), nullptr));
        FrameContentFlushArt();
        return ids;
    }

    HGrDevice m_device = nullptr;
    HGrMaterial m_material = nullptr;
    std::map<FrameId, uint32_t> m_layers;   // what AddQuads builds per frame (default layer 0)
};
