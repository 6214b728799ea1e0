// qv/ui/char/CharModel.h: the reference-counted 3D character of the screens before the game,
// shared by character select, its cards, the pregame scene and character creation. Main event
// context thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/model/Model.h"
#include "qv/composite/Cps.h"

constexpr uint32_t CHAR_SELECT_MODEL_SEQUENCE_SETS = 7;
constexpr uint32_t CHAR_SELECT_MODEL_ITEM_SLOTS = 10;

class CharSelectModel {
public:
    CharSelectModel();
    virtual ~CharSelectModel();
    CharSelectModel(const CharSelectModel&) = delete;
    CharSelectModel& operator=(const CharSelectModel&) = delete;

    // Every holder adds one reference; the release that brings the count to 0 deletes the model.
    void AddRef();
    void Release();

    // Applies a packed appearance, creating the composite and its model when needed.
    uint32_t SetAppearance(uint32_t appearance);
    // Makes this the active model, its composite the controlled player's.
    void MakeActive();
    void SetPosition(const Vector3& position, const Vector3& forward);
    void SetItem(uint32_t compositeId, uint32_t dye, uint32_t flags);
    void SetItemSlot(uint32_t value, uint32_t slot);
    void ClearItems();
    void DressStarter(uint32_t chapter, uint32_t colour);
    void SetSequenceSet(uint32_t set, uint32_t count, const uint32_t* ids);
    void PlaySequence(uint32_t set, uint32_t flags);
    void RandomizePhase();
    // Called once a frame by the owner; appends the drawable parts to models when given.
    void Update(float seconds, TArray<HGrModel>* models);
    void GetModels(TArray<HGrModel>* models) const;
    void ApplyHighlight();
    float GetScale() const;
    void GetLinkPointPositions(uint32_t linkPointId, TArray<Vector3>* positions,
                               TArray<Vector3>* vectors) const;
    void LinkModel(uint32_t fileId);
    // out = the heights at the smallest and largest body size; current = the height now.
    void MeasureHeights(float out[2], float* current) const;

    uint32_t highlight = 0;       // the owner writes it; ApplyHighlight shows it
    float opacityTarget = 1.0f;   // the owner writes it; Update fades toward it

    // The fields below belong to the model; they are public for the screens that read them.
    std::atomic<int32_t> m_refCount{0};
    uint32_t appearance = 0;
    HCompositePlayer m_composite = nullptr;
    uint32_t flags = 0;
    Vector3 forward = {0, 1, 0};
    TArray<HGrModel> models;
    uint32_t itemSlots[CHAR_SELECT_MODEL_ITEM_SLOTS] = {};
    HModel m_linked = nullptr;
    HModel m_model = nullptr;
    float opacity = 1.0f;
    Vector3 position = {0, 0, 0};
    TArray<uint32_t> m_sequence[CHAR_SELECT_MODEL_SEQUENCE_SETS];
    float time = 0;
    float duration = 0;
    uint32_t sequence = 0;
};

// The active model, or null.
CharSelectModel* CharSelectModelGetActive();
