// The friends list. Records live by id in one array whose freed ids are reused first, so that an
// id the friends window holds stays the record's while it lives; three indexes find a record by
// friend name, character name and account key.
#include "qv/friend/Friend.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameScreens.h"
#include "engine/text/Text.h"
#include "qv/comm/CommCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/net/cli/GcTransResult.h"

namespace {

constexpr uint32_t FRIEND_COMM_TYPE_NOTICE = 7;
constexpr uint32_t FRIEND_PARAM_NAME = 7;
constexpr uint32_t FRIEND_LOCAL_SENT_AS = 3;   // what the server is told of a local category

// Ids from server notices go straight to functions that read FRIEND_KEY_BYTES, so the two sizes
// must agree.
static_assert(GC_NAME_CHARS == FRIEND_NAME_CHARS && GC_ID_BYTES == FRIEND_KEY_BYTES);

using FriendKey = std::u16string;

// The array owns the records and the three maps hold bare pointers to them, so a record must leave
// the maps before its slot is reset. Each slot above 0 either holds a record or has its id in
// freeIds, and categoryCount follows the live records.
struct FriendTable {
    std::vector<std::unique_ptr<FriendRecord>> array;   // slot 0 never used
    std::vector<uint32_t> freeIds;
    uint32_t categoryCount[FRIEND_CATEGORIES] = {};
    std::unordered_map<FriendKey, FriendRecord*> byCharacter;
    std::unordered_map<FriendKey, FriendRecord*> byFriend;
    std::unordered_map<std::string, FriendRecord*> byKey;
    // FRIEND_STATUSES is one past the last real status and stands for none set.
    uint32_t playerStatus = FRIEND_STATUSES;

    FriendTable() { array.emplace_back(); }
    ~FriendTable();
};

// Built at first use (the unit initialiser's, in the program) and torn down at exit, where it
// checks that it is consistent.
FriendTable& Table() {
    static FriendTable s_table;
    return s_table;
}

// Sends a broadcast with its declared payload (Friend.h).
template <uint32_t Id>
void FriendSend(const FrameBroadcastType<Id>& payload) {
    FrameGetScreens().FrameMsgBroadcast(Id, FrameBroadcastPack<Id>(payload));
}
template <uint32_t Id>
void FriendSend() {
    FrameGetScreens().FrameMsgBroadcast(Id, FrameBroadcastPack<Id>());
}

bool KeyIsZero(const uint8_t key[FRIEND_KEY_BYTES]) {
    for (uint32_t i = 0; i < FRIEND_KEY_BYTES; ++i) {
        if (key[i])
            return false;
    }
    return true;
}

std::string KeyOf(const uint8_t key[FRIEND_KEY_BYTES]) {
    // The length is given because a key may contain zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(key), FRIEND_KEY_BYTES);
}

// A name of at most FRIEND_NAME_CHARS - 1 characters, as the record keeps it.
FriendKey NameOf(const char16_t* name) {
    // A null name gives an empty key. Lookups cut a name just as records do, so an overlong name
    // still finds the record stored under its cut form.
    FriendKey key;
    for (uint32_t i = 0; name && i + 1 < FRIEND_NAME_CHARS && name[i]; ++i)
        key.push_back(name[i]);
    return key;
}

// Erases the entry only while it still points at this record. Two records can share a character
// name, and the later one then owns the entry; removing the earlier one must not take it away.
template <typename Map, typename Key>
void Unindex(Map& map, const Key& key, const FriendRecord* record) {
    auto it = map.find(key);
    if (it != map.end() && it->second == record)
        map.erase(it);
}

// An empty name is ignored and the old one stays, so byCharacter never holds an empty key.
void SetCharacterName(FriendRecord* record, const char16_t* name) {
    FriendTable& table = Table();
    const FriendKey key = NameOf(name);
    if (key.empty() || key == record->characterName)
        return;
    // The old name is the map key, so this must run before the copy overwrites it.
    Unindex(table.byCharacter, FriendKey(record->characterName), record);
    StrCopy(record->characterName, key.c_str(), FRIEND_NAME_CHARS);
    table.byCharacter[key] = record;
}

void SetFriendName(FriendRecord* record, const char16_t* name) {
    FriendTable& table = Table();
    const FriendKey key = NameOf(name);
    // A new record's name is still empty, so an empty friend name also ends here and is not
    // indexed.
    if (key == record->friendName)
        return;
    Unindex(table.byFriend, FriendKey(record->friendName), record);
    StrCopy(record->friendName, key.c_str(), FRIEND_NAME_CHARS);
    table.byFriend[key] = record;
}

// An all-zero key means that the record has none. Such a key is never indexed, so callers test for
// it before coming here.
void SetKey(FriendRecord* record, const uint8_t key[FRIEND_KEY_BYTES]) {
    ASSERT_TEXT(!KeyIsZero(key), "!guid.IsZero()");
    if (!memcmp(record->accountKey, key, FRIEND_KEY_BYTES))
        return;
    FriendTable& table = Table();
    if (!KeyIsZero(record->accountKey))
        Unindex(table.byKey, KeyOf(record->accountKey), record);
    memcpy(record->accountKey, key, FRIEND_KEY_BYTES);
    table.byKey[KeyOf(key)] = record;
}

FriendRecord* FindByName(const char16_t* friendName) {
    FriendTable& table = Table();
    auto it = table.byFriend.find(NameOf(friendName));
    return it == table.byFriend.end() ? nullptr : it->second;
}

// Frees the record, so the caller's pointer is dead afterwards; callers that still need the id
// copy it first. No broadcast is sent from here.
void RemoveRecord(FriendRecord* record) {
    FriendTable& table = Table();
    const uint32_t id = record->friendId;
    // Ids are reused last in, first out: after removing 2 and then 5, the next record gets 5 and
    // the one after it 2.
    table.freeIds.push_back(id);
    --table.categoryCount[record->category];
    Unindex(table.byFriend, FriendKey(record->friendName), record);
    Unindex(table.byCharacter, FriendKey(record->characterName), record);
    if (!KeyIsZero(record->accountKey))
        Unindex(table.byKey, KeyOf(record->accountKey), record);
    // Last, because the lines above read the names and the key out of the record.
    table.array[id].reset();
}

FriendRecord* AddRecord(uint32_t category, uint32_t status, const uint8_t key[FRIEND_KEY_BYTES],
                        const char16_t* friendName, const char16_t* characterName) {
    ASSERT(category < FRIEND_CATEGORIES);
    // Keeps one record per friend name on adding. The old record's id is freed and taken again at
    // once, so a replaced record with id 4 gives way to a new one with id 4. The name arguments
    // are read after this, so they must not point into the old record.
    if (FriendRecord* old = FindByName(friendName))
        RemoveRecord(old);
    FriendTable& table = Table();
    uint32_t id;
    if (!table.freeIds.empty()) {
        id = table.freeIds.back();
        table.freeIds.pop_back();
    } else {
        id = uint32_t(table.array.size());
        table.array.emplace_back();
    }
    auto record = std::make_unique<FriendRecord>();
    // The setters below compare with the old values, so they need empty names and a zero key to
    // start from.
    memset(record.get(), 0, sizeof(FriendRecord));
    record->category = category;
    record->status = status;
    record->friendId = id;
    // Stays valid when the array grows, since the array holds pointers and the record itself does
    // not move.
    FriendRecord* added = record.get();
    table.array[id] = std::move(record);
    SetFriendName(added, friendName);
    // Without a character name the friend name serves as both, so the record can be found by
    // either index.
    SetCharacterName(added, characterName && *characterName ? characterName : friendName);
    if (!KeyIsZero(key))
        SetKey(added, key);
    ++table.categoryCount[category];
    return added;
}

// Categories 3 and 4 are kept on the client only.
bool IsLocalCategory(uint32_t category) {
    return category == 3 || category == 4;
}

// For ids that must be live. Id 0 passes the range check but its slot is empty, so it fails the
// second assertion, as a freed id does.
FriendRecord* Get(uint32_t friendId) {
    FriendTable& table = Table();
    ASSERT_TEXT(friendId < table.array.size(), "friendId < m_array.Count()");
    FriendRecord* data = table.array[friendId].get();
    ASSERT(data);
    return data;
}

void BroadcastChanged(FriendRecord* record, uint32_t previousCategory, uint32_t previousStatus) {
    FriendSend<FRIEND_UI_MSG_CHANGED>({record, previousCategory, previousStatus});
}

void BroadcastRemoved(uint32_t friendId) {
    FriendSend<FRIEND_UI_MSG_REMOVED>(friendId);
}

// Empties the slots without shrinking the array, so the loop stays valid and every id ends up in
// freeIds. The friends window is not told.
void ClearRecords() {
    FriendTable& table = Table();
    for (auto& slot : table.array) {
        if (slot)
            RemoveRecord(slot.get());
    }
}

FriendTable::~FriendTable() {
    // Works on the table that Table() returns, not on this object as such, so the static instance
    // must remain the only FriendTable.
    ClearRecords();
    // With everything removed, each slot but slot 0 must be free: after a peak of three records
    // the array has 4 slots and freeIds 3 entries.
    ASSERT(array.size() == 1 + freeIds.size());
    ASSERT_TEXT(byCharacter.empty(), "!m_characterTable.Head()");
    ASSERT_TEXT(byFriend.empty(), "!m_friendTable.Head()");
    ASSERT_TEXT(byKey.empty(), "!m_friendUserGuidTable.Head()");
    for (uint32_t count : categoryCount)
        ASSERT_TEXT(!count, "!m_categoryCount[index]");
}

// Server texts are cut to their slot, whether the server ended them or not, and to a record's
// name length.
template <size_t N>
FriendKey Text(const char16_t (&text)[N]) {
    FriendKey key;
    for (size_t i = 0; i < N && i + 1 < FRIEND_NAME_CHARS && text[i]; ++i)
        key.push_back(text[i]);
    return key;
}

// The server's answer is what creates, moves or removes records of the server-kept categories. An
// error shows a notice and leaves the table alone, an unknown friend name may add a record, and a
// known one is updated or, for FRIEND_CATEGORY_NONE, removed.
void OnCategoryAnswer(const GcFriendResult& msg) {
    const FriendKey friendName = Text(msg.friendName);
    const FriendKey characterName = Text(msg.characterName);
    if (msg.error) {
        CommCliDisplayText(
            FRIEND_COMM_TYPE_NOTICE,
            TextEncodeParams(CommCliCodeText(msg.error), FRIEND_PARAM_NAME, friendName.c_str(), 0));
        FriendSend<FRIEND_UI_MSG_REFUSED>();
        return;
    }
    FriendRecord* record = FindByName(friendName.c_str());
    if (!record) {
        // A category code beyond 2 names no category for a new record.
        if (msg.type == FRIEND_CATEGORY_NONE || msg.type > FRIEND_CATEGORY_IGNORED)
            return;
        // The status is not known yet, so it starts as none; OnStatus fills it in when the server
        // reports it.
        FriendRecord* added = AddRecord(msg.type, FRIEND_STATUSES, msg.friendId, friendName.c_str(),
                                        characterName.c_str());
        FriendSend<FRIEND_UI_MSG_ADDED>(*added);
        return;
    }
    SetCharacterName(record, characterName.c_str());
    if (!KeyIsZero(msg.friendId))
        SetKey(record, msg.friendId);
    if (msg.type == FRIEND_CATEGORY_NONE) {
        // Copied first, since RemoveRecord frees the record and the broadcast still needs the id.
        const uint32_t id = record->friendId;
        RemoveRecord(record);
        BroadcastRemoved(id);
        return;
    }
    const uint32_t previousCategory = record->category;
    // A higher code leaves the category alone, but the change is still broadcast because the name
    // or key may be new.
    if (msg.type <= FRIEND_CATEGORY_IGNORED) {
        FriendTable& table = Table();
        // The old category is counted down before the field changes; afterwards it could no longer
        // be read from the record.
        --table.categoryCount[record->category];
        record->category = msg.type;
        ++table.categoryCount[record->category];
    }
    BroadcastChanged(record, previousCategory, record->status);
}

void OnRenameAnswer(const GcFriendRenameResult& msg) {
    FriendKey name = Text(msg.name);
    if (!msg.error && !KeyIsZero(msg.friendId)) {
        FriendTable& table = Table();
        // Found by account key, since the friend name is the very thing that changes.
        auto it = table.byKey.find(KeyOf(msg.friendId));
        if (it != table.byKey.end()) {
            FriendRecord* record = it->second;
            SetFriendName(record, name.c_str());
            BroadcastChanged(record, record->category, record->status);
        }
    }
    // Sent after a failure or for an unknown key as well, with the error code. The name points
    // into a local string, so it is gone once this function returns.
    FriendSend<FRIEND_UI_MSG_RENAMED>({name.c_str(), msg.error});
}

void OnLocation(const GcServerNameNotice& msg) {
    FriendRecord* record = FindByName(Text(msg.name).c_str());
    if (!record)
        return;
    record->locationValue = msg.a;
    BroadcastChanged(record, record->category, record->status);
}

void OnStatus(const GcServerPairNotice& msg) {
    FriendRecord* record = FindByName(Text(msg.name1).c_str());
    if (!record)
        return;
    // Kept before the overwrite so that the broadcast can carry both the old and the new status.
    const uint32_t previousStatus = record->status;
    // Any code past the last status is stored as FRIEND_STATUSES, so the field never exceeds that
    // value.
    record->status = msg.a < FRIEND_STATUSES ? msg.a : FRIEND_STATUSES;
    SetCharacterName(record, Text(msg.name2).c_str());
    if (!KeyIsZero(msg.id))
        SetKey(record, msg.id);
    BroadcastChanged(record, record->category, previousStatus);
}

// Hands the event's notice to its handler when the event holds the whole notice.
template <typename Notice>
void OnNotice(const EvtHandlerHdr* hdr, const void* payload, void (*handler)(const Notice&)) {
    // A notice that is too short is dropped whole; bytes beyond it are ignored.
    if (hdr->bytes < sizeof(EventAppHeader) + sizeof(Notice))
        return;
    Notice notice;
    // Copied rather than cast, so the payload needs no particular alignment for Notice.
    memcpy(&notice, static_cast<const uint8_t*>(payload) + sizeof(EventAppHeader), sizeof notice);
    handler(notice);
}

}   // namespace

// Statics are destroyed in the reverse order of their construction, so the moment of this call
// also settles when the table is torn down.
void FriendTableConstruct() {
    (void)Table();
}

void FriendTableClear() {
    ClearRecords();
    Table().playerStatus = FRIEND_STATUSES;
}

void FriendStart() {
    // Cleared before the handler is registered, so the first notice meets an empty table.
    FriendTableClear();
    EventRegisterHandler(EVENT_APP, FriendOnAuthEvent, 0);
}

void FriendStop() {
    FriendTable& table = Table();
    table.playerStatus = 0;
    GcGetScreens().GcSetPlayerStatus(0);
    // Unregistered before the final clear, so no notice can fill the table again. That clear also
    // turns the local status from 0 back to none set.
    EventUnregisterHandler(EVENT_APP, FriendOnAuthEvent);
    FriendTableClear();
}

void FriendSetPlayerStatus(uint32_t status) {
    ASSERT_TEXT(status < FRIEND_STATUSES, "status < FRIEND_STATUSES");
    Table().playerStatus = status;
    GcGetScreens().GcSetPlayerStatus(status);
}

uint32_t FriendGetPlayerStatus() {
    return Table().playerStatus;
}

// For a server-kept category this only sends the request and returns null; the record appears when
// OnCategoryAnswer handles the reply. A local category gets its record at once.
const FriendRecord* FriendAdd(const char16_t* characterName, const char16_t* friendName,
                              uint32_t category) {
    ASSERT_TEXT(characterName && *characterName, "characterName && *characterName");
    ASSERT_TEXT(friendName && *friendName, "friendName && *friendName");
    if (!IsLocalCategory(category)) {
        GcGetScreens().GcFriendAdd(characterName, friendName,
                                   category < FRIEND_CATEGORIES ? category : FRIEND_LOCAL_SENT_AS);
        return nullptr;
    }
    // Returned as it is, whatever its category. Without this check AddRecord would replace it,
    // even if it were a friend kept by the server.
    if (FriendRecord* record = FindByName(friendName))
        return record;
    static const uint8_t s_zeroKey[FRIEND_KEY_BYTES] = {};
    // The zero key keeps a local record out of byKey.
    FriendRecord* added = AddRecord(category, 1, s_zeroKey, friendName, characterName);
    FriendSend<FRIEND_UI_MSG_ADDED>(*added);
    return added;
}

// A local record goes at once. For the others the server is asked to set no category, and the
// record stays until the answer removes it.
void FriendRemove(uint32_t friendId) {
    FriendRecord* record = Get(friendId);
    if (IsLocalCategory(record->category)) {
        RemoveRecord(record);
        BroadcastRemoved(friendId);
        return;
    }
    GcGetScreens().GcFriendSetType(record->accountKey, record->friendName, FRIEND_CATEGORY_NONE);
}

void FriendSetCategory(uint32_t friendId, uint32_t category) {
    FriendRecord* record = Get(friendId);
    if (category == FRIEND_CATEGORY_IGNORED)
        record->locationValue = 0;
    // Both local categories go out as the same value: a request for category 4 is sent as 3.
    const uint32_t sent = category > FRIEND_CATEGORY_IGNORED ? FRIEND_LOCAL_SENT_AS : category;
    if (IsLocalCategory(record->category)) {
        // A local record is unknown to the server, so the change is sent as an add and the local
        // copy is dropped. The answer then creates a fresh record, possibly under another id. The
        // call comes first because it reads the names from the record.
        GcGetScreens().GcFriendAdd(record->characterName, record->friendName, sent);
        RemoveRecord(record);
        BroadcastRemoved(friendId);
        return;
    }
    GcGetScreens().GcFriendSetType(record->accountKey, record->friendName, sent);
}

void FriendRename(uint32_t friendId, const char16_t* newFriendName) {
    FriendRecord* record = Get(friendId);
    // Other categories are passed over silently. The record keeps its old name until
    // OnRenameAnswer gets the reply.
    if (record->category == FRIEND_CATEGORY_FRIEND || record->category == FRIEND_CATEGORY_IGNORED)
        GcGetScreens().GcFriendRename(record->accountKey, newFriendName);
}

const FriendRecord* FriendFindByName(const char16_t* friendName) {
    return FindByName(friendName);
}

const FriendRecord* FriendFindByCharacter(const char16_t* characterName) {
    FriendTable& table = Table();
    auto it = table.byCharacter.find(NameOf(characterName));
    return it == table.byCharacter.end() ? nullptr : it->second;
}

// An all-zero key finds nothing, because such keys are never indexed.
const FriendRecord* FriendFindByGuid(const uint8_t accountKey[FRIEND_KEY_BYTES]) {
    FriendTable& table = Table();
    auto it = table.byKey.find(KeyOf(accountKey));
    return it == table.byKey.end() ? nullptr : it->second;
}

const FriendRecord* FriendGet(uint32_t friendId) {
    return Get(friendId);
}

// Walks the live records. The caller starts with *id at 0 and passes it back unchanged; it is left
// one past the record returned. With records 1 and 3, the calls return 1 and leave 2, return 3 and
// leave 4, then return null. Removing the returned record between calls is fine, since slots do
// not move.
const FriendRecord* FriendNext(uint32_t* id) {
    FriendTable& table = Table();
    for (; *id < table.array.size(); ++*id) {
        if (FriendRecord* record = table.array[*id].get()) {
            ++*id;
            return record;
        }
    }
    return nullptr;
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    ASSERT_TEXT(category < FRIEND_CATEGORIES, "category < FRIEND_CATEGORIES");
    return Table().categoryCount[category];
}

// Looks up the character name, not the friend name; an unknown character counts as not ignored.
uint32_t FriendIsIgnored(const char16_t* characterName) {
    const FriendRecord* record = FriendFindByCharacter(characterName);
    return record && record->category == FRIEND_CATEGORY_IGNORED ? 1 : 0;
}

void FriendOnAuthEvent(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT(hdr);
    // The code is read from this header, so its size is checked first; OnNotice then checks for
    // the rest.
    if (hdr->bytes < sizeof(EventAppHeader))
        return;
    EventAppHeader app;
    memcpy(&app, payload, sizeof app);
    switch (app.code) {
        case GC_CODE_FRIEND:
            // The handler's parameter type decides how many bytes OnNotice demands and how they
            // are read, so each code must be paired with the handler for its own notice.
            return OnNotice(hdr, payload, OnCategoryAnswer);
        case GC_CODE_FRIEND_RENAME:
            return OnNotice(hdr, payload, OnRenameAnswer);
        case GC_CODE_SERVER_NOTICE_A:
            return OnNotice(hdr, payload, OnLocation);
        case GC_CODE_SERVER_PAIR:
            return OnNotice(hdr, payload, OnStatus);
        default:
            break;
    }
}
