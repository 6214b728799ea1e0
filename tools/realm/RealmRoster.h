// tools/realm/RealmRoster.h: the characters players created on the realm: name, id and summary
// each, beside the account's two characters, which keep their names. The game server adds a
// character once its name passed the rules and no other character of the realm has it, owned by
// the account its creation connection named; the authentication server lists each account's
// characters at its logins and stores the summaries the clients upload. With a folder the roster
// lives in its file ("characters.bin") and survives the realm; a file that does not read back whole
// is set aside and the roster starts empty. Any thread; the roster locks itself.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qv/net/cli/tests/support/GcTestAuthServer.h"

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

// The account id (a login's, as game connections name it) that owns a character; zeros: the realm's
// own account.
using RealmRosterOwner = std::array<uint8_t, 16>;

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
    std::vector<GcTestCharacter> Characters() const;
    // The characters an account owns, and the accounts that own any.
    std::vector<GcTestCharacter> CharactersOf(const RealmRosterOwner& owner) const;
    std::vector<RealmRosterOwner> Owners() const;
    // The rule check alone: 0, 27, 28 or 30.
    static uint32_t CheckName(const std::u16string& name);

private:
    bool Taken(const std::u16string& name) const;
    void Save() const;
    void Changed();

    mutable std::mutex m_lock;
    std::vector<std::u16string> m_fixed;
    std::vector<GcTestCharacter> m_characters;
    std::vector<RealmRosterOwner> m_owners;   // beside m_characters
    std::string m_file;
    std::function<void()> m_changed;
};
