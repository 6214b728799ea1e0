// tools/realm/RealmRoster.h: the characters players created on the realm: name, id and summary
// each, beside the account's two characters, which keep their names. The game server adds a
// character once its name passed the rules and no other character of the realm has it, owned by
// the account its creation connection named; the authentication server lists each account's
// characters at its logins and stores the summaries the clients upload. It also keeps where each
// character, made or the account's own, stood when it last left the world, and the summary of the
// account's own characters with the map they left. With a folder the roster lives in its file
// ("characters.bin") and survives the realm: each change is written to a new file that replaces
// the old one only once it is on the disk, so a realm stopped at any moment keeps what was stored.
// A file that does not read back whole (one an older realm left half-written) is set aside, and the
// characters it holds whole before the damage are kept. Any thread; the roster locks itself.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qv/net/srv/GcAuthServer.h"

constexpr uint32_t REALM_ROSTER_NAME_CHARS = 20;   // with the terminator
constexpr uint32_t REALM_ROSTER_SUMMARY_MAX = 64;
constexpr uint32_t REALM_ROSTER_MAX = 64;   // characters the realm keeps at most

// Codes of the game server's refusal (s2c 393).
enum : uint32_t {
    REALM_CODE_NAME_TAKEN = 25,
    REALM_CODE_NAME_INCOMPLETE = 27,
    REALM_CODE_NAME_INVALID = 28,
    REALM_CODE_NAME_TOO_LONG = 30,
    REALM_CODE_REALM_FULL = 1299,
};

// Writes a whole file durably: a file beside it, on the disk before it replaces the old one, and
// the folder's entry on the disk after, so a realm stopped at any moment leaves either file whole.
// False when any step failed (the old file then stands).
[[nodiscard]] bool RealmWriteDurably(const std::string& path, const std::vector<uint8_t>& bytes);

// Names compare without the case of their ASCII letters.
std::u16string RealmLowerAscii(const std::u16string& text);

// Little-endian words and bytes of a realm file, read with their bounds checked: false once the
// file ends before them.
class CRealmFileReader {
public:
    explicit CRealmFileReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool U32(uint32_t* value);
    bool Bytes(void* out, size_t count);
    // A text of fewer than slotChars characters: its count, then its characters.
    bool Text(std::u16string* text, uint32_t slotChars);
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};
void RealmPutU32(std::vector<uint8_t>& out, uint32_t value);
void RealmPutText(std::vector<uint8_t>& out, const std::u16string& text);
// A whole file of at most `most` bytes; false when it cannot be opened.
bool RealmReadFile(const std::string& path, size_t most, std::vector<uint8_t>* bytes);

// The account id (a login's, as game connections name it) that owns a character; zeros: the realm's
// own account.
using RealmRosterOwner = std::array<uint8_t, 16>;

// Where a character stood when it last left the world: its map (0: none kept yet), its place, the
// plane of the ground it stood on and its facing (radians from the x axis).
struct RealmRosterPlace {
    uint32_t map = 0;
    float x = 0, y = 0;
    uint32_t plane = 0;
    float facing = 0;
    bool operator==(const RealmRosterPlace&) const = default;
};

class CRealmRoster {
public:
    // names: the account's own characters, which no new character may take.
    explicit CRealmRoster(std::vector<std::u16string> names);
    // Reads the folder's roster and keeps it there from now on; false when the file exists and
    // cannot be read (the roster starts empty then). Before the servers start.
    bool SetFolder(const std::string& folder);
    // Runs after every change, outside the lock.
    void OnChange(std::function<void()> changed);

    // 0 and the new character's id for a name the rules and the realm allow; else the refusal.
    uint32_t Create(const std::u16string& name, const std::vector<uint8_t>& summary, uint8_t id[16],
                    const RealmRosterOwner& owner = {});
    // Stores an uploaded summary of a created character; false for another name or a summary
    // too long.
    bool SetSummary(const std::u16string& name, const std::vector<uint8_t>& summary);
    std::vector<GcServerCharacter> Characters() const;
    // The characters an account owns, and the accounts that own any.
    std::vector<GcServerCharacter> CharactersOf(const RealmRosterOwner& owner) const;
    std::vector<RealmRosterOwner> Owners() const;
    // The account's own characters (name, id and first summary each), which the roster keeps a
    // place and a summary for once they leave the world; before the servers start.
    void SetOwn(std::vector<GcServerCharacter> own);
    // The account's own characters, each with the summary kept for it.
    std::vector<GcServerCharacter> Own() const;
    // A character (made or the account's own, by id) left the world on the map at the place: both
    // are kept, the map in its summary too. False for an id the roster does not know.
    bool Left(const uint8_t id[16], const RealmRosterPlace& place);
    // Where the character last left the world; false while nothing is kept.
    bool PlaceOf(const uint8_t id[16], RealmRosterPlace* place) const;
    // The rule check alone: 0, 27, 28 or 30.
    static uint32_t CheckName(const std::u16string& name);

private:
    bool Taken(const std::u16string& name) const;
    void Save() const;
    void Changed();

    mutable std::mutex m_lock;
    std::vector<std::u16string> m_fixed;
    std::vector<GcServerCharacter> m_characters;
    std::vector<RealmRosterOwner> m_owners;   // beside m_characters
    std::vector<RealmRosterPlace> m_places;   // beside m_characters
    // The account's own characters as given, and those the file keeps (by id: summary and place).
    std::vector<GcServerCharacter> m_ownGiven;
    struct OwnKept {
        GcServerCharacter character;   // the id and the summary
        RealmRosterPlace place;
    };
    std::vector<OwnKept> m_ownKept;
    std::string m_file;
    std::function<void()> m_changed;
};
