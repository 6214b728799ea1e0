// engine/map/environment/tests/support/EnvWaterFake.h: the environment's water answers as a map
// test scripts them. Built, it answers in place of the blend until destroyed.
#pragma once
#include <cstdint>

#include "engine/map/environment/Env.h"

class CEnvWaterFake final : public EnvQueries {
public:
    CEnvWaterFake(uint32_t reflection, uint32_t flags)
        : waterReflection(reflection), waterFlags(flags) {
        EnvSetQueries(this);
    }
    ~CEnvWaterFake() { EnvSetQueries(nullptr); }
    CEnvWaterFake(const CEnvWaterFake&) = delete;
    CEnvWaterFake& operator=(const CEnvWaterFake&) = delete;

    uint32_t EnvGetWaterFlags(const Environment*) override { return waterFlags; }
    uint32_t EnvGetWaterReflection(const Environment*) override { return waterReflection; }

    uint32_t waterReflection;
    uint32_t waterFlags;
};
