// The account record, the agent set, the values the server stores for the windows, the server's
// preference data, archive files the server names, and the agent-view messages that carry no
// state of this client.
#include <algorithm>
#include <iterator>

#include "base/rtl/Log.h"
#include "net/msg/MsgChannel.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Takes server messages through the table at the end, which pairs message definitions with
// handlers. A handler reads the record as words or through a struct with the id first, so payload
// starts at word 1. It then writes to the shared client context, or passes the values on to the
// outer procedures or the agent view, and some handlers broadcast to the windows afterwards. Each
// handler returns 1, even for a message it refuses. The account message must come first, because
// the name and value updates need the record it creates.
constexpr uint32_t CHAR_ACCOUNT_NAME_CHARS = 32;
// Sizes the three item arrays of the mannequin message and is also the count given to
// AvMannequinSet, so the two cannot drift apart.
constexpr uint32_t CHAR_MANNEQUIN_ITEMS = 5;
// The archive files a server message asks for are fetched without their dependencies, ahead of
// other requests.
constexpr uint32_t CHAR_FILE_REQUEST_FLAGS = 0x14;
// Preferences that message 222 sets: the sealed deck's seed and count, and the flags it opens.
constexpr uint32_t CHAR_PREF_SEALED_SEED = 34;
constexpr uint32_t CHAR_PREF_SEALED_COUNT = 35;
// Written to preference 35 as a fixed value; the message carries only the seed.
constexpr uint32_t CHAR_SEALED_COUNT = 20;
constexpr uint32_t CHAR_PREF_SEALED_FLAG_FIRST = 73;
// Inclusive: 73 to 77 makes five flags.
constexpr uint32_t CHAR_PREF_SEALED_FLAG_LAST = 77;

// Inserts the id into the sorted set: 1 when inserted, 0 when present, -1 (logged) when the
// set is full: a server cannot make it outgrow what any map holds.
int SortedInsert(std::vector<uint32_t>& set, uint32_t id, const char* operation) {
    // Finds the first element not below id, which is either id itself or the place that keeps the
    // order. With {3, 7, 9}, 7 is found and gives 0, while 8 lands on 9 and the set becomes {3, 7,
    // 8, 9}.
    auto it = std::lower_bound(set.begin(), set.end(), id);
    if (it != set.end() && *it == id)
        return 0;
    // Measures the set as it would be after the insert. A duplicate has already returned 0, so a
    // full set still answers correctly for ids it holds.
    if (!CharCliServerCheck((set.size() + 1) * sizeof(uint32_t) <= CHAR_ACCUM_MAX_BYTES, operation,
                            "set over 1 MiB"))
        return -1;
    set.insert(it, id);
    return 1;
}

// ---- The account record ----
struct AccountMsg {
    // RecvAccountName casts its record to this struct too but reads only the name, so id and name
    // must keep offsets that suit both messages.
    uint32_t id;
    char16_t name[CHAR_ACCOUNT_NAME_CHARS];
    uint32_t v[6];
};

int RecvAccount(const void* record, void*) {
    const auto& msg = *static_cast<const AccountMsg*>(record);
    CharCliContext& context = CharCliCtx();
    // The context holds one raw pointer; storing a second record over it would lose the first. A
    // repeated account message therefore leaves the existing record as it is.
    if (!CharCliServerCheck(!context.acctNameData, "CharCliRecvAccount", "!context->acctNameData"))
        return 1;
    // Code that drops the account must delete this object and also null the pointer, or the next
    // account message is refused.
    context.acctNameData =
        new CharCliAccountData{CharCliRecordText(msg.name, CHAR_ACCOUNT_NAME_CHARS), {}, 0};
    std::copy(std::begin(msg.v), std::end(msg.v), context.acctNameData->v);
    // Sent last, so listeners receive the record with its six values already copied in.
    CharCliUi::Send<UI_MSG_ACCOUNT_CREATED>(*context.acctNameData);
    return 1;
}

// Returns null after a failed check when no account exists yet. The callers then skip both the
// update and the broadcast.
CharCliAccountData* Account(const char* operation) {
    CharCliAccountData* account = CharCliCtx().acctNameData;
    return CharCliServerCheck(account != nullptr, operation, "context->acctNameData") ? account
                                                                                      : nullptr;
}

int RecvAccountName(const void* record, void*) {
    const auto& msg = *static_cast<const AccountMsg*>(record);
    if (CharCliAccountData* account = Account("CharCliRecvAccountName")) {
        account->name = CharCliRecordText(msg.name, CHAR_ACCOUNT_NAME_CHARS);
        CharCliUi::Send<UI_MSG_ACCOUNT_NAME>(*account);
    }
    return 1;
}

int RecvAccountValues(const void* record, void*) {
    uint32_t w[7];
    CharCliWords(record, w);
    if (CharCliAccountData* account = Account("CharCliRecvAccountValues")) {
        // Word 0 is the id, so the six values are words 1 to 6 and w + 7 is the end of the range.
        std::copy(w + 1, w + 7, account->v);
        CharCliUi::Send<UI_MSG_ACCOUNT_VALUES>(*account);
    }
    return 1;
}

// ---- Stored values ----
int RecvPartyValue(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOuter().PartyCliSetPlayerValue(w[1], w[2]);
    return 1;
}

int RecvValue111(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    // Stored before the broadcast, so a listener that calls CharCliGetValue111 reads the new
    // value.
    CharCliCtx().value111 = w[1];
    CharCliUi::Send<UI_MSG_SERVER_VALUE_111>({w[1]});
    return 1;
}

int RecvValue123(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    // No broadcast follows; users of this value have to ask for it through CharCliGetValue123.
    CharCliCtx().value123 = w[1];
    return 1;
}

int RecvValue124(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliCtx().value124 = w[1];
    return 1;
}

int RecvValue251(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliContext& context = CharCliCtx();
    // Both halves are stored before the single broadcast, so a listener using the getters cannot
    // see a new half beside an old one.
    context.value251[0] = w[1];
    context.value251[1] = w[2];
    CharCliUi::Send<UI_MSG_SERVER_VALUE_PAIR>({w[1], w[2]});
    return 1;
}

int RecvAgentSetAdd(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    const uint32_t agent = w[1];
    // Tested before the insert, so this handler adds only ids below the limit to the set.
    if (!CharCliServerCheck(agent < CHAR_AGENT_ID_LIMIT, "CharCliRecvAgentSetAdd", "agent refused"))
        return 1;
    // Only a full set (-1) stops here. An agent already present (0) is still broadcast, so
    // listeners must accept repeats.
    if (SortedInsert(CharCliCtx().agentSet, agent, "CharCliRecvAgentSetAdd") < 0)
        return 1;
    CharCliUi::Send<UI_MSG_AGENT_SET_ADDED>({agent});
    return 1;
}

int RecvAgentLook(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The lookup can yield null, in which case the word is dropped.
    if (CharCliAgentInfo* info = CharCliAgentInfoGrow(w[1], "CharCliRecvAgentLook"))
        info->lookWord = w[2];
    return 1;
}

int RecvOwnName(const void* record, void*) {
    struct Msg {
        uint32_t id;
        char16_t name[32];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    const std::u16string name = CharCliRecordText(msg.name, 32);
    CharCliCtx().ownName = CharCliCodedName(name.c_str(), "CharCliRecvOwnName");
    return 1;
}

// ---- Services ----
int RecvFileRequest(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    // Only a newly inserted id (1) starts a download; a repeat (0) or a full set (-1) does not.
    // The address of w[1] serves as a list of one file.
    if (SortedInsert(CharCliCtx().requestedFiles, w[1], "CharCliRecvFileRequest") > 0)
        CharCliOuter().DownloadRequest(1, &w[1], CHAR_FILE_REQUEST_FLAGS);
    return 1;
}

int RecvServerPrefs(const void* record, void*) {
    struct Msg {
        uint32_t id, bytes;
        uint8_t data[CHARCLI_PREF_DATA_MAX];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // The byte count comes from the message, so it is checked before data is handed on with it. A
    // count of 0 is valid and passes null instead of the array.
    if (CharCliServerCheck(msg.bytes <= CHARCLI_PREF_DATA_MAX, "CharCliRecvServerPrefs",
                           "count over 256"))
        CharCliOuter().PrefSetCharacterData(msg.bytes, msg.bytes ? msg.data : nullptr);
    return 1;
}

int RecvSealedDeck(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    const CharCliOuterProcs& outer = CharCliOuter();
    // The preferences are written before the two broadcasts, so listeners that read them find the
    // new deck. Word 2 is the seed; word 1 goes only to the hotkey bar message.
    outer.PrefSetValue(CHAR_PREF_SEALED_SEED, w[2]);
    outer.PrefSetValue(CHAR_PREF_SEALED_COUNT, CHAR_SEALED_COUNT);
    for (uint32_t pref = CHAR_PREF_SEALED_FLAG_FIRST; pref <= CHAR_PREF_SEALED_FLAG_LAST; ++pref)
        outer.PrefSetFlag(pref, 1);
    CharCliUi::Send<UI_MSG_SEALED_SEED>(w[2]);
    CharCliUi::Send<UI_MSG_HOTKEY_BAR>({w[1]});
    return 1;
}

// ---- Agent views ----
int RecvViewOfAgent(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // The test for 0 keeps a message that names agent 0 from matching when the controlled agent is
    // 0 as well.
    if (w[1] && w[1] == CharCliAgentGetControlled())
        CharCliViewHandler("91", w[2], {double(w[3])});
    return 1;
}

int RecvMannequinSet(const void* record, void*) {
    struct Msg {
        // The members mirror the message's word order: 4 words, then three arrays of 5, 19 in all.
        // Reordering them would misread the record.
        uint32_t id, index, composite[2];
        uint32_t items[CHAR_MANNEQUIN_ITEMS], dyes[CHAR_MANNEQUIN_ITEMS],
            flags[CHAR_MANNEQUIN_ITEMS];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    AvMannequinSet(msg.index, msg.composite, CHAR_MANNEQUIN_ITEMS, msg.items, msg.dyes, msg.flags);
    return 1;
}

int RecvMannequinClear(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    AvMannequinClear(w[1]);
    return 1;
}

int RecvMannequinPlace(const void* record, void*) {
    struct Msg {
        uint32_t id, index;
        // The floats are read in place from the record, five words after the id and index.
        float position[3], facing[2];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    AvMannequinPlace(msg.index, msg.position, msg.facing);
    return 1;
}

// A handler is reached only through its row here. The count is taken from the array, so adding a
// row needs no other change.
const MsgRecvEntry s_recordMsgs[] = {
    R(CHAR_MSG_ACCOUNT_DEF, RecvAccount),
    R(CHAR_MSG_ACCOUNT_NAME_DEF, RecvAccountName),
    R(CHAR_MSG_ACCOUNT_VALUES_DEF, RecvAccountValues),
    R(CHAR_MSG_PARTY_PLAYER_VALUE_DEF, RecvPartyValue),
    R(CHAR_MSG_VIEW_VALUE_OF_DEF, RecvViewOfAgent),
    R(CHAR_MSG_FILE_REQUEST_DEF, RecvFileRequest),
    R(CHAR_MSG_VALUE111_DEF, RecvValue111),
    R(CHAR_MSG_AGENT_SET_ADD_DEF, RecvAgentSetAdd),
    R(CHAR_MSG_VALUE123_DEF, RecvValue123),
    R(CHAR_MSG_VALUE124_DEF, RecvValue124),
    R(CHAR_MSG_MANNEQUIN_DEF, RecvMannequinSet),
    R(CHAR_MSG_MANNEQUIN_REMOVE_DEF, RecvMannequinClear),
    R(CHAR_MSG_MANNEQUIN_PLACE_DEF, RecvMannequinPlace),
    R(CHAR_MSG_AGENT_LOOK_DEF, RecvAgentLook),
    R(CHAR_MSG_OWN_NAME_DEF, RecvOwnName),
    R(CHAR_MSG_SERVER_PREFS_DEF, RecvServerPrefs),
    R(CHAR_MSG_PREF_VALUES_DEF, RecvSealedDeck),
    R(CHAR_MSG_VALUE251_DEF, RecvValue251),
};

}   // namespace

uint32_t CharCliGetValue111() {
    return CharCliCtx().value111;
}

uint32_t CharCliGetValue123() {
    return CharCliCtx().value123;
}

uint32_t CharCliGetValue251A() {
    return CharCliCtx().value251[0];
}

uint32_t CharCliGetValue251B() {
    return CharCliCtx().value251[1];
}

uint32_t CharCliGetKind64Agent() {
    return CharCliCtx().lastAgent64;
}

// The table has static storage, so the pointer stays valid; count must not be null because it is
// written unconditionally.
const MsgRecvEntry* CharCliRecordMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_recordMsgs));
    return s_recordMsgs;
}

#include "qv/char/cli/CharCliFieldsEnd.h"
