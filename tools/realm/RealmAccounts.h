// tools/realm/RealmAccounts.h: the realm's account servers: the client tests' loopback
// authentication server and the realm's game server, scripted with the realm's account. The
// portal library the realm serves passes a well-formed login on with an identity made from the
// address and the password's digest, which the authentication server's account book judges
// (tools/realm/RealmAccountBook.h); it creates accounts too. The server then lists the realm's
// account's two characters (in four slots) and, for every account, those it created
// (tools/realm/RealmRoster.h), stores their uploaded summaries (from their own account, the look
// unchanged), keeps the account's friends (tools/realm/RealmFriends.h), runs the store
// (tools/realm/RealmStore.h), and a request to play
// names the realm's game server and its map, which the game server enters
// (tools/realm/RealmEntry.h) with the character the connection's account lists under the id its
// prologue names; a created character plays a body of its own. The servers answer on threads of
// their own from Start until destruction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qv/net/fakeportal/FakePortal.h"
#include "qv/net/srv/GcAuthServer.h"
#include "tools/realm/RealmEntry.h"

class CRealmAccountBook;
struct CharSummaryData;
class CRealmCharacter;
class CRealmFriends;
class CRealmStore;

inline constexpr const char16_t* REALM_ACCOUNT_NAME = FAKE_PORTAL_ACCOUNT_NAME;
inline constexpr const char16_t* REALM_ACCOUNT_PASSWORD = FAKE_PORTAL_PASSWORD;
inline constexpr char16_t REALM_ROLE_CHARACTER[] = u"Aster Vale";
inline constexpr char16_t REALM_PVP_CHARACTER[] = u"Brindle Ash";
constexpr uint32_t REALM_TERRITORY = 0;       // the server's and the account's
constexpr uint32_t REALM_EULA_VERSION = 17;   // the licence agreement the account accepted
constexpr uint16_t REALM_AUTH_PORT = 6113;    // beside the file server's 6112
// A client connects to a game server on its file-server port, at the address the authentication
// server names: the realm's game server listens on a loopback address of its own, at the port of
// the realm's file server.
constexpr uint32_t REALM_GAME_ADDRESS = 0x7f000002;   // 127.0.0.2

// The characters' summaries, packed as the client stores them: each character wears its
// profession's starting outfit, dyed; the role-playing character stands on a map of the first
// chapter, the PvP character has no map.
std::vector<uint8_t> RealmRoleSummary();
std::vector<uint8_t> RealmPvpSummary();

// The pieces of a profession's starting outfit that a summary lists (at most five: the starter
// types worn on the body), each with a dye of its own: firstDye for the first, then one more for
// each starter type.
struct RealmWornPiece {
    uint32_t starterType, file, dye;
};
constexpr uint32_t REALM_ROLE_FIRST_DYE = 2;
constexpr uint32_t REALM_PVP_FIRST_DYE = 8;
// The starter type held in the main hand, which no summary lists.
constexpr uint32_t REALM_STARTER_HELD_TYPE = 5;
std::vector<RealmWornPiece> RealmStarterOutfit(uint32_t profession, uint32_t firstDye);
// Everything a character of the account's own wears in the world: the summary's pieces, then the
// held piece dyed one more.
std::vector<RealmWornPiece> RealmStarterWorld(uint32_t profession, uint32_t firstDye);
// What a character wears in the world by its summary (a client's record: checked): each listed
// piece that is a starter piece of the summary's profession, worn, in some chapter, with its dye
// (a dye past the dyes or a second piece of one starter type is skipped, logged), then the held
// piece of the chapter of the first such piece, undyed. Nothing for a profession past the tables.
std::vector<RealmWornPiece> RealmSummaryWorld(const CharSummaryData& data);

// The id of the realm's own account, as its logins and game connections' prologues name it.
void RealmAccountIdOf(uint8_t id[16]);
// The id of the account's character (0, or REALM_CHAR_SECOND), as a game connection's prologue
// names it.
void RealmCharacterIdOf(uint32_t character, uint8_t id[16]);
// The account's character a game connection's prologue names: 0 for the role-playing character's
// id, REALM_CHAR_SECOND for the second character's, REALM_CHAR_NONE for any other.
uint32_t RealmCharacterOfId(const uint8_t id[16]);

// Registers the authentication and game channels from their tables; once per process, before
// Start, and only in a process without the client's network layer (the realm program).
void RealmAccountsRegisterChannels();

class CRealmAccounts {
public:
    CRealmAccounts();
    ~CRealmAccounts();
    CRealmAccounts(const CRealmAccounts&) = delete;
    CRealmAccounts& operator=(const CRealmAccounts&) = delete;
    // The authentication server listens on 127.0.0.1 at authPort (0: a free one), the game
    // server on REALM_GAME_ADDRESS at gamePort (the file server's; 0: a free one, which no client
    // finds); false when a port is taken.
    [[nodiscard]] bool Start(uint16_t authPort, uint16_t gamePort);
    uint16_t AuthPort() const;
    uint16_t GamePort() const;
    // Keeps the characters players create in this folder ("characters.bin") and lists those
    // already there; false when its file was damaged (it is set aside).
    bool SetFolder(const std::string& folder);
    // The characters players created on the realm.
    std::vector<GcServerCharacter> CreatedCharacters() const;
    // The characters the game server answers for (the account's own and those made on the
    // realm); a connection enters one.
    CRealmCharacter& Character();
    // The account's friends list on the authentication server.
    const CRealmFriends& Friends() const;
    // The server's accounts: the realm's own and those its clients created.
    const CRealmAccountBook& Book() const;
    // The authentication server's store service.
    CRealmStore& Store();
    // The base ids of the files the realm's map needs, which entering it fetches (Realm.h's
    // RealmMapManifestBaseIds); before a client enters.
    void SetMapManifest(std::vector<uint32_t> baseIds);
    // Connections the game server accepted, and those that entered the map, so far.
    uint32_t GameConnections() const;
    // Messages of this id the game server received from its clients so far.
    uint32_t GameMessages(uint32_t id) const;
    uint32_t Entered() const;
    // What the clients said of their manifest caches.
    RealmManifestSeen Manifests() const;

private:
    struct Impl;
    Impl* m_impl;
};
