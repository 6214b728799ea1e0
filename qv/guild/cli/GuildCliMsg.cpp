// The guild client's messages on the game channel: the stubs that unpack a received record and
// call the operations of GuildCli.cpp, and the commands the guild windows send. Every stub
// consumes its message. The server's word is checked before it reaches an operation: a guild the
// table does not hold where one must exist, a rank past 5, a side, kind or guild id out of range,
// a commit without a pending update, and a table past its cap are logged (severity 2, with the
// operation's name) and the message dropped.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/guild/cli/GuildCliInt.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"

using GuildClient::Guild;

namespace {

FGuildCliSend s_send;   // main context thread only; null: the game connection

// The received records, as the channel unpacks them: a u32 slot per integer field.
struct MsgLinkAdd {
    uint32_t id, guildId;
    uint8_t key[GUILD_KEY_BYTES];
    uint32_t state, value;
};
// Bare key record. Only link removal reads it, because an alliance link is identified by its guild
// key and not by the guild id.
struct MsgKey {
    uint32_t id;
    uint8_t key[GUILD_KEY_BYTES];
};
struct MsgOwnSet {
    uint32_t id, guildId;
    uint8_t key[GUILD_KEY_BYTES];
    uint32_t rank;
};
// The layout has to match the unpacked record byte for byte, since the handler casts straight to
// this struct. The five integers take 20 bytes, the name 64 and the tag 12, so tabard starts at
// byte 96 with no padding before it. An odd character count would make the compiler insert some.
struct MsgTableEntry {
    uint32_t id, mapId, value, side, value2;
    char16_t name[32];
    char16_t tag[6];
    uint32_t tabard[GUILD_TABARD_WORDS];
};
struct MsgEvent {
    uint32_t id, value;
    char16_t text[GUILD_EVENT_CHARS];
};
struct MsgGuildShort {
    uint32_t id, guildId;
    uint8_t key[GUILD_KEY_BYTES];
    char16_t name[32];
    char16_t tag[6];
    uint32_t level;
    uint32_t tabard[GUILD_TABARD_WORDS];
    uint32_t faction, factionValue, flags;
};
// Not an extension of the short form: territory sits ahead of the tabard and the three values
// arrive in the order C, B, A. That is why FillGuildFields is a template that reads by member name
// rather than a cast to a shared prefix.
struct MsgGuildFull {
    uint32_t id, guildId;
    uint8_t key[GUILD_KEY_BYTES];
    char16_t name[32];
    char16_t tag[6];
    uint32_t level, territory;
    uint32_t tabard[GUILD_TABARD_WORDS];
    uint32_t faction, factionValue, valueC, valueB, valueA, flags;
};
struct MsgInviteAdd {
    uint32_t id;
    uint8_t key[GUILD_KEY_BYTES];
    char16_t guildName[32];
    char16_t tag[6];
    char16_t characterName[20];
    uint32_t value1, value2, kind;
};
struct MsgInviteRemove {
    uint32_t id;
    uint8_t key[GUILD_KEY_BYTES];
    uint32_t kind;
};
// The unused slot stays in the struct because it holds the place of a received integer; dropping
// it would shift status and everything after it by four bytes.
struct MsgMemberAdd {
    uint32_t id;
    char16_t name[20];
    char16_t displayName[20];
    char16_t text20[20];
    char16_t note[64];
    uint32_t unused, status, value7, value8, rank;
};
struct MsgName {
    uint32_t id;
    char16_t name[20];
};
// As in MsgMemberAdd, the unread integer has to stay so that note begins at the right offset.
struct MsgNote {
    uint32_t id, unused;
    char16_t note[64];
};
struct MsgAnnouncement {
    uint32_t id;
    char16_t text[GUILD_ANNOUNCEMENT_CHARS];
    char16_t author[20];
};

// A text of a received slot into a buffer, cut to the smaller of the two and terminated.
template <size_t D, size_t S>
void CopyText(char16_t (&dest)[D], const char16_t (&slot)[S]) {
    // The smaller array bounds both the read and the write. A 32-character slot copied into a
    // 20-character buffer gives chars = 20, so at most 19 characters and the terminator are
    // stored.
    constexpr size_t chars = std::min(D, S);
    // The search ends one short of the limit. A slot with no terminator therefore yields chars -
    // 1, which leaves room for the zero written below and keeps the read inside the slot.
    const size_t length = std::find(slot, slot + chars - 1, u'\0') - slot;
    std::copy(slot, slot + length, dest);
    dest[length] = 0;
}

// Reads a short record without a struct of its own. The index counts four-byte slots from the
// start, and slot 0 is the message id, so the first payload value is index 1. Use it only for
// records whose preceding fields are all integers.
uint32_t Field(const void* record, uint32_t index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + 4 * index, sizeof value);
    return value;
}

// A guild the message names, which the table must hold.
Guild* CheckGuild(uint32_t guildId, const char* operation) {
    // Id 0 is turned into null before the lookup, because GuildCliFindGuild takes 0 to mean the
    // own guild and a message carrying 0 would otherwise change that record.
    Guild* guild = guildId ? GuildCliFindGuild(guildId) : nullptr;
    if (!guild)
        LogMsg(2, "%s: unknown guild %u", operation, guildId);
    return guild;
}

bool CheckRank(uint32_t rank, const char* operation) {
    // Accepts 0 to 5; 6 is the first rank refused. The same bound is the size of rankCounts, so a
    // rank that passes is also a valid index there.
    if (rank < GUILD_RANKS)
        return true;
    LogMsg(2, "%s: rank %u refused", operation, rank);
    return false;
}

// Called before the insertion with the number already held: with a cap of 64, a count of 63 still
// passes and 64 is refused.
bool CheckRoom(size_t count, uint32_t most, const char* operation) {
    if (count < most)
        return true;
    LogMsg(2, "%s: the table holds %u entries already", operation, most);
    return false;
}

// Decides whether a change to a guild record is also announced to the windows. Callers pass the id
// of a record that CheckGuild has found, so it is not 0 by way of a missing guild.
bool IsOwnGuild(uint32_t guildId) {
    return guildId == GuildCtx().guildId;
}

// ---- The alliance ----
int GuildOnLinkAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgLinkAdd*>(record);
    GuildContext& ctx = GuildCtx();
    // The link refers to a guild by id, so that guild's record must have been stored by an earlier
    // message; otherwise the link is dropped.
    if (!GuildCliFindGuild(msg.guildId)) {
        LogMsg(2, "Guild: %d Rank: %d", int(msg.guildId), int(msg.state));
        return 1;
    }
    // Looks for a link with the same guild key. Such a message needs no additional room, so it
    // must get through even when the list already holds 64 links.
    const bool replaces = std::any_of(ctx.links.begin(), ctx.links.end(), [&](const auto& link) {
        return !memcmp(link->guildKey, msg.key, sizeof msg.key);
    });
    if (replaces || CheckRoom(ctx.links.size(), GUILD_LINKS_MAX, "GuildOnLinkAdd"))
        GuildCliAddLink(msg.guildId, GuildKeyOf(msg.key), msg.state, msg.value);
    return 1;
}

int GuildOnLinkRemove(const void* record, void*) {
    GuildCliRemoveLink(GuildKeyOf(static_cast<const MsgKey*>(record)->key));
    return 1;
}

int GuildOnOwnSet(const void* record, void*) {
    const auto& msg = *static_cast<const MsgOwnSet*>(record);
    if (!CheckRank(msg.rank, "GuildOnOwnSet"))
        return 1;
    // Id 0 is a legal value here and skips the lookup. Any other id must already be in the guild
    // table, which is what GuildCliSetOwnGuild requires. The rank is checked in both cases.
    if (msg.guildId && !CheckGuild(msg.guildId, "GuildOnOwnSet"))
        return 1;
    GuildCliSetOwnGuild(msg.guildId, GuildKeyOf(msg.key), msg.rank);
    return 1;
}

int GuildOnOwnLeft(const void*, void*) {
    GuildCliLeaveOwnGuild(false);
    return 1;
}

// Shares its operation with GuildOnOwnLeft; the flag alone tells a reset of the data from a
// departure.
int GuildOnOwnReset(const void*, void*) {
    GuildCliLeaveOwnGuild(true);
    return 1;
}

int GuildOnTableEntry(const void* record, void*) {
    const auto& msg = *static_cast<const MsgTableEntry*>(record);
    const GuildContext& ctx = GuildCtx();
    // Side selects one of the two elements of sideCounts, so only 0 and 1 may pass.
    if (msg.side > 1) {
        LogMsg(2, "GuildOnTableEntry: side %u refused", msg.side);
        return 1;
    }
    // The cap applies only while a table is still being filled. Once tableComplete is set, the
    // size of the finished table must not block a new entry, so a closed table of 1024 entries
    // does not cause a refusal here.
    if (!ctx.tableComplete &&
        !CheckRoom(ctx.table.size(), GUILD_TABLE_ENTRIES_MAX, "GuildOnTableEntry"))
        return 1;
    // Positional initialisation, so it depends on the member order of GuildAllianceEntry, where
    // the map id comes last although the message sends it first. The empty braces stand for the
    // name, tag and tabard, filled just below.
    GuildAllianceEntry entry = {msg.value, msg.side, msg.value2, {}, {}, {}, msg.mapId};
    CopyText(entry.name, msg.name);
    CopyText(entry.tag, msg.tag);
    memcpy(entry.tabard, msg.tabard, sizeof entry.tabard);
    GuildCliAddTableEntry(entry);
    return 1;
}

int GuildOnTableClose(const void* record, void*) {
    // Slot 1 is the table key and slot 2 the table value, in the order of the operation's
    // parameters.
    GuildCliCloseTable(Field(record, 1), Field(record, 2));
    return 1;
}

int GuildOnAuthRequest(const void*, void*) {
    GuildContext& ctx = GuildCtx();
    // The connection is asked for only while authRequested is 0. Repeated requests skip that step
    // but still notify the windows each time.
    if (!ctx.authRequested)
        GcAuthEnsureConnected();
    ctx.authRequested = 1;
    GuildUi::Send<GUILD_UI_MSG_AUTH_REQUESTED>();
    return 1;
}

int GuildOnRank(const void* record, void*) {
    const uint32_t rank = Field(record, 1);
    if (!CheckRank(rank, "GuildOnRank"))
        return 1;
    // RankAllows compares against this value, so the new rank governs the very next command. It is
    // separate from the rank in the member's roster record, which changes through the update
    // messages.
    GuildCtx().myRank = rank;
    GuildUi::Send<GUILD_UI_MSG_RANK>({rank});
    return 1;
}

// s2c 285, 292, 303: one value of a known guild, announced for the own guild.
template <uint32_t Msg>
int GuildOnValue(const void* record, uint32_t Guild::*field, const char* operation) {
    // Slot 1 names the guild and slot 2 carries the new value. The pointer to member picks which
    // field receives it, so the three handlers below differ only in field, window message and log
    // name.
    Guild* guild = CheckGuild(Field(record, 1), operation);
    if (!guild)
        return 1;
    // Stored for any known guild, while the announcement is limited to the own one. The UI message
    // carries no guild id, so sending it for another guild would be read as a change to the own
    // guild.
    guild->*field = Field(record, 2);
    if (IsOwnGuild(guild->guildId))
        GuildUi::Send<Msg>({guild->*field});
    return 1;
}

// A plain function is needed because the receive table holds handlers of one signature, which the
// template with its extra arguments does not have.
int GuildOnValueC(const void* record, void*) {
    return GuildOnValue<GUILD_UI_MSG_VALUE_C>(record, &Guild::valueC, "GuildOnValueC");
}

int GuildOnValueA(const void* record, void*) {
    return GuildOnValue<GUILD_UI_MSG_VALUE_A>(record, &Guild::valueA, "GuildOnValueA");
}

int GuildOnValueB(const void* record, void*) {
    return GuildOnValue<GUILD_UI_MSG_VALUE_B>(record, &Guild::valueB, "GuildOnValueB");
}

int GuildOnEvent(const void* record, void*) {
    const auto& msg = *static_cast<const MsgEvent*>(record);
    if (CheckRoom(GuildCtx().events.size(), GUILD_EVENTS_MAX, "GuildOnEvent")) {
        char16_t text[GUILD_EVENT_CHARS];
        // The operation takes an ordinary terminated string and the received slot may be full to
        // its last character, hence the local copy.
        CopyText(text, msg.text);
        GuildCliAddEvent(msg.value, text);
    }
    return 1;
}

// ---- Guild records ----
template <typename M>
bool FillGuildFields(const M& msg, GuildRecordFields* fields, char16_t (&name)[32],
                     char16_t (&tag)[GUILD_TAG_CHARS], const char* operation) {
    // Id 0 cannot be stored as a guild: elsewhere it stands for the own guild or for none.
    if (!msg.guildId) {
        LogMsg(2, "%s: guild id 0 refused", operation);
        return false;
    }
    CopyText(name, msg.name);
    CopyText(tag, msg.tag);
    fields->guildId = msg.guildId;
    fields->key = GuildKeyOf(msg.key);
    // The fields only point at the caller's buffers and own no text. Both buffers must stay alive
    // until GuildCliStoreGuild has returned, which is why the handlers declare them beside the
    // fields.
    fields->name = name;
    fields->tag = tag;
    fields->level = msg.level;
    memcpy(fields->tabard, msg.tabard, sizeof fields->tabard);
    fields->faction = msg.faction;
    fields->factionValue = msg.factionValue;
    fields->flags = msg.flags;
    return true;
}

int GuildOnGuildShort(const void* record, void*) {
    const auto& msg = *static_cast<const MsgGuildShort*>(record);
    // Zeroing leaves full false and the territory and values A to C at 0, which marks them as not
    // supplied by this form.
    GuildRecordFields fields = {};
    char16_t name[32], tag[GUILD_TAG_CHARS];
    if (!FillGuildFields(msg, &fields, name, tag, "GuildOnGuildShort"))
        return 1;
    GuildCliStoreGuild(fields);
    // Looked up again after the store so that the windows receive the table's own record and not
    // the temporary fields. Sent for every stored guild, not just the own one.
    GuildUi::Send<GUILD_UI_MSG_GUILD_SHORT>({msg.guildId, GuildCliFindGuild(msg.guildId)});
    return 1;
}

int GuildOnGuild(const void* record, void*) {
    const auto& msg = *static_cast<const MsgGuildFull*>(record);
    GuildRecordFields fields = {};
    char16_t name[32], tag[GUILD_TAG_CHARS];
    if (!FillGuildFields(msg, &fields, name, tag, "GuildOnGuild"))
        return 1;
    // Tells the store operation that the four members set below hold received data. They must be
    // filled before the call, as zeros would otherwise count as real values.
    fields.full = true;
    fields.territory = msg.territory;
    fields.valueA = msg.valueA;
    fields.valueB = msg.valueB;
    fields.valueC = msg.valueC;
    GuildCliStoreGuild(fields);
    GuildUi::Send<GUILD_UI_MSG_GUILD_FULL>({msg.guildId, GuildCliFindGuild(msg.guildId)});
    return 1;
}

int GuildOnFaction(const void* record, void*) {
    Guild* guild = CheckGuild(Field(record, 1), "GuildOnFaction");
    if (!guild)
        return 1;
    // Faction and its value arrive together and are both written before the announcement, so the
    // windows never see a new faction with the old value.
    guild->faction = Field(record, 2);
    guild->factionValue = Field(record, 3);
    if (IsOwnGuild(guild->guildId))
        GuildUi::Send<GUILD_UI_MSG_FACTION>({guild->faction, guild->factionValue});
    return 1;
}

int GuildOnLevel(const void* record, void*) {
    Guild* guild = CheckGuild(Field(record, 1), "GuildOnLevel");
    if (!guild)
        return 1;
    guild->level = Field(record, 2);
    // Unlike the faction and the single values, a level change is announced for any known guild,
    // which is why the message carries the guild id.
    GuildUi::Send<GUILD_UI_MSG_LEVEL>({guild->guildId, guild->level});
    return 1;
}

// ---- Invitations ----
int GuildOnInviteAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgInviteAdd*>(record);
    const GuildContext& ctx = GuildCtx();
    // The kind selects a counter in inviteCounts, so it has to be in range before the invitation
    // is stored.
    if (msg.kind > GUILD_INVITE_MEMBER) {
        LogMsg(2, "GuildOnInviteAdd: kind %u refused", msg.kind);
        return 1;
    }
    // The live number comes from the counts by kind and not from the vector's size, which includes
    // the unused slot 0 and freed slots. With four slots handed out and one freed, the vector has
    // size 5 but only 3 invitations are held.
    const uint32_t held = ctx.inviteCounts[0] + ctx.inviteCounts[1] + ctx.inviteCounts[2];
    if (!CheckRoom(held, GUILD_INVITATIONS_MAX, "GuildOnInviteAdd"))
        return 1;
    GuildInvitation invitation = {};
    CopyText(invitation.guildName, msg.guildName);
    CopyText(invitation.tag, msg.tag);
    CopyText(invitation.characterName, msg.characterName);
    invitation.value1 = msg.value1;
    invitation.value2 = msg.value2;
    invitation.kind = msg.kind;
    memcpy(invitation.guildKey, msg.key, sizeof msg.key);
    GuildCliAddInvitation(invitation);
    return 1;
}

int GuildOnInviteRemove(const void* record, void*) {
    const auto& msg = *static_cast<const MsgInviteRemove*>(record);
    // Key and kind together name the invitation. Slots are the client's own numbering and do not
    // appear in the message.
    GuildCliRemoveInvitation(GuildKeyOf(msg.key), msg.kind);
    return 1;
}

// ---- Roster ----
int GuildOnMemberAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgMemberAdd*>(record);
    if (!CheckRank(msg.rank, "GuildOnMemberAdd"))
        return 1;
    GuildMember member = {};
    // The name is copied first because the roster lookup needs a terminated string.
    CopyText(member.name, msg.name);
    // A name already in the roster passes even at the cap, since it takes no new place.
    // memberCount is used rather than the vector's size, which also counts slot 0 and freed slots.
    if (!GuildCliFindMember(member.name) &&
        !CheckRoom(GuildCtx().memberCount, GUILD_MEMBERS_MAX, "GuildOnMemberAdd"))
        return 1;
    // An empty display name falls back to the character name. Both slots are arrays of 20, so the
    // conditional keeps the array type and CopyText can still deduce its size; with different
    // lengths this would no longer compile.
    CopyText(member.displayName, msg.displayName[0] ? msg.displayName : msg.name);
    CopyText(member.text20, msg.text20);
    CopyText(member.note, msg.note);
    member.status = msg.status;
    member.value7 = msg.value7;
    member.rank = msg.rank;
    member.value8 = msg.value8;
    GuildCliAddMember(member);
    return 1;
}

int GuildOnMemberRemove(const void* record, void*) {
    char16_t name[GUILD_NAME_CHARS];
    CopyText(name, static_cast<const MsgName*>(record)->name);
    GuildCliRemoveMember(name);
    return 1;
}

// First of four part messages that gather in the one pending update. None of them names the
// member; the apply message does. Each part sets its flag so the commit can tell received fields
// from untouched ones, and a repeated part overwrites the earlier one.
int GuildOnUpdateName(const void* record, void*) {
    GuildMemberUpdate& update = GuildCliPendingUpdate();
    CopyText(update.displayName, static_cast<const MsgName*>(record)->name);
    update.flags |= GUILD_UPDATE_DISPLAY_NAME;
    return 1;
}

int GuildOnUpdateNote(const void* record, void*) {
    GuildMemberUpdate& update = GuildCliPendingUpdate();
    CopyText(update.note, static_cast<const MsgNote*>(record)->note);
    update.flags |= GUILD_UPDATE_NOTE;
    return 1;
}

int GuildOnUpdateStatus(const void* record, void*) {
    GuildMemberUpdate& update = GuildCliPendingUpdate();
    update.status = Field(record, 1);
    update.value8 = Field(record, 2);
    // One flag covers both status and value8, as they come in the same message. value8 has no flag
    // of its own.
    update.flags |= GUILD_UPDATE_STATUS;
    return 1;
}

int GuildOnUpdateRank(const void* record, void*) {
    const uint32_t rank = Field(record, 1);
    // Checked before the pending update is fetched, so a refused rank leaves neither a value nor a
    // flag in it.
    if (!CheckRank(rank, "GuildOnUpdateRank"))
        return 1;
    GuildMemberUpdate& update = GuildCliPendingUpdate();
    update.rank = rank;
    update.flags |= GUILD_UPDATE_RANK;
    return 1;
}

// A name the roster does not hold leaves the update pending for the next commit.
int GuildOnUpdateApply(const void* record, void*) {
    // Tests the context's pointer directly rather than calling GuildCliPendingUpdate, so that a
    // commit without any part is recognised here and does not reach the operation.
    if (!GuildCtx().memberUpdate) {
        LogMsg(2, "GuildOnUpdateApply: no update pending");
        return 1;
    }
    char16_t name[GUILD_NAME_CHARS];
    CopyText(name, static_cast<const MsgName*>(record)->name);
    if (GuildMemberRecord* member = GuildCliFindMember(name))
        GuildCliApplyUpdate(*member);
    return 1;
}

// ---- The own guild ----
int GuildOnHallMap(const void* record, void*) {
    GuildContext& ctx = GuildCtx();
    ctx.hallMapId = Field(record, 1);
    GuildUi::Send<GUILD_UI_MSG_HALL_MAP>({ctx.hallMapId});
    return 1;
}

int GuildOnAnnouncement(const void* record, void*) {
    const auto& msg = *static_cast<const MsgAnnouncement*>(record);
    char16_t text[GUILD_ANNOUNCEMENT_CHARS], author[GUILD_NAME_CHARS];
    CopyText(text, msg.text);
    CopyText(author, msg.author);
    GuildCliSetAnnouncementText(text, author);
    return 1;
}

int GuildOnResult(const void* record, void*) {
    // Transaction first, then the result code. Local refusals use the same message and order, so
    // the windows handle a server's answer and a refused command alike.
    GuildUi::Send<GUILD_UI_MSG_RESULT>({Field(record, 1), Field(record, 2)});
    return 1;
}

int GuildOnMark(const void* record, void*) {
    GuildContext& ctx = GuildCtx();
    const uint32_t value = Field(record, 1);
    // A nonzero value can only raise the mark, while 0 clears it. Holding 7, a received 5 leaves 7
    // and a 9 gives 9; after a 0, the next 5 is taken as it is.
    ctx.markValue = value ? std::max(ctx.markValue, value) : 0;
    return 1;
}

int GuildOnTabard(const void*, void*) {
    GuildUi::Send<GUILD_UI_MSG_TABARD>();
    return 1;
}

// Pairs each message with its handler. All handlers share one signature and cast the record
// themselves, so the compiler will not notice a wrong pairing; the fields would simply be read
// from the wrong places.
const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(GUILD_MSG_LINK_ADD, GuildOnLinkAdd),
    MSG_RECV_ENTRY(GUILD_MSG_LINK_REMOVE, GuildOnLinkRemove),
    MSG_RECV_ENTRY(GUILD_MSG_OWN_SET, GuildOnOwnSet),
    MSG_RECV_ENTRY(GUILD_MSG_OWN_LEFT, GuildOnOwnLeft),
    MSG_RECV_ENTRY(GUILD_MSG_TABLE_ENTRY, GuildOnTableEntry),
    MSG_RECV_ENTRY(GUILD_MSG_TABLE_CLOSE, GuildOnTableClose),
    MSG_RECV_ENTRY(GUILD_MSG_AUTH_REQUEST, GuildOnAuthRequest),
    MSG_RECV_ENTRY(GUILD_MSG_RANK, GuildOnRank),
    MSG_RECV_ENTRY(GUILD_MSG_VALUE_C, GuildOnValueC),
    MSG_RECV_ENTRY(GUILD_MSG_EVENT, GuildOnEvent),
    MSG_RECV_ENTRY(GUILD_MSG_GUILD_SHORT, GuildOnGuildShort),
    MSG_RECV_ENTRY(GUILD_MSG_GUILD, GuildOnGuild),
    MSG_RECV_ENTRY(GUILD_MSG_FACTION, GuildOnFaction),
    MSG_RECV_ENTRY(GUILD_MSG_INVITE_ADD, GuildOnInviteAdd),
    MSG_RECV_ENTRY(GUILD_MSG_INVITE_REMOVE, GuildOnInviteRemove),
    MSG_RECV_ENTRY(GUILD_MSG_VALUE_A, GuildOnValueA),
    MSG_RECV_ENTRY(GUILD_MSG_LEVEL, GuildOnLevel),
    MSG_RECV_ENTRY(GUILD_MSG_MEMBER_ADD, GuildOnMemberAdd),
    MSG_RECV_ENTRY(GUILD_MSG_MEMBER_REMOVE, GuildOnMemberRemove),
    MSG_RECV_ENTRY(GUILD_MSG_UPDATE_NAME, GuildOnUpdateName),
    MSG_RECV_ENTRY(GUILD_MSG_UPDATE_APPLY, GuildOnUpdateApply),
    MSG_RECV_ENTRY(GUILD_MSG_UPDATE_NOTE, GuildOnUpdateNote),
    MSG_RECV_ENTRY(GUILD_MSG_UPDATE_STATUS, GuildOnUpdateStatus),
    MSG_RECV_ENTRY(GUILD_MSG_UPDATE_RANK, GuildOnUpdateRank),
    MSG_RECV_ENTRY(GUILD_MSG_HALL_MAP, GuildOnHallMap),
    MSG_RECV_ENTRY(GUILD_MSG_ANNOUNCEMENT, GuildOnAnnouncement),
    MSG_RECV_ENTRY(GUILD_MSG_VALUE_B, GuildOnValueB),
    MSG_RECV_ENTRY(GUILD_MSG_OWN_RESET, GuildOnOwnReset),
    MSG_RECV_ENTRY(GUILD_MSG_RESULT, GuildOnResult),
    MSG_RECV_ENTRY(GUILD_MSG_MARK, GuildOnMark),
    MSG_RECV_ENTRY(GUILD_MSG_TABARD, GuildOnTabard),
};
// The client's outgoing commands. Every command sent below has its entry here, and a new one needs
// an entry as well as a sender.
const MsgSendEntry s_cmds[] = {
    MSG_SEND_ENTRY(GUILD_CMD_OFFICER),        MSG_SEND_ENTRY(GUILD_CMD_LEAD),
    MSG_SEND_ENTRY(GUILD_CMD_INVITE),         MSG_SEND_ENTRY(GUILD_CMD_ACCEPT_INVITE),
    MSG_SEND_ENTRY(GUILD_CMD_DECLINE_INVITE), MSG_SEND_ENTRY(GUILD_CMD_MEMBER),
    MSG_SEND_ENTRY(GUILD_CMD_GUILD_183),      MSG_SEND_ENTRY(GUILD_CMD_EXPEL),
    MSG_SEND_ENTRY(GUILD_CMD_LEAVE),          MSG_SEND_ENTRY(GUILD_CMD_LEAVE_ALLIANCE),
    MSG_SEND_ENTRY(GUILD_CMD_DEMOTE),         MSG_SEND_ENTRY(GUILD_CMD_ANNOUNCEMENT),
    MSG_SEND_ENTRY(GUILD_CMD_NAME_189),
};

// ---- Commands ----
// The rank test of a command: refused ones answer {transaction, 25} and send nothing.
bool RankAllows(uint32_t transaction, uint32_t leastRank) {
    // Higher ranks include the rights of lower ones: for a command that needs 4, ranks 4 and 5
    // pass and 3 is refused. The test uses the rank last received, so it spares a round trip.
    if (GuildCtx().myRank >= leastRank)
        return true;
    GuildUi::Send<GUILD_UI_MSG_RESULT>({transaction, GUILD_RESULT_RANK});
    return false;
}

// c2s 177, 178, 182, 184, 187: {transaction, character name}.
void SendCharacterCommand(uint32_t cmd, uint32_t transaction, const char16_t* characterName,
                          uint32_t leastRank) {
    ASSERT(characterName);
    if (!RankAllows(transaction, leastRank))
        return;
    // The record has a fixed size whatever the length of the name, and all of it is sent. The
    // empty braces zero the name first, so no stray stack contents start out in the part behind
    // the text.
    struct {
        uint32_t id, transaction;
        char16_t name[GUILD_NAME_CHARS];
    } record = {cmd, transaction, {}};
    StrCopy(record.name, characterName, GUILD_NAME_CHARS);
    GuildCliSend(&record, sizeof record);
}

// Makes no rank test, since any member may leave the guild. A command that needs a rank must call
// RankAllows first.
void SendTransaction(uint32_t cmd, uint32_t transaction) {
    const uint32_t record[] = {cmd, transaction};
    GuildCliSend(record, sizeof record);
}

// Common path of accepting and declining, which differ only in the command number. No rank is
// required, as the answer concerns an invitation held by this client.
void AnswerInvitation(uint32_t cmd, uint32_t transaction, uint32_t slot) {
    const GuildInvitation* invitation = GuildCliGetInvitation(slot);
    if (!invitation) {
        // The slot may have been emptied since the window showed it. The failure is reported
        // locally under the caller's transaction and nothing is sent.
        GuildUi::Send<GUILD_UI_MSG_RESULT>({transaction, GUILD_RESULT_NO_INVITATION});
        return;
    }
    // The slot is translated into the guild key and kind, the same pair by which
    // GuildOnInviteRemove identifies an invitation.
    struct {
        uint32_t id, transaction;
        uint8_t key[GUILD_KEY_BYTES];
        uint32_t kind;
    } record = {cmd, transaction, {}, invitation->kind};
    memcpy(record.key, invitation->guildKey, sizeof record.key);
    GuildCliSend(&record, sizeof record);
}

}   // namespace

// Every command leaves through here. An installed send procedure takes precedence over the game
// connection; with neither present the record is dropped and no result message is raised.
void GuildCliSend(const void* record, uint32_t bytes) {
    if (s_send)
        s_send(record, bytes);
    else if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

void GuildCliSend177(uint32_t transaction, const char16_t* characterName) {
    SendCharacterCommand(GUILD_CMD_OFFICER, transaction, characterName, GUILD_RANK_LEADER);
}

void GuildCliSend178(uint32_t transaction, const char16_t* characterName) {
    SendCharacterCommand(GUILD_CMD_LEAD, transaction, characterName, GUILD_RANK_LEADER);
}

void GuildCliSend179(uint32_t transaction, const char16_t* guildName, uint32_t kind) {
    ASSERT(guildName);
    // The required rank depends on what is offered: 5 for an alliance invitation, 4 for any other
    // kind.
    if (!RankAllows(transaction,
                    kind == GUILD_INVITE_ALLIANCE ? GUILD_RANK_LEADER : GUILD_RANK_OFFICER))
        return;
    // The name precedes the kind here, the reverse of GuildCliSend189. The member order is the
    // record's layout, so the two structs cannot be exchanged.
    struct {
        uint32_t id, transaction;
        char16_t name[GUILD_GUILD_NAME_CHARS];
        uint32_t kind;
    } record = {GUILD_CMD_INVITE, transaction, {}, kind};
    StrCopy(record.name, guildName, GUILD_GUILD_NAME_CHARS);
    GuildCliSend(&record, sizeof record);
}

void GuildCliAcceptInvite(uint32_t transaction, uint32_t slot) {
    AnswerInvitation(GUILD_CMD_ACCEPT_INVITE, transaction, slot);
}

void GuildCliDeclineInvite(uint32_t transaction, uint32_t slot) {
    AnswerInvitation(GUILD_CMD_DECLINE_INVITE, transaction, slot);
}

// Rank 4 is enough here, whereas 177 and 178 take the same arguments but demand rank 5.
void GuildCliSend182(uint32_t transaction, const char16_t* characterName) {
    SendCharacterCommand(GUILD_CMD_MEMBER, transaction, characterName, GUILD_RANK_OFFICER);
}

void GuildCliSend183(uint32_t transaction, uint32_t guildId) {
    if (RankAllows(transaction, GUILD_RANK_LEADER)) {
        const uint32_t record[] = {GUILD_CMD_GUILD_183, transaction, guildId};
        GuildCliSend(record, sizeof record);
    }
}

void GuildCliSend184(uint32_t transaction, const char16_t* characterName) {
    SendCharacterCommand(GUILD_CMD_EXPEL, transaction, characterName, GUILD_RANK_OFFICER);
}

void GuildCliSend185(uint32_t transaction) {
    SendTransaction(GUILD_CMD_LEAVE, transaction);
}

void GuildCliSend186(uint32_t transaction) {
    // The guild leading the alliance cannot leave it this way: the call then returns without
    // sending and without a result message, so a caller should not wait for an answer in that
    // case.
    if (GuildCliGetAllianceLeaderId() != GuildCtx().guildId)
        SendTransaction(GUILD_CMD_LEAVE_ALLIANCE, transaction);
}

void GuildCliSend187(uint32_t transaction, const char16_t* characterName) {
    SendCharacterCommand(GUILD_CMD_DEMOTE, transaction, characterName, GUILD_RANK_OFFICER);
}

void GuildCliSetAnnouncement(uint32_t transaction, const char16_t* text) {
    ASSERT(text);
    if (!RankAllows(transaction, GUILD_RANK_OFFICER))
        return;
    struct {
        uint32_t id, transaction;
        char16_t text[GUILD_ANNOUNCEMENT_CHARS];
    } record = {GUILD_CMD_ANNOUNCEMENT, transaction, {}};
    // The capacity given is that of the record's array, terminator included, and must stay equal
    // to its declared size.
    StrCopy(record.text, text, GUILD_ANNOUNCEMENT_CHARS);
    GuildCliSend(&record, sizeof record);
}

void GuildCliSend189(uint32_t transaction, const char16_t* guildName, uint32_t kind) {
    ASSERT(guildName);
    if (!RankAllows(transaction, GUILD_RANK_OFFICER))
        return;
    // Kind comes before the name in this record. Unlike GuildCliSend179, the required rank is 4
    // whatever the kind.
    struct {
        uint32_t id, transaction, kind;
        char16_t name[GUILD_GUILD_NAME_CHARS];
    } record = {GUILD_CMD_NAME_189, transaction, kind, {}};
    StrCopy(record.name, guildName, GUILD_GUILD_NAME_CHARS);
    GuildCliSend(&record, sizeof record);
}

// ---- Registration ----
void GuildCliRegisterMessages() {
    // Both counts are taken from the arrays, so adding a table entry needs no change here.
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

// Takes effect with the next command, as GuildCliSend reads the pointer on every call. Passing
// null returns to the game connection.
void GuildCliSetSendProc(FGuildCliSend proc) {
    s_send = proc;
}
