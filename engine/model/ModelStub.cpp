// Stand-in for the model module: records its calls until the real one exists.
#include "engine/model/Model.h"
#include "engine/model/MdlLoad.h"
#include "base/services/Chunk.h"

#include <cstdio>
#include <string>

#include "platform/stub/Stub.h"

void ModelDisableImpostors(uint32_t flag) {
    StubRecordf("ModelDisableImpostors", "%u", flag);
}

void ModelForceHighLod(uint32_t flag) {
    StubRecordf("ModelForceHighLod", "%u", flag);
}

void ModelForceBasicMaterials(uint32_t flag) {
    StubRecordf("ModelForceBasicMaterials", "%u", flag);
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

namespace {

// A stand-in model: a handle that holds nothing, so holders can duplicate and release it.
class CStubModel : public CRefObject {};
constexpr uint32_t STUB_MODEL_KEY = HandleKey("mdl");

std::string VectorText(const Vector3& v) {
    char text[64];
    snprintf(text, sizeof(text), "%g,%g,%g", double(v.x), double(v.y), double(v.z));
    return text;
}

}   // namespace

HModel ModelCreate(const char16_t* path, const Vector3& position, uint32_t flags,
                   uint32_t options) {
    StubRecordf("ModelCreate", "%s,%s,%u,%u", StubText(path).c_str(), VectorText(position).c_str(),
                flags, options);
    return HandleCreate(new CStubModel, "model", STUB_MODEL_KEY);
}

uint32_t ModelIsReady(HModel model) {
    return model ? 1 : 0;
}

uint32_t ModelGetLinkPoint(HModel) {
    return 0;
}

void ModelLink(HModel, HModel, uint32_t linkPoint) {
    StubRecordf("ModelLink", "%u", linkPoint);
}

void ModelUnlink(HModel, HModel, uint32_t linkPoint) {
    StubRecordf("ModelUnlink", "%u", linkPoint);
}

void ModelDevKeyF4() {
    StubRecord("ModelDevKeyF4");
}

void ModelFrameStep(float) {}

void ModelGetLinkPointPositions(HModel, uint32_t, TArray<Vector3>*, TArray<Vector3>*) {}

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

void ModelSetBlitTexture(HModel, uint32_t slot, HGrTexture) {
    StubRecordf("ModelSetBlitTexture", "%u", slot);
}

void ModelSetMaterialMode(uint32_t mode) {
    StubRecordf("ModelSetMaterialMode", "%u", mode);
}

void ModelSetPosition(HModel, const Vector3& position, const Vector3& forward) {
    StubRecordf("ModelSetPosition", "%s,%s", VectorText(position).c_str(),
                VectorText(forward).c_str());
}

void ModelSetOpacity(HModel, uint32_t opacity) {
    StubRecordf("ModelSetOpacity", "%u", opacity);
}

float ModelGetScale(HModel) {
    return 1.0f;
}

void ModelSetScale(HModel, float scale) {
    StubRecordf("ModelSetScale", "%g", double(scale));
}

void ModelAddEffect(HModel, uint32_t effectId) {
    StubRecordf("ModelAddEffect", "%u", effectId);
}

void ModelRemoveEffect(HModel, uint32_t effectId) {
    StubRecordf("ModelRemoveEffect", "%u", effectId);
}

void ModelSetWind(float x, float y, float z) {
    StubRecordf("ModelSetWind", "%s", VectorText({x, y, z}).c_str());
}

void ModelUpdate(HModel, float seconds, const float*, TArray<HGrModel>*) {
    StubRecordf("ModelUpdate", "%g", double(seconds));
}

void ModelViewPush() {}

void ModelViewPop() {}

void ModelViewSet(const Vector3& eye, const Vector3& direction) {
    StubRecordf("ModelViewSet", "%s,%s", VectorText(eye).c_str(), VectorText(direction).c_str());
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

void MdlTexShutdown() {
    StubRecord("MdlTexShutdown");
}
