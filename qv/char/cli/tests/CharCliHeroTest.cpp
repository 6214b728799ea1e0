/*
 * Feeds hero messages to the client as word records or wire bytes and checks what the getters,
 * logs, broadcasts and sent messages show afterwards. A hero first enters the pool through an add
 * message. Activation then ties that pool entry to an agent, and later messages reach the hero
 * either by its hero id or by that agent. Captured broadcasts and sent messages pile up across
 * steps, so tests clear them before the part they measure, while reading the logs empties them.
 */
#include <cmath>

#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

class CharCliHeroTest : public CharCliTest {
protected:
    // Hero 3 (level 10, values 1 to 5) in the pool, without a look.
    void AddHero(uint32_t hero, uint32_t disabled = 0) {
        // After the message id come the hero, its level, the five values and the disabled word, so
        // AddHero(3, 1) arrives as a level 10 hero that is already disabled.
        Receive({CHAR_MSG_HERO_ADD, hero, 10, 1, 2, 3, 4, 5, disabled});
    }
    // Hero 5 with a look and a name.
    void AddHeroWithLook(const char16_t* name) {
        std::vector<uint32_t> words = {CHAR_MSG_HERO_ADD_LOOK, 5, 20, 1, 2, 3, 4, 5, 0, 1};
        // Words 100 to 104 land in lookFiles and 105 to 109 in lookColors, so lookColors[4] must
        // read 109.
        for (uint32_t i = 0; i < 10; ++i)
            words.push_back(100 + i);
        Receive(WithText(words, name, 32));
    }
    // Gives a record as raw words, so floats compare by their bits and infinities need no special
    // case. The size must be a multiple of four: the vector holds bytes / 4 words while memcpy
    // copies every byte.
    static std::vector<uint32_t> Words(const void* record, size_t bytes) {
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), record, bytes);
        return words;
    }
};

TEST_F(CharCliHeroTest, ThePoolAndTheActiveHeroesAreKeptSortedWithTheirFlags) {
    // The heroes arrive as 9, 3, 5, so the ascending enumeration below cannot come from arrival
    // order.
    AddHero(9);
    AddHero(3, 1);
    AddHeroWithLook(u"A name much longer than twenty");
    EXPECT_EQ(CharCliHeroPoolCount(), 3u);
    // The enumeration starts from a cursor of 0, moves it on at each call and returns null past
    // the last hero.
    uint32_t cursor = 0;
    EXPECT_EQ(CharCliHeroPoolEnum(&cursor)->hero, 3u);
    EXPECT_EQ(CharCliHeroPoolEnum(&cursor)->hero, 5u);
    EXPECT_EQ(CharCliHeroPoolEnum(&cursor)->hero, 9u);
    EXPECT_EQ(CharCliHeroPoolEnum(&cursor), nullptr);

    const CharCliHeroData* three = CharCliHeroGetData(3);
    EXPECT_EQ(three->level, 10u);
    EXPECT_EQ(std::vector<uint32_t>(three->values, three->values + 5),
              (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(CharCliHeroTestDisabled(3), 1u);
    EXPECT_EQ(CharCliHeroTestDisabled(9), 0u);
    // Hero 4 is not in the pool; the question is answered with 0 and no log.
    EXPECT_EQ(CharCliHeroTestDisabled(4), 0u);
    EXPECT_EQ(three->hasLook, 0u);
    EXPECT_EQ(three->name[0], 0);
    const CharCliHeroData* five = CharCliHeroGetData(5);
    EXPECT_EQ(five->lookFiles[0], 100u);
    EXPECT_EQ(five->lookColors[4], 109u);
    // The name is cut to 19 characters, which with the terminator makes 20; the trailing space is
    // the nineteenth.
    EXPECT_EQ(std::u16string(five->name), u"A name much longer ");

    // 117 and 118 turn the flag; 120 replaces the fourth value.
    Receive({CHAR_MSG_HERO_ENABLE, 3});
    Receive({CHAR_MSG_HERO_DISABLE, 9});
    Receive({CHAR_MSG_HERO_VALUE, 9, 44});
    EXPECT_EQ(CharCliHeroTestDisabled(3), 0u);
    EXPECT_EQ(CharCliHeroTestDisabled(9), 1u);
    EXPECT_EQ(CharCliHeroGetData(9)->values[3], 44u);

    // Activation: the record starts without a commanded point or target; the pool names the
    // agent.
    s_broadcasts.clear();
    // Hero 9 is activated before hero 3, yet the enumeration below starts at agent 30: the active
    // list is sorted as well.
    Receive({CHAR_MSG_HERO_ACTIVATE, 9, 40, 6, 2});
    Receive({CHAR_MSG_HERO_ACTIVATE, 3, 30, 7, 1});
    EXPECT_EQ(CharCliHeroCount(), 2u);
    cursor = 0;
    EXPECT_EQ(CharCliHeroEnum(&cursor)->agent, 30u);
    const CharCliHeroActive* active = CharCliHeroFindByAgent(40);
    EXPECT_EQ(active->hero, 9u);
    EXPECT_EQ(active->inventoryId, 6u);
    EXPECT_EQ(active->aiMode, 2u);
    // Infinity in both coordinates stands for no commanded point, since 0, 0 would be a real
    // place.
    EXPECT_TRUE(std::isinf(active->x) && std::isinf(active->y));
    EXPECT_EQ(active->target, 0u);
    EXPECT_EQ(CharCliHeroGetData(9)->agent, 40u);
    EXPECT_EQ(BroadcastIds(),
              (std::vector<uint32_t>{UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_ACTIVATED}));

    // The same agent again: logged, the first record kept.
    Receive({CHAR_MSG_HERO_ACTIVATE, 5, 40, 8, 0});
    // Hero 5 is in the pool, so the refusal comes from agent 40 being taken. Hero 5 must keep
    // agent 0, or the pool would name an agent whose active record belongs to hero 9.
    EXPECT_EQ(Logs(), (std::vector<std::u16string>{u"HeroActivate (hero 5, agent 40, inventoryId "
                                                   u"8, aiMode 0): Hero already activated"}));
    EXPECT_EQ(CharCliHeroFindByAgent(40)->hero, 9u);
    EXPECT_EQ(CharCliHeroGetData(9)->agent, 40u);
    EXPECT_EQ(CharCliHeroGetData(5)->agent, 0u);
}

TEST_F(CharCliHeroTest, CommandsReachTheActiveHeroAndDeactivationBroadcastsACopy) {
    AddHero(3);
    Receive({CHAR_MSG_HERO_ACTIVATE, 3, 30, 7, 1});
    // The capture copies this many words from each payload. Nine is the whole CharCliHeroActive; a
    // move order carries only five, so the count is lowered around it.
    s_payloadWords = 9;
    s_broadcasts.clear();
    Receive({CHAR_MSG_HERO_AI_MODE, 30, 2});
    Receive({CHAR_MSG_HERO_TARGET, 30, 77});
    s_payloadWords = 5;   // the move order's own record
    // Coordinates travel as the bit patterns of floats, hence CharCliBits instead of a conversion
    // to integer.
    Receive({CHAR_MSG_HERO_MOVE_TO, 30, CharCliBits(1.5f), CharCliBits(-2.0f), 3});
    s_payloadWords = 9;
    Receive({CHAR_MSG_HERO_AI_MODE, 31, 2});   // no hero: ignored
    Receive({CHAR_MSG_HERO_TARGET, 31, 2});
    // Agent 30 leads through the active record to hero 3, whose level in the pool goes from 10 to
    // 15.
    Receive({CHAR_MSG_AGENT_VALUE, 37, 30, 15});   // the level, as an agent value
    // In order: hero, agent, inventory, the new mode 2 in place of 1, the point, plane 3, a word
    // still 0, and target 77.
    const std::vector<uint32_t> record = {3, 30, 7, 2, CharCliBits(1.5f), CharCliBits(-2.0f),
                                          3, 0,  77};
    EXPECT_EQ(Words(CharCliHeroFindByAgent(30), sizeof(CharCliHeroActive)), record);
    EXPECT_EQ(CharCliHeroGetData(3)->level, 15u);
    ASSERT_EQ(s_broadcasts.size(), 3u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_HERO_AI_MODE);
    EXPECT_EQ(s_broadcasts[1].id, UI_MSG_HERO_TARGET);
    EXPECT_EQ(s_broadcasts[2].id, UI_MSG_HERO_MOVE_ORDER);
    EXPECT_EQ(s_broadcasts[2].words,
              (std::vector<uint32_t>{30, CharCliBits(1.5f), CharCliBits(-2.0f), 3, 0}));
    // The mode and target messages for agent 31 must leave no log. A move order for an agent
    // without a hero does leave one, as the next test shows.
    EXPECT_TRUE(Logs().empty());

    s_broadcasts.clear();
    Receive({CHAR_MSG_HERO_DEACTIVATE, 30});
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_HERO_DEACTIVATED);
    // The broadcast still carries the full record, although the active list no longer has it once
    // the message is handled.
    EXPECT_EQ(s_broadcasts[0].words, record);
    EXPECT_EQ(CharCliHeroCount(), 0u);
    EXPECT_EQ(CharCliHeroGetData(3)->agent, 0u);

    // The level of an agent that is no longer a hero stays.
    Receive({CHAR_MSG_AGENT_VALUE, 37, 30, 16});
    EXPECT_EQ(CharCliHeroGetData(3)->level, 15u);
}

TEST_F(CharCliHeroTest, DuplicatesAndMissingHeroesAreLoggedAndChangeNothing) {
    AddHero(3);
    Receive({CHAR_MSG_HERO_ACTIVATE, 3, 30, 7, 1});
    s_broadcasts.clear();
    struct Case {
        std::vector<uint32_t> record;
        const char16_t* log;
    };
    // Every record here is refused with exactly one log line. Hero 3 is already in the pool and
    // active on agent 30, so the rows for hero 4 and agent 31 miss, and ids 0 and 38 are turned
    // down before they reach the pool.
    for (const Case& c : {
             Case{{CHAR_MSG_HERO_ACTIVATE, 4, 31, 7, 1},
                  u"HeroActivate (hero 4, agent 31, inventoryId 7, aiMode 1): Hero not in hero "
                  u"pool"},
             Case{{CHAR_MSG_HERO_ADD, 3, 11, 0, 0, 0, 0, 0, 0},
                  u"HeroDataAdd (hero 3, level 11): Hero already added"},
             Case{{CHAR_MSG_HERO_ADD, 0, 11, 0, 0, 0, 0, 0, 0},
                  u"HeroDataAdd (hero 0, level 11): heroData"},
             Case{{CHAR_MSG_HERO_ADD, 38, 11, 0, 0, 0, 0, 0, 0},
                  u"HeroDataAdd (hero 38, level 11): heroData"},
             Case{{CHAR_MSG_HERO_DEACTIVATE, 31}, u"HeroDeactivate (agent 31): Hero not activated"},
             Case{{CHAR_MSG_HERO_DISABLE, 4}, u"HeroDisable (hero 4): Hero not in hero pool"},
             Case{{CHAR_MSG_HERO_ENABLE, 4}, u"HeroEnable (hero 4): Hero not in hero pool"},
             Case{{CHAR_MSG_HERO_VALUE, 4, 1},
                  u"CharCliHeroSetValue (hero 4): Hero not in hero pool"},
             Case{{CHAR_MSG_HERO_MOVE_TO, 31, CharCliBits(1.5f), CharCliBits(2.0f), 0},
                  u"CommandMoveToPoint (agent 31, point 1.500000, 2.000000): Hero not "
                  u"activated"},
         }) {
        Receive(c.record);
        EXPECT_EQ(Logs(), std::vector<std::u16string>{c.log});
    }
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(CharCliHeroPoolCount(), 1u);
    EXPECT_EQ(CharCliHeroCount(), 1u);
    // The duplicate add carried level 11; level 10 shows that the first entry was not overwritten.
    EXPECT_EQ(CharCliHeroGetData(3)->level, 10u);
}

TEST_F(CharCliHeroTest, TheLookComesFromTheEquipmentAndThePlayersName) {
    MakeControlled();
    AddHeroWithLook(u"Kept");
    // The pointer is read again after each call, so it relies on the look being changed inside the
    // existing pool entry.
    const CharCliHeroData* hero = CharCliHeroGetData(5);
    s_broadcasts.clear();

    // Without an inventory only the flag changes.
    CharCliHeroSetLook(5, 2);
    // The number passed is stored as it is, 2 here, while the look words from the add message
    // stay.
    EXPECT_EQ(hero->hasLook, 2u);
    EXPECT_EQ(hero->lookFiles[1], 101u);
    EXPECT_EQ(std::u16string(hero->name), u"Kept");

    // Slots 2 to 6 give the five looks; an empty slot gives zeros.
    s_inventoryId = 1;
    // Slot 7 is filled to show that it is left out of the look.
    s_equipped = {{2, 500}, {4, 501}, {6, 502}, {7, 503}};
    s_itemLooks = {{500, {0x1234, 3, 0xAA}}, {501, {0x2000, 0, 0xBB}}, {502, {7, 0xFF, 0xCC}}};
    CharCliHeroSetLook(5, 1);
    // Slot 2 fills index 0, slot 4 index 2 and slot 6 index 4. The second look number goes above
    // the low 16 bits of the first: 0x1234 with 3 gives 0x31234, and 7 with 0xFF gives 0xFF0007.
    EXPECT_EQ(std::vector<uint32_t>(hero->lookFiles, hero->lookFiles + 5),
              (std::vector<uint32_t>{0x31234, 0, 0x2000, 0, 0xFF0007}));
    EXPECT_EQ(std::vector<uint32_t>(hero->lookColors, hero->lookColors + 5),
              (std::vector<uint32_t>{0xAA, 0, 0xBB, 0, 0xCC}));
    // Once there is an inventory, the controlled player's name replaces the one the server sent.
    EXPECT_EQ(std::u16string(hero->name), u"Ann");

    // Taking the look away zeroes the words and keeps the name; no broadcast either way.
    CharCliHeroSetLook(5, 0);
    EXPECT_EQ(hero->lookFiles[0], 0u);
    EXPECT_EQ(hero->lookColors[4], 0u);
    EXPECT_EQ(std::u16string(hero->name), u"Ann");
    EXPECT_TRUE(s_broadcasts.empty());

    CharCliHeroSetLook(6, 1);
    EXPECT_EQ(Logs(),
              std::vector<std::u16string>{u"CharCliHeroSetLook (hero 6): Hero not in hero pool"});
}

TEST_F(CharCliHeroTest, TheRosterGivesAndTakesTheLookAndTellsTheServer) {
    MakeControlled();
    AddHeroWithLook(u"Kept");
    const CharCliHeroData* hero = CharCliHeroGetData(5);
    s_inventoryId = 1;
    s_equipped = {{2, 500}};
    s_itemLooks = {{500, {0x1234, 3, 0xAA}}};
    s_sent.clear();
    // The map kind decides whether 29 is sent along with 84, so it is set before each roster call.
    s_mapKind = CHAR_MAP_OUTPOST;
    CharCliHeroRosterSet(5, 6);
    EXPECT_EQ(hero->lookFiles[0], 0x31234u);
    EXPECT_EQ(CharCliHeroTestDisabled(5), 1u);
    CharCliHeroRosterRemove(5);
    EXPECT_EQ(hero->lookFiles[0], 0u);
    ASSERT_EQ(s_sent.size(), 4u);   // 29 then 84, twice
    EXPECT_EQ(s_sent[0][0], 29u);
    // Only the first three words are compared. The 6 given to the roster goes out as 7, and the
    // removal sends 0 in the same place.
    EXPECT_EQ(std::vector<uint32_t>(s_sent[1].begin(), s_sent[1].begin() + 3),
              (std::vector<uint32_t>{84, 5, 7}));
    EXPECT_EQ(std::vector<uint32_t>(s_sent[3].begin(), s_sent[3].begin() + 3),
              (std::vector<uint32_t>{84, 5, 0}));
    // Outside an outpost the hero stays in the party: only 84 goes out.
    s_sent.clear();
    s_mapKind = 1;
    // The hero has no look left by now, and the removal is still reported to the server.
    CharCliHeroRosterRemove(5);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0][0], 84u);
}

TEST_F(CharCliHeroTest, ForgettingEndsTheActivationAndResetEmptiesThePool) {
    AddHero(3);
    Receive({CHAR_MSG_HERO_ACTIVATE, 3, 30, 7, 1});
    // Forgetting the agent does what a deactivation does: the active record goes, the pool entry
    // drops its agent and the broadcast is sent. The pool entry itself stays until the reset.
    Receive({CHAR_MSG_AGENT_FORGET, 30});
    EXPECT_EQ(CharCliHeroFindByAgent(30), nullptr);
    EXPECT_EQ(CharCliHeroGetData(3)->agent, 0u);
    EXPECT_TRUE(Logs().empty());
    EXPECT_EQ(BroadcastIds().back(), UI_MSG_HERO_DEACTIVATED);
    CharCliReset();
    EXPECT_EQ(CharCliHeroPoolCount(), 0u);
}

TEST_F(CharCliHeroTest, RowsUnpackFromTheWire) {
    CharCliWire wire;
    // Field widths differ on the wire: of the five values the first two and the last take one
    // byte, the middle two take four.
    wire.U16(CHAR_MSG_HERO_ADD_LOOK).U16(5).U8(20).U8(1).U8(2).U32(3).U32(4).U8(5).U8(1).U32(1);
    for (uint32_t i = 0; i < 10; ++i)
        wire.U32(100 + i);
    const std::u16string name = u"Nell";
    // The name is sent as a 16-bit length and then its characters, without a terminator.
    wire.U16(uint32_t(name.size()));
    for (char16_t c : name)
        wire.U16(c);
    wire.U16(CHAR_MSG_HERO_ACTIVATE).U16(5).U32(30).U32(7).U32(1);
    wire.U16(CHAR_MSG_HERO_MOVE_TO).U32(30).U32(CharCliBits(1.5f)).U32(CharCliBits(2.5f)).U16(4);
    // All three messages share one buffer, so a wrong width in the first would shift the two
    // behind it.
    ASSERT_TRUE(Feed(wire));

    const CharCliHeroData* hero = CharCliHeroGetData(5);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->level, 20u);
    EXPECT_EQ(std::vector<uint32_t>(hero->values, hero->values + 5),
              (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(hero->flags, uint32_t(CHAR_HERO_FLAG_DISABLED));
    EXPECT_EQ(hero->lookFiles[0], 100u);
    EXPECT_EQ(hero->lookColors[4], 109u);
    EXPECT_EQ(std::u16string(hero->name), name);
    const CharCliHeroActive* active = CharCliHeroFindByAgent(30);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->x, 1.5f);
    EXPECT_EQ(active->y, 2.5f);
    EXPECT_EQ(active->plane, 4u);
}
