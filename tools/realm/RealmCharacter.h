// tools/realm/RealmCharacter.h: the game server's side of the realm's characters in its world.
// Entering sends what the character client holds of the character (account, players, team,
// professions, attributes and points, pools, statistics, faction points, a title, a quest, a
// marker, the explored map, the skill bar and a greeting); afterwards the server answers the
// character commands of every entered connection from its own copy of that connection's character
// and refuses (and logs) whatever that copy does not allow: moves off the map, off its walkable
// ground, to places the ground gives no walk to or farther than the character walks, skills not
// on the bar, recharging, too dear or at a target that is gone, dead or out of range, attribute
// changes the points or professions forbid, and records whose fields break their rules. A refused
// move is corrected: the sender's copies of its agent are put where the server's copy stands. A
// go-to or move-to walks the server's copy along the walk the path code finds on the realm's map,
// at the character's speed.
//
// Its agent world (tools/realm/RealmAgents.h) moves each character's agent where the commands
// lead and a wanderer by the plateau; the characters in the world see each other's agents, and a
// connection that leaves, or vanishes, takes its agent out of the others' worlds. Each character
// keeps where it stood when it left and enters there the next time; the hook OnLeft hears of each
// leave, so that the realm's accounts keep the place beyond the server's life. A character made on
// the realm gets a body of its own on its first entry (its player, its agent, its name and the look
// its creation chose, dressed in the pieces and dyes its summary lists) and stands at the start
// point. Each body keeps the sheet of its profession (its attribute ranks and points, its skill bar
// and its energy pool); the explored map is the realm's, one for all. A made character whose look
// names no profession gets no body. Commands run on the connections' threads; the copy is locked.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmGate.h"
#include "tools/realm/RealmGuild.h"
#include "tools/realm/RealmItems.h"
#include "tools/realm/RealmParty.h"
#include "tools/realm/RealmRound.h"
#include "tools/realm/RealmScene.h"
#include "tools/realm/RealmTeams.h"
#include "tools/realm/RealmTourney.h"

class CGcChannelConn;
class CGcChannelServer;
struct GcClientMessage;

constexpr uint32_t REALM_CHAR_PLAYER = 3;
constexpr uint32_t REALM_CHAR_AGENT = 21;
// The account's second character, when a connection plays it.
constexpr uint32_t REALM_CHAR_SECOND = 1;
constexpr uint32_t REALM_CHAR_SECOND_PLAYER = 4;
constexpr uint32_t REALM_CHAR_SECOND_AGENT = 24;
constexpr uint32_t REALM_CHARACTERS = 2;
// The bodies of characters made on the realm: the first's player and agent, and how many there
// are at most (the roster's limit).
constexpr uint32_t REALM_CHAR_MADE_PLAYER = 8;
constexpr uint32_t REALM_CHAR_MADE_AGENT = 40;
constexpr uint32_t REALM_CHAR_MADE_MAX = 64;
constexpr uint32_t REALM_CHAR_NONE = UINT32_MAX;
// The items the bodies wear: a run of starter types for each player, past the creation's items.
constexpr uint32_t REALM_CHAR_WORN_ITEM = 1000;
constexpr uint32_t REALM_CHAR_TEAM = 0x100;
// The team colour each body shows its emblem in (agent value 66): one of the six coloured teams
// by its player, never 0 (no emblem).
constexpr uint32_t RealmCharTeamColor(uint32_t player) {
    return 1 + player % 6;
}
// The professions of the account's own characters (the role character's and the PvP
// character's), and every body's second profession.
constexpr uint32_t REALM_CHAR_PROFESSION = 2;
constexpr uint32_t REALM_CHAR_PVP_PROFESSION = 6;
constexpr uint32_t REALM_CHAR_SECOND_PROFESSION = 0;
constexpr uint32_t REALM_CHAR_POINTS = 30;
// The player record's flag that marks a PvP character: the client's summary of the character
// takes its PvP mark from it.
constexpr uint32_t REALM_CHAR_PLAYER_FLAG_PVP = 0x800;
constexpr uint32_t REALM_CHAR_POINTS_MAX = 100;
// Pool 0 and 1 share one range, pool 2 has its own; pool 0 refills at a fraction a second.
constexpr uint32_t REALM_CHAR_POOL_RANGE = 100;
constexpr uint32_t REALM_CHAR_POOL2_RANGE = 480;
constexpr float REALM_CHAR_POOL2_FRACTION = 0.75f;
constexpr float REALM_CHAR_POOL_RATE = 0.01f;
// The map in world units and the explored-map grid laid over it.
constexpr float REALM_CHAR_MAP_X0 = -8192, REALM_CHAR_MAP_Y0 = -8192;
constexpr float REALM_CHAR_MAP_X1 = 8192, REALM_CHAR_MAP_Y1 = 8192;
constexpr uint32_t REALM_CHAR_EXPLORED_CELLS = 64;   // in x and in y
constexpr float REALM_CHAR_START_X = -1500, REALM_CHAR_START_Y = 1200;
constexpr float REALM_CHAR_SECOND_START_X = -1300, REALM_CHAR_SECOND_START_Y = 1450;
// Walking speed in units a second, and what a report may stray beyond it (timing of the ends).
constexpr float REALM_CHAR_SPEED = 288;
constexpr float REALM_CHAR_MOVE_SLACK = 32;
constexpr uint32_t REALM_CHAR_CHAT_CHANNEL = 0;
constexpr uint32_t REALM_CHAR_WHISPER_CHANNEL = 14;
// The hint a character entering the map is given: its id, its text and how long it shows.
constexpr uint32_t REALM_CHAR_HINT_ID = 1;
constexpr uint32_t REALM_CHAR_HINT_TEXT = 99900;
constexpr uint32_t REALM_CHAR_HINT_SECONDS = 12;
constexpr uint64_t REALM_CHAR_HINT_DELAY_MS = 2000;
constexpr uint32_t REALM_CHAR_NAME_CHARS = 20;
// How far a skill that takes a target reaches: across the fight by the plateau's corner.
constexpr float REALM_CHAR_SKILL_RANGE = 2500;

// What the server's copy says of the character; a snapshot.
struct RealmCharState {
    float x = 0, y = 0;
    uint32_t plane = 0;
    float facing = 0;
    float pool0 = 0;   // at the time of the snapshot
    uint32_t points = 0;
    std::vector<uint32_t> ranks;   // per attribute row, 0 for those the professions do not hold
    std::vector<uint32_t> bar;     // skill ids of the slots
    uint32_t refused = 0;          // client messages refused so far
    uint32_t handled = 0;          // client messages handled so far, refused ones too
    uint32_t votes = 0;            // votes logged so far
    uint32_t hits = 0;             // the players' skills cast at the wanderer so far
};

// The skills of a profession's bar: the fight's projectile skill first, then the profession's
// first skills that recharge, cost no adrenaline and little energy.
std::vector<uint32_t> RealmCharBarSkills(uint32_t profession);
// Whether a body may play the profession: one of the professions, not "none".
bool RealmCharProfessionPlays(uint32_t profession);

// The coded texts the realm sends: a text id with a plain text as its literal parameter, and a
// text id alone. Any thread.
std::u16string RealmCharCodedLiteral(const std::u16string& text);
std::u16string RealmCharCodedId(uint32_t stringId);
// Sends a coded text as a line of the map's chat from the named sender.
void RealmCharSendLine(CGcChannelConn& conn, const std::u16string& coded,
                       const std::u16string& name);
// A player's chat line as the realm relays it: the sender's name, then the text.
std::u16string RealmCharCodedChatLine(const std::u16string& name, const std::u16string& text);
std::u16string RealmCharGreeting(const std::u16string& name);

class CRealmCharacter {
public:
    // Answers the character commands on this game server; before it starts.
    explicit CRealmCharacter(CGcChannelServer& server);
    ~CRealmCharacter();
    CRealmCharacter(const CRealmCharacter&) = delete;
    CRealmCharacter& operator=(const CRealmCharacter&) = delete;

    // The milliseconds the copy walks and recharges by (a steady clock unless set); Tick sends the
    // recharge ends that are due by it (the server's own thread does so on the steady clock).
    void SetClock(std::function<uint64_t()> clock);
    void Tick();

    // The body of a character made on the realm (its 16-byte id, its name, its packed look and
    // what it wears by its summary, RealmSummaryWorld), made with a player and agent of its own at
    // the start point and the sheet of the look's profession on the first call, the same body
    // (standing where it left, dressed as it was) on later ones: the character Enter, Place and
    // State take. REALM_CHAR_NONE (logged) when the look names no profession a body plays, or the
    // realm has no room for another body.
    uint32_t Made(const uint8_t id[16], const std::u16string& name, uint32_t appearance,
                  std::vector<RealmWornPiece> outfit = {});
    // Sends a character (0, REALM_CHAR_SECOND or one Made returned) to a connection, which then
    // hears the map's chat and may command it. A connection that held the character before is
    // dropped.
    void Enter(CGcChannelConn& conn, uint32_t character = 0);
    // The connection's client was told that it controls its character: the arrival hint follows
    // REALM_CHAR_HINT_DELAY_MS later. The client makes its game view once its agents have taken
    // the control event, which comes a frame after the message; a hint before it has no view to
    // show it.
    void Arrived(CGcChannelConn& conn);
    // Where the character stands and faces (radians from the x axis) when it next enters, as if
    // it had walked there; for a test's start or a place kept from an earlier run, while no
    // connection plays it.
    void Place(float x, float y, float facing, uint32_t character = 0, uint32_t plane = 0);
    // What character select shows of the character, from the summary the accounts keep: the world
    // tells the same level, second profession, chapter and PvP mark on its next entry, so that the
    // summary the client makes of them again matches.
    void Describe(uint32_t character, uint32_t level, uint32_t secondary, uint32_t chapter,
                  bool pvp);
    // Runs each time a character leaves the world (a leave, a connection that ends, a newer
    // connection that takes it over) with where it stands; under the character's lock, on the
    // thread that saw it go: it must not call the character.
    using FLeft =
        std::function<void(uint32_t character, float x, float y, uint32_t plane, float facing)>;
    void OnLeft(FLeft left);
    RealmCharState State(uint32_t character = 0) const;
    // The character's player and agent ids; a made character's follow from its index.
    static uint32_t PlayerOf(uint32_t character);
    static uint32_t AgentOf(uint32_t character);
    // A connection that went (closed at either end) leaves the character's world.
    void Gone(CGcChannelConn& conn);
    // The agent world's latest time told to the connections, and where the wanderer stood at a
    // time of that world.
    uint32_t AgentTime() const;
    RealmAgentPoint WandererAt(uint32_t time) const;
    // Whether the world plays its fight (it does unless a test wants the wanderer alone); before
    // the first connection enters.
    void SetScene(bool enabled);
    // Whether the player records name the players' profession and sex, which dresses them in
    // their profession's model (its rows, its footsteps): on unless a test turns it off; off,
    // players keep the placeholder body. Before the first connection enters.
    void SetAppearances(bool sent);
    // Whether an entering character is told its items (tools/realm/RealmItems.h) and holds the
    // sword in its hand; the item and trade commands are answered either way, from the copies of
    // the characters that were told theirs. On unless a test turns it off; before the first
    // connection enters.
    void SetItems(bool told);
    // The realm's copy of a character's items.
    RealmItemsState Items(uint32_t character = 0) const;
    // Keeps the characters' items in the folder (CRealmItems::SetFolder); before the first
    // connection enters.
    bool SetItemsFolder(const std::string& folder);
    // The realm's guilds, which each entering character hears of.
    CRealmGuild& Guilds() { return m_guild; }
    // The connection's client knows the mission client's messages (it came by the realm's entry):
    // its character's party and the map's others are told as teams (tools/realm/RealmTeams.h),
    // and the realm's tournaments (tools/realm/RealmTourney.h).
    void EnterContests(CGcChannelConn& conn);
    // The realm's tournaments, which a party's battle enters.
    CRealmTourney& Tourney() { return m_tourney; }
    // The party of a character's player (tools/realm/RealmParty.h).
    RealmPartyState Party(uint32_t character = 0) const;
    // How a party's map entry redirects its members (none: it is refused).
    void SetRedirect(CRealmParty::FRedirect redirect);

private:
    struct Slot {
        uint32_t skill = 0;
        uint64_t readyAt = 0;   // the clock's ms; 0 when ready
        bool ending = false;    // a recharge whose end is still to be sent
    };

    // A character in the world, or out of it (no connection) where it stood when it left.
    struct Body {
        uint32_t player = 0, agent = 0;
        std::u16string name;
        uint32_t appearance = 0;              // packed, as the player record carries it
        std::vector<RealmWornPiece> outfit;   // what it wears, held pieces too
        // The character sheet, of the look's profession: pool 0 as a fraction of its range at
        // poolTime, the attribute points and ranks, the bar.
        uint32_t profession = 0;
        float pool0 = 1.0f;
        uint64_t poolTime = 0;
        uint32_t points = REALM_CHAR_POINTS;
        std::vector<uint32_t> ranks;
        std::vector<Slot> bar;
        uint8_t id[16] = {};   // a made character's; zeros for the account's own
        // What its summary says, told on entry.
        uint32_t level = 0, secondary = REALM_CHAR_SECOND_PROFESSION, chapter = 0;
        bool pvp = false;
        float x = 0, y = 0;   // where the walk stood at walkTime
        uint32_t plane = 0;
        float facing = 0;
        uint64_t moveTime = 0;   // the clock's ms up to which the character's moves are spent
        // The turning points of the walk still to go, its goal last; empty while it stands.
        std::vector<RealmAgentPoint> path;
        uint64_t walkTime = 0;
        size_t told = 0;   // the path's points the agent world was told to walk to
        CGcChannelConn* conn = nullptr;
        uint64_t hintAt = 0;   // the clock's ms at which the arrival hint is due; 0 for none
    };

    void OnMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    void OnItemMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    void OnPartyMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    void Refuse(const char* operation, const char* reason);
    void Correct(Body& body, const char* reason);
    uint64_t Now() const;
    Body* BodyOf(const CGcChannelConn& conn);
    void OnMove(Body& body, const GcClientMessage& msg);
    void OnTurn(Body& body, const GcClientMessage& msg);
    void OnSkill(Body& body, const GcClientMessage& msg);
    const char* TargetRefusal(Body& body, uint32_t target, uint64_t now);
    void OnAttribute(Body& body, const GcClientMessage& msg);
    void OnChat(Body& body, const GcClientMessage& msg);
    void OnVote(const Body& body, const GcClientMessage& msg);
    void OnLeave(CGcChannelConn& conn);
    bool MarkAround(const Body& body);
    void MarkExplored(const Body& body);
    static void StartSheet(Body& body);
    static float Pool0(const Body& body, uint64_t now);
    // Where the copy stands at `now` on its walk, how many milliseconds of the walk that took and
    // how many of the walk's points it passed; the walk's own state moves on in Walk.
    void WalkedTo(const Body& body, uint64_t now, float* x, float* y, uint64_t* walkedMs,
                  size_t* passed) const;
    void Walk(Body& body, uint64_t now);
    // The agent world hears of each turning point the walks reached since.
    void TellWalks(uint64_t now);
    void TellGate(uint64_t now);
    RealmAgentMover Mover(const Body& body, uint64_t now) const;
    void SendPlayer(CGcChannelConn& conn, const Body& body) const;
    // The items the body wears and its agent's equipment showing them; with the items told, the
    // sword in its hand, and the body's own connection already knows the items.
    void SendOutfit(CGcChannelConn& conn, const Body& body) const;
    static void SendAttribute(CGcChannelConn& conn, const Body& body, uint32_t attribute);
    void TimerLoop();
    void SendDue(uint64_t now);
    void RunDue(uint64_t now);

    // The server keeps its handlers until it goes, which may be after the character: they reach
    // the character through this, emptied when it goes.
    struct Link {
        std::mutex lock;
        CRealmCharacter* character = nullptr;
    };
    std::shared_ptr<Link> m_link;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<uint64_t()> m_clock;
    bool m_appearances = true;
    std::vector<Body> m_bodies;
    FLeft m_left;
    std::vector<uint32_t> m_explored;   // REALM_CHAR_EXPLORED_CELLS squared bits
    uint32_t m_refused = 0;
    uint32_t m_votes = 0;
    uint32_t m_handled = 0;
    uint32_t m_hits = 0;
    CRealmAgentWorld m_agents;
    CRealmScene m_scene;
    CRealmGate m_gate;
    CRealmRound m_round;
    CRealmTeams m_teams;
    CRealmTourney m_tourney;
    CRealmItems m_items;
    CRealmGuild m_guild;
    CRealmParty m_party;
    bool m_itemsTold = true;
    bool m_stopping = false;
    std::thread m_timer;
};
