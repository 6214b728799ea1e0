// Character animation sets: per model file, the index that answers which sequence plays an
// animation row with a weapon set, falling back through the weapon sets' preferences and the
// animation fallbacks. Shared by every view of the file, counted, and kept a while once idle.
#include <algorithm>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "qv/agentview/AvInt.h"

namespace {
struct WeaponSetInfo {
    char letter;
    uint8_t prefs[8];
};
const WeaponSetInfo s_weaponSetInfo[CHAR_WEAPON_SETS] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', {1, 9, 5, 0, 3, 4, 8, 7}},
    {'w', {2, 1, 9, 5, 0, 3, 4, 7}},  {'h', {3, 4, 2, 1, 9, 0, 8, 7}},
    {'b', {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', {7, 1, 2, 8, 9, 0, 4, 3}},
    {'c', {8, 7, 1, 2, 9, 0, 3, 4}},  {'d', {9, 1, 2, 5, 0, 3, 8, 4}},
    {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};
// Kept in ascending order, because the constructor looks ids up here with a binary search.
const uint32_t s_idleVariationIds[] = {0x3036f616, 0x313ac9d1, 0x358f8a7b,
                                       0x48a1b171, 0x5e4178ff, 0xbec590c6};

// The base ids of the animation rows {primary, secondary (0xFFFFFFFF none)} and their flag.
struct RowInfo {
    uint32_t primary, secondary, flag;
};
constexpr uint32_t NONE = 0xFFFFFFFF;
// Placeholders in the primary column, distinct from NONE. Rows 12, 13 and 45 carry them; the
// attack and emote code plays those rows with a sequence it has picked itself.
constexpr uint32_t EXPLICIT_2 = 0xFFFFFFFE, EXPLICIT_3 = 0xFFFFFFFD, EXPLICIT_4 = 0xFFFFFFFC;
const RowInfo s_rows[CHAR_ANIMATIONS] = {
    {0x33e48df5, NONE, 0},       {0x33e48d3c, NONE, 0},       {0x33e46f23, NONE, 0},
    {0x3712868a, NONE, 0},       {0x372f7bdc, NONE, 0},       {0x370d234d, 0x33e3fea7, 0},
    {0x33e46e31, NONE, 0},       {0x37128598, NONE, 0},       {0x31b7057b, NONE, 0},
    {0x372f7cce, NONE, 0},       {0x300025fb, NONE, 0},       {0x370d243f, NONE, 0},
    {EXPLICIT_3, NONE, 0},       {EXPLICIT_3, NONE, 0},       {0x3001ce8e, NONE, 0},
    {0x30022d0d, NONE, 0},       {0x33bbd495, NONE, 0},       {0x365be353, NONE, 0},
    {0x337428c9, NONE, 0},       {0x3712c1c2, NONE, 0},       {0x372c6088, NONE, 0},
    {0x365bd0e4, NONE, 0},       {0x37136d6f, NONE, 0},       {0x372d0c35, NONE, 0},
    {0x365bea51, NONE, 0},       {0x304ed229, NONE, 0},       {0x304fef53, NONE, 0},
    {0x371386dc, NONE, 0},       {0x372d25a2, NONE, 0},       {0x35a3bf31, 0x00000000, 0},
    {0x365bf223, 0x37316ac3, 0}, {0x36ff1a97, NONE, 0},       {0x304fef10, NONE, 0},
    {0x35b1c59c, NONE, 0},       {0x33d7112b, 0x300f0b66, 0}, {0x3712868a, NONE, 0},
    {0x30321b82, NONE, 0},       {0x3158bd67, NONE, 0},       {0x36557af2, NONE, 0},
    {0x3719e6e0, NONE, 0},       {0x305ea15b, NONE, 0},       {0x337c96c1, NONE, 0},
    {0x3001dcfe, NONE, 0},       {0x3011e7b1, NONE, 0},       {0x34d2901f, NONE, 1},
    {EXPLICIT_4, NONE, 0},       {0x34249693, NONE, 0},       {0x35621277, NONE, 0},
    {0x30398267, NONE, 0},       {0x3160244c, NONE, 0},       {0x305009be, NONE, 0},
    {0x3176aba3, NONE, 0},       {0x37306e37, 0x30500ff1, 0}, {0x338019b5, NONE, 0},
    {0x36738a6d, NONE, 0},       {0x338019b5, 0x36d2d133, 0}, {0x3001eff5, NONE, 0},
    {0x33e47bf0, NONE, 0},       {0x33d7112b, 0x300f0b66, 0}, {EXPLICIT_2, NONE, 0},
    {EXPLICIT_2, NONE, 0},       {0x30213bc4, NONE, 0},       {0x30213bc4, NONE, 0},
};

constexpr uint32_t PURGE_INTERVAL_MS = 15000;
// The age is tested only when a purge runs, at most every 15 s, so an idle set can outlast the 60
// s by a purge interval or more.
constexpr uint32_t IDLE_KEEP_MS = 60000;

// The list of all sets holds both used and idle ones; the idle list holds those whose one
// remaining reference is the cache's own.
struct AnimCache {
    TList<CharAnimSet> all{LIST_LINK_OFFSET(CharAnimSet, m_hashLink)};
    TList<CharAnimSet> idle{LIST_LINK_OFFSET(CharAnimSet, m_idleLink)};
    uint32_t lastPurge = 0;
    bool created = false;
};
AnimCache s_anim;   // main context thread only

// Folds 26 letters into the digits 0 to 22: k shares 9 with j, v shares 15 with q, and z shares 21
// with x. For example u is 20 - 1 = 19 and y is 24 - 2 = 22.
uint32_t LetterIndex(char c) {
    return uint32_t(c - 'a') - (c >= 'k') - (c >= 'v') - 4 * (c == 'v') - (c == 'z') - (c >= 'z');
}
}   // namespace

// Appends the letter as a base-23 digit. The arithmetic relies on wrapping at 32 bits: 0x30000000
// + n becomes 0x30000000 + 23n + digit, so 0x30000001 with set 0 (digit 19) gives 0x3000002a. The
// weapon set must be in range, which Find and FindSkill assert.
uint32_t AvCharAnimSequenceId(uint32_t base, uint32_t weaponSet) {
    return base * 23u + LetterIndex(s_weaponSetInfo[weaponSet].letter) - 0x20000000u;
}

CharAnimSet::CharAnimSet(HModel model, const char16_t* name, bool idleOption) {
    StrCopy(m_name, name, std::size(m_name));
    TArray<uint32_t> ids;
    ModelSeqGetIds(model, &ids);
    ModelGetLinkPointIds(model, &m_linkPoints);
    std::sort(m_linkPoints.begin(), m_linkPoints.end());
    // A cache slot keeps index + 1 below 0xFFFF: a file with more runs keeps only the first ones.
    constexpr uint32_t MAX_ENTRIES = CHAR_ANIM_NOT_FOUND - 1;
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        // Neighbouring equal ids become one run, so ids A, A, B give {A, 0, 2} and {B, 2, 1}.
        // FindEntry's binary search depends on the model listing its ids in ascending order.
        // Testing for a repeat before the limit lets the last run kept still grow to its full
        // count.
        if (m_dataArray.Count() && m_dataArray.Top().id == ids[i]) {
            ++m_dataArray.Top().count;
            continue;
        }
        if (m_dataArray.Count() == MAX_ENTRIES) {
            LogMsgW(2, u"CharAnimSet: %s has more than %u animations; the rest are ignored", m_name,
                    MAX_ENTRIES);
            break;
        }
        m_dataArray.Add(Entry{ids[i], i, 1});
    }
    if (idleOption) {
        m_idleVariations.SetCapacity(6, 0);
        for (const Entry& entry : m_dataArray) {
            // A cheap filter before the search: the six table ids all leave 4 here, so none of
            // them is lost.
            if ((entry.id - 0x30000000u) % 23u != 4)
                continue;
            const uint32_t* end = std::end(s_idleVariationIds);
            const uint32_t* found = std::lower_bound(std::begin(s_idleVariationIds), end, entry.id);
            if (found != end && *found == entry.id)
                m_idleVariations.Add(entry.id);
        }
    }
}

int32_t CharAnimSet::FindEntry(uint32_t id) const {
    const Entry* begin = m_dataArray.begin();
    const Entry* end = m_dataArray.end();
    const Entry* found =
        std::lower_bound(begin, end, id, [](const Entry& e, uint32_t key) { return e.id < key; });
    return found != end && found->id == id ? int32_t(found - begin) : -1;
}

uint32_t CharAnimSet::Find(uint32_t weaponSet, uint32_t row, uint32_t* sequenceId,
                           uint32_t* sequenceIndex) {
    ASSERT(weaponSet < CHAR_WEAPON_SETS && row < CHAR_ANIMATIONS);
    // One slot per pair of weapon set and row: 0 means not searched yet, CHAR_ANIM_NOT_FOUND means
    // searched in vain, and anything else is the entry's index + 1.
    uint16_t& slot = m_cache[weaponSet + row * CHAR_WEAPON_SETS];
    int32_t entry = -1;
    if (slot == CHAR_ANIM_NOT_FOUND) {
        *sequenceId = NONE;
        *sequenceIndex = 0;
        return 0;
    }
    if (slot) {
        entry = int32_t(slot) - 1;
    } else {
        const uint32_t bases[2] = {s_rows[row].primary, s_rows[row].secondary};
        // The secondary base gets its turn only after the primary and its fallbacks have failed
        // with every weapon set they may use.
        for (uint32_t b = 0; b < 2 && entry < 0; ++b) {
            if (bases[b] == NONE)
                continue;
            for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS && entry < 0; ++attempt) {
                const uint32_t base = AvSeqGetFallback(bases[b], attempt);
                if (base == NONE)
                    continue;
                const uint32_t tries = (attempt == 0 && (s_rows[row].flag & 1)) ? 1 : 8;
                uint32_t remaining = 0xfff;
                for (uint32_t t = 0; t < tries && entry < 0; ++t) {
                    const uint32_t set = s_weaponSetInfo[weaponSet].prefs[t];
                    remaining &= ~(1u << set);
                    entry = FindEntry(AvCharAnimSequenceId(base, set));
                }
                // The sets missing from the preference list follow in ascending order. Set 4
                // prefers 4, 1, 2, 9, 0, 3, 8, 7, which leaves 5, 6, 10 and 11.
                for (uint32_t set = 0; tries > 1 && set < CHAR_WEAPON_SETS && entry < 0; ++set)
                    if (remaining & (1u << set))
                        entry = FindEntry(AvCharAnimSequenceId(base, set));
            }
        }
        if (entry < 0) {
            // The miss is remembered too, so a model without the row pays for the long search once
            // per weapon set.
            slot = CHAR_ANIM_NOT_FOUND;
            *sequenceId = NONE;
            *sequenceIndex = 0;
            return 0;
        }
        slot = uint16_t(entry + 1);
    }
    // The slot remembers the run, not the pick, so repeated plays still vary: a run with first 10
    // and count 3 gives 10, 11 or 12.
    const Entry& found = m_dataArray[uint32_t(entry)];
    *sequenceId = found.id;
    *sequenceIndex = found.count < 2 ? found.first : found.first + RandUnsigned() % found.count;
    return 1;
}

uint32_t CharAnimSet::FindSkill(uint32_t weaponSet, uint32_t baseId,
                                uint32_t* sequenceIndex) const {
    ASSERT(weaponSet < CHAR_WEAPON_SETS);
    const uint8_t* prefs = s_weaponSetInfo[weaponSet].prefs;
    // Tries the set itself, its next two preferences and last set 0, whose letter digit is 19.
    // Neither the base fallbacks nor the slot cache take part, and a run gives its first sequence
    // without a random pick.
    const uint32_t candidates[4] = {
        AvCharAnimSequenceId(baseId, weaponSet), AvCharAnimSequenceId(baseId, prefs[1]),
        AvCharAnimSequenceId(baseId, prefs[2]), baseId * 23u + 19u - 0x20000000u};
    for (uint32_t id : candidates) {
        const int32_t entry = FindEntry(id);
        if (entry >= 0) {
            *sequenceIndex = m_dataArray[uint32_t(entry)].first;
            return 1;
        }
    }
    *sequenceIndex = 0;
    return 0;
}

uint32_t CharAnimSet::HasLinkPoint(uint32_t id) const {
    return std::binary_search(m_linkPoints.begin(), m_linkPoints.end(), id) ? 1 : 0;
}

// The id goes out as a signed number, and 0xbec590c6 turns negative, so a caller must compare with
// -1 rather than test for below zero.
int32_t CharAnimSet::PickIdle() const {
    if (!m_idleVariations.Count())
        return -1;
    return int32_t(m_idleVariations[RandUnsigned() % m_idleVariations.Count()]);
}

static void AnimSetDestroy(CharAnimSet* set) {
    delete set;   // its links leave the lists
}

// The set may be gone on return, so callers must not touch it afterwards.
static void AnimSetDropRef(CharAnimSet* set) {
    ASSERT(set->m_refCount);
    if (!--set->m_refCount)
        AnimSetDestroy(set);
}

void AvCharAnimPurge() {
    const uint32_t now = TimeGetMs();
    if (!s_anim.created) {
        s_anim.created = true;
        s_anim.lastPurge = now;
    }
    // The unsigned difference stays right when the millisecond clock wraps. The first call has
    // just started the clock and leaves here.
    if (now - s_anim.lastPurge < PURGE_INTERVAL_MS)
        return;
    s_anim.lastPurge = now;
    for (CharAnimSet* set = s_anim.idle.Head(); set;) {
        // Read before the drop, which deletes the set along with its link.
        CharAnimSet* next = s_anim.idle.Next(set);
        if (now - set->m_idleSince > IDLE_KEEP_MS)
            AnimSetDropRef(set);
        set = next;
    }
}

// The file name alone identifies a set, without regard to case. The idle option therefore counts
// only for the caller that builds the set; later callers get whatever that one chose.
CharAnimSet* AvCharAnimAcquire(HModel model, bool idleOption) {
    AvCharAnimPurge();
    char16_t name[260];
    ModelGetFileName(model, std::size(name), name);
    for (CharAnimSet* set = s_anim.all.Head(); set; set = s_anim.all.Next(set)) {
        if (StrCmpI(set->m_name, name))
            continue;
        set->m_idleLink.Unlink();
        ++set->m_refCount;
        return set;
    }
    auto* set = new CharAnimSet(model, name, idleOption);
    s_anim.all.LinkTail(set);
    // With one view the count is 2 and with two it is 3, so a release that brings it down to 1
    // marks the set idle.
    set->m_refCount = 2;   // the cache's and the caller's
    return set;
}

void AvCharAnimRelease(CharAnimSet* set) {
    AvCharAnimPurge();
    if (set->m_refCount == 1) {   // the cache's own reference never goes from here
        AnimSetDropRef(set);
        return;
    }
    if (--set->m_refCount == 1) {
        // AvCharAnimPurge measures the age from this stamp.
        set->m_idleSince = TimeGetMs();
        s_anim.idle.LinkTail(set);
    }
}

// Frees the idle sets only. Views must release theirs first, as a set still held stays in the list
// of all sets.
void AvCharAnimShutdown() {
    while (CharAnimSet* set = s_anim.idle.Head()) {
        ASSERT(set->GetRefCount() == 1 && "ptr->GetRefCount() == 1");
        set->m_idleLink.Unlink();
        AnimSetDropRef(set);
    }
    s_anim.created = false;
}

uint32_t AvCharAnimSetCount() {
    uint32_t count = 0;
    for (CharAnimSet* set = s_anim.all.Head(); set; set = s_anim.all.Next(set))
        ++count;
    return count;
}
