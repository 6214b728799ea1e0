// The realm's friends list. Every request carries the client's transaction: the server answers
// with the entry as it now stands (reply 10) and its status (reply 11), then completes the
// transaction (reply 3) with 0 or the refusal's error, so a refused request changes nothing.
#include "tools/realm/RealmFriends.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/rtl/Log.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/srv/GcAuthServer.h"

namespace {

// The slot takes 40 bytes and has to hold the terminator too, so the longest name NameAt accepts
// is 19 characters.
constexpr uint32_t FRIEND_NAME_CHARS = 20;
// OnStatus accepts 0 to 3; a higher number leaves the last status as it was.
constexpr uint32_t STATUSES = 4;
constexpr uint32_t STATUS_OFFLINE = 0;
constexpr char16_t FIRST_TEXT_CHAR = 0x20;

// A name the client sent in a slot of FRIEND_NAME_CHARS: terminated, at least two characters, none
// of them a control character, no blank at either end. Empty when it breaks a rule.
std::u16string NameAt(const GcClientMessage& msg, uint32_t offset) {
    // A record too short for the whole slot gives an empty name instead of a read past its end. In
    // an add the second name begins at byte 52, so the record needs 92 bytes.
    if (offset + FRIEND_NAME_CHARS * 2 > msg.record.size())
        return {};
    std::u16string name;
    for (uint32_t i = 0; i < FRIEND_NAME_CHARS; ++i) {
        char16_t c;
        // Copied rather than cast: the record is plain bytes, and the offset need not suit the
        // alignment of a char16_t.
        memcpy(&c, msg.record.data() + offset + i * 2, 2);
        if (!c)
            break;
        if (c < FIRST_TEXT_CHAR)
            return {};
        name += c;
    }
    // A slot without a terminator runs the loop to its end and leaves 20 characters, so the upper
    // bound is what refuses it. Blanks inside the name pass.
    if (name.size() < 2 || name.size() >= FRIEND_NAME_CHARS || name.front() == u' ' ||
        name.back() == u' ')
        return {};
    return name;
}

}   // namespace

// The list's state and its handlers, shared by shared_ptr with the server's callbacks and the
// login function. FindByName, FindByKey, Count and RoomFor do not lock: the handlers hold the lock
// when they call them, and one thread may not lock a std::mutex twice.
struct CRealmFriends::Impl {
    mutable std::mutex lock;
    // Filled in the constructor before a handler is registered, and only read after that. The
    // comparison is exact, so case counts.
    std::vector<std::u16string> ownNames;
    // A name stands here once across both categories, since OnAdd and OnRename look for it first.
    // A push or an erase makes pointers from the Find functions stale.
    std::vector<RealmFriend> entries;
    uint32_t playerStatus = STATUS_OFFLINE;
    // Counts up with each new entry and does not step back on a removal, so a key the client kept
    // from a removed entry does not soon come to mean a newer one.
    uint32_t nextKey = 1;

    RealmFriend* FindByName(const std::u16string& name) {
        for (RealmFriend& entry : entries)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    // The key must point to 16 readable bytes; the handlers rule out an empty one before they
    // call.
    RealmFriend* FindByKey(const uint8_t* key) {
        for (RealmFriend& entry : entries)
            if (!memcmp(entry.key, key, sizeof entry.key))
                return &entry;
        return nullptr;
    }
    uint32_t Count(uint32_t category) const {
        return uint32_t(std::count_if(entries.begin(), entries.end(), [&](const RealmFriend& e) {
            return e.category == category;
        }));
    }
    // The refusal's error when the entry may not go to the category, else 0.
    uint32_t RoomFor(uint32_t category) const {
        // The callers pass 1 or 2 and have dealt with other values. With 99 friends one more fits;
        // with 100 the answer is REALM_FRIEND_ERROR_FULL. An entry about to change category still
        // counts in its old one, so it does not take up the room it asks for.
        const uint32_t limit = category == 1 ? REALM_FRIEND_LIMIT : REALM_IGNORED_LIMIT;
        return Count(category) < limit ? 0 : uint32_t(REALM_FRIEND_ERROR_FULL);
    }

    // Returns void so that a handler can leave with it in one statement. The handlers call it
    // before they touch the list.
    static void Refuse(CGcChannelConn& conn, uint32_t transId, uint32_t error, const char* reason) {
        LogMsg(2, "RealmFriends: %s", reason);
        CGcRecord(GC_AUTH_MSG_COMPLETE_DEF).U32(transId).U32(error).SendOn(conn);
    }
    // The category comes apart from the entry because a removal reports 0 while the entry's copy
    // still holds its old category.
    static void SendEntry(CGcChannelConn& conn, uint32_t transId, const RealmFriend& entry,
                          uint32_t category) {
        CGcRecord(GC_AUTH_MSG_FRIEND_DEF)
            .U32(transId)
            .U32(category)
            .Bytes(entry.key, sizeof entry.key)
            .Text(entry.name, FRIEND_NAME_CHARS)
            .SendOn(conn);
        // The realm's one account has no other player to be online: every friend is offline.
        CGcRecord(GC_AUTH_MSG_PAIR_DEF)
            .U32(STATUS_OFFLINE)
            .Bytes(entry.key, sizeof entry.key)
            .Text(entry.name, FRIEND_NAME_CHARS)
            .Text(entry.character, FRIEND_NAME_CHARS)
            .SendOn(conn);
    }
    static void Done(CGcChannelConn& conn, uint32_t transId) {
        CGcRecord(GC_AUTH_MSG_COMPLETE_DEF).U32(transId).U32(0).SendOn(conn);
    }

    // {id, transaction, category, character name, friend name}
    void OnAdd(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = GcRecordWord(msg, 4);
        const uint32_t category = GcRecordWord(msg, 8);
        // Both names are read before the lock is taken, as they need just the message. The second
        // slot begins at 12 + 40 = 52.
        std::u16string character = NameAt(msg, 12);
        const std::u16string name = NameAt(msg, 12 + FRIEND_NAME_CHARS * 2);
        std::lock_guard<std::mutex> hold(lock);
        if (category != 1 && category != 2)
            return Refuse(conn, transId, REALM_FRIEND_ERROR_NO_ENTRY, "an add to no category");
        if (name.empty())
            return Refuse(conn, transId, REALM_FRIEND_ERROR_NO_ENTRY, "an add of a bad name");
        if (std::find(ownNames.begin(), ownNames.end(), name) != ownNames.end())
            return Refuse(conn, transId, REALM_FRIEND_ERROR_OWN, "an add of the account's own");
        // A missing or bad character name is no ground for refusal: the friend's name stands in
        // for it.
        if (character.empty())
            character = name;
        RealmFriend* entry = FindByName(name);
        // A name listed in the other category is not refused but moved. Adding an ignored name as
        // a friend finds the entry at category 2, checks the room among the friends and sets it to
        // 1, with its key and character kept.
        if (entry && entry->category == category)
            return Refuse(conn, transId, REALM_FRIEND_ERROR_LISTED, "an add of a listed name");
        if (const uint32_t error = RoomFor(category))
            return Refuse(conn, transId, error, "an add to a full category");
        if (!entry) {
            RealmFriend added;
            added.name = name;
            added.character = character;
            const uint32_t key = nextKey++;
            memcpy(added.key, "QvRealmFriend", 13);
            // The last four of the key's 16 bytes hold the number, which is what tells one entry's
            // key from another's.
            memcpy(added.key + 12, &key, sizeof key);
            entries.push_back(added);
            // Taken after the push, which may move the entries to new memory.
            entry = &entries.back();
        }
        entry->category = category;
        SendEntry(conn, transId, *entry, category);
        Done(conn, transId);
    }

    // {id, transaction, category, key}; category 0 removes the entry.
    void OnSetType(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = GcRecordWord(msg, 4);
        const uint32_t category = GcRecordWord(msg, 8);
        const std::vector<uint8_t> key = GcRecordBytes(msg, 12, 16);
        std::lock_guard<std::mutex> hold(lock);
        // An empty key has no bytes to compare, so it counts as no entry and FindByKey is not
        // called.
        RealmFriend* entry = key.empty() ? nullptr : FindByKey(key.data());
        if (!entry)
            return Refuse(conn, transId, REALM_FRIEND_ERROR_NO_ENTRY, "a change of no entry");
        if (category > 2)
            return Refuse(conn, transId, REALM_FRIEND_ERROR_NO_ENTRY, "a change to no category");
        // Setting an entry to the category it has skips the room check: with 100 friends the check
        // would refuse a change that adds nobody. A removal needs no room either.
        if (category && category != entry->category)
            if (const uint32_t error = RoomFor(category))
                return Refuse(conn, transId, error, "a change to a full category");
        // Copied before the change, because after an erase the pointer no longer leads to this
        // entry, and the reply still needs its key and names.
        const RealmFriend was = *entry;
        // The entry's index is its distance from the start of the vector's storage, which gives
        // erase its iterator.
        if (category)
            entry->category = category;
        else
            entries.erase(entries.begin() + (entry - entries.data()));
        SendEntry(conn, transId, was, category);
        Done(conn, transId);
    }

    // {id, transaction, key, new name}
    void OnRename(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = GcRecordWord(msg, 4);
        const std::vector<uint8_t> key = GcRecordBytes(msg, 8, 16);
        // The key takes bytes 8 to 23, so the new name's slot begins at 24.
        const std::u16string name = NameAt(msg, 24);
        std::lock_guard<std::mutex> hold(lock);
        RealmFriend* entry = key.empty() ? nullptr : FindByKey(key.data());
        if (!entry)
            return Refuse(conn, transId, REALM_FRIEND_ERROR_NO_ENTRY, "a rename of no entry");
        if (name.empty())
            return Refuse(conn, transId, REALM_FRIEND_ERROR_NO_ENTRY, "a rename to a bad name");
        const RealmFriend* other = FindByName(name);
        // Finding the entry itself is no clash, so a rename to the name it already has succeeds.
        if (other && other != entry)
            return Refuse(conn, transId, REALM_FRIEND_ERROR_LISTED, "a rename to a listed name");
        // The key, character and category stay, so the client can go on using the key it holds.
        entry->name = name;
        Done(conn, transId);
    }

    void OnStatus(const GcClientMessage& msg) {
        const uint32_t status = GcRecordWord(msg, 4);
        std::lock_guard<std::mutex> hold(lock);
        // Sends nothing itself: this command is not among those the constructor silences on the
        // server.
        if (status >= STATUSES) {
            LogMsg(2, "RealmFriends: a status that is none");
            return;
        }
        playerStatus = status;
    }

    // The list goes to a login ahead of the server's answer, within the login's transaction.
    void OnLogin(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = GcRecordWord(msg, 4);
        std::lock_guard<std::mutex> hold(lock);
        // The lock is held over the whole loop, so the client gets the list of one moment. An
        // empty list sends nothing, and the transaction is left open for the login's own answer.
        for (const RealmFriend& entry : entries)
            SendEntry(conn, transId, entry, entry.category);
    }
};

CRealmFriends::CRealmFriends(CGcAuthServer& auth, std::vector<std::u16string> ownNames)
    : m_impl(std::make_shared<Impl>()) {
    // Has to come before the handlers are registered, since OnAdd reads these names.
    m_impl->ownNames = std::move(ownNames);
    // The callbacks capture the shared state and not this object, so they stay valid when it is
    // gone.
    const std::shared_ptr<Impl> impl = m_impl;
    // The server's own answer would complete them with success: the list answers them itself.
    for (uint32_t id :
         {GC_AUTH_CMD_FRIEND_ADD, GC_AUTH_CMD_FRIEND_SET_TYPE, GC_AUTH_CMD_FRIEND_RENAME})
        auth.SetSilent(id);
    auth.OnMessage(
        GC_AUTH_CMD_FRIEND_ADD,
        [impl](CGcChannelConn& conn, const GcClientMessage& msg) { impl->OnAdd(conn, msg); });
    auth.OnMessage(
        GC_AUTH_CMD_FRIEND_SET_TYPE,
        [impl](CGcChannelConn& conn, const GcClientMessage& msg) { impl->OnSetType(conn, msg); });
    auth.OnMessage(
        GC_AUTH_CMD_FRIEND_RENAME,
        [impl](CGcChannelConn& conn, const GcClientMessage& msg) { impl->OnRename(conn, msg); });
    auth.OnMessage(GC_AUTH_CMD_PLAYER_STATUS,
                   [impl](CGcChannelConn&, const GcClientMessage& msg) { impl->OnStatus(msg); });
}

std::function<void(CGcChannelConn&, const GcClientMessage&)> CRealmFriends::LoginHandler() const {
    return [impl = m_impl](CGcChannelConn& conn, const GcClientMessage& login) {
        impl->OnLogin(conn, login);
    };
}

// Gives up this object's share alone; the callbacks left with the server keep the state alive.
CRealmFriends::~CRealmFriends() = default;

std::vector<RealmFriend> CRealmFriends::List() const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    // A copy made under the lock, so the caller can walk it while handlers change the list.
    return m_impl->entries;
}

uint32_t CRealmFriends::PlayerStatus() const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    return m_impl->playerStatus;
}
