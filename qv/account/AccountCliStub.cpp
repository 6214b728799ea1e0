// Stand-in for the account client until it exists: records each call and knows of no feature.
#include "qv/account/AccountCli.h"

#include "platform/stub/Stub.h"

static uint32_t (*s_featureProc)(uint32_t feature);   // main event context thread

uint32_t AccountCliGetFeatureAvailable(uint32_t feature) {
    StubRecordf("AccountCliGetFeatureAvailable", "%u", feature);
    return s_featureProc ? s_featureProc(feature) : 0;
}

void AccountCliSetFeatureProc(uint32_t (*proc)(uint32_t feature)) {
    s_featureProc = proc;
}

void AccountCliReset() {
    StubRecord("AccountCliReset");
}

void AcctCliRegisterProps() {
    StubRecord("AcctCliRegisterProps");
}
