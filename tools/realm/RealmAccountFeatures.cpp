// The account's share of entering the realm and of its round, told with the account client's
// messages (s2c 15, 24, 26, 27, 28, 29).
#include "tools/realm/RealmAccountFeatures.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Array.h"
#include "net/game/GcGameChannel.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/net/srv/GcRecord.h"
#include "tools/realm/RealmCharacter.h"

namespace {

// Capacities are in 32-bit words, while Counted takes its limit in bytes, hence the * 4 where they
// are passed.
constexpr uint32_t SKILL_WORDS_MAX = 128;
constexpr uint32_t FLAG_WORDS_MAX = 8;
constexpr uint32_t UNLOCK_CODE_WORDS_MAX = 64;

// The usable skills of the realm characters' profession, in id order.
const std::vector<uint32_t>& ProfessionSkills() {
    // Built once, on the first call, and only read after that, so the connections' threads can
    // share it without a lock.
    static const std::vector<uint32_t> s_skills = [] {
        std::vector<uint32_t> skills;
        // Starts at 1, which leaves id 0 free to mean "no skill" in RealmAccountRoundSkill.
        for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
            const ConstSkillData* row = ConstSkillGetData(skill);
            if (row->small[3] == 1 && row->profession == REALM_CHAR_PROFESSION)
                skills.push_back(skill);
        }
        return skills;
    }();
    return s_skills;
}

}   // namespace

// The lowest id among the profession's usable skills, or 0 when there are none.
uint32_t RealmAccountRoundSkill() {
    return ProfessionSkills().empty() ? 0 : ProfessionSkills().front();
}

// True for the profession's usable skills except the round skill, which is held back on entering
// and sent when the round is done. With skills 5, 9 and 12, 9 and 12 give true, 5 and 20 false.
bool RealmAccountSkillUnlocked(uint32_t skill) {
    const std::vector<uint32_t>& skills = ProfessionSkills();
    return skill != RealmAccountRoundSkill() &&
           std::find(skills.begin(), skills.end(), skill) != skills.end();
}

void RealmAccountFeaturesEnter(CGcChannelConn& conn) {
    CGcRecord(ACCOUNT_MSG_FEATURE)
        .U32(REALM_ACCOUNT_FEATURE)
        .U32(REALM_ACCOUNT_FEATURE_TOTAL)
        .U32(REALM_ACCOUNT_FEATURE_TOTAL)
        .SendOn(conn);
    // The count 1 below is the number of words in this array; the two must change together.
    const uint32_t flags[] = {REALM_ACCOUNT_FLAGS};
    CGcRecord(ACCOUNT_MSG_FLAGS).Counted(1, flags, sizeof flags, FLAG_WORDS_MAX * 4).SendOn(conn);

    // The list arrives in ascending unlock order and counts once committed.
    for (uint32_t unlock = 0; unlock < REALM_ACCOUNT_UNLOCKS; ++unlock) {
        // Stays empty when the unlock has no modifiers, and stops at the terminator or at 64
        // words, which keeps the padding below from wrapping under zero.
        std::vector<uint32_t> code;
        for (const uint32_t* word = ConstItemPvpGetUnlock(unlock)->modifiers;
             word && *word != ITEM_CODE_TERMINATOR && code.size() < UNLOCK_CODE_WORDS_MAX; ++word)
            code.push_back(*word);
        CGcRecord record(ACCOUNT_MSG_UNLOCK_STAGE);
        record.U32(unlock).U32(uint32_t(code.size()));
        for (uint32_t word : code)
            record.U32(word);
        // Fills the code up to 64 words whatever its count: 3 words are followed by 61 * 4 = 244
        // zero bytes.
        record.Zeros(uint32_t(UNLOCK_CODE_WORDS_MAX - code.size()) * 4);
        record.SendOn(conn);
    }
    CGcRecord(ACCOUNT_MSG_UNLOCK_COMMIT).SendOn(conn);

    CBitArray skills;
    for (uint32_t skill : ProfessionSkills()) {
        // Keeps the bits within the message's 128 words: id 4095 falls in word 127 and passes,
        // 4096 would need word 128 and is left out.
        if (RealmAccountSkillUnlocked(skill) && skill / 32 < SKILL_WORDS_MAX)
            skills.BitSet(skill);
    }
    CGcRecord(ACCOUNT_MSG_SKILLS)
        .Counted(skills.Count(), skills.Ptr(), uint32_t(skills.Bytes()), SKILL_WORDS_MAX * 4)
        .SendOn(conn);
}

// Sends the skill that entering left out of the list; with no such skill nothing is sent.
void RealmAccountFeaturesRoundDone(CGcChannelConn& conn) {
    if (const uint32_t skill = RealmAccountRoundSkill())
        CGcRecord(ACCOUNT_MSG_SKILL_SET).U32(skill).U32(0).SendOn(conn);
}
