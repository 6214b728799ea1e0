// The realm's guilds (tools/realm/RealmGuild.h). The realm's choices where the protocol leaves
// them open: a character belongs to one guild; members invite characters in the world by name,
// into the member rank; a command acts only on a member of a lower rank than the commanding one;
// the lead passes whole (the old leader becomes an officer); a guild whose last member leaves is
// gone; alliance, guest and guild-hall commands are not served.
#include "tools/realm/RealmGuild.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "base/rtl/Log.h"
#include "net/game/GcGameChannel.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmRoster.h"

namespace {

constexpr char REALM_GUILD_FILE[] = "guilds.bin";
// Save writes this word first, and SetFolder turns down a file that begins with another.
constexpr uint32_t REALM_GUILD_MARK = 0x47475131;
// These limits hold for the commands as well as for the counts read from the file, so a guild
// grown to a limit reads back.
constexpr uint32_t REALM_GUILDS_MAX = 64;
constexpr uint32_t REALM_GUILD_MEMBERS_MAX = 64;
constexpr uint32_t REALM_GUILD_EVENTS_MAX = 32;
constexpr unsigned REALM_GUILD_NAME_MODE = 2;   // English
constexpr uint32_t REALM_GUILD_LEVEL = 1;
constexpr uint32_t REALM_GUILD_FACTION_NONE = 4;
// Ranks are compared by size, so their order matters and not just their values. Values between
// these occur too: demoting an officer leaves rank 3, and a member can go down to 0.
constexpr uint32_t RANK_MEMBER = 1;
constexpr uint32_t RANK_OFFICER = 4;
constexpr uint32_t RANK_LEADER = 5;
constexpr uint32_t INVITE_MEMBER = 2;
constexpr uint32_t REFUSED = 1;   // a command the realm does not serve

constexpr uint32_t NAME_CHARS = 20, GUILD_NAME_CHARS = 32, TAG_CHARS = 6, EVENT_CHARS = 64,
                   ANNOUNCEMENT_CHARS = 256;

// The rank commands: the least rank that may give one, and the rank it leaves its target at
// (LEAVES_GUILD: expelled; ONE_LOWER: a rank lower).
constexpr uint32_t LEAVES_GUILD = 100, ONE_LOWER = 101;
// One row of the rules Rank applies. newRank holds a real rank or one of the two markers above,
// which lie beyond RANK_LEADER and so cannot be mistaken for a rank.
struct RankCommand {
    uint32_t id;
    uint32_t leastRank;
    uint32_t newRank;
};
// The constructor registers a handler for each row and Rank looks its rule up here, so a new row
// needs no case of its own in OnMessage.
constexpr RankCommand s_rankCommands[] = {
    {GUILD_CMD_OFFICER, RANK_LEADER, RANK_OFFICER}, {GUILD_CMD_LEAD, RANK_LEADER, RANK_LEADER},
    {GUILD_CMD_MEMBER, RANK_OFFICER, RANK_MEMBER},  {GUILD_CMD_EXPEL, RANK_OFFICER, LEAVES_GUILD},
    {GUILD_CMD_DEMOTE, RANK_OFFICER, ONE_LOWER},
};

struct Member {
    std::u16string name;
    uint32_t rank = 0;
};

// The id is not 0 and a standing guild has at least one member: ReadGuild refuses a file that
// breaks either rule.
struct Guild {
    uint32_t id = 0;
    std::array<uint8_t, 16> key{};
    std::u16string name, tag, announcement, author;
    std::vector<Member> members;
    std::vector<std::u16string> events;
};

// Keeps the guild's id and not a pointer, because the guilds move in memory when their vector
// changes. Invitations are not part of the file, so they end with the process.
struct Invitation {
    std::u16string character, inviter;
    uint32_t guildId;
};

// Seven letters, five zero bytes, then the id with its lowest byte first: id 258 ends the key with
// 2, 1, 0, 0.
std::array<uint8_t, 16> KeyOf(uint32_t id) {
    std::array<uint8_t, 16> key = {'Q', 'V', 'G', 'U', 'I', 'L', 'D'};
    for (uint32_t i = 0; i < 4; ++i)
        key[12 + i] = uint8_t(id >> (8 * i));
    return key;
}

// The list a new Impl starts with. It stands until SetFolder reads a file whole.
Guild FirstGuild() {
    Guild guild;
    guild.id = 1;
    guild.key = KeyOf(1);
    guild.name = REALM_GUILD_NAME;
    guild.tag = REALM_GUILD_TAG;
    guild.announcement = REALM_GUILD_ANNOUNCEMENT;
    guild.author = REALM_ROLE_CHARACTER;
    guild.members = {{REALM_ROLE_CHARACTER, RANK_LEADER}};
    guild.events = {std::u16string(REALM_ROLE_CHARACTER) + u" founded the guild."};
    return guild;
}

// Reads the fields in the order Save writes them, so the two must change together. On false the
// guild may be half filled, and the caller throws it away.
bool ReadGuild(CRealmFileReader& in, Guild* guild) {
    uint32_t members = 0, events = 0;
    if (!in.U32(&guild->id) || !guild->id || !in.Bytes(guild->key.data(), guild->key.size()) ||
        !in.Text(&guild->name, GUILD_NAME_CHARS) || !in.Text(&guild->tag, TAG_CHARS) ||
        !in.Text(&guild->announcement, ANNOUNCEMENT_CHARS) ||
        !in.Text(&guild->author, NAME_CHARS) || !in.U32(&members) || members == 0 ||
        members > REALM_GUILD_MEMBERS_MAX)
        return false;
    // The count was checked against the limit above, so a damaged file cannot ask for a huge
    // vector.
    guild->members.resize(members);
    for (Member& member : guild->members)
        if (!in.Text(&member.name, NAME_CHARS) || !in.U32(&member.rank) ||
            member.rank > RANK_LEADER)
            return false;
    if (!in.U32(&events) || events > REALM_GUILD_EVENTS_MAX)
        return false;
    guild->events.resize(events);
    for (std::u16string& event : guild->events)
        if (!in.Text(&event, EVENT_CHARS))
            return false;
    return true;
}

}   // namespace

// What the server's handlers hold in place of the guild object. The server may still call them
// after the guild is gone; they then find a null pointer here and do nothing. This lock is taken
// before the Impl's lock, and that order has to stay.
struct CRealmGuild::Link {
    std::mutex lock;
    CRealmGuild* guild = nullptr;
};

// The guilds, the players in the world and the commands on them. The functions in here expect the
// lock to be held already: OnMessage and CRealmGuild's own methods take it.
struct CRealmGuild::Impl {
    mutable std::mutex lock;
    std::vector<Guild> guilds = {FirstGuild()};
    std::vector<Invitation> invitations;
    // Which character each connection plays. The pointers are not owned, and ConnOf asks them
    // whether they are closed, so Leave has to come before a connection is destroyed.
    std::map<CGcChannelConn*, std::u16string> online;
    // Empty until SetFolder names it; until then Save does nothing and the guilds live in memory
    // alone.
    std::string file;
    uint32_t refused = 0;

    // For messages that get no answer at all. A command refused with a code is counted at the end
    // of OnMessage instead.
    void Refuse(const char* operation, const char* reason) {
        ++refused;
        LogMsg(2, "RealmGuild: %s refused: %s", operation, reason);
    }

    // A search through the guilds by exact name. The pointers lead into the vectors and go stale
    // once guilds or members are added or erased. When nothing is found, *member is left
    // untouched.
    Guild* GuildOf(const std::u16string& character, Member** member = nullptr) {
        for (Guild& guild : guilds)
            for (Member& entry : guild.members)
                if (entry.name == character) {
                    if (member)
                        *member = &entry;
                    return &guild;
                }
        return nullptr;
    }

    Guild* GuildById(uint32_t id) {
        for (Guild& guild : guilds)
            if (guild.id == id)
                return &guild;
        return nullptr;
    }

    // Passes over a connection that has closed but was not yet taken out by Leave.
    CGcChannelConn* ConnOf(const std::u16string& character) {
        for (const auto& [conn, name] : online)
            if (name == character && !conn->Closed())
                return conn;
        return nullptr;
    }

    // Each member of the guild in the world.
    template <typename F>
    void ForMembersOnline(const Guild& guild, F tell) {
        // Works from the member list as it stands at the call, so whoever was just erased is not
        // told, and whoever was just added is.
        for (const Member& member : guild.members)
            if (CGcChannelConn* conn = ConnOf(member.name))
                tell(*conn);
    }

    // One line of the roster. Whether the member is in the world is looked up at the time of
    // sending, not stored.
    void SendMember(CGcChannelConn& conn, const Member& member) {
        CGcRecord(GUILD_MSG_MEMBER_ADD)
            .Text(member.name, NAME_CHARS)
            .Text(u"", NAME_CHARS)
            .Text(u"", NAME_CHARS)
            .Text(u"", EVENT_CHARS)
            .U32(0)
            .U32(ConnOf(member.name) ? 1 : 0)
            .U32(0)
            .U32(0)
            .U32(member.rank)
            .SendOn(conn);
    }

    // The guild as its member hears it on entering or joining.
    void Tell(CGcChannelConn& conn, const Guild& guild, uint32_t rank) {
        // Sends the whole state in one go: the guild, the player's own membership and rank, the
        // roster with the player in it, the events from oldest to newest, and the announcement.
        CGcRecord record(GUILD_MSG_GUILD);
        record.U32(guild.id)
            .Bytes(guild.key.data(), 16)
            .Text(guild.name, GUILD_NAME_CHARS)
            .Text(guild.tag, TAG_CHARS)
            .U32(REALM_GUILD_LEVEL)
            .U32(0);
        for (uint32_t i = 0; i < 7; ++i)
            record.U32(0);
        record.U32(REALM_GUILD_FACTION_NONE).U32(0).U32(0).U32(0).U32(0).U32(0).SendOn(conn);
        CGcRecord(GUILD_MSG_OWN_SET)
            .U32(guild.id)
            .Bytes(guild.key.data(), 16)
            .U32(rank)
            .SendOn(conn);
        CGcRecord(GUILD_MSG_RANK).U32(rank).SendOn(conn);
        for (const Member& member : guild.members)
            SendMember(conn, member);
        for (const std::u16string& event : guild.events)
            CGcRecord(GUILD_MSG_EVENT).U32(0).Text(event, EVENT_CHARS).SendOn(conn);
        CGcRecord(GUILD_MSG_ANNOUNCEMENT)
            .Text(guild.announcement, ANNOUNCEMENT_CHARS)
            .Text(guild.author, NAME_CHARS)
            .SendOn(conn);
    }

    void AddEvent(Guild& guild, const std::u16string& event) {
        // The oldest event makes room: at 32 the first is dropped before the new one goes to the
        // end. The text is cut to 63 characters, which leaves the slot of 64 its terminator.
        if (guild.events.size() == REALM_GUILD_EVENTS_MAX)
            guild.events.erase(guild.events.begin());
        guild.events.push_back(event.substr(0, EVENT_CHARS - 1));
    }

    // Writes all guilds anew after each change. A failed write is logged and no more: the change
    // stands in memory and the command still succeeds.
    void Save() const {
        if (file.empty())
            return;
        std::vector<uint8_t> out;
        RealmPutU32(out, REALM_GUILD_MARK);
        RealmPutU32(out, uint32_t(guilds.size()));
        // The order of the fields here is the file's format; ReadGuild expects the same one.
        for (const Guild& guild : guilds) {
            RealmPutU32(out, guild.id);
            out.insert(out.end(), guild.key.begin(), guild.key.end());
            for (const std::u16string* text :
                 {&guild.name, &guild.tag, &guild.announcement, &guild.author})
                RealmPutText(out, *text);
            RealmPutU32(out, uint32_t(guild.members.size()));
            for (const Member& member : guild.members) {
                RealmPutText(out, member.name);
                RealmPutU32(out, member.rank);
            }
            RealmPutU32(out, uint32_t(guild.events.size()));
            for (const std::u16string& event : guild.events)
                RealmPutText(out, event);
        }
        if (!RealmWriteDurably(file, out))
            LogMsg(2, "RealmGuild: %s not written", file.c_str());
    }

    void Answer(CGcChannelConn& conn, uint32_t transaction, uint32_t code) {
        CGcRecord(GUILD_MSG_RESULT).U32(transaction).U32(code).SendOn(conn);
    }

    uint32_t Register(CGcChannelConn& conn, const std::u16string& character,
                      const GcClientMessage& msg);
    uint32_t Invite(const std::u16string& character, const GcClientMessage& msg);
    uint32_t AnswerInvitation(CGcChannelConn& conn, const std::u16string& character,
                              const GcClientMessage& msg);
    uint32_t Rank(const std::u16string& character, const GcClientMessage& msg);
    uint32_t LeaveGuild(CGcChannelConn& conn, const std::u16string& character);
    uint32_t Announce(const std::u16string& character, const GcClientMessage& msg);
    void OnMessage(CGcChannelConn& conn, const GcClientMessage& msg);
};

// A name and tag no guild has (in any case), by the rules; the founder leads.
uint32_t CRealmGuild::Impl::Register(CGcChannelConn& conn, const std::u16string& character,
                                     const GcClientMessage& msg) {
    // The name's slot takes 64 bytes from byte 8, so the tag begins at 72.
    const std::u16string name = GcRecordText(msg, 8, GUILD_NAME_CHARS);
    const std::u16string tag = GcRecordText(msg, 8 + 2 * GUILD_NAME_CHARS, TAG_CHARS);
    if (GuildOf(character))
        return REALM_GUILD_IN_A_GUILD;
    // Either match is enough to refuse: a free name with a taken tag fails as well.
    for (const Guild& guild : guilds)
        if (RealmLowerAscii(guild.name) == RealmLowerAscii(name) ||
            RealmLowerAscii(guild.tag) == RealmLowerAscii(tag))
            return REALM_GUILD_NAME_TAKEN;
    // Scratch space for both checks. Neither its text nor vacant is read afterwards; the two
    // failure flags decide.
    char16_t marked[GUILD_NAME_CHARS * 2] = {};
    uint32_t nameFailed = 0, tagFailed = 0;
    unsigned vacant = 0;
    GmNameCheckGuild(marked, name.c_str(), unsigned(std::size(marked)), REALM_GUILD_NAME_MODE,
                     &nameFailed, &vacant);
    GmNameCheckTag(marked, tag.c_str(), unsigned(std::size(marked)), REALM_GUILD_NAME_MODE,
                   &tagFailed, &vacant);
    if (name.empty() || tag.empty() || nameFailed || tagFailed)
        return REALM_GUILD_NAME_REFUSED;
    if (guilds.size() >= REALM_GUILDS_MAX)
        return REFUSED;
    Guild guild;
    // One above the highest id, and not the count plus one, since guilds that dissolve leave gaps.
    // With guilds 1 and 3 the new one gets 4, where the count would give 3 again.
    for (const Guild& other : guilds)
        guild.id = std::max(guild.id, other.id);
    ++guild.id;
    guild.key = KeyOf(guild.id);
    guild.name = name;
    guild.tag = tag;
    guild.members = {{character, RANK_LEADER}};
    AddEvent(guild, character + u" founded the guild.");
    guilds.push_back(std::move(guild));
    Save();
    // The local guild was moved into the list, so its contents are read from there.
    Tell(conn, guilds.back(), RANK_LEADER);
    return REALM_GUILD_DONE;
}

// A membership invitation to a character in the world and in no guild.
uint32_t CRealmGuild::Impl::Invite(const std::u16string& character, const GcClientMessage& msg) {
    const std::u16string invited = GcRecordText(msg, 8, GUILD_NAME_CHARS);
    const uint32_t kind = GcRecordWord(msg, 8 + 2 * GUILD_NAME_CHARS);
    Member* member = nullptr;
    // member is set only when a guild is found, so the guild has to be checked before the rank is
    // read.
    const Guild* guild = GuildOf(character, &member);
    if (kind != INVITE_MEMBER)
        return REFUSED;
    if (!guild)
        return REALM_GUILD_NOT_A_MEMBER;
    if (member->rank < RANK_OFFICER)
        return REALM_GUILD_RANK;
    // The invitation goes straight to the player's connection, so an absent character cannot be
    // invited.
    CGcChannelConn* conn = ConnOf(invited);
    if (!conn)
        return REALM_GUILD_NO_CHARACTER;
    if (GuildOf(invited))
        return REALM_GUILD_IN_A_GUILD;
    // A second invitation to the same guild is not stored twice, but the message below goes out
    // again.
    const bool held = std::any_of(invitations.begin(), invitations.end(), [&](const auto& entry) {
        return entry.character == invited && entry.guildId == guild->id;
    });
    if (!held)
        invitations.push_back({invited, character, guild->id});
    CGcRecord(GUILD_MSG_INVITE_ADD)
        .Bytes(guild->key.data(), 16)
        .Text(guild->name, GUILD_NAME_CHARS)
        .Text(guild->tag, TAG_CHARS)
        .Text(character, NAME_CHARS)
        .U32(0)
        .U32(0)
        .U32(INVITE_MEMBER)
        .SendOn(*conn);
    return REALM_GUILD_DONE;
}

// Accepting joins the guild at the member rank; declining drops the invitation.
uint32_t CRealmGuild::Impl::AnswerInvitation(CGcChannelConn& conn, const std::u16string& character,
                                             const GcClientMessage& msg) {
    const std::vector<uint8_t> key = GcRecordBytes(msg, 8, 16);
    const uint32_t kind = GcRecordWord(msg, 24);
    // The client names the guild by key while the invitation holds its id, so the guild is looked
    // up for the comparison. An invitation whose guild cannot be found does not match.
    const auto found = std::find_if(invitations.begin(), invitations.end(), [&](const auto& entry) {
        const Guild* guild = GuildById(entry.guildId);
        return entry.character == character && guild &&
               std::equal(key.begin(), key.end(), guild->key.begin());
    });
    if (found == invitations.end() || kind != INVITE_MEMBER)
        return REALM_GUILD_NO_INVITATION;
    // Fetched before the erase, which makes found invalid. The guild is in another vector and
    // stays where it is.
    Guild* guild = GuildById(found->guildId);
    // The invitation is used up here, ahead of the checks below: accepting while in another guild,
    // or when this one is full, fails and still needs a new invitation.
    invitations.erase(found);
    CGcRecord(GUILD_MSG_INVITE_REMOVE).Bytes(guild->key.data(), 16).U32(kind).SendOn(conn);
    // Declining and accepting share the steps up to here.
    if (msg.id == GUILD_CMD_DECLINE_INVITE)
        return REALM_GUILD_DONE;
    // The character may have joined or founded a guild since it was invited.
    if (GuildOf(character))
        return REALM_GUILD_IN_A_GUILD;
    if (guild->members.size() >= REALM_GUILD_MEMBERS_MAX)
        return REFUSED;
    guild->members.push_back({character, RANK_MEMBER});
    AddEvent(*guild, character + u" joined the guild.");
    Save();
    // The new member is left out because Tell sends it the full roster, its own line included.
    ForMembersOnline(*guild, [&](CGcChannelConn& other) {
        if (&other != &conn)
            SendMember(other, guild->members.back());
    });
    Tell(conn, *guild, RANK_MEMBER);
    return REALM_GUILD_DONE;
}

// A rank command on a member of a lower rank: the roster's update goes to every member online,
// the new rank to its target.
uint32_t CRealmGuild::Impl::Rank(const std::u16string& character, const GcClientMessage& msg) {
    // The result is used without a check for the end: OnMessage gets here just for ids the
    // constructor took from this table. An id registered there without a row here or a case in
    // OnMessage would read past the table.
    const RankCommand* command = std::find_if(std::begin(s_rankCommands), std::end(s_rankCommands),
                                              [&](const RankCommand& c) { return c.id == msg.id; });
    const std::u16string targetName = GcRecordText(msg, 8, NAME_CHARS);
    Member* commander = nullptr;
    Guild* guild = GuildOf(character, &commander);
    if (!guild)
        return REALM_GUILD_NOT_A_MEMBER;
    if (commander->rank < command->leastRank)
        return REALM_GUILD_RANK;
    Member* target = nullptr;
    // Covers a target in another guild and one in none, for which the result is null.
    if (GuildOf(targetName, &target) != guild)
        return REALM_GUILD_NOT_A_MEMBER;
    // Equal ranks are refused too, so an officer cannot expel an officer and nobody can act on
    // themselves. Rank 0 cannot be demoted: the rank is unsigned, and one lower would wrap to the
    // highest number.
    if (target->rank >= commander->rank || (command->newRank == ONE_LOWER && !target->rank))
        return REALM_GUILD_RANK;
    if (command->newRank == LEAVES_GUILD) {
        // Erased before the others are told, so the expelled one does not get the roster's update
        // but the message below. commander and target may be stale from here on, which is why this
        // branch returns without using them.
        guild->members.erase(guild->members.begin() + (target - guild->members.data()));
        ForMembersOnline(*guild, [&](CGcChannelConn& conn) {
            CGcRecord(GUILD_MSG_MEMBER_REMOVE).Text(targetName, NAME_CHARS).SendOn(conn);
        });
        if (CGcChannelConn* conn = ConnOf(targetName))
            CGcRecord(GUILD_MSG_OWN_LEFT).SendOn(*conn);
        Save();
        return REALM_GUILD_DONE;
    }
    // These pointers hold to the end of the function, as no member is added or erased after this.
    std::vector<Member*> changed = {target};
    target->rank = command->newRank == ONE_LOWER ? target->rank - 1 : command->newRank;
    // The table has already made the target leader; the old one steps down to officer in the same
    // command, so the guild does not keep two leaders. Both changes are then sent.
    if (command->id == GUILD_CMD_LEAD) {
        commander->rank = RANK_OFFICER;
        changed.push_back(commander);
    }
    for (const Member* member : changed) {
        ForMembersOnline(*guild, [&](CGcChannelConn& conn) {
            // The first message carries the rank without a name and the second the name it applies
            // to, so they go out as a pair for each member.
            CGcRecord(GUILD_MSG_UPDATE_RANK).U32(member->rank).SendOn(conn);
            CGcRecord(GUILD_MSG_UPDATE_APPLY).Text(member->name, NAME_CHARS).SendOn(conn);
        });
        if (CGcChannelConn* conn = ConnOf(member->name))
            CGcRecord(GUILD_MSG_RANK).U32(member->rank).SendOn(*conn);
    }
    Save();
    return REALM_GUILD_DONE;
}

// The leaver hears it left, the others that it went; a leader leaves only a guild of its own.
uint32_t CRealmGuild::Impl::LeaveGuild(CGcChannelConn& conn, const std::u16string& character) {
    Member* member = nullptr;
    Guild* guild = GuildOf(character, &member);
    if (!guild)
        return REALM_GUILD_NOT_A_MEMBER;
    // A leader with others in the guild has to pass the lead first. Alone it may go, and the guild
    // ends with it.
    if (member->rank == RANK_LEADER && guild->members.size() > 1)
        return REALM_GUILD_LEADER_STAYS;
    guild->members.erase(guild->members.begin() + (member - guild->members.data()));
    // Sent directly, since the leaver is no longer in the list that ForMembersOnline walks.
    CGcRecord(GUILD_MSG_OWN_LEFT).SendOn(conn);
    ForMembersOnline(*guild, [&](CGcChannelConn& other) {
        CGcRecord(GUILD_MSG_MEMBER_REMOVE).Text(character, NAME_CHARS).SendOn(other);
    });
    // Done before Save: a guild without members would make ReadGuild refuse the whole file at the
    // next start. The guild pointer is not used after this.
    if (guild->members.empty())
        guilds.erase(guilds.begin() + (guild - guilds.data()));
    Save();
    return REALM_GUILD_DONE;
}

uint32_t CRealmGuild::Impl::Announce(const std::u16string& character, const GcClientMessage& msg) {
    Member* member = nullptr;
    Guild* guild = GuildOf(character, &member);
    if (!guild)
        return REALM_GUILD_NOT_A_MEMBER;
    if (member->rank < RANK_OFFICER)
        return REALM_GUILD_RANK;
    // Replaces the old text whatever the new one holds. The author changes with it, so the members
    // see who wrote it, and the sender gets the message like the others.
    guild->announcement = GcRecordText(msg, 8, ANNOUNCEMENT_CHARS);
    guild->author = character;
    Save();
    ForMembersOnline(*guild, [&](CGcChannelConn& conn) {
        CGcRecord(GUILD_MSG_ANNOUNCEMENT)
            .Text(guild->announcement, ANNOUNCEMENT_CHARS)
            .Text(guild->author, NAME_CHARS)
            .SendOn(conn);
    });
    return REALM_GUILD_DONE;
}

void CRealmGuild::Impl::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    // Held to the end of the command, so commands from several connections change the guilds one
    // after another.
    std::lock_guard<std::mutex> hold(lock);
    const auto player = online.find(&conn);
    if (player == online.end())
        return Refuse("a guild command", "the connection plays no character in the world");
    // The commands read their fields at fixed offsets, so the size is checked before a field is
    // read. Like a connection without a character, a wrong size is counted but gets no answer.
    if (msg.record.size() != GcServerCommandBytes(GC_PROTOCOL_GAME, msg.id))
        return Refuse("a guild command", "a record of the wrong size");
    const std::u16string character = player->second;
    // Registering carries no transaction: its answer names 0.
    const uint32_t transaction = msg.id == CHAR_CMD_GUILD_REGISTER ? 0 : GcRecordWord(msg, 4);
    uint32_t code = REFUSED;
    switch (msg.id) {
        case CHAR_CMD_GUILD_REGISTER:
            code = Register(conn, character, msg);
            break;
        case GUILD_CMD_INVITE:
            code = Invite(character, msg);
            break;
        case GUILD_CMD_ACCEPT_INVITE:
        case GUILD_CMD_DECLINE_INVITE:
            code = AnswerInvitation(conn, character, msg);
            break;
        case GUILD_CMD_LEAVE:
            code = LeaveGuild(conn, character);
            break;
        case GUILD_CMD_ANNOUNCEMENT:
            code = Announce(character, msg);
            break;
        // The ids left over are those of s_rankCommands, as the constructor registers no others.
        default:
            code = Rank(character, msg);
            break;
    }
    if (code != REALM_GUILD_DONE) {
        ++refused;
        LogMsg(2, "RealmGuild: command %u refused with code %u", msg.id, code);
    }
    // Goes out after the messages the command itself caused, for success and refusal alike.
    Answer(conn, transaction, code);
}

CRealmGuild::CRealmGuild(CGcChannelServer& server)
    : m_impl(std::make_unique<Impl>()), m_link(std::make_shared<Link>()) {
    // Set before the first handler is registered, so a handler does not find it null while the
    // guild exists.
    m_link->guild = this;
    std::vector<uint32_t> ids = {CHAR_CMD_GUILD_REGISTER, GUILD_CMD_INVITE,
                                 GUILD_CMD_ACCEPT_INVITE, GUILD_CMD_DECLINE_INVITE,
                                 GUILD_CMD_LEAVE,         GUILD_CMD_ANNOUNCEMENT};
    for (const RankCommand& command : s_rankCommands)
        ids.push_back(command.id);
    for (uint32_t id : ids)
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            // Held while the command runs, so the destructor waits for it to finish before the
            // guild goes away.
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->guild)
                link->guild->m_impl->OnMessage(conn, msg);
        });
}

CRealmGuild::~CRealmGuild() {
    // Waits for a running handler and then cuts the link. The guild must not be destroyed from
    // within a guild command, whose thread holds this lock already.
    std::lock_guard<std::mutex> hold(m_link->lock);
    m_link->guild = nullptr;
}

bool CRealmGuild::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    m_impl->file = (std::filesystem::path(folder) / REALM_GUILD_FILE).string();
    std::error_code error;
    // A missing file is no failure: the guilds in memory stand, and the next change creates the
    // file.
    if (!std::filesystem::exists(m_impl->file, error))
        return true;
    std::vector<uint8_t> bytes;
    std::vector<Guild> read;
    bool whole = RealmReadFile(m_impl->file, 1u << 20, &bytes);
    CRealmFileReader in(std::move(bytes));
    uint32_t mark = 0, count = 0;
    // Each step runs only if those before it succeeded, so mark and count are not used after a
    // failed read.
    whole = whole && in.U32(&mark) && mark == REALM_GUILD_MARK && in.U32(&count) &&
            count <= REALM_GUILDS_MAX;
    // Collected in a vector of its own, so a file that fails halfway leaves the present guilds as
    // they were.
    for (uint32_t i = 0; whole && i < count; ++i) {
        Guild guild;
        whole = ReadGuild(in, &guild);
        if (whole)
            read.push_back(std::move(guild));
    }
    // Bytes left over after the last guild also count as damage. A file with a count of 0 is whole
    // and leaves the realm without guilds.
    if (whole && in.AtEnd()) {
        m_impl->guilds = std::move(read);
        return true;
    }
    LogMsg(2, "RealmGuild: %s does not read back whole; the realm's first guild stands",
           m_impl->file.c_str());
    return false;
}

void CRealmGuild::Enter(CGcChannelConn& conn, const std::u16string& character) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    // A connection that enters again with another character replaces its earlier entry.
    m_impl->online[&conn] = character;
    Member* member = nullptr;
    if (const Guild* guild = m_impl->GuildOf(character, &member))
        m_impl->Tell(conn, *guild, member->rank);
}

void CRealmGuild::Leave(CGcChannelConn& conn) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    // Ends the presence, not the membership: the character stays in its guild.
    m_impl->online.erase(&conn);
}

RealmGuildState CRealmGuild::GuildOf(const std::u16string& character) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    // A copy, so the caller needs no lock to read it. It stays as constructed when the character
    // has no guild.
    RealmGuildState state;
    if (const Guild* guild = m_impl->GuildOf(character)) {
        state.name = guild->name;
        state.tag = guild->tag;
        state.announcement = guild->announcement;
        for (const Member& member : guild->members)
            state.members.emplace_back(member.name, member.rank);
    }
    return state;
}

uint32_t CRealmGuild::Refused() const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    // Counts the messages dropped without an answer as well as the commands refused with a code.
    return m_impl->refused;
}
