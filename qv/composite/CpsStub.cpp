// Stand-in for appearance composition: records its calls until the real one exists. Its
// composites and models are empty handles, so holders can keep and release them.
#include "qv/composite/Cps.h"

#include "base/rtl/FileId.h"
#include "platform/stub/Stub.h"
#include "qv/const/CharData.h"
#include "qv/const/ConstChar.h"

namespace {

class CStubComposite : public CRefObject {
public:
    uint32_t appearance = 0;
};
constexpr uint32_t STUB_COMPOSITE_KEY = HandleKey("cps");

HComposite s_controlled;                   // main context thread only; not a reference
const CpsOverride* s_override = nullptr;   // main context thread only

// Appearance bits that a composite changes in place: the body size (slot 5, bits 1 to 4).
constexpr uint32_t STUB_IN_PLACE_BITS = 0x1E;

// Until appearances are composed, a player is the whole model of its profession and sex; an
// appearance without one gets the stand-in's empty model.
HComposite NewComposite(const Vector3& position, HModel* model, uint32_t appearance = 0) {
    if (model) {
        const uint32_t fileId =
            ConstCharGetModelFileId(CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance),
                                    CharDataAppearanceGet(CHAR_APPEARANCE_SEX, appearance));
        char16_t path[3] = u"";
        if (fileId)
            BuildArchiveFilePath(fileId, path);
        *model = ModelCreate(fileId ? path : u"composite", position, 0, nullptr);
    }
    auto* composite = new CStubComposite;
    composite->appearance = appearance;
    return HandleCreate(composite, "composite", STUB_COMPOSITE_KEY);
}

}   // namespace

void CpsReleaseAll() {
    StubRecord("CpsReleaseAll");
}

HComposite CpsCreate(uint32_t modelFileId, uint32_t secondFileId, const Vector3& position,
                     HModel* model, float* scale) {
    StubRecordf("CpsCreate", "%u,%u", modelFileId, secondFileId);
    if (scale)
        *scale = 1.0f;
    return NewComposite(position, model);
}

HComposite CpsCreateForAgent(uint32_t agent, uint32_t classId, const Vector3& position,
                             HModel* model, float* scale) {
    StubRecordf("CpsCreateForAgent", "%u,%u", agent, classId);
    if (scale)
        *scale = 1.0f;
    return NewComposite(position, model);
}

HCompositePlayer CpsPlayerCreate(uint32_t kind, uint32_t appearance, const Vector3& position,
                                 HModel* model) {
    StubRecordf("CpsPlayerCreate", "%u,%08x", kind, appearance);
    return NewComposite(position, model, appearance);
}

// Done in place when only the body size changes, as the real composition does.
uint32_t CpsUpdateAppearance(HComposite composite, uint32_t appearance, float* scale) {
    StubRecordf("CpsUpdateAppearance", "%08x", appearance);
    if (scale)
        *scale = 1.0f;
    auto* object = static_cast<CStubComposite*>(HandleGet(composite, STUB_COMPOSITE_KEY));
    if (!object || (object->appearance ^ appearance) & ~STUB_IN_PLACE_BITS)
        return 0;
    object->appearance = appearance;
    return 1;
}

HComposite CpsSetControlledPlayer(HComposite composite) {
    HComposite previous = s_controlled;
    s_controlled = composite;
    return previous;
}

void CpsSetItem(HComposite, uint32_t compositeId, uint32_t dye, uint32_t flags) {
    StubRecordf("CpsSetItem", "%u,%u,%u", compositeId, dye, flags);
}

void CpsClearItems(HComposite) {
    StubRecord("CpsClearItems");
}

uint32_t CpsGetAppearanceChoices(uint32_t, uint32_t, uint32_t) {
    return 1;
}

void CpsProcessPending(float) {}

bool CpsGetSummary(CpsSummary* out) {
    StubRecord("CpsGetSummary");
    return s_override && s_override->getSummary && s_override->getSummary(out);
}

void CpsSetOverride(const CpsOverride* override) {
    s_override = override;
}
