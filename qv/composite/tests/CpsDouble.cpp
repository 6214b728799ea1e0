// Types, manifest files and the player's summary that a test sets, answered in place of the
// composite stand-in's.
#include "qv/composite/tests/CpsDouble.h"

#include <map>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t CPS_DOUBLE_DATA_TYPE = 14;   // the stand-in's item type: the data's answer

std::map<uint32_t, uint32_t> s_types;    // the tests' types, over the data's
std::vector<uint32_t> s_manifestFiles;   // listed by every manifest query
std::optional<CpsSummary> s_summary;

bool CpsDoubleGetType(uint32_t compositeId, uint32_t* type) {
    auto found = s_types.find(compositeId);
    if (found == s_types.end())
        return false;
    *type = found->second;
    return true;
}

void CpsDoubleGetManifestFiles(const uint32_t*, uint32_t count, TArray<uint32_t>* fileIds) {
    if (count)
        fileIds->Append(s_manifestFiles.data(), uint32_t(s_manifestFiles.size()));
}

bool CpsDoubleGetSummary(CpsSummary* out) {
    if (!s_summary)
        return false;
    *out = *s_summary;
    return true;
}

void CpsDoubleInstall() {
    static const CpsOverride s_override = {CpsDoubleGetType, CpsDoubleGetManifestFiles,
                                           CpsDoubleGetSummary};
    CpsSetOverride(&s_override);
}

}   // namespace

void CpsDoubleSetType(uint32_t compositeId, uint32_t type) {
    CpsDoubleInstall();
    if (type == CPS_DOUBLE_DATA_TYPE)
        s_types.erase(compositeId);
    else
        s_types[compositeId] = type;
}

void CpsDoubleSetManifestFiles(const uint32_t* fileIds, uint32_t count) {
    CpsDoubleInstall();
    s_manifestFiles.assign(fileIds, fileIds + count);
}

void CpsDoubleSetSummary(const CpsSummary* summary) {
    CpsDoubleInstall();
    if (summary)
        s_summary = *summary;
    else
        s_summary.reset();
}
