// The quest log, the mission list, map markers, map bit arrays and the explored map as the
// server's messages fill them.
#include <algorithm>
#include <random>

#include "qv/char/cli/tests/CharCliFixture.h"
#include "tools/explored/ExploredWriter.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t INF_BITS = 0x7F800000;

// Messages are vectors of 32-bit words with the message number first. Receive hands one to the
// client, which changes its state and may broadcast. Tests then compare that state, the recorded
// broadcasts and the log lines. Tests that check payload words set s_payloadWords to the length
// they expect.
class CharCliQuestTest : public CharCliTest {
protected:
    // A text slot of n characters as record words.
    static std::vector<uint32_t> Slot(const char16_t* text, uint32_t chars) {
        return WithText({}, text, chars);
    }
    // Lays the parts end to end, so one message can mix plain words and text slots. The order of
    // the parts is the order of the fields in the record.
    static std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }
    void SetUp() override {
        CharCliTest::SetUp();
        // Seven words cover a whole quest broadcast: id, x, y, plane, a 0, map and flags. It
        // follows the base SetUp, and tests that look at other payloads set their own count.
        s_payloadWords = 7;
    }
    void AddQuest(uint32_t id, float x, float y, uint32_t map, uint32_t flags,
                  const char16_t* name = u"") {
        Receive(Join({{72, id, CharCliBits(x), CharCliBits(y), 3, map, flags},
                      Slot(name, 8),
                      Slot(u"b", 8),
                      Slot(u"c", 8),
                      {9}}));
    }
    // Message 79 carries flags, three texts and a last value, but no position or map. The texts
    // "n", "s", "t" and the value 4 are fixed so that tests can recognise them when they read the
    // quest back.
    void UpdateQuest(uint32_t id, uint32_t flags) {
        Receive(Join({{79, id, flags}, Slot(u"n", 8), Slot(u"s", 8), Slot(u"t", 8), {4}}));
    }
    std::vector<uint32_t> QuestIds() {
        std::vector<uint32_t> ids;
        uint32_t it = 0;
        // The cursor starts at 0 and the call moves it on. The end is a sentinel value, not 0, so
        // the loop must compare with CHAR_QUEST_ENUM_END.
        for (uint32_t id; (id = CharCliQuestEnum(&it)) != CHAR_QUEST_ENUM_END;)
            ids.push_back(id);
        return ids;
    }
    // Needs at least one recorded broadcast, since back() on an empty vector is undefined. The
    // reference does not outlive a change to s_broadcasts, so use it at once.
    const CharCliBroadcastSeen& Last() { return s_broadcasts.back(); }
    // Cells of the explored map that are set, as {x, y}.
    std::vector<std::pair<uint32_t, uint32_t>> Explored() {
        std::vector<std::pair<uint32_t, uint32_t>> cells;
        const uint32_t* dims = CharCliGetExploredDims();
        const auto& bits = CharCliGetExploredBits();
        // Cells lie row by row, lowest bit first: in a map 64 wide, cell 69 is bit 5 of word 2 and
        // comes out as {5, 1}. Expected lists must therefore be sorted by y, then x. With an empty
        // bitmap the loop never runs, so a width of 0 is never divided by.
        for (uint32_t cell = 0; cell < bits.size() * 32; ++cell)
            if ((bits[cell / 32] >> (cell % 32)) & 1)
                cells.emplace_back(cell % dims[0], cell / dims[0]);
        return cells;
    }
    // Keeps the order of the list, which matters for explored maps: the header has to arrive
    // before its chunks.
    void Send(const std::vector<std::vector<uint32_t>>& messages) {
        for (const auto& message : messages)
            Receive(message);
    }
};

TEST_F(CharCliQuestTest, QuestRecordsFillTheLogAndTheActiveQuest) {
    AddQuest(20, 1.5f, 2.5f, 7, 0x10, u"Q");
    EXPECT_EQ(Last().id, UI_MSG_QUEST_ADDED);
    EXPECT_EQ(Last().words,
              (std::vector<uint32_t>{20, CharCliBits(1.5f), CharCliBits(2.5f), 3, 0, 7, 0x10}));
    uint32_t active, map;
    CharCliMarkerPos marker;
    // No command made quest 20 active; adding it to the empty log was enough.
    ASSERT_EQ(CharCliQuestGetActive(&active, &marker, &map), 1u);
    EXPECT_EQ(active, 20u);
    EXPECT_EQ(map, 7u);
    EXPECT_EQ(marker.x, 1.5f);

    // An existing entry keeps its flags; 79 replaces them and drops the marker and map.
    AddQuest(20, 4, 4, 8, 0x20);
    CharCliQuestTexts texts;
    CharCliQuestGetTexts(20, &texts);
    EXPECT_EQ(texts.flags, 0x10u);
    // The second 72 did replace the name "Q" with the default empty text, although the flags
    // stayed at 0x10. Texts and flags follow different rules for an entry that exists.
    EXPECT_EQ(std::u16string(texts.name), u"");
    UpdateQuest(10, 0x40);
    // Quest 10 was not in the log, so 79 creates it. With no position in the message, x and y
    // become infinity and the map becomes 877, which together stand for "no marker". Infinity is
    // compared by its bits because payloads are raw words.
    EXPECT_EQ(Last().words, (std::vector<uint32_t>{10, INF_BITS, INF_BITS, 0, 0, 877, 0x40}));
    // Ids come out in ascending order, although 20 was added first.
    EXPECT_EQ(QuestIds(), (std::vector<uint32_t>{10, 20}));

    // Descriptions: 83 replaces the second only once 75 filled them.
    CharCliQuestDescription description;
    EXPECT_EQ(CharCliQuestGetDescription(10, &description), 0u);
    Receive(Join({{83, 10}, Slot(u"early", 128)}));
    Receive(Join({{75, 10}, Slot(u"d1", 128), Slot(u"d2", 128)}));
    EXPECT_EQ(Last().id, UI_MSG_QUEST_DESCRIPTION);
    Receive(Join({{83, 10}, Slot(u"d3", 128)}));
    ASSERT_EQ(CharCliQuestGetDescription(10, &description), 1u);
    EXPECT_EQ(std::u16string(description.description), u"d1");
    EXPECT_EQ(std::u16string(description.second), u"d3");
    // The third text and the value come from message 79, not from 75, so a full description is put
    // together from several messages. "early" is gone because it came before 75.
    EXPECT_EQ(std::u16string(description.third), u"t");
    EXPECT_EQ(description.value, 4u);

    // 76 marks the quest; 80 broadcasts only for the active quest; 82 makes it active.
    Receive({CHAR_MSG_QUEST_MARKER, 10, CharCliBits(5), CharCliBits(6), 1, 30});
    EXPECT_EQ(Last().id, UI_MSG_QUEST_MARKER_SET);
    // Flags add up over the messages: 0x40 from 79, the filled bit from 75 and 2 from 76.
    EXPECT_EQ(Last().words[6], 0x40u | CHAR_CHALLENGE_FLAG_DESC_FILLED | 2);
    s_broadcasts.clear();
    Receive({CHAR_MSG_QUEST_MARKER_MOVE, 10, CharCliBits(7), CharCliBits(8), 1, 31});
    // Quest 20 is still the active one here, so moving the marker of quest 10 is silent.
    EXPECT_TRUE(s_broadcasts.empty());
    Receive({CHAR_MSG_QUEST_MARKER_ACTIVE, 10, CharCliBits(9), CharCliBits(9), 2, 32});
    EXPECT_EQ(Last().id, UI_MSG_QUEST_ACTIVE);
    Receive({CHAR_MSG_QUEST_MARKER_MOVE, 10, CharCliBits(7), CharCliBits(8), 1, 33});
    EXPECT_EQ(Last().id, UI_MSG_QUEST_MARKER);
    CharCliQuestGetActive(&active, nullptr, &map);
    EXPECT_EQ(active, 10u);
    // 33 comes from the last move. The 32 that arrived with the activation has been overwritten,
    // so 80 updates the active quest's map as well as its marker.
    EXPECT_EQ(map, 33u);

    // Removing the active quest leaves none active.
    s_payloadWords = 1;
    Receive({CHAR_MSG_QUEST_REMOVE, 10});
    EXPECT_EQ(Last().id, UI_MSG_QUEST_REMOVED);
    // With no quest active the outputs are still written: id 0 and map 877, not the values left
    // from the calls above.
    EXPECT_EQ(CharCliQuestGetActive(&active, &marker, &map), 0u);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(map, 877u);
    EXPECT_EQ(QuestIds(), (std::vector<uint32_t>{20}));
}

TEST_F(CharCliQuestTest, CompletedQuestBits) {
    s_payloadWords = 1;
    AddQuest(33, 0, 0, 1, 0);
    Receive({CHAR_MSG_QUEST_DONE, 33});
    Receive({CHAR_MSG_QUEST_DONE, 40});   // not in the log: still marked and broadcast
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_QUEST_ADDED, UI_MSG_QUEST_REMOVED,
                                                     UI_MSG_QUEST_REMOVED}));
    EXPECT_TRUE(QuestIds().empty());
    // Bit n of the array is quest n. Quest 33 is bit 1 of word 1 (0x2) and quest 40 is bit 8 of
    // word 1 (0x100), which gives 0x102. The array grew to two words to hold them.
    EXPECT_EQ(CharCliGetQuestDoneBits(), (std::vector<uint32_t>{0, 0x102}));
    Receive({CHAR_MSG_QUEST_DONE_BITS, 1, 0x5});
    // The full list replaces the array instead of merging with it: the one word sent leaves one
    // word, and the bits of 33 and 40 are gone.
    EXPECT_EQ(CharCliGetQuestDoneBits(), (std::vector<uint32_t>{0x5}));
}

TEST_F(CharCliQuestTest, MessagesAboutAbsentQuestsAreLoggedAndDropped) {
    // Each case pairs a record about quest 5, which is not in the log, with the operation name
    // that its log line must start with.
    const std::vector<std::pair<std::vector<uint32_t>, const char*>> cases = {
        {Join({{75, 5}, Slot(u"d", 128), Slot(u"e", 128)}), "CharCliQuestSetDescription"},
        {{76, 5, 0, 0, 0, 1}, "CharCliQuestSetMarkerFlag"},
        {{80, 5, 0, 0, 0, 1}, "CharCliQuestSetMarker"},
        {{82, 5, 0, 0, 0, 1}, "CharCliQuestSetActiveMarker"},
        {Join({{83, 5}, Slot(u"d", 128)}), "CharCliQuestSetDescription2"},
    };
    for (const auto& [record, operation] : cases) {
        Receive(record);
        // Logs() hands over the lines gathered since the last call, so each round counts its own
        // line alone.
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u) << record[0];
        EXPECT_EQ(logs[0].find(std::u16string(operation, operation + strlen(operation))), 0u);
    }
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_TRUE(QuestIds().empty());
    // Null outputs are accepted, so a caller can ask just whether a quest is active.
    EXPECT_EQ(CharCliQuestGetActive(nullptr, nullptr, nullptr), 0u);

    // 79 never claims descriptions.
    UpdateQuest(6, CHAR_CHALLENGE_FLAG_DESC_FILLED);
    // The filled bit in the flags of a 79 gets the message refused, so no entry is made for quest
    // 6. Otherwise the log would hold a quest that claims descriptions it never received.
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_TRUE(QuestIds().empty());
}

TEST_F(CharCliQuestTest, QuestCommands) {
    // Infinite coordinates and map 877 are the same "no marker" form that message 79 leaves
    // behind.
    AddQuest(4, INFINITY, INFINITY, 877, 0);
    AddQuest(5, 1, 2, 3, 0);
    s_broadcasts.clear();
    CharCliQuestSetActive(4);   // no marker: flag 1, nothing shown
    CharCliQuestSetActive(5);
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_QUEST_MARKER}));
    CharCliQuestClearActive();
    CharCliQuestAbandon(5);
    CharCliQuestChallengeRequest(4);
    // The second word of command 18 is 1 for quest 4, which has no marker, and 0 for quest 5,
    // whose marker is known and can be shown at once. Clearing sends 17, abandoning 15 and the
    // challenge request 16.
    EXPECT_EQ(s_sent,
              (std::vector<std::vector<uint32_t>>{{18, 4, 1}, {18, 5, 0}, {17}, {15, 5}, {16, 4}}));
    // Starts at 1 so that the check for 0 proves the call wrote it.
    uint32_t active = 1, map;
    CharCliMarkerPos marker;
    EXPECT_EQ(CharCliQuestGetActive(&active, &marker, &map), 0u);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(CharCliBits(marker.x), INF_BITS);
    EXPECT_EQ(map, 877u);
}

TEST_F(CharCliQuestTest, MissionList) {
    s_payloadWords = 0;
    Receive(Join({{186, 9, 1}, Slot(u"nine", 128)}));
    Receive(Join({{186, 3, 0}, Slot(u"three", 128)}));
    Receive(Join({{186, 9, 5}, Slot(u"again", 128)}));   // present: nothing
    Receive({CHAR_MSG_MISSION_FLAG, 3});
    Receive({CHAR_MSG_MISSION_FLAG, 4});   // absent: nothing
    Receive(Join({{188, 9}, Slot(u"new", 128)}));
    // Six messages give four broadcasts: the repeated add of mission 9 and the flag for the absent
    // mission 4 stay silent.
    EXPECT_EQ(BroadcastIds(),
              (std::vector<uint32_t>{UI_MSG_MISSION_ADDED, UI_MSG_MISSION_ADDED,
                                     UI_MSG_MISSION_FLAGGED, UI_MSG_QUEST_MISSION_TEXT}));
    uint32_t it = 0;
    // Missions are listed by ascending id too: 3 comes before 9, which was added first.
    EXPECT_EQ(CharCliMissionQuestEnum(&it), 3u);
    EXPECT_EQ(CharCliMissionQuestEnum(&it), 9u);
    EXPECT_EQ(CharCliMissionQuestEnum(&it), CHAR_QUEST_ENUM_END);
    CharCliMissionEntry entry;
    CharCliMissionGet(3, &entry);
    // Mission 3 arrived with flags 0, so the 2 was set by the flag message.
    EXPECT_EQ(entry.flags, 2u);
    CharCliMissionGet(9, &entry);
    EXPECT_EQ(std::u16string(entry.text), u"new");
    // Still 1, not 5: the repeated add changed nothing, and 188 replaces the text alone.
    EXPECT_EQ(entry.flags, 1u);
    Receive({CHAR_MSG_INIT_REPORTING});
    // The cursor has to go back to 0. Left where it was, it would report the end even if the list
    // were still full.
    it = 0;
    EXPECT_EQ(CharCliMissionQuestEnum(&it), CHAR_QUEST_ENUM_END);
}

TEST_F(CharCliQuestTest, MapMarkers) {
    s_payloadWords = 0;
    // After the id come x, y, plane, the values a, b and c, and the text. The next two messages
    // overwrite a (5 to 50) and c (7 to 70), while b keeps its 6.
    Receive(Join({{140, 3, CharCliBits(1), CharCliBits(2), 4, 5, 6, 7}, Slot(u"m", 8)}));
    Receive({CHAR_MSG_MARKER_A, 3, 50});
    Receive({CHAR_MSG_MARKER_C, 3, 70});
    CharCliMarker marker;
    ASSERT_EQ(CharCliMarkerGet(3, &marker), 1u);
    EXPECT_EQ(marker.markerId, 3u);
    EXPECT_EQ(marker.x, 1.0f);
    EXPECT_EQ(marker.plane, 4u);
    EXPECT_EQ(marker.a, 50u);
    EXPECT_EQ(marker.b, 6u);
    EXPECT_EQ(marker.c, 70u);
    EXPECT_EQ(std::u16string(marker.text), u"m");
    uint32_t it = 0;
    // Marker 3 is the first one returned, so the enumeration skips the empty entries 0 to 2 below
    // it.
    EXPECT_EQ(CharCliMarkerEnum(&it, &marker), 1u);
    EXPECT_EQ(CharCliMarkerEnum(&it, &marker), 0u);

    // Unset ids, ids past the array and empty entries do nothing and broadcast nothing.
    s_broadcasts.clear();
    for (uint32_t id : {0u, 1u, 2u, 4u, 1000u}) {
        Receive({CHAR_MSG_MARKER_REMOVE, id});
        Receive({CHAR_MSG_MARKER_A, id, 1});
        Receive({CHAR_MSG_MARKER_C, id, 1});
    }
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(CharCliMarkerGet(2, &marker), 0u);
    // A failed lookup clears the output, so nothing of marker 3 from the earlier calls remains in
    // it.
    EXPECT_EQ(marker.markerId, 0u);
    EXPECT_EQ(marker.text, nullptr);

    Receive({CHAR_MSG_MARKER_REMOVE, 3});
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_MARKER}));
    // This broadcast passes the marker id as the payload value itself, not as a pointer to words.
    EXPECT_EQ(Last().payload, 3u);
    EXPECT_EQ(CharCliMarkerGet(3, &marker), 0u);

    // An id of 0x10000 is refused with a log line and no entry is made, which keeps a message from
    // growing the array without bound.
    Receive(Join({{140, 0x10000, 0, 0, 0, 0, 0, 0}, Slot(u"", 8)}));
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_EQ(CharCliMarkerGet(0x10000, &marker), 0u);
}

TEST_F(CharCliQuestTest, MapBitArrays) {
    std::vector<uint32_t> all = {147};
    // Each of the five lists is a count followed by a fixed 32-word area, so 31 zeros pad the one
    // used word. List n has just bit n set, which lets the checks below tell the lists apart.
    for (uint32_t list = 0; list < 5; ++list) {
        all.push_back(1);
        all.push_back(1u << list);
        all.resize(all.size() + 31);
    }
    Receive(all);
    // The first list of a pair counts as 2 in the result and the second as 1. Map 0 is in the
    // first list and gives 2; map 1 is in the second and gives 1.
    EXPECT_EQ(CharCliMapTestBits(0), 2u);
    EXPECT_EQ(CharCliMapTestBits(1), 1u);
    EXPECT_EQ(CharCliMapTestBitsAlt(2), 2u);
    EXPECT_EQ(CharCliMapTestBitsAlt(3), 1u);
    EXPECT_EQ(CharCliGetBitArray5(), (std::vector<uint32_t>{0x10}));
    EXPECT_EQ(CharCliMapTestBits(5000), 0u);   // past the arrays' end

    Receive({CHAR_MSG_MAP_BITS_ONE, 100, 3});       // first pair, both bits
    Receive({CHAR_MSG_MAP_BITS_ONE, 100, 4 | 2});   // second pair, second bit only
    Receive({CHAR_MSG_MAP_BITS_ONE, 0, 0});         // first pair cleared
    EXPECT_EQ(CharCliMapTestBits(100), 3u);
    // The 4 in the message chose the second pair. The message's 2 means that pair's second list,
    // which the test reports as 1.
    EXPECT_EQ(CharCliMapTestBitsAlt(100), 1u);
    EXPECT_EQ(CharCliMapTestBits(0), 0u);
    // Map 100 is bit 4 of word 3, so the array grew from one word to four. The query for 5000
    // above did not grow it.
    EXPECT_EQ(CharCliGetMapBits().size(), 4u);

    s_payloadWords = 2;
    Receive({CHAR_MSG_BIT5, 33, 7});
    EXPECT_EQ(Last().words[0], 33u);
    // Index 33 is bit 1 of word 1, so a second word with value 2 is added.
    EXPECT_EQ(CharCliGetBitArray5(), (std::vector<uint32_t>{0x10, 2}));
    Receive({CHAR_MSG_MAP_BITS6, 2, 1, 2});
    Receive({CHAR_MSG_MAP_BIT6, 64, 8, 9});
    // Two words arrive as a whole list, then index 64 adds bit 0 of a third word.
    EXPECT_EQ(CharCliGetBitArray6(), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(Last().words, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(BroadcastIds(),
              (std::vector<uint32_t>{UI_MSG_MAP_BITS, UI_MSG_MAP_BITS, UI_MSG_MAP_BITS,
                                     UI_MSG_MAP_BITS, UI_MSG_MAP_BIT5, UI_MSG_MAP_BIT6}));
    Receive({CHAR_MSG_BIT5, 0x10000, 1});
    EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(CharCliQuestTest, ServerMarker) {
    s_payloadWords = 4;
    Receive({CHAR_MSG_SERVER_MARKER, CharCliBits(3), CharCliBits(4), 2});
    CharCliMarkerPos marker;
    CharCliGetServerMarker(&marker);
    EXPECT_EQ(marker.x, 3.0f);
    EXPECT_EQ(marker.plane, 2u);
    // The payload is x, y and plane followed by a 0.
    EXPECT_EQ(Last().words, (std::vector<uint32_t>{CharCliBits(3), CharCliBits(4), 2, 0}));
}

// The writer's messages, back through the client, give the bitmap they were made of; rows past
// the last whole block of 16 stay 0.
TEST_F(CharCliQuestTest, ExploredMapArrivesAsTheWriterSendsIt) {
    for (const auto& [width, height] : {std::pair{64u, 48u}, {32u, 20u}, {96u, 16u}}) {
        // Seeding from the size gives the same bitmap on each run, so a failure can be repeated.
        std::mt19937 random(width + height);
        std::vector<uint32_t> bits(width * height / 32);
        for (uint32_t& word : bits)   // long runs and single cells
            word = (random() % 3 == 0) ? 0xFFFFFFFF : (random() % 2 ? uint32_t(random()) : 0);
        const auto data = ExploredEncode(width, height, bits);
        ASSERT_TRUE(data);
        Send(ExploredMessages(width, height, *data));
        EXPECT_EQ(CharCliGetExploredDims()[0], width);
        EXPECT_EQ(CharCliGetExploredDims()[1], height);
        // Just whole blocks of 16 rows travel. For 32x20, 20 / 16 * 16 is 16 rows, which is 16
        // words, so words 16 to 19 of the expected bitmap are cleared before the comparison.
        std::fill(bits.begin() + width * (height / 16 * 16) / 32, bits.end(), 0);
        EXPECT_EQ(CharCliGetExploredBits(), bits) << width << "x" << height;
    }
    EXPECT_TRUE(Logs().empty());
}

TEST_F(CharCliQuestTest, ExploredMapDecodesRunsByTheirRules) {
    // Takes hand-written block bytes and skips the encoder, so it can send data the encoder might
    // never make. It returns a copy of the bitmap, so a later send does not change an earlier
    // result.
    auto send = [&](uint32_t width, uint32_t height, std::vector<uint8_t> data) {
        Send(ExploredMessages(width, height, data));
        return CharCliGetExploredBits();
    };
    // The first run may be empty (a block that starts with 1s); later runs are one longer than
    // their bytes; 255 continues a length.
    EXPECT_EQ(send(32, 16, {3, 0, 0, 3, 27})[0], 0xFu);
    // The first two bytes are the block's length, low byte first: 3. Then come 3 cells of 0 and a
    // run of 255 + 10 + 1 = 266 cells of 1. That ends at cell 269, which is 8 full words and 13
    // bits.
    auto bits = send(32, 16, {3, 0, 3, 255, 10});
    EXPECT_EQ(bits[0], 0xFFFFFFF8u);
    EXPECT_EQ(bits[7], 0xFFFFFFFFu);
    EXPECT_EQ(bits[8], 0u);   // 13 bits in, the data ended
    // A word that the data leaves half filled is not stored; a block of length 0 leaves its rows.
    EXPECT_EQ(send(32, 32, {2, 0, 0, 3, 0, 0})[0], 0u);
    // The first block is empty, yet the second still starts at row 16, which is word 16 in a map
    // 32 wide. Its run of 1s is cut off after the 255, which is still enough to fill that word.
    bits = send(32, 32, {0, 0, 2, 0, 0, 255});
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[16], 0xFFFFFFFFu);
    // A block whose length runs past the data is cut at its end; a run past the block stops.
    EXPECT_EQ(send(32, 16, {9, 0, 0, 31})[0], 0xFFFFFFFFu);
    // The run is 255 + 255 + 2 + 1 = 513 cells, one more than the 512 of a 32x16 block. The extra
    // cell must not spill into the next block, so word 16 stays 0.
    bits = send(32, 32, {4, 0, 0, 255, 255, 2, 0, 0});
    EXPECT_EQ(bits[15], 0xFFFFFFFFu);
    EXPECT_EQ(bits[16], 0u);
    // No data gives an empty bitmap of the header's size at once.
    EXPECT_EQ(send(64, 32, {}), std::vector<uint32_t>(64));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(CharCliQuestTest, ExploredMapHeadersAndChunksThatBreakTheRulesAreRefused) {
    Send(ExploredMessages(32, 16, {0, 0}));
    // 2^16 columns are allowed 1024 rows at the 2^26 limit, so 1025 is one row too many. The last
    // record is a chunk; it is refused because the map sent before it is complete and no header is
    // open.
    const std::vector<std::vector<uint32_t>> refused = {
        {138, 40, 16, 4},           // width no multiple of 32
        {138, 1u << 16, 1025, 4},   // over 2^26 cells
        {138, 32, 16, 0x1000000},   // more data than any map
        {137, 1, 0},                // unheaded
    };
    for (const auto& record : refused) {
        Receive(record);
        EXPECT_EQ(Logs().size(), 1u) << record[0] << " " << record[1];
    }
    EXPECT_EQ(CharCliGetExploredDims()[0], 32u);
    // A refused header drops the data that was on its way.
    Receive({CHAR_MSG_EXPLORED_HEADER, 32, 16, 8});
    // The header promised 8 bytes and this chunk brings one word, so the map is still waiting for
    // data when the bad header comes.
    Receive({CHAR_MSG_EXPLORED_CHUNK, 1, 0});
    Receive({CHAR_MSG_EXPLORED_HEADER, 40, 16, 8});
    Receive({CHAR_MSG_EXPLORED_CHUNK, 1, 0});
    // One line is for the refused header and one for the chunk after it, which no longer belongs
    // to anything.
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_EQ(CharCliGetExploredDims()[0], 32u);
}

TEST_F(CharCliQuestTest, MarkingExploredCellsClipsToTheMap) {
    Receive({CHAR_MSG_EXPLORED_MARK, 1, 1});   // no map yet: nothing
    EXPECT_TRUE(s_broadcasts.empty());
    using Cells = std::vector<std::pair<uint32_t, uint32_t>>;
    // A mark sets the cell and its eight neighbours, cut off at the edges. At {0, 0} the column
    // and row before the map must not wrap round. x may equal the width: {64, 3} still reaches
    // column 63 from outside.
    const std::vector<std::pair<std::pair<uint32_t, uint32_t>, Cells>> cases = {
        {{0, 0}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {{63, 5}, {{62, 4}, {63, 4}, {62, 5}, {63, 5}, {62, 6}, {63, 6}}},
        {{63, 31}, {{62, 30}, {63, 30}, {62, 31}, {63, 31}}},
        {{64, 3}, {{63, 2}, {63, 3}, {63, 4}}},
    };
    for (const auto& [at, cells] : cases) {
        // A new empty map for each case, so cells from the case before do not show up in the
        // result.
        Send(ExploredMessages(64, 32, {}));
        s_broadcasts.clear();
        Receive({CHAR_MSG_EXPLORED_MARK, at.first, at.second});
        EXPECT_EQ(Explored(), cells) << at.first << "," << at.second;
        // One broadcast for the whole mark, however many cells it set.
        EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_EXPLORED}));
    }
    EXPECT_TRUE(Logs().empty());
    // One past the width is the furthest x that is let through, so 65 is refused; y has no such
    // margin, and 32 is refused on a map 32 high. 0xFFFFFFFF must not pass by wrapping to column 0
    // when its neighbour is worked out.
    for (const auto& at : {std::pair{65u, 0u}, {0u, 32u}, {0xFFFFFFFFu, 0u}}) {
        Receive({CHAR_MSG_EXPLORED_MARK, at.first, at.second});
        EXPECT_EQ(Logs().size(), 1u) << at.first << "," << at.second;
    }
}

TEST_F(CharCliQuestTest, ResetEmptiesTheLogAndTheMaps) {
    s_payloadWords = 0;
    AddQuest(1, 0, 0, 1, 0);
    Receive(Join({{140, 3, 0, 0, 0, 0, 0, 0}, Slot(u"", 8)}));
    Send(ExploredMessages(32, 16, {}));
    CharCliReset();
    EXPECT_TRUE(QuestIds().empty());
    CharCliMarker marker;
    EXPECT_EQ(CharCliMarkerGet(3, &marker), 0u);
    EXPECT_TRUE(CharCliGetExploredBits().empty());
}

TEST(ExploredWriter, RefusesWhatTheFormatCannotHold) {
    // 40 x 16 cells do fill 20 words, so the width, no multiple of 32, is the sole reason to
    // refuse. The next case has a good width but 15 words where 16 are needed.
    EXPECT_FALSE(ExploredEncode(40, 16, std::vector<uint32_t>(20)));
    EXPECT_FALSE(ExploredEncode(32, 16, std::vector<uint32_t>(15)));
    // Alternating cells in rows of 8192 need more than a block's 65,535 bytes.
    EXPECT_FALSE(ExploredEncode(8192, 16, std::vector<uint32_t>(4096, 0x55555555)));
    // A chunk holds up to 64 words, which is 256 bytes. The 257th byte needs a second chunk of one
    // word, with the unused bytes 0.
    const auto messages = ExploredMessages(32, 16, std::vector<uint8_t>(257, 1));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], (std::vector<uint32_t>{138, 32, 16, 257}));
    EXPECT_EQ(messages[1][1], 64u);
    EXPECT_EQ(messages[2], (std::vector<uint32_t>{137, 1, 1}));
}

// The definitions decode into the records the facets read: bytes as the server sends them.
TEST_F(CharCliQuestTest, WireMessagesReachTheFacets) {
    s_payloadWords = 0;
    CharCliWire wire;
    // On the wire a text is a 16-bit length and that many characters, with no terminator, unlike
    // the fixed slots of the records above.
    auto text = [&](const std::u16string& value) {
        wire.U16(uint32_t(value.size()));
        for (char16_t c : value)
            wire.U16(c);
    };
    wire.U16(CHAR_MSG_QUEST_ADD)
        .U32(8)
        .U32(CharCliBits(1))
        .U32(CharCliBits(2))
        .U16(3)
        .U16(40)
        .U32(0x10);
    text(u"n");
    text(u"s");
    text(u"t");
    wire.U16(6);
    wire.U16(CHAR_MSG_MARKER_SET)
        .U32(2)
        .U32(CharCliBits(5))
        .U32(CharCliBits(6))
        .U16(1)
        .U8(7)
        .U32(8)
        .U32(9);
    text(u"mk");
    // Here each list brings its own length and may be empty, whereas the record form has fixed
    // areas of 32 words.
    wire.U16(CHAR_MSG_MAP_BITS).Words({1}).Words({}).Words({}).Words({2}).Words({3});
    wire.U16(CHAR_MSG_TITLE).U32(1);
    // Word i holds i + 1, so a field read from the wrong offset shows up as a wrong number below.
    for (uint32_t word = 0; word < CHAR_TITLE_WORDS; ++word)
        wire.U32(word + 1);
    text(u"f");
    text(u"g");
    wire.U16(CHAR_MSG_PET_ADD).U32(30).U32(1);
    text(u"Rex");
    wire.U32(4).U32(5).U32(6);
    wire.U16(CHAR_MSG_MISSION_ADD).U32(3).U32(1);
    text(u"m");
    wire.U16(CHAR_MSG_SCORE_PIECE).Words({1, 2, 3});
    wire.U16(CHAR_MSG_SCORE_REPLACE).U32(1).U32(2);
    // All messages go in as one stream, so a definition of the wrong length would shift those
    // after it. The checks below mean nothing if this fails, hence the assert.
    ASSERT_TRUE(Feed(wire));

    CharCliQuestTexts texts;
    CharCliQuestGetTexts(8, &texts);
    EXPECT_EQ(std::u16string(texts.second), u"s");
    EXPECT_EQ(texts.flags, 0x10u);
    CharCliQuestDescription description;
    // Adding a quest fills its short texts but not its descriptions, so this still reports none.
    EXPECT_EQ(CharCliQuestGetDescription(8, &description), 0u);
    uint32_t map;
    CharCliMarkerPos marker;
    CharCliQuestGetActive(nullptr, &marker, &map);
    EXPECT_EQ(marker.y, 2.0f);
    EXPECT_EQ(map, 40u);
    CharCliMarker mark;
    ASSERT_EQ(CharCliMarkerGet(2, &mark), 1u);
    EXPECT_EQ(mark.y, 6.0f);
    EXPECT_EQ(mark.a, 7u);
    EXPECT_EQ(mark.c, 9u);
    EXPECT_EQ(std::u16string(mark.text), u"mk");
    EXPECT_EQ(CharCliMapTestBits(0), 2u);
    // The fourth list holds 2, which is bit 1. It is the second list of its pair, so map 1 gives
    // 1.
    EXPECT_EQ(CharCliMapTestBitsAlt(1), 1u);
    EXPECT_EQ(CharCliGetBitArray5(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(CharCliTitleGetValue(1), 2u);
    EXPECT_EQ(CharCliTitleGet(1).words[7], 8u);
    EXPECT_EQ(std::u16string(CharCliTitleGetSecondText(1)), u"g");
    CharCliPetRecord pet;
    ASSERT_EQ(CharCliPetFind(30, &pet), 1u);
    EXPECT_EQ(std::u16string(pet.name), u"Rex");
    EXPECT_EQ(pet.aiMode, 6u);
    CharCliMissionEntry mission;
    CharCliMissionGet(3, &mission);
    EXPECT_EQ(std::u16string(mission.text), u"m");
    std::vector<uint32_t> column;
    CharCliScoreGetColumn(1, 2, &column);
    EXPECT_EQ(column, (std::vector<uint32_t>{3}));
    EXPECT_TRUE(Logs().empty());
}
}   // namespace
