// qv/ui/controls/tests/e2e/UiArtSoftTest.h: the product controls drawn by the render cycle on the
// software device with the realm's art, decoded before the controls first use it.
#pragma once
#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "engine/gr/GrTexInt.h"
#include "qv/ui/controls/UiArt.h"
#include "tools/realm/RealmUiArt.h"

class UiArtSoftTest : public FrameSoftTest {
protected:
    void SetUp() override {
        FrameSoftTest::SetUp();
        ServeRealmArt();
    }

    void TearDown() override {
        FrameSoftTest::TearDown();
        TestFilesRemove();
    }

    // Each art file with and without mip levels, as the controls ask for it.
    void ServeRealmArt() {
        TestFilesInstall();
        for (const RealmUiArtFile& art : RealmUiArtFiles()) {
            const UiArtPath path(art.baseId);
            TestFilesAdd(path.path, RealmUiArtContent(art.baseId));
            for (uint32_t flags : {0u, uint32_t(GR_TEXTURE_NO_MIP_LEVELS)}) {
                HHandle texture =
                    GrTextureCreateFromFile(path.path, flags | GR_TEXTURE_BLIT_SOURCE);
                IGrTexturePrepare(IGrTextureFromHandle(texture));
                m_held.push_back(texture);
            }
        }
    }
};
