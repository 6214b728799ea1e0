// qv/ui/game/view/GmSkillUseInt.h: the calls the controlled character's skill use makes into the
// modules around it. In the program they reach the modules; tests hand over a table that scripts
// the answers and records the calls. Private to qv/ui/game and its tests.
#pragma once
#include <cstdint>

struct GmSkillUseWorld {
    uint32_t (*CharCliAgentGetControlled)();
    bool (*CharCliSkillBarGet)(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
    uint32_t (*CharCliSkillTargetFits)(uint32_t targetKind, uint32_t agent);
    uint32_t (*CharCliUseSkill)(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t call);
    uint32_t (*AvValidate)(uint32_t agent);
    uint32_t (*AvSelectGetManual)();
    uint32_t (*AvSelectGetAuto)();
    void (*AvSelectSetManual)(uint32_t agent);
    // The party call: the key that announces the use to the party is held.
    bool (*GmCallKeyIsDown)();
};

const GmSkillUseWorld& GmSkillUseGetWorld();
void GmSkillUseSetWorld(const GmSkillUseWorld* world);   // null: the program's modules again
