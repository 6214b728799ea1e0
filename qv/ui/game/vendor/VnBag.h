// qv/ui/game/vendor/VnBag.h: the merchant's bag preferences. Game view thread. Not built yet: a
// stand-in (VnBagStub.cpp).
#pragma once
#include <cstdint>

// The flag preference that remembers whether the merchant's lists show a carried bag's items;
// 93 for a bag without one.
uint32_t VnBagGetPrefFlag(uint32_t bag);
