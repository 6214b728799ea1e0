// The skill windows' forms: the skill card with its icon at the left, the name across the top, the
// four cost statistics in a row under it and the description filling the rest; the tagged card
// narrows the name for the tag at its right.
#include "tools/ini/IniWriter.h"

const std::vector<CIniForm>& IniSkillForms() {
    static const std::vector<CIniForm> s_forms = {
        {u"GmCtlSkList-Description-NoTag",
         300,
         120,
         {
             {u"ImgIcon", 4, 4, 56, 56, u"LT"},
             {u"TxtName", 66, 4, 230, 20, u"LRT"},
             {u"TxtTag", 220, 4, 76, 20, u"RT"},
             {u"SkillStat2", 66, 28, 54, 18, u"LT"},
             {u"SkillStat3", 122, 28, 54, 18, u"LT"},
             {u"SkillStat4", 178, 28, 54, 18, u"LT"},
             {u"SkillStat1", 234, 28, 54, 18, u"LT"},
             {u"TxtDesc", 66, 50, 230, 66, u"LRTB"},
         }},
        {u"GmCtlSkList-Description-Tag",
         300,
         120,
         {
             {u"ImgIcon", 4, 4, 56, 56, u"LT"},
             {u"TxtName", 66, 4, 150, 20, u"LRT"},
             {u"TxtTag", 220, 4, 76, 20, u"RT"},
             {u"SkillStat2", 66, 28, 54, 18, u"LT"},
             {u"SkillStat3", 122, 28, 54, 18, u"LT"},
             {u"SkillStat4", 178, 28, 54, 18, u"LT"},
             {u"SkillStat1", 234, 28, 54, 18, u"LT"},
             {u"TxtDesc", 66, 50, 230, 66, u"LRTB"},
         }},
    };
    return s_forms;
}
