// qv/const/PrefServicesStub.h: test controls of the stand-ins the preferences call here.
#pragma once
#include <cstdint>
#include <vector>

// The bytes of the last CharCliSetPrefData call since the last take; empties the record.
std::vector<uint8_t> CharCliStubTakePrefData();
