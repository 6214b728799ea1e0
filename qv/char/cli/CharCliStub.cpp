// Stand-ins for the character client's calls that it does not offer yet.
#include <map>

#include "qv/char/cli/CharCli.h"

uint32_t CharCliTestVisibility(uint32_t) {
    return 0;
}

struct CharCliProfessionsStandIn {
    uint32_t primary, secondary, flags;
};

static std::map<uint32_t, CharCliProfessionsStandIn>& CharCliProfessionsStandIns() {
    static std::map<uint32_t, CharCliProfessionsStandIn> s_professions;
    return s_professions;
}

static CharCliProfessionsStandIn CharCliProfessionsOf(uint32_t agent) {
    auto& professions = CharCliProfessionsStandIns();
    auto it = professions.find(agent);
    return it != professions.end() ? it->second : CharCliProfessionsStandIn{11, 11, 0};
}

uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent) {
    return CharCliProfessionsOf(agent).primary;
}

uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent) {
    return CharCliProfessionsOf(agent).secondary;
}

uint32_t CharCliAgentGetProfessionFlags(uint32_t agent) {
    return CharCliProfessionsOf(agent).flags;
}

void CharCliProfessionsSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    CharCliProfessionsStandIns()[agent] = {primary, secondary, flag ? 1u : 0u};
}

uint32_t CharCliGetEquipFlags() {
    return 0;
}
