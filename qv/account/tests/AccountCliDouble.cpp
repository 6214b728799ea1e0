// Feature amounts that a test sets, answered in place of the account client's stand-in.
#include "qv/account/tests/AccountCliDouble.h"

#include <map>

#include "qv/account/AccountCli.h"

static std::map<uint32_t, uint32_t> s_featureAvailable;   // main event context thread

static uint32_t AccountCliDoubleFeature(uint32_t feature) {
    auto found = s_featureAvailable.find(feature);
    return found != s_featureAvailable.end() ? found->second : 0;
}

void AccountCliDoubleSetFeatureAvailable(uint32_t feature, uint32_t available) {
    AccountCliSetFeatureProc(AccountCliDoubleFeature);
    s_featureAvailable[feature] = available;
}
