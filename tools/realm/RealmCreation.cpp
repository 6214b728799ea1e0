// The realm's creation sessions. The realm's choices where the protocol leaves them open: the
// starter types 0 to 5 are worn as chest, legs, hands, feet, head and main-hand weapon; an item
// is its starter composite (file = composite id, composite and dye-coloured), dyed with the
// colour its equip slot was last given; a PvP character (chapter 0) takes the starter items of its
// profession's chapter, 1 for the core professions.
#include "tools/realm/RealmCreation.h"

#include <cstring>
#include <iterator>

#include "base/rtl/Array.h"
#include "base/rtl/Log.h"
#include "engine/agent/AgentRecords.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstColor.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmGameServer.h"
#include "tools/realm/RealmRoster.h"

namespace {

constexpr uint32_t CREATED_SUMMARY_SLOT = 1024;   // the reply's summary field
constexpr uint32_t REALM_NEW_TAG = 0x6E657762;    // the tag of a character no game has set yet
constexpr uint32_t SUMMARY_COMPONENTS = 5;
constexpr char16_t s_name[] = u"New character";

// Indexed by starter type; a row holds the item type and the equip slot, so type 0, the chest,
// goes to slot 2 and type 5, the weapon, to slot 0. No two rows may share a slot: OnProfession
// would take away the item an earlier row had just placed there.
constexpr RealmStarter s_starters[ITEM_STARTER_TYPES] = {
    {0, 2}, {19, 3}, {13, 6}, {4, 5}, {16, 4}, {2, 0},
};

}   // namespace

// A type out of range gets row 0 instead of a read past the table.
const RealmStarter& RealmStarterOf(uint32_t starterType) {
    return s_starters[starterType < ITEM_STARTER_TYPES ? starterType : 0];
}

// One layout serves two messages: OnProfession sends it as ITEM_MSG_ITEM for an item it has just
// numbered, OnColour as ITEM_MSG_ITEM_NEW for one the client already holds. The fields are
// positional, so their order is part of the message.
void RealmSendItem(CGcChannelConn& conn, uint32_t msgId, uint32_t item, uint32_t file,
                   uint32_t itemType, uint32_t colour) {
    CGcRecord(msgId)
        .U32(item)
        .U32(file)
        .U32(itemType)
        .U32(0)   // material
        .U32(colour)
        .U32(0)   // no formula
        .U32(0)
        .U32(ITEM_DATA_FLAG_COMPOSITE | ITEM_FLAG_DYE_COLOR)
        .U32(0)   // value
        .SendOn(conn);
}

// The handlers stay registered with the server and may outlive this object, so they capture the
// shared Link instead of this.
CRealmCreation::CRealmCreation(CRealmGameServer& server, CRealmRoster& roster)
    : m_roster(roster), m_link(std::make_shared<Link>()) {
    m_link->creation = this;
    for (uint32_t id : {uint32_t(CHAR_CMD_CREATION_PROFESSION), uint32_t(ITEM_CMD_CREATION_COLOR),
                        uint32_t(MISSION_CMD_SELECT_CHARACTER)})
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            // Held through the whole call, so the destructor waits for a running handler. The
            // order of locks is the link's, then m_lock.
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->creation)
                link->creation->OnMessage(conn, msg);
        });
}

// Clears the pointer before any member is destroyed; a handler that runs later finds null and does
// nothing. Destroying the object from inside one of its own handlers would deadlock on this lock.
CRealmCreation::~CRealmCreation() {
    std::lock_guard<std::mutex> hold(m_link->lock);
    m_link->creation = nullptr;
}

void CRealmCreation::Begin(CGcChannelConn& conn, const uint8_t accountId[16]) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A second Begin on the same connection starts over: the profession, items and colours
        // held so far are dropped.
        Session& session = m_sessions[&conn] = Session{};
        memcpy(session.account, accountId, sizeof session.account);
    }
    CGcRecord(MISSION_MSG_CREATION_READY).SendOn(conn);
    CGcRecord(CHAR_MSG_PLAYER_NAME).U32(REALM_CREATE_PLAYER).Text(s_name, 32).SendOn(conn);
    CGcRecord(CHAR_MSG_PLAYER_SET)
        .U32(REALM_CREATE_PLAYER)
        .U32(REALM_CREATE_AGENT)
        .U32(0)   // the look is the client's to choose
        .U32(0)
        .U32(0)
        .U32(0)
        .Text(s_name, 32)
        .SendOn(conn);
    AgentMsgCreate agent = AgentRecCreate(REALM_CREATE_AGENT, 1, 0, 0);
    // Ties the agent to the player named above: the player's number is added to the base of the
    // player class.
    agent.serverValue = CHAR_CLASS_PLAYER_BASE + REALM_CREATE_PLAYER;
    conn.Send(sizeof agent, &agent);
}

// Sessions are keyed by the connection's address, so this must run when a connection ends, or a
// later one at the same address could be taken for it.
void CRealmCreation::Gone(CGcChannelConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_sessions.erase(&conn);
}

uint32_t CRealmCreation::Refused() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_refused;
}

// False also for a connection without a session, so it has to be asked before Gone erases the
// entry.
bool CRealmCreation::Made(CGcChannelConn& conn) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_sessions.find(&conn);
    return found != m_sessions.end() && found->second.created;
}

// Called with m_lock held, which guards the count. The client gets no answer; a name the roster
// turns down is not counted here but answered in OnName.
void CRealmCreation::Refuse(const char* what) {
    ++m_refused;
    LogMsg(2, "RealmCreation: %s refused", what);
}

void CRealmCreation::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    // Kept until the handler returns, since the handlers work on a reference into m_sessions that
    // Gone could otherwise erase.
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_sessions.find(&conn);
    if (found == m_sessions.end())
        return Refuse("a creation request outside a creation session");
    if (msg.id == CHAR_CMD_CREATION_PROFESSION)
        OnProfession(conn, found->second, GcRecordWord(msg, 4), GcRecordWord(msg, 8));
    else if (msg.id == MISSION_CMD_SELECT_CHARACTER)
        OnName(conn, found->second, msg);
    else
        OnColour(conn, found->second, GcRecordWord(msg, 4), GcRecordWord(msg, 8));
}

void CRealmCreation::OnProfession(CGcChannelConn& conn, Session& session, uint32_t chapter,
                                  uint32_t profession) {
    if (chapter > REALM_CREATE_CHAPTERS || !profession || profession >= CHAR_PROFESSIONS)
        return Refuse("a profession out of range");
    // 0 means a core profession, which fits any chapter. A profession of chapter 2 is refused for
    // chapter 1, but passes for chapter 0, the PvP character.
    const uint32_t own = ConstCharGetProfessionChapter(profession);
    if (chapter && own && own != chapter)
        return Refuse("a profession of another chapter");
    session.profession = profession;
    session.chapter = chapter;
    CGcRecord(CHAR_MSG_PROFESSIONS)
        .U32(REALM_CREATE_AGENT)
        .U32(profession)
        .U32(0)
        .U32(0)
        .SendOn(conn);
    // The client may change its profession many times; the inventory and its bag are made only the
    // first time.
    if (!session.inventory) {
        session.inventory = true;
        CGcRecord(ITEM_MSG_CREATE_INVENTORY).U32(REALM_CREATE_INVENTORY).U32(0).SendOn(conn);
        CGcRecord(ITEM_MSG_CREATE_BAG)
            .U32(REALM_CREATE_INVENTORY)
            .U32(uint32_t(ITEM_BAG_EQUIPPED))
            .U32(0)
            .U32(REALM_CREATE_EQUIP_BAG)
            .U32(REALM_CREATE_EQUIP_SLOTS)
            .U32(0)
            .SendOn(conn);
    }
    // Chapter 0 with a profession of chapter 3 gives 3, chapter 0 with a core profession gives 1,
    // and any other chapter is used as it is.
    const uint32_t starterChapter = chapter ? chapter : own ? own : 1;
    for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type) {
        const RealmStarter& starter = s_starters[type];
        Session::Held& held = session.items[starter.equipSlot];
        // The former profession's item goes first, so the slot ends up empty if the new profession
        // has no starter of this type.
        if (held.item) {
            CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(0).U32(held.item).SendOn(conn);
            held = {};
        }
        const uint32_t file = ConstItemGetStarterItem(starterChapter, profession, type, nullptr);
        if (!file)
            continue;
        // Item number 0 stands for an empty slot, so numbering must start above it; a number is
        // not used again within the session.
        held = {session.nextItem++, file, starter.itemType};
        RealmSendItem(conn, ITEM_MSG_ITEM, held.item, held.file, held.type,
                      session.colours[starter.equipSlot]);
        CGcRecord(ITEM_MSG_PUT_ITEM)
            .U32(REALM_CREATE_INVENTORY)
            .U32(held.item)
            .U32(REALM_CREATE_EQUIP_BAG)
            .U32(starter.equipSlot)
            .SendOn(conn);
        CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(held.item).U32(0).SendOn(conn);
    }
}

void CRealmCreation::OnColour(CGcChannelConn& conn, Session& session, uint32_t equipSlot,
                              uint32_t colour) {
    if (equipSlot >= REALM_CREATE_EQUIP_SLOTS || colour >= ITEM_COLORS)
        return Refuse("an equip slot or colour out of range");
    // Stored before the slot is looked at, so the colour also outlasts a change of profession.
    session.colours[equipSlot] = colour;
    const Session::Held& held = session.items[equipSlot];
    if (!held.item)
        return;   // kept for the item a profession brings
    // The same item number goes out again with the new colour, then replaces itself.
    RealmSendItem(conn, ITEM_MSG_ITEM_NEW, held.item, held.file, held.type, colour);
    CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(held.item).U32(held.item).SendOn(conn);
}

void CRealmCreation::OnName(CGcChannelConn& conn, Session& session, const GcClientMessage& msg) {
    if (session.created)
        return Refuse("a second character of one creation session");
    if (!session.profession)
        return Refuse("a name before any profession");
    // The name fills 20 two-byte units from offset 4, which puts the appearance at 4 + 40 = 44.
    const std::u16string name = GcRecordText(msg, 4, 20);
    const uint32_t appearance = GcRecordWord(msg, 44);
    if (CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance) != session.profession)
        return Refuse("an appearance of another profession");
    CharSummaryData data = {};
    data.word0 = appearance;
    data.nibble1 = session.chapter;
    data.flagA = session.chapter == 0 ? 1 : 0;   // a PvP character belongs to no chapter
    data.bits5 = 1;
    data.word16 = REALM_ENTRY_MAP;
    data.word32 = REALM_NEW_TAG;
    data.flagB = 1;
    // The summary lists what the body wears; the hands' items (equip slots 0 and 1) are not
    // among its five pieces.
    for (uint32_t slot = REALM_CREATE_FIRST_WORN_SLOT; slot < REALM_CREATE_EQUIP_SLOTS; ++slot) {
        const Session::Held& held = session.items[slot];
        // A file id above 16 bits is left out rather than cut short. The count grows only for a
        // stored piece, so the three arrays stay parallel and without gaps.
        if (!held.item || held.file > 0xFFFF || data.componentCount >= SUMMARY_COMPONENTS)
            continue;
        data.compositeId[data.componentCount] = held.file;
        data.color[data.componentCount] = session.colours[slot];
        data.extra[data.componentCount] = REALM_SUMMARY_DYED;
        ++data.componentCount;
    }
    TArray<uint8_t> packed;
    MissionCliCharSummaryPack(data, &packed);
    const std::vector<uint8_t> summary(packed.begin(), packed.end());
    uint8_t id[16] = {};
    RealmRosterOwner owner;
    memcpy(owner.data(), session.account, owner.size());
    // Create returns 0 on success. On any other code the session stays open, so the client can
    // send another name.
    if (const uint32_t code = m_roster.Create(name, summary, id, owner)) {
        LogMsg(1, "RealmCreation: name refused with code %u", code);
        CGcRecord(MISSION_MSG_CHAR_REFUSED).U32(code).SendOn(conn);
        return;
    }
    // Set only once the roster has the character; from here on OnName refuses further names.
    session.created = true;
    CGcRecord(MISSION_MSG_CHAR_CREATED)
        .Bytes(id, sizeof id)
        .Text(name, 20)
        .U32(REALM_ENTRY_MAP)
        .Counted(uint32_t(summary.size()), summary.data(), uint32_t(summary.size()),
                 CREATED_SUMMARY_SLOT)
        .SendOn(conn);
}
