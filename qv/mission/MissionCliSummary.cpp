// qv/mission/MissionCliSummary.cpp: the packed character summary and its older versions.
// Records come from the authentication server and from stored files: every converter checks its
// input before it reads, so that no version reads past the record it was given.
#include "qv/mission/MissionCli.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/services/Version.h"

namespace {

// Offsets of the version-6 record (versions 4 and 5 share them up to the components).
constexpr uint32_t OFS_VERSION = 0;
constexpr uint32_t OFS_WORD16 = 2;
constexpr uint32_t OFS_WORD32 = 4;
constexpr uint32_t OFS_WORD0 = 8;
constexpr uint32_t OFS_WORDS = 12;
constexpr uint32_t OFS_BITS = 28;
constexpr uint32_t OFS_COUNT = 32;
constexpr uint32_t OFS_COMPONENTS = 37;

// Version 3: an extra word at 12 pushes the location id to 16; no bit field, no reserved bytes.
constexpr uint32_t V3_OFS_WORDS = 16;
constexpr uint32_t V3_OFS_COUNT = 32;
constexpr uint32_t V3_OFS_COMPONENTS = 33;
constexpr uint32_t OLD_COMPONENT_BYTES = 4;   // versions 3 to 5: no flags byte

// The bit field's top field, `flagB`: the statistics flag that the character list shows. Below it
// lie the older fields; the bits above are unused.
constexpr uint32_t SUMMARY_BIT_STATS = 1u << 14;
constexpr uint32_t SUMMARY_BITS_BELOW_STATS = SUMMARY_BIT_STATS - 1;
constexpr uint32_t SUMMARY_BITS_USED = SUMMARY_BITS_BELOW_STATS | SUMMARY_BIT_STATS;

void PutU16(TArray<uint8_t>* out, uint32_t value) {
    out->Add(uint8_t(value));
    out->Add(uint8_t(value >> 8));
}

void PutU32(TArray<uint8_t>* out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Versions 4 and 5 share the layout of version 6 with 4-byte components. A record whose count
// or length does not hold its components is refused here, before anything is copied from it.
bool MissionSummaryCheckOld(uint32_t bytes, const uint8_t* data, uint32_t version) {
    if (bytes < OFS_COMPONENTS || BytesGetLe16(data + OFS_VERSION) != version)
        return false;
    uint32_t count = data[OFS_COUNT];
    return count <= CHAR_SUMMARY_COMPONENTS &&
           bytes >= OFS_COMPONENTS + OLD_COMPONENT_BYTES * count;
}

// The header of versions 4 to 6 (everything before the components) with another version and bit
// field.
void MissionSummaryCopyHeader(const uint8_t* data, uint32_t version, uint32_t bits,
                              TArray<uint8_t>* out) {
    PutU16(out, version);
    out->Append(data + OFS_WORD16, OFS_BITS - OFS_WORD16);
    PutU32(out, bits);
    out->Append(data + OFS_COUNT, OFS_COMPONENTS - OFS_COUNT);
}

int MissionSummaryConvert3(uint32_t bytes, const uint8_t* data, void*, TArray<uint8_t>* out) {
    // The shortest version-3 record still has 37 bytes, whatever its count.
    if (bytes < OFS_COMPONENTS || BytesGetLe16(data + OFS_VERSION) != 3)
        return 0;
    uint32_t count = data[V3_OFS_COUNT];
    if (count > CHAR_SUMMARY_COMPONENTS || bytes < V3_OFS_COMPONENTS + OLD_COMPONENT_BYTES * count)
        return 0;
    uint32_t word0 = BytesGetLe32(data + OFS_WORD0);
    uint32_t profession = (word0 >> 20) & 0xF;
    uint32_t chapter = profession == 7 || profession == 8 ? 2 : 1;
    PutU16(out, 4);
    out->Append(data + OFS_WORD16, OFS_WORDS - OFS_WORD16);
    out->Append(data + V3_OFS_WORDS, OFS_BITS - OFS_WORDS);
    PutU32(out, chapter);
    out->Add(uint8_t(count));
    PutU32(out, 0);
    out->Append(data + V3_OFS_COMPONENTS, OLD_COMPONENT_BYTES * count);
    return 1;
}

int MissionSummaryConvert4(uint32_t bytes, const uint8_t* data, void*, TArray<uint8_t>* out) {
    if (!MissionSummaryCheckOld(bytes, data, 4))
        return 0;
    // Version 4 had no stats flag: every such character counts as having its statistics.
    uint32_t bits = (BytesGetLe32(data + OFS_BITS) & SUMMARY_BITS_BELOW_STATS) | SUMMARY_BIT_STATS;
    MissionSummaryCopyHeader(data, 5, bits, out);
    out->Append(data + OFS_COMPONENTS, OLD_COMPONENT_BYTES * data[OFS_COUNT]);
    return 1;
}

int MissionSummaryConvert5(uint32_t bytes, const uint8_t* data, void*, TArray<uint8_t>* out) {
    if (!MissionSummaryCheckOld(bytes, data, 5))
        return 0;
    MissionSummaryCopyHeader(data, 6, BytesGetLe32(data + OFS_BITS) & SUMMARY_BITS_USED, out);
    for (uint32_t i = 0; i < data[OFS_COUNT]; ++i) {
        out->Append(data + OFS_COMPONENTS + OLD_COMPONENT_BYTES * i, OLD_COMPONENT_BYTES);
        out->Add(0);
    }
    return 1;
}

// Indexed by the version a converter reads; versions 0 to 2 were never readable.
const FDataConvert s_summaryConverters[CHAR_SUMMARY_VERSION] = {
    nullptr,
    nullptr,
    nullptr,
    MissionSummaryConvert3,
    MissionSummaryConvert4,
    MissionSummaryConvert5,
};

}   // namespace

void MissionCliCharSummaryPack(const CharSummaryData& data, TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(data.componentCount <= CHAR_SUMMARY_COMPONENTS);
    PutU16(out, CHAR_SUMMARY_VERSION);
    PutU16(out, data.word16 & 0xFFFF);
    PutU32(out, data.word32);
    PutU32(out, data.word0);
    for (uint32_t word : data.words)
        PutU32(out, word);
    PutU32(out, (data.nibble1 & 0xF) | (data.bits5 & 0x1F) << 4 | (data.flagA & 1) << 9 |
                    (data.nibble4 & 0xF) << 10 | (data.flagB & 1) << 14);
    out->Add(uint8_t(data.componentCount));
    PutU32(out, 0);
    for (uint32_t i = 0; i < data.componentCount; ++i) {
        PutU16(out, data.compositeId[i] & 0xFFFF);
        PutU16(out, data.color[i] & 0xFFFF);
        out->Add(uint8_t(data.extra[i]));
    }
}

bool MissionCliCharSummaryUnpack(uint32_t bytes, const uint8_t* data, CharSummaryData* out,
                                 uint32_t* outOfDate) {
    ASSERT(out);
    if (outOfDate)
        *outOfDate = 0;
    // No version was ever longer; a longer record is not one of ours.
    if (bytes < 2 || bytes > CHAR_SUMMARY_MAX_BYTES)
        return false;
    uint32_t version = BytesGetLe16(data + OFS_VERSION);
    if (version > CHAR_SUMMARY_VERSION)
        return false;
    TArray<uint8_t> converted;
    if (version < CHAR_SUMMARY_VERSION) {
        if (DataConvertVersions(bytes, data, version, CHAR_SUMMARY_VERSION, s_summaryConverters,
                                nullptr, &converted) != CHAR_SUMMARY_VERSION)
            return false;
        if (outOfDate && version == 3)
            *outOfDate = 1;
        data = converted.Ptr();
        bytes = converted.Count();
    }
    // A version-6 record needs its whole header before any field is read.
    if (bytes < CHAR_SUMMARY_HEADER_BYTES)
        return false;
    *out = {};
    out->word16 = BytesGetLe16(data + OFS_WORD16);
    out->word32 = BytesGetLe32(data + OFS_WORD32);
    out->word0 = BytesGetLe32(data + OFS_WORD0);
    for (uint32_t i = 0; i < 4; ++i)
        out->words[i] = BytesGetLe32(data + OFS_WORDS + 4 * i);
    uint32_t bits = BytesGetLe32(data + OFS_BITS);
    out->nibble1 = bits & 0xF;
    out->bits5 = (bits >> 4) & 0x1F;
    out->flagA = (bits >> 9) & 1;
    out->nibble4 = (bits >> 10) & 0xF;
    out->flagB = (bits >> 14) & 1;
    out->componentCount = data[OFS_COUNT];
    if (out->componentCount > CHAR_SUMMARY_COMPONENTS ||
        bytes < OFS_COMPONENTS + CHAR_SUMMARY_COMPONENT_BYTES * out->componentCount)
        return false;
    for (uint32_t i = 0; i < out->componentCount; ++i) {
        const uint8_t* component = data + OFS_COMPONENTS + CHAR_SUMMARY_COMPONENT_BYTES * i;
        out->compositeId[i] = BytesGetLe16(component);
        out->color[i] = BytesGetLe16(component + 2);
        out->extra[i] = component[4];
    }
    return true;
}
