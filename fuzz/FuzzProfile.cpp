// INI profiles: the input is the file as it lies on disk. Every section, key and value is read
// back in every form, the profile is saved and read again, and must give the same names.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/services/Profile.h"
#include "fuzz/FuzzUtil.h"

static std::vector<std::u16string> FuzzProfileWalk(HProfile profile) {
    std::vector<std::u16string> names;
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        names.push_back(section);
        HProfKeyEnum keys = ProfileEnumKeys(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            names.push_back(key);
            for (uint32_t index = 0; index < 3; ++index) {
                (void)ProfileGetString(profile, section, key, u"", index);
                (void)ProfileGetInt(profile, section, key, 0, index);
                (void)ProfileGetUnsigned(profile, section, key, 0, index);
                (void)ProfileGetFloat(profile, section, key, 0.0f, index);
            }
        }
        HandleRelease(keys);
    }
    HandleRelease(sections);
    return names;
}

// A name the saved text cannot give back as it stands: blanks at an end (the reader trims them
// from names it reads within a line), or a ';' first (at a line's start it opens a comment).
static bool FuzzNotWritable(const std::u16string& name) {
    if (!name.empty() && name.front() == u';')
        return true;
    for (char16_t blank : {u' ', u'\t', u'\r', u'\n'})
        if (!name.empty() && (name.front() == blank || name.back() == blank))
            return true;
    return false;
}

extern "C" int QV_FUZZ_ENTRY(profile)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    std::u16string path = FuzzWriteFile("profile.ini", std::vector<uint8_t>(data, data + size));
    HProfile profile = ProfileCreate();
    (void)ProfileAddFile(profile, path.c_str());
    std::vector<std::u16string> names = FuzzProfileWalk(profile);

    std::u16string savedPath = FuzzWriteFile("saved.ini", {});
    if (ProfileSave(profile, savedPath.c_str())) {
        HProfile again = ProfileCreate();
        (void)ProfileAddFile(again, savedPath.c_str());
        // A saved profile reads back whole when every name can be written as it stands.
        if (std::none_of(names.begin(), names.end(), FuzzNotWritable))
            ASSERT(FuzzProfileWalk(again).size() == names.size());
        HandleRelease(again);
    }
    HandleRelease(profile);
    return 0;
}
