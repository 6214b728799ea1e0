// Stand-in for the account client's feature amounts until the account client exists: records
// each read and answers what a test set.
#include "qv/account/AccountCli.h"

#include <map>

#include "platform/stub/Stub.h"

static std::map<uint32_t, uint32_t> s_featureAvailable;   // main event context thread

uint32_t AccountCliGetFeatureAvailable(uint32_t feature) {
    StubRecordf("AccountCliGetFeatureAvailable", "%u", feature);
    auto found = s_featureAvailable.find(feature);
    return found != s_featureAvailable.end() ? found->second : 0;
}

void AccountCliStubSetFeatureAvailable(uint32_t feature, uint32_t available) {
    s_featureAvailable[feature] = available;
}
