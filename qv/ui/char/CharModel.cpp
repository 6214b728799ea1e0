// qv/ui/char/CharModel.cpp: the shared 3D character of the screens before the game.
// 1. Every holder owns one reference; the last release deletes the model, and a deleted model is
//    never the active one (the controlled player's composite is cleared with it).
// 2. m_composite and m_model are both null or both set: SetAppearance creates them together.
// 3. models holds one handle per drawable part of the last update; callers get duplicates.
#include "qv/ui/char/CharModel.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Rand.h"
#include "engine/gr/GrModel.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/UiCharModel.h"
#include "qv/ui/controls/UiCtl.h"

namespace {

constexpr uint32_t CHAR_MODEL_FLAG_RANDOM_PHASE = 1;
constexpr uint32_t CHAR_MODEL_PLAYER_KIND = 3;
constexpr uint32_t CHAR_MODEL_HIGHLIGHT_EFFECT = 4;
constexpr uint32_t CHAR_MODEL_IDLE_SET = 1;
constexpr uint32_t CHAR_MODEL_IDLE_ID = 0x8985FC38;
// Opacity moves by at most this much per second toward its target.
constexpr float CHAR_MODEL_FADE_RATE = 4.0f;
// The random start phase is below half the sequence, in hundredths.
constexpr uint32_t CHAR_MODEL_PHASE_STEPS = 50;
constexpr uint32_t CHAR_MODEL_STARTER_TYPES = 4;
constexpr uint32_t CHAR_MODEL_CREATE_COLORS = 8;
// Body size is a signed 4-bit slot.
constexpr int32_t CHAR_MODEL_SMALLEST_BODY = -8;
constexpr int32_t CHAR_MODEL_LARGEST_BODY = 7;

struct CharModelDefaultSet {
    uint32_t set;
    uint32_t id;
};
constexpr CharModelDefaultSet s_defaultSets[] = {
    {1, CHAR_MODEL_IDLE_ID}, {3, 0x7F6FAA22}, {4, 0xC2420D5A}, {5, 0xD0EB63A4}, {6, 0x372E7A83},
};

CharSelectModel* s_active;   // main context thread only; not a reference

void CharModelReleaseList(TArray<HGrModel>* list) {
    for (HGrModel part : *list)
        HandleRelease(part);
    list->SetCount(0);
}

uint32_t CharModelWithBodySize(uint32_t appearance, int32_t size) {
    const uint32_t mask = CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, 0xFFFFFFFF);
    return (appearance & ~mask) | CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, uint32_t(size));
}

}   // namespace

CharSelectModel* CharSelectModelGetActive() {
    return s_active;
}

CharSelectModel::CharSelectModel() {
    for (const CharModelDefaultSet& entry : s_defaultSets)
        m_sequence[entry.set].Add(entry.id);
}

CharSelectModel::~CharSelectModel() {
    if (s_active == this) {
        CpsSetControlledPlayer(nullptr);
        s_active = nullptr;
    }
    CharModelReleaseList(&models);
    if (m_linked && m_model)
        ModelUnlink(m_model, ModelGetLinkPoint(m_linked), m_linked);
    HandleReleaseSafe(m_composite);
    HandleReleaseSafe(m_linked);
    HandleReleaseSafe(m_model);
    ASSERT(m_refCount == 0);
}

void CharSelectModel::AddRef() {
    m_refCount.fetch_add(1);
}

void CharSelectModel::Release() {
    const int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

uint32_t CharSelectModel::SetAppearance(uint32_t newAppearance) {
    appearance = newAppearance;
    if (m_composite) {
        // A change the composite can take in place (a pure body-size change) keeps the model and
        // its animation running.
        if (uint32_t inPlace = CpsUpdateAppearance(m_composite, appearance, nullptr))
            return inPlace;
    }
    HandleReleaseSafe(m_composite);
    HModel model = nullptr;
    m_composite = CpsPlayerCreate(CHAR_MODEL_PLAYER_KIND, 0, appearance, 0, &model, nullptr);
    ASSERT(m_composite);
    ASSERT(model);
    if (s_active == this)
        CpsSetControlledPlayer(m_composite);
    if (m_model) {
        HandleRelease(m_model);
        m_model = model;
        // Blend from the old pose, and pose the new model at once so it does not show unposed.
        PlaySequence(CHAR_MODEL_IDLE_SET, 2);
        ModelUpdate(m_model, time, nullptr, 0);
    } else {
        m_model = model;
        PlaySequence(CHAR_MODEL_IDLE_SET, 0);
    }
    ModelSetPosition(m_model, position, forward);
    CharModelReleaseList(&models);
    return 0;
}

void CharSelectModel::MakeActive() {
    s_active = this;
    CpsSetControlledPlayer(m_composite);
}

void CharSelectModel::SetPosition(const Vector3& newPosition, const Vector3& newForward) {
    position = newPosition;
    forward = newForward;
    if (m_model)
        ModelSetPosition(m_model, position, forward);
}

void CharSelectModel::SetItem(uint32_t compositeId, uint32_t dye, uint32_t itemFlags) {
    ASSERT(m_composite);
    CpsSetItem(m_composite, compositeId, dye, itemFlags);
}

void CharSelectModel::SetItemSlot(uint32_t value, uint32_t slot) {
    ASSERT(slot < CHAR_SELECT_MODEL_ITEM_SLOTS);
    ASSERT(m_composite);
    ASSERT(m_model);
    itemSlots[slot] = value;
    UiCharModelSetItem(m_composite, m_model, itemSlots, nullptr, slot, 0);
}

void CharSelectModel::ClearItems() {
    ASSERT(m_composite);
    CpsResetComponents(m_composite);
}

void CharSelectModel::DressStarter(uint32_t chapter, uint32_t colour) {
    ASSERT(m_composite);
    CpsResetComponents(m_composite);
    uint32_t colors[CHAR_MODEL_CREATE_COLORS];
    uint32_t count = 0;
    bool known = false;
    for (; count < CHAR_MODEL_CREATE_COLORS; ++count) {
        colors[count] = ConstItemGetCreateColor(count);
        if (!colors[count])
            break;
        known = known || colors[count] == colour;
    }
    if (!known && count)
        colour = colors[RandUnsigned() % count];
    // The chapter and profession come from summary bytes: a PvP character (chapter 0) or a value
    // past the tables has no starter outfit.
    const uint32_t profession = CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance);
    if (!chapter || chapter > MISSION_CHAPTER_COUNT || profession >= CHAR_PROFESSIONS)
        return;
    for (uint32_t type = 0; type < CHAR_MODEL_STARTER_TYPES; ++type) {
        uint32_t itemFlags = 0;
        if (uint32_t item = ConstItemGetStarterItem(chapter, profession, type, &itemFlags))
            CpsSetItem(m_composite, item, colour, itemFlags);
    }
}

void CharSelectModel::SetSequenceSet(uint32_t set, uint32_t count, const uint32_t* ids) {
    ASSERT(set < CHAR_SELECT_MODEL_SEQUENCE_SETS);
    ASSERT(!count || ids);
    m_sequence[set].SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        m_sequence[set][i] = ids[i];
}

void CharSelectModel::PlaySequence(uint32_t set, uint32_t playFlags) {
    ASSERT(m_model);
    ASSERT(set < CHAR_SELECT_MODEL_SEQUENCE_SETS);
    const TArray<uint32_t>& ids = m_sequence[set];
    const TArray<uint32_t>& idle = m_sequence[CHAR_MODEL_IDLE_SET];
    uint32_t id = CHAR_MODEL_IDLE_ID;   // a holder may have emptied the idle set too
    if (ids.Count())
        id = ids[RandUnsigned() % ids.Count()];
    else if (idle.Count())
        id = idle[0];
    uint32_t count = 0;
    uint32_t first = 0;
    ModelSeqFind(m_model, id, &count, &first);
    sequence = count ? first + RandUnsigned() % count : 0;
    ModelSeqInfo info;
    ModelSeqQuery(m_model, sequence, &info);
    duration = info.duration;
    time = 0;
    ModelSeqPlayIndex(m_model, sequence, playFlags);
}

void CharSelectModel::RandomizePhase() {
    flags |= CHAR_MODEL_FLAG_RANDOM_PHASE;
}

void CharSelectModel::Update(float seconds, TArray<HGrModel>* out) {
    CharModelReleaseList(&models);
    if (!m_model)
        return;
    const float step = CHAR_MODEL_FADE_RATE * seconds;
    const float previous = opacity;
    if (opacity < opacityTarget)
        opacity = std::min(opacity + step, opacityTarget);
    else if (opacity > opacityTarget)
        opacity = std::max(opacity - step, opacityTarget);
    if (opacity != previous)
        ModelSetOpacity(m_model, uint32_t(std::lround(opacity * 255)));
    time += seconds;
    if (opacity == 0)
        return;
    float advance = seconds;
    if (flags & CHAR_MODEL_FLAG_RANDOM_PHASE) {
        flags &= ~CHAR_MODEL_FLAG_RANDOM_PHASE;
        advance = float(RandUnsigned() % CHAR_MODEL_PHASE_STEPS) * 0.01f * duration;
    }
    ModelUpdate(m_model, advance, &models, 0);
    if (out) {
        for (HGrModel part : models)
            out->Add(HandleDuplicate(part));
    }
}

void CharSelectModel::GetModels(TArray<HGrModel>* out) const {
    ASSERT(out);
    for (HGrModel part : models)
        out->Add(HandleDuplicate(part));
}

void CharSelectModel::ApplyHighlight() {
    if (!m_model)
        return;
    if (highlight)
        ModelAddEffect(m_model, CHAR_MODEL_HIGHLIGHT_EFFECT);
    else
        ModelRemoveEffect(m_model, CHAR_MODEL_HIGHLIGHT_EFFECT);
}

float CharSelectModel::GetScale() const {
    return m_model ? ModelGetScale(m_model) : 1.0f;
}

void CharSelectModel::GetLinkPointPositions(uint32_t linkPointId, TArray<Vector3>* positions,
                                            TArray<Vector3>* vectors) const {
    if (m_model && ModelIsReady(m_model))
        ModelGetLinkPointPositions(m_model, linkPointId, positions, vectors);
}

void CharSelectModel::LinkModel(uint32_t fileId) {
    ASSERT(!m_linked);
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HModel linked = ModelCreate(path, position, 0, nullptr);
    if (linked && m_model && ModelIsReady(linked)) {
        ModelLink(m_model, ModelGetLinkPoint(linked), linked, 0);
        m_linked = linked;
        return;
    }
    HandleReleaseSafe(linked);
}

void CharSelectModel::MeasureHeights(float out[2], float* current) const {
    ASSERT(out);
    out[0] = 0;
    out[1] = 0;
    if (current)
        *current = 0;
    if (!m_composite || !m_model || !ModelIsReady(m_model) || !models.Count())
        return;
    float smallest = 1.0f;
    float largest = 1.0f;
    (void)CpsUpdateAppearance(
        m_composite, CharModelWithBodySize(appearance, CHAR_MODEL_SMALLEST_BODY), &smallest);
    (void)CpsUpdateAppearance(m_composite,
                              CharModelWithBodySize(appearance, CHAR_MODEL_LARGEST_BODY), &largest);
    (void)CpsUpdateAppearance(m_composite, appearance, nullptr);
    float horizontal = 0;
    float heights[2];
    GrModelsMeasureExtent(1, models.Ptr(), &position, &horizontal, heights);
    // A model without geometry leaves the heights crossed: it has no height.
    const float height = heights[1] > heights[0] ? heights[1] - heights[0] : 0.0f;
    if (current)
        *current = height;
    const float scale = ModelGetScale(m_model);
    if (scale <= 0)
        return;   // a model scaled to nothing has no height to compare
    out[0] = smallest * height / scale;
    out[1] = largest * height / scale;
}
