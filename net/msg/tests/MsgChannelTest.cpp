#include <gtest/gtest.h>

#include <vector>

#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgTable.h"

// Every test registers under its own protocol id: the registry is process-wide.
namespace {

int Accept(const void*, void*) {
    return 1;
}

const uint32_t kPing[] = {5};
const uint32_t kWord[] = {1, 0x404};
const uint32_t kHigh[] = {200, 0x404, 0x417};
const uint32_t kField513[] = {3, 0x20105};     // one 513-byte field
const uint32_t kItems[] = {4, 0xa0c, 0x404};   // 4 + 4 + 4 x 11

struct Unpacked {
    MsgChannel* channel;
    int records = 0;
    static bool Lookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
        auto* self = static_cast<Unpacked*>(param);
        const MsgRecvEntry* entry = MsgChannelGetRecvMsg(self->channel, id);
        if (!entry)
            return false;
        *cmds = entry->cmds;
        *count = entry->count;
        return true;
    }
    static bool Dispatch(void* param, const void*) {
        ++static_cast<Unpacked*>(param)->records;
        return true;
    }
};

}   // namespace

TEST(MsgChannel, ModulesShareOneTablePerDirection) {
    const MsgRecvEntry first[] = {{kWord, 2, Accept}, {kItems, 3, Accept}};
    const MsgRecvEntry second[] = {{kHigh, 3, Accept}};
    const MsgSendEntry sends[] = {{kHigh, 3}, {kPing, 1}};
    MsgChannelRegister(100, 0, nullptr, 0, first, 2);
    MsgChannelRegister(100, 0, sends, 2, second, 1);

    uint32_t maxRecvBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(100, 0, &maxRecvBytes);
    ASSERT_TRUE(channel);
    EXPECT_EQ(maxRecvBytes, 52u);   // kItems; kHigh sizes to 4 + 4 + 8 x 2 = 24
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 1)->cmds, kWord);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 200)->dispatch, Accept);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 200)->count, 3u);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 5)->cmds, kPing);
    for (uint32_t gap : {0u, 2u, 5u, 199u, 201u, 0x7fffu})
        EXPECT_EQ(MsgChannelGetRecvMsg(channel, gap), nullptr) << gap;

    // A received gap id stops the unpacker; a defined one is delivered.
    std::vector<uint8_t> record(maxRecvBytes);
    Unpacked sink{channel};
    MsgUnpackHooks hooks{Unpacked::Lookup, Unpacked::Dispatch, &sink};
    CMsgUnpacker unpacker(record.data(), maxRecvBytes, hooks);
    const uint8_t good[] = {1, 0, 1, 2, 3, 4};
    const uint8_t gap[] = {2, 0};
    EXPECT_TRUE(unpacker.Feed(good, sizeof(good)));
    EXPECT_FALSE(unpacker.Feed(gap, sizeof(gap)));
    EXPECT_EQ(sink.records, 1);
    MsgChannelDecRef(channel);
}

TEST(MsgChannel, FieldLimitsFollowDirectionSubIdAndProtocolBit) {
    const MsgSendEntry send[] = {{kField513, 2}};
    const MsgRecvEntry recv[] = {{kField513, 2, Accept}};
    // Large fields are allowed from the server on a plain channel, both ways on bit 7, and to
    // the server with a sub id.
    MsgChannelRegister(101, 0, nullptr, 0, recv, 1);
    MsgChannelRegister(0x81, 0, send, 1, recv, 1);
    MsgChannelRegister(102, 7, send, 1, nullptr, 0);
    const char* text = "cmdBytes && \\(cmdBytes <= maxFieldBytes\\)";
    EXPECT_DEATH(MsgChannelRegister(103, 0, send, 1, nullptr, 0), text);
    EXPECT_DEATH(MsgChannelRegister(104, 7, nullptr, 0, recv, 1), text);

    uint32_t bytes = 1;
    EXPECT_EQ(MsgChannelAcquire(105, 0, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
}

TEST(MsgChannel, ReleasedChannelLivesWhileHeld) {
    const MsgRecvEntry recv[] = {{kWord, 2, Accept}};
    MsgChannelRegister(106, 0, nullptr, 0, recv, 1);
    MsgChannel* channel = MsgChannelAcquire(106, 0, nullptr);
    ASSERT_TRUE(channel);
    MsgChannelRelease(106, 0);
    EXPECT_EQ(MsgChannelAcquire(106, 0, nullptr), nullptr);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 1)->cmds, kWord);
    MsgChannelDecRef(channel);   // destroyed here; ASan reports a use after this

    // A new registration under the same id starts an empty channel.
    MsgChannelRegister(106, 0, nullptr, 0, recv, 1);
    channel = MsgChannelAcquire(106, 0, nullptr);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 1)->cmds, kWord);
    MsgChannelDecRef(channel);
}

TEST(MsgChannelDeathTest, RegistrationFailures) {
    const MsgSendEntry twice[] = {{kPing, 1}, {kPing, 1}};
    const MsgSendEntry noWords[] = {{kPing, 0}};
    const MsgRecvEntry noHandler[] = {{kWord, 2, nullptr}};
    const uint32_t huge[] = {6, 0x100005, 0x100005, 0x100005};   // 3 x 4096 bytes
    const MsgRecvEntry hugeRecv[] = {{huge, 4, Accept}};
    const uint32_t flagged[] = {0x8001};
    const MsgSendEntry flaggedSend[] = {{flagged, 1}};
    EXPECT_DEATH(MsgChannelRegister(110, 0, twice, 2, nullptr, 0), "!dst->count");
    EXPECT_DEATH(MsgChannelRegister(110, 0, noWords, 1, nullptr, 0), "msgs\\[i\\]\\.count");
    EXPECT_DEATH(MsgChannelRegister(110, 0, nullptr, 0, noHandler, 1), "src->dispatch");
    EXPECT_DEATH(MsgChannelRegister(110, 0, nullptr, 0, hugeRecv, 1),
                 "bytes <= MSG_MAX_BUFFER_SIZE");
    EXPECT_DEATH(MsgChannelRegister(110, 0, flaggedSend, 1, nullptr, 0), "MSG_ID_MAX");

    // Id 5 once per direction is fine; a second registration in one direction is not.
    const MsgRecvEntry pingRecv[] = {{kPing, 1, Accept}};
    MsgChannelRegister(111, 0, twice, 1, pingRecv, 1);
    EXPECT_DEATH(MsgChannelRegister(111, 0, nullptr, 0, pingRecv, 1), "!dst->count");

    // Nor may a channel that a connection holds change.
    MsgChannel* channel = MsgChannelAcquire(111, 0, nullptr);
    const MsgSendEntry other[] = {{kWord, 2}};
    EXPECT_DEATH(MsgChannelRegister(111, 0, other, 1, nullptr, 0),
                 "channel->GetRefCount\\(\\) == 1");
    EXPECT_DEATH(MsgChannelGetSendMsg(channel, 6), "messageId < channel->m_sendMsgs.Count\\(\\)");
    EXPECT_DEATH(MsgChannelGetSendMsg(channel, 1), "sendMsg->count");
    MsgChannelDecRef(channel);
}

// ---- A channel's table ----
// clang-format off
#define MSG_TEST_CHANNEL(TO_SERVER, TO_CLIENT) \
    TO_SERVER(MSG_TEST_CMD_PING, 4) \
    TO_SERVER(MSG_TEST_CMD_SAY, 9, MSG_U32, MSG_TEXT(32)) \
    TO_CLIENT(MSG_TEST_MSG_PONG, 4, MSG_U16) \
    TO_CLIENT(MSG_TEST_MSG_LIST, 6, MSG_COUNTED(2, 16), MSG_STRUCT(3), MSG_U8, MSG_BYTES(12))
// clang-format on
namespace {
MSG_TABLE(MSG_TEST_TABLE, MSG_TEST_CHANNEL);
}   // namespace

TEST(MsgTable, RowsCarryNameIdDirectionAndTheFieldWordsOfTheirDefinition) {
    static_assert(MSG_TEST_CMD_SAY == 9 && MSG_TEST_MSG_LIST == 6);
    // The same id both ways is two messages; a direction without the id has none.
    constexpr const MsgTableRow* ping =
        MsgTableFind(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, MSG_DIR_TO_SERVER, 4);
    constexpr const MsgTableRow* pong =
        MsgTableFind(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, MSG_DIR_TO_CLIENT, 4);
    static_assert(ping != pong && ping->count == 1 && pong->count == 2);
    static_assert(!MsgTableFind(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, MSG_DIR_TO_CLIENT, 9));
    EXPECT_STREQ(MsgTableFindName(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, "MSG_TEST_CMD_SAY")->name,
                 "MSG_TEST_CMD_SAY");
    EXPECT_EQ(MsgTableFindName(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, "MSG_TEST_CMD"), nullptr);
    static_assert(MsgTableEnd(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, MSG_DIR_TO_SERVER) == 10);
    static_assert(MsgTableEnd(MSG_TEST_TABLE, MSG_TEST_TABLE_SIZE, MSG_DIR_TO_CLIENT) == 7);
    // The named field words are the codec's: the definitions size and register as written out.
    const uint32_t written[] = {6, 0x102B, 0x6, 0x30C, 0x104, 0xC05};
    EXPECT_EQ(std::vector<uint32_t>(MSG_TEST_MSG_LIST_DEF, MSG_TEST_MSG_LIST_DEF + 6),
              std::vector<uint32_t>(written, written + 6));
    EXPECT_EQ(MsgDefGetMaxBytes(MSG_TEST_CMD_SAY_DEF, 3, 4096), 4u + 4 + 64);
    const MsgTableRow twice[] = {MSG_TEST_TABLE[0],
                                 MSG_TEST_TABLE[1],
                                 {"MSG_TEST_OTHER", MSG_DIR_TO_SERVER, MSG_TEST_CMD_SAY_DEF, 3}};
    EXPECT_FALSE(MsgTableIsUnique(twice, 3));
    const uint32_t beyond[] = {MSG_ID_MAX + 1, MSG_U32};
    const MsgTableRow high[] = {MSG_TEST_TABLE[0], {"MSG_TEST_HIGH", MSG_DIR_TO_SERVER, beyond, 2}};
    EXPECT_FALSE(MsgTableIsUnique(high, 2));
    // The same id in the other direction is another message.
    const MsgTableRow across[] = {
        MSG_TEST_TABLE[0], {"MSG_TEST_OTHER", MSG_DIR_TO_CLIENT, MSG_TEST_TABLE[0].words, 1}};
    EXPECT_TRUE(MsgTableIsUnique(across, 2));
}
