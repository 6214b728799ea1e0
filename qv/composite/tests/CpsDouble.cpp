// Types, manifest files and the player's summary that a test sets, answered in place of the
// composite stand-in's.
#include "qv/composite/tests/CpsDouble.h"

#include <map>
#include <optional>
#include <vector>

#include "base/rtl/Assert.h"
#include "tools/LeWriter.h"

namespace {

// The double's composite data: ids 1 to 999 are item composites of type 14 unless a test set
// another type, and each names the test's manifest files in its first slots.
constexpr uint32_t CPS_DOUBLE_RECORDS = 1000;
constexpr uint32_t CPS_DOUBLE_DATA_TYPE = 14;

std::map<uint32_t, uint32_t> s_types;    // the tests' types, over the data's
std::vector<uint32_t> s_manifestFiles;   // named by every record
std::optional<CpsSummary> s_summary;

// Writes the composite data file that gives those answers and loads it in place of the archive's.
void CpsDoubleLoadData() {
    ASSERT(s_manifestFiles.size() <= CPS_FILE_SLOTS);
    CLeWriter file;
    file.U8(0);   // no race sets: no choice lists
    for (uint32_t id = 0; id < CPS_DOUBLE_RECORDS; ++id) {
        auto found = s_types.find(id);
        const uint32_t type = found == s_types.end() ? CPS_DOUBLE_DATA_TYPE : found->second;
        const uint32_t slots = id ? (1u << s_manifestFiles.size()) - 1 : 0;
        file.U32(CpsHeaderMake(type, 0, slots));
        for (uint32_t slot = 0; id && slot < s_manifestFiles.size(); ++slot)
            file.U32(s_manifestFiles[slot]);
    }
    const bool loaded = CpsDataParse(file.bytes.data(), uint32_t(file.bytes.size()));
    ASSERT(loaded);
}

bool CpsDoubleGetSummary(CpsSummary* out) {
    if (!s_summary)
        return false;
    *out = *s_summary;
    return true;
}

void CpsDoubleInstall() {
    static const CpsOverride s_override = {CpsDoubleGetSummary};
    static bool s_loaded = false;
    if (!s_loaded) {
        s_loaded = true;
        CpsDoubleLoadData();
    }
    CpsSetOverride(&s_override);
}

}   // namespace

void CpsDoubleSetType(uint32_t compositeId, uint32_t type) {
    CpsDoubleInstall();
    if (type == CPS_DOUBLE_DATA_TYPE)
        s_types.erase(compositeId);
    else
        s_types[compositeId] = type;
    CpsDoubleLoadData();
}

void CpsDoubleSetManifestFiles(const uint32_t* fileIds, uint32_t count) {
    CpsDoubleInstall();
    s_manifestFiles.assign(fileIds, fileIds + count);
    CpsDoubleLoadData();
}

void CpsDoubleSetSummary(const CpsSummary* summary) {
    CpsDoubleInstall();
    if (summary)
        s_summary = *summary;
    else
        s_summary.reset();
}
