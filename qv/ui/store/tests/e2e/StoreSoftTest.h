// qv/ui/store/tests/e2e/StoreSoftTest.h: the store frame drawn by the render cycle on the software
// device with the realm's art, forms and English texts (the real text system over the realm's
// string files), its client, sound, downloader and UI services the test fakes. The store opens
// under a screen-filling parent and reaches the start page with a catalogue of a few products.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/Text.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "qv/const/Const.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/tests/e2e/GmRealmForms.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StoreShopCart.h"
#include "qv/ui/store/UiStore.h"
#include "qv/ui/tests/support/UiFake.h"
#include "tools/strings/StringGen.h"

class StoreSoftTest : public UiArtSoftTest {
protected:
    static constexpr Coord2u kCapture = {kScreenW, kScreenH};
    static constexpr uint32_t kClear = 0xFF041061;   // the store's blue
    static constexpr uint32_t kGameChildStore = 4;

    void SetUp() override {
        // The forms come from the disk, before the file double holds the art and the texts.
        FrameSoftTest::SetUp();
        LoadRealmForms();
        ServeRealmArt();
        ServeEnglish();
        UseBuiltInFontAtCell();
        ConstStoreBuildCategories();   // the program's start-up does it
        ui.language = -1;
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        m_parent = Make(FRAME_ID_ROOT, PROC_A, 6, FRAME_STYLE_FILL_PARENT);
    }
    void TearDown() override {
        if (FrameIsValid(m_store))
            FrameDestroy(m_store);
        FrameDestroy(m_parent);
        UiArtSoftTest::TearDown();
        TextTestResetContext();
    }

    // The English string files in memory, as the text system opens them by their paths.
    void ServeEnglish() {
        TextTestResetContext();
        const std::vector<StringGenText> texts = StringGenLanguageTexts(0);
        for (uint32_t file = 0; file < STRING_GEN_FILES; ++file) {
            m_stringPaths.push_back(u"strings-" + std::u16string(1, char16_t(u'A' + file / 26)) +
                                    char16_t(u'a' + file % 26));
            TestFilesAdd(m_stringPaths.back().c_str(), StringGenFile(file, texts));
        }
        std::vector<const char16_t*> paths;
        for (const std::u16string& path : m_stringPaths)
            paths.push_back(path.c_str());
        TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);   // every file is at hand
        TextSetLanguageFiles(0, uint32_t(paths.size()), paths.data());
    }

    static void Reply(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgAppEvent event = {code, 0, bytes, data};
        Broadcast(FRAME_MSG_APP_EVENT, &event);
    }
    // The catalogue of the realm's dollar territory: a character slot, a storage pane and the
    // first chapter.
    static void CatalogReply() {
        auto catalog = std::make_unique<GcCatalogResult>();
        catalog->currency = 1;
        const struct {
            uint32_t product;
            float price;
        } products[] = {{3, 9.99f}, {11, 9.99f}, {1, 39.99f}, {2, 39.99f}};
        for (const auto& product : products) {
            catalog->values[catalog->itemCount] = product.product;
            catalog->blocks[1][catalog->itemCount] = product.price;
            ++catalog->itemCount;
        }
        Reply(GC_CODE_STORE_CATALOG, catalog.get(), sizeof *catalog);
    }
    void OpenAtStartPage(uint32_t offerFlags = 0) {
        UiStoreParam param = {5, offerFlags, 0};
        m_store = FrameCreate(m_parent, 0, kGameChildStore, UiStoreProc, &param, u"Store-Base");
        const GcStoreValueResult open = {0, 0};
        Reply(GC_CODE_STORE, &open, sizeof open);
        CatalogReply();
    }
    static CStoreShopCart& Cart() { return *StoreCart(); }

    bool Matches(const char* golden, uint32_t frames) {
        std::vector<uint32_t> pixels =
            Render(Make(FRAME_ID_ROOT, PROC_A, 999), kCapture, kClear, frames);
        return TestGoldenMatches(TestImageFromXrgb(pixels.data(), kCapture.x, kCapture.y),
                                 std::filesystem::path(STORE_GOLDEN_DIR) / golden);
    }

    CGcFake gc;
    CSndFake snd;
    CDownloadFake download;
    CUiFake ui;
    CMissionCliFake mission;
    std::vector<std::u16string> m_stringPaths;
    FrameId m_parent = 0;
    FrameId m_store = 0;
};
