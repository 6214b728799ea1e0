// qv/composite/CpsPlayer.h: the player composite behind HCompositePlayer handles, for the
// composite's sources and their tests only. Main context thread.
#pragma once
#include <cstdint>

#include "qv/composite/CpsInt.h"
#include "qv/const/ConstComposite.h"

class CICompositePlayer : public CComposite {
public:
    CICompositePlayer();
    ~CICompositePlayer() override;

    // Finds the assets of the appearance (substituting race, sex or profession when they are
    // missing), creates the model and queues the first build.
    static CICompositePlayer* Create(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                     uint32_t modelOptions);
    static uint32_t GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer* player);
    static HModel CreateItemModel(const CICompositePlayer* player, uint32_t itemId,
                                  uint32_t modelOptions);

    uint32_t GetItemClassFlags(uint32_t slot) override;
    void SlotSet(uint32_t slot) override;
    void SlotChanged(uint32_t slot) override;
    void SlotRemoved(uint32_t slot) override;
    uint32_t Update() override;
    uint32_t AcceptLinkModel(HModel model) override;
    uint32_t Profession() const override { return m_profession; }

    uint32_t UpdateAppearance(uint32_t appearance, float* scale);
    void SetItem(uint32_t compositeId, uint32_t dye, uint32_t itemFlags, uint32_t material);
    void SetVisibilityMasks(uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                            uint32_t hideItem);
    bool SetEmblem(const CpsTabard* tabard, uint32_t teamColorId);
    void FillSummary(CpsSummary* out) const;

    uint32_t m_appearance = 0;
    CpsComponent m_componentBase[COMPOSITE_COMPONENTS] = {};
    uint32_t m_classFlags[2 * COMPOSITE_COMPONENTS] = {};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS];
    CpsComponent m_componentItem[COMPOSITE_COMPONENTS] = {};
    uint16_t m_geometryDirty = 0;
    uint16_t m_textureDirty = 0;
    uint32_t m_placeholderMask = 0;
    uint16_t m_baseVisible = 0xFFFF;
    uint16_t m_itemVisible = 0xFFFF;
    uint32_t m_flags = 0;
    uint32_t m_profession = 0;
    uint32_t m_resolution = 0;
    uint32_t m_race = 0;
    uint32_t m_sex = 0;
    float m_scale = 1.0f;

private:
    static HModel NewModel(uint32_t skeletonFileId, uint32_t resolution, bool itemOnly,
                           uint32_t modelOptions);
    // Puts a piece on a component; true when it waits for full textures.
    bool SetComponent(CpsComponent* component, uint32_t compositeId);
    void SetBase(uint32_t index, uint32_t compositeId);
    void ClearItemComponent(uint32_t index);
    void BuildBase(uint32_t appearance);
    uint32_t FaceId(uint32_t choice) const;
    uint32_t HairId(uint32_t choice) const;
    void Show(uint32_t components);
    void Hide(uint32_t components);
    void ApplyCostumeVisibility();
    void SetSlotItem(uint32_t slot);
};

// The player composite behind a handle (asserts that it is one).
CICompositePlayer* CpsPlayerFromHandle(HCompositePlayer composite);
