// Server texts, the integer lists and dialog offers that closing messages consume, notices, and
// the values only the windows read.
#include <bit>

#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Feeds server messages to the client and checks the broadcasts, log lines and CharCliContext
// state that come out. Messages that append only fill shared lists in the context; a later closing
// message hands a list to a broadcast and leaves it empty, so the order of Receive calls matters.
// Broadcast payloads are read inside s_onBroadcast, while the pointers in them still hold, and are
// copied into locals that outlive the call. The helpers build counted records and take a snapshot
// of both integer lists.
class CharCliTextTest : public CharCliTest {
protected:
    // A counted list record {id, count, words...}, or {id, lead, count, words...}.
    static std::vector<uint32_t> Counted(std::vector<uint32_t> head,
                                         std::initializer_list<uint32_t> words) {
        // The count is derived from the words, so it can't disagree with them: Counted({131}, {1,
        // 2}) gives {131, 2, 1, 2}. Tests that need a wrong count write the record out by hand.
        head.push_back(uint32_t(words.size()));
        head.insert(head.end(), words);
        return head;
    }
    static std::vector<uint32_t> Lists() {
        const CharCliContext& context = CharCliCtx();
        std::vector<uint32_t> both = context.accumIntList[0];
        // With both lists empty the result is just {0xEEEE}, which is how the tests below check
        // that a closing message emptied the two of them.
        both.push_back(0xEEEE);   // separates the second list
        both.insert(both.end(), context.accumIntList[1].begin(), context.accumIntList[1].end());
        return both;
    }
};

// Every id of the character table is registered, and none of the four it leaves undefined.
TEST_F(CharCliTextTest, ChannelRegistersTheCharacterTable) {
    // The range 48 to 252 has 205 ids; without these four, 201 must be registered, which is the
    // count checked at the end. A message added to or taken from the channel has to be reflected
    // in this set and in that number.
    const std::set<uint32_t> undefined = {78, 84, 126, 183};
    std::vector<uint32_t> missing;
    uint32_t registered = 0;
    for (uint32_t id = 48; id <= 252; ++id) {
        const bool has = MsgChannelGetRecvMsg(m_channel, id) != nullptr;
        EXPECT_FALSE(has && undefined.count(id)) << id;
        registered += has;
        // Missing ids are collected rather than failed one by one, so that a failure prints the
        // whole gap at once.
        if (!has && !undefined.count(id))
            missing.push_back(id);
    }
    EXPECT_EQ(missing, std::vector<uint32_t>{});
    EXPECT_EQ(registered, 201u);
}

TEST_F(CharCliTextTest, ListsFillAndTheirClosingMessagesEmptyThem) {
    // 131 and 214 fill the first list, 215 and 248 the second, 223 the second only for list 2.
    Receive(Counted({131}, {1, 2}));
    Receive(Counted({214}, {3}));
    Receive(Counted({215}, {4}));
    Receive(Counted({248}, {5, 6}));
    // The word after the id picks the list, and the count comes behind it: this record is {id, 2,
    // 1, 7}. The 7 must land in the second list and the 8 of the next message in the first, behind
    // what 131 and 214 put there.
    Receive(Counted({CHAR_MSG_LIST_APPEND, 2}, {7}));
    Receive(Counted({CHAR_MSG_LIST_APPEND, 1}, {8}));
    EXPECT_EQ(Lists(), (std::vector<uint32_t>{1, 2, 3, 8, 0xEEEE, 4, 5, 6, 7}));

    std::vector<uint32_t> seen;
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto& lists = *static_cast<const CharCliLists*>(payload);
        // The list contents must be copied here, because both lists are empty once the message has
        // been handled. The expected {9, 4, 4, ...} is the message's own value, then the two
        // counts, then the words of each list in the order they came.
        seen = {lists.a, lists.firstCount, lists.secondCount};
        seen.insert(seen.end(), lists.first, lists.first + lists.firstCount);
        seen.insert(seen.end(), lists.second, lists.second + lists.secondCount);
    };
    Receive({CHAR_MSG_LISTS_FLUSH_BOTH, 9});
    EXPECT_EQ(seen, (std::vector<uint32_t>{9, 4, 4, 1, 2, 3, 8, 4, 5, 6, 7}));
    EXPECT_EQ(Lists(), std::vector<uint32_t>{0xEEEE});

    // 211 shows the second list first.
    Receive(Counted({131}, {1}));
    Receive(Counted({215}, {2, 3}));
    s_onBroadcast = [&](uint32_t, void* payload) {
        // The lists differ in length here, two words against one, and are still shown: the rule of
        // equal lengths checked below belongs to 133 and not to this message.
        const auto& lists = *static_cast<const CharCliListsSwapped*>(payload);
        seen = {lists.secondCount, lists.second[0], lists.second[1], lists.firstCount,
                lists.first[0]};
    };
    Receive({CHAR_MSG_LISTS_FLUSH_SWAPPED});
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 2, 3, 1, 1}));
    EXPECT_EQ(Lists(), std::vector<uint32_t>{0xEEEE});

    // 133 wants lists of one length: unequal ones are logged, not shown, and still emptied.
    Receive(Counted({131}, {1, 2}));
    Receive(Counted({215}, {3}));
    // Cleared so that the last check of this test sees only what 133 sent. That check expects a
    // single id, so it also proves that the refused message and the appends broadcast nothing.
    s_broadcasts.clear();
    Receive({CHAR_MSG_LISTS_FLUSH, 1});
    EXPECT_TRUE(s_broadcasts.empty());
    // Logs() hands over the lines gathered since it was last asked, so each count in these tests
    // covers only the steps since the previous call.
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_EQ(Lists(), std::vector<uint32_t>{0xEEEE});
    Receive(Counted({131}, {1}));
    Receive(Counted({215}, {3}));
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto& pair = *static_cast<const CharCliListPair*>(payload);
        seen = {pair.a, pair.count, pair.first[0], pair.second[0]};
    };
    Receive({CHAR_MSG_LISTS_FLUSH, 6});
    EXPECT_EQ(seen, (std::vector<uint32_t>{6, 1, 1, 3}));
    EXPECT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_LIST_PAIR});
}

TEST_F(CharCliTextTest, ListsStopAtOneMebibyteAndLogEachRefusal) {
    // One mebibyte is 262144 words, and at 16 words a message that makes 16384 messages. The loop
    // sends two more, and each of those must log once and leave the list at exactly 262144 words.
    const uint32_t fit = (1u << 20) / 4 / 16;   // full 131 messages that fit
    std::vector<uint32_t> record = {CHAR_MSG_LIST1_APPEND, 16};
    // The record is the id, the count 16 and sixteen words of 7, 18 words in all.
    record.resize(18, 7);
    for (uint32_t i = 0; i < fit + 2; ++i)
        Receive(record);
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_EQ(CharCliCtx().accumIntList[0].size(), size_t(fit) * 16);
    // A count past the message's room is refused whatever the wire allowed.
    Receive({CHAR_MSG_LIST1_FLUSH, 0});
    Receive({CHAR_MSG_LIST1_APPEND, 17});
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());
}

TEST_F(CharCliTextTest, DialogsConsumeTheFirstList) {
    // Sets the agent that the dialogs carry as their second word. It also raises a flag that shows
    // up as the fourth word of the next dialog broadcast and is then used up: the first dialog
    // below has 1 there, and the ones after the flag is spent have 0.
    Receive({CHAR_MSG_DIALOG_AGENT, 9});
    std::vector<uint32_t> seen;
    std::u16string text;
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto* head = static_cast<const uint32_t*>(payload);
        // The dialog payloads read here open with the same four words, and the first of them, the
        // kind, decides which tail follows. The local Tail structs must match the layout of the
        // broadcast records, including the alignment of their pointers, as they are laid over the
        // raw payload.
        seen.assign(head, head + 4);
        if (head[0] == 3) {   // 196's tail
            struct Tail {
                float one;
                uint32_t count;
                const uint32_t* words;
                const char16_t* text;
                uint32_t first;
            };
            const auto& tail = *reinterpret_cast<const Tail*>(head + 4);
            seen.insert(seen.end(),
                        {std::bit_cast<uint32_t>(tail.one), tail.count, tail.words[0], tail.first});
            text = tail.text;
        } else if (head[0] == 10) {   // 202's options
            struct Tail {
                uint32_t count;
                const uint32_t* options;
            };
            const auto& tail = *reinterpret_cast<const Tail*>(head + 4);
            seen.push_back(tail.count);
            // Each option takes two words, the option itself and its top bit, hence count * 2
            // words for count options.
            seen.insert(seen.end(), tail.options, tail.options + tail.count * 2);
        }
    };

    // 196 takes the list's first word with the text and the rest as its words.
    Receive(Counted({131}, {40, 41}));
    Receive(WithText({CHAR_MSG_DIALOG_TEXT, 3}, u"Hi", 122));
    // From the list {40, 41}, the 40 travels as the tail's last field and the 41 is left as the
    // only entry of words, so count is 1. The fourth word is 1 because this is the first dialog
    // after the agent was set.
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 9, 0, 1, std::bit_cast<uint32_t>(1.0f), 1, 41, 40}));
    EXPECT_EQ(text, u"Hi");
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());
    // Without its leading word the text is logged and dropped.
    s_broadcasts.clear();
    Receive(WithText({CHAR_MSG_DIALOG_TEXT, 3}, u"Hi", 122));
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Logs().size(), 1u);

    // 202 of kind 9 empties the list without a broadcast, and the agent's flag waits.
    Receive({CHAR_MSG_DIALOG_AGENT, 9});
    Receive(Counted({131}, {5}));
    Receive({CHAR_MSG_DIALOG_OPTIONS, 9});
    Receive({CHAR_MSG_DIALOG_ENTRY, 14, 1, 2, 3});
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());
    // Kind 10 splits each word into its option and top bit.
    Receive(Counted({131}, {5, 0x80000006}));
    Receive({CHAR_MSG_DIALOG_OPTIONS, 10});
    // Two options come out of {5, 0x80000006}: 5 with top bit 0, and 6 with top bit 1. The top bit
    // must be gone from the option's own value.
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 9, 0, 1, 2, 5, 0, 6, 1}));
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());

    // 204 shows kinds 12 (a, b, c) and 13 (a, b); 198 its own words.
    s_onBroadcast = nullptr;
    s_broadcasts.clear();
    // With no handler set, the fixture's recorded words are compared instead: four words of head
    // and three of tail.
    s_payloadWords = 7;
    Receive({CHAR_MSG_DIALOG_ENTRY, 12, 1, 2, 3});
    Receive({CHAR_MSG_DIALOG_ENTRY, 13, 1, 2, 3});
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{12, 9, 0, 0, 1, 2, 3}));
    // Kind 13 has no third value, so the 3 in the message must not leak into the payload; the last
    // word stays 0.
    EXPECT_EQ(s_broadcasts[1].words, (std::vector<uint32_t>{13, 9, 0, 0, 1, 2, 0}));
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto* head = static_cast<const uint32_t*>(payload);
        struct Tail {
            uint32_t count;
            const uint32_t* words;
        };
        const auto& tail = *reinterpret_cast<const Tail*>(head + 4);
        seen.assign(head, head + 4);
        seen.insert(seen.end(), tail.words, tail.words + tail.count);
    };
    Receive(Counted({CHAR_MSG_DIALOG_WORDS, 4, 77}, {8, 9}));
    // The 77 from the message fills the third word of the head, and the words 8 and 9 come
    // straight from the record, so the first list has no part in this dialog.
    EXPECT_EQ(seen, (std::vector<uint32_t>{4, 9, 77, 0, 8, 9}));
    // 201 carries its float and the list.
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto* head = static_cast<const uint32_t*>(payload);
        struct Tail {
            // Kept as raw bits rather than a float, so that it can sit among the integers in seen
            // and be compared exactly.
            uint32_t value;
            uint32_t count;
            const uint32_t* words;
        };
        const auto& tail = *reinterpret_cast<const Tail*>(head + 4);
        seen.assign(head, head + 4);
        seen.insert(seen.end(), {tail.value, tail.count});
        seen.insert(seen.end(), tail.words, tail.words + tail.count);
    };
    Receive(Counted({131}, {6}));
    Receive({CHAR_MSG_DIALOG_FLOAT, 5, std::bit_cast<uint32_t>(0.5f)});
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 9, 0, 0, std::bit_cast<uint32_t>(0.5f), 1, 6}));
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());
}

TEST_F(CharCliTextTest, OffersAndNoticesCollectUntilShownOrCleared) {
    Receive({CHAR_MSG_OFFER_ADD, 1, 2, 3, 4});
    Receive({CHAR_MSG_OFFER_ADD, 5, 6, 7, 8});
    std::vector<uint32_t> seen;
    std::u16string text;
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto& offers = *static_cast<const CharCliDialogOffers*>(payload);
        text = offers.text;
        // Only the first and last field of each offer are taken, which is enough to show that the
        // four words were stored in order: {1, 2, 3, 4} must give 1 and 4.
        seen = {offers.count, offers.a};
        for (uint32_t i = 0; i < offers.count; ++i)
            seen.insert(seen.end(), {offers.offers[i].a, offers.offers[i].d});
    };
    Receive(WithText({CHAR_MSG_OFFERS_SHOW, 9}, u"Buy", 128));
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 9, 1, 4, 5, 8}));
    EXPECT_EQ(text, u"Buy");
    EXPECT_TRUE(CharCliCtx().dialogOffers.empty());

    s_onBroadcast = [&](uint32_t id, void* payload) {
        // The clear message further down reaches this same handler with another id, and its
        // payload must not be read as a notice.
        if (id == UI_MSG_NOTICE_ADDED)
            text = static_cast<const CharCliNotice*>(payload)->text;
    };
    auto notice = [&](const char16_t* what, uint32_t value) {
        std::vector<uint32_t> record = WithText({CHAR_MSG_NOTICE_ADD}, what, 128);
        // The value lies behind the whole text field in the record, so it can only be added once
        // WithText has laid the text down.
        record.push_back(value);
        Receive(record);
    };
    notice(u"One", 1);
    EXPECT_EQ(text, u"One");
    notice(u"Two", 2);
    uint32_t at = 0;
    CharCliNotice out;
    std::vector<std::pair<std::u16string, uint32_t>> notices;
    // The cursor starts at 0 and is moved on by each call. At the end the call returns 0 and sets
    // the text to null, so out must not be used after the loop without checking it.
    while (CharCliNoticeEnum(&at, &out))
        notices.emplace_back(out.text, out.value);
    EXPECT_EQ(notices,
              (std::vector<std::pair<std::u16string, uint32_t>>{{u"One", 1}, {u"Two", 2}}));
    EXPECT_EQ(out.text, nullptr);
    s_broadcasts.clear();
    Receive({CHAR_MSG_NOTICE_CLEAR});
    EXPECT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_NOTICES_CLEARED});
    // The cursor is rewound because it stood past the old notices; left there, the enumeration
    // would end at once even if the clear had removed nothing.
    at = 0;
    EXPECT_EQ(CharCliNoticeEnum(&at, &out), 0u);
}

TEST_F(CharCliTextTest, MinimapKnotsSplitSignedAndOverSixteenAreRefused) {
    std::vector<uint32_t> seen;
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto& drawing = *static_cast<const CharCliMinimapDrawing*>(payload);
        seen = {drawing.a, drawing.b, drawing.count};
        for (uint32_t i = 0; i < drawing.count; ++i)
            seen.insert(seen.end(), {uint32_t(drawing.knots[i].x), uint32_t(drawing.knots[i].y)});
    };
    Receive(Counted({CHAR_MSG_MINIMAP_DRAWING, 1, 2}, {0x0002FFFF, 0x80000003}));
    // Each word packs x in its low half and y in its high half, both signed. 0x0002FFFF gives x =
    // -1 and y = 2; 0x80000003 gives x = 3 and y = -32768.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 2, uint32_t(-1), 2, 3, uint32_t(-32768)}));
    std::vector<uint32_t> over = {CHAR_MSG_MINIMAP_DRAWING, 1, 2, 17};
    // The count says 17 but only 16 words follow, so reading by the count would run past the knots
    // the message has room for.
    over.resize(over.size() + 16);
    s_broadcasts.clear();
    Receive(over);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Logs().size(), 1u);

    s_onBroadcast = nullptr;
    s_payloadWords = 3;
    Receive({CHAR_MSG_MINIMAP_POINT, 0xFFFE0001, 7});
    // The single point is split in the same way as a knot: 0xFFFE0001 gives 1 and -2. The list of
    // broadcasts was cleared above and the refused drawing added none, so index 0 is this one.
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{1, uint32_t(-2), 7}));
}

TEST_F(CharCliTextTest, ItemOfferRecordsAreZeroFilled) {
    // After the id come the value 4 and the count 2, then five words for each item: 1 to 5 for the
    // first, and 6, 7, 8, 9, 0 for the second.
    std::vector<uint32_t> record = {CHAR_MSG_ITEM_OFFERS, 4, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    std::vector<std::vector<uint32_t>> items;
    s_onBroadcast = [&](uint32_t, void* payload) {
        const auto& offers = *static_cast<const CharCliItemOffers*>(payload);
        items.clear();
        for (uint32_t i = 0; i < offers.count; ++i)
            items.emplace_back(offers.items[i].words, offers.items[i].words + 30);
    };
    // The handler is called directly on a buffer of this test's own, filled with a pattern, so
    // that an item word nobody set would show as garbage instead of happening to be 0. The extra
    // word makes up for the division rounding down.
    std::vector<uint32_t> buffer(m_maxRecordBytes / 4 + 1, 0xCDCDCDCD);   // stale bytes around
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(m_channel, CHAR_MSG_ITEM_OFFERS);
    ASSERT_TRUE(entry);
    std::copy(record.begin(), record.end(), buffer.begin());
    entry->dispatch(buffer.data(), nullptr);
    std::vector<uint32_t> first(30, 0), second(30, 0);
    // The first four words of an item land in words 0, 3, 5 and 6. The fifth is not copied as it
    // is: 5 leaves 2 in word 8, while 0 leaves 0 there. Word 2 is 20 in both items, and the
    // remaining words must be zero.
    first[0] = 1, first[2] = 20, first[3] = 2, first[5] = 3, first[6] = 4, first[8] = 2;
    second[0] = 6, second[2] = 20, second[3] = 7, second[5] = 8, second[6] = 9;
    EXPECT_EQ(items, (std::vector<std::vector<uint32_t>>{first, second}));

    // Overwrites the count, the third word of the record. A count of 33 must be refused as a
    // whole, with one log line and no partial broadcast.
    buffer[2] = 33;
    s_broadcasts.clear();
    entry->dispatch(buffer.data(), nullptr);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(CharCliTextTest, HintsOfTheClientsOwnRangeAreRefused) {
    std::vector<UiMsgHint> hints;
    s_onBroadcast = [&](uint32_t, void* payload) {
        hints.push_back(*static_cast<const UiMsgHint*>(payload));
    };
    auto hint = [&](uint32_t id, uint32_t seconds) {
        std::vector<uint32_t> record = WithText({CHAR_MSG_HINT, id}, u"Go", 8);
        // The words behind the text are the time and two plain values, which must come out as ms,
        // a and b.
        record.insert(record.end(), {seconds, 5, 6});
        Receive(record);
    };
    hint(7, 3);
    hint(7 | UiMsgHint::HINT_ID_BIT_CLIENT, 3);
    hint(8, 0xFFFFFFFF);
    // Three hints go in and two come out: the one with the client's bit in its id is dropped and
    // accounts for the single log line. This is an ASSERT because the lines below index into the
    // vector.
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].hintId, 7u);
    EXPECT_EQ(hints[0].a, 5u);
    EXPECT_EQ(hints[0].ms, 3500u);
    EXPECT_EQ(hints[0].b, 6u);
    // 0xFFFFFFFF seconds don't fit into 32 bits as milliseconds, so the largest value is kept,
    // whereas 3 seconds become 3500.
    EXPECT_EQ(hints[1].ms, 0xFFFFFFFFu);   // not wrapped to a short time
    EXPECT_EQ(Logs().size(), 1u);
}

// The rows that only pass their values on, fed as wire bytes so that every definition meets the
// record its stub reads.
// The words a declared record is made of.
template <typename Record>
std::vector<uint32_t> CharCliTextRecordWords(const Record* record) {
    // Records are compared word by word, so one whose size is not a multiple of four bytes would
    // lose its tail without notice; this stops the build instead.
    static_assert(sizeof(Record) % sizeof(uint32_t) == 0);
    std::vector<uint32_t> words(sizeof(Record) / sizeof(uint32_t));
    memcpy(words.data(), record, sizeof(Record));
    return words;
}

TEST_F(CharCliTextTest, OneOffRowsBroadcastTheirFields) {
    // Holds copies of the words and texts, as the comparison only starts after the whole stream
    // has been fed.
    struct Seen {
        uint32_t id;
        std::vector<uint32_t> words;
        std::vector<std::u16string> texts;
    };
    std::vector<Seen> seen;
    // Makes a null text visible as "(null)", so that it can be told apart from an empty one. The
    // empty title sent below must arrive as null.
    auto str = [](const char16_t* text) { return text ? std::u16string(text) : u"(null)"; };
    s_onBroadcast = [&](uint32_t id, void* payload) {
        Seen s{id, {}, {}};
        switch (id) {
            case UI_MSG_SERVER_TEXT:
                s.texts = {static_cast<const char16_t*>(payload)};
                break;
            case UI_MSG_TEXT_LINE: {
                const auto& line = *static_cast<const CharCliTextLine*>(payload);
                s.texts = {str(line.title), str(line.text)};
                s.words = {line.a, std::bit_cast<uint32_t>(line.seconds), line.color};
                break;
            }
            case UI_MSG_AGENT_TEXT: {
                const auto& text = *static_cast<const CharCliAgentText*>(payload);
                s.texts = {text.name, text.text};
                s.words = {text.agent, text.zero, text.value};
                break;
            }
            case UI_MSG_AGENT_SAYS: {
                const auto& says = *static_cast<const CharCliAgentSays*>(payload);
                s.texts = {says.text};
                s.words = {says.agent, says.zero[0], says.zero[1]};
                break;
            }
            case UI_MSG_SERVER_TEXT_VALUES: {
                const auto& values = *static_cast<const CharCliTextValues*>(payload);
                s.texts = {values.text};
                s.words = {values.a, values.b, values.c};
                break;
            }
            case UI_MSG_SERVER_TEXT_PAIR: {
                const auto& pair = *static_cast<const CharCliTextPair*>(payload);
                s.texts = {pair.first, pair.second};
                s.words = {pair.a, pair.b, pair.c};
                break;
            }
            case UI_MSG_VOTE: {
                const auto& named = *static_cast<const CharCliValueText*>(payload);
                s.texts = {named.text};
                s.words = {named.value};
                break;
            }
            case UI_MSG_QUEST_REWARD:
            case UI_MSG_QUEST_REWARD_2: {
                const auto& reward = *static_cast<const CharCliRewardList*>(payload);
                s.words = {reward.zero, reward.count};
                // A reward without an item has a null pointer here and adds no item words, which
                // is why the all-zero reward is expected as just {0, 0}.
                if (reward.item)
                    s.words.insert(s.words.end(), reward.item->words, reward.item->words + 4);
                break;
            }
            case UI_MSG_QUEST_REWARD_FLAGS: {
                const auto& reward = *static_cast<const CharCliRewardFlags*>(payload);
                // f2 is listed before f1, so the expected {0, 3, 2} means no items, f2 = 3 and f1
                // = 2.
                s.words = {reward.count, reward.f2, reward.f1};
                if (reward.item)
                    s.words.insert(s.words.end(), reward.item->words, reward.item->words + 4);
                break;
            }
            case UI_MSG_VIEW_POINT:
                s.words = CharCliTextRecordWords(FrameBroadcastRead<UI_MSG_VIEW_POINT>(payload));
                break;
            case UI_MSG_VIEW_PLACE:
                s.words = CharCliTextRecordWords(FrameBroadcastRead<UI_MSG_VIEW_PLACE>(payload));
                break;
            case UI_MSG_SERVER_VALUE_SCALED:
                s.words =
                    CharCliTextRecordWords(FrameBroadcastRead<UI_MSG_SERVER_VALUE_SCALED>(payload));
                break;
            case UI_MSG_AGENT_EVENT_FLAGS:
                s.words =
                    CharCliTextRecordWords(FrameBroadcastRead<UI_MSG_AGENT_EVENT_FLAGS>(payload));
                break;
            case UI_MSG_SERVER_TRIPLE:
                s.words = CharCliTextRecordWords(FrameBroadcastRead<UI_MSG_SERVER_TRIPLE>(payload));
                break;
            default:
                // An id without a case of its own must come without a payload. Its entry then
                // stays empty, as expected for the roster and skill capture broadcasts.
                EXPECT_EQ(payload, nullptr) << id;
        }
        seen.push_back(s);
    };
    const uint32_t half = std::bit_cast<uint32_t>(0.5f), two = std::bit_cast<uint32_t>(2.0f);
    // All messages go through as one stream without marks between them, so a field declared with
    // the wrong width shifts everything behind it and the failure shows well beyond the faulty
    // row.
    CharCliWire wire;
    wire.U16(CHAR_MSG_TEXT_64).Text(u"Note");
    wire.U16(CHAR_MSG_TEXT_LINE).Text(u"").Text(u"Line").U8(3).U32(0xFF00FF00);
    wire.U16(CHAR_MSG_AGENT_TEXT_NAMED).U32(5).Text(u"Ann").U8(4).Text(u"Hello");
    wire.U16(CHAR_MSG_AGENT_TEXT).U32(6).Text(u"Bye");
    wire.U16(CHAR_MSG_TEXT_VALUES).U8(1).Text(u"T").U32(2).U32(3);
    wire.U16(CHAR_MSG_TEXT_PAIR).U32(1).U32(2).U32(3).Text(u"A").Text(u"B");
    wire.U16(CHAR_MSG_TEXT_VALUE).Text(u"Gold").U8(9);
    wire.U16(CHAR_MSG_REWARD).U32(1).U32(2).U32(3);
    wire.U16(CHAR_MSG_REWARD2).U32(0).U32(0).U32(0);
    wire.U16(CHAR_MSG_REWARD_FLAGS).U32(6).U32(7).U32(0).U32(5).U32(0);
    wire.U16(CHAR_MSG_FLOAT_PAIR).U32(half).U32(two);
    wire.U16(CHAR_MSG_FLOAT_PAIR_POINT).U32(half).U32(two).U32(two).U32(half).U16(3);
    // The byte counts fifths: 10 arrives as 2.0, placed behind the value 4.
    wire.U16(CHAR_MSG_VALUE_FIFTHS).U8(10).U32(4);
    // The same message is sent with three different kinds, but only two broadcasts are expected
    // from them, so one of the kinds must pass in silence. That is why 18 messages give 17 entries
    // below.
    wire.U16(CHAR_MSG_AGENT_KIND).U32(5).U8(0).U32(3);
    wire.U16(CHAR_MSG_AGENT_KIND).U32(5).U8(4).U32(3);
    wire.U16(CHAR_MSG_AGENT_KIND).U32(5).U8(6).U32(3);
    wire.U16(CHAR_MSG_VALUE_PAIR205).U32(1).U32(2);
    wire.U16(CHAR_MSG_LISTS_DONE);
    ASSERT_TRUE(Feed(wire));
    // The message has no time in it for the text line, and the client fills in -1 as its seconds.
    const uint32_t minus1 = std::bit_cast<uint32_t>(-1.0f);
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
        {UI_MSG_SERVER_TEXT, {}},
        {UI_MSG_TEXT_LINE, {3, minus1, 0xFF00FF00}},
        {UI_MSG_AGENT_TEXT, {5, 0, 4}},
        {UI_MSG_AGENT_SAYS, {6, 0, 0}},
        {UI_MSG_SERVER_TEXT_VALUES, {1, 2, 3}},
        {UI_MSG_SERVER_TEXT_PAIR, {1, 2, 3}},
        {UI_MSG_VOTE, {9}},
        {UI_MSG_QUEST_REWARD, {0, 1, 4, 1, 3, 2}},
        {UI_MSG_QUEST_REWARD_2, {0, 0}},
        {UI_MSG_QUEST_REWARD_FLAGS, {0, 3, 2}},   // a and c both 0: no item
        {UI_MSG_VIEW_POINT, {half, two}},
        {UI_MSG_VIEW_PLACE, {half, two, two, half, 3, 0}},
        {UI_MSG_SERVER_VALUE_SCALED, {4, two}},
        {UI_MSG_AGENT_EVENT_FLAGS, {5, 1, 2}},
        {UI_MSG_MERCENARY_ROSTER, {}},
        {UI_MSG_SERVER_TRIPLE, {15, 1, 2}},
        {UI_MSG_SKILL_CAPTURE, {}},
    };
    // Stops the test on a wrong number of broadcasts, since the loop and the text checks below
    // index seen by position.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].id, expected[i].first) << i;
        EXPECT_EQ(seen[i].words, expected[i].second) << i;
    }
    using Texts = std::vector<std::u16string>;
    EXPECT_EQ(seen[0].texts, Texts{u"Note"});
    EXPECT_EQ(seen[1].texts, (Texts{u"(null)", u"Line"}));
    EXPECT_EQ(seen[2].texts, (Texts{u"Ann", u"Hello"}));
    EXPECT_EQ(seen[3].texts, Texts{u"Bye"});
    EXPECT_EQ(seen[4].texts, Texts{u"T"});
    EXPECT_EQ(seen[5].texts, (Texts{u"A", u"B"}));
    EXPECT_EQ(seen[6].texts, Texts{u"Gold"});
}

TEST_F(CharCliTextTest, ResetEmptiesWhatWasAccumulated) {
    // Each message here leaves something waiting for a closing message that never comes: two
    // unfinished texts, a word in each integer list and one offer. A new list that collects across
    // messages must be emptied by CharCliReset too, and belongs in this test.
    Receive(WithText({CHAR_MSG_CHAT_PIECE}, u"half", 122));
    Receive(WithText({CHAR_MSG_SPEECH_PIECE}, u"half", 122));
    Receive(Counted({131}, {1}));
    Receive(Counted({215}, {1}));
    Receive({CHAR_MSG_OFFER_ADD, 1, 2, 3, 4});
    CharCliReset();
    const CharCliContext& context = CharCliCtx();
    EXPECT_TRUE(context.chatText.empty());
    EXPECT_TRUE(context.speechText.empty());
    EXPECT_TRUE(context.accumIntList[0].empty());
    EXPECT_TRUE(context.accumIntList[1].empty());
    EXPECT_TRUE(context.dialogOffers.empty());
}

}   // namespace
