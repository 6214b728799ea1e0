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

void ModelImpostorsInitialize() {
    StubRecord("ModelImpostorsInitialize");
}

void ModelImpostorsShutdown() {
    StubRecord("ModelImpostorsShutdown");
}

void ModelEffectsLoadFiles(uint32_t fileId, const char16_t* fileName) {
    StubRecordf("ModelEffectsLoadFiles", "%u, %s", fileId, fileName ? "file" : "null");
}

void PostProcEnable() {
    StubRecord("PostProcEnable");
}

void PostProcDisable() {
    StubRecord("PostProcDisable");
}
