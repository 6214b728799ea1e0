// Stand-in for the impostors: no model ever gets one.
#include "engine/model/mdlimpostor/MdlImpostor.h"

#include "platform/stub/Stub.h"

void ModelImpostorsInitialize() {
    StubRecord("ModelImpostorsInitialize");
}

void ModelImpostorsShutdown() {
    StubRecord("ModelImpostorsShutdown");
}

// Asked by every model update, so it is not recorded.
uint32_t ModelImpostorIsEnabled() {
    return 0;
}
