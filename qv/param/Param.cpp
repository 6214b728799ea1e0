/*
 * Turns command-line switches into a store of flags, strings and values that the rest of the
 * program reads by id. A parse runs the text through a parser built from s_switches, then walks
 * that same table and copies one result per row into the array for its type. The getters and
 * setters turn an id into an array index by subtracting the first id of its range. Parsing comes
 * first and happens once; ParamSetFlag and ParamSetString may change entries afterwards.
 */
#include "qv/param/Param.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/CmdParse.h"
#include "qv/param/ParamInt.h"

// Written once on the entry thread before any worker starts; the portal start later sets one
// flag from a worker while others may read, hence atomics rather than a lock.
static std::atomic<uint32_t> s_flags[PARAM_FLAG_COUNT];
// Static storage starts zeroed, so a string nobody has set reads as empty.
static char16_t s_strings[PARAM_STRING_COUNT][PARAM_STRING_CHARS];
static std::atomic<uint32_t> s_values[PARAM_VALUE_COUNT];
// Guards both parse entry points; ParamReset clears it again.
static bool s_parsed;

// Takes the array by reference, so N is the real element count and a plain pointer does not
// compile.
template <typename T, size_t N>
static constexpr size_t arrsize(const T (&)[N]) {
    return N;
}

// The names are matched ignoring case; a name that begins another ("portal", "portaldll") loses
// to the longer one when both fit the text.
static const CmdArgDef s_switches[] = {
    {CMD_TYPE_STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {CMD_TYPE_FLAG, u"bmp", PARAM_FLAG_BMP},
    {CMD_TYPE_STRING, u"character", PARAM_STRING_CHARACTER},
    {CMD_TYPE_FLAG, u"diag", PARAM_FLAG_DIAG},
    {CMD_TYPE_FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {CMD_TYPE_FLAG, u"dx8", PARAM_FLAG_DX8},
    {CMD_TYPE_STRING, u"email", PARAM_STRING_EMAIL},
    {CMD_TYPE_FLAG, u"exit", PARAM_FLAG_EXIT},
    {CMD_TYPE_UINT, u"fps", PARAM_VALUE_FPS},
    {CMD_TYPE_FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {CMD_TYPE_FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {CMD_TYPE_FLAG, u"image", PARAM_FLAG_IMAGE},
    {CMD_TYPE_STRING, u"map", PARAM_STRING_MAP},
    {CMD_TYPE_FLAG, u"mce", PARAM_FLAG_MCE},
    {CMD_TYPE_FLAG, u"mute", PARAM_FLAG_MUTE},
    {CMD_TYPE_FLAG, u"newauth", PARAM_FLAG_NEWAUTH},
    {CMD_TYPE_FLAG, u"oldauth", PARAM_FLAG_OLDAUTH},
    {CMD_TYPE_FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {CMD_TYPE_STRING, u"password", PARAM_STRING_PASSWORD},
    {CMD_TYPE_FLAG, u"perf", PARAM_FLAG_PERF},
    {CMD_TYPE_UINT, u"port", PARAM_VALUE_PORT},
    {CMD_TYPE_STRING, u"portal", PARAM_STRING_PORTAL},
    {CMD_TYPE_STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {CMD_TYPE_FLAG, u"repair", PARAM_FLAG_REPAIR},
    {CMD_TYPE_FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {CMD_TYPE_FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {CMD_TYPE_FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {CMD_TYPE_FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {CMD_TYPE_FLAG, u"noui", PARAM_FLAG_NOUI},
    {CMD_TYPE_FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {CMD_TYPE_FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {CMD_TYPE_FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {CMD_TYPE_FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {CMD_TYPE_FLAG, u"update", PARAM_FLAG_UPDATE},
    {CMD_TYPE_FLAG, u"windowed", PARAM_FLAG_WINDOWED},
    {CMD_TYPE_FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
};
// 27 flag rows, 7 string rows and 2 value rows. A row added or dropped must be matched here.
static_assert(std::size(s_switches) == 36);

// The three ranges must touch without gap or overlap: 0 + 39 = 39, 39 + 12 = 51, 51 + 4 = 55. The
// index arithmetic below depends on it.
static_assert(PARAM_FLAG_FIRST + PARAM_FLAG_COUNT == PARAM_STRING_FIRST);
static_assert(PARAM_STRING_FIRST + PARAM_STRING_COUNT == PARAM_VALUE_FIRST);
static_assert(PARAM_VALUE_FIRST + PARAM_VALUE_COUNT == PARAM_COUNT);

// Cuts to 259 units and terminates in every case; a null source gives the empty string.
static void ParamCopyString(char16_t* dest, const char16_t* src) {
    size_t length = 0;
    if (src) {
        // The length test stands first, so no unit of the source past the 259th is read.
        while (length < PARAM_STRING_CHARS - 1 && src[length])
            ++length;
        memcpy(dest, src, length * sizeof(char16_t));
    }
    dest[length] = 0;
}

// The store is filled from the switch table, not from the switches found in the text, so each
// row's parameter is overwritten, even one that code set before the parse. Ids without a row keep
// what they had.
void ParamParseText(const char16_t* args) {
    if (s_parsed)
        return;
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_switches, uint32_t(std::size(s_switches)));
    ASSERT(parser);
    // A bad switch only leaves its parameter unset; nobody is told at this stage of start-up.
    (void)CmdParserParse(parser, nullptr, nullptr, args, nullptr);
    for (const CmdArgDef* ptr = s_switches; ptr != std::end(s_switches); ++ptr) {
        switch (ptr->flags & CMD_TYPE_MASK) {
            case CMD_TYPE_FLAG:
                // The subtraction is unsigned, so an id below the range wraps to a huge number and
                // fails the same test as one above it.
                ASSERT(ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags));
                s_flags[ptr->id - PARAM_FLAG_FIRST].store(
                    uint32_t(CmdParserGetValue(parser, ptr->id)), std::memory_order_relaxed);
                break;
            case CMD_TYPE_STRING:
                ASSERT(ptr->id - PARAM_STRING_FIRST < arrsize(s_strings));
                // PARAM_STRING_EMAIL, for instance, is 42 and lands in buffer 42 - 39 = 3.
                ParamCopyString(s_strings[ptr->id - PARAM_STRING_FIRST],
                                CmdParserGetString(parser, ptr->id));
                break;
            case CMD_TYPE_UINT:
                ASSERT(ptr->id - PARAM_VALUE_FIRST < arrsize(s_values));
                s_values[ptr->id - PARAM_VALUE_FIRST].store(
                    uint32_t(CmdParserGetValue(parser, ptr->id)), std::memory_order_relaxed);
                break;
            default:
                ASSERT_NO_CASE(ptr->flags & CMD_TYPE_MASK);
        }
    }
    // Released after the loop, once the last string has been copied into the store.
    HandleRelease(parser);
}

void ParamReset() {
    for (auto& flag : s_flags)
        flag.store(0, std::memory_order_relaxed);
    // Clearing the first unit is enough for readers, which stop at the terminator; the old units
    // behind it stay in memory.
    for (auto& string : s_strings)
        string[0] = 0;
    for (auto& value : s_values)
        value.store(0, std::memory_order_relaxed);
    s_parsed = false;
}

void ParamParseCommandLine() {
    ParamParseText(nullptr);
}

// Id 38 is the last accepted; 39 is already the first string.
uint32_t ParamGetFlag(uint32_t flag) {
    ASSERT(flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])));
    return s_flags[flag - PARAM_FLAG_FIRST].load(std::memory_order_relaxed);
}

// Relaxed order makes the flag itself atomic but orders nothing else: a thread that sees the new
// flag may not rely on seeing other data written before it.
bool ParamSetFlag(uint32_t flag, uint32_t value) {
    ASSERT(flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])));
    s_flags[flag - PARAM_FLAG_FIRST].store(value, std::memory_order_relaxed);
    return true;
}

// Returns the live buffer, not a copy, so a later ParamSetString on the same id changes the text a
// caller still points at.
const char16_t* ParamGetString(uint32_t string) {
    ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
    return s_strings[string - PARAM_STRING_FIRST];
}

// Null empties the string.
bool ParamSetString(uint32_t string, const char16_t* value) {
    ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
    ParamCopyString(s_strings[string - PARAM_STRING_FIRST], value);
    return true;
}

// PARAM_VALUE_FPS is 53 and reads slot 53 - 51 = 2.
uint32_t ParamGetValue(uint32_t value) {
    ASSERT(value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0])));
    return s_values[value - PARAM_VALUE_FIRST].load(std::memory_order_relaxed);
}
