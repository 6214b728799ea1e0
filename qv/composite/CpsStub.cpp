// Stand-in for the interface textures of items: records its calls until the real ones exist.
#include "qv/composite/Cps.h"

#include "platform/stub/Stub.h"

HGrTexture CpsLoadUiTexture(uint32_t modelFileId) {
    StubRecordf("CpsLoadUiTexture", "%u", modelFileId);
    return nullptr;
}

HGrTexture CpsLoadItemUiTexture(uint32_t itemId) {
    StubRecordf("CpsLoadItemUiTexture", "%u", itemId);
    return nullptr;
}

HGrTexture CpsLoadUiTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t dye,
                              uint32_t material) {
    StubRecordf("CpsLoadUiTextureEx", "%u,%x,%u,%u", fileId, itemFlags, dye, material);
    return nullptr;
}
