// base/rtl/RandScreens.h: the random numbers as the game's screens reach them. One interface: its
// program implementation steps the property context's generator, the fake of
// base/rtl/tests/support deals the numbers a test scripts. Thread of the property context; the
// installed interface is not owned.
#pragma once
#include <cstdint>

class RandScreens {
public:
    virtual uint32_t RandUnsigned() = 0;

protected:
    ~RandScreens() = default;
};

RandScreens& RandGetScreens();
// Tests install their fake; null puts the program's generator back.
void RandSetScreens(RandScreens* screens);
