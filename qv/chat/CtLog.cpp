// The chat log: a ring of the last 512 displayed chat lines with their comm type and real time,
// the reception of the authentication client's chat events (whispers, command results and
// notices), the new-whisperer sound, and the chat dumps.
//
// 1. `head` is the ring entry written next, so the entry at `head` is the oldest kept line.
// 2. While `showing` is 0 received whispers wait in arrival order; resuming shows them all.
// 3. Whisperer records stay in the order of their last whisper (oldest first), so those older
//    than three minutes are always at the front and expire from there.
// 4. Names and texts of the events become literal parameters, which hold no character below 10:
//    each handler cleans its texts (TextCleanLiteral) before anything reads them.
#include "qv/chat/Ct.h"

#include <cstring>

#include "base/os/win32/OsPath.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "engine/event/Event.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/chat/CtInt.h"
#include "qv/comm/CommCli.h"
#include "qv/friend/Friend.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/Pref.h"
#include "qv/trade/cli/TradeCli.h"

// The chat events of the authentication client: event 35 whose code is a character.
static constexpr uint32_t CT_EVENT_WHISPER = u'-';
static constexpr uint32_t CT_EVENT_RESULT = u'.';
static constexpr uint32_t CT_EVENT_FLAG = u'/';
static constexpr uint32_t CT_EVENT_ACCOUNT = u'0';
static constexpr uint32_t CT_EVENT_CODE = u'1';
static constexpr uint32_t CT_EVENT_COUNT = u'2';
// These asserts tie the character codes to the GC enumerators, so renumbering one side stops the
// build instead of sending events to the wrong handler.
static_assert(CT_EVENT_WHISPER == uint32_t(GC_CODE_SERVER_WHISPER));
static_assert(CT_EVENT_RESULT == uint32_t(GC_CODE_SERVER_MESSAGE));
static_assert(CT_EVENT_ACCOUNT == uint32_t(GC_CODE_MESSAGE_ADDED));
static_assert(CT_EVENT_COUNT == uint32_t(GC_CODE_MESSAGE_COUNT));

static constexpr uint32_t CT_WHISPER_SOUND_FILE = 152357;
static constexpr uint32_t CT_WHISPER_SOUND_FLAGS = 0x40;
// Three minutes. A sender silent for this long loses their record, so their next whisper plays the
// sound again.
static constexpr uint32_t CT_WHISPERER_MS = 180000;
static constexpr uint32_t CT_PREF_IGNORE_STRANGERS = 85;
static constexpr uint32_t CT_DUMP_NUMBERS = 1000;

namespace {
// One displayed line, owned by the ring. The text is kept in coded form with its terminator.
struct CLogLine {
    uint32_t commType;
    uint64_t realTime;
    TArray<char16_t> text;
};

// Lookup key that borrows the caller's name, so a search allocates nothing. The pointer must stay
// valid while the key is in use.
class CWhisperKey {
public:
    explicit CWhisperKey(const char16_t* name) : m_name(name) {}
    uint32_t Hash() const { return StrHash(m_name); }
    bool operator==(const CWhisperKey& other) const { return !StrCmp(m_name, other.m_name); }

protected:
    const char16_t* m_name;
};

// A remembered sender. It passes its own duplicate of the name to the base, so hash and comparison
// stay valid after the caller's buffer is gone. Copying is deleted because two records would free
// the same string.
struct CWhisperer : CWhisperKey {
    explicit CWhisperer(const char16_t* name) : CWhisperKey(StrDup(name)) {}
    ~CWhisperer() { MemFree(const_cast<char16_t*>(m_name)); }
    CWhisperer(const CWhisperer&) = delete;
    CWhisperer& operator=(const CWhisperer&) = delete;
    // Deleting a record must also unlink it from the table: the loops that delete Head() until it
    // is null end only because of that.
    THashLink m_link;
    uint32_t m_lastTime = 0;
};

// A whisper received while showing is 0. Its name and text have already been cleaned and its text
// filtered, so resuming needs neither step again.
struct CQueuedWhisper {
    uint32_t word;
    char16_t name[CT_NAME_CHARS];
    TArray<char16_t> text;
};

// Owns the ring lines and the whisperer records. Its destructor does not free queued whispers, so
// CtChatLogReset empties the queue before deleting the log.
struct CChatLog {
    CChatLog() : whisperers(HASH_LINK_OFFSET(CWhisperer, m_link), 16) {}
    ~CChatLog() {
        for (CLogLine* line : ring)
            delete line;
        while (CWhisperer* whisperer = whisperers.Head())
            delete whisperer;
    }
    CChatLog(const CChatLog&) = delete;
    CChatLog& operator=(const CChatLog&) = delete;

    uint32_t head = 0;
    // Starts at 0, so a new log holds whispers back until the first CtChatLogResume.
    uint32_t showing = 0;
    // Entries not written yet are null, and readers have to skip them.
    CLogLine* ring[CT_CHAT_LOG_LINES] = {};
    // Its full list, oldest whisper first, is the order of last whispers.
    THashTable<CWhisperer, CWhisperKey> whisperers;
    TArray<CQueuedWhisper*> queue;
};
}   // namespace

// Null until CtChatLogStart and again after a reset. Adding, reading, pausing, resuming and event
// handling all test it first.
static CChatLog* s_log;

// ---- The log ----

void CtChatLogStart() {
    // A second start keeps the existing lines and does not register the event handler twice, but
    // the edit state is still told.
    if (!s_log) {
        s_log = new CChatLog;
        EventRegisterHandler(EVENT_APP, CtChatOnAuthEvent, 0);
    }
    CtChatEditOnLogStart();
}

static void CtChatFreeQueue(CChatLog& log) {
    for (CQueuedWhisper* whisper : log.queue)
        delete whisper;
    log.queue.SetCount(0);
}

void CtChatLogReset() {
    if (s_log) {
        // The order matters: the queue needs the log that holds it, and the handler is removed
        // before the log it works on is deleted.
        CtChatFreeQueue(*s_log);
        EventUnregisterHandler(EVENT_APP, CtChatOnAuthEvent);
        delete s_log;
        s_log = nullptr;
    }
    CtChatEditOnLogReset();
}

void CtChatLogAdd(const char16_t* text, uint32_t commType) {
    ASSERT(text);
    // Friend notices are displayed elsewhere but not kept, so they are absent from dumps too.
    if (!s_log || commType == COMM_TYPE_FRIEND_NOTICE)
        return;
    auto* line = new CLogLine;
    line->commType = commType;
    line->realTime = TimeGetRealTime();
    line->text.Append(text, StrLen(text) + 1);
    // The entry at head is the oldest line once the ring is full. Before that it is null, and
    // deleting null does nothing.
    delete s_log->ring[s_log->head];
    s_log->ring[s_log->head] = line;
    s_log->head = (s_log->head + 1) % CT_CHAT_LOG_LINES;
}

// Walks the ring from oldest to newest; start with *index at 0. After three adds to a new log,
// head is 3, positions 0 to 508 are null, and position 509 gives entry (3 + 509) % 512 = 0, the
// first line; *index becomes 510. The returned text belongs to the ring. An add between calls
// moves head and so shifts the positions.
const char16_t* CtChatLogNext(uint32_t* index, uint32_t* commType, uint64_t* realTime) {
    ASSERT(index);
    ASSERT_TEXT(commType, "type");
    if (s_log) {
        for (uint32_t position = *index; position < CT_CHAT_LOG_LINES; ++position) {
            const CLogLine* line = s_log->ring[(s_log->head + position) % CT_CHAT_LOG_LINES];
            if (!line)
                continue;
            *index = position + 1;
            *commType = line->commType;
            if (realTime)
                *realTime = line->realTime;
            return line->text.Ptr();
        }
        *index = CT_CHAT_LOG_LINES;
    }
    *commType = COMM_TYPES;
    if (realTime)
        *realTime = 0;
    return nullptr;
}

// Maps a comm type to the preference flag that hides it, with PREF_FLAGS meaning it has none.
// Types 1 and 11 share flag 9, so they are hidden together.
uint32_t CtChatChannelGetPref(uint32_t commType) {
    constexpr uint32_t NONE = PREF_FLAGS;
    static const uint32_t s_prefs[COMM_TYPES] = {4,    9, NONE, 8, NONE, NONE, 6,   NONE,
                                                 NONE, 7, NONE, 9, 10,   NONE, NONE};
    return commType < COMM_TYPES ? s_prefs[commType] : PREF_FLAGS;
}

// A type without a preference flag cannot be hidden and gives 0.
uint32_t CtChatChannelIsHidden(uint32_t commType) {
    ASSERT(commType < COMM_TYPES);
    uint32_t pref = CtChatChannelGetPref(commType);
    return pref == PREF_FLAGS ? 0 : PrefGetFlag(pref);
}

void CtChatLogPause() {
    if (s_log)
        s_log->showing = 0;
}

// The game screens can come up without a login having started the log: nothing waits then.
void CtChatLogResume() {
    if (!s_log)
        return;
    // Set before the queue is shown, so a whisper handled from here on is displayed directly.
    s_log->showing = 1;
    // Showing a whisper may not queue another (showing is set), so the queue is only read here.
    TArray<CQueuedWhisper*> queue(std::move(s_log->queue));
    for (CQueuedWhisper* whisper : queue) {
        // The stranger test runs here, not on arrival: the preference, party and friend list as
        // they are at resume decide. The sender's last time is likewise the time of showing.
        CtChatShowWhisper(whisper->name, whisper->text.Ptr());
        delete whisper;
    }
}

// Copies a name without its bracketed suffix. "Red Fox [AB]" stops at the '[' at 8 with end at 7,
// giving "Red Fox". In "Red(x)" the bracket does not begin a word, so the whole name stays. A name
// that starts with a bracket gives an empty string.
void CtCopyPlainName(char16_t* dest, const char16_t* source, uint32_t destCharCount) {
    ASSERT(dest);
    ASSERT(source);
    ASSERT(destCharCount);
    // The name ends before the whitespace that precedes a word beginning with '(' or '['.
    uint32_t end = 0;
    for (uint32_t at = 0; source[at]; ++at) {
        bool wordStart = at == 0 || source[at - 1] == u' ' || source[at - 1] == u'\t';
        if (wordStart && (source[at] == u'(' || source[at] == u'['))
            break;
        if (source[at] != u' ' && source[at] != u'\t')
            end = at + 1;
    }
    // One place is kept for the terminator, so a long name is cut. A destCharCount of 0 would wrap
    // here, hence the assert above.
    uint32_t count = end < destCharCount - 1 ? end : destCharCount - 1;
    memcpy(dest, source, count * sizeof(char16_t));
    dest[count] = 0;
}

// ---- Whispers ----

static bool CtChatWhisperPasses(const char16_t* name) {
    // With the preference off, everyone passes. With it on, the sender must be a party member or
    // have a friend record that qualifies.
    if (!PrefGetFlag(CT_PREF_IGNORE_STRANGERS))
        return true;
    if (uint32_t playerId = CharCliPlayerFindByName(name)) {
        if (PartyCliFindPlayer(0, playerId, nullptr))
            return true;
    }
    const FriendRecord* record = FriendFindByCharacter(name);
    if (!record)
        return false;
    // Categories 1 and 3 pass by themselves; category 4 passes only when the name is that of the
    // trade partner.
    return record->category == 1 || record->category == 3 ||
           (record->category == 4 && TradeCliIsPartnerName(name));
}

// Displays one whisper and updates what depends on it. A refused sender returns first, so they
// cause no sound and enter neither the whisperer records nor the name history.
void CtChatShowWhisper(const char16_t* name, const char16_t* text) {
    ASSERT(name);
    ASSERT(text);
    if (!s_log || !CtChatWhisperPasses(name))
        return;
    uint32_t now = TimeGetMs();
    while (CWhisperer* oldest = s_log->whisperers.Head()) {
        // The unsigned difference stays right when the millisecond counter wraps. A record from
        // 20000 expires at 200000, as 180000 is not below the limit. The list is ordered by time,
        // so the first younger record ends the search.
        if (now - oldest->m_lastTime < CT_WHISPERER_MS)
            break;
        delete oldest;
    }
    // Expired records are gone by now, so a miss means a sender who is new or has been silent for
    // three minutes.
    CWhisperer* whisperer = s_log->whisperers.Find(CWhisperKey(name));
    if (!whisperer) {
        whisperer = new CWhisperer(name);
        s_log->whisperers.Add(whisperer);
        char16_t sound[3];
        BuildArchiveFilePath(CT_WHISPER_SOUND_FILE, sound);
        (void)SndPlay(sound, CT_WHISPER_SOUND_FLAGS);
    }
    whisperer->m_lastTime = now;
    // Moves the record to the end of the list, after its time is set. Without this the expiry loop
    // above could stop at a fresh record with stale ones behind it.
    s_log->whisperers.Reposition(whisperer, LIST_LINK_BEFORE, nullptr);
    CtChatEditAddWhisperName(name);
    CommCliDisplayText(COMM_TYPE_WHISPER, TextEncodeParams(1645, 7, name, 8, text, 0));
}

static void CtChatShow(uint32_t commType, const char16_t* coded) {
    CommCliDisplayText(commType, coded);
}

// Copies a text field of the event into dest, always terminated. chars counts dest.
static void CtChatCopyField(char16_t* dest, uint32_t chars, const char16_t* field,
                            uint32_t fieldChars) {
    // Stops at the field's end or one short of dest, whichever comes first, so the field itself
    // needs no terminator.
    uint32_t count = fieldChars < chars - 1 ? fieldChars : chars - 1;
    uint32_t at = 0;
    for (; at < count && field[at]; ++at)
        dest[at] = field[at];
    dest[at] = 0;
}

// Reads a 4-byte word, a fixed-size name and then text up to the end of the data. Cleaning comes
// before filtering, and the result is either shown or queued. It uses s_log unchecked, relying on
// CtChatOnAuthEvent having tested it.
static void CtChatOnWhisper(const uint8_t* data, uint32_t bytes) {
    constexpr uint32_t fixedBytes = 4 + CT_NAME_CHARS * 2;
    if (bytes < fixedBytes)
        return;
    uint32_t word;
    memcpy(&word, data, 4);
    char16_t name[CT_NAME_CHARS];
    char16_t field[CT_NAME_CHARS];
    memcpy(field, data + 4, sizeof field);
    CtChatCopyField(name, CT_NAME_CHARS, field, CT_NAME_CHARS);
    // The text length comes from the bytes left over: 10 bytes give 5 characters, and with 11 the
    // odd byte is dropped.
    uint32_t textChars = (bytes - fixedBytes) / 2;
    TArray<char16_t> text;
    text.SetCount(textChars + 1);
    memcpy(text.Ptr(), data + fixedBytes, textChars * 2);
    text[textChars] = 0;
    (void)TextCleanLiteral(name, "CtChatOnWhisper");
    (void)TextCleanLiteral(text.Ptr(), "CtChatOnWhisper");

    uint32_t level = PrefGetChatFilterLevel();
    char16_t filteredName[CT_NAME_CHARS];
    // The filter works on a copy so that censoring cannot alter the name shown. A suppressing
    // phrase empties its text, which the test below looks for instead of the return values.
    StrCopy(filteredName, name, CT_NAME_CHARS);
    (void)CtFilterText(filteredName, level);
    (void)CtFilterText(text.Ptr(), level);
    // Names are never censored, only suppressed: a censored name keeps its letters.
    if (!filteredName[0] || !text[0])
        return;
    if (s_log->showing) {
        CtChatShowWhisper(name, text.Ptr());
        return;
    }
    auto* queued = new CQueuedWhisper;
    queued->word = word;
    memcpy(queued->name, name, sizeof name);
    queued->text.Append(text.Ptr(), StrLen(text.Ptr()) + 1);
    s_log->queue.Add(queued);
}

static void CtChatOnResult(const uint8_t* data, uint32_t bytes) {
    if (bytes < sizeof(GcServerMessageNotice))
        return;
    GcServerMessageNotice notice;
    memcpy(&notice, data, sizeof notice);
    // The fields may arrive full, so both are terminated before being cleaned or used.
    notice.text1[std::size(notice.text1) - 1] = 0;
    notice.text2[std::size(notice.text2) - 1] = 0;
    (void)TextCleanLiteral(notice.text1, "CtChatOnResult");
    (void)TextCleanLiteral(notice.text2, "CtChatOnResult");
    uint32_t code = notice.a;
    uint32_t textId = CommCliCodeText(code);
    // A code without a text is dropped here, before the special codes below are looked at.
    if (!textId)
        return;
    const char16_t* name = notice.text1;
    if (code == 118) {
        // Code 118 gives two notices: this one with the name, then the code's own text at the end
        // of the function.
        CtChatShow(COMM_TYPE_NOTICE, TextEncodeParams(1917, 7, name, 0));
        CtChatEditAddWhisperName(name);
    } else if (code == 2) {
        CtChatEditAddWhisperName(name);
    } else if (code == 123) {
        // Code 123 calls GcLogin and shows no notice.
        GcLogin(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    CtChatShow(COMM_TYPE_NOTICE,
               TextEncodeParams(textId, 1, notice.b, 7, name, 8, notice.text2, 0));
}

// The event carries just the record's key; the name to show comes from the stored record. An
// unknown key is ignored.
static void CtChatOnAccount(const uint8_t* data, uint32_t bytes) {
    if (bytes < GC_ID_BYTES)
        return;
    uint8_t key[GC_ID_BYTES];
    memcpy(key, data, GC_ID_BYTES);
    GcMessageRecord record;
    if (!GcFindMessage(key, &record))
        return;
    record.name1[GC_NAME_CHARS - 1] = 0;
    (void)TextCleanLiteral(record.name1, "CtChatOnAccount");
    CtChatShow(COMM_TYPE_NOTICE, TextEncodeParams(1891, 7, record.name1, 0));
}

static void CtChatOnCode(const uint8_t* data, uint32_t bytes) {
    if (bytes < 4)
        return;
    uint32_t code;
    memcpy(&code, data, 4);
    // Code 0 has its own text and skips the lookup; for other codes a result of 0 means nothing to
    // show.
    uint32_t textId = code ? CommCliCodeText(code) : 1890;
    if (!textId)
        return;
    uint32_t textChars = (bytes - 4) / 2;
    TArray<char16_t> text;
    // One extra place holds the terminator, so an event of exactly 4 bytes yields an empty string.
    text.SetCount(textChars + 1);
    memcpy(text.Ptr(), data + 4, textChars * 2);
    text[textChars] = 0;
    (void)TextCleanLiteral(text.Ptr(), "CtChatOnCode");
    CtChatShow(COMM_TYPE_NOTICE, TextEncodeParams(textId, 7, text.Ptr(), 0));
}

// Entry point for the registered events: checks the sizes, then hands the data after the header to
// the handler for its code. Unknown codes are ignored.
void CtChatOnAuthEvent(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT(hdr);
    // Besides guarding the header copy, the size test keeps the subtraction below from wrapping.
    if (!s_log || hdr->bytes < sizeof(EventAppHeader))
        return;
    EventAppHeader app;
    memcpy(&app, payload, sizeof app);
    const auto* data = static_cast<const uint8_t*>(payload) + sizeof app;
    // The event's own count never reaches past what arrived.
    uint32_t bytes = app.bytes < hdr->bytes - sizeof app ? app.bytes : hdr->bytes - sizeof app;
    // Stays 0 for data under 4 bytes, so the cases that read it also check the size.
    uint32_t word = 0;
    if (bytes >= 4)
        memcpy(&word, data, 4);
    switch (app.code) {
        case CT_EVENT_WHISPER:
            CtChatOnWhisper(data, bytes);
            break;
        case CT_EVENT_RESULT:
            CtChatOnResult(data, bytes);
            break;
        case CT_EVENT_FLAG:
            if (bytes >= 4 && word)
                CtChatShow(COMM_TYPE_FLAG_NOTICE, TextEncode(1925));
            break;
        case CT_EVENT_ACCOUNT:
            CtChatOnAccount(data, bytes);
            break;
        case CT_EVENT_CODE:
            CtChatOnCode(data, bytes);
            break;
        case CT_EVENT_COUNT:
            if (bytes < 4)
                break;
            CtChatShow(COMM_TYPE_NOTICE, TextEncodeParams(1892, 1, word, 0));
            // A count of 30 or more adds a second notice after the count itself.
            if (word >= 30)
                CtChatShow(COMM_TYPE_NOTICE, TextEncode(1926));
            break;
        default:
            break;
    }
}

// ---- Dumps ----

uint32_t CtNumberedFileGetPath(const char16_t* folderName, const char16_t* pattern,
                               const char16_t* extension, char16_t* path, uint32_t chars) {
    // On success path receives the new file's path. When the numbers run out it receives the
    // folder, for use in a message. Without a folder it is left untouched.
    ASSERT(path);
    char16_t userData[CT_PATH_CHARS];
    InstallGetUserDataPath(userData, CT_PATH_CHARS);
    // Without a user data folder the folder's name alone would be taken from the working folder.
    if (!userData[0]) {
        LogMsg(1, "No user data folder for a numbered file.");
        return CT_DUMP_PATH_NO_FOLDER;
    }
    char16_t folder[CT_PATH_CHARS];
    PathJoin(folder, userData, folderName, CT_PATH_CHARS);
    // The user data folder itself may not exist yet (no file was saved there so far).
    if (OsPathCreateFolders(folder, OS_CREATE_FOLDERS_ALL))
        return CT_DUMP_PATH_NO_FOLDER;
    char16_t search[CT_PATH_CHARS];
    PathJoin(search, folder, pattern, CT_PATH_CHARS);
    TArray<OsDirEntry> found;
    PathFindFiles(&found, search, OS_DIR_FILE);
    CBitArray used;
    // Number 0 is marked as taken, so an empty folder starts at 1 and the search for a gap does
    // not return 0.
    used.BitSet(0);
    uint32_t highest = 0;
    for (const OsDirEntry& entry : found) {
        const char16_t* name = OsPathGetFileName(entry.path);
        const char16_t* dot = OsPathGetExtension(name);
        // The number is the three characters before the extension: "qv007.txt" gives 7. A shorter
        // name would make the loop below start before the name.
        if (dot - name < 3)
            continue;
        uint32_t number = 0;
        bool digits = true;
        for (const char16_t* at = dot - 3; at < dot; ++at) {
            if (*at < u'0' || *at > u'9')
                digits = false;
            number = number * 10 + uint32_t(*at - u'0');
        }
        if (!digits || number >= CT_DUMP_NUMBERS)
            continue;
        used.BitSet(number);
        if (number > highest)
            highest = number;
    }
    // Counting on from the highest number keeps new files last: with 001 and 005 present the next
    // is 006, not 002. Gaps are used only once 999 exists.
    uint32_t number = highest + 1;
    if (number >= CT_DUMP_NUMBERS) {
        int64_t clear = used.FindClear(0, 0xffffffffu);
        // Bits past the word array are clear.
        number = clear < 0 ? used.Count() * 32 : uint32_t(clear);
        // With 1 to 999 all taken, the lowest free number is 1000, which does not fit three
        // digits, so the folder counts as full.
        if (number >= CT_DUMP_NUMBERS) {
            StrCopy(path, folder, chars);
            return CT_DUMP_PATH_FULL;
        }
    }
    char16_t name[32];
    // Zero padding to three digits matters: the scan above reads exactly three, so 7 must become
    // qv007.
    StrPrintf(name, std::size(name), u"qv%03u%s", number, extension);
    PathJoin(path, folder, name, chars);
    return CT_DUMP_PATH_OK;
}

uint32_t CtChatDumpGetPath(char16_t* path, uint32_t chars) {
    // The pattern has to match the names built from "qv%03u" and the extension, or taken numbers
    // would go unnoticed.
    return CtNumberedFileGetPath(u"ChatDumps", u"qv???.txt", u".txt", path, chars);
}

void CtChatDumpWrite(const char16_t* text) {
    ASSERT(text);
    char16_t path[CT_PATH_CHARS];
    uint32_t result = CtChatDumpGetPath(path, CT_PATH_CHARS);
    // Here path holds the folder, and the notice names it. A missing folder or a file that cannot
    // be opened ends without a notice.
    if (result == CT_DUMP_PATH_FULL) {
        CtChatShow(COMM_TYPE_NOTICE, TextEncodeParams(37651, 7, path, 0));
        return;
    }
    if (result != CT_DUMP_PATH_OK)
        return;
    TArray<uint8_t> bytes;
    // Splitting by shift fixes the byte order whatever the machine: 'A' (0x0041) is stored as 41
    // 00.
    auto put = [&bytes](char16_t ch) {
        bytes.Add(uint8_t(ch & 0xff));
        bytes.Add(uint8_t(ch >> 8));
    };
    for (const char16_t* at = text; *at; ++at) {
        if (*at == u'\n')
            put(u'\r');
        put(*at);
    }
    put(0);
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    bool written = FileWrite(file, bytes.Ptr(), bytes.Count());
    // The file is closed before the player is told its path, and the notice appears only if the
    // write succeeded.
    HandleRelease(file);
    if (written)
        CtChatShow(COMM_TYPE_NOTICE, TextEncodeParams(37650, 7, path, 0));
}

// Receives the text that CtChatLogDump had decoded. The first argument is the 0 passed to
// TextDecode and is not used.
static void CtChatDumpOnDecoded(uintptr_t, const char16_t* text) {
    CtChatDumpWrite(text);
}

// Joins the kept lines, oldest first, into one coded string and decodes it in a single call, so
// one dump makes one file.
void CtChatLogDump() {
    if (!s_log)
        return;
    TextBuffer joined;
    uint32_t taken = 0;
    uint32_t index = 0;
    uint32_t commType;
    while (const char16_t* line = CtChatLogNext(&index, &commType, nullptr)) {
        // The log keeps lines of hidden channels too; the preferences at the time of the dump
        // decide which are left out.
        if (CtChatChannelIsHidden(commType))
            continue;
        TextAppendCoded(&joined, line);
        TextAppend(&joined, 2);
        TextAppend(&joined, 2);
        ++taken;
    }
    // An empty log, or one whose lines are all hidden, writes no file and shows no notice.
    if (taken)
        (void)TextDecode(joined.Ptr(), CtChatDumpOnDecoded, 0);
}

void CtChatTestReset() {
    CtChatLogReset();
}
