// The account record, values the server stores, the agent set and the services that server
// messages reach (party value, downloads, preferences, mannequins).
#include <bit>

#include "engine/text/Text.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

using CharCliRecordTest = CharCliTest;

// Copies the six words of the record's v array into a vector, so that a mismatch is reported as a
// whole list. The account must not be null.
std::vector<uint32_t> AccountValues(const CharCliAccountData* account) {
    return std::vector<uint32_t>(account->v, account->v + 6);
}

TEST_F(CharCliRecordTest, AccountIsCreatedOnceAndChangedOnlyOnceItExists) {
    // Changes before the record exists are logged and dropped.
    Receive(WithText({CHAR_MSG_ACCOUNT_NAME}, u"Early", 32));
    Receive({CHAR_MSG_ACCOUNT_VALUES, 1, 2, 3, 4, 5, 6});
    // Logs() hands over the lines gathered since its last call, so the counts further down cover
    // only the steps after this one.
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(CharCliGetAccountData(), nullptr);

    CharCliWire wire;
    // The coded order is the name, then the six values. Nothing on the wire fills the record's
    // zero field, which is still expected to be 0.
    wire.U16(CHAR_MSG_ACCOUNT).Text(u"Acct").U32(1).U32(2).U32(3).U32(4).U32(5).U32(6);
    ASSERT_TRUE(Feed(wire));
    const CharCliAccountData* account = CharCliGetAccountData();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->name, u"Acct");
    EXPECT_EQ(AccountValues(account), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(account->zero, 0u);
    ASSERT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_ACCOUNT_CREATED});
    // The payload is the address of the record itself, so a listener sees the live record and not
    // a copy.
    EXPECT_EQ(s_broadcasts[0].payload, reinterpret_cast<uintptr_t>(account));

    // A second record is refused and the first stays.
    s_broadcasts.clear();
    // Feed still returns true: the bytes are well formed, and it is the handler that refuses the
    // second record, with one log line.
    ASSERT_TRUE(Feed(wire));
    EXPECT_EQ(CharCliGetAccountData(), account);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Logs().size(), 1u);

    // Both changes travel in one feed and are then read through the pointer taken earlier, which
    // shows that the record is changed in place.
    CharCliWire change;
    change.U16(CHAR_MSG_ACCOUNT_NAME).Text(u"Renamed");
    change.U16(CHAR_MSG_ACCOUNT_VALUES).U32(9).U32(8).U32(7).U32(6).U32(5).U32(4);
    ASSERT_TRUE(Feed(change));
    EXPECT_EQ(account->name, u"Renamed");
    EXPECT_EQ(AccountValues(account), (std::vector<uint32_t>{9, 8, 7, 6, 5, 4}));
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_ACCOUNT_NAME, UI_MSG_ACCOUNT_VALUES}));
    EXPECT_TRUE(Logs().empty());

    CharCliReset();
    EXPECT_EQ(CharCliGetAccountData(), nullptr);
}

TEST_F(CharCliRecordTest, StoredValuesAndTheAgentSet) {
    // Sets how many words are copied out of each broadcast's payload, so it must be set before the
    // feed that broadcasts.
    s_payloadWords = 1;
    CharCliWire wire;
    wire.U16(CHAR_MSG_VALUE111).U8(200);
    wire.U16(CHAR_MSG_VALUE123).U32(0xABCD);
    wire.U16(CHAR_MSG_VALUE124).U32(5);
    wire.U16(CHAR_MSG_VALUE251).U32(3).U32(4);
    wire.U16(CHAR_MSG_AGENT_LOOK).U32(20).U32(0x64000000);
    const std::u16string me = TextEncodeParams(2729, TEXT_PARAM_STR_FIRST, u"Me", 0);
    wire.U16(CHAR_MSG_OWN_NAME).Text(me.c_str());
    // The agents arrive out of order and 30 comes twice; the set is expected to enumerate as 10,
    // 30.
    wire.U16(CHAR_MSG_AGENT_SET_ADD).U32(30);
    wire.U16(CHAR_MSG_AGENT_SET_ADD).U32(10);
    wire.U16(CHAR_MSG_AGENT_SET_ADD).U32(30);
    ASSERT_TRUE(Feed(wire));
    EXPECT_EQ(CharCliGetValue111(), 200u);
    EXPECT_EQ(CharCliGetValue123(), 0xABCDu);
    EXPECT_EQ(CharCliCtx().value124, 5u);
    EXPECT_EQ(CharCliGetValue251A(), 3u);
    EXPECT_EQ(CharCliGetValue251B(), 4u);
    EXPECT_EQ(CharCliCtx().agentInfo.at(20).lookWord, 0x64000000u);
    EXPECT_EQ(std::u16string(CharCliGetOwnName()), me);
    uint32_t at = 0;
    std::vector<uint32_t> agents;
    // The enumeration ends by returning 0, so agent 0 could not be told from the end.
    while (uint32_t agent = CharCliAgentSetEnum(&at))
        agents.push_back(agent);
    EXPECT_EQ(agents, (std::vector<uint32_t>{10, 30}));
    // The five are value 111, the 251 pair and three set additions, since adding 30 again is
    // announced again. Values 123 and 124, the look word and the own name broadcast nothing.
    ASSERT_EQ(s_broadcasts.size(), 5u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_SERVER_VALUE_111);
    EXPECT_EQ(s_broadcasts[0].words[0], 200u);
    EXPECT_EQ(s_broadcasts[1].id, UI_MSG_SERVER_VALUE_PAIR);
    EXPECT_EQ(s_broadcasts[1].words[0], 3u);
    EXPECT_EQ(s_broadcasts[2].id, UI_MSG_AGENT_SET_ADDED);
    EXPECT_EQ(s_broadcasts[2].words[0], 30u);

    Receive({CHAR_MSG_AGENT_VALUE, 64, 44, 1});
    EXPECT_EQ(CharCliGetKind64Agent(), 44u);

    // An agent past the id range is refused rather than stored, as is one more than the set
    // holds.
    Receive({CHAR_MSG_AGENT_SET_ADD, CHAR_AGENT_ID_LIMIT});
    // This is the first call of Logs() in the test, so a count of one also shows that the accepted
    // messages above logged nothing.
    EXPECT_EQ(Logs().size(), 1u);
    std::vector<uint32_t>& set = CharCliCtx().agentSet;
    // Fills the live set directly up to its limit of 262,144 entries, one mebibyte of words.
    // Counting up from 100 keeps it in ascending order behind 10 and 30.
    for (uint32_t agent = 100; set.size() < (1u << 20) / 4; ++agent)
        set.push_back(agent);
    s_broadcasts.clear();
    // Agent 50 is not in the full set and would need a new entry, so it is logged and not
    // broadcast. Agent 100 needs no room and is still announced.
    Receive({CHAR_MSG_AGENT_SET_ADD, 50});
    Receive({CHAR_MSG_AGENT_SET_ADD, 100});   // present: still shown
    EXPECT_EQ(Logs().size(), 1u);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].words[0], 100u);
    EXPECT_EQ(set.size(), (1u << 20) / 4);
    CharCliReset();
    EXPECT_EQ(CharCliGetValue251A(), 0u);
    EXPECT_EQ(CharCliGetValue251B(), 0u);
}

// The own name stands in for the player's coded name in chat lines, where a text that is no
// coded string would end the program.
TEST_F(CharCliRecordTest, AnOwnNameThatIsNoCodedStringIsDropped) {
    CharCliWire wire;
    wire.U16(CHAR_MSG_OWN_NAME).Text(u"Me");
    // The feed succeeds because any text is valid on the wire; the check for a coded string is
    // made afterwards by the handler, whose name the log line carries.
    ASSERT_TRUE(Feed(wire));
    EXPECT_EQ(CharCliGetOwnName(), nullptr);
    const std::vector<std::u16string> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(u"CharCliRecvOwnName"), std::u16string::npos);
}

TEST_F(CharCliRecordTest, ServerMessagesReachThePartyDownloaderAndPreferences) {
    CharCliWire wire;
    wire.U16(CHAR_MSG_PARTY_PLAYER_VALUE).U16(7).U32(99);
    wire.U16(CHAR_MSG_FILE_REQUEST).U32(500);
    wire.U16(CHAR_MSG_FILE_REQUEST).U32(400);
    wire.U16(CHAR_MSG_FILE_REQUEST).U32(500);   // asked once only
    wire.U16(CHAR_MSG_SERVER_PREFS).U16(3).U8('a').U8('b').U8('c');
    // A record of length zero reaches the preference service as null, not as an empty buffer.
    wire.U16(CHAR_MSG_SERVER_PREFS).U16(0);
    wire.U16(CHAR_MSG_PREF_VALUES).U16(6).U32(1234);
    ASSERT_TRUE(Feed(wire));
    // The calls stand in wire order, with file 500 asked for once although it was named twice. The
    // values 34 and 35 and the flags 73 to 77 all come from the single CHAR_MSG_PREF_VALUES
    // message.
    EXPECT_EQ(s_serviceCalls, (std::vector<std::string>{
                                  "party value 7,99",
                                  "download 500,20",
                                  "download 400,20",
                                  "char prefs abc",
                                  "char prefs null",
                                  "value 34,1234",
                                  "value 35,20",
                                  "flag 73,1",
                                  "flag 74,1",
                                  "flag 75,1",
                                  "flag 76,1",
                                  "flag 77,1",
                              }));
    ASSERT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_SEALED_SEED, UI_MSG_HOTKEY_BAR}));
    EXPECT_EQ(s_broadcasts[0].payload, 1234u);
    // The set of asked-for files is bounded like every other thing the server fills.
    std::vector<uint32_t>& files = CharCliCtx().requestedFiles;
    // The two files already asked for make the filler start at 1002, so file 1 below is new and
    // only the limit can refuse it.
    while (files.size() < (1u << 20) / 4)
        files.push_back(1000 + uint32_t(files.size()));
    s_serviceCalls.clear();
    Receive({CHAR_MSG_FILE_REQUEST, 1});
    EXPECT_TRUE(s_serviceCalls.empty());
    EXPECT_EQ(Logs().size(), 1u);
    // A preference record past the message's room is refused.
    std::vector<uint32_t> over = {CHAR_MSG_SERVER_PREFS, CHARCLI_PREF_DATA_MAX + 1};
    s_serviceCalls.clear();
    Receive(over);
    EXPECT_TRUE(s_serviceCalls.empty());
    EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(CharCliRecordTest, AgentViewRowsReachTheirViews) {
    MakeControlled();
    (void)StubTakeCalls();
    // The wire carries floats as their raw 32-bit patterns, so the coordinates are written as
    // words.
    const uint32_t one = std::bit_cast<uint32_t>(1.0f), two = std::bit_cast<uint32_t>(2.0f);
    CharCliWire wire;
    wire.U16(CHAR_MSG_VIEW_VALUE_OF).U32(5).U32(8).U32(3);   // about the controlled character
    wire.U16(CHAR_MSG_VIEW_VALUE_OF).U32(6).U32(8).U32(4);   // about another: nothing
    // The mannequin is placed, then built there, then cleared.
    wire.U16(CHAR_MSG_MANNEQUIN_PLACE).U8(2).U32(one).U32(two).U32(one).U32(two).U32(one);
    // The data comes as columns: five items, then five 16-bit dyes, then five flag bytes. Entry 1
    // is therefore 101, 201 and 1, taken from three separate runs. The index 2 ties it to the
    // place sent just before.
    wire.U16(CHAR_MSG_MANNEQUIN).U8(2).U32(10).U32(11);
    for (uint32_t i = 0; i < 5; ++i)
        wire.U32(100 + i);
    for (uint32_t i = 0; i < 5; ++i)
        wire.U16(200 + i);
    for (uint32_t i = 0; i < 5; ++i)
        wire.U8(i);
    wire.U16(CHAR_MSG_MANNEQUIN_REMOVE).U8(2);
    static std::vector<std::string> s_composites;
    s_composites.clear();
    const AvObjectProcs& standIns = AvObjects();
    static AvObjectProcs procs;
    // Copies the current table so that only the two procs below differ. The assignment is separate
    // from the static declaration because an initializer would run only once.
    procs = standIns;
    procs.CpsMannequinCreate = [](const uint32_t data[2], const Vector3& at, HHandle* model) {
        s_composites.push_back("create " + std::to_string(data[0]) + "," + std::to_string(data[1]) +
                               " at " + std::to_string(int(at.x)) + "," +
                               std::to_string(int(at.y)) + "," + std::to_string(int(at.z)));
        *model = nullptr;
        return HandleCreate(new CRefObject, "composite", 0);
    };
    procs.CpsSetItem = [](HHandle, uint32_t item, uint32_t dye, uint32_t flags) {
        s_composites.push_back(std::to_string(item) + "/" + std::to_string(dye) + "/" +
                               std::to_string(flags));
    };
    // The table is handed over by address, so procs must stay alive while it is installed, and it
    // has to be in place before the feed that calls through it.
    AvSetObjectProcs(&procs);
    ASSERT_TRUE(Feed(wire));
    AvSetObjectProcs(nullptr);
    // Only the row about agent 5 leads to a view call; its words 8 and 3 are passed on, and the
    // row about agent 6 leaves no trace.
    EXPECT_EQ(TakeViewCalls(), (std::vector<std::string>{"91, 8, 3"}));
    EXPECT_EQ(s_composites,
              (std::vector<std::string>{"create 10,11 at 1,2,1", "100/200/0", "101/201/1",
                                        "102/202/2", "103/203/3", "104/204/4"}));
}

}   // namespace
