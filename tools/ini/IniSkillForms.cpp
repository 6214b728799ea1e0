// The skill windows' forms: the skill card with its icon at the left, the name across the top, the
// four cost statistics in a row under it and the description filling the rest; the tagged card
// narrows the name for the tag at its right.
#include "tools/ini/IniWriter.h"

namespace {

CIniForm SkillCardForm(const char16_t* name, int32_t nameWidth) {
    return {name,
            300,
            120,
            {
                {u"ImgIcon", 4, 4, 56, 56, u"LT"},
                {u"TxtName", 66, 4, nameWidth, 20, u"LRT"},
                {u"TxtTag", 220, 4, 76, 20, u"RT"},
                {u"SkillStat2", 66, 28, 54, 18, u"LT"},
                {u"SkillStat3", 122, 28, 54, 18, u"LT"},
                {u"SkillStat4", 178, 28, 54, 18, u"LT"},
                {u"SkillStat1", 234, 28, 54, 18, u"LT"},
                {u"TxtDesc", 66, 50, 230, 66, u"LRTB"},
            }};
}

}   // namespace

const std::vector<CIniForm>& IniSkillForms() {
    static const std::vector<CIniForm> s_forms = {
        SkillCardForm(u"GmCtlSkList-Description-NoTag", 230),
        SkillCardForm(u"GmCtlSkList-Description-Tag", 150),
    };
    return s_forms;
}
