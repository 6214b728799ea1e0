// Stand-in for composited models: the skeleton's file is drawn as it stands, and geometry lists
// change nothing.
#include "engine/model/mdlcomposite/MdlComposite.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

// Stands in for model compositing by creating an ordinary model from the skeleton's file, with the
// impostor option forced on top of the caller's; the recorded options are the caller's own. Both
// geometry setters pass through SetGeometry, which checks the arguments, records the count and
// leaves the model unchanged.
HModel ModelCreateComposite(const char16_t* skeletonFileName, const Vector3& position,
                            uint32_t options, const HGrTexture* blitTextures) {
    ASSERT_TEXT(skeletonFileName, "skelFileName");
    StubRecordf("ModelCreateComposite", "%s,%u", StubText(skeletonFileName).c_str(), options);
    return ModelCreate(skeletonFileName, position, options | MODEL_CREATE_NO_IMPOSTOR,
                       blitTextures);
}

namespace {

void SetGeometry(const char* call, HModel model, uint32_t count, const void* files,
                 uint32_t* classFlags) {
    ASSERT_TEXT(count, "geomCount");
    ASSERT_TEXT(files, "geomFileNames");
    ASSERT_TEXT(model, "iModel");
    StubRecordf(call, "%u", count);
    // classFlags may be null. Otherwise all count entries are cleared, so the caller does not read
    // values that were never set.
    for (uint32_t i = 0; classFlags && i < count; ++i)
        classFlags[i] = 0;
}

}   // namespace

void ModelSetGeometryFiles(HModel model, uint32_t count, const char16_t* const* fileNames,
                           uint32_t* classFlags) {
    SetGeometry("ModelSetGeometryFiles", model, count, fileNames, classFlags);
}

void ModelSetGeometryFileIds(HModel model, uint32_t count, const uint32_t* fileIds,
                             uint32_t* classFlags) {
    SetGeometry("ModelSetGeometryFileIds", model, count, fileIds, classFlags);
}
