// qv/account/tests/AccountCliDouble.h: scripts the account client's feature amounts for tests.
// The first call puts the double in the stand-in's place for the rest of the process. Main event
// context thread.
#pragma once
#include <cstdint>

// The amount AccountCliGetFeatureAvailable answers for the feature from now on.
void AccountCliDoubleSetFeatureAvailable(uint32_t feature, uint32_t available);
