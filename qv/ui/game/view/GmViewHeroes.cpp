// What the game view tells of the player's heroes when it comes up on a map.
#include "qv/ui/game/view/GmViewHeroes.h"

#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/const/Const.h"
#include "qv/const/ConstKey.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/game/view/GmViewInt.h"

namespace {

// Walks the player's active heroes in one pass and tells of each: first its activation line, then
// up to three notices on chat channel 10. The skill bar and weapon reminders are tested only when
// the map query answers 1, while the note depends on the hero's number and the map flags alone.
// The loop reads those map facts once, before the first hero. No state is kept here between calls,
// so a second call announces the same heroes again.
constexpr uint32_t HERO_SKILL_SLOTS = 8;
constexpr uint32_t HERO_NOTE_HERO = 16;
constexpr uint32_t HERO_NOTE_MAP_FLAG = 0x40000;
constexpr uint32_t KEY_SKILLS_WINDOW = 143;
constexpr uint32_t KEY_INVENTORY_WINDOW = 139;
constexpr uint32_t TEXT_NO_SKILLS = 56560;
constexpr uint32_t TEXT_NO_WEAPON = 56561;
constexpr uint32_t TEXT_HERO_NOTE = 82876;
constexpr uint32_t TEXT_HERO_NOTE_PARAM = 82779;

// The name of the first key bound to a key command; "no text" when none is.
const char16_t* KeyName(uint32_t command) {
    uint32_t cursor = 0, osKey = 0;
    return FrameKeyEnumOsKeys(command, &cursor, &osKey) ? ConstKeyGetNameText(osKey)
                                                        : TextEncode(CONST_TEXT_NONE);
}

void Remind(uint32_t text, uint32_t command) {
    CommCliGetScreens().CommCliDisplayText(
        GM_COMM_NOTICE, TextEncodeParams(text, TEXT_PARAM_CODED_FIRST, KeyName(command), 0));
}

bool SkillBarEmpty(uint32_t agent) {
    CharCliScreens& client = CharCliGetScreens();
    // One filled slot settles the answer: with a skill in slot 3 the fourth pass returns false and
    // slots 4 to 7 are not asked.
    for (uint32_t slot = 0; slot < HERO_SKILL_SLOTS; ++slot) {
        uint32_t skill = 0, copy = 0;
        if (client.CharCliSkillBarGet(agent, slot, &skill, &copy))
            return false;
    }
    return true;
}

}   // namespace

void GmViewHeroesAnnounce() {
    MissionCliScreens& mission = MissionCliGetScreens();
    const bool game = mission.MissionCliGetMap() == 1;
    const uint32_t mapFlags = mission.MissionCliGetMapFlags();
    uint32_t cursor = 0;
    // The cursor carries the enumeration's position from call to call, so it has to start at 0 and
    // stay untouched inside the loop.
    while (const CharCliHeroActive* hero = CharCliGetScreens().CharCliHeroEnum(&cursor)) {
        GmViewHeroActivated(hero->hero, hero->agent);
        if (game) {
            if (SkillBarEmpty(hero->agent))
                Remind(TEXT_NO_SKILLS, KEY_SKILLS_WINDOW);
            // An inventory the item client does not hold yet says nothing of its slots.
            uint32_t weapon = 0;
            if (ItemCliGetScreens().ItemCliGetEquippedItem(hero->inventoryId, 0, &weapon) &&
                !weapon)
                Remind(TEXT_NO_WEAPON, KEY_INVENTORY_WINDOW);
        }
        if (GmViewHeroHasNote(hero->hero, mapFlags))
            CommCliGetScreens().CommCliDisplayText(GM_COMM_NOTICE, GmViewHeroNoteText());
    }
}

bool GmViewHeroHasNote(uint32_t hero, uint32_t mapFlags) {
    // Both conditions must hold: hero 16 with flags 0x40001 has the note, hero 16 with flags 0x1
    // does not.
    return hero == HERO_NOTE_HERO && (mapFlags & HERO_NOTE_MAP_FLAG);
}

const char16_t* GmViewHeroNoteText() {
    return TextEncodeParams(TEXT_HERO_NOTE, TEXT_PARAM_CODED_FIRST,
                            TextEncode(TEXT_HERO_NOTE_PARAM), 0);
}
