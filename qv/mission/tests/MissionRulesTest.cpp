// The mission client's rules that need no connection: game types by map type, chapter masks,
// the resume record's form and checks, and the leave sequence's order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Crc32.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "net/msg/MsgChannel.h"
#include "qv/net/cli/GcConn.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/account/AccountCli.h"
#include "qv/cinematic/CineCli.h"
#include "qv/comm/CommCli.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/item/ItemCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/trade/cli/TradeCli.h"

namespace {

// A context of its own in the default property block's slot for the test's duration.
class MissionContextTest : public testing::Test {
protected:
    // Both slots' old pointers are saved before they are overwritten, so TearDown can put back
    // exactly what was there, null included. Tests outside this fixture therefore see the slots
    // unchanged.
    void SetUp() override {
        m_previous = PropGet(PROP_SLOT_MISSION);
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
        // The leave sequence resets the character client's context too.
        m_previousChar = PropGet(PROP_SLOT_CHAR);
        PropSet(PROP_SLOT_CHAR, &m_charContext);
    }
    void TearDown() override {
        // The slots get their old pointers back before the mission context is destroyed. In the
        // other order PROP_SLOT_MISSION would hold a dangling pointer for a moment.
        PropSet(PROP_SLOT_CHAR, m_previousChar);
        PropSet(PROP_SLOT_MISSION, m_previous);
        MissionCliContextDestroy(m_context);
    }
    static MissionCliContext& Ctx() { return MissionCliCtx(); }

    void* m_previous = nullptr;
    void* m_context = nullptr;
    void* m_previousChar = nullptr;
    // Held by value, so it lives exactly as long as the fixture. GoogleTest builds a new fixture
    // for each test, which gives every test a fresh character context without a create or destroy
    // call.
    CharCliContext m_charContext;
};

// A record whose fields hold distinct values, so a field written to the wrong place shows up in
// the byte checks. The braces zero whatever is not assigned below, which matters because the
// decode test compares the whole struct with memcmp.
MissionResumeRecord SampleRecord() {
    MissionResumeRecord record{};
    record.gameType = 6;
    record.mapId = 248;
    record.outpostFlag = 1;
    record.target.family = 2;
    record.target.port = 0x1A2B;
    record.target.address = 0x0100007F;
    record.value = 0xAABBCCDD;
    record.extra = 0xFFFFFFFF;
    for (uint32_t i = 0; i < MISSION_GUID_BYTES; ++i)
        record.guid[i] = uint8_t(0xC0 + i);
    return record;
}

// Assembles a word from single bytes, low byte first, so the result depends neither on the host's
// byte order nor on alignment; the record's words start at odd offsets such as 1 and 5. Each byte
// is widened to uint32_t before the shift, because a promoted int shifted by 24 could run into the
// sign bit. The caller must keep offset + 3 inside the array.
uint32_t Word(const uint8_t* bytes, uint32_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

}   // namespace

TEST(MissionGameType, FirstMatchingRowOfTheMapsKindWins) {
    struct Case {
        uint32_t mapType, outpostFlag, gameType;
    };
    // The outpost flag takes part in the match: map type 1 gives game type 5 without it and 6 with
    // it. Type 20 matches only with the flag set and type 3 likewise; without it both answer
    // GAME_TYPES, the value for no match.
    for (const Case& c :
         {Case{13, 0, 0},   // listed under 0 and 3: the earlier row
          Case{1, 0, 5}, Case{1, 1, 6}, Case{19, 0, 15}, Case{20, 1, 16}, Case{20, 0, GAME_TYPES},
          Case{3, 1, 10}, Case{3, 0, GAME_TYPES}, Case{21, 0, GAME_TYPES}, Case{18, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.mapType << " outpost " << c.outpostFlag);
        EXPECT_EQ(MissionGameTypeFind(c.mapType, c.outpostFlag), c.gameType);
    }
    // Walks types 0 to 21 so that the types which are not outposts are checked as well as 2, 14
    // and 18. The answer has to be exactly 1 or 0, not just nonzero.
    for (uint32_t type = 0; type < 22; ++type)
        EXPECT_EQ(MissionIsOutpostType(type), type == 2 || type == 14 || type == 18 ? 1u : 0u);
}

TEST(MissionChapters, MasksFollowTheAccountAccessBits) {
    struct Case {
        uint64_t a, b;
        uint32_t masks[4];   // A, B, C, D
    };
    // In a nonempty mask bit 0 is set along with one bit per chapter, so chapter 1 gives 0x3,
    // chapter 2 gives 0x5 and chapter 5 gives 0x21. An input that passes no filter leaves the
    // masks at 0, without bit 0. The last row combines bits from both inputs: the third mask
    // becomes 0x13, which is bit 0 with chapters 1 and 4, while the first is 0x9 for chapter 3.
    // Masks are thus filled independently and chapters add up within one.
    for (const Case& c : {
             Case{0, 0, {0, 0, 0, 0}},
             Case{0x1, 0, {0x3, 0x3, 0, 0}},                       // chapter 1
             Case{0x8, 0, {0, 0x3, 0, 0}},                         // chapter 1, PvP only
             Case{0x0000020000000000ull, 0, {0, 0, 0, 0x5}},       // A high 0x200: chapter 2
             Case{0x40, 0, {0, 0, 0, 0}},                          // outside every filter
             Case{0, 0x0000000200000000ull, {0x21, 0x21, 0, 0}},   // B high 0x2: chapter 5
             Case{0, 0x0000000100000000ull, {0, 0x11, 0, 0}},      // B high 0x1: PvP chapter 4
             Case{0x100004, 0x40000, {0x9, 0x9, 0x13, 0x11}},
         }) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b);
        uint32_t masks[4];
        MissionChapterMasksCompute(c.a, c.b, masks);
        // Copying the arrays into vectors makes the comparison go by content rather than by
        // address, and a failure prints all four masks at once.
        EXPECT_EQ(std::vector<uint32_t>(masks, masks + 4),
                  std::vector<uint32_t>(c.masks, c.masks + 4));
    }
}

TEST(MissionResume, RecordIsSeventyThreeLittleEndianBytesWithItsCrcLast) {
    uint8_t bytes[MISSION_RESUME_BYTES];
    // One version byte comes first, which is why every later word sits at an odd offset. The
    // target starts at 17 and the next field at 41, the 16 GUID bytes fill 49 to 64, the time
    // follows at 65 and the CRC at 69, which ends the record at 73 bytes.
    MissionResumeEncode(SampleRecord(), 37112, 1000, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(Word(bytes, 1), 37112u);
    EXPECT_EQ(Word(bytes, 5), 6u);
    EXPECT_EQ(Word(bytes, 9), 248u);
    EXPECT_EQ(Word(bytes, 13), 1u);
    // The target is stored low byte first too: family 2 becomes 02 00 and port 0x1A2B becomes 2B
    // 1A. The last two bytes compared are the low half of the address.
    EXPECT_EQ(std::vector<uint8_t>(bytes + 17, bytes + 23),
              (std::vector<uint8_t>{2, 0, 0x2B, 0x1A, 0x7F, 0}));
    EXPECT_EQ(Word(bytes, 41), 0xAABBCCDDu);
    EXPECT_EQ(Word(bytes, 45), 0xFFFFFFFFu);
    EXPECT_EQ(bytes[49], 0xC0);
    EXPECT_EQ(bytes[64], 0xCF);
    EXPECT_EQ(Word(bytes, 65), 1000u);
    // The CRC starts from 0 and covers bytes 0 to 68, that is, everything in front of it including
    // the version and the time.
    EXPECT_EQ(Word(bytes, 69), CrcCompute(0, bytes, 69));
}

TEST(MissionResume, ReadRefusesEveryRecordThatIsNotWholeCurrentAndRecent) {
    uint8_t good[MISSION_RESUME_BYTES];
    MissionResumeEncode(SampleRecord(), 37112, 5000, good);
    struct Case {
        const char* name;
        uint32_t bytes;
        uint32_t build;
        uint32_t now;
        int flipByte;   // -1: none
        bool valid;
    };
    // The age limit is inclusive: a record written at 5000 is accepted at 5010 and refused at
    // 5011. A clock reading of 4999 lies before the write time and is refused, although only one
    // unit apart. The length must be exactly 73, so one byte more is refused just as one byte less
    // is.
    for (const Case& c :
         {Case{"fresh", 73, 37112, 5000, -1, true},
          Case{"ten minutes old", 73, 37112, 5010, -1, true},
          Case{"eleven minutes old", 73, 37112, 5011, -1, false},
          Case{"written in the future", 73, 37112, 4999, -1, false},
          Case{"other build", 73, 37113, 5000, -1, false},
          Case{"bad crc", 73, 37112, 5000, 30, false},
          Case{"bad version", 73, 37112, 5000, 0, false}, Case{"short", 72, 37112, 5000, -1, false},
          Case{"long", 74, 37112, 5000, -1, false}}) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, resized to the length it claims, so the decoder is never
        // told of more bytes than exist. The 74-byte case gets a zero appended.
        std::vector<uint8_t> data(good, good + MISSION_RESUME_BYTES);
        data.resize(c.bytes, 0);
        if (c.flipByte >= 0)
            data[c.flipByte] ^= 0x40;
        MissionResumeRecord out;
        // The output starts as a 0x55 pattern to prove that the decoder writes all of it. A
        // refused record must leave an all-zero struct, not the old contents or the fields read
        // before the check failed.
        memset(&out, 0x55, sizeof out);
        EXPECT_EQ(MissionResumeDecode(data.data(), c.bytes, c.build, c.now, &out), c.valid);
        const MissionResumeRecord want = c.valid ? SampleRecord() : MissionResumeRecord{};
        EXPECT_EQ(memcmp(&out, &want, sizeof out), 0);
    }
}

TEST(MissionLeave, StepsResetEveryModuleInTheirOrder) {
    uint32_t count = 0;
    const MissionLeaveStep* steps = MissionCliGetLeaveSteps(&count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(steps[i].name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"manifest", "mission", "account", "cinematic", "comm",
                                        "party", "character", "item", "guild", "trade"}));
    using Proc = void (*)();
    // The names alone would not show that a step calls the right function, so the procedures are
    // compared as well. This list must stay in the same order as the names above.
    const std::vector<Proc> procs = {MissionCliManifestReset,
                                     MissionCliReset,
                                     AccountCliReset,
                                     CineCliReset,
                                     CommCliClear,
                                     PartyCliReset,
                                     CharCliReset,
                                     ItemCliResetContext,
                                     GuildCliResetGuilds,
                                     TradeCliReset};
    // Fatal on purpose: the loop below indexes procs by the table's count, and a longer table
    // would read past the vector's end.
    ASSERT_EQ(count, procs.size());
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(steps[i].proc, procs[i]) << steps[i].name;
}

// The map and session go; who the player is, the account's chapters and the player's own map
// stay for the next connection.
TEST_F(MissionContextTest, LeaveClearsTheSessionAndKeepsThePlayer) {
    // This reference is used again after the reset, so the test relies on the leave sequence
    // clearing the context in place rather than replacing it.
    MissionCliContext& ctx = Ctx();
    const uint8_t guid[MISSION_GUID_BYTES] = {7};
    MissionCliSetCharacterGuid(guid);
    MissionCliSetCharacterName(u"Aster");
    ctx.playerFlags = PLAYER_FLAG_CONNECTED | MISSION_PLAYER_OBSERVER;
    ctx.sessionFlags = MISSION_SESSION_PVP | MISSION_SESSION_MAP_LOADED;
    // Both ids get the same value so that the reset must tell them apart: mapId has to become
    // MISSIONS while playerMapId stays 12.
    ctx.mapId = ctx.playerMapId = 12;
    ctx.map = ctx.playerMap = MISSION_MAP_GAME;
    ctx.district = 3;
    ctx.districtLanguage = 2;
    ctx.playerId = 44;
    ctx.chapterMaskA = 0x3;
    ctx.serverTimeOffset = -5;
    ctx.itemFileValue = 9;
    ctx.textAccum = {u'a', u'b'};
    ctx.download = MissionDownload{0, 1, 12, 5, {}, {}, {}};

    MissionCliResetOnLeave();
    // Cleared does not mean zero for everything: the map id, map, district and language each have
    // their own value for none, while flags, the time offset and the item file value go back to 0.
    EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
    EXPECT_EQ(MissionCliGetMap(), uint32_t(MISSION_MAPS));
    EXPECT_EQ(MissionCliGetDistrict(), 0xFFFFFFFFu);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), MISSION_LANGUAGE_NONE);
    EXPECT_EQ(ctx.playerFlags, 0u);
    EXPECT_EQ(ctx.sessionFlags, 0u);
    EXPECT_FALSE(MissionCliIsPvpMode());
    EXPECT_EQ(ctx.serverTimeOffset, 0);
    EXPECT_EQ(MissionCliGetItemFileValue(), 0u);
    EXPECT_TRUE(ctx.textAccum.empty());
    EXPECT_EQ(ctx.download.phase, MANIFEST_PHASE_NONE);
    EXPECT_EQ(ctx.download.type, MANIFEST_TYPES);
    EXPECT_EQ(ctx.download.mission, MISSIONS);
    // The name is emptied with the session, whereas the GUID set beside it is kept.
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"");

    EXPECT_EQ(MissionCliGetCharacterGuid()[0], 7);
    EXPECT_EQ(MissionCliGetPlayerMapId(), 12u);
    EXPECT_EQ(MissionCliGetPlayerId(), 44u);
    EXPECT_EQ(ctx.chapterMaskA, 0x3u);
}

// Nothing is set here, so the getters answer from a context just created. Its starting map values
// are the same ones a leave restores. The map type has no separate value for none and answers 0.
TEST_F(MissionContextTest, WithoutAMapTheMapGettersAnswerNone) {
    EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
    EXPECT_EQ(MissionCliGetMap(), uint32_t(MISSION_MAPS));
    EXPECT_EQ(MissionCliGetPlayerMapId(), MISSIONS);
    EXPECT_EQ(MissionCliGetMapType(), 0u);
    EXPECT_FALSE(MissionCliIsSealedDeckMap());
    EXPECT_FALSE(MissionCliIsEnterPending());
}

// The player id of the map state goes to the character client, which asserts on class bits: the
// message is refused on receipt, with a log line.
TEST_F(MissionContextTest, MapStateWithClassBitsInThePlayerIdIsRefused) {
    // The character client asks this module for the player, as the program's table has it.
    CharCliOuterProcs outer = CharCliOuterStandIns();
    outer.MissionCliGetPlayerId = MissionCliGetPlayerId;
    // Installed before any message is dispatched, because handling a map state leads the character
    // client to ask for the player id through this table.
    CharCliSetOuterProcs(&outer);
    MissionCliRegisterProps();
    MissionCliRegisterMessages();
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &maxBytes);
    ASSERT_TRUE(channel);
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel, MISSION_MSG_MAP_STATE);
    ASSERT_TRUE(entry);
    LogQueueReader* log = LogQueueCreate(0);
    // Allocated in words to suit the message's 32-bit fields. Dividing by 4 and adding 1 gives
    // room for at least maxBytes bytes even when that is not a multiple of 4: 30 bytes give 8
    // words, or 32 bytes.
    std::vector<uint32_t> record(maxBytes / 4 + 1);
    // The two refused ids come first and the good one last, so the state checked after the loop
    // can only come from the accepted message.
    for (uint32_t playerId : {0x30000001u, 0x80000000u, 9u}) {
        const uint32_t fields[] = {407, playerId, 12, MISSION_MAP_OUTPOST, 3, 2, 0};
        memcpy(record.data(), fields, sizeof fields);
        // A refused message still returns 1, as an accepted one does; the refusal shows only in
        // the log and in the state left alone.
        EXPECT_EQ(entry->dispatch(record.data(), nullptr), 1);
        EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    }
    EXPECT_EQ(MissionCliGetPlayerId(), 9u);
    EXPECT_EQ(MissionCliGetMapId(), 12u);
    // Exactly two lines are expected, which also proves that id 9 was accepted without a log line.
    EXPECT_EQ(TestLogTake(log),
              (std::vector<std::u16string>{u"MissionOnMapState: player id 0x30000001 refused",
                                           u"MissionOnMapState: player id 0x80000000 refused"}));
    LogQueueDestroy(log);
    MsgChannelDecRef(channel);
    MsgChannelRelease(GC_PROTOCOL_GAME, 0);
    // The table is taken out before the local outer goes out of scope.
    CharCliSetOuterProcs(nullptr);
}

TEST(MissionResultText, KindOwnTeamAndObservingChooseTextAndColour) {
    constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, WHITE = 0xFFFFFFFF;
    constexpr uint32_t LIGHT = 0xFF123456;
    struct Case {
        uint32_t kind;
        MissionResultInputs in;   // own, observing, hasTeam, light colour, map type
        bool shown;
        MissionResultText want;   // text, named, second, second has the value, colour
    };
    // The own team decides the text first and observing comes second: kind 4 with both set gives
    // the own text 2636, yet still takes the observer's light colour. For an observer a light
    // colour of 0 falls back to the kind's colour, as in kind 2, where 0 gives GREEN and LIGHT
    // gives LIGHT. Kind 11 stays WHITE for an observer whatever the light colour. Kind 16 adds its
    // second text on map type 5 but not on type 3.
    for (const Case& c : {
             Case{0, {true, false, true, 0, 5}, true, {2628, false, 0, false, RED}},
             Case{0, {false, false, true, 0, 5}, false, {}},
             Case{2, {false, false, true, 0, 5}, true, {2631, false, 0, false, RED}},
             Case{2, {true, false, true, 0, 5}, true, {2630, false, 0, false, GREEN}},
             Case{2, {false, true, false, 0, 5}, true, {2632, true, 0, false, GREEN}},
             Case{2, {false, true, true, LIGHT, 5}, true, {2632, true, 0, false, LIGHT}},
             Case{4, {true, true, true, LIGHT, 5}, true, {2636, false, 0, false, LIGHT}},
             Case{4, {false, true, true, 0, 5}, true, {2638, true, 0, false, GREEN}},
             Case{6, {true, false, true, 0, 5}, true, {2639, false, 0, false, RED}},
             Case{6, {false, true, false, 0, 5}, true, {2640, true, 0, false, GREEN}},
             Case{11, {false, true, true, LIGHT, 5}, true, {54747, true, 0, false, WHITE}},
             Case{11, {false, false, true, 0, 5}, true, {54745, false, 0, false, GREEN}},
             Case{13, {true, false, true, 0, 5}, false, {}},
             Case{14, {false, false, true, 0, 5}, true, {2646, false, 2653, false, WHITE}},
             Case{16, {true, false, true, 0, 5}, true, {2648, false, 2652, true, GREEN}},
             Case{16, {true, false, true, 0, 3}, true, {2648, false, 0, false, GREEN}},
             Case{17, {false, false, true, 0, 5}, false, {}},
             Case{18, {true, false, true, 0, 5}, false, {}},
         }) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " own " << c.in.own << " observing "
                                        << c.in.observing);
        MissionResultText got;
        // The fields below are compared even when nothing is shown, so a false return must come
        // with an empty text in got.
        ASSERT_EQ(MissionResultTextChoose(c.kind, c.in, &got), c.shown);
        EXPECT_EQ(got.textId, c.want.textId);
        EXPECT_EQ(got.named, c.want.named);
        EXPECT_EQ(got.secondId, c.want.secondId);
        EXPECT_EQ(got.secondHasValue, c.want.secondHasValue);
        EXPECT_EQ(got.color, c.want.color);
    }
}

TEST(MissionManifest, ListsDecodeTheirDeltasToTheEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> ids;
    };
    // A list is a 16-bit count, a 32-bit first id and then deltas until the bytes run out. A delta
    // byte up to 253 adds itself plus 1, so 0 means the next id. Byte 254 is followed by a 16-bit
    // word and adds it plus 255: from 1, byte 253 gives 255 and 254 with 0 gives 510. Byte 255
    // adds a 32-bit word as it stands, so 10 plus 0xFFFFFFFB wraps to 5.
    const Case cases[] = {
        {"count 0 ends the list whatever follows", {0, 0, 9, 9, 9, 9, 9}, true, {}},
        {"first id alone", {1, 0, 0x10, 0x20, 0, 0}, true, {0x2010}},
        {"the count is only a hint", {7, 0, 5, 0, 0, 0, 0}, true, {5, 6}},
        {"253 adds 254, 254 with 0 adds 255",
         {3, 0, 1, 0, 0, 0, 253, 254, 0, 0},
         true,
         {1, 255, 510}},
        {"255 adds a whole word, wrapping",
         {2, 0, 10, 0, 0, 0, 255, 0xFB, 0xFF, 0xFF, 0xFF},
         true,
         {10, 5}},
        {"no count", {1}, false, {}},
        {"a first id cut short", {1, 0, 1, 2}, false, {}},
        {"a word delta cut short", {2, 0, 1, 0, 0, 0, 254, 1}, false, {1}},
        {"a long delta cut short", {2, 0, 1, 0, 0, 0, 255, 1, 2, 3}, false, {1}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> ids;
        EXPECT_EQ(MissionManifestDecode(c.bytes.data(), c.bytes.size(), &ids), c.ok) << c.name;
        // Compared on failure too: ids decoded before the cut stay in the list, as the {1} of the
        // last two cases shows.
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}
