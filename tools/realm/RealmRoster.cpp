// The realm's roster of created characters. The file is the realm's own: a u32 mark, a u32 count,
// then per character a u32 name length (characters), the name (UTF-16), the 16-byte id, the
// 16-byte id of the account that owns it, a u32 summary length and the summary, all
// little-endian. A file without the mark is the older layout, which names no owners: its
// characters are the realm's own account's. It is read as untrusted: a count or length past its
// limit, or a file that ends early, refuses the whole file.
#include "tools/realm/RealmRoster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/rtl/Log.h"
#include "net/services/GmName.h"

namespace {

constexpr unsigned REALM_NAME_MODE_ENGLISH = 2;
constexpr char REALM_ROSTER_FILE[] = "characters.bin";

std::u16string Lower(const std::u16string& text) {
    std::u16string out = text;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return out;
}

class CReader {
public:
    explicit CReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool U32(uint32_t* value) {
        if (m_bytes.size() - m_at < 4)
            return false;
        *value = uint32_t(m_bytes[m_at]) | uint32_t(m_bytes[m_at + 1]) << 8 |
                 uint32_t(m_bytes[m_at + 2]) << 16 | uint32_t(m_bytes[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    bool Bytes(void* out, size_t count) {
        if (m_bytes.size() - m_at < count)
            return false;
        memcpy(out, m_bytes.data() + m_at, count);
        m_at += count;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The first word of a roster that names owners; the older layout begins with its count.
constexpr uint32_t REALM_ROSTER_MARK = 0x52525132;

bool ReadRoster(const std::string& path, std::vector<GcTestCharacter>* out,
                std::vector<RealmRosterOwner>* owners) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < (1u << 20))
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    CReader in(std::move(bytes));
    uint32_t count = 0;
    if (!in.U32(&count))
        return false;
    const bool owned = count == REALM_ROSTER_MARK;
    if ((owned && !in.U32(&count)) || count > REALM_ROSTER_MAX)
        return false;
    std::vector<GcTestCharacter> read;
    std::vector<RealmRosterOwner> readOwners(count);
    for (uint32_t i = 0; i < count; ++i) {
        GcTestCharacter character;
        uint32_t chars = 0, summaryBytes = 0;
        if (!in.U32(&chars) || chars == 0 || chars >= REALM_ROSTER_NAME_CHARS)
            return false;
        character.name.resize(chars);
        for (char16_t& c : character.name) {
            uint8_t pair[2];
            if (!in.Bytes(pair, 2))
                return false;
            c = char16_t(pair[0] | pair[1] << 8);
        }
        if (!in.Bytes(character.id, sizeof character.id) ||
            (owned && !in.Bytes(readOwners[i].data(), readOwners[i].size())) ||
            !in.U32(&summaryBytes) || summaryBytes > REALM_ROSTER_SUMMARY_MAX)
            return false;
        character.summary.resize(summaryBytes);
        if (!in.Bytes(character.summary.data(), summaryBytes))
            return false;
        read.push_back(std::move(character));
    }
    if (!in.AtEnd())
        return false;
    *out = std::move(read);
    *owners = std::move(readOwners);
    return true;
}

}   // namespace

CRealmRoster::CRealmRoster(std::vector<std::u16string> names) : m_fixed(std::move(names)) {}

bool CRealmRoster::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_file = (std::filesystem::path(folder) / REALM_ROSTER_FILE).string();
    m_characters.clear();
    m_owners.clear();
    std::error_code error;
    if (!std::filesystem::exists(m_file, error))
        return true;
    if (ReadRoster(m_file, &m_characters, &m_owners))
        return true;
    m_characters.clear();
    m_owners.clear();
    const std::string aside = m_file + ".bad";
    std::filesystem::rename(m_file, aside, error);
    LogMsg(2, "RealmRoster: %s does not read back; set aside as %s", m_file.c_str(), aside.c_str());
    return false;
}

void CRealmRoster::OnChange(std::function<void()> changed) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_changed = std::move(changed);
}

uint32_t CRealmRoster::CheckName(const std::u16string& name) {
    if (name.empty() || name.size() >= REALM_ROSTER_NAME_CHARS)
        return name.empty() ? REALM_CODE_NAME_INCOMPLETE : REALM_CODE_NAME_TOO_LONG;
    char16_t marked[REALM_ROSTER_NAME_CHARS * 2] = {};
    uint32_t failed = 0;
    unsigned vacant = 0;
    GmNameCheckCharacter(marked, name.c_str(), unsigned(std::size(marked)), REALM_NAME_MODE_ENGLISH,
                         &failed, &vacant);
    if (!failed)
        return 0;
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
        return REALM_CODE_NAME_TOO_LONG;
    if (failed & (NAME_RULE_FLAG_MINIMUM_CHARS | NAME_RULE_FLAG_WORDS))
        return REALM_CODE_NAME_INCOMPLETE;
    return REALM_CODE_NAME_INVALID;
}

bool CRealmRoster::Taken(const std::u16string& name) const {
    const std::u16string lower = Lower(name);
    for (const std::u16string& fixed : m_fixed)
        if (Lower(fixed) == lower)
            return true;
    for (const GcTestCharacter& character : m_characters)
        if (Lower(character.name) == lower)
            return true;
    return false;
}

uint32_t CRealmRoster::Create(const std::u16string& name, const std::vector<uint8_t>& summary,
                              uint8_t id[16], const RealmRosterOwner& owner) {
    if (const uint32_t code = CheckName(name))
        return code;
    if (summary.size() > REALM_ROSTER_SUMMARY_MAX)
        return REALM_CODE_REALM_FULL;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (Taken(name))
            return REALM_CODE_NAME_TAKEN;
        if (m_characters.size() >= REALM_ROSTER_MAX)
            return REALM_CODE_REALM_FULL;
        GcTestCharacter character;
        character.name = name;
        static const char s_stem[] = "QvRealmMade";
        memcpy(character.id, s_stem, sizeof(s_stem) - 1);
        const auto serial = uint32_t(m_characters.size() + 1);
        for (int i = 0; i < 4; ++i)
            character.id[12 + i] = uint8_t(serial >> (8 * i));
        character.summary = summary;
        memcpy(id, character.id, 16);
        m_characters.push_back(std::move(character));
        m_owners.push_back(owner);
        Save();
    }
    Changed();
    return 0;
}

bool CRealmRoster::SetSummary(const std::u16string& name, const std::vector<uint8_t>& summary) {
    if (summary.size() > REALM_ROSTER_SUMMARY_MAX)
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const std::u16string lower = Lower(name);
        auto found = std::find_if(m_characters.begin(), m_characters.end(),
                                  [&](const GcTestCharacter& c) { return Lower(c.name) == lower; });
        if (found == m_characters.end())
            return false;
        found->summary = summary;
        Save();
    }
    Changed();
    return true;
}

std::vector<GcTestCharacter> CRealmRoster::Characters() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_characters;
}

std::vector<GcTestCharacter> CRealmRoster::CharactersOf(const RealmRosterOwner& owner) const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<GcTestCharacter> owned;
    for (size_t i = 0; i < m_characters.size(); ++i)
        if (m_owners[i] == owner)
            owned.push_back(m_characters[i]);
    return owned;
}

std::vector<RealmRosterOwner> CRealmRoster::Owners() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<RealmRosterOwner> owners;
    for (const RealmRosterOwner& owner : m_owners)
        if (std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
    return owners;
}

void CRealmRoster::Save() const {
    if (m_file.empty())
        return;
    std::vector<uint8_t> out;
    PutU32(out, REALM_ROSTER_MARK);
    PutU32(out, uint32_t(m_characters.size()));
    for (size_t i = 0; i < m_characters.size(); ++i) {
        const GcTestCharacter& character = m_characters[i];
        PutU32(out, uint32_t(character.name.size()));
        for (char16_t c : character.name) {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
        }
        out.insert(out.end(), character.id, character.id + 16);
        out.insert(out.end(), m_owners[i].begin(), m_owners[i].end());
        PutU32(out, uint32_t(character.summary.size()));
        out.insert(out.end(), character.summary.begin(), character.summary.end());
    }
    // Written beside and renamed over, so that a realm stopped half-way keeps the old roster.
    const std::string temp = m_file + ".new";
    FILE* file = fopen(temp.c_str(), "wb");
    if (!file) {
        LogMsg(2, "RealmRoster: cannot write %s", temp.c_str());
        return;
    }
    const bool written = fwrite(out.data(), 1, out.size(), file) == out.size();
    if (fclose(file) != 0 || !written) {
        LogMsg(2, "RealmRoster: cannot write %s", temp.c_str());
        return;
    }
    std::error_code error;
    std::filesystem::rename(temp, m_file, error);
}

void CRealmRoster::Changed() {
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        changed = m_changed;
    }
    if (changed)
        changed();
}
