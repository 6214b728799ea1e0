// The preference store: the values of every preference, their resets, the local profile, the
// delayed writes of each location and the change broadcasts.
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Math.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "base/services/Profile.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrDevice.h"
#include "qv/const/ConstKey.h"
#include "qv/net/cli/GcApi.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefConst.h"
#include "qv/pref/PrefData.h"
#include "qv/pref/PrefInt.h"

// Keeps the preferences in static arrays, one per kind, and moves changes between the UI, the
// local profile and the account and character records. The public setters call the IPrefSet
// workers with markDirty 1, while resets and incoming records pass 0, so that data just loaded is
// not scheduled to be written back. A worker validates, drops a change that changes nothing,
// stores, and marks its location through PrefMarkDirty, which arms a delayed event; IPrefFlush
// does the write. PrefInitialize must come first, and a login needs PrefResetAccountAndCharacter
// before PrefSetAccountData, because the first copies the carried values that the second applies
// again. The statics have no lock.
static_assert(uint32_t(CONST_KEY_BINDINGS) == uint32_t(KEYS), "one binding per key");

namespace {

// Exists only for a mapped value whose stored code differs from the value itself. The key is the
// one in PrefValueInfo, not the preference's index.
struct IPrefValueCode {
    uint32_t key;
    uint32_t code;
};

// The largest uint32_t, so that in PrefMarkDirty's minimum any real delay wins over it.
constexpr uint32_t NO_FLUSH = 0xFFFFFFFF;
constexpr uint32_t ARCHIVE_FILE_ID_PREFS = 3;
// Account territories for which PrefGetChatFilterLevel answers 3, whatever the two filter flags
// say.
constexpr uint32_t TERRITORY_FORCED_FILTER_A = 5;
constexpr uint32_t TERRITORY_FORCED_FILTER_B = 6;
// An index into s_windows; that PREF_FLAGS has the same number means nothing.
constexpr uint32_t WINDOW_HIDDEN_ON_CHARACTER = 93;
constexpr const char16_t* SECTION = u"Prefs";

}   // namespace

// A flag is kept as it was given, so 2 stays 2. Test it for zero or non-zero rather than comparing
// it with 1.
static uint32_t s_flags[PREF_FLAGS];
// Choice indices into each enum's value table, not the values themselves; PrefGetEnumValue does
// the lookup.
static uint32_t s_enums[PREF_ENUMS];
static char16_t s_strings[PREF_STRINGS][PREF_STRING_CHARS];
static uint32_t s_values[PREF_VALUES];
static PrefWindow s_windows[PREF_WINDOWS];
static uint32_t s_keys[KEYS];
// Sorted by key; at most one entry per mapped value, so a fixed array holds them all.
static IPrefValueCode s_valueCodes[PREF_VALUES];
static uint32_t s_valueCodeCount;
static uint32_t s_initialized;
static uint32_t s_archiveOpen;
// One bit per location with a change still to be written. It is separate from s_dirtyTimeSet
// because a change made outside an event context sets this bit without starting the clock.
static uint32_t s_dirtyFlags;
static uint32_t s_dirtyTimeSet;
// The time of the first unwritten change, meaningful only while the location's bit in
// s_dirtyTimeSet is on.
static uint32_t s_dirtyTime[PREF_LOCATION_COUNT];
// The delay last armed for each location, in milliseconds, or NO_FLUSH when none is armed.
static uint32_t s_flushDelay[PREF_LOCATION_COUNT];
// Volatility of the change that began the pending write; a write the account's server refuses
// for now is armed again with that change's delay.
static uint32_t s_firstVolatility[PREF_LOCATION_COUNT];
// Milliseconds, indexed by volatility.
static const uint32_t s_delay[2] = {3000, 30000};

// The account's preferences live in its record on the authentication server, which only a login
// brings. Those the player changes while no account's record is held (the options of the login
// screen) are kept for the account that logs in next, and in the local profile until then, so
// that neither a login nor the end of the program loses them.
namespace {
// The order matters: these numbers index the letters in IPrefCarriedName and the counts in
// IPrefLoadCarried.
enum : uint32_t { CARRIED_FLAG, CARRIED_ENUM, CARRIED_VALUE };
struct IPrefCarried {
    uint32_t kind;
    uint32_t pref;
    uint32_t value;   // taken when the login resets the account's preferences
};
constexpr const char16_t* SECTION_CARRIED = u"AccountBeforeLogin";
// The default handed to the profile read, by which IPrefLoadCarried recognises a key that is
// absent.
constexpr uint32_t CARRIED_NONE = 0xFFFFFFFF;
}   // namespace
// 0 from the start and from PrefResetAccountAndCharacter on, 1 once PrefSetAccountData has applied
// a record. IPrefCarry and PrefFlushAccount depend on it.
static uint32_t s_accountHeld;
// One slot for each possible pair of kind and index (93 + 8 + 41 = 142), so a list without
// duplicates cannot overflow. Strings and keys are not carried.
static IPrefCarried s_carried[PREF_FLAGS + PREF_ENUMS + PREF_VALUES];
static uint32_t s_carriedCount;

// ---------------------------------------------------------------------------------------------
// Helpers

template <uint32_t Id>
static void IPrefBroadcastWord(uint32_t pref, uint32_t value) {
    // Before the UI has built its frame tree nobody listens.
    if (!IPrefHasFrames())
        return;
    const PrefMsgWord payload = {pref, value};
    IPrefBroadcast(Id, FrameBroadcastPack<Id>(payload));
}

static void IPrefBroadcastWindow(uint32_t pref) {
    if (!IPrefHasFrames())
        return;
    // The payload points into the store itself, so a receiver that keeps the pointer sees later
    // changes of the record too.
    const PrefMsgWindow payload = {pref, &s_windows[pref]};
    IPrefBroadcast(UI_MSG_PREF_WINDOW, FrameBroadcastPack<UI_MSG_PREF_WINDOW>(payload));
}

// Coordinates that round to the same integers are one placement. Records come from servers, so
// a coordinate beyond what the rounding takes is compared as it stands.
static bool IPrefCoordEqual(float a, float b) {
    // 2097151. A NaN fails both comparisons with the limit and then also a == b, so a record with
    // a NaN edge never equals another and always counts as a change.
    constexpr float LIMIT = float(0x1FFFFF);
    if (std::fabs(a) <= LIMIT && std::fabs(b) <= LIMIT)
        return MathRoundToInt(a) == MathRoundToInt(b);
    return a == b;
}

// The flags must match exactly, the edges only after rounding: 10.2 and 10.4 both give 10 and are
// the same placement. IPrefSetWindow then keeps the old record and neither schedules a write nor
// broadcasts.
static bool IPrefWindowEqual(const PrefWindow& a, const PrefWindow& b) {
    return a.flags == b.flags && IPrefCoordEqual(a.left, b.left) &&
           IPrefCoordEqual(a.bottom, b.bottom) && IPrefCoordEqual(a.right, b.right) &&
           IPrefCoordEqual(a.top, b.top);
}

// Only for a preference that has a getMappingProc, since the pointer is called untested. The table
// must not be empty, because callers fall back on table[0].
static void IPrefGetMapping(uint32_t pref, const PrefValueMapping** table, uint32_t* count) {
    const PrefValueInfo* info = PrefGetValueInfo(pref);
    info->getMappingProc(pref, table, count);
    ASSERT(*table);
    ASSERT(*count);
}

// Index of the first entry with a key not below key.
static uint32_t IPrefValueCodeFind(uint32_t key) {
    // Binary search over [lo, hi). With keys 10, 20, 30, a search for 20 narrows to position 1,
    // and a search for 25 ends at 2, where 25 would have to be inserted. A result equal to
    // s_valueCodeCount means that every key is smaller, so callers must check the position before
    // they read the entry.
    uint32_t lo = 0;
    uint32_t hi = s_valueCodeCount;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (s_valueCodes[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Records the code under which a mapped value is stored. Entries stay sorted, because
// IPrefValueCodeFind relies on it, and a key has at most one.
static void IPrefValueCodeSet(uint32_t key, uint32_t value, uint32_t code) {
    uint32_t pos = IPrefValueCodeFind(key);
    bool found = pos < s_valueCodeCount && s_valueCodes[pos].key == key;
    // A missing entry means that the code equals the value, which is how PrefGetValueStored reads
    // it. An old entry must therefore go, or it would keep answering with the code of the previous
    // value.
    if (code == value) {
        if (found) {
            memmove(&s_valueCodes[pos], &s_valueCodes[pos + 1],
                    (s_valueCodeCount - pos - 1) * sizeof(s_valueCodes[0]));
            --s_valueCodeCount;
        }
        return;
    }
    if (found) {
        s_valueCodes[pos].code = code;
        return;
    }
    ASSERT(s_valueCodeCount < std::size(s_valueCodes));
    // Moves the tail up by one to open the slot. memmove is needed because the two ranges overlap;
    // with 3 entries and pos 1, two entries move to positions 2 and 3.
    memmove(&s_valueCodes[pos + 1], &s_valueCodes[pos],
            (s_valueCodeCount - pos) * sizeof(s_valueCodes[0]));
    s_valueCodes[pos] = {key, code};
    ++s_valueCodeCount;
}

// The profile key of a carried preference: its kind's letter and its index.
static void IPrefCarriedName(uint32_t kind, uint32_t pref, char16_t name[16]) {
    static const char16_t s_letters[] = {u'F', u'E', u'V'};
    // Flag 44 becomes "F44" and value 21 becomes "V21". The letter keeps equal indices of
    // different kinds apart within the one section.
    name[0] = s_letters[kind];
    StrPrintf(name + 1, 15, u"%u", pref);
}

// The live store slot of a carried preference. The index is not checked here; it comes from
// s_carried, whose entries were made with indices already in range.
static uint32_t* IPrefCarriedStore(uint32_t kind, uint32_t pref) {
    return kind == CARRIED_FLAG   ? &s_flags[pref]
           : kind == CARRIED_ENUM ? &s_enums[pref]
                                  : &s_values[pref];
}

// An account preference changed: kept for the next login while no account's record is held.
static void IPrefCarry(uint32_t location, uint32_t kind, uint32_t pref) {
    if (location != PREF_LOCATION_ACCT || s_accountHeld)
        return;
    // Looks for an entry of the same kind and index, so that a preference changed several times is
    // carried once.
    uint32_t i = 0;
    while (i < s_carriedCount && (s_carried[i].kind != kind || s_carried[i].pref != pref))
        ++i;
    // The value stays 0 for now: PrefSaveLocal reads the current one from the store, and
    // PrefResetAccountAndCharacter fills this field at the login.
    if (i == s_carriedCount && i < std::size(s_carried))
        s_carried[s_carriedCount++] = {kind, pref, 0};
    // Runs also when the entry already existed, because its value in the profile is now out of
    // date. This comes on top of the account location that the caller has marked.
    PrefMarkDirty(PREF_LOCATION_LOCAL, 0);
}

// ---------------------------------------------------------------------------------------------
// Internal workers

void IPrefSetFlag(uint32_t pref, uint32_t value, uint32_t markDirty) {
    ASSERT(pref < PREF_FLAGS);
    // Both sides are reduced to their truth, so going from 1 to 2 leaves the stored 1 and tells
    // nobody.
    if (pref >= PREF_FLAGS || (value != 0) == (s_flags[pref] != 0))
        return;
    s_flags[pref] = value;
    if (markDirty) {
        PrefMarkDirty(PrefGetFlagInfo(pref)->location, 0);
        IPrefCarry(PrefGetFlagInfo(pref)->location, CARRIED_FLAG, pref);
    }
    IPrefBroadcastWord<UI_MSG_PREF_FLAG>(pref, value);
}

void IPrefSetEnumIndex(uint32_t pref, uint32_t index, uint32_t markDirty) {
    ASSERT(pref < PREF_ENUMS);
    if (pref >= PREF_ENUMS)
        return;
    const PrefEnumInfo* info = PrefGetEnumInfo(pref);
    // An index from a damaged or newer profile would read past the value table.
    if (index >= info->count) {
        // The fallback needs the defaults, and these depend on the adapter, so they are worked out
        // anew here. This happens only for an index out of range.
        uint32_t graphics[6];
        PrefGetRecommendedGraphics(0, graphics);
        PrefDefaults defaults;
        PrefGetDefaults(graphics, &defaults);
        index = PrefEnumIndexOrDefault(pref, index, defaults);
    }
    // Compared after the correction above, so a bad index that falls back to the current choice is
    // no change.
    if (index == s_enums[pref])
        return;
    s_enums[pref] = index;
    if (markDirty) {
        PrefMarkDirty(info->location, 0);
        IPrefCarry(info->location, CARRIED_ENUM, pref);
    }
    IPrefBroadcastWord<UI_MSG_PREF_ENUM>(pref, index);
}

void IPrefSetEnumValue(uint32_t pref, uint32_t value, uint32_t markDirty) {
    ASSERT(pref < PREF_ENUMS);
    if (pref >= PREF_ENUMS)
        return;
    // The table lookup works on signed values, hence the cast. The index it gives still passes the
    // range check of IPrefSetEnumIndex.
    IPrefSetEnumIndex(pref, PrefEnumIndexOfValue(pref, int32_t(value)), markDirty);
}

void IPrefSetString(uint32_t pref, const char16_t* text, uint32_t markDirty) {
    ASSERT(pref < PREF_STRINGS);
    ASSERT(text);
    if (pref >= PREF_STRINGS || !text)
        return;
    const PrefStringInfo* info = PrefGetStringInfo(pref);
    // Declared at function level because text may point into it after normaliseProc, until the
    // copy into kept.
    char16_t scratch[PREF_STRING_CHARS];
    if (info->normaliseProc)
        text = info->normaliseProc(text, PREF_STRING_CHARS, scratch);
    // Compared as it will be stored, so that an over-long text equal in its kept part is no
    // change.
    char16_t kept[PREF_STRING_CHARS];
    StrCopy(kept, text, PREF_STRING_CHARS);
    // For a case-insensitive string, a text that differs only in case is the same, so the stored
    // spelling stays as it was.
    bool same = (info->flags & PREF_STRING_CASE_INSENSITIVE) ? !StrCmpI(kept, s_strings[pref])
                                                             : !StrCmp(kept, s_strings[pref]);
    if (same)
        return;
    StrCopy(s_strings[pref], kept, PREF_STRING_CHARS);
    if (markDirty)
        PrefMarkDirty(info->location, 0);
}

void IPrefSetValue(uint32_t pref, uint32_t value, uint32_t markDirty) {
    ASSERT(pref < PREF_VALUES);
    if (pref >= PREF_VALUES)
        return;
    const PrefValueInfo* info = PrefGetValueInfo(pref);
    // Clamping comes before the comparison: an out-of-range value that clamps to the current one
    // is no change and schedules nothing.
    if (info->clampProc)
        value = info->clampProc(pref, value);
    // Unlike flags, enums and windows, a value is not broadcast from its worker. PrefSetValue does
    // that itself, so values set by resets and records reach no listener from here.
    if (value == s_values[pref])
        return;
    s_values[pref] = value;
    if (info->getMappingProc) {
        const PrefValueMapping* table;
        uint32_t count;
        IPrefGetMapping(pref, &table, &count);
        uint32_t code = 0;
        uint32_t i = 0;
        // Finds the code that belongs to the clamped value. A value the table does not list trips
        // the assertion and, where assertions do not stop the program, is recorded with code 0.
        while (i < count && table[i].value != value)
            ++i;
        ASSERT(i < count && "mappingPtr != mappingTerm");
        if (i < count)
            code = table[i].code;
        IPrefValueCodeSet(info->key, value, code);
    }
    if (markDirty) {
        PrefMarkDirty(info->location, 0);
        IPrefCarry(info->location, CARRIED_VALUE, pref);
    }
}

// The inverse of PrefGetValueStored: turns a code from a record or the profile into the value it
// stands for. With a table of {value 7, code 1} and {value 9, code 2}, code 2 gives 9, and an
// unknown code 5 gives the first entry's 7. Without a mapping the code is the value and only the
// clamp in IPrefSetValue checks it.
void IPrefSetValueStored(uint32_t pref, uint32_t code, uint32_t markDirty) {
    ASSERT(pref < PREF_VALUES);
    if (pref >= PREF_VALUES)
        return;
    uint32_t value = code;
    if (PrefGetValueInfo(pref)->getMappingProc) {
        const PrefValueMapping* table;
        uint32_t count;
        IPrefGetMapping(pref, &table, &count);
        value = table[0].value;
        for (uint32_t i = 0; i < count; ++i) {
            if (table[i].code == code) {
                value = table[i].value;
                break;
            }
        }
    }
    IPrefSetValue(pref, value, markDirty);
}

// For mapped values only: the first entry of the mapping table serves as the default.
static void IPrefResetValue(uint32_t pref) {
    const PrefValueMapping* table;
    uint32_t count;
    IPrefGetMapping(pref, &table, &count);
    IPrefSetValue(pref, table[0].value, 0);
}

void IPrefSetWindow(uint32_t pref, const PrefWindow& record, uint32_t markDirty) {
    ASSERT(pref < PREF_WINDOWS);
    if (pref >= PREF_WINDOWS || IPrefWindowEqual(record, s_windows[pref]))
        return;
    s_windows[pref] = record;
    // Volatility 1 gives a window change 30 s instead of 3 s, so a window moved several times in
    // that span costs one write.
    if (markDirty)
        PrefMarkDirty(PrefGetWindowInfo(pref)->location, 1);
    IPrefBroadcastWindow(pref);
}

void IPrefResetWindow(uint32_t pref, uint32_t markDirty) {
    ASSERT(pref < PREF_WINDOWS);
    if (pref >= PREF_WINDOWS)
        return;
    PrefWindow record;
    PrefGetWindowDefault(pref, &record);
    IPrefSetWindow(pref, record, markDirty);
}

void IPrefSetKeys(uint32_t count, const uint32_t* table, uint32_t markDirty) {
    ASSERT(count == KEYS);
    ASSERT(table);
    if (count != KEYS || !table)
        return;
    // Compares and copies all of KEYS entries, which is why a shorter table is refused above.
    if (memcmp(s_keys, table, sizeof(s_keys))) {
        memcpy(s_keys, table, sizeof(s_keys));
        if (markDirty)
            PrefMarkDirty(PREF_LOCATION_ACCT, 0);
    }
    // Also when the table is unchanged: a frame tree built since the last call may not have the
    // keys yet.
    PrefApplyKeys();
}

// ---------------------------------------------------------------------------------------------
// Resets

static void IPrefResetAllWindows() {
    // No broadcast: the records are the defaults the UI starts from.
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        PrefGetWindowDefault(pref, &s_windows[pref]);
}

static void IPrefResetFlags(const PrefDefaults& defaults, std::initializer_list<uint32_t> first,
                            std::initializer_list<uint32_t> last) {
    // The lists pair up into inclusive ranges: the account's first pairs are 0 to 10, 18 alone,
    // and 21 to 24. Only the first list is tested for its end, so both must have the same length.
    auto a = first.begin();
    auto b = last.begin();
    for (; a != first.end(); ++a, ++b) {
        for (uint32_t pref = *a; pref <= *b; ++pref)
            IPrefSetFlag(pref, defaults.flags[pref], 0);
    }
}

static void IPrefGetAllDefaults(PrefDefaults* out) {
    uint32_t graphics[6];
    PrefGetRecommendedGraphics(0, graphics);
    PrefGetDefaults(graphics, out);
}

// Goes through the workers with markDirty 0, so the defaults are not sent to the server as changes
// of the player's. Flags and keys that really change still reach the UI when it has frames.
static void IPrefResetAccount() {
    PrefDefaults defaults;
    IPrefGetAllDefaults(&defaults);
    IPrefSetString(PREF_STRING_SLOT_ORDER, u"", 0);
    IPrefResetFlags(defaults, {0, 18, 21, 36, 47, 50, 57, 66, 70, 79, 85},
                    {10, 18, 24, 43, 47, 53, 64, 66, 70, 79, 91});
    // Each of these must have a mapping, because IPrefResetValue calls its mapping procedure
    // without a test.
    for (uint32_t pref : {0u, 16u, 17u, 18u})
        IPrefResetValue(pref);
    IPrefSetValue(40, 0, 0);
    IPrefSetKeys(KEYS, ConstKeyGetDefaultBindings(), 0);
}

static void IPrefResetCharacter() {
    // These indices lie in the gaps of the account's flag ranges, so the order of the two resets
    // does not matter. A flag added here should stay out of those ranges.
    for (uint32_t pref : {11u, 12u, 13u, 14u, 15u, 16u, 48u})
        IPrefSetFlag(pref, 1, 0);
    IPrefSetFlag(49, 0, 0);
}

static void IPrefResetLocal() {
    uint32_t language = OsGetUserLanguage();
    IPrefSetValue(10, language, 0);   // each through its clamp
    IPrefSetValue(11, language, 0);
    IPrefSetFlag(19, 1, 0);

    // Filled in the order of PrefGetRecommendedGraphics: 1 is post-processing, 2 reflections, 3
    // shadows, 4 terrain, 5 texture detail. The calls below do not follow that order, so check the
    // index when editing. Entry 0 is not used here.
    uint32_t d[6];
    PrefGetRecommendedGraphics(0, d);
    IPrefSetEnumValue(PREF_ENUM_REFLECTIONS, d[2], 0);
    IPrefSetEnumValue(PREF_ENUM_TERRAIN_QUALITY, d[4], 0);
    IPrefSetEnumValue(PREF_ENUM_SHADOW_QUALITY, d[3], 0);
    IPrefSetFlag(PREF_FLAG_POST_PROCESS, d[1], 0);
    IPrefSetValue(PREF_VALUE_TEXTURE_LOD, d[5], 0);

    IPrefSetValue(8, 0, 0);
    IPrefSetFlag(65, 1, 0);
    IPrefSetFlag(PREF_FLAG_NO_LOD, 0, 0);
    IPrefSetEnumValue(1, 0, 0);
    // The second argument is a value to look up in the enum's table, not a position in it.
    IPrefSetEnumValue(3, 3, 0);
    IPrefSetValue(23, 0, 0);
    IPrefSetEnumValue(6, 0, 0);
    IPrefSetEnumValue(7, 0, 0);
    IPrefSetFlag(83, 0, 0);

    struct Set {
        uint32_t pref;
        uint32_t value;
    };
    static const Set values[] = {
        {12, 0}, {13, 0}, {14, 1024}, {15, 768}, {30, 0}, {31, 0}, {32, 1024}, {33, 768},
    };
    for (const Set& set : values)
        IPrefSetValue(set.pref, set.value, 0);
    IPrefSetFlag(46, 1, 0);

    // Pairs of index and value: the master volume (39) starts at 100, the volumes 24 to 28 at 75
    // and the sound quality (19) at 2. Each passes its clamp, so a number outside the range would
    // be stored changed.
    static const Set values2[] = {
        {38, 2}, {39, 100}, {24, 75}, {26, 75}, {27, 75}, {25, 75}, {28, 75}, {36, 75}, {37, 100},
        {7, 50}, {9, 1},    {2, 0},   {1, 0},   {3, 18},  {4, 7},   {5, 18},  {6, 7},   {19, 2},
    };
    for (const Set& set : values2)
        IPrefSetValue(set.pref, set.value, 0);

    for (uint32_t pref : {54u, 55u, 56u, 78u})
        IPrefSetFlag(pref, 0, 0);
    for (uint32_t pref : {67u, 68u, 71u, 72u})
        IPrefSetFlag(pref, 1, 0);
    IPrefSetFlag(82, 0, 0);
    IPrefSetFlag(45, 1, 0);
    IPrefSetValue(34, 0, 0);
    IPrefSetValue(35, 0, 0);
    for (uint32_t pref = 73; pref <= 77; ++pref)
        IPrefSetFlag(pref, 1, 0);
}

// ---------------------------------------------------------------------------------------------
// Local profile

static void IPrefLocalPath(char16_t path[3]) {
    BuildArchiveFilePath(ARCHIVE_FILE_ID_PREFS, path);
}

// The profile is read only inside PrefInitialize, so the archive must be reported open before that
// call. Opening it later permits writes but reads nothing.
void PrefSetArchiveOpen(uint32_t open) {
    s_archiveOpen = open ? 1 : 0;
}

// Sets a carried preference through its kind's setter, which checks the value as any other.
static void IPrefCarriedSet(uint32_t kind, uint32_t pref, uint32_t value, uint32_t markDirty) {
    // An enum is carried as its index, not as its value, hence IPrefSetEnumIndex here.
    if (kind == CARRIED_FLAG)
        IPrefSetFlag(pref, value, markDirty);
    else if (kind == CARRIED_ENUM)
        IPrefSetEnumIndex(pref, value, markDirty);
    else
        IPrefSetValue(pref, value, markDirty);
}

// The account preferences changed before a login of an earlier run, as they were then; a value
// the profile holds is the player's, checked by its setter as any other.
static void IPrefLoadCarried(HProfile profile) {
    const uint32_t counts[] = {PREF_FLAGS, PREF_ENUMS, PREF_VALUES};
    for (uint32_t kind = CARRIED_FLAG; kind <= CARRIED_VALUE; ++kind) {
        for (uint32_t pref = 0; pref < counts[kind]; ++pref) {
            const uint32_t location = kind == CARRIED_FLAG   ? PrefGetFlagInfo(pref)->location
                                      : kind == CARRIED_ENUM ? PrefGetEnumInfo(pref)->location
                                                             : PrefGetValueInfo(pref)->location;
            // Skips a preference that is not the account's, even if the profile holds a key for
            // it.
            if (location != PREF_LOCATION_ACCT)
                continue;
            char16_t name[16];
            IPrefCarriedName(kind, pref, name);
            const uint32_t value =
                ProfileGetUnsigned(profile, SECTION_CARRIED, name, CARRIED_NONE, 0);
            if (value == CARRIED_NONE || s_carriedCount == std::size(s_carried))
                continue;
            // With markDirty 0 the setter does not call IPrefCarry, so the entry is added by hand
            // below. No duplicate can arise: each pair is visited once, and the list is still
            // empty when PrefInitialize gets here.
            IPrefCarriedSet(kind, pref, value, 0);
            s_carried[s_carriedCount++] = {kind, pref, 0};
        }
    }
}

static void IPrefLoadLocal() {
    // Without the data archive there is no profile to read: the defaults stand.
    if (!s_archiveOpen)
        return;
    char16_t path[3];
    IPrefLocalPath(path);
    HProfile profile = ProfileCreate();
    // When the file cannot be added, everything below is skipped and the defaults set by the
    // resets remain.
    if (ProfileAddFile(profile, path)) {
        uint32_t index = 0;
        PrefFlagInfo flag;
        // The call moves index on to the next flag of the location and fills in its description;
        // ++index then steps past it. Each later loop has to start again from 0.
        for (; PrefFlagNextInLocation(PREF_LOCATION_LOCAL, &index, &flag); ++index) {
            // The current value serves as the fallback, so a key missing from the profile leaves
            // the default in place. This is why IPrefResetLocal must run first.
            IPrefSetFlag(index, ProfileGetUnsigned(profile, SECTION, flag.name, s_flags[index], 0),
                         0);
        }
        PrefEnumInfo enumInfo;
        for (index = 0; PrefEnumNextInLocation(PREF_LOCATION_LOCAL, &index, &enumInfo); ++index) {
            IPrefSetEnumIndex(
                index, ProfileGetUnsigned(profile, SECTION, enumInfo.name, s_enums[index], 0), 0);
        }
        PrefValueInfo value;
        for (index = 0; PrefValueNextInLocation(PREF_LOCATION_LOCAL, &index, &value); ++index) {
            // The fallback is the stored form, not the value, because the result is decoded again
            // by IPrefSetValueStored.
            uint32_t code =
                ProfileGetUnsigned(profile, SECTION, value.name, PrefGetValueStored(index), 0);
            IPrefSetValueStored(index, code, 0);
        }
        PrefStringInfo string;
        for (index = 0; PrefStringNextInLocation(PREF_LOCATION_LOCAL, &index, &string); ++index) {
            IPrefSetString(index,
                           ProfileGetString(profile, SECTION, string.name, s_strings[index], 0), 0);
        }
        // Overwrites the account defaults that IPrefResetAccount has just set, so the login screen
        // shows the player's earlier choices.
        IPrefLoadCarried(profile);
    }
    HandleRelease(profile);
}

void PrefSaveLocal() {
    // Starts from a new profile and does not read the old file in, so the save holds just what is
    // set below. That is how carried entries leave the file: once s_carriedCount is 0, the next
    // save has none.
    HProfile profile = ProfileCreate();
    uint32_t index = 0;
    PrefFlagInfo flag;
    for (; PrefFlagNextInLocation(PREF_LOCATION_LOCAL, &index, &flag); ++index)
        ProfileSetUnsigned(profile, SECTION, flag.name, s_flags[index] ? 1 : 0, 0);
    PrefEnumInfo enumInfo;
    for (index = 0; PrefEnumNextInLocation(PREF_LOCATION_LOCAL, &index, &enumInfo); ++index)
        ProfileSetUnsigned(profile, SECTION, enumInfo.name, s_enums[index], 0);
    PrefValueInfo value;
    for (index = 0; PrefValueNextInLocation(PREF_LOCATION_LOCAL, &index, &value); ++index)
        ProfileSetUnsigned(profile, SECTION, value.name, s_values[index], 0);
    PrefStringInfo string;
    for (index = 0; PrefStringNextInLocation(PREF_LOCATION_LOCAL, &index, &string); ++index)
        ProfileSetString(profile, SECTION, string.name, s_strings[index], 0);
    for (uint32_t i = 0; i < s_carriedCount; ++i) {
        char16_t name[16];
        IPrefCarriedName(s_carried[i].kind, s_carried[i].pref, name);
        ProfileSetUnsigned(profile, SECTION_CARRIED, name,
                           *IPrefCarriedStore(s_carried[i].kind, s_carried[i].pref), 0);
    }
    char16_t path[3];
    IPrefLocalPath(path);
    // With the archive closed, the save is not tried at all, and the same message is logged as for
    // a failed one.
    if (!s_archiveOpen || !ProfileSave(profile, path))
        LogMsgW(2, u"Failed to write preferences file to archive.");
    HandleRelease(profile);
}

// ---------------------------------------------------------------------------------------------
// Records

namespace {

// The store as the record codec reaches it: the getters, and the setters that mark nothing dirty.
class CPrefStoreProgram final : public PrefStore {
public:
    uint32_t GetFlag(uint32_t pref) override { return PrefGetFlag(pref); }
    uint32_t GetValueStored(uint32_t pref) override { return PrefGetValueStored(pref); }
    const char16_t* GetString(uint32_t pref) override { return PrefGetString(pref); }
    void GetWindow(uint32_t pref, PrefWindow* out) override { PrefGetWindow(pref, out); }
    const uint32_t* GetKeys() override { return PrefGetKeys(); }
    // Passing 0 keeps an incoming record from being scheduled for writing straight back to the
    // server that sent it. Setters that broadcast still do so, which is how the UI learns of the
    // record's contents.
    void SetFlag(uint32_t pref, uint32_t value) override { IPrefSetFlag(pref, value, 0); }
    void SetKeys(uint32_t count, const uint32_t* table) override { IPrefSetKeys(count, table, 0); }
    void SetString(uint32_t pref, const char16_t* text) override { IPrefSetString(pref, text, 0); }
    void SetValueStored(uint32_t pref, uint32_t code) override {
        IPrefSetValueStored(pref, code, 0);
    }
    void SetWindow(uint32_t pref, const PrefWindow& record) override {
        IPrefSetWindow(pref, record, 0);
    }
    void ResetWindow(uint32_t pref) override { IPrefResetWindow(pref, 0); }
};

CPrefStoreProgram s_prefStore;

}   // namespace

// ---------------------------------------------------------------------------------------------
// Delayed writes

static void IPrefClearDirty(uint32_t location) {
    // Forgets the pending write but does not stop an event already armed. Callers that run outside
    // that event use IPrefEventKill as well.
    s_flushDelay[location] = NO_FLUSH;
    s_dirtyTime[location] = TimeGetMs();
    s_dirtyFlags &= ~(1u << location);
    s_dirtyTimeSet &= ~(1u << location);
}

void PrefMarkDirty(uint32_t location, uint32_t volatility) {
    ASSERT(location < PREF_LOCATION_COUNT);
    ASSERT(volatility < 2);
    if (location >= PREF_LOCATION_COUNT || volatility >= 2)
        return;
    // Without an event context (start-up, tools) no timer can run: the change waits for the
    // next one made inside the context, or for the shut-down's flush.
    if (!IPrefEventHasContext()) {
        s_dirtyFlags |= 1u << location;
        return;
    }
    // During playback not even the dirty bit is set: the change lives in memory only, unless a
    // later change marks the same location.
    if (IPrefEventIsPlayback())
        return;
    uint32_t now = TimeGetMs();
    uint32_t elapsed = 0;
    // First change since the last write: it starts the clock and fixes the volatility that
    // IPrefFlushLater uses again.
    if (!(s_dirtyTimeSet & (1u << location))) {
        s_dirtyTimeSet |= 1u << location;
        s_dirtyTime[location] = now;
        s_firstVolatility[location] = volatility;
    } else {
        // The unsigned difference survives the wrap: from 0xFFFFFF00 to 0x00000100 it is 512 ms. A
        // negative result counts as no time passed.
        int32_t since = int32_t(now - s_dirtyTime[location]);   // the clock wraps
        elapsed = since > 0 ? uint32_t(since) : 0;
    }
    // Measured from the first change: a window moved at 0 arms 30000, and moved again at 10000
    // arms 20000. If a flag changes at 12000, its 3000 are already used up, so the write is armed
    // with 0. The sum is signed 64-bit because it can go below zero.
    int64_t left = int64_t(s_delay[volatility]) - int64_t(elapsed);
    uint32_t remaining = left < 0 ? 0 : uint32_t(left);
    // Takes the smaller of the delay armed before and the one just computed, so a slow change
    // after a fast one cannot raise 3000 to nearly 30000.
    uint32_t delay = s_flushDelay[location] < remaining ? s_flushDelay[location] : remaining;
    IPrefEventArm(location, delay);
    s_dirtyFlags |= 1u << location;
    s_flushDelay[location] = delay;
}

// The account's server takes no data while an earlier request of the account's data is pending.
// Clearing the location then would lose the change for good, so it stays dirty and the write
// is armed anew as though the change were made now: it goes out on the first try after the
// pending request ends. A direct call outside an event context leaves it for the next change.
static void IPrefFlushLater(uint32_t location) {
    // Both must be dropped first: with the old time still set, the next change would count its
    // delay from the first failed attempt. The dirty bit is left on deliberately.
    s_flushDelay[location] = NO_FLUSH;
    s_dirtyTimeSet &= ~(1u << location);
    if (!IPrefEventHasContext() || IPrefEventIsPlayback())
        return;
    // Uses the volatility of the change that began this write, so a refused flag change is tried
    // again after 3 s and a window change after 30 s.
    uint32_t delay = s_delay[s_firstVolatility[location]];
    s_dirtyTimeSet |= 1u << location;
    s_dirtyTime[location] = TimeGetMs();
    IPrefEventArm(location, delay);
    s_flushDelay[location] = delay;
}

// Writes one location and clears its pending state. If the location has no dirty bit, nothing is
// written and only the clearing happens.
void IPrefFlush(uint32_t location) {
    ASSERT(s_dirtyFlags != 0);
    if (s_dirtyFlags & (1u << location)) {
        switch (location) {
            case PREF_LOCATION_ACCT:
            case PREF_LOCATION_CHAR:
                // A refused record must not reach IPrefClearDirty below, so this path returns
                // after arming the next try.
                if (!PrefDataWrite(location, s_prefStore)) {
                    IPrefFlushLater(location);
                    return;
                }
                break;
            case PREF_LOCATION_LOCAL:
                PrefSaveLocal();
                break;
            default:
                ASSERT_NO_CASE(location);
                return;
        }
    }
    if (location < PREF_LOCATION_COUNT)
        IPrefClearDirty(location);
}

void PrefFlushLocal() {
    if (!s_initialized || !(s_dirtyFlags & (1u << PREF_LOCATION_LOCAL)))
        return;
    // Nothing is written to the player's profile while an event record plays back.
    if (IPrefEventHasContext() && IPrefEventIsPlayback())
        return;
    PrefSaveLocal();
    // The armed write would find nothing left to do.
    IPrefClearDirty(PREF_LOCATION_LOCAL);
    // The kill needs an event context, while the save itself does not, so this also works once the
    // context is gone.
    if (IPrefEventHasContext())
        IPrefEventKill(PREF_LOCATION_LOCAL);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void PrefInitialize() {
    if (s_initialized)
        return;
    s_initialized = 1;
    // Puts NO_FLUSH in place of the zeros the array starts with. A zero would win the minimum in
    // PrefMarkDirty, and the first write would be armed with no delay at all.
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
        IPrefClearDirty(location);
    // The resets come before the profile, which then replaces only what it holds.
    IPrefResetAllWindows();
    IPrefResetAccount();
    IPrefResetCharacter();
    IPrefResetLocal();
    // With the switch on, the carried account preferences are not read either, since they are
    // loaded by the same function.
    if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        IPrefLoadLocal();
}

void PrefResetAccountAndCharacter() {
    ASSERT(s_initialized);
    if (!s_initialized)
        return;
    // Pending writes go first: an event firing after the reset would send the defaults below to
    // the server as though the player had chosen them.
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        IPrefClearDirty(location);
        if (IPrefEventHasContext())
            IPrefEventKill(location);
    }
    // Must happen before IPrefResetAccount, which overwrites these slots. PrefSetAccountData later
    // puts the copies over the account's record.
    for (uint32_t i = 0; i < s_carriedCount; ++i)
        s_carried[i].value = *IPrefCarriedStore(s_carried[i].kind, s_carried[i].pref);
    // From here until the account's record arrives, PrefFlushAccount sends nothing.
    s_accountHeld = 0;
    IPrefResetAllWindows();
    IPrefResetAccount();
    IPrefResetCharacter();
}

void PrefSetAccountData(uint32_t bytes, const void* data) {
    ASSERT(bytes || !data);
    (void)PrefDataRead(PREF_LOCATION_ACCT, bytes, data, s_prefStore);
    // Also a record without keys: the keys the reset before it chose must reach the frames.
    PrefApplyKeys();
    // What the player chose before this login is the account's from now on: it goes to the
    // account's record, and out of the local profile.
    s_accountHeld = 1;
    // A value equal to the one in the record is no change and causes no write. One that differs
    // replaces the record's value and marks the account dirty, so it is sent to the server.
    for (uint32_t i = 0; i < s_carriedCount; ++i)
        IPrefCarriedSet(s_carried[i].kind, s_carried[i].pref, s_carried[i].value, 1);
    // The delayed save runs with an empty list and so removes the carried keys from the file. The
    // count has to be tested before it is set to 0.
    if (s_carriedCount)
        PrefMarkDirty(PREF_LOCATION_LOCAL, 0);
    s_carriedCount = 0;
}

void PrefFlushAccount() {
    if (!s_initialized || !s_accountHeld)
        return;
    if (IPrefEventHasContext() && IPrefEventIsPlayback())
        return;
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        // When the write is refused, the location stays dirty and its armed event is left alone,
        // so the delayed write can still try again.
        if (!(s_dirtyFlags & (1u << location)) || !PrefDataWrite(location, s_prefStore))
            continue;
        IPrefClearDirty(location);
        if (IPrefEventHasContext())
            IPrefEventKill(location);
    }
}

void PrefApplyKeys() {
    // Before the UI has built its frame tree there is no remapping to tell.
    if (IPrefHasFrames())
        FrameKeySetRemapTable(KEYS, s_keys);
}

void PrefSetCharacterData(uint32_t bytes, const void* data) {
    ASSERT(bytes || !data);
    PrefWindow& window = s_windows[WINDOW_HIDDEN_ON_CHARACTER];
    // Hides this window before the character's record is read, so that its state does not pass
    // from one character to the next. The bit is changed directly and not marked dirty, as it is
    // no choice of the player's.
    if (window.flags & PREF_WINDOW_SHOWN) {
        window.flags &= ~PREF_WINDOW_SHOWN;
        IPrefBroadcastWindow(WINDOW_HIDDEN_ON_CHARACTER);
    }
    (void)PrefDataRead(PREF_LOCATION_CHAR, bytes, data, s_prefStore);
}

void PrefGetRecommendedGraphics(uint32_t fromDevice, uint32_t out[6]) {
    uint32_t caps = 0;
    uint32_t vram = 0;
    // The levels keep this 1 at start-up, because the adapter query below fills in only caps and
    // vram.
    uint32_t levelA = 1;
    uint32_t levelB = 1;
    if (fromDevice) {
        // The options page's "recommended": the current mode's own figures, 0 where it lacks them.
        caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        vram = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        levelA = GrDeviceGetMetric(nullptr, GR_METRIC_LEVEL_A);
        levelB = GrDeviceGetMetric(nullptr, GR_METRIC_LEVEL_B);
    } else {
        // Start-up asks before any device exists. An adapter that does not answer leaves caps and
        // vram zero (the query zeroes them first): the defaults of an unknown adapter.
        (void)GrDeviceGetAdapterInfo(GR_INTERFACE_DEFAULT, 0, 0, nullptr, &caps, &vram);
    }
    // Both paths end in the same calculation, so the start-up defaults and the recommendation can
    // differ only through these four inputs.
    PrefCalcGraphicsDefaults(caps, vram, levelA, levelB, out);
}

// ---------------------------------------------------------------------------------------------
// Getters

uint32_t PrefGetFlag(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_FLAGS);
    return s_initialized && pref < PREF_FLAGS ? s_flags[pref] : 0;
}

uint32_t PrefGetEnum(uint32_t pref) {
    ASSERT(pref < PREF_ENUMS);
    return pref < PREF_ENUMS ? s_enums[pref] : 0;
}

uint32_t PrefGetEnumValue(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_ENUMS);
    if (!s_initialized || pref >= PREF_ENUMS)
        return 0;
    const PrefEnumInfo* info = PrefGetEnumInfo(pref);
    // An index beyond the table reads the first entry instead of memory past the end.
    uint32_t index = s_enums[pref] < info->count ? s_enums[pref] : 0;
    return uint32_t(info->values[index]);
}

const char16_t* PrefGetString(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_STRINGS);
    // The store's own buffer: a later change of the preference shows through the pointer, so copy
    // the text to keep it.
    return s_initialized && pref < PREF_STRINGS ? s_strings[pref] : nullptr;
}

uint32_t PrefGetValue(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_VALUES);
    return s_initialized && pref < PREF_VALUES ? s_values[pref] : 0;
}

uint32_t PrefGetValueStored(uint32_t pref) {
    const PrefValueInfo* info = PrefGetValueInfo(pref);
    if (info->getMappingProc) {
        // A miss is normal: IPrefValueCodeSet keeps no entry when code and value are equal, and
        // then the value itself is the answer.
        uint32_t pos = IPrefValueCodeFind(info->key);
        if (pos < s_valueCodeCount && s_valueCodes[pos].key == info->key)
            return s_valueCodes[pos].code;
    }
    return s_values[pref];
}

void PrefGetWindow(uint32_t pref, PrefWindow* out) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_WINDOWS);
    ASSERT(out);
    if (s_initialized && pref < PREF_WINDOWS && out)
        *out = s_windows[pref];
}

uint32_t PrefGetWindowVisible(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_WINDOWS);
    return s_initialized && pref < PREF_WINDOWS ? (s_windows[pref].flags & PREF_WINDOW_SHOWN) : 0;
}

uint32_t PrefIsWindowDefault(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_WINDOWS);
    if (!s_initialized || pref >= PREF_WINDOWS)
        return 0;
    PrefWindow record;
    PrefGetWindowDefault(pref, &record);
    return IPrefWindowEqual(record, s_windows[pref]) ? 1 : 0;
}

const uint32_t* PrefGetKeys() {
    ASSERT(s_initialized);
    // This is the live table, not a copy.
    return s_initialized ? s_keys : nullptr;
}

uint32_t PrefGetChatFilterLevel() {
    // The order decides: the territory wins over both flags, and strict wins over off, so with
    // both flags on the level is 2.
    uint32_t territory = GcGetAccountTerritory();
    if (territory == TERRITORY_FORCED_FILTER_A || territory == TERRITORY_FORCED_FILTER_B)
        return 3;
    if (PrefGetFlag(PREF_FLAG_CHAT_FILTER_STRICT))
        return 2;
    if (PrefGetFlag(PREF_FLAG_CHAT_FILTER_OFF))
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Setters of the UI

void PrefSetFlag(uint32_t pref, uint32_t value) {
    ASSERT(s_initialized);
    if (s_initialized)
        IPrefSetFlag(pref, value, 1);
}

void PrefSetEnumValue(uint32_t pref, uint32_t value) {
    ASSERT(s_initialized);
    if (s_initialized)
        IPrefSetEnumValue(pref, value, 1);
}

void PrefSetString(uint32_t pref, const char16_t* text) {
    ASSERT(s_initialized);
    if (s_initialized)
        IPrefSetString(pref, text, 1);
}

void PrefSetValue(uint32_t pref, uint32_t value) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_VALUES);
    if (!s_initialized || pref >= PREF_VALUES)
        return;
    const PrefValueInfo* info = PrefGetValueInfo(pref);
    // Reports a caller that passes a value out of range; the correction itself happens in
    // IPrefSetValue. Preferences without PREF_VALUE_CHECK_CLIENT are clamped silently.
    if ((info->flags & PREF_VALUE_CHECK_CLIENT) && info->clampProc) {
        uint32_t clampedValue = info->clampProc(pref, value);
        uint32_t clientValue = value;
        if (clampedValue != clientValue) {
            LogMsgW(2, u"Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
                    clientValue, clampedValue);
            ASSERT(clampedValue == clientValue);
        }
    }
    IPrefSetValue(pref, value, 1);
    // Sends the stored value, not the argument, so that a control that asked for too much receives
    // the clamped figure even when the store did not change.
    IPrefBroadcastWord<UI_MSG_PREF_VALUE>(pref, s_values[pref]);
}

void PrefSetWindow(uint32_t pref, const PrefWindow& record) {
    ASSERT(s_initialized);
    if (s_initialized)
        IPrefSetWindow(pref, record, 1);
}

void PrefSetWindowVisible(uint32_t pref, uint32_t shown) {
    ASSERT(pref < PREF_WINDOWS);
    // Compares the masked bit with 1, which works only while PREF_WINDOW_SHOWN is bit 0.
    if (pref >= PREF_WINDOWS || (s_windows[pref].flags & PREF_WINDOW_SHOWN) == (shown ? 1u : 0u))
        return;
    // The test above has shown that the bit differs from the wanted state, so flipping it sets it
    // right.
    s_windows[pref].flags ^= PREF_WINDOW_SHOWN;
    PrefMarkDirty(PrefGetWindowInfo(pref)->location, 1);
    IPrefBroadcastWindow(pref);
}

void PrefResetWindow(uint32_t pref) {
    ASSERT(s_initialized);
    if (s_initialized)
        IPrefResetWindow(pref, 1);
}

void PrefSetKeys(uint32_t count, const uint32_t* table) {
    ASSERT(s_initialized);
    if (s_initialized)
        IPrefSetKeys(count, table, 1);
}

void PrefSetChatFilterLevel(uint32_t level) {
    // Level 2 sets strict only, level 0 sets off only, and any other level clears both, which
    // PrefGetChatFilterLevel reads as 1. Level 3 cannot be stored: it comes from the territory
    // alone.
    IPrefSetFlag(PREF_FLAG_CHAT_FILTER_STRICT, level == 2 ? 1 : 0, 1);
    IPrefSetFlag(PREF_FLAG_CHAT_FILTER_OFF, level == 0 ? 1 : 0, 1);
}

// The placement's flags and edges by position: its second edge and flag 0x4 hold the edge the
// window record calls its top (the frame tree counts y upward from the bottom).
namespace {
// One flag in its two numberings. Both conversions walk the same table, so a flag added there
// works in either direction.
struct IPrefPlaceBit {
    uint32_t place;
    uint32_t window;
};
constexpr IPrefPlaceBit PLACE_BITS[] = {
    {0x1, PREF_WINDOW_DEFAULT_PLACEMENT}, {0x2, PREF_WINDOW_ANCHOR_LEFT},
    {0x4, PREF_WINDOW_ANCHOR_TOP},        {0x8, PREF_WINDOW_ANCHOR_RIGHT},
    {0x10, PREF_WINDOW_ANCHOR_BOTTOM},
};
constexpr uint32_t PLACE_LEFT = 0, PLACE_TOP = 1, PLACE_RIGHT = 2, PLACE_BOTTOM = 3;
}   // namespace

void PrefWindowFromPosition(uint32_t pref, const FramePosition* position, PrefWindow* out) {
    ASSERT(out);
    ASSERT(position);
    ASSERT(pref < PREF_WINDOWS);
    if (!out || !position || pref >= PREF_WINDOWS)
        return;
    *out = s_windows[pref];
    // Drops the old anchors, which would otherwise mix with the new ones. A position with flags
    // 0x6 gives the left and top anchors plus the shown bit as it was stored.
    out->flags &= PREF_WINDOW_SHOWN;
    for (const IPrefPlaceBit& bit : PLACE_BITS) {
        if (position->flags & bit.place)
            out->flags |= bit.window;
    }
    out->left = position->place[PLACE_LEFT];
    out->bottom = position->place[PLACE_BOTTOM];
    out->right = position->place[PLACE_RIGHT];
    out->top = position->place[PLACE_TOP];
}

void PrefWindowToPosition(const PrefWindow* record, FramePosition* out) {
    ASSERT(out);
    ASSERT(record);
    if (!out || !record)
        return;
    // The shown bit has no counterpart in PLACE_BITS, so it is lost here; callers read visibility
    // from the record.
    out->flags = 0;
    for (const IPrefPlaceBit& bit : PLACE_BITS) {
        if (record->flags & bit.window)
            out->flags |= bit.place;
    }
    out->place[PLACE_LEFT] = record->left;
    out->place[PLACE_TOP] = record->top;
    out->place[PLACE_RIGHT] = record->right;
    out->place[PLACE_BOTTOM] = record->bottom;
}

// ---------------------------------------------------------------------------------------------
// Test control

void PrefTestReset() {
    // Returns to the state before PrefInitialize, so that a test can run it again. Entries left in
    // s_valueCodes and s_carried are out of reach once their counts are 0.
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_enums, 0, sizeof(s_enums));
    memset(s_strings, 0, sizeof(s_strings));
    memset(s_values, 0, sizeof(s_values));
    memset(s_windows, 0, sizeof(s_windows));
    memset(s_keys, 0, sizeof(s_keys));
    s_valueCodeCount = 0;
    s_initialized = 0;
    s_archiveOpen = 0;
    s_dirtyFlags = 0;
    s_dirtyTimeSet = 0;
    memset(s_dirtyTime, 0, sizeof(s_dirtyTime));
    // Zero here is not the idle state; PrefInitialize sets NO_FLUSH through IPrefClearDirty.
    memset(s_flushDelay, 0, sizeof(s_flushDelay));
    memset(s_firstVolatility, 0, sizeof(s_firstVolatility));
    s_accountHeld = 0;
    s_carriedCount = 0;
}

uint32_t PrefTestGetDirtyFlags() {
    return s_dirtyFlags;
}
