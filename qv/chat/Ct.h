// qv/chat/Ct.h: the chat unit: the log of displayed chat lines with its dumps, the reception of
// whispers and chat notices from the authentication client, the chat edit state that outlives the
// chat window, and the chat filter. Process-wide single objects, used on the main event
// context's thread only; nothing is locked.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

#include "base/rtl/Array.h"

struct EvtHandlerHdr;

constexpr uint32_t COMM_TYPES = 15;
constexpr uint32_t CT_CHAT_LOG_LINES = 512;
constexpr uint32_t CT_WHISPER_NAMES = 8;
constexpr uint32_t CT_SENT_LINES = 50;
constexpr uint32_t CT_NAME_CHARS = 20;

// Comm types (chat channels) the unit itself uses.
enum : uint32_t {
    COMM_TYPE_FRIEND_NOTICE = 7,   // never kept in the log
    COMM_TYPE_NOTICE = 10,
    COMM_TYPE_FLAG_NOTICE = 13,
    COMM_TYPE_WHISPER = 14,
};

// Results of CtChatDumpGetPath and CtNumberedFileGetPath.
enum : uint32_t {
    CT_DUMP_PATH_OK = 0,
    CT_DUMP_PATH_NO_FOLDER = 1,
    CT_DUMP_PATH_FULL = 2,
};

// ---- Chat log ----
void CtChatLogStart();
void CtChatLogReset();
// Keeps the coded text under its comm type (type 7 is never kept); nothing without a log.
void CtChatLogAdd(const char16_t* text, uint32_t commType);
// The next kept line from the oldest; *index starts at 0. Null at the end (type 15, time 0).
const char16_t* CtChatLogNext(uint32_t* index, uint32_t* commType, uint64_t* realTime);
uint32_t CtChatChannelIsHidden(uint32_t commType);
// The preference flag that hides the channel, PREF_FLAGS when none does.
uint32_t CtChatChannelGetPref(uint32_t commType);
// While paused, received whispers wait in arrival order; resuming shows them.
void CtChatLogPause();
void CtChatLogResume();
void CtChatLogDump();
// The next free dump file "ChatDumps\qvNNN.txt" of the user data folder into path (chars units);
// a CT_DUMP_PATH_* result.
uint32_t CtChatDumpGetPath(char16_t* path, uint32_t chars);
// The next free numbered file of a folder of the user data folder, made when missing: among the
// names matching pattern ("qv???.txt"), the number of the three characters before the dot; one
// past the largest, or the lowest free from 1 when that reaches 1000. path = the folder joined
// with "qv%03u" and extension (".txt"), or the folder alone when all 999 are used. A
// CT_DUMP_PATH_* result (CT_DUMP_PATH_NO_FOLDER without a user data folder). Chat dumps and
// screenshots number their files with it.
uint32_t CtNumberedFileGetPath(const char16_t* folderName, const char16_t* pattern,
                               const char16_t* extension, char16_t* path, uint32_t chars);
// Copies a displayed name up to its first word that begins with '(' or '['.
void CtCopyPlainName(char16_t* dest, const char16_t* source, uint32_t destCharCount);
// The handler of the authentication client's chat events (event 35).
void CtChatOnAuthEvent(const EvtHandlerHdr* hdr, const void* payload);
void CtChatShowWhisper(const char16_t* name, const char16_t* text);

// ---- Chat edit state ----
void CtChatEditActivate();
void CtChatEditDeactivate();
uint32_t CtChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus);
uint32_t CtChatEditSetWhisperFragment(const char16_t* text, uint32_t hadFocus);
void CtChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus);
void CtChatEditGetWhisperFragment(TArray<char16_t>* text, uint32_t* hadFocus);
void CtChatEditAddWhisperName(const char16_t* name);
const char16_t* CtChatEditGetLastWhisperName();
void CtChatEditAddSent(const char16_t* line);
const char16_t* CtChatEditRecallOlder();
const char16_t* CtChatEditRecallNewer();
void CtChatEditRecallReset();
void CtChatEditRefreshNames();
void CtChatEditGetNameSet(TArray<char16_t>* packedEncodedTextSet);
void CtChatEditOnAuthEvent(const EvtHandlerHdr* hdr, const void* payload);

// ---- Chat filter ----
// Filters the text in place at the filter level (0 to 3, as PrefGetChatFilterLevel gives it).
uint32_t CtFilterText(char16_t* text, uint32_t level);
// Appends the phrases of section "ChatFilter" of a profile file: each entry {'w' or 'a', phrase,
// 0}. The lists get no ending 0 here. 0 when the file could not be added.
uint32_t CtFilterLoadFile(const char16_t* path, TArray<char16_t>* censor,
                          TArray<char16_t>* suppress, uint32_t quiet);
// Applies one list (ended by a lone 0); 1 when it emptied the text (suppress mode only).
uint32_t CtFilterApplyList(char16_t* text, const TArray<char16_t>& list, uint32_t censorMode);

// UI broadcasts, with their declared payloads.
enum : uint32_t {
    UI_MSG_CHAT_NAME_SET = 0x1000007d,
};
// The names the chat's edit completes, each terminated, the set ended by an empty name.
struct CtMsgNameSet {
    const char16_t* names;
};
static_assert(sizeof(CtMsgNameSet) == sizeof(void*));
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAT_NAME_SET, CtMsgNameSet);
