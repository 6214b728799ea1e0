// Stand-in for the merchant's bag preferences: the fixed bag-to-preference mapping, recorded.
#include "qv/ui/game/vendor/VnBag.h"

#include "platform/stub/Stub.h"

uint32_t VnBagGetPrefFlag(uint32_t bag) {
    StubRecordf("VnBagGetPrefFlag", "%u", bag);
    static const uint32_t PREFS[] = {61, 62, 63, 64, 79};
    return bag < 5 ? PREFS[bag] : 93;
}
