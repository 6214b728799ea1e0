// The web link: a text button that opens a page of the reference wiki (or one of the program's
// numbered pages) and shows the page's address as its tooltip. Each set message chooses the kind
// of page and drops the previous one.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "base/services/Url.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiTip.h"

namespace {

constexpr uint32_t CHALLENGES = 1440;
constexpr uint32_t MISSION_TYPE_EXPLORABLE = 2;
constexpr uint32_t WEBLINK_CHILD_TEXT = 0;
constexpr uint32_t WEBLINK_TEXT_STYLE = 3;

// The tooltip: the page's address, shortened.
void UiCtlWebLinkUpdateTip(FrameId frameId, const UiWebLinkPage& page) {
    // UI_WEBLINK_TYPES stands for "no page chosen yet". The old tip is cleared and nothing is
    // built, because UiCtlWebLinkGetUrl asserts on that type and leaves the buffer unwritten.
    if (page.linkType == UI_WEBLINK_TYPES) {
        FrameClearTip(frameId);
        return;
    }
    char url[UI_WEBLINK_URL_CHARS], shown[UI_WEBLINK_URL_CHARS];
    UiCtlWebLinkGetUrl(page, url);
    UiCtlWebLinkTipText(url, shown);
    // One UTF-16 unit per UTF-8 byte is always enough room, so the byte length plus a terminator
    // bounds the converted text.
    std::u16string wide(StrLenA(shown) + 1, u'\0');
    StrFromUtf8(wide.data(), shown, unsigned(wide.size()));
    const char16_t* tip =
        TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, wide.c_str(), 0);
    // The size is passed in bytes, so the count of coded words is multiplied by the size of a
    // char16_t.
    FrameSetTip(frameId, 0, UiTipTextProc, const_cast<char16_t*>(tip),
                TextCodedWords(tip) * sizeof(char16_t));
}

// Holds the chosen page of one link. The visible text belongs to the text button child, so page
// and text are set by separate messages and neither changes the other.
class CUiWebLink : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId text = FrameCreate(ThisFrame(), FRAME_STYLE_FILL_PARENT, WEBLINK_CHILD_TEXT,
                                         CtlTextBtnProc, nullptr, nullptr);
        FrameSetTextStyle(text, WEBLINK_TEXT_STYLE);
    }
    // The tip is encoded again from the stored page. If no page has been set yet, this only clears
    // the tip.
    void OnLanguageChanged(const FrameMsgFontSet*) override {
        UiCtlWebLinkUpdateTip(ThisFrame(), m_page);
    }
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode != WEBLINK_CHILD_TEXT)
            return;
        if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICK) {
            // Both conditions are needed: a link without a page has no address to build, and a
            // link marked unavailable ignores the click. The address is built at the click from
            // the stored page rather than kept.
            if (m_pageIsAvailable && m_page.linkType != UI_WEBLINK_TYPES) {
                char url[UI_WEBLINK_URL_CHARS];
                UiCtlWebLinkGetUrl(m_page, url);
                UiOpenUrlA(url);
            }
        } else if (notify->notifyId == CTL_TEXTBTN_NOTIFY_DECODED) {
            // The child's notification stops here, so it is sent on under the link's own code,
            // with p1 unchanged, for the link's owner.
            FrameMsgNotify(ThisFrame(), UI_WEBLINK_NOTIFY_DECODED, notify->p1, 0);
        }
    }

    // Every set message replaces the whole page: the previous value goes.
    void SetLink(uint32_t type, uint32_t value, const char16_t* guild, uint32_t missionMap) {
        // The name is stored before m_page is filled, because m_page.guild points into m_guild and
        // an assignment may move its buffer. Keeping an own copy also means the caller's string
        // need not outlive the message. A null guild, as the other kinds pass, empties the name.
        m_guild = guild ? guild : u"";
        m_page = {type, value, m_guild.c_str(), missionMap};
        UiCtlWebLinkUpdateTip(ThisFrame(), m_page);
    }

    // A page that nothing can open is no page to offer.
    uint32_t m_pageIsAvailable = UrlCanOpen() ? 1 : 0;

private:
    std::u16string m_guild;
    // Starts with the "no page" type, which both the tip and the click test for before they build
    // an address.
    UiWebLinkPage m_page = {UI_WEBLINK_TYPES, 0, u"", 0};
};

FrameId LinkText(const FrameMsgHdr* hdr) {
    return FrameGetChild(hdr->frameId, WEBLINK_CHILD_TEXT);
}

}   // namespace

// Writes the page's address into url, which must hold UI_WEBLINK_URL_CHARS characters. A numbered
// page is fetched directly and returns early; the other kinds compose a wiki page name first and
// share the UrlBuild call at the end.
void UiCtlWebLinkGetUrl(const UiWebLinkPage& page, char* url) {
    char name[UI_WEBLINK_URL_CHARS];
    switch (page.linkType) {
        case UI_WEBLINK_TYPE_URL:
            UrlGet(page.value, UI_WEBLINK_URL_CHARS, url);
            ASSERT(url[0]);
            return;
        case UI_WEBLINK_TYPE_CHALLENGE:
            snprintf(name, sizeof(name), "Game_link:Quest_%u", page.value);
            break;
        case UI_WEBLINK_TYPE_GUILD: {
            // Spaces become '_', the rest is escaped as UTF-8.
            std::u16string guild = page.guild;
            // This must come before the escaping, which would otherwise see the spaces themselves.
            // "Red Fox" enters the UTF-8 conversion as "Red_Fox".
            for (char16_t& c : guild)
                if (c == u' ')
                    c = u'_';
            std::string utf8(StrUtf8Bytes(guild.c_str()), '\0');
            StrToUtf8(utf8.data(), guild.c_str(), uint32_t(utf8.size()));
            std::string escaped(UrlEscapeSize(utf8.c_str()), '\0');
            UrlEscape(escaped.data(), utf8.c_str(), uint32_t(escaped.size()));
            // The escaped name is passed as an argument, not as the format, so a percent sign in
            // it is copied as it is. snprintf cuts a name that does not fit.
            snprintf(name, sizeof(name), "Guild:%s", escaped.c_str());
            break;
        }
        // missionMap 0 selects the outpost page without looking at the mission's data. Otherwise
        // the mission's type decides: mission 12 gives Game_link:Explorable_12 when its type is 2
        // and Game_link:Mission_12 for another type.
        case UI_WEBLINK_TYPE_MISSION: {
            const char* format = "Game_link:Outpost_%u";
            if (page.missionMap != 0)
                format = ConstMissionGetClientData(page.value)->type == MISSION_TYPE_EXPLORABLE
                             ? "Game_link:Explorable_%u"
                             : "Game_link:Mission_%u";
            snprintf(name, sizeof(name), format, page.value);
            break;
        }
        case UI_WEBLINK_TYPE_SKILL:
            snprintf(name, sizeof(name), "Game_link:Skill_%u", page.value);
            break;
        case UI_WEBLINK_TYPE_PROFESSION:
            snprintf(name, sizeof(name), "Game_link:Skills_for_profession_%u", page.value);
            break;
        default:
            ASSERT_TEXT(false, "m_linkType < LINK_TYPES");
            return;
    }
    UrlBuild(URL_ID_WIKI, name, UI_WEBLINK_URL_CHARS, url);
    ASSERT(url[0]);
}

// Both buffers are UI_WEBLINK_URL_CHARS long. The wiki test further down uses the full url, since
// shown has already lost its scheme.
void UiCtlWebLinkTipText(const char* url, char* shown) {
    // The program's own pages are all secured: their scheme goes as the unsecured one does.
    const char* rest = url;
    // The comparison ignores case and covers only the scheme's own length. At most one of the two
    // can match, as they differ at the fifth character (':' against 's').
    for (const char* scheme : {"http://", "https://"}) {
        const unsigned chars = StrLenA(scheme);
        if (StrCmpIA(url, scheme, chars) == 0)
            rest = url + chars;
    }
    StrCopyA(shown, rest, UI_WEBLINK_URL_CHARS);
    // A wiki page shows only the wiki's host.
    if (UiIsWikiUrl(url)) {
        // Cutting at the first slash works only because the scheme and its two slashes are gone by
        // now: "host/wiki/Page" becomes "host". Text without a slash stays whole.
        if (char* slash = strchr(shown, '/'))
            *slash = '\0';
    }
}

// The set messages check their value and then go through SetLink, which also renews the tip. Text
// messages go straight to the child, and what is not answered here falls through to the instance
// class.
uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // Breaks instead of returning, so that the instance class handles the query too.
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 room = {ideal->availW, ideal->availH};
            // The link is as large as its text wants to be within the offered room, and has no
            // size while the child does not exist.
            const FrameId text = LinkText(hdr);
            *ideal->size = text ? FrameGetIdealSize(text, &room) : Vector2{0, 0};
            return 0;
        }
        case UI_WEBLINK_MSG_URL: {
            const uint32_t urlId = FrameMsgValue(payload);
            ASSERT_TEXT(urlId != URL_ID_NONE && urlId < URL_ID_COUNT, "urlId < URL_IDS");
            UiCtlInstanceGet<CUiWebLink>(hdr)->SetLink(UI_WEBLINK_TYPE_URL, urlId, nullptr, 0);
            return 0;
        }
        case UI_WEBLINK_MSG_QUEST: {
            const uint32_t challenge = FrameMsgValue(payload);
            // Quest numbers run from 0 to 1439; the check stands here because UiCtlWebLinkGetUrl
            // prints the number unchecked.
            ASSERT_TEXT(challenge < CHALLENGES, "challengeId < CHALLENGES");
            UiCtlInstanceGet<CUiWebLink>(hdr)->SetLink(UI_WEBLINK_TYPE_CHALLENGE, challenge,
                                                       nullptr, 0);
            return 0;
        }
        case UI_WEBLINK_MSG_GUILD: {
            const auto* guild = static_cast<const char16_t*>(payload);
            // An empty name is refused as well as a null one, since it would leave a page name
            // with nothing after "Guild:".
            ASSERT_TEXT(guild && guild[0], "guildName && *guildName");
            UiCtlInstanceGet<CUiWebLink>(hdr)->SetLink(UI_WEBLINK_TYPE_GUILD, 0, guild, 0);
            return 0;
        }
        case UI_WEBLINK_MSG_MISSION: {
            const auto* mission = static_cast<const UiWebLinkMission*>(payload);
            ASSERT_TEXT(mission->missionId < MISSIONS, "missionId < MISSIONS");
            ASSERT_TEXT(mission->mapKind < MISSION_MAPS, "missionMap < MISSION_MAPS");
            UiCtlInstanceGet<CUiWebLink>(hdr)->SetLink(UI_WEBLINK_TYPE_MISSION, mission->missionId,
                                                       nullptr, mission->mapKind);
            return 0;
        }
        case UI_WEBLINK_MSG_SKILL: {
            const uint32_t skill = FrameMsgValue(payload);
            ASSERT_TEXT(skill < CONST_SKILLS, "skillId < SKILLS");
            UiCtlInstanceGet<CUiWebLink>(hdr)->SetLink(UI_WEBLINK_TYPE_SKILL, skill, nullptr, 0);
            return 0;
        }
        case UI_WEBLINK_MSG_PROFESSION: {
            const uint32_t profession = FrameMsgValue(payload);
            ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
            UiCtlInstanceGet<CUiWebLink>(hdr)->SetLink(UI_WEBLINK_TYPE_PROFESSION, profession,
                                                       nullptr, 0);
            return 0;
        }
        case UI_WEBLINK_MSG_GET_TEXT: {
            auto* text = static_cast<TArray<char16_t>*>(out);
            ASSERT_TEXT(text, "decodedName");
            const FrameId child = LinkText(hdr);
            uint32_t length = 0;
            FrameMsgSend(child, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, &length, nullptr);
            // The array's count includes the terminator: a text of 5 characters gives a count of
            // 6. A caller that wants the length must subtract one.
            text->SetCount(length + 1, length + 1);
            CtlTextBtnGetText(child, text->Ptr(), length + 1);
            return 0;
        }
        case UI_WEBLINK_MSG_IS_AVAILABLE:
            ASSERT(out);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CUiWebLink>(hdr)->m_pageIsAvailable;
            return 0;
        case UI_WEBLINK_MSG_SET_TEXT:
            CtlTextBtnSetCodedText(LinkText(hdr), static_cast<const char16_t*>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiWebLink>(hdr, payload, out);
}
