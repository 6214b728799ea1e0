// tools/realm/RealmCreation.h: the game server's side of character creation. A connection whose
// prologue names no character (the client's default map-server request) gets a creation session
// instead of the world: the creation-ready message (s2c 392), the player and agent of the
// character being made. Its profession requests (c2s 94) are answered with the character's
// professions (s2c 182) and the profession's starter items, worn in the equipped-items bag of the
// session's inventory (s2c 323 and 318 once, then for each item 349, 317 and 348 naming it new,
// after 348 took out the item it replaces); its colour requests (c2s 130) with the recoloured
// item (s2c 350, then 348 with two equal ids). Its name check (c2s 137: the name and the packed
// appearance) makes the character on the realm's roster, owned by the account the connection's
// prologue named, and answers with the character (s2c 390:
// its id, its name, the map it enters and its summary), or refuses it with a code (s2c 393: the
// name breaks the rules or another character of the realm has it). The client's word is checked,
// never trusted: a profession outside its chapter, an equip slot past the bag, a colour past the
// dyes, an appearance of another profession or a name before any profession is refused and
// logged. Commands run on the connections' threads; the sessions are locked.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class CGcChannelConn;
class CRealmGameServer;
class CRealmRoster;
struct GcClientMessage;

constexpr uint32_t REALM_CREATE_PLAYER = 5;
constexpr uint32_t REALM_CREATE_AGENT = 25;
constexpr uint32_t REALM_CREATE_INVENTORY = 1;
constexpr uint32_t REALM_CREATE_EQUIP_BAG = 1;
constexpr uint32_t REALM_CREATE_FIRST_ITEM = 100;
constexpr uint32_t REALM_CREATE_EQUIP_SLOTS = 9;
constexpr uint32_t REALM_CREATE_FIRST_WORN_SLOT = 2;   // 0 and 1 are held in the hands
// A summary's flags of a dyed piece: the material the client's own summaries name for a piece
// dyed without one. A piece without them shows its colour as a plain colour shift, not a dye.
constexpr uint32_t REALM_SUMMARY_DYED = 43;
constexpr uint32_t REALM_CREATE_CHAPTERS = 3;   // creation offers chapters 1 to 3, 0 for PvP

// The item type of each starter type and the equip slot that wears it.
struct RealmStarter {
    uint32_t itemType;
    uint32_t equipSlot;
};
const RealmStarter& RealmStarterOf(uint32_t starterType);
// A composite item with its dye (s2c msgId: 349 new, 350 changed).
void RealmSendItem(CGcChannelConn& conn, uint32_t msgId, uint32_t item, uint32_t file,
                   uint32_t itemType, uint32_t colour);

class CRealmCreation {
public:
    // Takes the game server's creation messages; before it starts.
    CRealmCreation(CRealmGameServer& server, CRealmRoster& roster);
    ~CRealmCreation();
    CRealmCreation(const CRealmCreation&) = delete;
    CRealmCreation& operator=(const CRealmCreation&) = delete;

    // A connection without a character, of the account its prologue names: its session begins.
    // Gone ends it.
    void Begin(CGcChannelConn& conn, const uint8_t accountId[16]);
    void Gone(CGcChannelConn& conn);
    // Requests refused so far.
    uint32_t Refused() const;
    // The connection's session made its character: the connection plays it and may travel.
    bool Made(CGcChannelConn& conn) const;

private:
    struct Session {
        uint8_t account[16] = {};
        uint32_t profession = 0;
        uint32_t chapter = 0;
        bool created = false;
        uint32_t nextItem = REALM_CREATE_FIRST_ITEM;
        bool inventory = false;   // s2c 323 and 318 went out
        struct Held {
            uint32_t item = 0;   // 0 none
            uint32_t file = 0;
            uint32_t type = 0;
        };
        Held items[REALM_CREATE_EQUIP_SLOTS];   // by equip slot
        uint32_t colours[REALM_CREATE_EQUIP_SLOTS] = {};
    };
    void OnMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    void OnProfession(CGcChannelConn& conn, Session& session, uint32_t chapter,
                      uint32_t profession);
    void OnColour(CGcChannelConn& conn, Session& session, uint32_t equipSlot, uint32_t colour);
    void OnName(CGcChannelConn& conn, Session& session, const GcClientMessage& msg);
    void Refuse(const char* what);

    struct Link {
        std::mutex lock;
        CRealmCreation* creation = nullptr;
    };
    CRealmRoster& m_roster;
    std::shared_ptr<Link> m_link;   // the server's handlers outlive nothing they reach through it
    mutable std::mutex m_lock;
    std::map<CGcChannelConn*, Session> m_sessions;
    uint32_t m_refused = 0;
};
