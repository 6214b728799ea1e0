// base/rtl/Rand.h: random numbers. The Rand* functions step the current property context's
// generator (one thread at a time per context); a CRandom is a private, reproducible sequence
// owned by its user.
#pragma once
#include <cstdint>

uint32_t RandUnsigned();
uint32_t RandRange(uint32_t min, uint32_t max);   // [min, max); max must exceed min
float RandFloat();                                // [0, 1)
float RandFloatRange(float min, float max);
void RandSeed(uint32_t seedW, uint32_t seedZ);   // 0 selects the built-in seed

class CRandom {
public:
    void Seed(int32_t seed);                      // 0 selects the built-in seed
    int32_t Next();                               // 1 .. 0x7FFFFFFF
    uint32_t Range(uint32_t min, uint32_t max);   // [min, max]
    float Float();

private:
    int32_t m_seed = 0;
    int32_t m_state = 123459876;   // never 0
};
