// qv/agentview/tests/AvSelectTesting.h: the views' world over an empty scratch archive (selection
// rings, markers and flags name archive files it does not hold), with the selection's server
// messages, the gadget and item records and the mannequins' composites scripted and recorded.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/agentview/tests/AvTesting.h"

// Stands in for the services the views call through an AvObjectProcs table: lookups answer from
// maps a test fills, and selection messages and mannequin calls are appended to lists a test reads
// back. The table's functions capture nothing, so all of that state is static and outlives a
// single test. The fixture below therefore clears it before installing the table, and a test
// scripts its records after SetUp has run.
struct AvObjectsDouble {
    static const AvObjectProcs* Procs() {
        // The entries are positional, so their order must follow the members of AvObjectProcs.
        // Being a function-local static, the table stays valid after the call returns its address.
        static const AvObjectProcs procs = {
            [](uint32_t target, uint32_t mark) { s_sent.emplace_back(target, mark); },
            [](uint32_t gadgetId, AvGadgetRecord* out) {
                const auto found = s_gadgets.find(gadgetId);
                // An id that was not scripted returns false and leaves *out untouched.
                if (found != s_gadgets.end())
                    *out = found->second;
                return found != s_gadgets.end();
            },
            [](uint32_t) -> const char16_t* { return u"Chest"; },
            [](uint32_t itemId, AvItemRecord* out) {
                const auto found = s_items.find(itemId);
                if (found != s_items.end())
                    *out = found->second;
                return found != s_items.end();
            },
            [](uint32_t, uint32_t flags) -> const char16_t* {
                return flags == 255 ? u"Sword" : u"Sword (reserved)";
            },
            [](uint32_t, uint32_t, uint32_t owner) -> const char16_t* {
                return owner ? u"A sword, reserved" : u"A sword";
            },
            [](uint32_t, const Vector3&) -> HHandle { return nullptr; },
            [](const uint32_t data[2], const Vector3& position, HHandle* model) -> HHandle {
                // The int casts drop fractions toward zero: data {3, 4} at (10.9, -0.5) logs
                // "create 3,4 at 10,0".
                s_calls.push_back(
                    "create " + std::to_string(data[0]) + "," + std::to_string(data[1]) + " at " +
                    std::to_string(int(position.x)) + "," + std::to_string(int(position.y)));
                *model = s_mannequinModel ? s_mannequinModel() : nullptr;
                return nullptr;
            },
            [](HHandle, uint32_t item, uint32_t dye, uint32_t flags) {
                s_calls.push_back("item " + std::to_string(item) + "/" + std::to_string(dye) + "/" +
                                  std::to_string(flags));
            },
            [](uint32_t count, const uint32_t*) {
                // Only the count is logged; the ids themselves are ignored.
                s_calls.push_back("files " + std::to_string(count));
            },
            [](uint32_t) { return 0u; },
            [](uint32_t) { return 0u; },
            [](uint32_t) -> const void* { return nullptr; },
            [](HHandle, const void*, uint32_t) {},
        };
        return &procs;
    }
    static void Reset() {
        s_sent.clear();
        s_gadgets.clear();
        s_items.clear();
        s_calls.clear();
        s_mannequinModel = nullptr;
    }

    static inline std::vector<std::pair<uint32_t, uint32_t>> s_sent;
    static inline std::map<uint32_t, AvGadgetRecord> s_gadgets;
    static inline std::map<uint32_t, AvItemRecord> s_items;
    static inline std::vector<std::string> s_calls;
    // While null, the create call hands back a null model.
    static inline HModel (*s_mannequinModel)();
};

class AvArchiveTest : public AvTest, public AvObjectsDouble {
protected:
    void SetUp() override {
        // The archive has to be the default one before the base fixture starts.
        m_archive.Open(m_dir);
        AvTest::SetUp();
        Reset();
        AvSetObjectProcs(Procs());
    }
    void TearDown() override {
        // The base goes down with the table still installed; only then is the table removed and
        // the archive closed.
        AvTest::TearDown();
        AvSetObjectProcs(nullptr);
        m_archive.Close();
    }

    CTestScratch m_dir;
    AvScratchArchive m_archive;
};
