// qv/composite/CpsStub.h: what tests may set in the composite stand-in. Main context thread.
#pragma once
#include <cstdint>

// The composite's type from now on (14, the stand-in's item type, restores the data's).
void CpsStubSetType(uint32_t compositeId, uint32_t type);
// The component files that every manifest query of at least one composite lists from now on;
// the caller checks which of them are in the archive.
void CpsStubSetManifestFiles(const uint32_t* fileIds, uint32_t count);
