// The writer's files read back through the client's own profile reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/services/Profile.h"
#include "base/testing/Testing.h"
#include "tools/ini/IniWriter.h"

namespace {

// The bytes as a profile that the reader parsed from a file.
class CReadBack {
public:
    // ProfileAddFile takes a path, so the bytes go through a scratch file first. The check is an
    // EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor; after a failure the test runs on.
    explicit CReadBack(const std::vector<uint8_t>& bytes) {
        m_dir.Write("test.ini", bytes);
        m_profile = ProfileCreate();
        EXPECT_EQ(ProfileAddFile(m_profile, m_dir.Path("test.ini").c_str()), 1);
    }
    // The body runs before the members are destroyed, so the profile is released while the scratch
    // directory still exists.
    ~CReadBack() { HandleRelease(m_profile); }

    std::u16string Get(const char16_t* section, const char16_t* key, uint32_t index) {
        return ProfileGetString(m_profile, section, key, u"<none>", index);
    }

    // Copies each name into a string, so that the list does not depend on the enumeration handle,
    // which is released before the return.
    std::vector<std::u16string> Sections() {
        std::vector<std::u16string> names;
        HProfSectionEnum sections = ProfileEnumSections(m_profile);
        while (const char16_t* name = ProfileSectionEnumNext(sections))
            names.push_back(name);
        HandleRelease(sections);
        return names;
    }

private:
    CTestScratch m_dir;
    HProfile m_profile = nullptr;
};

}   // namespace

// All the values share one key, so a missing quote would also shift what follows: "a,b" written
// bare would read as "a" at index 1 and "b" at index 2, where " leading" belongs.
TEST(IniWriter, ValuesReadBackUnchanged) {
    const std::vector<std::u16string> values = {
        u"plain", u"a,b",          u" leading",    u"trailing\t",    u"semi;colon",
        u"x ;y",  u"two\r\nlines", u"inner space", u"\u00e9t\u00e9",
    };
    CIniWriter writer;
    ASSERT_TRUE(writer.Add(u"Section", u"Key", values));
    // Written as Other Key=1,,3. The empty middle value must still take up a place, so that "3"
    // stays at index 2. The name also shows that a blank inside a key is accepted.
    ASSERT_TRUE(writer.Add(u"Section", u"Other Key", {u"1", u"", u"3"}));
    ASSERT_TRUE(writer.Add(u"Second", u"Key", {u"second"}));
    CReadBack profile(writer.Bytes());
    for (uint32_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // The reader drops a CR inside quotes; the rest comes back as written.
        std::u16string want = values[i] == u"two\r\nlines" ? u"two\nlines" : values[i];
        EXPECT_EQ(profile.Get(u"Section", u"Key", i), want);
    }
    EXPECT_EQ(profile.Get(u"Section", u"Other Key", 0), u"1");
    EXPECT_EQ(profile.Get(u"Section", u"Other Key", 1), u"<none>");   // empty reads as missing
    EXPECT_EQ(profile.Get(u"Section", u"Other Key", 2), u"3");
    EXPECT_EQ(profile.Get(u"Second", u"Key", 0), u"second");
    EXPECT_EQ(profile.Sections(), (std::vector<std::u16string>{u"Section", u"Second"}));
}

// Each case tries one bad Add on a writer that already holds a good key, then reads the file back.
// This shows both that the call is refused and that the earlier content is unchanged, with no
// extra section made.
TEST(IniWriter, RefusesWhatTheReaderWouldChange) {
    struct Case {
        const char* name;
        std::u16string section, key, value;
    };
    for (const Case& c : {
             Case{"key with =", u"S", u"a=b", u"v"},
             Case{"key with ;", u"S", u"a;b", u"v"},
             Case{"key starting a section", u"S", u"[a", u"v"},
             Case{"key with outer blank", u"S", u" a", u"v"},
             Case{"empty key", u"S", u"", u"v"},
             Case{"section with ]", u"S]", u"k", u"v"},
             Case{"empty section", u"", u"k", u"v"},
             Case{"value with a quote", u"S", u"k", u"say \"hi\""},
             Case{"duplicate key in another case", u"S", u"KEY", u"v"},
         }) {
        SCOPED_TRACE(c.name);
        CIniWriter writer;
        // The duplicate case needs this key to collide with. The other cases use different key
        // names, so their refusal cannot come from the duplicate check.
        ASSERT_TRUE(writer.Add(u"S", u"key", {u"first"}));
        EXPECT_FALSE(writer.Add(c.section, c.key, {c.value}));
        CReadBack profile(writer.Bytes());
        EXPECT_EQ(profile.Get(u"S", u"key", 0), u"first");
        EXPECT_EQ(profile.Sections(), std::vector<std::u16string>{u"S"});
    }
}

// Samples the two generated files through the reader instead of comparing bytes, so a change of
// layout that reads the same does not break the test. Section order is checked as well as single
// values.
TEST(IniRealmFiles, FormsAndPhraseListReadAsTheClientReadsThem) {
    CReadBack forms(IniFormsFile());
    const std::vector<std::u16string> sections = forms.Sections();
    // An ASSERT, because the next two checks index the list and must not run on a shorter one.
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections[0], u"SCREEN");
    EXPECT_EQ(sections[1], u"UiRoot");
    for (const char16_t* form :
         {u"MatrixCard", u"ChooseAccount", u"ActDlgEula", u"Motd", u"ActCtlChangeEmail"})
        EXPECT_NE(std::find(sections.begin(), sections.end(), form), sections.end());
    // A control's key lists x, y, w and h before the anchor letters, so index 4 is the anchors,
    // index 1 the top and index 2 the width. DefSize starts with the form's width.
    EXPECT_EQ(forms.Get(u"ActDlgEula", u"BtnAccept", 4), u"RB");
    EXPECT_EQ(forms.Get(u"MatrixCard", u"DefSize", 0), u"520");
    EXPECT_EQ(forms.Get(u"DlgReconnect", u"BtnYes", 4), u"B");
    EXPECT_EQ(forms.Get(u"ActCtlLogin", u"EditPassword", 1), u"70");
    EXPECT_EQ(forms.Get(u"UiCharSelect", u"Selector", 4), u"LRB");
    EXPECT_EQ(forms.Get(u"SCREEN", u"Root", 4), u"SLRTB");
    EXPECT_EQ(forms.Get(u"UiRoot", u"DefSize", 0), u"800");
    EXPECT_EQ(forms.Get(u"UiRoot", u"Game", 2), u"800");
    EXPECT_EQ(forms.Get(u"UiPregame", u"DnStat", 4), u"RB");

    CReadBack phrases(IniPhraseListFile());
    EXPECT_EQ(phrases.Sections(), (std::vector<std::u16string>{u"ChatFilter", u"Welcome",
                                                               u"RealmHours", u"EuropeOrKorea"}));
    // The blank does not separate values: the whole text comes back at index 0.
    EXPECT_EQ(phrases.Get(u"RealmHours", u"exact", 0), u"LangEnglish LocAmerica");
    EXPECT_EQ(phrases.Get(u"Welcome", u"header", 0), u"Welcome to Lantern Moss");
    // In the filter section the phrase itself is the key and its first value is the action; "gold
    // for sale" shows a phrase with inner blanks working as a key.
    EXPECT_EQ(phrases.Get(u"ChatFilter", u"darn", 0), u"Censor");
    EXPECT_EQ(phrases.Get(u"ChatFilter", u"darn", 1), u"Word");
    EXPECT_EQ(phrases.Get(u"ChatFilter", u"gold for sale", 0), u"Suppress");
}
