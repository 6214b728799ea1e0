// Stand-in for the model module: records its calls until the real one exists.
#include "engine/model/Model.h"

#include "platform/stub/Stub.h"

void ModelDisableImpostors(uint32_t flag) {
    StubRecordf("ModelDisableImpostors", "%u", flag);
}

void ModelForceHighLod(uint32_t flag) {
    StubRecordf("ModelForceHighLod", "%u", flag);
}

void ModelSetKeepCaches(uint32_t flag) {
    StubRecordf("ModelSetKeepCaches", "%u", flag);
}

void ModelShutdown() {
    StubRecord("ModelShutdown");
}
