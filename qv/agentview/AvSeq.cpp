// Small services of the views: the animation fallbacks (which animation to try when a model lacks
// one) and their lettered variants, the choice among a sequence's variants, sequence times, the
// models' action points, angle wrapping, the ray against a standing cylinder, and logging.
#include <cmath>
#include <cstdarg>
#include <cwchar>

#include "base/rtl/Assert.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "engine/model/MdlPose.h"
#include "qv/agentview/AvInt.h"

// Finds substitutes for animations a model lacks, picks concrete sequences and reads their times,
// and supplies small geometry and logging helpers to the views. The fallback rows are copied into
// a hash table on the first lookup that needs them, while their lettered variants are expanded
// once and handed to the model module. The table and the action-point buffer share one state
// object, which ties the functions using it to the main context thread. AvSeqPick reports a
// missing animation as -1, and both time functions accept that value and answer with a default.
static constexpr uint32_t N = AV_SEQ_NONE;
// {animation id, first fallback, second fallback, variant fallback}.
static const uint32_t s_fallbackRows[][4] = {
    {0x337C96C1, 0x3712868A, N, 0x9F04883F},
    {0x34D2901F, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x30213BC4, 0x3001EFF5, N, 0x9F04883F},
    {0x3001DCFE, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x33E47BF0, N, N, N},
    {0x3001EFF5, 0x338019B5, N, 0x9F04883F},
    {0x37128598, 0x3712868A, 0x33E46F23, N},
    {0x33E46E31, 0x33E46F23, N, N},
    {0x370D234D, 0x33E48D3C, N, N},
    {0x372F7BDC, 0x33E48DF5, N, N},
    {0x30022D0D, 0x3001CE8E, N, N},
    {0x3001CE8E, 0x3001EFF5, N, 0x9F04883F},
    {0x3011E7B1, 0x337C96C1, N, 0x9F04883F},
    {0x35B1C59C, 0x33E46F23, N, N},
    {0x365BD0E4, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x37136D6F, 0x371386DC, 0x365BEA51, 0x9F04883F},
    {0x372D0C35, 0x372D25A2, 0x365BEA51, 0x9F04883F},
    {0x35A3BF31, 0x365BE353, 0x365BEA51, 0x9F04883F},
    {0x365BEA51, 0x37316AC3, 0x365BE353, 0x9F04883F},
    {0x371386DC, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x372D25A2, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304ED229, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304FEF53, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x37316AC3, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x300025FB, 0x33E46F23, N, N},
    {0x33E48D3C, 0x33E46F23, N, N},
    {0x305EA15B, 0x30321B82, 0x3158BD67, 0x9F04883F},
    {0x34249693, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30398267, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3160244C, 0x30398267, 0x305009BE, 0x9F04883F},
    {0x305009BE, 0x3176ABA3, 0x337C96C1, 0x9F04883F},
    {0x3176ABA3, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3869A0D8, 0x3712868A, N, N},
    {0x37306E37, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x30500FF1, 0x37306E37, 0x337C96C1, 0x9F04883F},
    {0x35621277, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30321B82, 0x3158BD67, 0x3712868A, 0x9F04883F},
    {0x3158BD67, 0x30321B82, 0x3712868A, 0x9F04883F},
    {0x36557AF2, 0x30321B82, 0x3158BD67, 0x9F04883F},
    {0x3719E6E0, 0x30321B82, 0x33E46F23, 0x9F04883F},
    {0x300F0B66, 0x3712868A, N, N},
    {0x3712868A, 0x33E46F23, N, N},
    {0x33D7112B, 0x300F0B66, 0x3712868A, N},
    {0x33E46F23, 0x3712868A, N, N},
    {0x370D243F, 0x33D7112B, N, N},
    {0x372F7CCE, 0x370D243F, N, N},
    {0x338019B5, N, N, N},
    {0x36FF1A97, 0x304FEF10, 0x33E46F23, 0x9F04883F},
    {0x304FEF10, 0x36FF1A97, 0x33E46F23, 0x9F04883F},
    {0x33E48DF5, 0x33E48D3C, 0x33E46F23, N},
    {0x36738A6D, 0x338019B5, N, N},
    {0x31B7057B, 0x300025FB, 0x33E46F23, N},
    {0x33BBD495, 0x300F0B66, 0x305009BE, 0x9F04883F},
    {0x337428C9, 0x365BE353, N, 0x9F04883F},
    {0x3712C1C2, 0x365BE353, N, 0x9F04883F},
    {0x372C6088, 0x365BE353, N, 0x9F04883F},
    {0x365BE353, 0x365BEA51, 0x337428C9, 0x9F04883F},
};
// The rows contain loops: 0x3712868A falls back to 0x33E46F23 and that one back to 0x3712868A. A
// caller must therefore step through the attempts of one id and not follow fallbacks from row to
// row.
static_assert(std::size(s_fallbackRows) == 57);

namespace {
// Wraps a row in a struct so that TArray can hold it; w keeps the column order of s_fallbackRows.
struct Row {
    uint32_t w[4];
};
struct Pair {
    uint32_t w[2];
};
struct SeqState {
    TArray<Row> slots;   // a whole row per slot; key 0xFFFFFFFF empty
    // Slot count less one. The slot count is a power of two, so an AND with this value wraps a
    // probe position.
    uint32_t mask = 0;
    bool variantsRegistered = false;
    // Scratch for the action-point queries. It is empty between calls, and GatherActionPoints
    // asserts that.
    TArray<Vector3> actionPoints;
};
SeqState s_seq;   // main context thread only
}   // namespace

// Derives the id of a lettered variant from its base id, in 32-bit arithmetic that wraps. For
// 0x337C96C1 and 'b' the product's low 32 bits are 0xA0318B57, adding 1 gives 0xA0318B58, and the
// subtraction leaves 0x80318B58. The codes are not plain alphabet positions (p is 14, w is 20), so
// a new letter needs its own case.
uint32_t AvSeqVariantId(uint32_t base, char letter) {
    uint32_t code = 0;
    switch (letter) {
        case 'b':
            code = 1;
            break;
        case 'd':
            code = 3;
            break;
        case 'h':
            code = 7;
            break;
        case 'p':
            code = 14;
            break;
        case 's':
            code = 17;
            break;
        case 't':
            code = 18;
            break;
        case 'u':
            code = 19;
            break;
        case 'w':
            code = 20;
            break;
        default:
            ASSERT(!"variant letter");
    }
    return base * 23u + code - 0x20000000u;
}

void AvSeqRegisterVariants() {
    // The model module takes its table once per process.
    if (s_seq.variantsRegistered)
        return;
    s_seq.variantsRegistered = true;
    TArray<Pair> pairs;
    for (const auto& row : s_fallbackRows) {
        // Rows without a variant fallback add nothing. The other 37 rows give eight pairs apiece,
        // 296 in total.
        if (row[3] == N)
            continue;
        for (char letter : {'b', 'h', 'w', 's', 'u', 't', 'p', 'd'}) {
            pairs.Add(Pair{{AvSeqVariantId(row[0], letter), row[3]}});
        }
    }
    // The cast below reads the array as bare pairs of words, which holds only while Pair has no
    // padding.
    static_assert(sizeof(Pair) == sizeof(uint32_t[2]));
    ModelSeqSetFallback(pairs.Count(), reinterpret_cast<const uint32_t(*)[2]>(pairs.Ptr()));
}

// Fills an open-addressed table with linear probing. The slot count is twice the smallest power of
// two that holds count + 1, so at least half the slots stay empty and a search for an absent id
// must end. For 57 rows the power is 64, which gives 128 slots and a mask of 127.
void AvSeqBuildFallbacks(uint32_t count, const uint32_t (*rows)[4]) {
    uint32_t power = 1;
    while (power < count + 1)
        power <<= 1;
    const uint32_t slotCount = power * 2;
    s_seq.slots.SetCount(slotCount);
    // The key alone marks a slot as empty, so 0xFFFFFFFF cannot serve as an animation id.
    for (uint32_t i = 0; i < slotCount; ++i)
        s_seq.slots[i].w[0] = N;
    s_seq.mask = slotCount - 1;
    for (uint32_t r = 0; r < count; ++r) {
        // Collisions move on to the next free slot. If an id appeared in two rows, the later one
        // would lie further along the probe path and a lookup would stop at the earlier.
        uint32_t slot = HashDword(rows[r][0]) & s_seq.mask;
        while (s_seq.slots[slot].w[0] != N)
            slot = (slot + 1) & s_seq.mask;
        for (uint32_t i = 0; i < 4; ++i)
            s_seq.slots[slot].w[i] = rows[r][i];
    }
}

// Attempt 0 is the animation itself, and higher attempts read the matching column of its row. For
// 0x34D2901F, attempt 1 gives 0x337C96C1 and attempt 2 gives 0x3712868A. N comes back both for an
// id without a row and for a row with no fallback in that column, and tells the caller to stop
// trying.
uint32_t AvSeqGetFallback(uint32_t id, uint32_t attempt) {
    ASSERT(attempt <= SEQ_FALLBACKS && "attempt <= SEQ_FALLBACKS");
    if (!attempt)
        return id;
    if (!s_seq.slots.Count())
        AvSeqBuildFallbacks(std::size(s_fallbackRows), s_fallbackRows);
    for (uint32_t slot = HashDword(id) & s_seq.mask;; slot = (slot + 1) & s_seq.mask) {
        const uint32_t* row = s_seq.slots[slot].w;
        if (row[0] == id)
            return row[attempt];
        if (row[0] == N)
            return N;
    }
}

// Variants of an animation occupy consecutive sequence numbers starting at first. A non-zero
// variant is a repeatable choice that wraps: with n = 3 and first = 10, variant 5 gives 4 % 3 + 10
// = 11. Variant 0 asks for a random one, and a random number is drawn only when there is more than
// one to choose from.
int32_t AvSeqPick(HModel model, uint32_t animId, uint32_t variant) {
    uint32_t n = 0;
    uint32_t first = 0;
    ModelSeqFind(model, animId, &n, &first);
    if (!n)
        return -1;
    if (n == 1)
        return int32_t(first);
    if (variant)
        return int32_t((variant - 1) % n + first);
    return int32_t(RandUnsigned() % n + first);
}

// Returns the time of the first event with this key. INFINITY stands for both a missing sequence
// and a missing event, so a comparison with a finite clock treats the trigger as not yet due.
float AvSeqTriggerTime(HModel model, int32_t sequence, uint32_t key) {
    if (sequence < 0)
        return INFINITY;
    uint32_t count = 0;
    const MdlSeqEvent* events = ModelSeqGetEvents(model, uint32_t(sequence), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (events[i].value == key)
            return events[i].seconds;
    return INFINITY;
}

float AvSeqDuration(HModel model, int32_t sequence) {
    // A missing sequence counts as one second long, which gives callers a usable non-zero length.
    if (sequence < 0)
        return 1.0f;
    ModelSeqInfo info{};
    ModelSeqQuery(model, uint32_t(sequence), &info);
    return info.duration;
}

// Fills the shared buffer and leaves it filled. The caller must copy what it needs and then empty
// the buffer, or the next query trips the assertion.
static uint32_t GatherActionPoints(HModel model, uint32_t pointId) {
    ASSERT(!s_seq.actionPoints.Count() && "!s_actionPoints.Count()");
    ModelGetLinkPointPositions(model, pointId, &s_seq.actionPoints, nullptr);
    return s_seq.actionPoints.Count();
}

// Takes the first point of that id. When the model has none, out is set to the zero vector, so the
// result must be tested before the position is used.
bool AvGetActionPoint(HModel model, uint32_t pointId, Vector3* out) {
    const bool found = GatherActionPoints(model, pointId) != 0;
    *out = found ? s_seq.actionPoints[0] : Vector3{};
    s_seq.actionPoints.SetCountLower(0);
    return found;
}

// All or nothing: with fewer than count points on the model, out is left untouched and the result
// is false.
bool AvGetActionPoints(HModel model, uint32_t pointId, uint32_t count, Vector3 out[]) {
    const bool found = GatherActionPoints(model, pointId) >= count;
    if (found)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = s_seq.actionPoints[i];
    s_seq.actionPoints.SetCountLower(0);
    return found;
}

void AvActionPointsShutdown() {
    s_seq.actionPoints.Release();
}

// Corrects by a single turn, so the input must lie within three half-turns of zero. An angle of
// 4.0 becomes about -2.283, while 10.0 would become about 3.717 and still be out of range. Exactly
// plus or minus 3.1415927 is kept as it is.
void AvWrapAngle(float* angle) {
    if (*angle > 3.1415927f)
        *angle -= 6.2831855f;
    else if (*angle < -3.1415927f)
        *angle += 6.2831855f;
}

// Finds where the ray enters the cylinder and lowers inoutDistance to that point; on a miss the
// value stays, so one variable can be carried through a series of cylinders to find the nearest.
// Distances are multiples of dir, hence true lengths only for a unit dir. From x = 0 along +x
// towards a base at x = 10 with radius 2: b = -20, c = 96, disc = 16, so t1 = 8 and t2 = 12.
bool AvRayCylinder(const Vector3& origin, const Vector3& dir, const Vector3& base, float radius,
                   float topZ, float bottomZ, float* inoutDistance) {
    // The ray's x, y against the circle: a t^2 + b t + c = 0.
    const float a = dir.x * dir.x + dir.y * dir.y;
    // A vertical ray has no x, y part and would divide by zero below. The negated test also turns
    // away NaN.
    if (!(a > 0.0f))
        return false;
    const float ox = origin.x - base.x;
    const float oy = origin.y - base.y;
    const float b = 2.0f * (ox * dir.x + oy * dir.y);
    const float c = ox * ox + oy * oy - radius * radius;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (-b - root) / (2.0f * a);
    const float t2 = (-b + root) / (2.0f * a);
    // As a is positive, t1 is not greater than t2, so this rejects the cylinder exactly when its
    // entry lies beyond the distance found so far.
    if (t1 > *inoutDistance && t2 > *inoutDistance)
        return false;
    const float z1 = origin.z + t1 * dir.z;
    const float z2 = origin.z + t2 * dir.z;
    // Heights grow downwards here, so topZ is the smaller number. With topZ = -70 and bottomZ = 0,
    // crossings at -100 and -80 pass overhead and miss, while -100 and -60 span the top edge and
    // hit.
    if (z1 <= topZ && z2 <= topZ)
        return false;
    if (z1 >= bottomZ && z2 >= bottomZ)
        return false;
    *inoutDistance = std::fmin(t1, t2);
    return true;
}

void AvLogf(uint32_t severity, const char16_t* format, ...) {
    char16_t text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, 256, format, args);
    va_end(args);
    // The finished text goes through %s so that a percent sign inside it is not read as a format
    // again.
    LogMsgW(severity, u"%s", text);
}

namespace {
constexpr uint32_t TEXT_AGENT_LOG = 1864;   // "<agent>: <text>"

// Receives the decoded line from TextDecode; the severity travels as the callback's parameter.
void AvLogDecoded(uintptr_t severity, const char16_t* text) {
    LogMsgW(uint32_t(severity), u"%s", text);
}
}   // namespace

void AvLogAgentf(uint32_t severity, uint32_t agent, const char16_t* format, ...) {
    char16_t text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, 256, format, args);
    va_end(args);
    // The line names the agent as the player sees it, once its strings are in memory.
    // A name the server never gave (empty) or one that is no coded text logs the line alone.
    const char16_t* name = AvOuter().CharCliAgentGetName(agent);
    if (!name || !*name || !TextValidateCoded(name)) {
        LogMsgW(severity, u"%s", text);
        return;
    }
    // The text is about to become a literal inside a coded string, so it is cleaned in place
    // first. The plain path above has already returned with the text as formatted.
    TextCleanLiteral(text, "AvLogAgentf");
    const char16_t* coded = TextEncodeParams(TEXT_AGENT_LOG, TEXT_PARAM_CODED_FIRST, name,
                                             TEXT_PARAM_STR_FIRST + 1, text, 0);
    TextDecode(coded, AvLogDecoded, severity);
}
