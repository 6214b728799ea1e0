// The party client's travel requests: the native record each one hands to the game connection,
// and the bytes the game channel's definitions make of it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/net/cli/GcConn.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/party/cli/tests/support/PartyCliTesting.h"

namespace {

std::vector<std::vector<uint8_t>> s_sent;

void Record(const void* record, uint32_t bytes) {
    const auto* data = static_cast<const uint8_t*>(record);
    s_sent.emplace_back(data, data + bytes);
}

class PartyCliTravelTest : public testing::Test {
protected:
    static void SetUpTestSuite() { PartyCliTestRegister(); }
    void SetUp() override {
        s_sent.clear();
        PartyCliSetSendProc(Record);
    }
    void TearDown() override { PartyCliSetSendProc(nullptr); }

    // The wire bytes of a sent record, by the channel's definition of its id.
    static std::vector<uint8_t> Wire(const std::vector<uint8_t>& record) {
        uint32_t maxRecv = 0;
        MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &maxRecv);
        EXPECT_TRUE(channel);
        if (!channel)
            return {};
        uint32_t id = 0;
        memcpy(&id, record.data(), sizeof id);
        const MsgSendEntry* entry = MsgChannelGetSendMsg(channel, id);
        std::vector<uint8_t> wire;
        MsgPackRecord(entry->cmds, entry->count, record.data(), uint32_t(record.size()), wire);
        MsgChannelDecRef(channel);
        return wire;
    }
};

TEST_F(PartyCliTravelTest, EachRequestIsOneMessageOfItsWireWidths) {
    const uint32_t hall[4] = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    struct Case {
        const char* name;
        void (*send)(const uint32_t* hall);
        std::vector<uint8_t> wire;
    };
    const Case cases[] = {
        // Map 549 as i16; territory -3 and language -1 as their low bytes; district i16.
        {"a map, current territory, any language",
         [](const uint32_t*) { PartyCliTravelToMap(549, -3, 0, -1, 1); },
         {175, 0x80, 0x25, 0x02, 0xFD, 0, 0, 0xFF, 1}},
        {"an international district",
         [](const uint32_t*) { PartyCliTravelToMap(80, -2, 2, 4, 0); },
         {175, 0x80, 80, 0, 0xFE, 2, 0, 4, 0}},
        {"a location",
         [](const uint32_t* h) { PartyCliTravelToLocation(h, 1); },
         {174, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1}},
        {"the default destination",
         [](const uint32_t*) { PartyCliTravelKind2(1); },
         {176, 0x80, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_sent.clear();
        c.send(hall);
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(Wire(s_sent[0]), c.wire);
    }
}

// Without a game connection nothing goes anywhere, and nothing breaks.
TEST_F(PartyCliTravelTest, WithoutAConnectionARequestIsDropped) {
    PartyCliSetSendProc(nullptr);
    PartyCliTravelToMap(2, -3, 0, -1, 1);
    PartyCliTravelKind2(0);
    EXPECT_TRUE(s_sent.empty());
}

}   // namespace
