// The controlled character's skill use from its hotkey slots: which agent the skill goes to. A
// skill that takes a target goes to the first of these that suits it: the manual selection, the
// character itself, the automatic selection (which then becomes the manual one). When none suits,
// it goes to the manual selection anyway, or to no one, and the character client's refusal
// answers the player.
#include "base/rtl/Assert.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/char/cli/skillbar/CharCliSkillBar.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/game/chat/GmChatScreens.h"
#include "qv/ui/game/GmWnd.h"

uint32_t GmSkillUseHotkey(uint32_t agentId, uint32_t hotkeyIndex) {
    ASSERT_TEXT(agentId, "agentId");
    ASSERT_TEXT(hotkeyIndex < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERT_TEXT(CharCliGetScreens().CharCliAgentGetControlled() == agentId,
                "CharCliAgentGetControlled() == agentId");
    uint32_t skill, copy;
    if (!CharCliGetScreens().CharCliSkillBarGet(agentId, hotkeyIndex, &skill, &copy))
        return 0;
    const uint32_t call = GmChatGetScreens().GmChatIsAnnounceKeyDown() ? 1 : 0;
    const uint32_t kind = ConstSkillGetTargetKind(*ConstSkillGetData(skill));
    if (!kind)
        return CharCliGetScreens().CharCliUseSkill(agentId, hotkeyIndex, 0, call);
    uint32_t manual = AvGetScreens().AvSelectGetManual();
    if (manual && !AvGetScreens().AvValidate(manual))
        manual = 0;
    if (manual && CharCliGetScreens().CharCliTestTarget(kind, manual))
        return CharCliGetScreens().CharCliUseSkill(agentId, hotkeyIndex, manual, call);
    if (CharCliGetScreens().CharCliTestTarget(kind, agentId))
        return CharCliGetScreens().CharCliUseSkill(agentId, hotkeyIndex, agentId, call);
    const uint32_t automatic = AvGetScreens().AvSelectGetAuto();
    if (automatic && AvGetScreens().AvValidate(automatic) &&
        CharCliGetScreens().CharCliTestTarget(kind, automatic)) {
        const uint32_t result =
            CharCliGetScreens().CharCliUseSkill(agentId, hotkeyIndex, automatic, call);
        AvGetScreens().AvSelectSetManual(automatic);
        return result;
    }
    return CharCliGetScreens().CharCliUseSkill(agentId, hotkeyIndex, manual, call);
}

// A skill key pressed while no character is controlled (an observer, the moments of a map
// change) does nothing.
void GmSkillUse(uint32_t agent, uint32_t slot) {
    if (agent && agent == CharCliGetScreens().CharCliAgentGetControlled())
        (void)GmSkillUseHotkey(agent, slot);
}
