// tools/realm/RealmGuild.h: the realm's guilds. "Wardens of the Moss" [WOM], led by the account's
// role-playing character, is there from the start; a character of no guild founds another by
// registering it (c2s 52, its name and tag by the rules and unique), at rank 5. An entering member
// hears its guild (s2c 288), that it is its own (279), its rank (284), the roster (294), the
// history (286) and the announcement (302). Members invite characters (179, kind 2: s2c 290 to
// the invited), who accept or decline (180, 181: 279 and 294 to every member online, 291 to the
// invited); the rank commands (177, 178, 182, 184, 187) change a member's rank by the table in
// RealmGuild.cpp, leaving (185) and a new announcement (188) reach every member online. Each
// command is answered with s2c 305 {transaction, code}. With a folder the guilds live in their
// file ("guilds.bin", beside the roster's) and survive the realm. Any thread; it locks itself and
// calls nothing of the realm's.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CGcChannelConn;
class CGcChannelServer;
struct GcClientMessage;

inline constexpr char16_t REALM_GUILD_NAME[] = u"Wardens of the Moss";
inline constexpr char16_t REALM_GUILD_TAG[] = u"WOM";
inline constexpr char16_t REALM_GUILD_ANNOUNCEMENT[] =
    u"Moss grows on the north stones: gather at the gate.";

// Codes of s2c 305.
enum : uint32_t {
    REALM_GUILD_DONE = 0,
    REALM_GUILD_NO_CHARACTER = 3,   // the character named is not in the world
    REALM_GUILD_IN_A_GUILD = 8,     // the character is in a guild already
    REALM_GUILD_NOT_A_MEMBER = 9,   // the commanding character or its target is in no guild
    REALM_GUILD_NAME_TAKEN = 10,    // a guild of that name or tag exists
    REALM_GUILD_NO_INVITATION = 17,
    REALM_GUILD_RANK = 25,
    REALM_GUILD_LEADER_STAYS = 26,   // a leader leaves only a guild of no other member
    REALM_GUILD_NAME_REFUSED = 28,   // a name or tag the rules refuse
};

// A guild as the realm keeps it.
struct RealmGuildState {
    std::u16string name, tag, announcement;
    std::vector<std::pair<std::u16string, uint32_t>> members;   // name, rank
};

class CRealmGuild {
public:
    // Takes the guild commands of the server's game connections; the members it names are the
    // characters Enter was told.
    explicit CRealmGuild(CGcChannelServer& server);
    ~CRealmGuild();
    CRealmGuild(const CRealmGuild&) = delete;
    CRealmGuild& operator=(const CRealmGuild&) = delete;

    // Reads the folder's guilds and keeps them there from now on; false when the file exists and
    // does not read back whole (the realm's first guild alone then). Before the servers start.
    bool SetFolder(const std::string& folder);
    // A character enters the world on a connection (its guild told), or leaves it.
    void Enter(CGcChannelConn& conn, const std::u16string& character);
    void Leave(CGcChannelConn& conn);
    // The guild a character belongs to; an empty name when none.
    RealmGuildState GuildOf(const std::u16string& character) const;
    // Commands refused (logged) so far.
    uint32_t Refused() const;

private:
    struct Impl;
    struct Link;
    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<Link> m_link;
};
