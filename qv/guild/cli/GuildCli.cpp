// The guild client's tables and the operations the guild messages run (GuildCliMsg.cpp unpacks
// and checks them):
// 1. The guild table holds a record per guild id the server described; a record found by its key
//    resolves the alliance link of that key.
// 2. The alliance is the own link (made when the own guild is set) and the other links in
//    alliance order: a leading link (state 3) goes first and displaces the own link, whose
//    announcement comes back when the leading link goes.
// 3. The alliance table fills entry by entry and is sorted by map id when it closes; the next
//    entry after that starts a new table.
// 4. Invitations and roster members take the lowest free slot (slot 0 is never used); a member
//    update arrives in parts and is applied by the name that ends it.
// 5. Leaving the own guild empties the alliance, the history and the roster; the reset of its data
//    also the invitations and the mark.
#include "qv/guild/cli/GuildCli.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/comm/CommCli.h"
#include "qv/guild/cli/GuildCliInt.h"

using GuildClient::Guild;

namespace {

// The levels from which GuildCliGetTabard and GuildCliGetHallMapId give an answer. The bound
// itself counts: a guild of level 20 shows its tabard, one of level 19 does not.
constexpr uint32_t GUILD_TABARD_LEVEL = 20;
constexpr uint32_t GUILD_HALL_LEVEL = 40;
constexpr uint32_t GUILD_STRING_ANNOUNCEMENT = 532;
constexpr uint32_t GUILD_COMM_ANNOUNCEMENT = 10;

FGuildCliBroadcast s_broadcast;           // main context thread only; null: FrameMsgBroadcast
FGuildCliCharacterName s_characterName;   // installed by the program

void* GuildContextCreate() {
    return new GuildContext{};
}

void GuildContextDestroy(void* context) {
    delete static_cast<GuildContext*>(context);
}

// Some resets run on property contexts made before the guild client registered its slot.
GuildContext* GuildCtxOrNull() {
    return static_cast<GuildContext*>(PropGet(PROP_SLOT_GUILD));
}

// With no name procedure installed, or none known yet, the name becomes empty, which
// GuildCliGetMyMemberName reports as null.
void CopyMyMemberName(GuildContext& ctx) {
    const char16_t* name = GuildCliCharacterName();
    StrCopy(ctx.myMemberName, name ? name : u"", GUILD_NAME_CHARS);
}

// ---- The alliance ----
GuildAllianceLink* FindLinkByKey(GuildContext& ctx, const GuildKey& key) {
    for (auto& link : ctx.links)
        if (!memcmp(link->guildKey, key.data(), key.size()))
            return link.get();
    if (ctx.ownLink && !memcmp(ctx.ownLink->guildKey, key.data(), key.size()))
        return ctx.ownLink.get();
    return nullptr;
}

const GuildAllianceLink* FindLinkByGuild(const GuildContext& ctx, uint32_t guildId) {
    if (!guildId)
        guildId = ctx.guildId;
    // Without this check an id of 0 would match links whose guild id is 0, which is what
    // GuildCliResetGuilds leaves in them.
    if (!guildId)
        return nullptr;
    for (const auto& link : ctx.links)
        if (link->guildId == guildId)
            return link.get();
    if (ctx.ownLink && ctx.ownLink->guildId == guildId)
        return ctx.ownLink.get();
    return nullptr;
}

// The list's link of a key goes; when it led, the own link is announced again.
void RemoveListLink(GuildContext& ctx, const GuildKey& key) {
    for (auto it = ctx.links.begin(); it != ctx.links.end(); ++it) {
        if (memcmp((*it)->guildKey, key.data(), key.size()))
            continue;
        const uint32_t oldState = (*it)->state;
        // The messages go out while the link is still in the list, because they need its guild id
        // and its state. Erasing ends the search: GuildCliAddLink removes a key's old link before
        // it adds a new one, so a key has at most one here.
        GuildUi::Send<GUILD_UI_MSG_LINK_REMOVED>({(*it)->guildId});
        if (oldState == GUILD_LINK_LEADING && ctx.ownLink)
            GuildUi::Send<GUILD_UI_MSG_LINK_ADDED>({ctx.ownLink.get()});
        ctx.links.erase(it);
        return;
    }
}

// Empties the list with a single message for the whole of it. The own link is left alone; callers
// drop it or announce it themselves.
void ClearLinks(GuildContext& ctx) {
    ctx.links.clear();
    GuildUi::Send<GUILD_UI_MSG_LINKS_CLEARED>();
}

// ---- Invitations and roster ----
uint32_t TakeSlot(std::vector<uint32_t>& freeSlots, size_t count) {
    if (freeSlots.empty())
        return uint32_t(count);
    const uint32_t slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

// The slot is emptied in place and the vector keeps its length, so the other invitations keep
// their slot numbers. The kind is read first, because the reset destroys the record that holds it.
void RemoveInvitationAt(GuildContext& ctx, uint32_t slot, bool announce) {
    ASSERT(slot && slot < ctx.invitations.size() && ctx.invitations[slot]);
    const uint32_t kind = ctx.invitations[slot]->kind;
    ctx.invitations[slot].reset();
    --ctx.inviteCounts[kind];
    ctx.freeInviteSlots.push_back(slot);
    if (announce)
        GuildUi::Send<GUILD_UI_MSG_INVITE_REMOVED>({slot});
}

void RemoveInvitationsOfKind(GuildContext& ctx, uint32_t kind, bool announce) {
    for (uint32_t slot = 1; slot < ctx.invitations.size(); ++slot)
        if (ctx.invitations[slot] && ctx.invitations[slot]->kind == kind)
            RemoveInvitationAt(ctx, slot, announce);
}

// The resize puts the unused slot 0 back, so the next invitation gets slot 1. No message goes out
// for the invitations dropped.
void EmptyInvitations(GuildContext& ctx) {
    ctx.invitations.clear();
    ctx.invitations.resize(1);
    ctx.freeInviteSlots.clear();
    memset(ctx.inviteCounts, 0, sizeof ctx.inviteCounts);
}

void RemoveMemberAt(GuildContext& ctx, GuildMemberRecord& record) {
    const uint32_t slot = record.slot;
    // The record must be the one its slot owns, not a copy. It is destroyed below, so its rank and
    // name are used first, the slot number is kept for the message, and the caller's reference is
    // dead on return.
    ASSERT(slot && slot < ctx.members.size() && ctx.members[slot].get() == &record);
    --ctx.memberCount;
    --ctx.rankCounts[record.member.rank];
    ctx.membersByName.erase(record.member.name);
    ctx.freeMemberSlots.push_back(slot);
    ctx.members[slot].reset();
    GuildUi::Send<GUILD_UI_MSG_MEMBER_REMOVED>({slot});
}

// Drops the whole roster without a message per member; the operations that get here send
// GUILD_UI_MSG_HALL_LEFT afterwards. Slot 0 is put back as TakeSlot needs it.
void EmptyRoster(GuildContext& ctx) {
    ctx.members.clear();
    ctx.members.resize(1);
    ctx.freeMemberSlots.clear();
    ctx.membersByName.clear();
    ctx.memberCount = 0;
    memset(ctx.rankCounts, 0, sizeof ctx.rankCounts);
}

// guildsByKey holds plain pointers to the records that guilds owns, so the two are emptied
// together.
void FreeGuilds(GuildContext& ctx) {
    ctx.guilds.clear();
    ctx.guildsByKey.clear();
}

// What leaving the own guild clears; its reset (s2c 304) also the invitations and the mark, and
// does not take the character's name again.
void ClearOwnGuild(GuildContext& ctx, bool reset) {
    memset(ctx.guildKey, 0, sizeof ctx.guildKey);
    ctx.guildId = 0;
    ctx.hallMapId = GUILD_NO_MAP;
    ctx.announcement[0] = ctx.announcementAuthor[0] = 0;
    ctx.myRank = 0;
    // The own link goes before ClearLinks, so it is already gone when the message about the
    // cleared list is sent.
    ctx.ownLink.reset();
    ClearLinks(ctx);
    ctx.events.clear();
    EmptyRoster(ctx);
    if (reset) {
        ctx.markValue = 0;
        EmptyInvitations(ctx);
    } else {
        CopyMyMemberName(ctx);
    }
}

// What the getters read: the thread's context, or none (no guild, nothing known) on a thread
// whose property context was made before the guild client registered its slot.
const GuildContext& View() {
    static const GuildContext s_none{};
    const GuildContext* ctx = GuildCtxOrNull();
    return ctx ? *ctx : s_none;
}

// Ids past the table and ids not described yet both give null. So does 0, because
// GuildCliStoreGuild does not accept that id.
const Guild* FindKnown(uint32_t guildId) {
    const auto& guilds = View().guilds;
    return guildId < guilds.size() ? guilds[guildId].get() : nullptr;
}

// A guild of a getter: 0 is the own guild.
const Guild* LookUp(uint32_t guildId) {
    return FindKnown(guildId ? guildId : View().guildId);
}

// A field of a getter's guild, `none` when the guild is unknown.
uint32_t FieldOf(uint32_t guildId, uint32_t Guild::*field, uint32_t none) {
    const Guild* guild = LookUp(guildId);
    return guild ? guild->*field : none;
}

}   // namespace

size_t GuildKeyHash::operator()(const GuildKey& key) const {
    return HashData(key.data(), key.size());
}

// For the operations, which need a context and assert that there is one. Getters go through View
// and resets through GuildCtxOrNull, as those may run on a thread without it.
GuildContext& GuildCtx() {
    auto* ctx = static_cast<GuildContext*>(PropGet(PROP_SLOT_GUILD));
    ASSERT(ctx);   // created with the thread's property context
    return *ctx;
}

// An installed procedure takes the place of the frame broadcast; a message does not go to both.
void GuildCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

const char16_t* GuildCliCharacterName() {
    return s_characterName ? s_characterName() : nullptr;
}

// Takes the id literally: 0 is not the own guild here, unlike in the getters. Records are held by
// pointer, so a result stays valid while the table grows, until FreeGuilds.
Guild* GuildCliFindGuild(uint32_t guildId) {
    GuildContext& ctx = GuildCtx();
    return guildId < ctx.guilds.size() ? ctx.guilds[guildId].get() : nullptr;
}

// ---- Operations ----
void GuildCliStoreGuild(const GuildRecordFields& fields) {
    GuildContext& ctx = GuildCtx();
    ASSERT(fields.guildId);
    // Ids are indexes: id 7 on a table of 3 grows it to 8, and 3 to 6 stay null until they are
    // described.
    if (fields.guildId >= ctx.guilds.size())
        ctx.guilds.resize(fields.guildId + 1);
    auto& slot = ctx.guilds[fields.guildId];
    if (!slot)
        slot = std::make_unique<Guild>();
    Guild& guild = *slot;
    // The index entry of the old key has to go before the key is overwritten, or it would lead to
    // a record of another key. It goes only if it points to this record, since another guild may
    // have been stored under that key since.
    auto hashed = ctx.guildsByKey.find(GuildKeyOf(guild.guildKey));
    if (hashed != ctx.guildsByKey.end() && hashed->second == &guild)
        ctx.guildsByKey.erase(hashed);
    // A short description with a new key means the id now stands for another guild, so what the
    // short form does not carry is cleared. With the same key, the flags, both values and the
    // territory of an earlier full description stay.
    if (!fields.full && memcmp(guild.guildKey, fields.key.data(), fields.key.size())) {
        guild.flags = 0;
        guild.valueA = guild.valueB = 0;
        guild.territory = GUILD_TERRITORY_UNKNOWN;
    }
    memcpy(guild.guildKey, fields.key.data(), fields.key.size());
    guild.guildId = fields.guildId;
    guild.level = fields.level;
    StrCopy(guild.name, fields.name, GUILD_GUILD_NAME_CHARS);
    StrCopy(guild.tag, fields.tag, GUILD_TAG_CHARS);
    memcpy(guild.tabard, fields.tabard, sizeof guild.tabard);
    guild.faction = fields.faction;
    guild.factionValue = fields.factionValue;
    if (fields.full) {
        // Assigned, not added: a full description starts the flags over. The allied flag is lost
        // here too and comes back at the end if a link has this key.
        guild.flags = GUILD_FLAG_FULL;
        guild.valueA = fields.valueA;
        guild.valueB = fields.valueB;
        guild.valueC = fields.valueC;
        guild.territory = fields.territory;
    } else {
        guild.valueC = 0;
    }
    if (fields.flags & 0x1)
        guild.flags |= GUILD_FLAG_4;
    if (fields.flags & 0x2)
        guild.flags |= GUILD_FLAG_HALL;
    ctx.guildsByKey[fields.key] = &guild;
    if (guild.flags & GUILD_FLAG_HALL)
        ctx.hallGuildId = fields.guildId;
    // A link may come before its guild is described. This is where it gets the guild's id and the
    // guild its allied flag; in the other order GuildCliAddLink sets the flag.
    if (GuildAllianceLink* link = FindLinkByKey(ctx, fields.key)) {
        link->guildId = fields.guildId;
        guild.flags |= GUILD_FLAG_ALLIED;
    }
}

void GuildCliAddLink(uint32_t guildId, const GuildKey& key, uint32_t state, uint32_t value) {
    GuildContext& ctx = GuildCtx();
    if (state == GUILD_LINK_MEMBER)
        RemoveInvitationsOfKind(ctx, GUILD_INVITE_ALLIANCE, true);
    // An older link of the same key is replaced, not doubled. When both the old and the new one
    // lead, the own link is announced as added here and as removed again below.
    RemoveListLink(ctx, key);
    auto link = std::make_unique<GuildAllianceLink>(GuildAllianceLink{guildId, value, state, {}});
    memcpy(link->guildKey, key.data(), key.size());
    // Taken before the moves below, which leave link empty. The object itself stays where it is,
    // so the pointer serves for the message.
    const GuildAllianceLink* added = link.get();
    if (state == GUILD_LINK_LEADING) {
        if (ctx.ownLink)
            GuildUi::Send<GUILD_UI_MSG_LINK_REMOVED>({ctx.ownLink->guildId});
        // A leading link must be at the front: GuildCliGetAllianceLeaderId and GuildCliGetFaction
        // look for it there and do not search the list.
        ctx.links.push_front(std::move(link));
    } else {
        ctx.links.push_back(std::move(link));
    }
    GuildUi::Send<GUILD_UI_MSG_LINK_ADDED>({added});
    if (Guild* guild = GuildCliFindGuild(guildId))
        guild->flags |= GUILD_FLAG_ALLIED;
}

void GuildCliRemoveLink(const GuildKey& key) {
    GuildContext& ctx = GuildCtx();
    auto guild = ctx.guildsByKey.find(key);
    if (guild != ctx.guildsByKey.end())
        guild->second->flags &= ~GUILD_FLAG_ALLIED;
    // The key of the own guild means that it has left the alliance itself: the whole list goes,
    // and the own link is announced as what remains.
    if (ctx.ownLink && !memcmp(ctx.ownLink->guildKey, key.data(), key.size())) {
        ClearLinks(ctx);
        GuildUi::Send<GUILD_UI_MSG_LINK_ADDED>({ctx.ownLink.get()});
        return;
    }
    RemoveListLink(ctx, key);
}

// Sets the own guild, or none when guildId is 0; the message then carries a null name and tag. A
// guild that is not 0 must have been stored before, as its name, tag, tabard and key are read from
// the table.
void GuildCliSetOwnGuild(uint32_t guildId, const GuildKey& key, uint32_t rank) {
    GuildContext& ctx = GuildCtx();
    ASSERT(rank < GUILD_RANKS);
    ctx.guildId = guildId;
    memcpy(ctx.guildKey, key.data(), key.size());
    ctx.myRank = rank;
    // Joining settles the invitations to become a member. They go without a message each, unlike
    // the alliance invitations in GuildCliAddLink.
    RemoveInvitationsOfKind(ctx, GUILD_INVITE_MEMBER, false);
    CopyMyMemberName(ctx);
    ctx.ownLink.reset();
    const Guild* guild = GuildCliFindGuild(guildId);
    GuildMsgOwnGuild own = {nullptr, nullptr, {}};
    if (guildId) {
        ASSERT(guild);
        // The own link counts as leading from the start, so a guild without an alliance is its own
        // leader until a leading list link displaces it.
        ctx.ownLink = std::make_unique<GuildAllianceLink>(
            GuildAllianceLink{guildId, 0, GUILD_LINK_LEADING, {}});
        memcpy(ctx.ownLink->guildKey, guild->guildKey, sizeof guild->guildKey);
        own = {guild->name, guild->tag, {}};
        memcpy(own.tabard, guild->tabard, sizeof own.tabard);
    }
    GuildUi::Send<GUILD_UI_MSG_HALL_JOINED>(own);
}

void GuildCliLeaveOwnGuild(bool reset) {
    ClearOwnGuild(GuildCtx(), reset);
    GuildUi::Send<GUILD_UI_MSG_HALL_LEFT>();
}

void GuildCliAddTableEntry(const GuildAllianceEntry& entry) {
    GuildContext& ctx = GuildCtx();
    ASSERT(entry.side < 2);
    // The old table stays readable until the first entry of the next one: entries A and B, a close
    // and then C leave just C.
    if (ctx.tableComplete) {
        ctx.table.clear();
        memset(ctx.sideCounts, 0, sizeof ctx.sideCounts);
        ctx.tableComplete = 0;
    }
    ctx.table.push_back(entry);
    ++ctx.sideCounts[entry.side];
}

void GuildCliCloseTable(uint32_t tableKey, uint32_t tableValue) {
    GuildContext& ctx = GuildCtx();
    ctx.tableKey = tableKey;
    ctx.tableValue = tableValue;
    ctx.tableComplete = 1;
    // Sorted by the same field that GuildCliFindAllianceEntry searches by halves; the two must
    // change together. While entries still arrive the table is in order of arrival, so lookups
    // hold from here on.
    std::sort(ctx.table.begin(), ctx.table.end(),
              [](const GuildAllianceEntry& a, const GuildAllianceEntry& b) {
                  return a.guildId < b.guildId;
              });
    GuildUi::Send<GUILD_UI_MSG_TABLE_COMPLETE>();
}

void GuildCliAddEvent(uint32_t value, const char16_t* text) {
    GuildContext& ctx = GuildCtx();
    // The event's id is the count before it is added, hence its index, and GuildCliGetEvent relies
    // on that. Events are not removed singly, so an id holds until the own guild is cleared.
    auto event = std::make_unique<GuildEvent>(GuildEvent{value, {}, uint32_t(ctx.events.size())});
    StrCopy(event->text, text, GUILD_EVENT_CHARS);
    ctx.events.push_back(std::move(event));
    GuildUi::Send<GUILD_UI_MSG_EVENT>({ctx.events.back().get()});
}

void GuildCliAddInvitation(const GuildInvitation& invitation) {
    GuildContext& ctx = GuildCtx();
    ASSERT(invitation.kind < std::size(ctx.inviteCounts));
    const uint32_t slot = TakeSlot(ctx.freeInviteSlots, ctx.invitations.size());
    if (slot == ctx.invitations.size())
        ctx.invitations.emplace_back();
    // Taken after the vector has grown, since growth may move its elements. The slot and the
    // arrival time are then set by the client over whatever the caller's copy held.
    auto& record = ctx.invitations[slot];
    record = std::make_unique<GuildInvitation>(invitation);
    record->slot = slot;
    record->arrivalTime = TimeGetMs();
    ++ctx.inviteCounts[invitation.kind];
    GuildUi::Send<GUILD_UI_MSG_INVITE>(*record);
}

// Key and kind must both match, so an invitation of the other kind from the same guild stays. One
// invitation goes per call, the one in the lowest slot.
void GuildCliRemoveInvitation(const GuildKey& key, uint32_t kind) {
    GuildContext& ctx = GuildCtx();
    for (uint32_t slot = 1; slot < ctx.invitations.size(); ++slot) {
        const auto& invitation = ctx.invitations[slot];
        if (invitation && invitation->kind == kind &&
            !memcmp(invitation->guildKey, key.data(), key.size())) {
            RemoveInvitationAt(ctx, slot, true);
            return;
        }
    }
}

GuildMemberRecord* GuildCliFindMember(const char16_t* name) {
    GuildContext& ctx = GuildCtx();
    auto found = ctx.membersByName.find(name);
    return found == ctx.membersByName.end() ? nullptr : found->second;
}

void GuildCliAddMember(const GuildMember& member) {
    GuildContext& ctx = GuildCtx();
    ASSERT(member.rank < GUILD_RANKS);
    // A member the server sends again moves to a new slot: the windows drop the old one.
    const uint32_t slot = TakeSlot(ctx.freeMemberSlots, ctx.members.size());
    if (slot == ctx.members.size())
        ctx.members.emplace_back();
    if (GuildMemberRecord* old = GuildCliFindMember(member.name))
        RemoveMemberAt(ctx, *old);
    auto& record = ctx.members[slot];
    record = std::make_unique<GuildMemberRecord>(GuildMemberRecord{member, slot});
    record->member.statusTime = TimeGetMs();
    // The index gets the name and address of the stored record, not of the caller's member, which
    // need not outlive this call.
    ctx.membersByName[record->member.name] = record.get();
    ++ctx.memberCount;
    ++ctx.rankCounts[member.rank];
    GuildUi::Send<GUILD_UI_MSG_MEMBER_ADDED>(record->member);
}

void GuildCliRemoveMember(const char16_t* name) {
    if (GuildMemberRecord* member = GuildCliFindMember(name))
        RemoveMemberAt(GuildCtx(), *member);
}

// Made blank by the first part of an update and shared by the later ones. GuildCliApplyUpdate
// frees it, so flags from one update do not carry over to the next.
GuildMemberUpdate& GuildCliPendingUpdate() {
    GuildContext& ctx = GuildCtx();
    if (!ctx.memberUpdate)
        ctx.memberUpdate = std::make_unique<GuildMemberUpdate>();
    return *ctx.memberUpdate;
}

void GuildCliApplyUpdate(GuildMemberRecord& record) {
    GuildContext& ctx = GuildCtx();
    ASSERT_TEXT(ctx.memberUpdate, "context->memberUpdate");
    const GuildMemberUpdate& update = *ctx.memberUpdate;
    GuildMember& member = record.member;
    // Copies the old status time and value8 before they are overwritten, so the message carries
    // the old values beside a pointer to the changed member.
    const GuildMsgMemberUpdated updated = {&member, member.statusTime, member.value8};
    if (update.flags & GUILD_UPDATE_DISPLAY_NAME)
        StrCopy(member.displayName, update.displayName, GUILD_NAME_CHARS);
    if (update.flags & GUILD_UPDATE_NOTE)
        StrCopy(member.note, update.note, std::size(member.note));
    if (update.flags & GUILD_UPDATE_STATUS) {
        member.status = update.status;
        member.statusTime = TimeGetMs();
        member.value8 = update.value8;
    }
    if (update.flags & GUILD_UPDATE_RANK) {
        ASSERT(update.rank < GUILD_RANKS);
        // The member is counted out under the old rank and in under the new: a move from rank 1 to
        // 2 takes one from the first count and adds one to the second. RemoveMemberAt relies on
        // the counts matching the records.
        --ctx.rankCounts[member.rank];
        member.rank = update.rank;
        ++ctx.rankCounts[member.rank];
    }
    // Comes after the last use of update, which refers into the object freed here.
    ctx.memberUpdate.reset();
    GuildUi::Send<GUILD_UI_MSG_MEMBER_UPDATED>(updated);
}

void GuildCliSetAnnouncementText(const char16_t* text, const char16_t* author) {
    GuildContext& ctx = GuildCtx();
    StrCopy(ctx.announcement, text, GUILD_ANNOUNCEMENT_CHARS);
    StrCopy(ctx.announcementAuthor, author, GUILD_NAME_CHARS);
    // An empty text clears the announcement: nothing is displayed, but the message still goes out,
    // with the empty text standing in for the author as well.
    if (ctx.announcement[0])
        CommCliDisplayText(GUILD_COMM_ANNOUNCEMENT,
                           TextEncodeParams(GUILD_STRING_ANNOUNCEMENT, TEXT_PARAM_STR_FIRST,
                                            ctx.announcementAuthor, TEXT_PARAM_STR_FIRST + 1,
                                            ctx.announcement, 0));
    GuildUi::Send<GUILD_UI_MSG_ANNOUNCEMENT>(
        {ctx.announcement, ctx.announcement[0] ? ctx.announcementAuthor : ctx.announcement});
}

// ---- Getters ----
uint32_t GuildCliGetGuildId() {
    return View().guildId;
}

const char16_t* GuildCliGetName(uint32_t guildId) {
    const Guild* guild = LookUp(guildId);
    return guild ? guild->name : nullptr;
}

const char16_t* GuildCliGetTag(uint32_t guildId) {
    const Guild* guild = LookUp(guildId);
    return guild ? guild->tag : nullptr;
}

uint32_t GuildCliGetGuildLevel(uint32_t guildId) {
    return FieldOf(guildId, &Guild::level, 0);
}

uint32_t GuildCliGetValueA(uint32_t guildId) {
    return FieldOf(guildId, &Guild::valueA, 0);
}

uint32_t GuildCliGetValueB(uint32_t guildId) {
    return FieldOf(guildId, &Guild::valueB, 0);
}

uint32_t GuildCliGetValueC(uint32_t guildId) {
    return FieldOf(guildId, &Guild::valueC, 0);
}

uint32_t GuildCliGetTerritory(uint32_t guildId) {
    return FieldOf(guildId, &Guild::territory, GUILD_TERRITORY_UNKNOWN);
}

void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* value) {
    ASSERT(faction && value);
    const Guild* guild = LookUp(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *value = guild ? guild->factionValue : 0;
}

// Null both for an unknown guild and for one below the tabard level, so callers cannot tell the
// two apart.
const uint32_t* GuildCliGetTabard(uint32_t guildId) {
    const Guild* guild = LookUp(guildId);
    return guild && guild->level >= GUILD_TABARD_LEVEL ? guild->tabard : nullptr;
}

bool GuildCliGuildHasFlag(uint32_t guildId, uint32_t flag) {
    const Guild* guild = LookUp(guildId);
    return guild && (guild->flags & flag);
}

bool GuildCliIsInAlliance(uint32_t guildId) {
    return GuildCliGuildHasFlag(guildId, GUILD_FLAG_ALLIED);
}

bool GuildCliIsGuildFlag4(uint32_t guildId) {
    return GuildCliGuildHasFlag(guildId, GUILD_FLAG_4);
}

uint32_t GuildCliGetMyRank() {
    return View().myRank;
}

const char16_t* GuildCliGetMyMemberName() {
    const GuildContext& ctx = View();
    return ctx.myMemberName[0] ? ctx.myMemberName : nullptr;
}

uint32_t GuildCliGetHallGuildId() {
    return View().hallGuildId;
}

// Copies the own guild's key, so the caller's array must have room for GUILD_KEY_BYTES. Without an
// own guild the key is zeroes.
void GuildCliGetHallLocation(uint32_t location[4]) {
    memcpy(location, View().guildKey, GUILD_KEY_BYTES);
}

uint32_t GuildCliGetHallMapId() {
    const GuildContext& ctx = View();
    const Guild* guild = FindKnown(ctx.guildId);
    return guild && guild->level >= GUILD_HALL_LEVEL ? ctx.hallMapId : GUILD_NO_MAP;
}

const char16_t* GuildCliGetAnnouncement() {
    return View().announcement;
}

const char16_t* GuildCliGetAnnouncementAuthor() {
    const GuildContext& ctx = View();
    return ctx.announcement[0] ? ctx.announcementAuthor : ctx.announcement;
}

uint32_t GuildCliGetMark() {
    return View().markValue;
}

uint32_t GuildCliGetAllianceLeaderId() {
    const GuildContext& ctx = View();
    // A leading link in the list comes before the own link, though the own link has the leading
    // state too.
    if (!ctx.links.empty() && ctx.links.front()->state == GUILD_LINK_LEADING)
        return ctx.links.front()->guildId;
    return ctx.ownLink ? ctx.ownLink->guildId : 0;
}

bool GuildCliLeadsAlliance() {
    const GuildContext& ctx = View();
    // The own guild is checked first, because without one the leader id can be 0 as well and the
    // two would compare equal.
    return ctx.guildId && ctx.myRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeaderId() == ctx.guildId;
}

uint32_t GuildCliGetAllianceState(uint32_t guildId) {
    const GuildAllianceLink* link = FindLinkByGuild(View(), guildId);
    return link ? link->state : 0;
}

const uint8_t* GuildCliGetAllianceLinkKey(uint32_t guildId) {
    const GuildAllianceLink* link = FindLinkByGuild(View(), guildId);
    return link ? link->guildKey : nullptr;
}

// Null starts the walk. With an empty list the own link is the one entry; otherwise the list's
// links come in order and the own link is left out. previous is compared and not read, so a link
// that has since been removed just ends the walk.
const GuildAllianceLink* GuildCliNextListEntry(const GuildAllianceLink* previous) {
    const GuildContext& ctx = View();
    if (!previous)
        return ctx.links.empty() ? ctx.ownLink.get() : ctx.links.front().get();
    for (auto it = ctx.links.begin(); it != ctx.links.end(); ++it)
        if (it->get() == previous)
            return std::next(it) == ctx.links.end() ? nullptr : std::next(it)->get();
    return nullptr;
}

void GuildCliGetFaction(uint32_t* faction, uint32_t* value) {
    ASSERT(faction && value);
    const GuildContext& ctx = View();
    *faction = GUILD_FACTION_NONE;
    *value = 0;
    if (ctx.links.empty()) {
        if (const Guild* own = ctx.ownLink ? FindKnown(ctx.ownLink->guildId) : nullptr)
            GuildCliGetGuildFaction(own->guildId, faction, value);
        return;
    }
    const Guild* first = FindKnown(ctx.links.front()->guildId);
    if (!first || !ctx.links.front()->guildId)
        return;
    *faction = first->faction;
    // Adds up the guilds that share the front guild's faction and whose link state is above 1.
    // With such links, values 500 and 300 in that faction and 900 in another give 800. An
    // undescribed guild adds nothing.
    for (const auto& link : ctx.links) {
        const Guild* guild = link->guildId ? FindKnown(link->guildId) : nullptr;
        if (link->state > 1 && guild && guild->faction == *faction)
            *value += guild->factionValue;
    }
}

const GuildAllianceEntry* GuildCliFindAllianceEntry(uint32_t mapId) {
    const auto& table = View().table;
    auto found = std::lower_bound(
        table.begin(), table.end(), mapId,
        [](const GuildAllianceEntry& entry, uint32_t id) { return entry.guildId < id; });
    return found != table.end() && found->guildId == mapId ? &*found : nullptr;
}

// On false the two outputs are left as they were. On true they point into the table and hold until
// the next table starts.
bool GuildCliFindAllianceGuild(uint32_t mapId, const char16_t** name, const char16_t** tag) {
    ASSERT(name && tag);
    const GuildAllianceEntry* entry = GuildCliFindAllianceEntry(mapId);
    if (!entry)
        return false;
    *name = entry->name;
    *tag = entry->tag;
    return true;
}

uint32_t GuildCliGetAllianceTableValue() {
    return View().tableValue;
}

const char16_t* GuildCliNextName(uint32_t* cursor) {
    ASSERT(cursor);
    const GuildContext& ctx = View();
    // The cursor counts the own link, the list's links, then the roster's slots.
    std::vector<const GuildAllianceLink*> links;
    // Added even when null, so that the own link keeps position 0. With two list links, cursors 1
    // and 2 are theirs and the roster starts at 3; its unused slot 0 is skipped, so the first
    // member can be at 4. Links that come or go between two calls shift these positions.
    links.push_back(ctx.ownLink.get());
    for (const auto& link : ctx.links)
        links.push_back(link.get());
    for (; *cursor < links.size(); ++*cursor)
        if (const Guild* guild = links[*cursor] ? FindKnown(links[*cursor]->guildId) : nullptr) {
            ++*cursor;
            return guild->name;
        }
    for (; *cursor < links.size() + ctx.members.size(); ++*cursor)
        if (const auto& member = ctx.members[*cursor - links.size()]) {
            ++*cursor;
            return member->member.name;
        }
    return nullptr;
}

const GuildEvent* GuildCliGetEvent(uint32_t id) {
    const auto& events = View().events;
    return id < events.size() ? events[id].get() : nullptr;
}

const GuildInvitation* GuildCliGetInvitation(uint32_t slot) {
    const auto& invitations = View().invitations;
    return slot < invitations.size() ? invitations[slot].get() : nullptr;
}

const uint8_t* GuildCliGetInvitationKey(uint32_t slot) {
    const GuildInvitation* invitation = GuildCliGetInvitation(slot);
    return invitation ? invitation->guildKey : nullptr;
}

// Start with 0 and pass the same variable again: it is left one past the slot returned, and empty
// slots, slot 0 among them, are skipped.
const GuildInvitation* GuildCliNextInvitation(uint32_t* slot) {
    ASSERT(slot);
    const auto& invitations = View().invitations;
    for (; *slot < invitations.size(); ++*slot)
        if (invitations[*slot])
            return invitations[(*slot)++].get();
    return nullptr;
}

uint32_t GuildCliGetContextCounter(uint32_t kind) {
    const GuildContext& ctx = View();
    return kind < std::size(ctx.inviteCounts) ? ctx.inviteCounts[kind] : 0;
}

const GuildMember* GuildCliGetMember(uint32_t slot) {
    const auto& members = View().members;
    return slot < members.size() && members[slot] ? &members[slot]->member : nullptr;
}

const GuildMember* GuildCliNextRosterMember(uint32_t* slot) {
    ASSERT(slot);
    const auto& members = View().members;
    for (; *slot < members.size(); ++*slot)
        if (members[*slot])
            return &members[(*slot)++]->member;
    return nullptr;
}

uint32_t GuildCliGetSeniorCount() {
    const GuildContext& ctx = View();
    uint32_t count = 0;
    for (uint32_t rank = GUILD_RANK_SENIOR; rank < GUILD_RANKS; ++rank)
        count += ctx.rankCounts[rank];
    return count;
}

// ---- Resets ----
void GuildCliResetGuilds() {
    GuildContext* ctx = GuildCtxOrNull();
    if (!ctx)
        return;
    ctx->guildId = 0;
    ctx->myRank = 0;
    for (auto& link : ctx->links)
        link->guildId = 0;
    if (ctx->ownLink)
        ctx->ownLink->guildId = 0;
    FreeGuilds(*ctx);
}

// Drops just the own guild's id and rank. The links, the roster and the guild table stay, and no
// message is sent.
void GuildCliClearMembership() {
    if (GuildContext* ctx = GuildCtxOrNull()) {
        ctx->guildId = 0;
        ctx->myRank = 0;
    }
}

// Clears the client's state down to the character's name, which the reset form of ClearOwnGuild
// does not copy again. The message goes last, when there is no guild left to read.
void GuildCliReset() {
    GuildContext* ctx = GuildCtxOrNull();
    if (!ctx)
        return;
    ClearOwnGuild(*ctx, true);
    FreeGuilds(*ctx);
    ctx->hallGuildId = 0;
    ctx->myMemberName[0] = 0;
    ctx->authRequested = 0;
    ctx->memberUpdate.reset();
    GuildUi::Send<GUILD_UI_MSG_HALL_LEFT>();
}

// ---- Registration ----
void GuildCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_GUILD, GuildContextCreate);
    PropRegisterDestroyProc(PROP_SLOT_GUILD, GuildContextDestroy);
}

void GuildCliSetCharacterNameProc(FGuildCliCharacterName proc) {
    s_characterName = proc;
}

// A null procedure brings back the frame broadcast.
void GuildCliSetBroadcastProc(FGuildCliBroadcast proc) {
    s_broadcast = proc;
}
