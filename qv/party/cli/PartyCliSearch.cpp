// The party search table: the entries the server publishes (s2c 475 to 479), the own entry
// (s2c 476) and the requests between the own entry and the others (s2c 473, 474), with the search
// commands (c2s 168 to 172). An entry id past the table or missing, and an entry past the
// table's cap, are logged and dropped.
#include <algorithm>
#include <cstring>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "qv/party/cli/PartyCliInt.h"

namespace {

// Search ids travel as i16.
constexpr uint32_t PARTY_SEARCH_IDS = 0x10000;

// Laid over the raw record, so order and sizes must match the wire: 8 words, 64 and 40 bytes of
// text, then 4 words, with no padding between them. The numbers in the names are places in the
// record. PartySearchEntry has another order, with value6 and value7 ahead of value2 to value5.
struct MsgSearchEntry {
    uint32_t id;
    uint32_t searchId, value2, value3, value4, value5, value6, value7;
    char16_t message[32];
    char16_t leaderName[20];
    uint32_t value10, value11, value12, value13;
};

PartySearchTable& Table() {
    return PartyCliCtx().search;
}

// The table is indexed by search id. Null covers both an id past the end and a slot that is empty,
// so callers that must tell the two apart use CheckEntry.
PartySearchEntry* Entry(uint32_t searchId) {
    PartySearchTable& table = Table();
    return searchId < table.entries.size() ? table.entries[searchId].get() : nullptr;
}

// The entry s2c 478 and 479 change: past the table is the server's fault; an empty slot is
// ignored.
PartySearchEntry* CheckEntry(uint32_t searchId, const char* operation) {
    if (searchId >= Table().entries.size()) {
        LogMsg(2, "%s: search entry %u past the table", operation, searchId);
        return nullptr;
    }
    return Entry(searchId);
}

}   // namespace

int PartyOnSearchEntry(const void* record, void*) {
    const auto& msg = *static_cast<const MsgSearchEntry*>(record);
    PartySearchTable& table = Table();
    PartySearchEntry* entry = Entry(msg.searchId);
    // Taken before the slot is filled, because it later chooses between the added and the changed
    // broadcast.
    const bool added = !entry;
    if (added) {
        // The caps apply to new entries only: a full table still takes replacements. The id limit
        // bounds how far the resize below can grow the table, the count limits the entries that
        // live in it.
        if (table.count >= PARTY_SEARCH_ENTRIES_MAX || msg.searchId >= PARTY_SEARCH_IDS) {
            LogMsg(2, "PartyOnSearchEntry: entry %u past the table's cap", msg.searchId);
            return 1;
        }
        if (table.entries.size() <= msg.searchId)
            table.entries.resize(msg.searchId + 1);
        // Entries are allocated one by one, so growing the vector moves only the owning pointers.
        // Entry pointers handed out earlier stay valid until that entry is removed.
        table.entries[msg.searchId] = std::make_unique<PartySearchEntry>();
        entry = table.entries[msg.searchId].get();
        ++table.count;
    }
    *entry = {msg.searchId, msg.value6,  msg.value7, msg.value2, msg.value3,
              msg.value4,   msg.value5,  {},         {},         msg.value10,
              msg.value11,  msg.value12, msg.value13};
    // The assignment above replaced the whole entry and emptied both texts. They are arrays, so
    // they are copied separately, with the sizes of the message's fields.
    StrCopy(entry->message, msg.message, 32);
    StrCopy(entry->leaderName, msg.leaderName, 20);
    if (added)
        PartyCliUi::Send<PARTY_UI_MSG_SEARCH_ADDED>(entry);
    else
        PartyCliUi::Send<PARTY_UI_MSG_SEARCH_CHANGED>({entry, 0});
    // The handlers here return 1 for a dropped message as well as for an applied one.
    return 1;
}

int PartyOnSearchValues45(const void* record, void*) {
    const auto* msg = static_cast<const uint32_t*>(record);
    // Word 0 is the message id, so the fields start at word 1.
    PartySearchEntry* entry = CheckEntry(msg[1], "PartyOnSearchValues45");
    if (!entry)
        return 1;
    entry->value4 = msg[2];
    entry->value5 = msg[3];
    // Told even when both values are unchanged, unlike the value6 and value7 message below. The
    // second field says what changed: 0 for a whole entry, 1 for this pair.
    PartyCliUi::Send<PARTY_UI_MSG_SEARCH_CHANGED>({entry, 1});
    return 1;
}

int PartyOnSearchValues67(const void* record, void*) {
    const auto* msg = static_cast<const uint32_t*>(record);
    PartySearchEntry* entry = CheckEntry(msg[1], "PartyOnSearchValues67");
    if (!entry)
        return 1;
    // Bit 4 stands for value6 and bit 2 for value7. With 6 and 7 stored, a message of 6 and 9
    // gives 2, one that changes both gives 6, and an identical one gives 0 and is not told.
    uint32_t changes = 0;
    if (entry->value6 != msg[2]) {
        entry->value6 = msg[2];
        changes |= 4;
    }
    if (entry->value7 != msg[3]) {
        entry->value7 = msg[3];
        changes |= 2;
    }
    if (changes)
        PartyCliUi::Send<PARTY_UI_MSG_SEARCH_CHANGED>({entry, changes});
    return 1;
}

int PartyOnSearchOwn(const void* record, void*) {
    PartySearchTable& table = Table();
    table.ownSearchId = static_cast<const uint32_t*>(record)[1];
    // The sets hold only the other entry's id and have meaning only against the own entry, so a
    // new own id drops both. No broadcast is sent for the single requests.
    table.requestsSent.Release();
    table.requestsReceived.Release();
    PartyCliUi::Send<PARTY_UI_MSG_SEARCH_OWN>({table.ownSearchId});
    return 1;
}

// s2c 473 (added) and 474 (removed): a request between the own entry and another; nothing
// unless both entries exist and one of them is the own.
template <bool Added>
int PartyOnSearchRequest(const void* record, void*) {
    const auto* msg = static_cast<const uint32_t*>(record);
    const uint32_t from = msg[1], to = msg[2];
    PartySearchTable& table = Table();
    if (!Entry(from) || !Entry(to))
        return 1;
    const auto change = [](CBitArray& bits, uint32_t bit) {
        if constexpr (Added)
            bits.BitSet(bit);
        else
            bits.BitClear(bit);
    };
    // With own entry 3, a request from 4 to 3 sets bit 4 in requestsReceived and tells 4. One from
    // 3 to 4 sets bit 4 in requestsSent. The removal broadcast is the same for both directions.
    if (from == table.ownSearchId) {
        change(table.requestsSent, to);
        if (Added)
            PartyCliUi::Send<PARTY_UI_MSG_SEARCH_REQUEST_SENT>({to});
        else
            PartyCliUi::Send<PARTY_UI_MSG_SEARCH_REQUEST_GONE>({to});
    } else if (to == table.ownSearchId) {
        change(table.requestsReceived, from);
        if (Added)
            PartyCliUi::Send<PARTY_UI_MSG_SEARCH_REQUEST>({from});
        else
            PartyCliUi::Send<PARTY_UI_MSG_SEARCH_REQUEST_GONE>({from});
    }
    return 1;
}
// The template's body is visible only in this source file, so both handlers are instantiated here
// for other units to link against.
template int PartyOnSearchRequest<true>(const void*, void*);
template int PartyOnSearchRequest<false>(const void*, void*);

// A pending request with the entry goes first, then the entry.
int PartyOnSearchRemove(const void* record, void*) {
    const uint32_t searchId = static_cast<const uint32_t*>(record)[1];
    PartySearchTable& table = Table();
    if (!Entry(searchId)) {
        LogMsg(2, "PartyOnSearchRemove: no search entry %u", searchId);
        return 1;
    }
    // One broadcast covers both directions. Clearing the bits also keeps a later entry with the
    // same id from inheriting the request.
    if (table.requestsSent.BitTest(searchId) || table.requestsReceived.BitTest(searchId)) {
        table.requestsSent.BitClear(searchId);
        table.requestsReceived.BitClear(searchId);
        PartyCliUi::Send<PARTY_UI_MSG_SEARCH_REQUEST_GONE>({searchId});
    }
    // Until here listeners can still look the entry up. Afterwards pointers to it are dead, which
    // is why the last broadcast carries the id. The slot stays empty and the table does not
    // shrink.
    table.entries[searchId].reset();
    --table.count;
    PartyCliUi::Send<PARTY_UI_MSG_SEARCH_REMOVED>({searchId});
    return 1;
}

// ---- API ----
const PartySearchEntry* PartyCliGetSearchParty(uint32_t searchId) {
    return Entry(searchId);
}

// Start with *index at 0 and pass the same variable until null comes back. It is left one past the
// entry returned, so removing that entry between calls does not upset the walk.
const PartySearchEntry* PartyCliSearchNext(uint32_t* index) {
    PartySearchTable& table = Table();
    for (; *index < table.entries.size(); ++*index)
        if (const PartySearchEntry* entry = table.entries[*index].get()) {
            ++*index;
            return entry;
        }
    return nullptr;
}

uint32_t PartyCliSearchGetOwnId() {
    return Table().ownSearchId;
}

bool PartyCliSearchHasRequestFrom(uint32_t searchId) {
    return Table().requestsReceived.BitTest(searchId) != 0;
}

bool PartyCliSearchHasRequestTo(uint32_t searchId) {
    return Table().requestsSent.BitTest(searchId) != 0;
}

void PartyCliSearchAdvertise(uint32_t kind, const char16_t* message, uint32_t searchId) {
    if (!PartyCliIsLeader())
        return;
    // Only the low byte of the kind is sent, and a search id without an entry goes out as 0. The
    // record is sent as raw bytes, so field order and sizes are the wire format.
    struct {
        uint32_t id;
        uint32_t kind;
        char16_t text[32];
        uint32_t searchId;
    } record = {PARTY_CMD_SEARCH_ADVERTISE, kind & 0xFF, {}, Entry(searchId) ? searchId : 0};
    StrCopy(record.text, message ? message : u"", 32);
    PartyCliSend(&record, sizeof record);
}

void PartyCliSearchWithdraw() {
    if (!PartyCliIsLeader())
        return;
    const uint32_t record[] = {PARTY_CMD_SEARCH_WITHDRAW};
    PartyCliSend(record, sizeof record);
}

// Needs only that the entry exists; neither leadership nor an own entry is tested, and the same
// holds for PartyCliSearchRespond.
void PartyCliSearchRequest(uint32_t searchId) {
    if (!Entry(searchId))
        return;
    const uint32_t record[] = {PARTY_CMD_SEARCH_REQUEST, searchId};
    PartyCliSend(record, sizeof record);
}

void PartyCliSearchRespond(uint32_t searchId) {
    if (!Entry(searchId))
        return;
    const uint32_t record[] = {PARTY_CMD_SEARCH_RESPOND, searchId};
    PartyCliSend(record, sizeof record);
}

void PartyCliSearchSetKind(uint32_t kind) {
    // Own id 0 means there is no own entry, so there is no kind to change. Leadership is not
    // tested here.
    if (!Table().ownSearchId)
        return;
    const uint32_t record[] = {PARTY_CMD_SEARCH_KIND, kind & 0xFF};
    PartyCliSend(record, sizeof record);
}
