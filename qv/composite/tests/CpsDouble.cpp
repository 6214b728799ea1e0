// Composite data and the player's summary that a test sets, and the worn pieces read back.
#include "qv/composite/tests/CpsDouble.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "base/rtl/Assert.h"
#include "qv/composite/CpsPlayer.h"
#include "qv/const/ConstColor.h"
#include "tools/LeWriter.h"

namespace {

// The double's composite data: ids 1 to 3999 (the starter outfits among them) are item composites
// of type 14 unless a test set another type, and each names the test's manifest files in its first
// slots.
constexpr uint32_t CPS_DOUBLE_RECORDS = 4000;
constexpr uint32_t CPS_DOUBLE_DYES = 13;

std::map<uint32_t, uint32_t> s_types;    // the tests' types, over the data's
std::vector<uint32_t> s_manifestFiles;   // named by every record
std::optional<CpsSummary> s_summary;
uint32_t s_skeletonFile;   // 0: the data offers no character

// The pieces of the character (CpsDoubleSetCharacter), past the item records: one record per
// piece type, the skeletons naming the skeleton's file, the other pieces the next file id.
constexpr uint32_t CPS_DOUBLE_CHARACTER_ID = CPS_DOUBLE_RECORDS;
constexpr uint32_t s_characterTypes[] = {1, 2, 3, 4, 5, 6, 10, 11, 12, 13};

// Writes the composite data file that gives those answers and loads it in place of the archive's.
void CpsDoubleLoadData() {
    ASSERT(s_manifestFiles.size() <= CPS_FILE_SLOTS);
    CLeWriter file;
    file.U8(s_skeletonFile ? 1 : 0);   // race set 0 of the character, or no choice lists
    for (uint32_t profession = 0; s_skeletonFile && profession < CPS_DATA_PROFESSIONS;
         ++profession) {
        for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type) {
            const uint32_t* found =
                std::find(std::begin(s_characterTypes), std::end(s_characterTypes), type);
            const bool listed =
                profession == CPS_DOUBLE_PROFESSION && found != std::end(s_characterTypes);
            file.U16(listed ? 1 : 0);
            if (listed)
                file.U16(uint16_t(CPS_DOUBLE_CHARACTER_ID + (found - s_characterTypes)));
        }
    }
    for (uint32_t id = 0; id < CPS_DOUBLE_RECORDS; ++id) {
        auto found = s_types.find(id);
        const uint32_t type = found == s_types.end() ? CPS_DOUBLE_ITEM_TYPE : found->second;
        const uint32_t slots = id ? (1u << s_manifestFiles.size()) - 1 : 0;
        file.U32(CpsHeaderMake(type, CPS_DOUBLE_PROFESSION, slots));
        for (uint32_t slot = 0; id && slot < s_manifestFiles.size(); ++slot)
            file.U32(s_manifestFiles[slot]);
    }
    for (uint32_t type : s_characterTypes) {
        file.U32(
            CpsHeaderMake(type, CPS_DOUBLE_PROFESSION,
                          1u << CPS_SLOT_GEOMETRY | 1u << (CPS_VARIANT_SEX1 + CPS_SLOT_GEOMETRY)));
        file.U32(s_skeletonFile ? s_skeletonFile : 1);
        file.U32(s_skeletonFile ? s_skeletonFile : 1);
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

// The single dye whose shift the colour is.
uint32_t CpsDoubleDyeOf(const CpsColor& color) {
    if (!color.set)
        return 0;
    for (uint32_t dye = 1; dye <= CPS_DOUBLE_DYES; ++dye) {
        ConstColorShift shift;
        ConstItemColorGetShift(dye, ITEM_FLAG_DYE_COLOR, 0, &shift);
        if (!std::memcmp(&shift, &color.shift, sizeof shift))
            return dye;
    }
    return CPS_DOUBLE_OTHER_DYE;
}

}   // namespace

void CpsDoubleSetType(uint32_t compositeId, uint32_t type) {
    if (type == CPS_DOUBLE_ITEM_TYPE)
        s_types.erase(compositeId);
    else
        s_types[compositeId] = type;
    CpsDoubleLoadData();
}

void CpsDoubleSetManifestFiles(const uint32_t* fileIds, uint32_t count) {
    s_manifestFiles.assign(fileIds, fileIds + count);
    CpsDoubleLoadData();
}

void CpsDoubleSetCharacter(uint32_t skeletonFileId) {
    s_skeletonFile = skeletonFileId;
    CpsDoubleLoadData();
}

void CpsDoubleSetSummary(const CpsSummary* summary) {
    static const CpsOverride s_override = {CpsDoubleGetSummary};
    CpsSetOverride(&s_override);
    if (summary)
        s_summary = *summary;
    else
        s_summary.reset();
}

std::vector<CpsWornPiece> CpsDoubleWornPieces(HCompositePlayer composite) {
    const CICompositePlayer* player = CpsPlayerFromHandle(composite);
    std::vector<CpsWornPiece> worn;
    for (const CpsComponent& component : player->m_componentItem) {
        if (component.compositeId)
            worn.push_back({component.compositeId, CpsDoubleDyeOf(component.colorA)});
    }
    std::sort(worn.begin(), worn.end(), [](const CpsWornPiece& a, const CpsWornPiece& b) {
        return a.compositeId < b.compositeId;
    });
    return worn;
}
