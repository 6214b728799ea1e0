// The text languages: which ids each use may take by UI state, installed and account territory
// and game-master rights; what a change, an override and the toggle key reach; the display
// default and the string files of every language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/os/win32/install/tests/InstallStub.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "base/services/Url.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/text/Text.h"
#include "engine/text/TextInt.h"
#include "platform/stub/Stub.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/pref/Pref.h"
#include "qv/pref/tests/PrefAccountTestUtil.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiLang.h"

namespace {

constexpr uint32_t STATE_LOGIN = 1;
constexpr uint32_t STATE_LOGIN_AGAIN = 10;
constexpr uint32_t STATE_STORE = 6;
constexpr uint32_t STATE_GAME = 8;

// A preference store, a mission client context, an emulated registry and a fresh language
// state; the locale is English unless a test says otherwise.
class UiLangTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        const char* all = getenv("LC_ALL");
        m_hadAll = all != nullptr;
        m_all = all ? all : "";
        m_account.StartStore();
        m_previousMission = PropGet(PROP_SLOT_MISSION);
        m_mission = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_mission);
        InstallStubReset();
        UiLanguageTestReset();
        SetUiState(STATE_GAME);
        SetAccountTerritory(0);
        s_fontSets.clear();
        m_listener = FrameCreate(FRAME_ID_ROOT, 0, 0, FontSetListener, nullptr, nullptr);
        FrameMsgRegister(m_listener, FRAME_MSG_FONT_SET);
        FrameMsgRegister(m_listener, UI_MSG_GET_STATE);
        StubTakeCalls();
    }
    void TearDown() override {
        UiLanguageTestReset();
        SetUiState(0);
        PropSet(PROP_SLOT_MISSION, m_previousMission);
        MissionCliContextDestroy(m_mission);
        m_account.StopStore();
        if (m_hadAll)
            setenv("LC_ALL", m_all.c_str(), 1);
        else
            unsetenv("LC_ALL");
        FrameTest::TearDown();
    }

    // What the frames heard of the language: "FrameSetFontSet(language, flag)" per message 64.
    // It also answers the interface state, as the Game frame does.
    static uint32_t FontSetListener(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == UI_MSG_GET_STATE)
            *static_cast<uint32_t*>(out) = s_uiState;
        if (hdr->msgId == FRAME_MSG_FONT_SET) {
            const auto* msg = static_cast<const FrameMsgFontSet*>(payload);
            s_fontSets.push_back("FrameSetFontSet(" + std::to_string(msg->fontSet) + ", " +
                                 std::to_string(msg->flag) + ")");
        }
        return FrameDefProc(hdr, payload, out);
    }
    static std::vector<std::string> TakeFontSets() { return std::exchange(s_fontSets, {}); }
    static inline std::vector<std::string> s_fontSets;
    static inline uint32_t s_uiState = 0;
    static void SetUiState(uint32_t state) { s_uiState = state; }
    FrameId m_listener = 0;

    void SetAccountTerritory(uint32_t territory) { m_account.SetTerritory(territory); }
    static void SetGameMaster(bool on) {
        uint32_t& flags = MissionCliCtx().playerFlags;
        flags = on ? flags | MISSION_PLAYER_GAME_MASTER : flags & ~MISSION_PLAYER_GAME_MASTER;
    }
    // The ids 0..17 that the use accepts now, and the reason of each refusal.
    static std::vector<uint32_t> Allowed(uint32_t use, std::vector<uint32_t>* reasons = nullptr) {
        std::vector<uint32_t> allowed;
        for (uint32_t language = 0; language < 18; ++language) {
            uint32_t reason = 99;
            uint32_t ok = UiLanguageValidate(language, use, &reason);
            if (ok) {
                EXPECT_EQ(reason, 0u) << "language " << language;
                allowed.push_back(language);
            }
            if (reasons)
                reasons->push_back(ok ? 0 : reason);
        }
        return allowed;
    }

    CPrefTestAccount m_account;
    // A language change writes the mission client's manifest cache into the default archive.
    CTestDefaultArchive m_archive;

private:
    void* m_previousMission = nullptr;
    void* m_mission = nullptr;
    bool m_hadAll = false;
    std::string m_all;
};

}   // namespace

TEST_F(UiLangTest, InstalledTerritoryFiveAtLoginLeavesOnlyLanguageSeven) {
    SetAccountTerritory(2);   // not known at login: the installed copy alone decides
    for (auto [state, territory] : {std::pair{STATE_LOGIN, 5}, {STATE_LOGIN_AGAIN, 6}}) {
        SCOPED_TRACE(testing::Message() << "state " << state << " territory " << territory);
        SetUiState(state);
        InstallStubSetTerritory(territory);
        // The text use refuses every id but 7 on the territory's rule, silently (reason 0); 7
        // is still no text language of ours.
        std::vector<uint32_t> reasons;
        EXPECT_EQ(Allowed(UI_LANGUAGE_USE_TEXT, &reasons), std::vector<uint32_t>{});
        for (uint32_t language = 0; language < 18; ++language)
            EXPECT_EQ(reasons[language], language == 7 ? 2u : 0u) << language;
        EXPECT_EQ(Allowed(UI_LANGUAGE_USE_SECOND), (std::vector<uint32_t>{0, 7}));
    }

    // Any other installed territory, or none, allows every id the use knows.
    for (int32_t territory : {0, 2, -1}) {
        SCOPED_TRACE(territory);
        InstallStubSetTerritory(territory);
        EXPECT_EQ(
            Allowed(UI_LANGUAGE_USE_TEXT),
            (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
        EXPECT_EQ(Allowed(UI_LANGUAGE_USE_SECOND), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7}));
    }
}

TEST_F(UiLangTest, StoreAndAccountTerritoryRefuseWithTheirReasons) {
    struct Case {
        uint32_t state;
        uint32_t accountTerritory;
        bool gameMaster;
        uint32_t language;
        uint32_t use;
        uint32_t reason;   // 0: allowed
    };
    for (const Case& c : {
             Case{STATE_STORE, 2, false, 6, 0, 3},   // the store shows no traditional Chinese
             Case{STATE_STORE, 2, false, 11, 0, 3}, Case{STATE_STORE, 2, false, 10, 0, 0},
             Case{STATE_GAME, 2, false, 6, 0, 0},   // elsewhere the same account may use it
             Case{STATE_GAME, 2, false, 7, 1, 1},   // 7 is for territories 5 and 6 only
             Case{STATE_GAME, 2, false, 7, 0, 2},   // and never a text language
             Case{STATE_GAME, 5, false, 7, 1, 0}, Case{STATE_GAME, 6, false, 0, 1, 0},
             Case{STATE_GAME, 5, false, 0, 0, 4}, Case{STATE_GAME, 6, false, 3, 1, 4},
             Case{STATE_STORE, 5, false, 6, 0, 3},   // the store's rule comes first
             Case{STATE_GAME, 5, true, 3, 0, 0},     // a game master may use every id
             Case{STATE_STORE, 2, true, 6, 0, 0}, Case{STATE_GAME, 2, true, 7, 1, 0},
             Case{STATE_GAME, 2, true, 7, 0, 2}, Case{STATE_GAME, 2, false, 8, 1, 2},   // no voices
             Case{STATE_GAME, 2, false, 3, 2, 2},   // no such use
             Case{STATE_GAME, 2, true, 18, 0, 2},   // no such language
         }) {
        SCOPED_TRACE(testing::Message()
                     << "state " << c.state << " territory " << c.accountTerritory << " gm "
                     << c.gameMaster << " language " << c.language << " use " << c.use);
        SetUiState(c.state);
        SetAccountTerritory(c.accountTerritory);
        SetGameMaster(c.gameMaster);
        uint32_t reason = 99;
        EXPECT_EQ(UiLanguageValidate(c.language, c.use, &reason), c.reason == 0 ? 1u : 0u);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(UiLanguageValidate(c.language, c.use, nullptr), c.reason == 0 ? 1u : 0u);
    }
}

TEST_F(UiLangTest, GameMasterSelectsAnySupportedText) {
    SetAccountTerritory(5);
    EXPECT_EQ(UiLanguageSelect(3, UI_LANGUAGE_USE_TEXT), 0u);
    SetGameMaster(true);
    for (uint32_t language : {3u, 10u, 17u, 6u}) {
        EXPECT_EQ(UiLanguageSelect(language, UI_LANGUAGE_USE_TEXT), 1u) << language;
        EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), int32_t(language));
    }
    EXPECT_EQ(UiLanguageSelect(7, UI_LANGUAGE_USE_TEXT), 0u);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), 6);
}

TEST_F(UiLangTest, ChoosingTheTextLanguageReachesEveryPartOnce) {
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), -1);
    // The first choice reaches everything, English too.
    for (uint32_t language : {0u, 3u}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(UiLanguageSelect(language, UI_LANGUAGE_USE_TEXT), 1u);
        EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), int32_t(language));
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), int32_t(language));
        EXPECT_EQ(PrefGetValue(10), language);
        EXPECT_EQ(TextGetLanguage(), language);
        EXPECT_EQ(GcAuthGetLanguage(), language);
        EXPECT_EQ(UrlGetLanguage(), int32_t(language));
        EXPECT_EQ(TakeFontSets(),
                  std::vector<std::string>{"FrameSetFontSet(" + std::to_string(language) + ", 0)"});
    }
    UiLanguageSet(3, UI_LANGUAGE_USE_TEXT);   // unchanged: nothing to tell
    EXPECT_TRUE(TakeFontSets().empty());

    EXPECT_EQ(UiLanguageSelect(5, UI_LANGUAGE_USE_SECOND), 1u);
    EXPECT_EQ(PrefGetValue(11), 5u);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND), 5);
    EXPECT_EQ(TextGetLanguage(), 3u);   // the second language is no text language
    EXPECT_TRUE(TakeFontSets().empty());
}

TEST_F(UiLangTest, ToggleKeyShowsEnglishAndItsReleaseTheChosenLanguage) {
    ASSERT_EQ(UiLanguageSelect(2, UI_LANGUAGE_USE_TEXT), 1u);
    TakeFontSets();
    UiLanguageToggleDefault();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 0);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), 2);
    EXPECT_EQ(TextGetLanguage(), 0u);
    EXPECT_EQ(PrefGetValue(10), 2u);   // a temporary switch is not stored
    UiLanguageRestore();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 2);
    EXPECT_EQ(TextGetLanguage(), 2u);
    EXPECT_EQ(TakeFontSets(),
              (std::vector<std::string>{"FrameSetFontSet(0, 1)", "FrameSetFontSet(2, 1)"}));
    UiLanguageRestore();   // no override: nothing
    EXPECT_TRUE(TakeFontSets().empty());

    // With English chosen the key shows the display default, the system's language.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_EQ(UiLanguageSelect(0, UI_LANGUAGE_USE_TEXT), 1u);
    TakeFontSets();
    UiLanguageToggleDefault();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 3);
    EXPECT_EQ(TextGetLanguage(), 3u);
    UiLanguageRestore();
    EXPECT_EQ(TakeFontSets(),
              (std::vector<std::string>{"FrameSetFontSet(3, 1)", "FrameSetFontSet(0, 1)"}));
}

TEST_F(UiLangTest, OverrideTakesTheAlternateWhenThePrimaryIsInEffect) {
    ASSERT_EQ(UiLanguageSelect(3, UI_LANGUAGE_USE_TEXT), 1u);
    ASSERT_EQ(UiLanguageSelect(3, UI_LANGUAGE_USE_SECOND), 1u);
    TakeFontSets();
    EXPECT_EQ(UiLanguageSetOverride(3, 4, UI_LANGUAGE_USE_TEXT), 1u);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 4);
    EXPECT_EQ(UiLanguageSetOverride(4, 4, UI_LANGUAGE_USE_TEXT), 0u);   // already in effect
    SetAccountTerritory(2);
    EXPECT_EQ(UiLanguageSetOverride(7, 7, UI_LANGUAGE_USE_SECOND), 0u);   // refused
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_SECOND), 3);
    EXPECT_EQ(UiLanguageSetOverride(2, 2, UI_LANGUAGE_USE_SECOND), 1u);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_SECOND), 2);
    EXPECT_EQ(TakeFontSets(), std::vector<std::string>{"FrameSetFontSet(4, 1)"});
    // Choosing again drops the use's override.
    UiLanguageSet(5, UI_LANGUAGE_USE_SECOND);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_SECOND), 5);
    UiLanguageRestore();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 3);
}

TEST_F(UiLangTest, DisplayDefaultAndResetFollowTheSystemWithinWhatIsAllowed) {
    struct Case {
        const char* locale;
        uint32_t accountTerritory;
        uint32_t display;
        uint32_t second;
    };
    for (const Case& c : {
             Case{"de_DE.UTF-8", 0, 3, 3},
             Case{"ja_JP.UTF-8", 0, 8, 0},   // no Japanese voices: the system's fallback, 0
             Case{"ru_RU.UTF-8", 0, 10, 0},
             Case{"zh_CN.UTF-8", 0, 0, 0},   // no simplified Chinese texts: the first allowed
             Case{"zh_CN.UTF-8", 5, 7, 7},   // nothing allowed: the system's language anyway
         }) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        SetAccountTerritory(c.accountTerritory);
        UiLanguageTestReset();
        EXPECT_EQ(UiLanguageGetDisplayDefault(), c.display);
        if (c.display == 7)
            continue;   // 7 is no text language: choosing it would end in an assertion
        UiLanguageResetDefault();
        EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), int32_t(c.display));
        EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND), int32_t(c.second));
        EXPECT_EQ(PrefGetValue(11), c.second);
    }
}

TEST_F(UiLangTest, StringFilesOfEveryLanguageAreRegistered) {
    TextTestResetContext();
    UiLanguageRegisterStringFiles();
    // A second registration of any language is the text system's assertion.
    for (uint32_t language : {0u, 17u})
        EXPECT_DEATH(
            {
                const char16_t* none[] = {u"x"};
                TextSetLanguageFiles(language, 1, none);
            },
            "m_fileArray\\[language\\]");
    TextTestResetContext();
}

using UiLangDeathTest = UiLangTest;

TEST_F(UiLangDeathTest, IdsAndUsesOutOfRangeAssert) {
    EXPECT_DEATH(UiLanguageSet(18, 0), "ValidateLanguage");
    EXPECT_DEATH(UiLanguageSet(3, 2), "\\(unsigned\\)use < LANGUAGE_USES");
    EXPECT_DEATH((void)UiLanguageGetChosen(2), "\\(unsigned\\)use < LANGUAGE_USES");
    EXPECT_DEATH((void)UiLanguageSetOverride(0, 18, 0), "ValidateLanguage");
}
