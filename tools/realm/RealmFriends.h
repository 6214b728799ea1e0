// tools/realm/RealmFriends.h: the friends list the realm's authentication server keeps for its one
// account, in memory for the server's life: adds by name, category changes, removals and renames,
// each checked against the list's rules before it is answered, and the player's status. A login
// gets the whole list with each entry's status. Handlers run on the connections' threads; the
// list is locked.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGcAuthServer;
class CGcChannelConn;
struct GcClientMessage;

constexpr uint32_t REALM_FRIEND_LIMIT = 100;
constexpr uint32_t REALM_IGNORED_LIMIT = 20;
// Errors of a refused request, as the client names them.
enum : uint32_t {
    REALM_FRIEND_ERROR_NO_ENTRY = 23,   // no such player, or no such entry
    REALM_FRIEND_ERROR_FULL = 36,
    REALM_FRIEND_ERROR_LISTED = 37,   // the name is in that category already
    REALM_FRIEND_ERROR_OWN = 91,      // a character of the account itself
};

struct RealmFriend {
    std::u16string name;
    std::u16string character;
    uint32_t category = 0;   // 1 friend, 2 ignored
    uint8_t key[16] = {};
};

class CRealmFriends {
public:
    // Answers the friend commands of auth from now on; before the server starts. The account's
    // own character names cannot be added.
    CRealmFriends(CGcAuthServer& auth, std::vector<std::u16string> ownNames);
    ~CRealmFriends();
    CRealmFriends(const CRealmFriends&) = delete;
    CRealmFriends& operator=(const CRealmFriends&) = delete;

    std::vector<RealmFriend> List() const;
    // What sends the whole list to the account's login (command 56), ahead of the login's answer
    // and within its transaction: the realm's account book runs it for the account. It holds the
    // list, so it may outlive this object.
    std::function<void(CGcChannelConn& conn, const GcClientMessage& login)> LoginHandler() const;
    // What the player said of itself last (0 offline before it said anything).
    uint32_t PlayerStatus() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;   // the handlers hold it too
};
