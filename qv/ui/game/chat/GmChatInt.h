// qv/ui/game/chat/GmChatInt.h: the chat window's children (log, state button, tab control) and the
// rewriting of decoded lines. The chat reaches the modules around it through their interfaces.
// Private to qv/ui/game and its tests. Game view thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/Frame.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/templates/TempltScreens.h"

constexpr uint32_t CHAT_TABS = 6;
constexpr uint32_t CHAT_LOG_SIZE = 512;

// Display states of the chat window.
enum : uint32_t {
    GM_CHAT_CLOSED = 0,
    GM_CHAT_OPEN = 1,
    GM_CHAT_TYPING = 2,
    GM_CHAT_UNSET = 3,
};

// Children of the chat frame.
enum : uint32_t {
    GM_CHAT_CHILD_STATE = 0,
    GM_CHAT_CHILD_MESSAGE = 1,
    GM_CHAT_CHILD_NAME = 2,
    GM_CHAT_CHILD_FILTERS = 3,
    GM_CHAT_CHILD_LOG = 4,
    GM_CHAT_CHILD_TABS = 5,
};

// Control messages of the chat frame (the game view sends them).
enum : uint32_t {
    GM_CHAT_MSG_CLOSE = 70,
    GM_CHAT_MSG_FOCUS = 71,
    GM_CHAT_MSG_IS_CLOSED = 72,   // out u32
    GM_CHAT_MSG_OPEN = 73,
    GM_CHAT_MSG_TYPE = 74,
    GM_CHAT_MSG_WHISPER = 75,   // wide name or null
};

// Control messages of the children.
enum : uint32_t {
    GM_CHAT_LOG_MSG_FULL_VIEW = 70,   // u32 flag
    GM_CHAT_LINE_MSG_DECODE = 70,
    GM_CHAT_LINE_MSG_IS_OLD = 71,     // out u32
    GM_CHAT_LINE_MSG_SET_OLD = 72,    // u32 flag
    GM_CHAT_LINE_MSG_SET = 73,        // const GmChatLineRecord*
    GM_CHAT_LINE_MSG_HAS_TEXT = 74,   // out u32
    GM_CHAT_PAGE_MSG_STATE = 79,      // u32 chat state
    GM_CHAT_STATE_MSG_SET = 81,       // u32 chat state
};

// The log's notification to the chat window: a sender name was clicked (p1 the name).
constexpr uint32_t GM_CHAT_LOG_NOTIFY_NAME = 6;
// A line broadcasts GM_MSG_TEMPLATE_CODE (GmChatTemplateLink) when one of its template links is
// clicked.

// The line record of GM_CHAT_LINE_MSG_SET: the time is the real time of arrival (100-ns units
// since 1601).
struct GmChatLineRecord {
    const char16_t* codedText;
    uint32_t channel;
    uint32_t timeLow;
    uint32_t timeHigh;
};

// The chat edit class (pushed on both edit boxes) and the filter panel.
uint32_t GmChatEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmChatFilterProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmChatLogProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmChatStateBtnProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmChatPageProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Colours of a line by channel: its text and its anchors (the sender name).
uint32_t GmChatLineTextColor(uint32_t channel);
uint32_t GmChatLineAnchorColor(uint32_t channel);

// Rewrites a decoded line: quoted paragraph runs (channel 11) and build-template links
// ("[name;code]", not on channels 3 and 12) as anchors numbered from 2. links gets one entry per
// anchor made; disclaimers are the decoded texts by template type.
struct GmChatLink {
    uint32_t anchor;
    std::u16string code;
    std::u16string name;
    uint32_t type;
};
void GmChatRewriteDecoded(uint32_t channel, std::u16string* text, std::vector<GmChatLink>* links,
                          const std::u16string* disclaimers);
