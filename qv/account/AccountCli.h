// qv/account/AccountCli.h: the account client's getters that the interface reads, for now a
// stand-in that answers what a test set. Main event context thread.
#pragma once
#include <cstdint>

// What is left of an account feature's amount; 0 when unknown.
uint32_t AccountCliGetFeatureAvailable(uint32_t feature);

// Tests: the amount AccountCliGetFeatureAvailable answers for the feature from now on.
void AccountCliStubSetFeatureAvailable(uint32_t feature, uint32_t available);
