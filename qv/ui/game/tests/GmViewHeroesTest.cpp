// What the game view tells of the player's heroes when it comes up: activation lines, the
// reminders of empty skill bars and weapon slots in game maps, and hero 16's note.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/ui/game/msg/GmMsgsInt.h"
#include "qv/ui/game/view/GmViewHeroes.h"
#include "qv/ui/game/tests/GmViewFake.h"

namespace {

// A hero's activation line is the answer to its broadcast's; its calls show which hero and agent
// it was given (the points are too few for a line).
struct Activations {
    std::vector<std::string> seen;
    uint32_t agent = 0;
};
Activations* s_activations;

// The client's heroes and skill bars are the view fake's; the attribute points and the hero's
// data answer here.
class ActivationClient : public CCharCliFake {
public:
    explicit ActivationClient(CCharCliFake& view) : m_viewClient(view) {}
    const CharCliHeroActive* CharCliHeroEnum(uint32_t* cursor) override {
        return m_viewClient.CharCliHeroEnum(cursor);
    }
    bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill,
                            uint32_t* copy) override {
        return m_viewClient.CharCliSkillBarGet(agent, hotKey, skill, copy);
    }
    uint32_t CharCliAttribGetPointsAvail(uint32_t agent) override {
        s_activations->agent = agent;
        return 10;
    }
    uint32_t CharCliAttribGetPointsMax(uint32_t) override { return 10; }
    const CharCliHeroData* CharCliHeroGetData(uint32_t hero) override {
        s_activations->seen.push_back(std::to_string(hero) + "/" +
                                      std::to_string(s_activations->agent));
        return nullptr;
    }

private:
    CCharCliFake& m_viewClient;
};

// The activation's own reminder (channel 11) is not under test here; the heroes' notices go on to
// the view's fake.
class ActivationComm : public CCommCliFake {
public:
    explicit ActivationComm(CCommCliFake& view) : m_viewComm(view) {}
    void CommCliDisplayText(uint32_t commType, const char16_t* text) override {
        if (commType != 11)
            m_viewComm.CommCliDisplayText(commType, text);
    }

private:
    CCommCliFake& m_viewComm;
};

// The key names come from the frame system's key table.
class GmViewHeroesTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        GmViewFake::Current() = &m_view;   // the map the view's world reports
        s_activations = &m_activations;
    }
    void TearDown() override {
        s_activations = nullptr;
        GmViewFake::Current() = nullptr;
        FrameTest::TearDown();
    }
    // Forgets the last case's heroes, answers and lines.
    void Reset() {
        m_view.client.heroes.clear();
        m_view.client.skill = 0;
        m_items.weapons.clear();
        m_view.lines.clear();
        m_activations = Activations();
    }
    // The notices shown, each as its coded text.
    std::vector<std::pair<uint32_t, std::u16string>> Lines() const {
        std::vector<std::pair<uint32_t, std::u16string>> lines;
        for (const auto& [commType, text] : m_view.lines)
            lines.emplace_back(commType, std::u16string(text.c_str()));
        return lines;
    }
    // A hero's reminder names the key of its command; no key is bound here.
    static std::u16string Reminder(uint32_t text) {
        return TextEncodeParams(text, TEXT_PARAM_CODED_FIRST, TextEncode(100298), 0);
    }
    static CharCliHeroActive Hero(uint32_t hero, uint32_t agent, uint32_t inventory) {
        CharCliHeroActive record = {};
        record.hero = hero;
        record.agent = agent;
        record.inventoryId = inventory;
        return record;
    }
    GmViewFake m_view;
    CItemCliFake m_items;
    ActivationClient m_client{m_view.client};
    Activations m_activations;
    ActivationComm m_comm{m_view.comm};
};

TEST_F(GmViewHeroesTest, EveryHeroShowsItsLineAndGameMapsRemindOfWhatIsMissing) {
    const std::u16string noSkills = Reminder(56560), noWeapon = Reminder(56561);
    struct Case {
        const char* name;
        uint32_t map;
        bool skills;
        int weapon;   // -1: the item client does not hold the inventory
        std::vector<std::u16string> lines;
    };
    for (const Case& c : {
             Case{"a ready hero", 1, true, 7, {}},
             Case{"no skills", 1, false, 7, {noSkills}},
             Case{"no weapon", 1, true, 0, {noWeapon}},
             Case{"neither", 1, false, 0, {noSkills, noWeapon}},
             Case{"an inventory not held yet", 1, false, -1, {noSkills}},
             Case{"an outpost", 0, false, 0, {}},
         }) {
        SCOPED_TRACE(c.name);
        Reset();
        m_view.map = c.map;
        m_view.client.heroes = {Hero(3, 30, 300)};
        if (c.skills)
            m_view.client.skill = 12;
        if (c.weapon >= 0)
            m_items.weapons[300] = uint32_t(c.weapon);
        GmViewHeroesAnnounce();
        EXPECT_EQ(m_activations.seen, std::vector<std::string>{"3/30"});
        std::vector<std::u16string> lines;
        for (const auto& [commType, text] : Lines()) {
            EXPECT_EQ(commType, 10u);
            lines.push_back(text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(GmViewHeroesTest, HeroSixteenHasItsNoteOnlyOnMapsThatAskForIt) {
    const std::u16string note =
        TextEncodeParams(82876, TEXT_PARAM_CODED_FIRST, TextEncode(82779), 0);
    for (uint32_t map : {0u, 1u}) {
        for (uint32_t flags : {0u, 0x40000u}) {
            Reset();
            m_view.map = map;
            m_view.mapFlags = flags;
            m_view.client.heroes = {Hero(16, 40, 400), Hero(15, 41, 410)};
            m_view.client.skill = 1;
            m_items.weapons = {{400, 5}, {410, 5}};
            GmViewHeroesAnnounce();
            EXPECT_EQ(m_activations.seen, (std::vector<std::string>{"16/40", "15/41"}));
            const std::vector<std::pair<uint32_t, std::u16string>> want =
                flags ? std::vector<std::pair<uint32_t, std::u16string>>{{10, note}}
                      : std::vector<std::pair<uint32_t, std::u16string>>{};
            EXPECT_EQ(Lines(), want) << "map " << map << " flags " << flags;
        }
    }
}

}   // namespace
