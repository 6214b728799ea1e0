// The message of the day: the announcements of the archive's announcement file that match the
// server's territory and the text language, the yearly event windows open now, and the entries of
// the two weekly rotations, each a collapsible list item.
//
// 1. The frame stays invisible until the authentication server has told its territory and the
//    list holds an entry; every rebuild fades it out first.
// 2. A section with an unknown flag token is dropped whole; the others still show.
#include <chrono>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "base/services/Profile.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/Ui.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

enum : uint32_t {
    ACT_MOTD_TEXT_TITLE = 33250,
    ACT_MOTD_TITLE_STYLE = 8,
    ACT_MOTD_SOUND = 175330,
    ACT_MOTD_LAYER_BACKGROUND = 0,
    ACT_MOTD_LANGUAGE_TALL = 6,   // its header needs the larger style
    // Territory 0's bit. Build shifts it left by the territory number, so territory 2 gives
    // 0x40000, the bit LocEurope has in s_motdTokens; languages keep the 16 bits below it.
    ACT_MOTD_TERRITORY_BIT = 0x10000,
};
constexpr float ACT_MOTD_FADE_SECONDS = 0.25f;
constexpr float ACT_MOTD_MEASURE_WIDTH = 310.0f;
constexpr float ACT_MOTD_INSET = 16.0f;
constexpr float ACT_MOTD_HEADER_X = 20.0f;
constexpr float ACT_MOTD_BUTTON = 16.0f;
constexpr float ACT_MOTD_BODY_GAP = 10.0f;

struct CActMotdToken {
    const char* name;
    uint32_t bit;
};
// The bits have to agree with the mask Build makes: a language token has 1 shifted by
// TextGetLanguage's value, a territory token 0x10000 shifted by the territory number. No bit may
// be 0, which ActMotdTokenBit returns for an unknown token.
const CActMotdToken s_motdTokens[] = {
    {"LangEnglish", 0x1},  {"LangKorean", 0x2},    {"LangFrench", 0x4},    {"LangGerman", 0x8},
    {"LangItalian", 0x10}, {"LangSpanish", 0x20},  {"LangCHT", 0x40},      {"LangCHS", 0x80},
    {"LangJPN", 0x100},    {"LangPolish", 0x200},  {"LangRussian", 0x400}, {"LocAmerica", 0x10000},
    {"LocKorea", 0x20000}, {"LocEurope", 0x40000}, {"LocCHT", 0x80000},    {"LocJPN", 0x100000},
    {"LocCHS", 0x200000},  {"LocCHN", 0x400000},
};

// A yearly window in UTC: month, day and hour of its start and end; the end may lie in the next
// year.
struct CActMotdWindow {
    uint8_t startMonth, startDay, startHour;
    uint8_t endMonth, endDay, endHour;
    // Puts the end in the year after the start's; without it an end in January would lie before a
    // start in December and the window would never open.
    bool endsNextYear;
    uint32_t headerId, bodyId;
};
// Each row is tested by itself, so windows may overlap: on 16 April the rows starting 3 April and
// 15 April are both open and both are listed. The window over New Year takes two rows with the
// same texts, because starts are computed in the current year: on 1 January the December row
// starts eleven months ahead, and the row from 1 January carries on.
const CActMotdWindow s_motdWindows[] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 99844},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

struct CActMotdRotation {
    uint32_t value, headerId, bodyId;
};
const CActMotdRotation s_motdWeeklyA[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const CActMotdRotation s_motdWeeklyB[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

// Seconds since 2001-01-01 00:00 UTC of a day and hour of the civil calendar.
int64_t ActMotdSeconds(int year, unsigned month, unsigned day, unsigned hour) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    const sys_days origin = year_month_day{std::chrono::year(2001), January, std::chrono::day(1)};
    // Widened before multiplying, as a 32-bit product overflows after 24855 days. Example: 24
    // January 2001, 20 h is 23 days and 20 hours, 1987200 + 72000 = 2059200.
    return int64_t((date - origin).count()) * 86400 + int64_t(hour) * 3600;
}

// The UTC year in which a count of seconds since 2001 falls. The division drops the time of day
// and the calendar type takes care of leap years: 31535999 is day 364 and gives 2001, one second
// more is day 365 and gives 2002.
int ActMotdYear(uint32_t now) {
    using namespace std::chrono;
    const sys_days origin = year_month_day{std::chrono::year(2001), January, std::chrono::day(1)};
    return int(year_month_day{origin + days(now / 86400)}.year());
}

// 0 for a token that is not in the table.
uint32_t ActMotdTokenBit(const std::u16string& token) {
    for (const CActMotdToken& entry : s_motdTokens) {
        const char* name = entry.name;
        size_t i = 0;
        while (name[i] && i < token.size() && char16_t(uint8_t(name[i])) == token[i])
            ++i;
        if (!name[i] && i == token.size())
            return entry.bit;
    }
    return 0;
}

// The tokens' bits, or false after logging the first unknown token.
bool ActMotdParseFlags(const char16_t* text, uint32_t* flags) {
    *flags = 0;
    std::u16string token;
    // The terminator is handled as a separator too, so the last token is looked up before the loop
    // returns on it.
    for (const char16_t* p = text;; ++p) {
        if (*p && *p != u' ' && *p != u'\t') {
            token += *p;
            continue;
        }
        if (!token.empty()) {
            const uint32_t bit = ActMotdTokenBit(token);
            if (!bit) {
                std::string narrow;
                for (char16_t ch : token)
                    narrow += ch < 0x80 ? char(ch) : '?';
                LogMsg(2, "Unknown flag token '%s' in MotD file", narrow.c_str());
                // flags keeps the bits of the tokens before the unknown one, so a caller must not
                // use it after false.
                return false;
            }
            *flags |= bit;
            token.clear();
        }
        if (!*p)
            return true;
    }
}

// The entries a build collects, owning their texts.
struct CActMotdText {
    std::u16string header, body;
    uint32_t headerId, bodyId;
};

void ActMotdReadFile(uint32_t mask, std::vector<CActMotdText>* texts) {
    char16_t path[3];
    BuildArchiveFilePath(ACT_MOTD_FILE_ID, path);
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleRelease(profile);
        return;
    }
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (!StrCmpI(section, u"ChatFilter"))
            continue;
        uint32_t exact = 0, partial = 0;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact) ||
            !ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial))
            continue;
        // Every exact bit has to be in mask, while one partial bit is enough and no partial bits
        // set no condition. With mask 0x40001 (LangEnglish, LocEurope), partial LangEnglish
        // LangFrench is 0x5 and passes by 0x1, but the same tokens as exact fail for want of 0x4.
        // As mask has at most one language and one territory, exact can match no more than one of
        // each.
        if ((exact & mask) != exact || (partial && !(partial & mask)))
            continue;
        // The strings are copied out of the profile here, so they outlive its release below.
        texts->push_back({ProfileGetString(profile, section, u"header", u"", 0),
                          ProfileGetString(profile, section, u"text", u"", 0), CONST_TEXT_NONE,
                          CONST_TEXT_NONE});
        // The file comes from the file server and its texts become literal parameters.
        for (std::u16string* text : {&texts->back().header, &texts->back().body})
            text->resize(text->size() - TextCleanLiteral(text->data(), "ActMotdReadFile"));
    }
    HandleRelease(sections);
    HandleRelease(profile);
}

void ActMotdAddEvents(uint32_t now, std::vector<CActMotdText>* texts) {
    const int year = ActMotdYear(now);
    for (const CActMotdWindow& window : s_motdWindows) {
        const int64_t start =
            ActMotdSeconds(year, window.startMonth, window.startDay, window.startHour);
        const int64_t end = ActMotdSeconds(year + (window.endsNextYear ? 1 : 0), window.endMonth,
                                           window.endDay, window.endHour);
        // Both ends are exclusive: the 1 April window opens one second after 07:00 and is closed
        // again at 07:00 on 2 April.
        if (start < int64_t(now) && int64_t(now) < end)
            texts->push_back({u"...", u"...", window.headerId, window.bodyId});
    }
}

// Appends the row for value, or nothing if the table has none. N is deduced from the array, so the
// loop follows the table when rows are added.
template <size_t N>
void ActMotdAddRotation(const CActMotdRotation (&table)[N], uint32_t value,
                        std::vector<CActMotdText>* texts) {
    for (const CActMotdRotation& entry : table)
        if (entry.value == value) {
            texts->push_back({u"...", u"...", entry.headerId, entry.bodyId});
            return;
        }
}

// The coded text for an item's child. An id wins over the literal; a literal is wrapped as the
// string parameter of CONST_TEXT_LITERAL, because the text controls here are created with coded
// text.
const char16_t* ActMotdCoded(const char16_t* literal, uint32_t textId) {
    if (textId != CONST_TEXT_NONE)
        return TextEncode(textId);
    return TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, literal, 0);
}

// One announcement.

class CActMotdItem : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* entry = static_cast<const ActMotdEntry*>(createParam);
        ASSERT_TEXT(entry && entry->header && entry->body, "entry");
        m_header = entry->header;
        m_body = entry->body;
        // The copied struct still points at the creator's strings, which Build frees when it
        // returns. The two pointers are therefore turned to the item's own copies, which stay
        // unchanged from here on and so keep m_entry valid for ACT_MOTD_ITEM_MSG_GET_ENTRY.
        m_entry = *entry;
        m_entry.header = m_header.c_str();
        m_entry.body = m_body.c_str();
        const FrameId self = ThisFrame();
        const FrameId expand = FrameCreate(self, CTL_BTN_STYLE_TOGGLE, ACT_MOTD_ITEM_CHILD_EXPAND,
                                           UiCtlBtnProc, nullptr, nullptr);
        const FrameId header = FrameCreate(
            self, 0x300, ACT_MOTD_ITEM_CHILD_HEADER, CtlTextMlProc,
            const_cast<char16_t*>(ActMotdCoded(m_entry.header, m_entry.headerTextId)), nullptr);
        FrameCreate(self, 0x300 | FRAME_STYLE_HIDDEN, ACT_MOTD_ITEM_CHILD_BODY, CtlTextMlProc,
                    const_cast<char16_t*>(ActMotdCoded(m_entry.body, m_entry.bodyTextId)), nullptr);
        FrameSetSysCursor(expand, 1);
        FrameSetSysCursor(header, 1);
        const bool tall = TextGetLanguage() == ACT_MOTD_LANGUAGE_TALL;
        FrameSetTextStyle(header, tall ? 1 : 7);
        const uint32_t color = tall ? 0xFFFFFFFF : 0xFFF0F0F0;
        FrameMsgSend(header, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&color), nullptr);
        Show(m_entry.expanded != 0);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case ACT_MOTD_ITEM_CHILD_EXPAND:
                // Its own check notifications follow from the state shown, not from the player.
                if (notify->notifyId == FRAME_NOTIFY_CLICKED ||
                    notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Toggle();
                break;
            case ACT_MOTD_ITEM_CHILD_HEADER:
                if (notify->notifyId == FRAME_NOTIFY_CLICKED ||
                    notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                    Toggle();
                break;
            case ACT_MOTD_ITEM_CHILD_BODY:
                // p1 carries the anchor that was clicked. Other clicks on the body do nothing, so
                // a click while reading an open item does not fold it.
                if (notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                    OpenLink(notify->childId, int32_t(notify->p1));
                break;
            default:
                break;
        }
    }

    // The height mirrors OnResize, so the two have to change together. A header 18 high and a body
    // 60 high give 18 + 20 = 38 folded and 38 + 60 + 10 = 108 open. The width is simply what is
    // available.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const Vector2 max = {ACT_MOTD_MEASURE_WIDTH, 0};
        const Vector2 header = FrameGetIdealSize(Child(ACT_MOTD_ITEM_CHILD_HEADER), &max);
        float height = header.y + 20;
        if (m_entry.expanded)
            height +=
                FrameGetIdealSize(Child(ACT_MOTD_ITEM_CHILD_BODY), &max).y + ACT_MOTD_BODY_GAP;
        *query->size = {query->availW, height};
    }

    // Lays out from the top down with y growing upwards. With a client height of 108, a header of
    // 18 and a body of 60, top is 108 - 8 = 100, the button spans 84 to 100, the header 82 to 100
    // and the body 12 to 72; the 12 left below and the 8 above make up the 20 that
    // OnGetContentSize adds.
    void OnResize(FrameMsgLayout* layout) override {
        const Vector2 max = {ACT_MOTD_MEASURE_WIDTH, 0};
        const Vector2 header = FrameGetIdealSize(Child(ACT_MOTD_ITEM_CHILD_HEADER), &max);
        const float top = layout->clientH - ACT_MOTD_INSET / 2;
        const Vector2 buttonPos = {0, top - ACT_MOTD_BUTTON};
        const Vector2 buttonSize = {ACT_MOTD_BUTTON, ACT_MOTD_BUTTON};
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_EXPAND), &buttonPos, &buttonSize);
        const Vector2 headerPos = {ACT_MOTD_HEADER_X, top - header.y};
        const Vector2 headerSize = {ACT_MOTD_MEASURE_WIDTH, header.y};
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_HEADER), &headerPos, &headerSize);
        if (m_entry.expanded) {
            const Vector2 body = FrameGetIdealSize(Child(ACT_MOTD_ITEM_CHILD_BODY), &max);
            const Vector2 bodyPos = {ACT_MOTD_HEADER_X, headerPos.y - ACT_MOTD_BODY_GAP - body.y};
            const Vector2 bodySize = {ACT_MOTD_MEASURE_WIDTH, body.y};
            FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_BODY), &bodyPos, &bodySize);
        }
    }

    ActMotdEntry m_entry = {};

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Keeps m_entry.expanded, the body's visibility, the button's state and its sign in step. The
    // height depends on expanded, so the size and layout are invalidated as well; change the state
    // through here.
    void Show(bool expanded) {
        m_entry.expanded = expanded;
        FrameShow(Child(ACT_MOTD_ITEM_CHILD_BODY), expanded);
        CtlMsgSet71(Child(ACT_MOTD_ITEM_CHILD_EXPAND), expanded ? 1u : 0u);
        CtlBtnSetText(Child(ACT_MOTD_ITEM_CHILD_EXPAND), expanded ? u"-" : u"+");
        FrameInvalidateSize(ThisFrame());
        FrameInvalidateLayout(ThisFrame());
    }
    void Toggle() {
        char16_t sound[3];
        BuildArchiveFilePath(ACT_MOTD_SOUND, sound);
        UiPlaySound(sound, nullptr);
        Show(!m_entry.expanded);
    }
    // Opens the anchor's target, or its visible text as the address when it has no target, so an
    // address written out in the text works as a link. If both are empty nothing happens.
    static void OpenLink(FrameId body, int32_t anchor) {
        char16_t url[1024] = {};
        CtlTextMlGetAnchorTarget(body, anchor, url, std::size(url));
        if (!url[0])
            CtlTextMlGetAnchorText(body, anchor, url, std::size(url));
        if (url[0])
            UiOpenUrlW(url);
    }

    std::u16string m_header, m_body;
};

// The list.

class CActMotd : public UiCtlInstance {
public:
    // The list child must exist before Build, which looks it up, and the opacity is 0 by then
    // because Build can return before it fades anything in. The two registrations are undone in
    // OnDestroy.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        const FrameId title =
            FrameCreate(self, 0, ACT_MOTD_CHILD_TITLE, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(ACT_MOTD_TEXT_TITLE)), u"Announce");
        FrameSetTextStyle(title, ACT_MOTD_TITLE_STYLE);
        CtlViewChildDesc page = {0, CtlFrameListProc, nullptr};
        FrameCreate(self, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, ACT_MOTD_CHILD_LIST, UiCtlViewProc, &page,
                    u"List");
        FrameSetOpacity(self, 0);
        FrameMsgRegister(self, FRAME_MSG_FONT_SET);
        FrameMsgRegister(self, FRAME_MSG_APP_EVENT);
        Build();
        FrameApplyForm(self, u"Motd");
    }
    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_FONT_SET);
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_APP_EVENT);
    }
    void OnLanguageChanged(const FrameMsgFontSet*) override { Build(); }
    void OnServerReply(const FrameMsgAppEvent* reply) override {
        if (reply->code == GC_CODE_SERVER_TERRITORY || reply->code == GC_CODE_SERVER_FILE)
            Build();
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & (1u << ACT_MOTD_LAYER_BACKGROUND)))
            return;
        const uint32_t dims[2] = {128, 128};
        FrameContentAddArtFrame(ThisFrame(), &params->frameRect, UiArtPath(UI_ART_TIP).path, dims,
                                7, 18, ACT_MOTD_LAYER_BACKGROUND, nullptr);
    }

private:
    // Makes the whole list anew: fade out, work out the mask, replace the page, collect all texts,
    // create the items, fade in. Without a territory it stops after the fade out, and
    // OnServerReply calls it again.
    void Build() {
        const FrameId self = ThisFrame();
        FrameFade(self, 1, 0, ACT_MOTD_FADE_SECONDS, 0);
        int32_t territory = -1;
        if (ActDlgGetClient().getServerTerritory(&territory) == -1)
            return;   // not reported yet
        // A reported territory of -1 counts as territory 0 and so gets the LocAmerica bit; the
        // return value, not this one, says whether there was a report.
        if (territory == -1)
            territory = 0;
        uint32_t mask = 0;
        if (territory >= 0 && territory < 16)
            mask |= ACT_MOTD_TERRITORY_BIT << territory;
        const uint32_t language = TextGetLanguage();
        // The limit keeps a language out of the territory bits, as the one above keeps a territory
        // within the upper half. Language 0 in territory 2 makes 0x1 | 0x40000 = 0x40001.
        if (language < 16)
            mask |= 1u << language;

        const FrameId list = FrameGetChild(self, ACT_MOTD_CHILD_LIST);
        CtlViewSetPage(list, 0, CtlFrameListProc, nullptr);
        // The entries below hold pointers into these strings, so everything is collected before
        // the first item is made; a later push_back could move the strings. The order of the calls
        // is the order of the list.
        std::vector<CActMotdText> texts;
        ActMotdReadFile(mask, &texts);
        ActMotdAddEvents(TimeGetSeconds(), &texts);
        ActMotdAddRotation(s_motdWeeklyA, ConstCharGetWeeklyA(), &texts);
        ActMotdAddRotation(s_motdWeeklyB, ConstCharGetWeeklyB(), &texts);
        for (uint32_t i = 0; i < texts.size(); ++i) {
            const ActMotdEntry entry = {texts[i].header.c_str(), texts[i].body.c_str(),
                                        texts[i].headerId, texts[i].bodyId, i == 0};
            // entry lasts for one turn of the loop, which is enough because the item copies it in
            // OnCreate.
            CtlFrameListAddItem(list, 0, i, ActMotdItemProc, const_cast<ActMotdEntry*>(&entry));
        }
        if (!texts.empty())
            FrameFade(self, 0, 1, ACT_MOTD_FADE_SECONDS, 0);
    }
};

}   // namespace

// Answers ACT_MOTD_ITEM_MSG_GET_ENTRY with a pointer to the item's own m_entry, valid only as long
// as the item lives. The class query sets its base and, like the remaining messages, goes on to
// CActMotdItem.
uint32_t ActMotdItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
            break;
        case ACT_MOTD_ITEM_MSG_GET_ENTRY:
            ASSERT(out);
            *static_cast<const ActMotdEntry**>(out) = &UiCtlInstanceGet<CActMotdItem>(hdr)->m_entry;
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CActMotdItem>(hdr, payload, out);
}

uint32_t ActMotdProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
        static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
    }
    return UiCtlInstanceClassProc<CActMotd>(hdr, payload, out);
}
