// The chat edit state, which outlives the chat window: the unsent message and whisper-name texts
// with their focus flags, the last 8 whisper partners (most recent first), the last 50 sent lines
// with a recall cursor, and the packed set of coded names offered to complete a whisper name.
//
// The recall cursor is a position between two sent lines: p means "after line p - 1 and before
// line p" (0 before the oldest, count after the newest), or outside the history.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/chat/Ct.h"
#include "qv/chat/CtInt.h"
#include "qv/const/Const.h"
#include "qv/friend/Friend.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/party/cli/PartyCli.h"

// Stops the build if either code's number moves away from the character it is expected to equal.
static_assert(uint32_t(GC_CODE_FRIEND) == u'&' && uint32_t(GC_CODE_SERVER_PAIR) == u',');
// Cannot be mistaken for a position, since positions run only up to the number of sent lines,
// which is kept to CT_SENT_LINES.
static constexpr uint32_t CT_CURSOR_OUTSIDE = UINT32_MAX;

namespace {
// The text is stored with its ending 0, so its count is at least 1 even when empty. The getters
// assert that count, and the constructor makes it true before the first Set.
struct CFragment {
    CFragment() { text.Add(0); }
    void Set(const char16_t* source, uint32_t focus) {
        text.SetCount(0);
        text.Append(source, StrLen(source) + 1);
        hadFocus = focus;
    }
    TArray<char16_t> text;
    uint32_t hadFocus = 0;
};

// Only the candidate set and the whisper names depend on `active`; the fragments and sent lines
// are kept and changed whether the edit is active or not.
struct CEditState {
    uint32_t active = 0;
    CFragment message;
    CFragment whisperName;
    TArray<TArray<char16_t>> names;   // most recent first
    TArray<TArray<char16_t>> sent;    // oldest first
    uint32_t cursor = CT_CURSOR_OUTSIDE;
    TArray<char16_t> nameSet;
};
}   // namespace

// Built at the first call, so it is ready however early another function asks for it.
static CEditState& CtEditState() {
    static CEditState s_state;
    return s_state;
}

// The flag must be set first, because the rebuild returns at once while the edit is inactive.
void CtChatEditActivate() {
    CtEditState().active = 1;
    CtChatEditRefreshNames();
}

void CtChatEditDeactivate() {
    CtEditState().active = 0;
}

// ---- Fragments ----

uint32_t CtChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus) {
    ASSERT(text);
    CtEditState().message.Set(text, hadFocus);
    return hadFocus;
}

uint32_t CtChatEditSetWhisperFragment(const char16_t* text, uint32_t hadFocus) {
    ASSERT(text);
    CtEditState().whisperName.Set(text, hadFocus);
    return hadFocus;
}

static void CtChatEditCopyFragment(const CFragment& fragment, TArray<char16_t>* text,
                                   uint32_t* hadFocus) {
    text->SetCount(0);
    text->Append(fragment.text);
    *hadFocus = fragment.hadFocus;
}

void CtChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus) {
    ASSERT(text);
    ASSERT(hadFocus);
    ASSERT_TEXT(CtEditState().message.text.Count(), "s_fragmentMessage.Count()");
    CtChatEditCopyFragment(CtEditState().message, text, hadFocus);
}

void CtChatEditGetWhisperFragment(TArray<char16_t>* text, uint32_t* hadFocus) {
    ASSERT(text);
    ASSERT(hadFocus);
    ASSERT_TEXT(CtEditState().whisperName.text.Count(), "s_fragmentWhisperName.Count()");
    CtChatEditCopyFragment(CtEditState().whisperName, text, hadFocus);
}

// ---- Whisper-name history ----

static void CtChatEditMoveNameToFront(CEditState& state, uint32_t index) {
    TArray<char16_t> name(std::move(state.names[index]));
    for (uint32_t at = index; at > 0; --at)
        state.names[at] = std::move(state.names[at - 1]);
    state.names[0] = std::move(name);
}

// Ignored while the edit is inactive. A known name only moves to the front; the candidates remain
// the same names, so they are not rebuilt.
void CtChatEditAddWhisperName(const char16_t* name) {
    ASSERT(name);
    CEditState& state = CtEditState();
    if (!state.active)
        return;
    for (uint32_t index = 0; index < state.names.Count(); ++index) {
        if (!StrCmp(state.names[index].Ptr(), name, CT_NAME_CHARS)) {
            CtChatEditMoveNameToFront(state, index);
            return;
        }
    }
    // A new entry is linked at the front; with a full history the oldest one is reused.
    uint32_t index;
    if (state.names.Count() >= CT_WHISPER_NAMES) {
        // The oldest entry is overwritten where it stands and moves to the front after the
        // refresh, so the set built in between lists the new name last among the whisper partners.
        index = state.names.Count() - 1;
    } else {
        state.names.AddNew();
        CtChatEditMoveNameToFront(state, state.names.Count() - 1);
        index = 0;
    }
    state.names[index].SetCount(0);
    state.names[index].Append(name, StrLen(name) + 1);
    CtChatEditRefreshNames();
    CtChatEditMoveNameToFront(state, index);
}

// Null without history. The pointer leads into the stored entry, so a caller should copy the name
// before adding another.
const char16_t* CtChatEditGetLastWhisperName() {
    CEditState& state = CtEditState();
    return state.names.Count() ? state.names[0].Ptr() : nullptr;
}

// ---- Sent-line history ----

void CtChatEditAddSent(const char16_t* line) {
    ASSERT(line);
    ASSERT_TEXT(line[0], "length");
    CEditState& state = CtEditState();
    if (state.sent.Count() && !StrCmp(state.sent.Top().Ptr(), line))
        return;
    TArray<char16_t>* copy = state.sent.AddNew();
    copy->Append(line, StrLen(line) + 1);
    // Deleting the oldest line moves the others down by one, so the cursor follows to stay between
    // the same two lines: 10 becomes 9. At 0 it stays, and outside the history there is nothing to
    // adjust.
    if (state.sent.Count() > CT_SENT_LINES) {
        state.sent.Delete(0);
        if (state.cursor != CT_CURSOR_OUTSIDE && state.cursor)
            --state.cursor;
    }
}

static void CtChatEditPlaceCursor(CEditState& state) {
    if (state.cursor == CT_CURSOR_OUTSIDE)
        state.cursor = state.sent.Count();
}

// With lines A, B, C and the cursor outside, it becomes 3 and C is returned; further calls give B
// at 2 and A at 1, and then A again, since the cursor does not go below 1.
const char16_t* CtChatEditRecallOlder() {
    CEditState& state = CtEditState();
    if (!state.sent.Count())
        return nullptr;
    if (state.cursor == CT_CURSOR_OUTSIDE)
        state.cursor = state.sent.Count();
    else if (state.cursor > 1)
        --state.cursor;
    // A cursor before the oldest line (its line was dropped) recalls the oldest.
    if (!state.cursor)
        state.cursor = 1;
    return state.sent[state.cursor - 1].Ptr();
}

// Returns the line after the cursor and steps over it: after A was recalled at 1, this gives B,
// then C, then null with the cursor left at 3. From outside, the cursor is first placed after the
// newest line, so the result is null.
const char16_t* CtChatEditRecallNewer() {
    CEditState& state = CtEditState();
    CtChatEditPlaceCursor(state);
    if (state.cursor >= state.sent.Count())
        return nullptr;
    return state.sent[state.cursor++].Ptr();
}

void CtChatEditRecallReset() {
    CtEditState().cursor = CT_CURSOR_OUTSIDE;
}

// ---- Whisper-name candidates ----

static void CtChatEditAppendName(TArray<char16_t>* set, const char16_t* name) {
    const char16_t* coded = TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0);
    set->Append(coded, StrLen(coded) + 1);
}

// Gathers whisper partners, party members, friends and guild members in that order, leaving out
// the player. Names are not compared across the sources, so someone who is both friend and guild
// member can appear twice.
static void CtChatEditBuildNameSet() {
    CEditState& state = CtEditState();
    if (!state.active)
        return;
    // Without a member name the empty string stands in, so the comparisons below always have text
    // to work with.
    const char16_t* own = GuildCliGetMyMemberName();
    if (!own)
        own = u"";
    TArray<char16_t> set;
    for (const TArray<char16_t>& name : state.names) {
        if (StrCmp(name.Ptr(), own))
            CtChatEditAppendName(&set, name.Ptr());
    }
    uint32_t self = MissionCliGetPlayerId();
    uint32_t players = PartyCliGetPlayerCount(0);
    for (uint32_t index = 0; index < players; ++index) {
        const PartyPlayer* member = PartyCliGetPlayer(0, index);
        ASSERT(member);
        // The player is recognised here by id, while the other sources are compared by name.
        if (!(member->flags & 0x1) || member->playerId == self)
            continue;
        const char16_t* plain = CharCliPlayerGetPlainName(member->playerId);
        if (!plain)
            continue;
        char16_t name[CT_NAME_CHARS];
        CtCopyPlainName(name, plain, CT_NAME_CHARS);
        CtChatEditAppendName(&set, name);
    }
    uint32_t friendId = 0;
    while (const FriendRecord* record = FriendNext(&friendId)) {
        if (record->status && StrCmp(record->characterName, own))
            CtChatEditAppendName(&set, record->characterName);
    }
    uint32_t slot = 0;
    while (const GuildMember* member = GuildCliNextRosterMember(&slot)) {
        if (member->value8 && StrCmp(member->displayName, own))
            CtChatEditAppendName(&set, member->displayName);
    }
    // Lengths are compared first, so memcmp sees only sets of equal size and is skipped for empty
    // ones. This must happen before the move below, which gives the new set away.
    bool differ = set.Count() != state.nameSet.Count() ||
                  (set.Count() && memcmp(set.Ptr(), state.nameSet.Ptr(), set.Bytes()) != 0);
    state.nameSet = std::move(set);
    // Before the UI has built its frame tree nobody listens.
    if (differ && PropGet(PROP_SLOT_FRAME)) {
        // The payload points into the stored set, which is why the set is stored before sending. A
        // listener that needs the names beyond the next rebuild must copy them.
        FrameBroadcastSend<UI_MSG_CHAT_NAME_SET>({state.nameSet.Ptr()});
    }
}

void CtChatEditRefreshNames() {
    CtChatEditBuildNameSet();
}

void CtChatEditGetNameSet(TArray<char16_t>* packedEncodedTextSet) {
    ASSERT(packedEncodedTextSet);
    packedEncodedTextSet->SetCount(0);
    packedEncodedTextSet->Append(CtEditState().nameSet);
}

void CtChatEditOnAuthEvent(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT(hdr);
    // An event too short for the header is ignored before anything is copied from it.
    if (hdr->bytes < sizeof(EventAppHeader))
        return;
    EventAppHeader app;
    memcpy(&app, payload, sizeof app);
    if (app.code == GC_CODE_FRIEND || app.code == GC_CODE_SERVER_PAIR)
        CtChatEditBuildNameSet();
}

// ---- The log's start and reset ----

static void CtChatEditClear() {
    CEditState& state = CtEditState();
    state.names.SetCount(0);
    state.sent.SetCount(0);
    state.cursor = CT_CURSOR_OUTSIDE;
    state.message.Set(u"", 0);
    state.whisperName.Set(u"", 0);
    CtChatEditBuildNameSet();
}

void CtChatEditOnLogStart() {
    CtChatEditClear();
    // Removing the handler first keeps a repeated start from leaving it registered twice.
    EventUnregisterHandler(EVENT_APP, CtChatEditOnAuthEvent);
    EventRegisterHandler(EVENT_APP, CtChatEditOnAuthEvent, 0);
}

void CtChatEditOnLogReset() {
    CtChatEditClear();
    EventUnregisterHandler(EVENT_APP, CtChatEditOnAuthEvent);
}

// Going inactive first makes the rebuild inside CtChatEditClear return early, so nothing is
// broadcast; the candidate set therefore has to be emptied separately.
void CtChatEditTestReset() {
    CtEditState().active = 0;
    CtChatEditClear();
    CtEditState().nameSet.SetCount(0);
}
