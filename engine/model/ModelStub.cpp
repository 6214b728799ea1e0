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

void ModelSeqFind(HModel, uint32_t animationId, uint32_t* count, uint32_t* firstIndex) {
    StubRecordf("ModelSeqFind", "%08x", animationId);
    *count = 0;
    *firstIndex = 0;
}

void ModelSeqQuery(HModel, uint32_t, uint32_t* animationId, float* duration, float* speed) {
    if (animationId)
        *animationId = 0;
    if (duration)
        *duration = 1.0f;
    if (speed)
        *speed = 1.0f;
}

void ModelSeqPlay(HModel, uint32_t animationId, uint32_t flags) {
    StubRecordf("ModelSeqPlay", "%08x,%u", animationId, flags);
}

void ModelSeqPlayIndex(HModel, uint32_t index, uint32_t flags) {
    StubRecordf("ModelSeqPlayIndex", "%u,%u", index, flags);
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
