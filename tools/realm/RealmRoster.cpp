// The realm's roster of created characters. The file is the realm's own: a u32 mark, a u32 count,
// then per character a u32 name length (characters), the name (UTF-16), the 16-byte id, the
// 16-byte id of the account that owns it, a u32 summary length, the summary and where it left the
// world (u32 map, f32 x, f32 y, u32 plane, f32 facing); then a u32 count of the account's own
// characters the file keeps, each its 16-byte id, a u32 summary length, the summary and its place;
// all little-endian. Files of the earlier marks lack the places and the own characters; a file
// without a mark is the oldest layout, which names no owners either: its characters are the realm's
// own account's. It is read as untrusted: a count or length past its limit, a place that is no
// number, or a file that ends early ends the reading there.
#include "tools/realm/RealmRoster.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/rtl/Array.h"
#include "base/rtl/Log.h"
#include "net/services/GmName.h"
#include "qv/mission/MissionCli.h"

namespace {

constexpr unsigned REALM_NAME_MODE_ENGLISH = 2;
constexpr char REALM_ROSTER_FILE[] = "characters.bin";

// The first word of a roster that names owners, and of one that keeps places too; the oldest
// layout begins with its count.
constexpr uint32_t REALM_ROSTER_MARK = 0x52525132;
// A first word that equals neither mark is taken as the oldest layout's count, so a mark has to
// stay above REALM_ROSTER_MAX.
constexpr uint32_t REALM_ROSTER_MARK_PLACES = 0x52525133;

// The field order must match ReadPlace. Floats go out as their bit patterns, so they read back
// exactly.
void PutPlace(std::vector<uint8_t>& out, const RealmRosterPlace& place) {
    RealmPutU32(out, place.map);
    RealmPutU32(out, std::bit_cast<uint32_t>(place.x));
    RealmPutU32(out, std::bit_cast<uint32_t>(place.y));
    RealmPutU32(out, place.plane);
    RealmPutU32(out, std::bit_cast<uint32_t>(place.facing));
}

bool ReadPlace(CRealmFileReader& in, RealmRosterPlace* place) {
    uint32_t x = 0, y = 0, facing = 0;
    if (!in.U32(&place->map) || !in.U32(&x) || !in.U32(&y) || !in.U32(&place->plane) ||
        !in.U32(&facing))
        return false;
    place->x = std::bit_cast<float>(x);
    place->y = std::bit_cast<float>(y);
    place->facing = std::bit_cast<float>(facing);
    // Any 32 bits make a float, so a damaged file can yield NaN or infinity here; such a place
    // fails the read like a missing one.
    return std::isfinite(place->x) && std::isfinite(place->y) && std::isfinite(place->facing);
}

// The length is checked before the resize, so a damaged length cannot ask for a huge buffer.
bool ReadSummary(CRealmFileReader& in, std::vector<uint8_t>* summary) {
    uint32_t bytes = 0;
    if (!in.U32(&bytes) || bytes > REALM_ROSTER_SUMMARY_MAX)
        return false;
    summary->resize(bytes);
    return in.Bytes(summary->data(), bytes);
}

// What a roster file holds; a damaged file keeps the entries it holds whole before the damage.
struct CRosterRead {
    // Characters, owners and places run in step: index i in each belongs to the same character.
    // The own characters pair with ownPlaces in the same way.
    std::vector<GcServerCharacter> characters;
    std::vector<RealmRosterOwner> owners;
    std::vector<RealmRosterPlace> places;
    std::vector<GcServerCharacter> ownCharacters;
    std::vector<RealmRosterPlace> ownPlaces;
};

// False when the file cannot be opened or does not read back whole; out holds what did.
bool ReadRoster(const std::string& path, CRosterRead* out) {
    std::vector<uint8_t> bytes;
    if (!RealmReadFile(path, 1u << 20, &bytes))
        return false;
    CRealmFileReader in(std::move(bytes));
    uint32_t count = 0;
    if (!in.U32(&count))
        return false;
    // The first word picks the layout. With a mark, the count is the next word and is read into
    // the same variable; without one, a first word of 2 already means two characters.
    const bool places = count == REALM_ROSTER_MARK_PLACES;
    const bool owned = places || count == REALM_ROSTER_MARK;
    if ((owned && !in.U32(&count)) || count > REALM_ROSTER_MAX)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        GcServerCharacter character;
        // Stays value-initialised when the file names no owners.
        RealmRosterOwner owner = {};
        RealmRosterPlace place;
        if (!in.Text(&character.name, REALM_ROSTER_NAME_CHARS) || character.name.empty())
            return false;
        if (!in.Bytes(character.id, sizeof character.id) ||
            (owned && !in.Bytes(owner.data(), owner.size())) ||
            !ReadSummary(in, &character.summary) || (places && !ReadPlace(in, &place)))
            return false;
        // Nothing is added until the whole record has been read, so a file that breaks off in its
        // third character leaves two complete entries and three lists of equal length.
        out->characters.push_back(std::move(character));
        out->owners.push_back(owner);
        out->places.push_back(place);
    }
    if (places) {
        // The own characters' section carries no names; entries are matched by id alone.
        if (!in.U32(&count) || count > REALM_ROSTER_MAX)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            GcServerCharacter character;
            RealmRosterPlace place;
            if (!in.Bytes(character.id, sizeof character.id) ||
                !ReadSummary(in, &character.summary) || !ReadPlace(in, &place))
                return false;
            out->ownCharacters.push_back(std::move(character));
            out->ownPlaces.push_back(place);
        }
    }
    // Bytes left over after the last record also count as damage.
    return in.AtEnd();
}

// The summary with the map it left from; unchanged when it does not read.
std::vector<uint8_t> SummaryOnMap(const std::vector<uint8_t>& summary, uint32_t map) {
    // Unpacks the summary, replaces its map word and packs it again, leaving the other unpacked
    // fields as they were.
    CharSummaryData data = {};
    if (!MissionCliCharSummaryUnpack(uint32_t(summary.size()), summary.data(), &data))
        return summary;
    data.word16 = map;
    TArray<uint8_t> packed;
    MissionCliCharSummaryPack(data, &packed);
    // A summary over the limit would be refused by ReadSummary and end the next reading there, so
    // the old one is kept instead.
    if (packed.Count() > REALM_ROSTER_SUMMARY_MAX)
        return summary;
    return std::vector<uint8_t>(packed.begin(), packed.end());
}

}   // namespace

// Changes only A to Z. Names that differ in the case of any other letter therefore count as
// different names in Taken and SetSummary.
std::u16string RealmLowerAscii(const std::u16string& text) {
    std::u16string out = text;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return out;
}

// The reads advance m_at only over bytes they have checked are there, so the subtraction cannot
// wrap. A failed read leaves the position and the output untouched.
bool CRealmFileReader::U32(uint32_t* value) {
    if (m_bytes.size() - m_at < 4)
        return false;
    *value = uint32_t(m_bytes[m_at]) | uint32_t(m_bytes[m_at + 1]) << 8 |
             uint32_t(m_bytes[m_at + 2]) << 16 | uint32_t(m_bytes[m_at + 3]) << 24;
    m_at += 4;
    return true;
}

// Compares against what remains rather than adding count to m_at, so a very large count cannot
// overflow the check.
bool CRealmFileReader::Bytes(void* out, size_t count) {
    if (m_bytes.size() - m_at < count)
        return false;
    memcpy(out, m_bytes.data() + m_at, count);
    m_at += count;
    return true;
}

// The length must be below slotChars, which leaves room for a terminator: a slot of 20 takes at
// most 19 characters. On a failure the reader may already stand past the length and the text may
// be partly filled, so callers give up on the record.
bool CRealmFileReader::Text(std::u16string* text, uint32_t slotChars) {
    uint32_t chars = 0;
    if (!U32(&chars) || chars >= slotChars)
        return false;
    text->resize(chars);
    for (char16_t& c : *text) {
        uint8_t pair[2];
        if (!Bytes(pair, 2))
            return false;
        c = char16_t(pair[0] | pair[1] << 8);
    }
    return true;
}

// Lowest byte first, whatever the machine's own order: 0x52525133 goes out as 33 51 52 52.
void RealmPutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The length counts UTF-16 units, not bytes, and no terminator is written: "Al" becomes 02 00 00
// 00 41 00 6C 00.
void RealmPutText(std::vector<uint8_t>& out, const std::u16string& text) {
    RealmPutU32(out, uint32_t(text.size()));
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
}

// True means only that the file could be opened. A file cut short by the limit or by a read error
// is left for the caller's parsing to notice.
bool RealmReadFile(const std::string& path, size_t most, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes->clear();
    uint8_t chunk[4096];
    size_t got;
    // The limit is tested before each chunk is added, so the result can pass it by less than one
    // chunk: with a limit of 10000, a long file gives 12288 bytes.
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && bytes->size() < most)
        bytes->insert(bytes->end(), chunk, chunk + got);
    fclose(file);
    return true;
}

// Writes the whole file durably: a file beside it, on the disk before it replaces the old one,
// and the folder's entry on the disk after. A realm stopped at any moment leaves either file
// whole.
bool RealmWriteDurably(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within one file system.
    const std::string temp = path + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt the write before anything is written; that is retried. A short
        // write simply continues from done.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += size_t(wrote);
    }
    // The data must reach the disk before the rename; otherwise a power loss could leave the final
    // name on a file with missing contents.
    const bool synced = done == bytes.size() && fsync(fd) == 0;
    // close comes first in the condition so the descriptor is released even when the sync failed.
    // On any failure here the old file keeps its name, and a leftover .new file is truncated by
    // the next write.
    if (close(fd) != 0 || !synced || rename(temp.c_str(), path.c_str()) != 0)
        return false;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already taken effect, so a folder that cannot be opened does not change the
    // result.
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

// The fixed names are only reserved: Taken refuses them to new characters, and Save does not write
// them.
CRealmRoster::CRealmRoster(std::vector<std::u16string> names) : m_fixed(std::move(names)) {}

// Replaces what is held in memory with the folder's roster; the list given to SetOwn stays. A
// folder without a file gives an empty roster and true. False means the file was damaged, though
// the entries read before the damage are in use. The OnChange listener is not called.
bool CRealmRoster::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_file = (std::filesystem::path(folder) / REALM_ROSTER_FILE).string();
    m_characters.clear();
    m_owners.clear();
    m_places.clear();
    m_ownKept.clear();
    std::error_code error;
    if (!std::filesystem::exists(m_file, error))
        return true;
    CRosterRead read;
    const bool whole = ReadRoster(m_file, &read);
    // Taken over even when the read failed, since ReadRoster leaves the complete entries in place.
    m_characters = std::move(read.characters);
    m_owners = std::move(read.owners);
    m_places = std::move(read.places);
    for (size_t i = 0; i < read.ownCharacters.size(); ++i)
        m_ownKept.push_back({std::move(read.ownCharacters[i]), read.ownPlaces[i]});
    if (whole)
        return true;
    // The damaged file stays beside for a look; the entries it held whole make a whole file again.
    const std::string aside = m_file + ".bad";
    // Must come before Save, which would otherwise replace the damaged file.
    std::filesystem::rename(m_file, aside, error);
    LogMsg(2, "RealmRoster: %s does not read back whole; set aside as %s, %u characters kept",
           m_file.c_str(), aside.c_str(), unsigned(m_characters.size() + m_ownKept.size()));
    // When nothing could be kept, no new file is written until the first change.
    if (!m_characters.empty() || !m_ownKept.empty())
        Save();
    return false;
}

// Holds one listener; a later call replaces the earlier one.
void CRealmRoster::OnChange(std::function<void()> changed) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_changed = std::move(changed);
}

// Returns 0 for an acceptable name, otherwise the code to answer with. It reads no roster state,
// so Create calls it before taking the lock.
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
    // One name can break several rules at once, and the order decides which code is told: too long
    // first, then incomplete, and invalid for the rest.
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
        return REALM_CODE_NAME_TOO_LONG;
    if (failed & (NAME_RULE_FLAG_MINIMUM_CHARS | NAME_RULE_FLAG_WORDS))
        return REALM_CODE_NAME_INCOMPLETE;
    return REALM_CODE_NAME_INVALID;
}

// The caller must hold m_lock; the mutex is not recursive, so taking it here would deadlock
// Create.
bool CRealmRoster::Taken(const std::u16string& name) const {
    const std::u16string lower = RealmLowerAscii(name);
    for (const std::u16string& fixed : m_fixed)
        if (RealmLowerAscii(fixed) == lower)
            return true;
    for (const GcServerCharacter& character : m_characters)
        if (RealmLowerAscii(character.name) == lower)
            return true;
    return false;
}

// Returns 0 and fills id on success; on a refusal id is untouched and nothing is saved.
uint32_t CRealmRoster::Create(const std::u16string& name, const std::vector<uint8_t>& summary,
                              uint8_t id[16], const RealmRosterOwner& owner) {
    if (const uint32_t code = CheckName(name))
        return code;
    if (summary.size() > REALM_ROSTER_SUMMARY_MAX)
        return REALM_CODE_REALM_FULL;
    {
        // The name check and the insertion share one hold of the lock, so two callers cannot both
        // get the same name.
        std::lock_guard<std::mutex> hold(m_lock);
        if (Taken(name))
            return REALM_CODE_NAME_TAKEN;
        if (m_characters.size() >= REALM_ROSTER_MAX)
            return REALM_CODE_REALM_FULL;
        GcServerCharacter character;
        character.name = name;
        static const char s_stem[] = "QvRealmMade";
        memcpy(character.id, s_stem, sizeof(s_stem) - 1);
        // The id is the 11-byte stem plus the serial in bytes 12 to 15, so the first character
        // ends in 01 00 00 00. The serial is the list position plus one, which is unique only
        // while characters are never removed singly: dropping one of three would give serial 3 out
        // again.
        const auto serial = uint32_t(m_characters.size() + 1);
        for (int i = 0; i < 4; ++i)
            character.id[12 + i] = uint8_t(serial >> (8 * i));
        character.summary = summary;
        memcpy(id, character.id, 16);
        m_characters.push_back(std::move(character));
        m_owners.push_back(owner);
        // Adds an entry even though the character has not left the world yet, because the three
        // lists must stay equally long.
        m_places.emplace_back();
        // Saving under the lock keeps the files in the order of the changes.
        Save();
    }
    // Called after the lock is released, because Changed takes it again.
    Changed();
    return 0;
}

// Finds the character by name without regard to ASCII case, among the created ones only. False
// when the name is unknown or the summary is too long.
bool CRealmRoster::SetSummary(const std::u16string& name, const std::vector<uint8_t>& summary) {
    if (summary.size() > REALM_ROSTER_SUMMARY_MAX)
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const std::u16string lower = RealmLowerAscii(name);
        auto found = std::find_if(
            m_characters.begin(), m_characters.end(),
            [&](const GcServerCharacter& c) { return RealmLowerAscii(c.name) == lower; });
        if (found == m_characters.end())
            return false;
        found->summary = summary;
        Save();
    }
    Changed();
    return true;
}

std::vector<GcServerCharacter> CRealmRoster::Characters() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_characters;
}

std::vector<GcServerCharacter> CRealmRoster::CharactersOf(const RealmRosterOwner& owner) const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<GcServerCharacter> owned;
    for (size_t i = 0; i < m_characters.size(); ++i)
        if (m_owners[i] == owner)
            owned.push_back(m_characters[i]);
    return owned;
}

// Gives each owner once, in the order of their first characters.
std::vector<RealmRosterOwner> CRealmRoster::Owners() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<RealmRosterOwner> owners;
    for (const RealmRosterOwner& owner : m_owners)
        if (std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
    return owners;
}

// Neither saves nor notifies. Kept summaries are laid over this list in Own at each call, so it
// may be set before or after SetFolder.
void CRealmRoster::SetOwn(std::vector<GcServerCharacter> own) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ownGiven = std::move(own);
}

// The given list decides which characters appear; a kept entry with the same id only supplies the
// newer summary. Kept entries without a given character are not returned.
std::vector<GcServerCharacter> CRealmRoster::Own() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<GcServerCharacter> own = m_ownGiven;
    for (GcServerCharacter& character : own)
        for (const OwnKept& kept : m_ownKept)
            if (!memcmp(kept.character.id, character.id, sizeof character.id))
                character.summary = kept.character.summary;
    return own;
}

// Looks for the id among the created characters, then the kept own ones, then the given own ones.
// An unknown id returns false with nothing saved or told.
bool CRealmRoster::Left(const uint8_t id[16], const RealmRosterPlace& place) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto same = [id](const GcServerCharacter& c) {
            return !memcmp(c.id, id, sizeof c.id);
        };
        const auto made = std::find_if(m_characters.begin(), m_characters.end(), same);
        if (made != m_characters.end()) {
            made->summary = SummaryOnMap(made->summary, place.map);
            m_places[size_t(made - m_characters.begin())] = place;
        } else {
            auto kept = std::find_if(m_ownKept.begin(), m_ownKept.end(),
                                     [&](const OwnKept& k) { return same(k.character); });
            if (kept == m_ownKept.end()) {
                const auto given = std::find_if(m_ownGiven.begin(), m_ownGiven.end(), same);
                if (given == m_ownGiven.end())
                    return false;
                // The first time an own character leaves, it is copied into the kept list, which
                // is the part Save writes; the given list stays as it was. The iterator is taken
                // afresh because push_back may move the elements.
                m_ownKept.push_back(OwnKept{*given, {}});
                kept = m_ownKept.end() - 1;
            }
            kept->character.summary = SummaryOnMap(kept->character.summary, place.map);
            kept->place = place;
        }
        Save();
    }
    Changed();
    return true;
}

// Map 0 stands for no place yet: the result is then false, although *place has been written. For
// an unknown id *place is untouched.
bool CRealmRoster::PlaceOf(const uint8_t id[16], RealmRosterPlace* place) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < m_characters.size(); ++i)
        if (!memcmp(m_characters[i].id, id, 16)) {
            *place = m_places[i];
            return place->map != 0;
        }
    for (const OwnKept& kept : m_ownKept)
        if (!memcmp(kept.character.id, id, 16)) {
            *place = kept.place;
            return place->map != 0;
        }
    return false;
}

// The caller must hold m_lock. Before SetFolder there is no file name and the roster lives in
// memory only. The whole roster is written each time in the newest layout, so a file of an older
// layout is converted by its first save. The order must match ReadRoster.
void CRealmRoster::Save() const {
    if (m_file.empty())
        return;
    std::vector<uint8_t> out;
    RealmPutU32(out, REALM_ROSTER_MARK_PLACES);
    RealmPutU32(out, uint32_t(m_characters.size()));
    for (size_t i = 0; i < m_characters.size(); ++i) {
        const GcServerCharacter& character = m_characters[i];
        RealmPutText(out, character.name);
        out.insert(out.end(), character.id, character.id + 16);
        out.insert(out.end(), m_owners[i].begin(), m_owners[i].end());
        RealmPutU32(out, uint32_t(character.summary.size()));
        out.insert(out.end(), character.summary.begin(), character.summary.end());
        PutPlace(out, m_places[i]);
    }
    RealmPutU32(out, uint32_t(m_ownKept.size()));
    for (const OwnKept& kept : m_ownKept) {
        out.insert(out.end(), kept.character.id, kept.character.id + 16);
        RealmPutU32(out, uint32_t(kept.character.summary.size()));
        out.insert(out.end(), kept.character.summary.begin(), kept.character.summary.end());
        PutPlace(out, kept.place);
    }
    // A failed write is only logged; the change stays in memory and goes out with the next save
    // that succeeds.
    if (!RealmWriteDurably(m_file, out))
        LogMsg(2, "RealmRoster: cannot write %s", m_file.c_str());
}

// Copies the listener under the lock and calls it without, so the listener may itself call the
// roster. Callers must have released m_lock.
void CRealmRoster::Changed() {
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        changed = m_changed;
    }
    if (changed)
        changed();
}
