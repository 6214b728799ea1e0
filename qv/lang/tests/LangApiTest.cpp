// The language unit: the menu order by system language, the fallback to the system language
// and the name texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/lang/LangApi.h"

namespace {

// Each test picks the user's locale through LC_ALL and leaves the locale and the menu order as
// it found them.
class LangSystem : public testing::Test {
protected:
    void SetUp() override {
        const char* all = getenv("LC_ALL");
        m_hadAll = all != nullptr;
        m_all = all ? all : "";
    }
    void TearDown() override {
        if (m_hadAll)
            setenv("LC_ALL", m_all.c_str(), 1);
        else
            unsetenv("LC_ALL");
        LangEnumBuild();
    }
    static void UseLocale(const char* locale) { setenv("LC_ALL", locale, 1); }
    static std::vector<uint32_t> MenuOrder() {
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < LangGetCount(); ++i)
            order.push_back(LangEnum(i));
        return order;
    }

private:
    bool m_hadAll = false;
    std::string m_all;
};

}   // namespace

TEST_F(LangSystem, MenuOrderPutsTheSystemLanguageFirst) {
    struct Case {
        const char* locale;
        std::vector<uint32_t> order;
    };
    for (const Case& c : {
             Case{"ru_RU.UTF-8", {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17}},
             Case{"de_DE.UTF-8", {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17}},
             Case{"en_US.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
             // Not one of ours: the system reports English, which is also the fallback.
             Case{"nl_NL.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
         }) {
        SCOPED_TRACE(c.locale);
        UseLocale(c.locale);
        LangEnumBuild();
        EXPECT_EQ(MenuOrder(), c.order);
    }
    EXPECT_EQ(LangGetCount(), 12u);
}

TEST_F(LangSystem, DefaultFallsBackToAValidSystemLanguageThenEnglish) {
    struct Case {
        const char* locale;
        uint32_t language;
        uint32_t want;
    };
    for (const Case& c : {
             Case{"de_DE.UTF-8", 8, 3},   // Japanese has no voices: German system
             Case{"ja_JP.UTF-8", 8, 0},   // nor has the Japanese system's language
             Case{"ja_JP.UTF-8", 2, 2},   // a valid language stays
             Case{"zh_CN.UTF-8", 6, 7},   // simplified Chinese has voices, traditional none
             Case{"pl_PL.UTF-8", 17, 0},
         }) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.language);
        UseLocale(c.locale);
        EXPECT_EQ(LangGetDefault(c.language), c.want);
    }
}

TEST(LangRules, ValidityAndNameTexts) {
    struct Case {
        uint32_t language;
        uint32_t valid;
        uint32_t name;
        uint32_t name2;
    };
    for (const Case& c : {
             Case{0, 1, 2563, 57796},
             Case{1, 1, 2564, 57797},
             Case{2, 1, 2565, 57798},
             Case{3, 1, 2566, 57799},
             Case{4, 1, 2567, 57800},
             Case{5, 1, 2568, 57801},
             Case{6, 0, 2569, 57802},
             Case{7, 1, 2570, 57803},
             Case{8, 0, 57795, 57804},
             Case{9, 0, 44179, 57805},
             Case{10, 0, 58781, 58782},
             Case{17, 0, 2572, 57806},
             Case{11, 0, 100298, 100298},
             Case{16, 0, 100298, 100298},
             Case{18, 0, 100298, 100298},
             Case{0xffffffff, 0, 100298, 100298},
         }) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(LangIsValid(c.language), c.valid);
        // Texts exist in every language but Simplified Chinese.
        EXPECT_EQ(LangIsSupported(c.language), c.language != 7 ? 1u : 0u);
        EXPECT_EQ(LangGetNameTextId(c.language), c.name);
        EXPECT_EQ(LangGetNameTextId2(c.language), c.name2);
    }
}

TEST(LangRulesDeathTest, EnumBeyondTheListAsserts) {
    EXPECT_DEATH((void)LangEnum(12), "index < arrsize\\(s_langEnumLUT\\)");
}
