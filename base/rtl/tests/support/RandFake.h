// base/rtl/tests/support/RandFake.h: the random numbers as the screens' tests script them. Built,
// it stands in for the generator until destroyed and deals `next`, then `next + step`, and so on.
// A test that needs another sequence derives and overrides.
#pragma once
#include "base/rtl/RandScreens.h"

class CRandFake : public RandScreens {
public:
    CRandFake() { RandSetScreens(this); }
    virtual ~CRandFake() { RandSetScreens(nullptr); }
    CRandFake(const CRandFake&) = delete;
    CRandFake& operator=(const CRandFake&) = delete;

    uint32_t RandUnsigned() override {
        const uint32_t value = next;
        next += step;
        return value;
    }

    uint32_t next = 0;
    uint32_t step = 0;
};
