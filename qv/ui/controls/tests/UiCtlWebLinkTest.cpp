// The web link's addresses and tooltip, its click, the selection ring's angle and the mission
// thumbnail's picture.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/services/Url.h"
#include "base/services/tests/support/UrlShellDouble.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// Checks the web link from its address building up to its click, then two small helpers, the
// selection ring's angle and the mission picture's file. Expected wiki addresses come from
// UrlBuild itself, so the cases pin down the page name and not the host. The click tests run with
// a shell double installed, and the opened pages arrive through the listener as UI_MSG_URL_OPEN
// messages.
std::string WikiPage(const char* page) {
    char url[256];
    UrlBuild(URL_ID_WIKI, page, sizeof url, url);
    return url;
}

// The buffer starts uninitialised, so UiCtlWebLinkGetUrl has to write a terminated string for each
// page given here.
std::string PageUrl(UiWebLinkPage page) {
    char url[UI_WEBLINK_URL_CHARS];
    UiCtlWebLinkGetUrl(page, url);
    return url;
}

// The first mission whose type is (or is not) the explorable one.
uint32_t FindMission(bool explorable) {
    // The search starts at 1 because mission 0 is the special case that shows the default picture.
    // If nothing matches, the failure is recorded without ending the test, and the caller goes on
    // with id 1.
    for (uint32_t id = 1; id < MISSIONS; ++id)
        if ((ConstMissionGetClientData(id)->type == 2) == explorable)
            return id;
    ADD_FAILURE() << "no such mission";
    return 1;
}

TEST(UiCtlWebLink, EachKindOfPageBuildsItsWikiAddress) {
    // The language is set before the table is built, since WikiPage makes the expected addresses
    // at that moment and both sides must use the same language.
    UrlSetLanguage(0);
    const uint32_t explorable = FindMission(true), mission = FindMission(false);
    struct Case {
        UiWebLinkPage page;
        std::string want;
    };
    const Case cases[] = {
        {{UI_WEBLINK_TYPE_CHALLENGE, 7, u"", 0}, WikiPage("Game_link:Quest_7")},
        {{UI_WEBLINK_TYPE_SKILL, 3432, u"", 0}, WikiPage("Game_link:Skill_3432")},
        {{UI_WEBLINK_TYPE_PROFESSION, 10, u"", 0}, WikiPage("Game_link:Skills_for_profession_10")},
        // An outpost names the outpost whatever the map is; a game map its kind.
        {{UI_WEBLINK_TYPE_MISSION, explorable, u"", 0},
         WikiPage(("Game_link:Outpost_" + std::to_string(explorable)).c_str())},
        {{UI_WEBLINK_TYPE_MISSION, explorable, u"", 1},
         WikiPage(("Game_link:Explorable_" + std::to_string(explorable)).c_str())},
        {{UI_WEBLINK_TYPE_MISSION, mission, u"", 1},
         WikiPage(("Game_link:Mission_" + std::to_string(mission)).c_str())},
        // Spaces become '_' and the rest is escaped as UTF-8 bytes.
        {{UI_WEBLINK_TYPE_GUILD, 0, u"Red Fox \u00e4&", 0}, WikiPage("Guild:Red_Fox_%C3%A4%26")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(PageUrl(c.page), c.want);
    }
    char download[256];
    // For this type the page's id is itself a URL id, so the expectation comes from UrlGet and not
    // from the wiki builder.
    UrlGet(4, sizeof download, download);
    EXPECT_EQ(PageUrl({UI_WEBLINK_TYPE_URL, 4, u"", 0}), download);
}

TEST(UiCtlWebLink, TheTipDropsTheSchemeAndShowsOnlyTheWikisHost) {
    struct Case {
        const char* url;
        const char* want;
    };
    // The upper-case HTTP case shows that the scheme is matched without regard to case. The www
    // addresses keep their path, the wiki address is cut after its host, and a scheme other than
    // http or https stays in the text.
    for (const Case& c :
         {Case{"HTTP://www.quelvane.example/download", "www.quelvane.example/download"},
          Case{"https://www.quelvane.example/terms", "www.quelvane.example/terms"},
          Case{"https://wiki.quelvane.example/Guild:Red_Fox", "wiki.quelvane.example"},
          Case{"ftp://files.example/a", "ftp://files.example/a"}}) {
        SCOPED_TRACE(c.url);
        char shown[UI_WEBLINK_URL_CHARS];
        UiCtlWebLinkTipText(c.url, shown);
        EXPECT_STREQ(shown, c.want);
    }
}

class UiCtlWebLinkTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        UrlSetLanguage(0);
        UrlShellDoubleInstall();
    }
    // The click test removes the double in its own body, so this removal can be the second one and
    // has to tolerate that.
    void TearDown() override {
        UrlShellDoubleRemove();
        UiCtlTest::TearDown();
    }
};

TEST_F(UiCtlWebLinkTest, AClickOpensTheLastChosenPage) {
    std::vector<std::string>& urls = UiCtlTestListenForUrls();
    // The mapping must exist before the text is set, because the fixture decodes at once.
    CFrameFakeDecoder::Map(TextEncode(5), u"Skill page");
    const FrameId link = FrameCreate(m_parent, 0, 4, UiCtlWebLinkProc, nullptr, nullptr);
    FrameMsgSend(link, UI_WEBLINK_MSG_SET_TEXT, const_cast<char16_t*>(TextEncode(5)), nullptr);
    const FrameId text = FrameGetChild(link, 0);
    FrameMsgSend(text, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);   // no page yet: nothing opens
    EXPECT_FALSE(FrameHasTip(link));
    // The skill message replaces the guild page, so the single click below must report only
    // Skill_12.
    FrameMsgSend(link, UI_WEBLINK_MSG_GUILD, const_cast<char16_t*>(u"Red Fox"), nullptr);
    FrameMsgSend(link, UI_WEBLINK_MSG_SKILL, FrameMsgWord(12), nullptr);
    EXPECT_TRUE(FrameHasTip(link));
    uint32_t available = 0;
    FrameMsgSend(link, UI_WEBLINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(available, 1u);
    FrameMsgSend(text, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(urls, std::vector<std::string>{WikiPage("Game_link:Skill_12")});

    TArray<char16_t> shown;
    FrameMsgSend(link, UI_WEBLINK_MSG_GET_TEXT, nullptr, &shown);
    EXPECT_EQ(std::u16string(shown.Ptr()), u"Skill page");

    // Where nothing can open web pages a link has no page to offer, and its click opens none.
    UrlShellDoubleRemove();
    // Emptying the list drops the page opened above, so the last check sees only what the second
    // link's click does.
    urls.clear();
    const FrameId dead = FrameCreate(m_parent, 0, 5, UiCtlWebLinkProc, nullptr, nullptr);
    FrameMsgSend(dead, UI_WEBLINK_MSG_SKILL, FrameMsgWord(12), nullptr);
    // The variable still holds 1 from the first link, so reading 0 proves that this link wrote an
    // answer.
    FrameMsgSend(dead, UI_WEBLINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(available, 0u);
    FrameMsgSend(FrameGetChild(dead, 0), CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(urls.empty());
}

TEST_F(UiCtlWebLinkTest, AnEmptyGuildNameIsRefused) {
    const FrameId link = FrameCreate(m_parent, 0, 4, UiCtlWebLinkProc, nullptr, nullptr);
    EXPECT_DEATH(FrameMsgSend(link, UI_WEBLINK_MSG_GUILD, const_cast<char16_t*>(u""), nullptr),
                 "guildName");
}

TEST(UiCtlAnimSelection, TheAngleStaysWithinOneTurn) {
    struct Case {
        float angle, speed, elapsed, want;
    };
    // The result is angle + speed * elapsed, wrapped into [0, 1): 0.9 + 0.5 * 0.4 = 1.1 gives 0.1,
    // and 0.5 - 1.75 = -1.25 gives 0.75. A want of -1 asks for the range check alone: after about
    // two million turns a float moves in steps of 0.125, too coarse for the tolerance below.
    for (const Case& c : {Case{0.9f, 0.5f, 0.4f, 0.1f}, Case{0, 0.5f, 2, 0},
                          Case{0.25f, 0.2f, 1e7f, -1}, Case{0.5f, 0.5f, -3.5f, 0.75f}}) {
        SCOPED_TRACE(c.elapsed);
        const float angle = UiCtlAnimSelectionAdvance(c.angle, c.speed, c.elapsed);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 1.0f);
        if (c.want >= 0) {
            EXPECT_NEAR(angle, c.want, 1e-5f);
        }
    }
}

TEST(UiCtlMissionImage, MissionZeroShowsTheDefaultPicture) {
    EXPECT_EQ(UiCtlMissionImageFileId(0), UI_ART_MISSION_THUMB_DEFAULT);
    const uint32_t mission = FindMission(false);
    EXPECT_EQ(UiCtlMissionImageFileId(mission), ConstMissionGetClientData(mission)->fileId);
    // MISSIONS is one past the last valid id, so it is the smallest value that must be refused.
    EXPECT_DEATH(UiCtlMissionImageFileId(MISSIONS), "missionId < MISSIONS");
}

}   // namespace
