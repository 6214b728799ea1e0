// Character summary records as the account's character list carries them: the whole input is one
// record. One that reads is packed again, and the packed record must read back to the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzUtil.h"
#include "qv/mission/MissionCli.h"

extern "C" int QV_FUZZ_ENTRY(charsummary)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    std::vector<uint8_t> record = in.Rest();
    CharSummaryData summary{};
    uint32_t outOfDate = 0;
    if (!MissionCliCharSummaryUnpack(uint32_t(record.size()), record.data(), &summary, &outOfDate))
        return 0;
    TArray<uint8_t> packed;
    MissionCliCharSummaryPack(summary, &packed);
    if (packed.Count() > CHAR_SUMMARY_MAX_BYTES)
        abort();
    CharSummaryData again{};
    if (!MissionCliCharSummaryUnpack(packed.Count(), packed.Ptr(), &again) ||
        memcmp(&again, &summary, sizeof summary) != 0)
        abort();
    return 0;
}
