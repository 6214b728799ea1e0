// The chat log, the chat state button and the chat tab control: the three children of the chat
// window that draw what arrives. The log keeps at most CHAT_LOG_SIZE line frames and recycles the
// oldest; a line shows for 18.5 s and then fades out while the window is not open. Each line is a
// markup text whose sender name and build-template links are anchors.
//
// 1. A line frame's child code is its slot 0..511 for its whole life; recycling moves the frame to
//    the end of the list, so list order is arrival order and slot codes wrap modulo 512.
// 2. The kept history of the chat client never holds channel 7, and neither does the log: history
//    line n and the n-th line frame from the oldest are the same line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/os/win32/OsTime.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Time.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/chat/Ct.h"
#include "qv/comm/CommCli.h"
#include "qv/const/Const.h"
#include "qv/const/ConstTime.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/chat/GmChatInt.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/options/UiOptions.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/mission/MissionCliScreens.h"

namespace {

constexpr float LINE_SHOW_SECONDS = 18.5f;
constexpr float LINE_FADE_SECONDS = 2.5f;
constexpr uint32_t LINE_ANCHOR_HOVER = 0xFFFF0000;
constexpr uint32_t LINE_STAMP_COLOR = 0xC8FFFFFF;
constexpr uint32_t LINE_NAME_CHARS = 255;
constexpr float CHAT_TAB_MIN_WIDTH = 40;   // six fit in the chat form's row of 312

enum : uint32_t {
    PREF_FLAG_TIME_STAMPS = 86,
    TEXT_NAMED_LINE = 1643,
    TEXT_NAMED_LINE_OBSERVING = 1644,
    TEXT_NAME_AND_SUFFIX = 2067,
    TEXT_TEAM_LINE = 36304,
    TEXT_FLAG_NOTICE = 57736,
    TEXT_STAMP = 100270,
    TEXT_DISCLAIMER_SKILLS = 75648,
    TEXT_DISCLAIMER_EQUIPMENT = 75647,
    ART_STATE_BUTTON = 143014,
    ART_TAB_BUTTON = 134756,
    CHANNEL_FRIEND_NOTICE = 7,
    CHANNEL_FLAG_NOTICE = 13,
};

// Notifications of a line to the log (through the list and the view).
enum : uint32_t {
    LINE_NOTIFY_DISCLAIMERS = 46,   // p2 const std::u16string** out: the log's decoded texts
    LINE_NOTIFY_NAME = 47,          // p1 the name
    LINE_NOTIFY_HIDE = 48,          // p1 the line's code
};

const uint32_t s_textColors[COMM_TYPES] = {
    0xFFE0E0E0, 0xFFE0E0E0, 0xFFC0D0FF, 0xFFFFFFFF, 0xFFB0B0B0, 0xFF50FFDF, 0xFFFFFFFF, 0xFFCCCCCC,
    0xFF50FFDF, 0xFFE0E0E0, 0xFF80FF80, 0xFFE0E0E0, 0xFFFFC4C0, 0xFFFF9020, 0xFFE0E0E0,
};
const uint32_t s_anchorColors[COMM_TYPES] = {
    0xFFFFC060, 0xFF60A0FF, 0xFFC0D0FF, 0xFFFFFF80, 0xFFCCCCCC, 0xFF50FFDF, 0xFFFFFFFF, 0xFFCCCCCC,
    0xFFCCCCCC, 0xFF00FF60, 0xFF80FF80, 0xFF80C0FF, 0xFFFFC0C4, 0xFFFF9020, 0xFF80C0FF,
};
constexpr uint32_t OTHER_CHANNEL_COLOR = 0xFFCCCCCC;

// ---- Lines ----

struct CChatLine {
    FrameId frame = 0;
    uint32_t channel = 3;
    uint32_t old = 0;
    uint32_t empty = 0;
    std::vector<GmChatLink> links;
    // The line's coded text and its decoded text being rewritten: kept with the frame, so that a
    // full log taking a new line into its oldest frame does not allocate for it.
    TextBuffer coded;
    std::u16string rewritten;
};

FrameId LineText(FrameId line) {
    return FrameGetChild(line, 0);
}

float LineBottomInset() {
    const uint32_t language = TextGetLanguage();
    return language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f;
}

void LineSet(CChatLine& line, const GmChatLineRecord& record) {
    line.empty = 0;
    line.channel = record.channel;
    TextBuffer& text = line.coded;
    text.SetCountLower(0);
    if (PrefGetFlag(PREF_FLAG_TIME_STAMPS)) {
        char16_t color[16] = {};
        const std::string digits = std::to_string(LINE_STAMP_COLOR);
        for (size_t i = 0; i < digits.size() && i < 15; ++i)
            color[i] = char16_t(digits[i]);
        const uint64_t time = uint64_t(record.timeHigh) << 32 | record.timeLow;
        TextAppendParams(&text, TEXT_STAMP, TEXT_PARAM_STR_FIRST, color, TEXT_PARAM_CODED_FIRST,
                         ConstTimeFormatTimeOfDay(time, OsTimeGetLocaleFormat()), 0);
        TextAppendParams(&text, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, u" ", 0);
    }
    if (record.channel == CHANNEL_FLAG_NOTICE)
        TextAppend(&text, TEXT_FLAG_NOTICE);
    TextAppendCoded(&text, record.codedText);
    // Without a stamp the line is its text alone (no empty text before it).
    const FrameId markup = LineText(line.frame);
    const uint32_t textColor = GmChatLineTextColor(record.channel);
    const uint32_t anchorColor = GmChatLineAnchorColor(record.channel);
    FrameMsgSend(markup, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&textColor), nullptr);
    FrameMsgSend(markup, CTLTEXTML_MSG_SET_LINK_COLOR, const_cast<uint32_t*>(&anchorColor),
                 nullptr);
    CtlTextMlSetCodedText(markup, text.Ptr());
}

void LineFiltered(CChatLine& line, TArray<char16_t>* decoded) {
    std::u16string& text = line.rewritten;
    text.assign(decoded->Count() ? decoded->Ptr() : u"");
    // The log's texts themselves, not copies: a line costs no allocation for them.
    static const std::u16string s_noDisclaimers[ACCOUNT_TEMPLATE_TYPES];
    const std::u16string* disclaimers = s_noDisclaimers;
    FrameMsgNotify(line.frame, LINE_NOTIFY_DISCLAIMERS, 0,
                   reinterpret_cast<uintptr_t>(&disclaimers));
    GmChatRewriteDecoded(line.channel, &text, &line.links, disclaimers);
    decoded->SetCountLower(0);
    decoded->Append(text.c_str(), uint32_t(text.size() + 1));
    line.empty = text.empty();
    if (line.empty)
        FrameMsgNotify(line.frame, LINE_NOTIFY_HIDE, FrameGetChildCode(line.frame), 0);
}

void LineAnchorClicked(const CChatLine& line, int32_t anchor, bool doubleClick) {
    if (anchor == 1) {
        char16_t name[LINE_NAME_CHARS + 1] = {};
        CtlTextMlGetAnchorText(LineText(line.frame), anchor, name, LINE_NAME_CHARS + 1);
        if (!doubleClick) {
            FrameMsgNotify(line.frame, LINE_NOTIFY_NAME, reinterpret_cast<uintptr_t>(name), 0);
            return;
        }
        char16_t plain[CT_NAME_CHARS + 1] = {};
        CtCopyPlainName(plain, name, CT_NAME_CHARS + 1);
        CharCliScreens& client = CharCliGetScreens();
        AvScreens& views = AvGetScreens();
        const uint32_t player = client.CharCliPlayerFindByName(plain);
        const uint32_t agent = player ? client.CharCliPlayerGetAgent(player) : 0;
        if (agent && views.AvValidate(agent)) {
            FrameKeySetFocus(0);
            views.AvSelectSetManual(agent);
        }
        return;
    }
    for (const GmChatLink& link : line.links) {
        if (int32_t(link.anchor) != anchor)
            continue;
        ASSERT(link.type < ACCOUNT_TEMPLATE_TYPES);
        GmChatTemplateLink msg = {0, link.type, link.code.c_str(), link.name.c_str()};
        FrameBroadcastSend<GM_MSG_TEMPLATE_CODE>(msg);
    }
}

uint32_t GmChatLineProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* line = new CChatLine;
        line->frame = hdr->frameId;
        *hdr->param = line;
        const FrameId markup =
            FrameCreate(hdr->frameId, 0x8200, 0, CtlTextMlProc, nullptr, nullptr);
        FrameMouseSetFlags(markup, 0, uint32_t(-1));
        const uint32_t hover = LINE_ANCHOR_HOVER;
        FrameMsgSend(markup, CTLTEXTML_MSG_SET_FILTER_DECODED, FrameMsgWord(1), nullptr);
        FrameMsgSend(markup, CTLTEXTML_MSG_SET_TEXT_EFFECTS, FrameMsgWord(24), nullptr);
        FrameMsgSend(markup, CTLTEXTML_MSG_SET_LINK_STYLE, FrameMsgWord(24), nullptr);
        FrameMsgSend(markup, CTLTEXTML_MSG_SET_LINK_HOVER_COLOR, const_cast<uint32_t*>(&hover),
                     nullptr);
        FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
        return 0;
    }
    if (!hdr->param || !*hdr->param)
        return FrameMsgCallBase(hdr, payload, out);
    CChatLine& line = *static_cast<CChatLine*>(*hdr->param);
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            delete &line;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_FONT_SET:
            FrameInvalidateLayout(hdr->frameId);
            FrameInvalidateSize(hdr->frameId);
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            auto* query = static_cast<FrameMsgIdealSize*>(payload);
            const float inset = LineBottomInset();
            const Vector2 max = {query->availW, std::max(query->availH - inset, 0.0f)};
            const Vector2 size = FrameGetIdealSize(LineText(hdr->frameId), &max);
            *query->size = {size.x, size.y + inset};
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            const float inset = LineBottomInset();
            const Vector2 pos = {0, inset};
            const Vector2 size = {layout->clientW, std::max(layout->clientH - inset, 0.0f)};
            FrameSetRect(LineText(hdr->frameId), &pos, &size);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotify*>(payload);
            if (notify.notifyId == CTLTEXTML_NOTIFY_FILTER_DECODED)
                LineFiltered(line, reinterpret_cast<TArray<char16_t>*>(notify.p2));
            else if (notify.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                LineAnchorClicked(line, int32_t(notify.p1), notify.p2 == 1);
            return 0;
        }
        case GM_CHAT_LINE_MSG_DECODE:
            FrameMsgSend(LineText(hdr->frameId), CTLTEXTML_MSG_DECODE_AGAIN, nullptr, nullptr);
            return 0;
        case GM_CHAT_LINE_MSG_IS_OLD:
            *static_cast<uint32_t*>(out) = line.old;
            return line.old;
        case GM_CHAT_LINE_MSG_SET_OLD:
            line.old = FrameMsgValue(payload);
            return 0;
        case GM_CHAT_LINE_MSG_SET:
            LineSet(line, *static_cast<const GmChatLineRecord*>(payload));
            return 0;
        case GM_CHAT_LINE_MSG_HAS_TEXT:
            *static_cast<uint32_t*>(out) = !line.empty;
            return !line.empty;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- Log ----

struct CChatLog {
    FrameId frame = 0;
    uint32_t m_itemCount = 0;
    uint32_t fullView = 0;
    std::u16string m_decodedTemplateDisclaimers[ACCOUNT_TEMPLATE_TYPES];
};

FrameId LogView(const CChatLog& log) {
    return FrameGetChild(log.frame, 0);
}

FrameId LogPage(const CChatLog& log) {
    FrameId page = 0;
    if (const FrameId view = LogView(log))
        FrameMsgSend(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

uint32_t LineQuery(FrameId line, uint32_t msg) {
    uint32_t value = 0;
    FrameMsgSend(line, msg, nullptr, &value);
    return value;
}

// Every line frame from the oldest.
template <typename F>
void ForEachLine(const CChatLog& log, F&& visit) {
    const FrameId page = LogPage(log);
    FrameId line = 0;
    uint32_t code = 0;
    CtlFrameListFindItem(page, CTL_FRAMELIST_REL_FIRST, 0, &line, &code);
    while (line) {
        visit(line, code);
        CtlFrameListFindItem(page, CTL_FRAMELIST_REL_AFTER, code, &line, &code);
    }
}

CtlViewScrollData ScrollData(const CChatLog& log) {
    CtlViewScrollData data = {};
    FrameMsgSend(LogView(log), CTL_VIEW_MSG_GET_SCROLL_DATA_V, nullptr, &data);
    return data;
}

void ScrollToEnd(const CChatLog& log) {
    const CtlViewScrollData data = ScrollData(log);
    FrameMsgSend(LogView(log), CTL_VIEW_MSG_SET_SCROLL_POS_V, FrameMsgWord(uint32_t(data.max)),
                 nullptr);
}

void AddLine(CChatLog& log, uint32_t channel, const char16_t* codedText, uint64_t time,
             bool initial) {
    if (channel == CHANNEL_FRIEND_NOTICE || !codedText)
        return;
    const FrameId page = LogPage(log);
    FrameId line = 0;
    uint32_t code = 0;
    if (log.m_itemCount < CHAT_LOG_SIZE) {
        code = log.m_itemCount;
        line = CtlFrameListAddItem(page, 0, code, GmChatLineProc, nullptr);
        FrameMouseSetFlags(line, 0, uint32_t(-1));
        ++log.m_itemCount;
    } else {
        CtlFrameListFindItem(page, CTL_FRAMELIST_REL_FIRST, 0, &line, &code);
        ASSERT_TEXT(line, "itemFrameId");
        if (log.fullView && FrameIsShown(line)) {
            // Keep the lines in view where they stand while the oldest leaves above them.
            const CtlViewScrollData data = ScrollData(log);
            if (data.pos < data.max - int32_t(data.page) + 1) {
                const RectF rect = FrameGetFrameRect(line);
                const int32_t height = int32_t(rect.y1 - rect.y0 + 0.5f);
                FrameMsgSend(LogView(log), CTL_VIEW_MSG_SET_SCROLL_POS_V,
                             FrameMsgWord(uint32_t(std::max(data.pos - height, 0))), nullptr);
            }
        }
        CtlFrameListMoveItem(page, code, CTL_FRAMELIST_REL_LAST, 0);
    }
    ASSERT(log.m_itemCount <= CHAT_LOG_SIZE);
    FrameShow(line, !CtChatChannelIsHidden(channel));
    const GmChatLineRecord record = {codedText, channel, uint32_t(time), uint32_t(time >> 32)};
    FrameMsgSend(line, GM_CHAT_LINE_MSG_SET, const_cast<GmChatLineRecord*>(&record), nullptr);
    FrameMsgSend(line, GM_CHAT_LINE_MSG_SET_OLD, FrameMsgWord(initial), nullptr);
    FrameSetOpacity(line, initial ? 0.0f : 1.0f);
    if (!log.fullView)
        ScrollToEnd(log);
    FrameSetUserData(line, channel);
    FrameKillTimer(log.frame, code);
    if (!initial)
        FrameSetTimer(log.frame, code, LINE_SHOW_SECONDS);
}

bool LineVisible(FrameId line) {
    const uint32_t channel = uint32_t(FrameGetUserData(line));
    return LineQuery(line, GM_CHAT_LINE_MSG_HAS_TEXT) &&
           !(channel < COMM_TYPES && CtChatChannelIsHidden(channel));
}

void SetFullView(CChatLog& log, uint32_t full) {
    log.fullView = full;
    const FrameId view = LogView(log);
    const FrameId page = LogPage(log);
    for (FrameId frame : {view, page}) {
        if (full)
            FrameMouseSetFlags(frame, 0x11, 0x28);
        else
            FrameMouseSetFlags(frame, 0, uint32_t(-1));
    }
    FrameMsgSend(view, CTL_VIEW_MSG_SHOW_SCROLL_BARS, FrameMsgWord(full), nullptr);
    ForEachLine(log, [&](FrameId line, uint32_t) {
        bool visible = true;
        if (full)
            FrameSetOpacity(line, 1.0f);
        else
            visible = !LineQuery(line, GM_CHAT_LINE_MSG_IS_OLD);
        FrameShow(line, visible && LineVisible(line));
    });
}

void Refilter(const CChatLog& log) {
    ForEachLine(log, [](FrameId line, uint32_t) {
        FrameSetOpacity(line, 1.0f);
        FrameShow(line, LineVisible(line));
    });
}

// The history and the line frames hold the same lines in the same order (file comment, 2).
void RebuildTexts(const CChatLog& log) {
    const FrameId page = LogPage(log);
    FrameId first = 0;
    uint32_t code = 0;
    CtlFrameListFindItem(page, CTL_FRAMELIST_REL_FIRST, 0, &first, &code);
    if (!first)
        return;
    uint32_t index = 0, channel = 0;
    uint64_t time = 0;
    while (const char16_t* text = CtChatLogNext(&index, &channel, &time)) {
        const FrameId line = CtlFrameListGetItemFrameId(page, code);
        if (!line)
            break;
        const GmChatLineRecord record = {text, channel, uint32_t(time), uint32_t(time >> 32)};
        FrameMsgSend(line, GM_CHAT_LINE_MSG_SET, const_cast<GmChatLineRecord*>(&record), nullptr);
        code = (code + 1) % CHAT_LOG_SIZE;
    }
}

void RequestDisclaimers(const CChatLog& log) {
    FrameDecodeText(log.frame, TextEncode(TEXT_DISCLAIMER_SKILLS), 0);
    FrameDecodeText(log.frame, TextEncode(TEXT_DISCLAIMER_EQUIPMENT), 1);
}

uint32_t ChatLogPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_INSETS) {
        *static_cast<RectF*>(out) = {12, 0, 0, 0};
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void LogCreate(CChatLog& log) {
    FrameMouseSetFlags(log.frame, 0, uint32_t(-1));
    CtlViewChildDesc page = {0, CtlFrameListProc, nullptr};
    const FrameId view = FrameCreate(log.frame, 0x92080, 0, UiCtlViewProc, &page, nullptr);
    FrameId pageFrame = 0;
    FrameMsgSend(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &pageFrame);
    FramePushClass(pageFrame, ChatLogPageProc, 0);
    uint32_t index = 0, channel = 0;
    uint64_t time = 0;
    while (const char16_t* text = CtChatLogNext(&index, &channel, &time))
        AddLine(log, channel, text, time, true);
    RequestDisclaimers(log);
    FrameMsgRegister(log.frame, FRAME_MSG_FONT_SET);
    for (uint32_t msg : std::initializer_list<uint32_t>{
             UI_MSG_CHAR_CHAT_TEXT, UI_MSG_CHAR_CHAT_LINE, UI_MSG_CHAR_CHAT_NAMED_LINE,
             UI_MSG_CHAR_CHAT_PLAYER_LINE, UI_MSG_OPTIONS_DECODE_AGAIN, UI_MSG_PREF_FLAG})
        FrameMsgRegister(log.frame, msg);
}

void AddNew(CChatLog& log, uint32_t channel, const char16_t* text) {
    AddLine(log, channel, text, TimeGetRealTime(), false);
}

void OnBroadcastLine(CChatLog& log, uint32_t msgId, const void* payload) {
    switch (msgId) {
        case UI_MSG_CHAR_CHAT_TEXT: {
            const auto& msg = *FrameBroadcastRead<UI_MSG_CHAR_CHAT_TEXT>(payload);
            AddNew(log, msg.channel, msg.text);
            return;
        }
        case UI_MSG_CHAR_CHAT_LINE: {
            const auto& msg = *FrameBroadcastRead<UI_MSG_CHAR_CHAT_LINE>(payload);
            if (msg.channel == CHANNEL_FRIEND_NOTICE || !msg.line || !msg.speaker)
                return;
            AddNew(log, msg.channel,
                   TextEncodeParams(TEXT_NAMED_LINE, TEXT_PARAM_CODED_FIRST, msg.speaker,
                                    TEXT_PARAM_CODED_FIRST + 1, msg.line, 0));
            return;
        }
        case UI_MSG_CHAR_CHAT_NAMED_LINE: {
            const auto& msg = *FrameBroadcastRead<UI_MSG_CHAR_CHAT_NAMED_LINE>(payload);
            if (msg.channel == CHANNEL_FRIEND_NOTICE || !msg.line || !msg.name)
                return;
            const char16_t* name =
                !msg.suffix || !*msg.suffix
                    ? TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, msg.name, 0)
                    : TextEncodeParams(TEXT_NAME_AND_SUFFIX, TEXT_PARAM_STR_FIRST, msg.name,
                                       TEXT_PARAM_STR_FIRST + 1, msg.suffix, 0);
            AddNew(log, msg.channel,
                   TextEncodeParams(TEXT_NAMED_LINE, TEXT_PARAM_CODED_FIRST, name,
                                    TEXT_PARAM_CODED_FIRST + 1, msg.line, 0));
            return;
        }
        case UI_MSG_CHAR_CHAT_PLAYER_LINE: {
            const auto& msg = *FrameBroadcastRead<UI_MSG_CHAR_CHAT_PLAYER_LINE>(payload);
            if (msg.channel == CHANNEL_FRIEND_NOTICE || !msg.line)
                return;
            const char16_t* name = CharCliGetScreens().CharCliPlayerGetName(msg.playerId);
            if (!name)
                return;
            uint32_t textId = TEXT_NAMED_LINE;
            if (msg.channel == 1)
                textId = TEXT_TEAM_LINE;
            else if (msg.channel == 11 && MissionCliGetScreens().MissionCliIsObserver())
                textId = TEXT_NAMED_LINE_OBSERVING;
            AddNew(log, msg.channel,
                   TextEncodeParams(
                       textId, TEXT_PARAM_CODED_FIRST,
                       TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0),
                       TEXT_PARAM_CODED_FIRST + 1, msg.line, 0));
            return;
        }
        default:
            return;
    }
}

void OnLineNotify(CChatLog& log, const FrameNotify& line) {
    switch (line.notifyId) {
        case LINE_NOTIFY_DISCLAIMERS:
            *reinterpret_cast<const std::u16string**>(line.p2) = log.m_decodedTemplateDisclaimers;
            return;
        case LINE_NOTIFY_NAME:
            FrameMsgNotify(log.frame, GM_CHAT_LOG_NOTIFY_NAME, line.p1, 0);
            return;
        case LINE_NOTIFY_HIDE:
            if (const FrameId frame = CtlFrameListGetItemFrameId(LogPage(log), uint32_t(line.p1)))
                FrameShow(frame, 0);
            return;
        default:
            return;
    }
}

}   // namespace

uint32_t GmChatLineTextColor(uint32_t channel) {
    return channel < COMM_TYPES ? s_textColors[channel] : OTHER_CHANNEL_COLOR;
}

uint32_t GmChatLineAnchorColor(uint32_t channel) {
    return channel < COMM_TYPES ? s_anchorColors[channel] : OTHER_CHANNEL_COLOR;
}

void GmChatRewriteDecoded(uint32_t channel, std::u16string* text, std::vector<GmChatLink>* links,
                          const std::u16string* disclaimers) {
    static constexpr std::u16string_view QUOTE = u"<quote>";
    // The rewrite's scratch texts live on between lines, so that a line no longer than the ones
    // before costs no allocation.
    thread_local std::u16string t_result, t_rest;
    std::u16string& result = t_result;
    std::u16string& rest = t_rest;
    // Widened in place: appending a char range to a wide string would make a temporary one.
    auto appendAscii = [](std::u16string* into, const char* text) {
        for (; *text; ++text)
            into->push_back(char16_t(*text));
    };
    auto quoteRun = [&](std::u16string* into, std::u16string_view run) {
        char tag[32];
        std::snprintf(tag, sizeof(tag), "<quote=%zu>", run.size());
        appendAscii(into, tag);
        into->append(run);
    };
    // Quoted paragraphs: each "<p>" in a quoted part of a channel 11 line ends a run.
    size_t at = text->find(QUOTE);
    if (at != std::u16string::npos && channel == 11) {
        result.assign(*text, 0, at);
        rest.assign(*text, at + QUOTE.size());
        size_t start = 0;
        for (size_t tag = rest.find(u"<p>"); tag != std::u16string::npos;
             tag = rest.find(u"<p>", start)) {
            quoteRun(&result, std::u16string_view(rest).substr(start, tag - start));
            start = tag + 3;
        }
        if (start < rest.size()) {
            result += QUOTE;
            result.append(rest, start);
        }
        text->assign(result);
    }

    links->clear();
    at = text->find(QUOTE);
    if (at == std::u16string::npos)
        return;
    result.assign(*text, 0, at);
    rest.assign(*text, at + QUOTE.size());
    const uint32_t level = PrefGetChatFilterLevel();
    uint32_t anchor = 2;
    size_t start = 0;
    if (channel != 3 && channel != 12) {
        for (;;) {
            const size_t open = rest.find(u'[', start);
            if (open == std::u16string::npos)
                break;
            const size_t semi = rest.find(u';', open);
            const size_t close = semi == std::u16string::npos ? semi : rest.find(u']', semi);
            if (close == std::u16string::npos)
                break;
            std::u16string name = rest.substr(open + 1, semi - open - 1);
            const std::u16string code = rest.substr(semi + 1, close - semi - 1);
            if (name.empty() || code.empty() || name.find(u'[') != std::u16string::npos) {
                start = open + 1;
                continue;
            }
            const uint32_t type = TempltGetScreens().TempltGetType(code.c_str());
            if (type >= ACCOUNT_TEMPLATE_TYPES)
                break;
            (void)CtFilterText(name.data(), level);
            name.resize(std::char_traits<char16_t>::length(name.c_str()));
            quoteRun(&result, std::u16string_view(rest).substr(start, open - start));
            char buffer[96];
            std::snprintf(buffer, sizeof(buffer), "<a=%u color=@Quest>[", anchor);
            appendAscii(&result, buffer);
            result += disclaimers[type];
            result += u"</a>";
            std::snprintf(buffer, sizeof(buffer), "<a=%u color=%u>", anchor,
                          GmChatLineTextColor(channel));
            appendAscii(&result, buffer);
            quoteRun(&result, name);
            result += u"</a>";
            std::snprintf(buffer, sizeof(buffer), "<a=%u color=@Quest>]</a>", anchor);
            appendAscii(&result, buffer);
            links->push_back({anchor, code, name, type});
            ++anchor;
            start = close + 1;
        }
    }
    if (start < rest.size())
        quoteRun(&result, std::u16string_view(rest).substr(start));
    result.push_back(0);
    (void)CtFilterText(result.data(), level);
    result.resize(std::char_traits<char16_t>::length(result.c_str()));
    text->assign(result);
}

uint32_t GmChatLogProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* log = new CChatLog;
        log->frame = hdr->frameId;
        *hdr->param = log;
        LogCreate(*log);
        return 0;
    }
    if (!hdr->param || !*hdr->param)
        return FrameMsgCallBase(hdr, payload, out);
    CChatLog& log = *static_cast<CChatLog*>(*hdr->param);
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            delete &log;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_FONT_SET:
            RequestDisclaimers(log);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto& decoded = *static_cast<const FrameMsgTextDecoded*>(payload);
            ASSERT(decoded.param < ACCOUNT_TEMPLATE_TYPES);
            log.m_decodedTemplateDisclaimers[decoded.param] = decoded.text ? decoded.text : u"";
            ForEachLine(log, [](FrameId line, uint32_t) {
                FrameMsgSend(line, GM_CHAT_LINE_MSG_DECODE, nullptr, nullptr);
            });
            return 0;
        }
        case FRAME_MSG_TIMER: {
            const uint32_t code = static_cast<const FrameMsgTimer*>(payload)->code;
            FrameKillTimer(hdr->frameId, code);
            const FrameId line = CtlFrameListGetItemFrameId(LogPage(log), code);
            if (!line)
                return 0;
            FrameMsgSend(line, GM_CHAT_LINE_MSG_SET_OLD, FrameMsgWord(1), nullptr);
            if (!log.fullView)
                FrameFade(line, 1.0f, 0.0f, LINE_FADE_SECONDS, 0);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotify*>(payload);
            if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.p1) {
                OnLineNotify(log, *reinterpret_cast<const FrameNotify*>(notify.p1));
            } else if (notify.notifyId == CTL_VIEW_NOTIFY_CHANGE && notify.p1) {
                const auto& change = *reinterpret_cast<const CtlViewChange*>(notify.p1);
                const CtlViewScrollData& before = change.before.vertical;
                if (before.max <= int32_t(before.page) ||
                    before.pos >= before.max - int32_t(before.page))
                    ScrollToEnd(log);
            }
            return 0;
        }
        case GM_CHAT_LOG_MSG_FULL_VIEW:
            SetFullView(log, FrameMsgValue(payload));
            return 0;
        case UI_MSG_CHAR_CHAT_TEXT:
        case UI_MSG_CHAR_CHAT_LINE:
        case UI_MSG_CHAR_CHAT_NAMED_LINE:
        case UI_MSG_CHAR_CHAT_PLAYER_LINE:
            OnBroadcastLine(log, hdr->msgId, payload);
            return 0;
        case UI_MSG_OPTIONS_DECODE_AGAIN:
            ForEachLine(log, [](FrameId line, uint32_t) {
                FrameMsgSend(line, GM_CHAT_LINE_MSG_DECODE, nullptr, nullptr);
            });
            return 0;
        case UI_MSG_PREF_FLAG: {
            const uint32_t flag = FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload)->pref;
            if (flag >= 4 && flag <= 10)
                Refilter(log);
            else if (flag == PREF_FLAG_TIME_STAMPS)
                RebuildTexts(log);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- State button and tabs ----

namespace {

struct CStateBtn {
    uint32_t state = GM_CHAT_UNSET;
    HFrameImageList images = nullptr;
};

uint32_t ChatTabBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD: {
            auto* params = static_cast<FrameContentBuildParams*>(payload);
            if (!(params->flags & 1))
                break;
            const uint32_t dims[2] = {32, 32};
            FrameContentAddArtFrame(hdr->frameId, &params->rect, UiArtPath(ART_TAB_BUTTON).path,
                                    dims, 7, 18, 7, params->out);
            return 0;
        }
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

}   // namespace

uint32_t GmChatStateBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_CREATE: {
            auto* button = new CStateBtn;
            const uint32_t imgDims[2] = {40, 32}, artDims[2] = {64, 64};
            button->images =
                FrameImgListCreate(2, 7, 18, imgDims, artDims, UiArtPath(ART_STATE_BUTTON).path, 2);
            *hdr->param = button;
            break;
        }
        case FRAME_MSG_DESTROY:
            if (auto* button = static_cast<CStateBtn*>(*hdr->param)) {
                if (button->images)
                    HandleRelease(button->images);
                delete button;
                *hdr->param = nullptr;
            }
            break;
        case GM_CHAT_STATE_MSG_SET: {
            auto* button = static_cast<CStateBtn*>(*hdr->param);
            const uint32_t state = FrameMsgValue(payload);
            if (button && state != button->state) {
                button->state = state;
                FrameContentInvalidate(hdr->frameId);
            }
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILD: {
            auto* params = static_cast<FrameContentBuildParams*>(payload);
            const auto* button = static_cast<CStateBtn*>(*hdr->param);
            if (!(params->flags & 0x20) || !button || !button->images ||
                button->state >= GM_CHAT_UNSET)
                return 0;
            FrameContentAddImage(hdr->frameId, &params->rect, button->images,
                                 button->state == GM_CHAT_CLOSED ? 0 : 1, 5, params->out);
            return 0;
        }
        case FRAME_MSG_INSETS:
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t GmChatPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlPageProc;
            return 0;
        case FRAME_MSG_CREATE:
            *hdr->param = reinterpret_cast<void*>(uintptr_t(GM_CHAT_UNSET));
            FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
            break;
        case CTL_PAGE_MSG_METRICS: {
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            auto* metrics = static_cast<CtlPageMetrics*>(out);
            metrics->btnClass = ChatTabBtnProc;
            // Six tabs share the row under a narrow window: at the product's least tab width
            // the last of them would stand past its edge. A chat tab is as wide as its title.
            metrics->minTabWidth = std::min(metrics->minTabWidth, CHAT_TAB_MIN_WIDTH);
            return result;
        }
        case GM_CHAT_PAGE_MSG_STATE: {
            const uintptr_t state = FrameMsgValue(payload);
            if (reinterpret_cast<uintptr_t>(*hdr->param) != state) {
                *hdr->param = reinterpret_cast<void*>(state);
                FrameContentInvalidate(hdr->frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
