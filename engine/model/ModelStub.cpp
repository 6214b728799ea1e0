// Stand-in for the model module: records its calls until the real one exists.
#include "engine/model/Model.h"

#include "platform/stub/Stub.h"

// Sequence playback calls go to the stub record with their arguments but without the model handle,
// and nothing plays. Lookups answer fixed values and record at most the requested id.
void ModelSeqFind(HModel, uint32_t animationId, uint32_t* count, uint32_t* firstIndex) {
    StubRecordf("ModelSeqFind", "%08x", animationId);
    *count = 0;
    *firstIndex = 0;
}

void ModelSeqQuery(HModel, uint32_t, uint32_t* animationId, float* duration, float* speed) {
    // Each output here may be null, whereas ModelSeqFind needs both of its pointers.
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
