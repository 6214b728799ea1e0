// The controlled character's skill use from its hotkey slots: which agent the skill goes to. A
// skill that takes a target goes to the first of these that suits it: the manual selection, the
// character itself, the automatic selection (which then becomes the manual one). When none suits,
// it goes to the manual selection anyway, or to no one, and the character client's refusal
// answers the player.
#include "qv/ui/game/view/GmSkillUseInt.h"

#include "base/rtl/Assert.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/skillbar/CharCliSkillBar.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"

namespace {

const GmSkillUseWorld SKILL_PROGRAM_WORLD = {
    CharCliAgentGetControlled, CharCliSkillBarGet, CharCliTestTarget,
    CharCliUseSkill,           AvValidate,         AvSelectGetManual,
    AvSelectGetAuto,           AvSelectSetManual,  GmChatIsAnnounceKeyDown,
};

const GmSkillUseWorld* s_skillWorld = &SKILL_PROGRAM_WORLD;

const GmSkillUseWorld& SkillW() {
    return *s_skillWorld;
}

}   // namespace

const GmSkillUseWorld& GmSkillUseGetWorld() {
    return *s_skillWorld;
}

void GmSkillUseSetWorld(const GmSkillUseWorld* world) {
    s_skillWorld = world ? world : &SKILL_PROGRAM_WORLD;
}

uint32_t GmSkillUseHotkey(uint32_t agentId, uint32_t hotkeyIndex) {
    ASSERT_TEXT(agentId, "agentId");
    ASSERT_TEXT(hotkeyIndex < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERT_TEXT(SkillW().CharCliAgentGetControlled() == agentId,
                "CharCliAgentGetControlled() == agentId");
    uint32_t skill, copy;
    if (!SkillW().CharCliSkillBarGet(agentId, hotkeyIndex, &skill, &copy))
        return 0;
    const uint32_t call = SkillW().GmCallKeyIsDown() ? 1 : 0;
    const uint32_t kind = ConstSkillGetTargetKind(*ConstSkillGetData(skill));
    if (!kind)
        return SkillW().CharCliUseSkill(agentId, hotkeyIndex, 0, call);
    uint32_t manual = SkillW().AvSelectGetManual();
    if (manual && !SkillW().AvValidate(manual))
        manual = 0;
    if (manual && SkillW().CharCliSkillTargetFits(kind, manual))
        return SkillW().CharCliUseSkill(agentId, hotkeyIndex, manual, call);
    if (SkillW().CharCliSkillTargetFits(kind, agentId))
        return SkillW().CharCliUseSkill(agentId, hotkeyIndex, agentId, call);
    const uint32_t automatic = SkillW().AvSelectGetAuto();
    if (automatic && SkillW().AvValidate(automatic) &&
        SkillW().CharCliSkillTargetFits(kind, automatic)) {
        const uint32_t result = SkillW().CharCliUseSkill(agentId, hotkeyIndex, automatic, call);
        SkillW().AvSelectSetManual(automatic);
        return result;
    }
    return SkillW().CharCliUseSkill(agentId, hotkeyIndex, manual, call);
}

// A skill key pressed while no character is controlled (an observer, the moments of a map
// change) does nothing.
void GmSkillUse(uint32_t agent, uint32_t slot) {
    if (agent && agent == SkillW().CharCliAgentGetControlled())
        (void)GmSkillUseHotkey(agent, slot);
}
