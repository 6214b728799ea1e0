// Stand-ins for the queries of a hero's skill bar, which the character client does not keep yet:
// no skill, with the calls recorded.
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCli.h"

bool CharCliSkillBarHas(uint32_t agent, uint32_t slot) {
    StubRecordf("CharCliSkillBarGet", "%u %u", agent, slot);
    return false;
}

bool CharCliSkillIsCurrent(uint32_t agent, uint32_t slot) {
    StubRecordf("CharCliSkillBarGet", "%u %u", agent, slot);
    return false;
}
