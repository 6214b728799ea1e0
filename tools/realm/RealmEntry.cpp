// Entering the realm's map: the server's half of the mission client's entering sequence.
#include "tools/realm/RealmEntry.h"

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Log.h"
#include "base/rtl/Time.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentRecords.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmGameServer.h"

namespace {

constexpr uint32_t MANIFEST_TYPE_ENTER = 0;
// The type of a manifest the client asks for once it is in the map; the one sent unasked on
// entering has MANIFEST_TYPE_ENTER.
constexpr uint32_t MANIFEST_TYPE_CACHE = 3;
constexpr uint32_t MANIFEST_DATA_BYTES = 1024;   // of one s2c 404
constexpr uint32_t CONTROL_EVENT = 3;            // the agent becomes the client's, and reports in
constexpr uint32_t REALM_MAP_FILE = 32770;       // the map's file id by its constants
constexpr uint32_t REALM_CONFIG_NAME_CHARS = 128;   // slots of the configuration messages
constexpr uint32_t REALM_CONFIG_TEXT_CHARS = 256;

uint32_t FacingByte(float angle) {
    const float turn = 2.0f * 3.1415927f;
    float wrapped = std::fmod(angle, turn);
    if (wrapped < 0)
        wrapped += turn;
    return uint32_t(std::lround(wrapped * 255.0f / turn)) % 255u;
}

// Sends a manifest in two phases, phase 0 with an empty list and phase 1 with the files, and
// closes it with one done message that names the type and the map. An encoded list has at least
// its two count bytes, so each phase sends at least one data message even when there are no files.
void SendManifest(CGcChannelConn& conn, uint32_t type, const std::vector<uint32_t>& files) {
    const std::vector<uint8_t> lists[2] = {RealmManifestEncode({}), RealmManifestEncode(files)};
    for (uint32_t phase = 0; phase < 2; ++phase) {
        CGcRecord(MISSION_MSG_MANIFEST_PHASE).U32(phase).SendOn(conn);
        const std::vector<uint8_t>& list = lists[phase];
        // Cuts the list into pieces of at most MANIFEST_DATA_BYTES: 2500 bytes go out as 1024,
        // 1024 and 452. The cut ignores id boundaries, so the pieces make sense only when joined
        // in order.
        for (size_t at = 0; at < list.size(); at += MANIFEST_DATA_BYTES) {
            const uint32_t bytes =
                uint32_t(std::min<size_t>(MANIFEST_DATA_BYTES, list.size() - at));
            CGcRecord(MISSION_MSG_MANIFEST_DATA)
                .Counted(bytes, list.data() + at, bytes, MANIFEST_DATA_BYTES)
                .SendOn(conn);
        }
    }
    CGcRecord(MISSION_MSG_MANIFEST_DONE)
        .U32(type)
        .U32(REALM_ENTRY_MAP)
        .U32(REALM_ENTRY_MANIFEST_VALUE)
        .SendOn(conn);
}

// The server's settings the client reads by name: the composites refresh costumes as a server
// that fixed them wants, and a text value the realm names itself by.
void SendConfig(CGcChannelConn& conn) {
    CGcRecord(MISSION_MSG_CONFIG_INT)
        .Text(u"CostumeRefreshFix", REALM_CONFIG_NAME_CHARS)
        .U32(1)
        .SendOn(conn);
    CGcRecord(MISSION_MSG_CONFIG_TEXT)
        .Text(u"RealmName", REALM_CONFIG_NAME_CHARS)
        .Text(REALM_ENTRY_CONFIG_NAME, REALM_CONFIG_TEXT_CHARS)
        .SendOn(conn);
}

}   // namespace

// Packs ids as a two-byte count, the first id in four bytes, and then the gap from each id to the
// next in one, three or five bytes. For 10, 11, 300 and 100000 the gaps are 1, 289 and 99700: the
// first is the byte 0, the second is 254 followed by 34 in two bytes, the third is 255 followed by
// 99700 in four.
std::vector<uint8_t> RealmManifestEncode(std::vector<uint32_t> ids) {
    // Sorting and dropping duplicates makes each gap at least 1, which the delta - 1 below relies
    // on; a gap of 0 would wrap to 255 and read as a marker. It also means that a list that is too
    // long loses its highest ids.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Little-endian, field by field; a list holds at most 0xFFFF ids.
    if (ids.size() > 0xFFFF)
        ids.resize(0xFFFF);
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(ids.size()), 2);
    if (ids.empty())
        return out;
    put(ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        const uint32_t delta = ids[i] - ids[i - 1];
        // Gaps of 1 to 254 become the bytes 0 to 253, which leaves 254 and 255 free as markers.
        // The two-byte form covers gaps of 255 to 65790, and the four-byte form holds the gap
        // itself with nothing subtracted.
        if (delta <= 254) {
            out.push_back(uint8_t(delta - 1));
        } else if (delta - 255 <= 0xFFFF) {
            out.push_back(254);
            put(delta - 255, 2);
        } else {
            out.push_back(255);
            put(delta, 4);
        }
    }
    return out;
}

uint32_t RealmEntryMapKind() {
    return MissionIsOutpostType(ConstMissionGetClientData(REALM_ENTRY_MAP)->type)
               ? MISSION_MAP_OUTPOST
               : MISSION_MAP_GAME;
}

uint32_t RealmEntryGameType() {
    return MissionCliGetGameType(REALM_ENTRY_MAP, RealmEntryMapKind() == MISSION_MAP_OUTPOST);
}

// Registers the handlers for entering, leaving, mission commands and travel. They capture the
// shared link instead of this, so they may stay registered after the entry is destroyed and then
// do nothing. Each holds the link's lock for its whole run, so these handlers run one at a time
// across all connections.
CRealmEntry::CRealmEntry(CRealmGameServer& server, CRealmCharacter& character)
    : m_link(std::make_shared<Link>()), m_character(character) {
    m_link->entry = this;
    server.SetEntry(
        [link = m_link](CGcChannelConn& conn, const RealmGameHello& hello) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->entry)
                link->entry->OnEnter(conn, hello);
        },
        [link = m_link](CGcChannelConn& conn) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->entry)
                link->entry->OnGone(conn);
        });
    for (uint32_t id : {uint32_t(MISSION_CMD_READY), uint32_t(MISSION_CMD_MAP_LOADED),
                        uint32_t(MISSION_CMD_MAP_LOAD_FAILED), uint32_t(MISSION_CMD_MASK),
                        uint32_t(MISSION_CMD_MANIFEST), uint32_t(MISSION_CMD_OBSERVE_LIST),
                        uint32_t(MISSION_CMD_OBSERVE_JOIN)})
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->entry)
                link->entry->OnMessage(conn, msg);
        });
    for (uint32_t id : {uint32_t(PARTY_CMD_TRAVEL_LOCATION), uint32_t(PARTY_CMD_TRAVEL_MAP),
                        uint32_t(PARTY_CMD_TRAVEL_DEFAULT)})
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->entry)
                link->entry->OnTravel(conn, msg);
        });
    RealmCineAttach(server);
    // Called with the character's lock held: the redirect takes no lock the entry holds around
    // its calls into the character.
    character.SetRedirect([this](CGcChannelConn& conn) { return Redirect(conn, REALM_ENTRY_MAP); });
}

CRealmEntry::~CRealmEntry() {
    // The redirect captures this directly and is not covered by the link, so it has to be taken
    // back separately.
    m_character.SetRedirect(nullptr);
    // Waits for a handler that is still running; handlers that come later find a null entry.
    std::lock_guard<std::mutex> hold(m_link->lock);
    m_link->entry = nullptr;
}

// Takes effect for manifests sent from now on. A send already under way works on its own copy.
void CRealmEntry::SetManifest(std::vector<uint32_t> baseIds) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_manifest = std::move(baseIds);
}

uint32_t CRealmEntry::Entered() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entered;
}

uint32_t CRealmEntry::Refused() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_refused;
}

// Starts the entering sequence: it settles which character the connection plays, records the step
// MANIFEST and sends the configuration, the map state and the manifest. The client's ready report
// then carries on in OnMessage.
void CRealmEntry::OnEnter(CGcChannelConn& conn, const RealmGameHello& hello) {
    static const uint8_t s_noCharacter[sizeof hello.characterId] = {};
    // Creation connections get no entry in m_steps, so Plays and Entered stay false for them.
    // Without a creation object, such an id goes through the character lookup below like any
    // other.
    if (m_creation && !memcmp(hello.characterId, s_noCharacter, sizeof s_noCharacter)) {
        m_creation->Begin(conn, hello.accountId);
        return;
    }
    // Another map is only logged, not refused: what follows names REALM_ENTRY_MAP whatever the
    // client asked for.
    if (hello.mapId != REALM_ENTRY_MAP)
        LogMsg(1, "RealmEntry: map %u asked for, the realm's map %u given", hello.mapId,
               REALM_ENTRY_MAP);
    std::u16string name;
    // Without the m_characters lookup the id alone decides the character and the name stays empty,
    // so no name message goes out.
    const uint32_t character =
        m_characters ? m_characters(hello, &name) : RealmCharacterOfId(hello.characterId);
    if (character == REALM_CHAR_NONE) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_refused;
        }
        LogMsg(2, "RealmEntry: a connection naming no character of its account refused");
        conn.Drop();
        return;
    }
    if (!name.empty())
        CGcRecord(MISSION_MSG_CHARACTER_NAME).Text(name, MISSION_NAME_CHARS).SendOn(conn);
    SendConfig(conn);
    std::vector<uint32_t> manifest;
    {
        // The step is set and the manifest copied under the lock, and the sending happens after
        // its release. Assigning replaces a step left under the same connection.
        std::lock_guard<std::mutex> hold(m_lock);
        m_steps[&conn] = {EStep::MANIFEST, character};
        manifest = m_manifest;
    }
    CGcRecord(MISSION_MSG_MAP_STATE)
        .U32(CRealmCharacter::PlayerOf(character))
        .U32(REALM_ENTRY_MAP)
        .U32(RealmEntryMapKind())
        .U32(REALM_ENTRY_DISTRICT)
        .U32(0)
        .U32(0)
        .SendOn(conn);
    SendManifest(conn, MANIFEST_TYPE_ENTER, manifest);
}

// True only once the loaded map was reported, whereas Plays is already true from OnEnter on, while
// the client is still loading.
bool CRealmEntry::Entered(CGcChannelConn& conn) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_steps.find(&conn);
    return it != m_steps.end() && it->second.step == EStep::ENTERED;
}

bool CRealmEntry::Plays(CGcChannelConn& conn) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_steps.count(&conn) != 0;
}

// Takes m_lock itself, and the mutex is not recursive, so callers must have released it.
void CRealmEntry::Refuse(const char* what) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_refused;
    LogMsg(2, "RealmEntry: %s out of turn refused", what);
}

RealmManifestSeen CRealmEntry::Manifests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return {m_manifestRequests, m_masks, m_mapKnown};
}

// Checks and moves the step under one lock, so a report counts once: a second ready report finds
// MAP_FILE instead of MANIFEST and is refused. A connection without a step is refused the same
// way. The character is written only on success, so callers must return on false before using it.
bool CRealmEntry::Advance(CGcChannelConn& conn, EStep from, EStep to, const char* what,
                          uint32_t* character) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_steps.find(&conn);
        if (it != m_steps.end() && it->second.step == from) {
            it->second.step = to;
            *character = it->second.character;
            if (to == EStep::ENTERED)
                ++m_entered;
            return true;
        }
    }
    Refuse(what);
    return false;
}

// Carries a connection through the two reports of entering, ready and then map loaded, and answers
// the manifest and observe commands. A report out of turn is counted and dropped, and the
// connection stays open.
void CRealmEntry::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    uint32_t character = 0;
    switch (msg.id) {
        case MISSION_CMD_READY: {
            if (!Advance(conn, EStep::MANIFEST, EStep::MAP_FILE, "a ready report", &character))
                return;
            // Where the character stood when it last left the world.
            const RealmCharState state = m_character.State(character);
            uint64_t now = TimeGetRealTime();
            // The position travels as the bit patterns of its two floats, not as rounded numbers,
            // while the facing is reduced to its 255 steps.
            CGcRecord(MISSION_MSG_MAP_FILE)
                .U32(REALM_MAP_FILE)
                .U32(std::bit_cast<uint32_t>(state.x))
                .U32(std::bit_cast<uint32_t>(state.y))
                .U32(0)
                .U32(FacingByte(state.facing))
                .U32(0)
                .Bytes(&now, sizeof now)
                .SendOn(conn);
            return;
        }
        case MISSION_CMD_MAP_LOADED: {
            // From here Entered is true for the connection, so its manifest requests, masks and
            // travel are accepted.
            if (!Advance(conn, EStep::MAP_FILE, EStep::ENTERED, "a loaded map", &character))
                return;
            m_character.Enter(conn, character);
            const AgentMsgValue control = AgentRecValue(
                AGENT_MSG_SERVER_EVENT, CRealmCharacter::AgentOf(character), CONTROL_EVENT);
            conn.Send(sizeof control, &control);
            m_character.Arrived(conn);
            m_character.EnterContests(conn);
            // The versions message after this one counts a single pair of map and value and fills
            // the room of 15 further pairs, 8 bytes each, with zeros.
            CGcRecord(MISSION_MSG_MAP_READY).SendOn(conn);
            // The versions of the realm's maps' manifests: it has the one.
            CGcRecord(MISSION_MSG_MANIFEST_VERSIONS)
                .U32(1)
                .U32(REALM_ENTRY_MAP)
                .U32(REALM_ENTRY_MANIFEST_VALUE)
                .Zeros(15 * 8)
                .SendOn(conn);
            RealmCineOnEnter(conn, CRealmCharacter::AgentOf(character));
            return;
        }
        case MISSION_CMD_MANIFEST: {
            const uint32_t mapId = GcRecordWord(msg, 4);
            // Refused for another map and also before the map is loaded, as the client gets its
            // first manifest unasked on entering.
            if (mapId != REALM_ENTRY_MAP || !Entered(conn)) {
                Refuse("a manifest request");
                LogMsg(2, "RealmEntry: manifest of map %u refused", mapId);
                return;
            }
            std::vector<uint32_t> manifest;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                manifest = m_manifest;
                ++m_manifestRequests;
            }
            SendManifest(conn, MANIFEST_TYPE_CACHE, manifest);
            return;
        }
        case MISSION_CMD_MASK: {
            // The maps whose manifests the client knows; a server would keep it to choose what
            // to send: the realm has one map and logs it.
            const uint32_t bytes = GcRecordWord(msg, 4);
            // Only a mask of exactly the expected length is read, because the lookup below indexes
            // it by map id.
            if (bytes != MISSION_MASK_BYTES || !Entered(conn)) {
                Refuse("a manifest mask");
                return;
            }
            const std::vector<uint8_t> mask = GcRecordBytes(msg, 8, bytes);
            // One bit per map, lowest bit first: map 20 would be bit 4 of byte 2, the value 0x10.
            const bool known = mask[REALM_ENTRY_MAP / 8] & (1u << (REALM_ENTRY_MAP % 8));
            {
                std::lock_guard<std::mutex> hold(m_lock);
                ++m_masks;
                // Holds the answer of the latest mask from whichever connection sent it, not one
                // per connection.
                m_mapKnown = known;
            }
            LogMsg(1, "RealmEntry: the client knows the manifest of map %u: %s", REALM_ENTRY_MAP,
                   known ? "yes" : "no");
            return;
        }
        case MISSION_CMD_OBSERVE_LIST:
            // The realm runs its one map and no game to watch on it but the map itself; any
            // connection that plays a character may ask.
            if (!Plays(conn)) {
                Refuse("an observe list request");
                return;
            }
            // The list is a single entry for the realm's own map, and the end message closes it.
            CGcRecord(MISSION_MSG_OBSERVE_ENTRY)
                .U32(REALM_ENTRY_OBSERVE_KEY)
                .U32(REALM_ENTRY_MAP)
                .U32(REALM_ENTRY_DISTRICT)
                .U32(RealmEntryMapKind())
                .U32(0)
                .U32(0)
                .U32(0)
                .SendOn(conn);
            CGcRecord(MISSION_MSG_OBSERVE_END).SendOn(conn);
            return;
        case MISSION_CMD_OBSERVE_JOIN: {
            // Counts directly instead of through Refuse, which would lock m_lock a second time.
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_refused;
            LogMsg(2, "RealmEntry: observing game %u refused: the realm has no observers",
                   GcRecordWord(msg, 4));
            return;
        }
        // The step stays at MAP_FILE, so a later map loaded report is still accepted.
        case MISSION_CMD_MAP_LOAD_FAILED:
            // The client deleted the file it could not load; it stays on its loading screen.
            LogMsg(2, "RealmEntry: the client could not load the realm's map");
            return;
        default:
            return;
    }
}

uint32_t CRealmEntry::Redirected() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_redirected;
}

// Answers the three travel commands by working out a reason to refuse; if none is found, the
// client is redirected. Connections that may travel are those that entered the map and those whose
// creation session made its character, which have no step here.
void CRealmEntry::OnTravel(CGcChannelConn& conn, const GcClientMessage& msg) {
    const bool plays = Entered(conn) || (m_creation && m_creation->Made(conn));
    const char* refused = nullptr;
    uint32_t map = REALM_ENTRY_MAP;   // the default destination
    if (!plays) {
        refused = "a connection that plays no character";
    } else if (msg.id == PARTY_CMD_TRAVEL_LOCATION) {
        refused = "a location: the realm has none";
    } else if (msg.id == PARTY_CMD_TRAVEL_MAP) {
        // Map i16; territory, district and language as they came: the realm runs its map in its
        // own territory only, and the entry chooses the district.
        map = GcRecordWord(msg, 4);
        // The low byte is read as signed, so 0xFF is logged as -1. Territory, district and
        // language do not affect the outcome.
        const auto territory = int32_t(int8_t(GcRecordWord(msg, 8)));
        const auto language = int32_t(int8_t(GcRecordWord(msg, 16)));
        LogMsg(1, "RealmEntry: travel to map %u, territory %d, district %u, language %d asked for",
               map, territory, GcRecordWord(msg, 12), language);
        if (map != REALM_ENTRY_MAP)
            refused = "a map the realm does not run";
    }
    // Redirect is tried only when nothing was refused before, and its own failure becomes the
    // reason.
    if (!refused && !Redirect(conn, map))
        refused = "travel: the server does not know its address";
    if (refused) {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_refused;
        LogMsg(2, "RealmEntry: travel (c2s %u) refused: %s", msg.id, refused);
    }
}

// Sends the client this server's address with the map to enter. It runs for travel commands and
// also as the character's callback, with the character's lock held, so it must not call into
// m_character. It takes m_lock briefly, which is why m_lock must not be held around calls into the
// character: the two locks would then be taken in opposite orders.
bool CRealmEntry::Redirect(CGcChannelConn& conn, uint32_t map) {
    // A family of zero means that no address is set. Nothing is counted or sent then, and the
    // caller learns it from the result.
    if (!m_address.family)
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_redirected;
    }
    CGcRecord(MISSION_MSG_REDIRECT)
        .Bytes(&m_address, sizeof m_address)
        .U32(RealmEntryGameType())
        .U32(REALM_TERRITORY)
        .U32(map)
        .U32(RealmEntryMapKind() == MISSION_MAP_OUTPOST ? 1 : 0)
        .U32(REALM_ENTRY_MANIFEST_VALUE)
        .SendOn(conn);
    return true;
}

void CRealmEntry::OnGone(CGcChannelConn& conn) {
    {
        // Steps are keyed by the connection's address, so one left behind could pass to a later
        // connection at the same address. The lock is released before the character is told, as
        // the order of locks demands.
        std::lock_guard<std::mutex> hold(m_lock);
        m_steps.erase(&conn);
    }
    m_character.Gone(conn);
    // Told of every connection that goes, including those that never had a creation session.
    if (m_creation)
        m_creation->Gone(conn);
}
