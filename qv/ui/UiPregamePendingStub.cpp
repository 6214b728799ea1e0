// Stand-ins for what the pregame frame uses of screens and classes being built beside it: the
// login screen, character select, the PvP/PvM page, the download status line, the character
// model and the character summary. They record their calls and do the least their callers need;
// the real ones replace them.
#include "platform/stub/Stub.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/UiPregamePending.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/char/CharSelect.h"
#include "qv/ui/char/CharSummary.h"

#include <cstring>

namespace {

// An empty frame that records its creation under the name.
uint32_t PendingFrame(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    // Just the creation is recorded, so a frame leaves one entry however many messages it gets.
    // Creation too goes on to the default handling, which gives the answer.
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord(name);
    return FrameDefProc(hdr, payload, out);
}

// The model last made active, held without a reference: MakeActive does not call AddRef, so the
// destructor has to clear it.
CharSelectModel* s_active;

}   // namespace

uint32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return PendingFrame("ActFrLoginProc", hdr, payload, out);
}

uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return PendingFrame("UiCharSelectProc", hdr, payload, out);
}

uint32_t UiPvpPvmPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return PendingFrame("UiPvpPvmPageProc", hdr, payload, out);
}

uint32_t DnStatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return PendingFrame("DnStatProc", hdr, payload, out);
}

void ActFrLoginSubmitPassword(FrameId, const char16_t* password) {
    // No login starts here: the call leaves its record and does not look at the frame.
    StubRecordf("ActFrLoginSubmitPassword", "%s", StubText(password).c_str());
}

CharSelectModel::CharSelectModel() = default;

CharSelectModel::~CharSelectModel() {
    // Only the active model clears the pointer, so the end of an older model leaves a newer one
    // active.
    if (s_active == this)
        s_active = nullptr;
    // A model that never got an appearance has no composite to release.
    if (m_composite)
        HandleRelease(m_composite);
}

void CharSelectModel::AddRef() {
    ++m_refCount;
}

void CharSelectModel::Release() {
    // The last reference deletes the object, so it must come from new, and the caller must not
    // touch it afterwards.
    if (--m_refCount == 0)
        delete this;
}

uint32_t CharSelectModel::SetAppearance(uint32_t value) {
    StubRecordf("CharSelectModel::SetAppearance", "%08x", value);
    appearance = value;
    // The composite is made once and later calls keep it; if the creation gave null, the next call
    // tries again.
    if (!m_composite)
        m_composite = CpsPlayerCreate(3, value, position, &m_model);
    return 1;
}

HComposite CharSelectModel::MakeActive() {
    StubRecord("CharSelectModel::MakeActive");
    s_active = this;
    // The result is null on every call, so callers must manage without a composite.
    return nullptr;
}

void CharSelectModel::SetPosition(const Vector3& where, const Vector3& facing) {
    // SetAppearance hands this position to CpsPlayerCreate, so it should be set before the first
    // appearance.
    position = where;
    forward = facing;
}

void CharSelectModel::SetItem(uint32_t compositeId, uint32_t dye, uint32_t itemFlags) {
    // This works on the composite that SetAppearance makes, so SetAppearance comes first.
    CpsSetItem(m_composite, compositeId, dye, itemFlags);
}

void CharSelectModel::SetItemSlot(uint32_t value, uint32_t slot) {
    StubRecordf("CharSelectModel::SetItemSlot", "%u,%u", value, slot);
}

void CharSelectModel::ClearItems() {
    CpsClearItems(m_composite);
}

void CharSelectModel::DressStarter(uint32_t chapter, uint32_t colour) {
    StubRecordf("CharSelectModel::DressStarter", "%u,%u", chapter, colour);
}

void CharSelectModel::SetSequenceSet(uint32_t set, uint32_t count, const uint32_t* ids) {
    // A set number out of range is ignored. Emptying the set first makes the new ids replace the
    // old: a set of three given two ids ends with two.
    if (set < CHAR_SELECT_MODEL_SEQUENCE_SETS) {
        m_sequence[set].SetCountLower(0);
        for (uint32_t i = 0; i < count; ++i)
            m_sequence[set].Add(ids[i]);
    }
}

void CharSelectModel::PlaySequence(uint32_t, uint32_t) {}

void CharSelectModel::RandomizePhase() {}

void CharSelectModel::Update(float seconds, TArray<HGrModel>*) {
    time += seconds;
}

void CharSelectModel::GetModels(TArray<HGrModel>*) const {}

void CharSelectModel::ApplyHighlight() {}

float CharSelectModel::GetScale() const {
    return 1.0f;
}

void CharSelectModel::GetLinkPointPositions(uint32_t, TArray<Vector3>*, TArray<Vector3>*) const {}

void CharSelectModel::LinkModel(uint32_t) {}

void CharSelectModel::MeasureHeights(float out[2], float* current) const {
    // Both heights are 0 here; current may be null, out may not.
    out[0] = out[1] = 0;
    if (current)
        *current = 0;
}

CharSelectModel* CharSelectModelGetActive() {
    // Null until a model is made active, and again once that model is destroyed.
    return s_active;
}

// The summary stand-in is the record codec and no more; the real class replaces it.
void CharSummary::Init() {
    // Decode starts with this too, so a summary can be used again without old items staying in it.
    appearance = 0;
    chapter = 0;
    memset(location, 0, sizeof location);
    items.SetCountLower(0);
    level = 0;
    mapId = 0;
    tag = CHAR_SUMMARY_DEFAULT_TAG;
    isPvp = 0;
    secondary = 0;
    statsFlag = 0;
}

bool CharSummary::Decode(uint32_t bytes, const uint8_t* data, uint32_t* outOfDate) {
    // Clearing comes first, so when the unpacking fails the summary holds Init's values and not
    // those of an earlier record.
    Init();
    CharSummaryData record = {};
    if (!MissionCliCharSummaryUnpack(bytes, data, &record, outOfDate))
        return false;
    appearance = record.word0;
    chapter = record.nibble1;
    memcpy(location, record.words, sizeof location);
    // The count comes from the record, so it is also held to CHAR_SUMMARY_COMPONENTS, and a larger
    // one is cut there.
    for (uint32_t i = 0; i < record.componentCount && i < CHAR_SUMMARY_COMPONENTS; ++i)
        items.Add({record.compositeId[i], record.color[i], record.extra[i]});
    level = record.bits5;
    mapId = record.word16;
    tag = record.word32;
    isPvp = record.flagA;
    secondary = record.nibble4;
    statsFlag = record.flagB;
    return true;
}

void CharSummary::Encode(TArray<uint8_t>*) const {}

bool CharSummary::Update(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*, uint32_t,
                         uint32_t, uint32_t, const uint32_t*, const uint32_t*, const uint32_t*,
                         uint32_t, uint32_t, uint32_t) {
    return false;
}

bool CharSummary::GetItem(uint32_t index, uint32_t* compositeId, uint32_t* color,
                          uint32_t* itemFlags) const {
    // An index past the end gives zeros and false. Only itemFlags may be null.
    bool present = index < items.Count();
    *compositeId = present ? items[index].compositeId : 0;
    *color = present ? items[index].color : 0;
    if (itemFlags)
        *itemFlags = present ? items[index].flags : 0;
    return present;
}

uint32_t CharSummary::GetPrimaryProfession() const {
    // The profession is bits 20 to 23: 0x12300000 shifted by 20 is 0x123, and the mask leaves 3.
    return (appearance >> 20) & 0xF;
}

bool CharSummary::HasLocation() const {
    // One word other than zero is enough; all four are zero after Init.
    return location[0] || location[1] || location[2] || location[3];
}
