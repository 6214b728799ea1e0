// net/gamelib/GcAuthStub.h: test controls of the account-data stand-in.
#pragma once
#include <cstdint>
#include <vector>

// What GcGetAuthData delivers and GcGetAccountTerritory answers from now on.
void GcAuthStubSetLoginData(const std::vector<uint8_t>& data);
void GcAuthStubSetTerritory(uint32_t territory);
// The bytes of the last GcSetAuthData call since the last take; empties the record.
std::vector<uint8_t> GcAuthStubTakeSetData();
