#include "base/rtl/Rand.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"

// Multiply-with-carry generator kept in slot 0 of a property context.
struct IRandState {
    uint32_t seedW;
    uint32_t seedZ;
    uint32_t w;
    uint32_t z;
};

static constexpr uint32_t RAND_SEED_W = 0x1F123BB5;
static constexpr uint32_t RAND_SEED_Z = 0x159A55E5;
static constexpr int32_t CRANDOM_SEED = 123459876;

// Threads without a context of their own share this one through the default context.
static IRandState s_defaultRand = {RAND_SEED_W, RAND_SEED_Z, RAND_SEED_W, RAND_SEED_Z};

static void* RandCreate() {
    auto* state = static_cast<IRandState*>(MemAlloc(sizeof(IRandState), 0, "base/rtl/rand", 0));
    *state = {RAND_SEED_W, RAND_SEED_Z, RAND_SEED_W, RAND_SEED_Z};
    return state;
}

static void RandDestroy(void* state) {
    if (state != &s_defaultRand)
        MemFree(state);
}

// Before any context exists; the default context gets the static generator the same way.
[[maybe_unused]] static const bool s_randRegistered = [] {
    PropRegisterCreateProc(PROP_SLOT_RAND, RandCreate);
    PropRegisterDestroyProc(PROP_SLOT_RAND, RandDestroy);
    PropContext* current = PropContextGet();
    PropContextSet(nullptr);
    if (!PropGet(PROP_SLOT_RAND))
        PropSet(PROP_SLOT_RAND, &s_defaultRand);
    PropContextSet(current);
    return true;
}();

static IRandState* RandContext() {
    auto* context = static_cast<IRandState*>(PropGet(PROP_SLOT_RAND));
    ASSERT(context);
    return context;
}

uint32_t RandUnsigned() {
    IRandState* context = RandContext();
    context->z = 36969 * (context->z & 0xFFFF) + (context->z >> 16);
    if (!context->z)
        context->z = RAND_SEED_Z;
    context->w = 18000 * (context->w & 0xFFFF) + (context->w >> 16);
    if (!context->w)
        context->w = RAND_SEED_W;
    return (context->z << 16) + context->w;
}

uint32_t RandRange(uint32_t min, uint32_t max) {
    ASSERT(max > min);
    return min + RandUnsigned() % (max - min);
}

float RandFloat() {
    // (2^24 - 1) * 2^-56 maps 2^32, the largest value a u32 rounds to as a float, just below 1.
    constexpr double scale = double((1u << 24) - 1) / 72057594037927936.0;
    return float(double(float(RandUnsigned())) * scale);
}

float RandFloatRange(float min, float max) {
    return min + RandFloat() * (max - min);
}

void RandSeed(uint32_t seedW, uint32_t seedZ) {
    IRandState* context = RandContext();
    context->seedW = seedW ? seedW : RAND_SEED_W;
    context->seedZ = seedZ ? seedZ : RAND_SEED_Z;
    context->w = context->seedW;
    context->z = context->seedZ;
}

void CRandom::Seed(int32_t seed) {
    m_seed = m_state = seed ? seed : CRANDOM_SEED;
}

int32_t CRandom::Next() {
    // Park-Miller minimal standard with multiplier 48271, by Schrage's method in 32-bit words.
    uint32_t state = uint32_t(m_state);
    uint32_t q = state / 44488;
    uint32_t a = state * 48271u - q * 2147483647u;
    if (a > 0x7FFFFFFFu)
        a += 0x80000000u;
    if (!a)
        a = CRANDOM_SEED;
    m_state = int32_t(a);
    return m_state;
}

uint32_t CRandom::Range(uint32_t min, uint32_t max) {
    uint32_t span = max - min + 1;
    uint32_t value = uint32_t(Next());
    // The whole 32-bit range wraps the span to 0: any value is in range, no reduction.
    return span ? min + value % span : min + value;
}

float CRandom::Float() {
    return float(Next()) * (1.0f / 2147483648.0f);
}
