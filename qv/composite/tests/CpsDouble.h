// qv/composite/tests/CpsDouble.h: composite data and answers scripted for the composites' callers'
// tests, and what the real composites wear, read back. Types and manifest files are composite
// data that the double writes and loads (CpsDataParse): every call of the first two replaces the
// loaded data. Main context thread.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "qv/composite/Cps.h"

// The profession of every record of the double's data (the tests' characters are of it).
constexpr uint32_t CPS_DOUBLE_PROFESSION = 1;

// Every record's type unless a test sets another.
constexpr uint32_t CPS_DOUBLE_ITEM_TYPE = 14;
// The composite's type from now on (CPS_DOUBLE_ITEM_TYPE restores the data's).
void CpsDoubleSetType(uint32_t compositeId, uint32_t type);
// The component files (at most 11) that every composite id 1 to 3999 names from now on; the
// caller checks which of them are in the archive.
void CpsDoubleSetManifestFiles(const uint32_t* fileIds, uint32_t count);
// From now on the data offers one character of CPS_DOUBLE_PROFESSION, race set 0, whose skeleton
// is that model file and whose base pieces name the next file id; 0: no character.
void CpsDoubleSetCharacter(uint32_t skeletonFileId);
// The controlled player's summary from now on, in place of the composites' own; null: there is no
// controlled player.
void CpsDoubleSetSummary(const CpsSummary* summary);

// An item piece a player composite wears: its composite id and the single dye (1 to 13) it shows,
// 0 for the piece's own colours, CPS_DOUBLE_OTHER_DYE for any other colour.
constexpr uint32_t CPS_DOUBLE_OTHER_DYE = ~0u;
struct CpsWornPiece {
    uint32_t compositeId, dye;
    bool operator==(const CpsWornPiece&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const CpsWornPiece& piece) {
    return out << "{" << piece.compositeId << ", dye " << piece.dye << "}";
}
// The item pieces the player composite wears, by composite id.
std::vector<CpsWornPiece> CpsDoubleWornPieces(HCompositePlayer composite);
