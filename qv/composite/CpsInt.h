// qv/composite/CpsInt.h: the composite objects behind the handles, shared by the composite's
// sources only. Main context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/List.h"
#include "qv/composite/Cps.h"

constexpr uint32_t COMPOSITE_KEY = HandleKey("comp");

// Item flags the costume overrides add: a composite id with its dye in the mixing form.
constexpr uint32_t CPS_OVERRIDE_ITEM_FLAGS = 0x20000006;

// A base (monster) composite: a model, its equipment slots and the item models linked to it.
class CComposite : public CRefObject {
public:
    CComposite();
    ~CComposite() override;

    // The slot operations; a player composite assembles its body on top of them.
    virtual uint32_t GetItemClassFlags(uint32_t slot);
    virtual void SlotSet(uint32_t slot);
    virtual void SlotChanged(uint32_t slot);
    virtual void SlotRemoved(uint32_t slot);
    // Nonzero when nothing is left to rebuild.
    virtual uint32_t Update();
    virtual uint32_t AcceptLinkModel(HModel model);
    virtual uint32_t Profession() const { return CPS_PROFESSION_NONE; }

    void ResolveSlot(uint32_t slot, uint32_t itemId, uint32_t dye);
    void RefreshItem(uint32_t itemId);
    void Queue();
    // Rebuilds the links whose bits are set.
    void RebuildLinks();
    void InvalidateLinksOf(uint32_t slot);

    HModel m_model = nullptr;
    uint32_t m_linkInvalid = 0;
    HModel m_linkModels[CPS_LINKS] = {};
    uint8_t m_linkSlots[CPS_LINKS] = {CPS_SLOT_NONE, CPS_SLOT_NONE, CPS_SLOT_NONE, CPS_SLOT_NONE};
    CpsSlotItemData m_slotItemData[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotOverride[ITEM_EQUIP_SLOTS] = {};
    bool m_pending = false;

private:
    uint32_t Override(uint32_t slot, uint32_t itemId, const CpsSlotItemData& data) const;
};

// The composite behind a handle of either type; asserts "composite" and the key.
CComposite* CpsFromHandle(HComposite composite);
HComposite CpsNewHandle(CComposite* composite, const char* typeName);
const CpsOuterProcs& CpsOuter();
// Recolours a texture with a shift where the mask's alpha says (all of it without a mask).
struct ConstColorShift;
void CpsDyeThroughMask(HGrTexture texture, HGrTexture mask, const ConstColorShift& shift);
// The controlled player's composite, or null.
CComposite* CpsControlled();
