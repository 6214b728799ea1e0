// Stand-in for overlay models and material views: models always draw with their own materials.
#include "engine/model/mdloverlay/MdlOverlay.h"

#include "platform/stub/Stub.h"

void MdlTexSetEffectModel(ModelInstance*, uint32_t kind) {
    StubRecordf("MdlTexSetEffectModel", "%u", kind);
}

void MdlTexRebuildEffectModel(ModelInstance*) {
    StubRecord("MdlTexRebuildEffectModel");
}

uint32_t MdlTexSetViewMode(ModelInstance*, uint32_t mode) {
    StubRecordf("MdlTexSetViewMode", "%u", mode);
    return mode <= 2;
}
