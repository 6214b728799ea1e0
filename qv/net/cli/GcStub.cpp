// Stand-in for the network client's account data blob until it is offered: recorded, and none.
#include "qv/net/cli/GcApi.h"

#include "platform/stub/Stub.h"

const void* GcGetAccountData(uint32_t* bytes) {
    StubRecord("GcGetAccountData");
    *bytes = 0;
    return nullptr;
}
