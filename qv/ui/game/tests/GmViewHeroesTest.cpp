// What the game view tells of the player's heroes when it comes up: activation lines, the
// reminders of empty skill bars and weapon slots in game maps, and hero 16's note.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/ui/game/view/GmViewHeroes.h"
#include "qv/ui/game/tests/GmViewFake.h"

namespace {

struct HeroFake {
    std::vector<CharCliHeroActive> heroes;
    std::map<uint32_t, uint32_t> skills;    // agent -> the skill in its slot 5
    std::map<uint32_t, uint32_t> weapons;   // inventory -> the item in equip slot 0
    std::vector<std::string> activated;
    std::vector<std::pair<uint32_t, std::u16string>> lines;
};
HeroFake* s_heroFake;

const GmViewHeroWorld HERO_FAKE_WORLD = {
    [](uint32_t* cursor) -> const CharCliHeroActive* {
        return *cursor < s_heroFake->heroes.size() ? &s_heroFake->heroes[(*cursor)++] : nullptr;
    },
    [](uint32_t agent, uint32_t slot) {
        const auto it = s_heroFake->skills.find(agent);
        return it != s_heroFake->skills.end() && slot == 5 ? it->second : 0u;
    },
    [](uint32_t inventory, uint32_t slot, uint32_t* item) {
        const auto it = s_heroFake->weapons.find(inventory);
        if (it == s_heroFake->weapons.end() || slot != 0)
            return false;
        *item = it->second;
        return true;
    },
    [](uint32_t hero, uint32_t agent) {
        s_heroFake->activated.push_back(std::to_string(hero) + "/" + std::to_string(agent));
    },
    [](uint32_t commType, const char16_t* text) { s_heroFake->lines.emplace_back(commType, text); },
};

// The key names come from the frame system's key table.
class GmViewHeroesTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_heroFake = &m_fake;
        GmViewFake::Current() = &m_view;   // the map the view's world reports
        GmViewSetWorld(&GmViewFake::TABLE);
        GmViewHeroSetWorld(&HERO_FAKE_WORLD);
    }
    void TearDown() override {
        GmViewHeroSetWorld(nullptr);
        s_heroFake = nullptr;
        FrameTest::TearDown();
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
    HeroFake m_fake;
    GmViewFake m_view;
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
        m_fake = HeroFake();
        m_view.map = c.map;
        m_fake.heroes = {Hero(3, 30, 300)};
        if (c.skills)
            m_fake.skills[30] = 12;
        if (c.weapon >= 0)
            m_fake.weapons[300] = uint32_t(c.weapon);
        GmViewHeroesAnnounce();
        EXPECT_EQ(m_fake.activated, std::vector<std::string>{"3/30"});
        std::vector<std::u16string> lines;
        for (const auto& [commType, text] : m_fake.lines) {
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
            m_fake = HeroFake();
            m_view.map = map;
            m_view.mapFlags = flags;
            m_fake.heroes = {Hero(16, 40, 400), Hero(15, 41, 410)};
            m_fake.skills = {{40, 1}, {41, 1}};
            m_fake.weapons = {{400, 5}, {410, 5}};
            GmViewHeroesAnnounce();
            EXPECT_EQ(m_fake.activated, (std::vector<std::string>{"16/40", "15/41"}));
            const std::vector<std::pair<uint32_t, std::u16string>> want =
                flags ? std::vector<std::pair<uint32_t, std::u16string>>{{10, note}}
                      : std::vector<std::pair<uint32_t, std::u16string>>{};
            EXPECT_EQ(m_fake.lines, want) << "map " << map << " flags " << flags;
        }
    }
}

}   // namespace
