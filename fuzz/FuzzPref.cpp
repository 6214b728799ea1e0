// Preference records as the servers deliver them: {u8 location (bit 0: the character's),
// record}. The record is applied to a store of defaults and built again from it.
#include <cstdint>

#include "fuzz/FuzzPrefStore.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(pref)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t location = in.U8() & 1 ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    std::vector<uint8_t> record = in.Rest();
    FuzzPrefStore().Reset();
    (void)PrefDataRead(location, uint32_t(record.size()), record.empty() ? nullptr : record.data(),
                       FuzzPrefOps());
    TArray<uint8_t> built;
    PrefDataBuild(location, FuzzPrefOps(), &built);
    return 0;
}
