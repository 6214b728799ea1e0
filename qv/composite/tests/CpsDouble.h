// qv/composite/tests/CpsDouble.h: scripts the answers of the composite stand-in for tests. The
// first call puts the double in the stand-in's place for the rest of the process. Types and
// manifest files are composite data that the double writes and loads (CpsDataParse): every call
// of the first two replaces the loaded data. Main context thread.
#pragma once
#include <cstdint>

#include "qv/composite/Cps.h"

// The composite's type from now on (14, the stand-in's item type, restores the data's).
void CpsDoubleSetType(uint32_t compositeId, uint32_t type);
// The component files (at most 11) that every composite id 1 to 999 names from now on; the
// caller checks which of them are in the archive.
void CpsDoubleSetManifestFiles(const uint32_t* fileIds, uint32_t count);
// The controlled player's summary from now on; null: there is no controlled player.
void CpsDoubleSetSummary(const CpsSummary* summary);
