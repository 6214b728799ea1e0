// The realm's account servers: the test servers with the realm's account as their script.
#include "tools/realm/RealmAccounts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/rtl/Array.h"
#include "base/rtl/Log.h"
#include "qv/const/CharData.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/const/Const.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/srv/GcAuthServer.h"
#include "tools/realm/RealmGameServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmAccountBook.h"
#include "tools/realm/RealmFriends.h"
#include "tools/realm/RealmRoster.h"
#include "tools/realm/RealmStore.h"

namespace {

constexpr uint32_t REALM_CHALLENGE = 0x5eed;
constexpr uint32_t REALM_CHAPTER = 1;
constexpr uint32_t REALM_TAG = 0x6E657762;   // the tag of a character no game has set yet
constexpr uint32_t REALM_SLOT_PRODUCT = 1;   // the store product that buys character slots
constexpr uint32_t REALM_EXTRA_SLOTS = 2;
// The bit of the account's first access mask that owns chapter 1.
constexpr uint64_t REALM_ACCESS_CHAPTER_1 = 0x1;

// The first map of the chapter that keeps a character's place (no 0x400 flag).
uint32_t RealmFirstMap() {
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        const ConstMissionClientData* row = ConstMissionGetClientData(map);
        if (row->chapter == REALM_CHAPTER && !(row->flags & 0x400))
            return map;
    }
    return 0;
}

std::vector<uint8_t> RealmPack(const CharSummaryData& data) {
    TArray<uint8_t> packed;
    MissionCliCharSummaryPack(data, &packed);
    return std::vector<uint8_t>(packed.begin(), packed.end());
}

CharSummaryData RealmSummary(uint32_t profession, uint32_t sex, uint32_t level) {
    CharSummaryData data = {};
    data.word0 = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
                 CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex) |
                 CharDataAppearancePack(CHAR_APPEARANCE_FACE, 2) |
                 CharDataAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, 3) |
                 CharDataAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, 1) |
                 CharDataAppearancePack(CHAR_APPEARANCE_SKIN_COLOR, 4) |
                 CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, 8);
    data.nibble1 = REALM_CHAPTER;
    data.bits5 = level;
    data.word32 = REALM_TAG;
    data.flagB = 1;
    return data;
}

void RealmWearStarterOutfit(uint32_t profession, uint32_t firstDye, CharSummaryData* data) {
    for (const RealmWornPiece& piece : RealmStarterOutfit(profession, firstDye)) {
        data->compositeId[data->componentCount] = piece.file;
        data->color[data->componentCount] = piece.dye;
        data->extra[data->componentCount] = REALM_SUMMARY_DYED;
        ++data->componentCount;
    }
}

// The worn starter type and the first chapter whose starter outfit of the profession holds file.
bool RealmWornStarterOf(uint32_t profession, uint32_t file, uint32_t* type, uint32_t* chapter) {
    for (*chapter = 1; *chapter <= MISSION_CHAPTER_COUNT; ++*chapter)
        for (*type = 0; *type < ITEM_STARTER_TYPES; ++*type)
            if (*type != REALM_STARTER_HELD_TYPE &&
                ConstItemGetStarterItem(*chapter, profession, *type, nullptr) == file)
                return true;
    return false;
}

}   // namespace

std::vector<RealmWornPiece> RealmStarterOutfit(uint32_t profession, uint32_t firstDye) {
    std::vector<RealmWornPiece> pieces;
    for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type) {
        const uint32_t file = ConstItemGetStarterItem(REALM_CHAPTER, profession, type, nullptr);
        if (type != REALM_STARTER_HELD_TYPE && file && file <= 0xFFFF)
            pieces.push_back({type, file, firstDye + type});
    }
    return pieces;
}

std::vector<RealmWornPiece> RealmStarterWorld(uint32_t profession, uint32_t firstDye) {
    std::vector<RealmWornPiece> pieces = RealmStarterOutfit(profession, firstDye);
    if (const uint32_t held =
            ConstItemGetStarterItem(REALM_CHAPTER, profession, REALM_STARTER_HELD_TYPE, nullptr))
        pieces.push_back({REALM_STARTER_HELD_TYPE, held, firstDye + REALM_STARTER_HELD_TYPE});
    return pieces;
}

std::vector<RealmWornPiece> RealmSummaryWorld(const CharSummaryData& data) {
    const uint32_t profession = CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, data.word0);
    std::vector<RealmWornPiece> pieces;
    if (profession >= CHAR_PROFESSIONS)
        return pieces;
    uint32_t heldChapter = 0;
    const uint32_t count = std::min<uint32_t>(data.componentCount, std::size(data.compositeId));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t file = data.compositeId[i], dye = data.color[i];
        uint32_t type = 0, chapter = 0;
        const bool starter = file && RealmWornStarterOf(profession, file, &type, &chapter);
        const bool twice = std::any_of(pieces.begin(), pieces.end(), [&](const RealmWornPiece& p) {
            return p.starterType == type;
        });
        if (!starter || dye >= ITEM_COLORS || twice) {
            LogMsg(2, "RealmAccounts: a summary's piece %u dyed %u is no starter piece it wears",
                   file, dye);
            continue;
        }
        if (!heldChapter)
            heldChapter = chapter;
        pieces.push_back({type, file, dye});
    }
    if (heldChapter)
        if (const uint32_t held =
                ConstItemGetStarterItem(heldChapter, profession, REALM_STARTER_HELD_TYPE, nullptr))
            pieces.push_back({REALM_STARTER_HELD_TYPE, held, 0});
    return pieces;
}

void RealmAccountIdOf(uint8_t id[16]) {
    static const char s_account[] = "QvRealmAccount";
    memset(id, 0, 16);
    memcpy(id, s_account, sizeof(s_account) - 1);
}

void RealmCharacterIdOf(uint32_t character, uint8_t id[16]) {
    static const char s_stem[] = "QvRealmChar";
    memset(id, 0, 16);
    memcpy(id, s_stem, sizeof(s_stem) - 1);
    id[15] = character == REALM_CHAR_SECOND ? 2 : 1;
}

uint32_t RealmCharacterOfId(const uint8_t id[16]) {
    for (uint32_t character : {0u, REALM_CHAR_SECOND}) {
        uint8_t own[16];
        RealmCharacterIdOf(character, own);
        if (!memcmp(id, own, sizeof own))
            return character;
    }
    return REALM_CHAR_NONE;
}

std::vector<uint8_t> RealmRoleSummary() {
    const uint32_t profession = 2;
    CharSummaryData data = RealmSummary(profession, 1, 12);
    data.word16 = RealmFirstMap();
    data.nibble4 = 5;
    RealmWearStarterOutfit(profession, REALM_ROLE_FIRST_DYE, &data);
    return RealmPack(data);
}

std::vector<uint8_t> RealmPvpSummary() {
    const uint32_t profession = 6;
    CharSummaryData data = RealmSummary(profession, 0, 20);
    data.flagA = 1;
    data.nibble1 = 0;   // a PvP character belongs to no chapter
    RealmWearStarterOutfit(profession, REALM_PVP_FIRST_DYE, &data);
    return RealmPack(data);
}

void RealmAccountsRegisterChannels() {
    GcServerRegisterChannels();
}

struct CRealmAccounts::Impl {
    CGcAuthServer auth;
    CRealmFriends friends{auth, {REALM_ROLE_CHARACTER, REALM_PVP_CHARACTER}};
    CRealmAccountBook book{auth, REALM_CHALLENGE};
    CRealmStore store{auth, book};
    CRealmGameServer game;
    CRealmCharacter character{game};   // before the game server goes
    CRealmEntry entry{game, character};
    CRealmRoster roster{{REALM_ROLE_CHARACTER, REALM_PVP_CHARACTER}};
    CRealmCreation creation{game, roster};
    std::mutex loginLock;
    // The ids of the made characters' bodies, by body, and the bodies placed where the roster
    // keeps them.
    std::mutex bodyLock;
    std::map<uint32_t, std::array<uint8_t, 16>> madeIds;

    // Every account's logins list the characters it made; the realm's account's its own two
    // first, then those it made (the roster's older characters name no account: they are its).
    void ListCharacters() {
        std::lock_guard<std::mutex> hold(loginLock);
        std::vector<GcServerCharacter> listed = roster.Own();
        RealmRosterOwner realm;
        RealmAccountIdOf(realm.data());
        for (const RealmRosterOwner& owner : {RealmRosterOwner{}, realm})
            for (const GcServerCharacter& made : roster.CharactersOf(owner))
                listed.push_back(made);
        book.SetCharacters(REALM_ACCOUNT_NAME, listed);
        for (const RealmRosterOwner& owner : roster.Owners())
            if (owner != realm && owner != RealmRosterOwner{})
                book.SetCharactersOf(owner.data(), roster.CharactersOf(owner));
    }

    // The character a game connection plays: one its account lists, by the id the prologue
    // names; the account's own two take their bodies, a made one its own with the look its
    // summary keeps.
    uint32_t CharacterOf(const RealmGameHello& hello, std::u16string* name) {
        std::vector<GcServerCharacter> listed;
        if (!book.CharactersOf(hello.accountId, &listed))
            return REALM_CHAR_NONE;
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& c) {
            return !memcmp(c.id, hello.characterId, sizeof c.id);
        });
        if (found == listed.end())
            return REALM_CHAR_NONE;
        *name = found->name;
        CharSummaryData data = {};
        const bool read = MissionCliCharSummaryUnpack(uint32_t(found->summary.size()),
                                                      found->summary.data(), &data);
        uint32_t played = RealmCharacterOfId(found->id);
        if (played == REALM_CHAR_NONE) {
            played = character.Made(found->id, found->name, read ? data.word0 : 0,
                                    read ? RealmSummaryWorld(data) : std::vector<RealmWornPiece>{});
            if (played == REALM_CHAR_NONE)
                return played;
            bool first = false;
            {
                std::lock_guard<std::mutex> hold(bodyLock);
                std::array<uint8_t, 16> id;
                memcpy(id.data(), found->id, id.size());
                first = madeIds.emplace(played, id).second;
            }
            if (first)
                PlaceKept(played, found->id);
        }
        if (read)
            character.Describe(played, data.bits5, data.nibble4, data.nibble1, data.flagA != 0);
        return played;
    }

    // A body stands where the roster keeps its character when that is on this map.
    void PlaceKept(uint32_t body, const uint8_t id[16]) {
        RealmRosterPlace place;
        if (roster.PlaceOf(id, &place) && place.map == REALM_ENTRY_MAP)
            character.Place(place.x, place.y, place.facing, body, place.plane);
    }

    // Where a character left the world goes to the roster (runs under the character's lock).
    void OnLeft(uint32_t body, float x, float y, uint32_t plane, float facing) {
        uint8_t id[16];
        if (body < REALM_CHARACTERS) {
            RealmCharacterIdOf(body, id);
        } else {
            std::lock_guard<std::mutex> hold(bodyLock);
            const auto found = madeIds.find(body);
            if (found == madeIds.end())
                return;
            memcpy(id, found->second.data(), sizeof id);
        }
        if (!roster.Left(id, {REALM_ENTRY_MAP, x, y, plane, facing}))
            LogMsg(2, "RealmAccounts: a character the roster does not know left the world");
    }

    // A summary the client uploads for a character its account made is kept with it; the look
    // stays the one its creation chose.
    void OnSummary(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t bytes = GcRecordWord(msg, 48);
        if (bytes > REALM_ROSTER_SUMMARY_MAX)
            return;
        const std::u16string name = GcRecordText(msg, 8, 20);
        const std::vector<uint8_t> summary = GcRecordBytes(msg, 52, bytes);
        RealmRosterOwner owner;
        std::vector<GcServerCharacter> listed;
        if (!book.AccountOf(conn, owner.data()) || !book.CharactersOf(owner.data(), &listed))
            return;
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const auto& c) { return c.name == name; });
        if (found == listed.end() || RealmCharacterOfId(found->id) != REALM_CHAR_NONE) {
            LogMsg(2, "RealmAccounts: a summary of no character the account made refused");
            return;
        }
        // What character select shows of it beside the place is the realm's: a summary that
        // changes the look, the level, the second profession, the chapter or the PvP mark is
        // refused, so that a client's reading of the world cannot wear it down.
        CharSummaryData kept = {}, given = {};
        if (MissionCliCharSummaryUnpack(uint32_t(found->summary.size()), found->summary.data(),
                                        &kept) &&
            (!MissionCliCharSummaryUnpack(bytes, summary.data(), &given) ||
             given.word0 != kept.word0 || given.bits5 != kept.bits5 ||
             given.nibble4 != kept.nibble4 || given.nibble1 != kept.nibble1 ||
             given.flagA != kept.flagA)) {
            LogMsg(2, "RealmAccounts: a summary with another look or standing refused");
            return;
        }
        (void)roster.SetSummary(name, summary);
    }
};

CRealmAccounts::CRealmAccounts() : m_impl(new Impl) {
    m_impl->entry.SetCreation(&m_impl->creation);
    Impl* im = m_impl;
    im->roster.OnChange([im] { im->ListCharacters(); });
    im->character.OnLeft([im](uint32_t body, float x, float y, uint32_t plane, float facing) {
        im->OnLeft(body, x, y, plane, facing);
    });
    im->auth.OnMessage(
        GC_AUTH_CMD_CHARACTER_SUMMARY,
        [im](CGcChannelConn& conn, const GcClientMessage& msg) { im->OnSummary(conn, msg); });
}

bool CRealmAccounts::SetFolder(const std::string& folder) {
    const bool data = m_impl->book.SetFolder(folder);
    const bool guilds = m_impl->character.Guilds().SetFolder(folder);
    const bool items = m_impl->character.SetItemsFolder(folder);
    const bool read = m_impl->roster.SetFolder(folder) && guilds && data && items;
    for (uint32_t own = 0; own < REALM_CHARACTERS; ++own) {
        uint8_t id[16];
        RealmCharacterIdOf(own, id);
        m_impl->PlaceKept(own, id);
    }
    m_impl->ListCharacters();
    return read;
}

std::vector<GcServerCharacter> CRealmAccounts::CreatedCharacters() const {
    return m_impl->roster.Characters();
}

CRealmAccounts::~CRealmAccounts() {
    // The game server's connections end first: their last hooks reach the creation sessions and
    // the roster, which go before the server does.
    m_impl->game.Stop();
    delete m_impl;
}

bool CRealmAccounts::Start(uint16_t authPort, uint16_t gamePort) {
    Impl& im = *m_impl;
    if (!im.game.Start(gamePort, REALM_GAME_ADDRESS))
        return false;
    GcLoginScript login;
    login.territory = REALM_TERRITORY;
    login.value = uint8_t(REALM_EULA_VERSION);
    // The account owns the first chapter, and so the skills of no chapter, which the character
    // client lets a player use only with some chapter owned.
    login.maskA = REALM_ACCESS_CHAPTER_1;
    RealmAccountIdOf(login.accountId);
    // Two character slots beyond the two every account has: room to create characters.
    login.products = {REALM_EXTRA_SLOTS << 16 | REALM_SLOT_PRODUCT};
    login.characters.resize(2);
    login.characters[0].name = REALM_ROLE_CHARACTER;
    RealmCharacterIdOf(0, login.characters[0].id);
    login.characters[0].summary = RealmRoleSummary();
    login.characters[1].name = REALM_PVP_CHARACTER;
    RealmCharacterIdOf(REALM_CHAR_SECOND, login.characters[1].id);
    login.characters[1].summary = RealmPvpSummary();
    im.roster.SetOwn(login.characters);
    im.book.Add(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD, login, im.friends.LoginHandler());
    im.book.AddBillingLogin(REALM_ACCOUNT_NAME, REALM_STORE_PASSWORD);
    im.ListCharacters();
    im.auth.SetHello(REALM_CHALLENGE, REALM_TERRITORY);
    ExeAddr game = GcLoopback(im.game.Port());
    game.address = htonl(REALM_GAME_ADDRESS);   // first octet lowest in memory
    im.auth.SetMapServer(game, RealmEntryGameType(), REALM_ENTRY_MAP, REALM_ENTRY_MANIFEST_VALUE);
    im.entry.SetAddress(game);   // travel stays on this server: it runs the realm's one map
    im.entry.SetCharacters([&im](const RealmGameHello& hello, std::u16string* name) {
        return im.CharacterOf(hello, name);
    });
    // Every map runs three districts of language 0 and one of language 2.
    im.auth.SetDistrictCounts({{0, 3}, {2, 1}});
    return im.auth.Start(authPort);
}

uint16_t CRealmAccounts::AuthPort() const {
    return m_impl->auth.Port();
}

uint16_t CRealmAccounts::GamePort() const {
    return m_impl->game.Port();
}

CRealmCharacter& CRealmAccounts::Character() {
    return m_impl->character;
}

const CRealmFriends& CRealmAccounts::Friends() const {
    return m_impl->friends;
}

const CRealmAccountBook& CRealmAccounts::Book() const {
    return m_impl->book;
}

CRealmStore& CRealmAccounts::Store() {
    return m_impl->store;
}

void CRealmAccounts::SetMapManifest(std::vector<uint32_t> baseIds) {
    m_impl->entry.SetManifest(std::move(baseIds));
}

uint32_t CRealmAccounts::GameConnections() const {
    return m_impl->game.ConnectionCount();
}

uint32_t CRealmAccounts::GameMessages(uint32_t id) const {
    return uint32_t(m_impl->game.Messages(id).size());
}

uint32_t CRealmAccounts::Entered() const {
    return m_impl->entry.Entered();
}

RealmManifestSeen CRealmAccounts::Manifests() const {
    return m_impl->entry.Manifests();
}
