// Stand-in for the model module: records its calls until the real one exists.
#include "engine/model/Model.h"
#include "engine/model/MdlLoad.h"
#include "base/services/Chunk.h"

#include <cstdio>

#include "platform/stub/Stub.h"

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

// The expansion's least form: a stream-0 file that already holds expanded chunks is copied
// into the expanded and the collision stream.
void MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data) {
    StubRecordf("MdlBloatFile", "%u", fileId);
    uint8_t type = RiffGetType(bytes, data);
    if (type != 2 && type != 5)
        return;
    for (uint8_t stream : {MDL_STREAM_EXPANDED, MDL_STREAM_COLLISION}) {
        HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        if (!file)
            continue;
        (void)FileWrite(file, data, bytes);
        HandleRelease(file);
    }
}

void ModelPreloadFlush() {
    StubRecord("ModelPreloadFlush");
}
