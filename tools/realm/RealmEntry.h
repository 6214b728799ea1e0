// tools/realm/RealmEntry.h: entering the realm's map over the game server. A connection that comes
// in (whatever map its request named: the realm has one) plays the character its prologue names,
// and is told the map and the player it is (s2c 407), then the map's manifest: no composites, and
// the archive files of the map and its textures (s2c 406, 404, 405, type 0). Once the client
// fetched them (c2s 134) it is sent the map file, where the character stands and the server's time
// (s2c 403); once it loaded the map (c2s 142) the character enters (tools/realm/RealmCharacter.h),
// its agent is handed to the client's control, the map is ready (s2c 396) and the client is told
// the version of the realm's map's manifest (s2c 413). A client that asks for that manifest again
// (c2s 145) gets it as a cache manifest (type 3); the mask of the maps it knows (c2s 144) is
// logged. Each step is taken once per connection and only in its turn: anything else is refused
// and logged. A connection that goes leaves the character's world. A connection whose prologue
// names a character of its account is first told the character's name (s2c 380); one that names
// no character of its account (unknown, or another account's) is refused, logged and dropped.
//
// A connection that plays a character (it entered the map, or its creation session made one)
// travels with the party client's requests: to the realm's map (c2s 175) or to the default
// destination, which is that map (c2s 176), it is redirected to the game server that runs the
// map, this one (s2c 419: the server's address, the game type, the realm's territory, the map, its
// outpost flag and the manifest value), and its next connection enters as the entry above. A map
// the realm does not run, a location (c2s 174: the realm has no guild halls), a connection that
// plays nothing yet or a server that does not know its address is refused and logged. A party's
// map entry redirects its members the same way (tools/realm/RealmParty.h).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"

class CGcChannelConn;
class CRealmCharacter;
class CRealmCreation;
class CRealmGameServer;
struct GcClientMessage;
struct RealmGameHello;

constexpr uint32_t REALM_ENTRY_MAP = 2;   // the realm's generated map (RealmMapContent)
constexpr uint32_t REALM_ENTRY_DISTRICT = 1;
constexpr uint32_t REALM_ENTRY_MANIFEST_VALUE = 1;
// The game key of the realm's map in the observe list, and the text value it names itself by.
constexpr uint32_t REALM_ENTRY_OBSERVE_KEY = 1;
constexpr const char16_t* REALM_ENTRY_CONFIG_NAME = u"Quelvane development realm";

// A manifest's id list as the client decodes it: u16 count, u32 first id, then deltas (sorted,
// without repeats).
std::vector<uint8_t> RealmManifestEncode(std::vector<uint32_t> ids);
// The map's kind (0 outpost, 1 game map) and the game type of entering it.
uint32_t RealmEntryMapKind();
uint32_t RealmEntryGameType();

// What the clients said of their manifest caches so far.
struct RealmManifestSeen {
    uint32_t requests = 0;   // c2s 145 answered
    uint32_t masks = 0;      // c2s 144 taken
    bool mapKnown = false;   // the last mask had the realm's map
};

class CRealmEntry {
public:
    // Takes over the game server's entry and its map messages; before it starts.
    CRealmEntry(CRealmGameServer& server, CRealmCharacter& character);
    ~CRealmEntry();
    CRealmEntry(const CRealmEntry&) = delete;
    CRealmEntry& operator=(const CRealmEntry&) = delete;

    // The base ids of the archive files the map needs (the file server's: Realm.h), which the
    // manifest of every later entry lists.
    void SetManifest(std::vector<uint32_t> baseIds);
    // Connections that reached the character's world so far, and those refused a step.
    uint32_t Entered() const;
    uint32_t Refused() const;
    RealmManifestSeen Manifests() const;
    // A connection that names no character goes to character creation instead (none: it is
    // refused as one that names no character of its account). Before the server starts.
    void SetCreation(CRealmCreation* creation) { m_creation = creation; }
    // The character a prologue names (RealmCharacter.h's index) and its name, or REALM_CHAR_NONE
    // when it names no character of the account it names. Without it only the ids of the
    // account's own two characters are known (RealmAccounts.h). Before the server starts.
    using FCharacter = std::function<uint32_t(const RealmGameHello& hello, std::u16string* name)>;
    void SetCharacters(FCharacter characters) { m_characters = std::move(characters); }
    // The address clients reach the game server at, which its redirects name. Before the server
    // starts; without it travel is refused.
    void SetAddress(const ExeAddr& address) { m_address = address; }
    // Travel requests answered with a redirect so far.
    uint32_t Redirected() const;

private:
    enum class EStep { MANIFEST, MAP_FILE, ENTERED };
    void OnEnter(CGcChannelConn& conn, const RealmGameHello& hello);
    void OnMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    void OnGone(CGcChannelConn& conn);
    void OnTravel(CGcChannelConn& conn, const GcClientMessage& msg);
    // The connection goes to the game server running the map (s2c 419); false when the server
    // does not know its address.
    bool Redirect(CGcChannelConn& conn, uint32_t map);
    // False when the connection is not at step `from`; else its character.
    bool Advance(CGcChannelConn& conn, EStep from, EStep to, const char* what, uint32_t* character);
    bool Entered(CGcChannelConn& conn) const;
    // The connection plays a character, entered or on its way in.
    bool Plays(CGcChannelConn& conn) const;
    void Refuse(const char* what);

    // The server keeps its handlers until it goes, which may be after the entry.
    struct Link {
        std::mutex lock;
        CRealmEntry* entry = nullptr;
    };
    std::shared_ptr<Link> m_link;
    CRealmCharacter& m_character;
    CRealmCreation* m_creation = nullptr;
    ExeAddr m_address = {};
    FCharacter m_characters;
    mutable std::mutex m_lock;
    std::vector<uint32_t> m_manifest;
    struct Entering {
        EStep step = EStep::MANIFEST;
        uint32_t character = 0;
    };
    std::map<CGcChannelConn*, Entering> m_steps;
    uint32_t m_entered = 0;
    uint32_t m_refused = 0;
    uint32_t m_redirected = 0;
    uint32_t m_manifestRequests = 0;
    uint32_t m_masks = 0;
    bool m_mapKnown = false;
};
