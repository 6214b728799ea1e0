// qv/composite/tests/CpsTesting.h: composites over the real model system on the recording back
// end, with their model files in a scratch archive and the items they wear answered by the test.
#pragma once
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "qv/composite/CpsInt.h"

// A composite data file made in code: the choice lists of each (set, profession, type) and the
// records by composite id.
struct CpsTestData {
    uint32_t sets = 1;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint16_t>> choices;
    std::vector<CpsItem> items = {CpsItem{}};   // record 0 is never a composite

    // A record at the id (the records before it stay empty), with {slot, file id} pairs.
    void Put(uint32_t id, uint32_t type, uint32_t profession, uint32_t flags,
             const std::vector<std::pair<uint32_t, uint32_t>>& files = {}) {
        if (items.size() <= id)
            items.resize(id + 1, CpsItem{});
        CpsItem& item = items[id];
        item = {CpsHeaderMake(type, profession, flags), {}};
        for (auto [slot, file] : files) {
            item.header |= 1u << slot;
            item.file[slot] = file;
        }
    }
    void Choose(uint32_t set, uint32_t profession, uint32_t type, std::vector<uint16_t> ids) {
        choices[{set, profession, type}] = std::move(ids);
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        auto u16 = [&](uint32_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        out.push_back(uint8_t(sets));
        for (uint32_t set = 0; set < sets; ++set) {
            for (uint32_t profession = 0; profession < CPS_DATA_PROFESSIONS; ++profession) {
                for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type) {
                    auto found = choices.find({set, profession, type});
                    const std::vector<uint16_t> none;
                    const std::vector<uint16_t>& ids =
                        found == choices.end() ? none : found->second;
                    u16(uint32_t(ids.size()));
                    for (uint16_t id : ids)
                        u16(id);
                }
            }
        }
        for (const CpsItem& item : items) {
            u32(item.header);
            for (uint32_t slot = 0; slot < CPS_FILE_SLOTS; ++slot) {
                if (item.header >> slot & 1)
                    u32(item.file[slot]);
            }
        }
        return out;
    }
    void Load() const {
        const std::vector<uint8_t> bytes = Bytes();
        ASSERT_TRUE(CpsDataParse(bytes.data(), uint32_t(bytes.size())));
    }
};

class CpsTest : public MdlModelTest {
protected:
    void SetUp() override {
        m_archive = std::make_unique<CTestDefaultArchive>();   // before the property context
        MdlModelTest::SetUp();
        s_items.clear();
        s_config = 1;
        static const CpsOuterProcs s_procs = {ItemData, [] { return 2u; }, Config};
        CpsSetOuterProcs(&s_procs);
    }
    void TearDown() override {
        for (HComposite composite : m_composites)
            HandleRelease(composite);
        CpsReleaseAll();
        CpsSetOuterProcs(nullptr);
        CpsDataFree();
        MdlModelTest::TearDown();
        m_archive.reset();
    }

    // A model file in the archive, expanded (stream 2) beside the file as downloaded (stream 0),
    // which tells that the file is present.
    static void WriteModel(uint32_t fileId, const MdwModel& model) {
        FileDeleteId(nullptr, fileId);
        WriteStream(fileId, MDL_STREAM_COMPRESSED, MdwWriteCombined(model));
        WriteStream(fileId, MDL_STREAM_EXPANDED, MdwWriteExpanded(model));
    }
    static void WriteStream(uint32_t fileId, uint8_t stream, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
        HandleRelease(file);
    }
    HComposite KeepComposite(HComposite composite) {
        m_composites.push_back(composite);
        return composite;
    }

    static bool ItemData(uint32_t itemId, CpsSlotItemData* out) {
        auto found = s_items.find(itemId);
        if (found == s_items.end())
            return false;
        *out = found->second;
        return true;
    }
    static uint32_t Config(const char*, uint32_t) { return s_config; }

    static inline std::map<uint32_t, CpsSlotItemData> s_items;   // by item id
    static inline uint32_t s_config = 1;                         // every server setting
    std::unique_ptr<CTestDefaultArchive> m_archive;
    std::vector<HComposite> m_composites;
};
