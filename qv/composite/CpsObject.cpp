// Composite objects and handles: the base and monster composites, their equipment slots with the
// costume overrides, the linked item models, the pending list and the controlled player.
//
// 1. A composite is on s_all from construction to destruction, and on s_pending (once) from the
//    change that needs a rebuild until its Update reports done.
// 2. A link's bit in m_linkInvalid is set only together with queueing the composite, so the next
//    CpsProcessPending rebuilds it.
// 3. s_controlled holds a reference of its own.
#include "qv/composite/CpsInt.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/Img.h"
#include "engine/model/mdlcomposite/MdlComposite.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstColor.h"
#include "qv/composite/CpsTexture.h"

namespace {

// The model link ids of the four links.
constexpr uint32_t s_actionPoint[CPS_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

// Links of the item types; type 32 (two-handed) shows on links 0 and 1.
constexpr uint32_t LINK_MASK_NONE = 0;
// Each set bit is a link index, so type 24 gives 0x8, link 3 alone, and type 32 gives 0x3. An
// unlisted type gives 0; SlotSet then claims no link and does not queue the composite.
uint32_t LinkMaskOfItemType(uint32_t type) {
    switch (type) {
        case 5:
        case 12:
        case 15:
        case 35:
            return 0x1;
        case 1:
        case 2:
        case 6:
        case 22:
        case 26:
        case 27:
        case 28:
        case 36:
        case 42:
            return 0x2;
        case 16:
            return 0x4;
        case 24:
            return 0x8;
        case 32:
            return 0x3;
        default:
            return LINK_MASK_NONE;
    }
}

// Link scale of a main model: characters of ordinary height (48 to 96 units) keep their items'
// size; smaller and larger ones scale them by height / 72 within 0.8 to 1.2.
constexpr float LINK_HEIGHT_LOW = 48.0f, LINK_HEIGHT_HIGH = 96.0f, LINK_HEIGHT_UNIT = 72.0f;
constexpr float LINK_SCALE_MIN = 0.8f, LINK_SCALE_MAX = 1.2f;

// The body slots a costume body replaces, with the costume table's slot of each.
struct CostumeSlot {
    uint32_t slot, costumeSlot;
};
// Each pair reads {equipment slot, costume table slot}: a costume body puts its table slot 0 on
// equipment slot 5 and its table slot 3 on slot 2.
constexpr CostumeSlot s_costumeBodySlots[] = {{5, 0}, {3, 1}, {6, 2}, {2, 3}};
constexpr uint32_t SLOT_HEADGEAR = 4, SLOT_COSTUME_BODY = 7, SLOT_COSTUME_HAT = 8;

// Look word of a non-player character: scale percent in the top byte, signed hue, saturation and
// lightness shifts in bytes 0 to 2.
constexpr uint32_t LOOK_SCALE_NONE = 100;
constexpr uint32_t CLASS_FLAG_COMPOSITE = 0x4, CLASS_FLAG_OUTPOST_WAIT = 0x8000;
constexpr uint32_t CLASS_MAX_COMPOSITES = 8;
// Monster class data: the model file, the skin texture file and the flags.
constexpr uint32_t CLASS_WORD_MODEL_FILE = 0, CLASS_WORD_SKIN_FILE = 1, CLASS_WORD_FLAGS = 4;
constexpr uint32_t MODEL_TEX_BLITID_SKIN = 0, MODEL_TEX_BLITID_ARMOR = 1;
constexpr uint32_t RENDER_GROUP_CHARACTERS = 1;

// Both lists hold bare pointers without references; the constructor and destructor keep them in
// step with the objects' lives.
std::vector<CComposite*> s_all;       // every live composite
std::vector<CComposite*> s_pending;   // waiting for a rebuild
HCompositePlayer s_controlledPlayer = nullptr;

// Leaves the output untouched. ResolveSlot then works with a zeroed record, whose file id 0 leaves
// the links empty.
bool NoItemData(uint32_t, CpsSlotItemData*) {
    return false;
}
uint32_t NoMap() {
    return 2;
}
uint32_t DefaultConfig(const char*, uint32_t defaultValue) {
    return defaultValue;
}
const CpsOuterProcs s_standIns = {NoItemData, NoMap, DefaultConfig};
const CpsOuterProcs* s_cpsOuter = &s_standIns;

// The new handle in *out belongs to the caller; here that is always a composite's m_model, which
// the destructor releases.
void CpsModelFromFile(uint32_t fileId, const Vector3& position, uint32_t options,
                      const HGrTexture* blitTextures, HModel* out) {
    if (!fileId) {
        // Class data without a model file: the character stays an empty model.
        LogMsg(2, "Composite: no model file; the character has an empty model");
        *out = ModelCreate(u"", position, options, nullptr);
        return;
    }
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    *out = ModelCreate(path, position, options, blitTextures);
}

}   // namespace

// The masked texels take the shift; without a mask the whole texture does.
void CpsDyeThroughMask(HGrTexture texture, HGrTexture mask, const ConstColorShift& shift) {
    // A null mask means no texel is excluded, so the shift is applied in place and no copy is
    // needed.
    if (!mask) {
        GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                             shift.lightness);
        return;
    }
    // The shift works on whole textures, so a recoloured copy is made and then blended back by the
    // mask. Where the mask's alpha is 0 the original texel stays; where it is full the recoloured
    // one replaces it.
    HGrTexture copy = GrTextureDuplicate(texture);
    GrTextureAdjustColor(copy, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
    // Only the mask's alpha goes into the copy; its recoloured RGB must survive because the next
    // blit reads both.
    GrTextureBltWhole(copy, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    // The copy's alpha is the blend weight, while the target keeps its own alpha, which may carry
    // meaning for the model.
    GrTextureBltWhole(texture, {0, 0}, copy, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    HandleRelease(copy);
}

void CpsSetOuterProcs(const CpsOuterProcs* procs) {
    s_cpsOuter = procs ? procs : &s_standIns;
}

const CpsOuterProcs& CpsOuter() {
    return *s_cpsOuter;
}

CComposite* CpsControlled() {
    // The result is borrowed: it lives as long as s_controlledPlayer's reference or another one
    // does, and the caller must not release it.
    return s_controlledPlayer ? CpsFromHandle(s_controlledPlayer) : nullptr;
}

CComposite* CpsFromHandle(HComposite composite) {
    ASSERT_TEXT(composite, "composite");
    auto* object = static_cast<CComposite*>(HandleGet(composite, COMPOSITE_KEY));
    ASSERT_TEXT(object, "composite");
    return object;
}

HComposite CpsNewHandle(CComposite* composite, const char* typeName) {
    // The key has to be the one CpsFromHandle looks up; a handle made with another key would fail
    // its assertion.
    return HandleCreate(composite, typeName, COMPOSITE_KEY);
}

// The object is listed before it has a model; the creating function fills m_model afterwards.
CComposite::CComposite() {
    s_all.push_back(this);
}

// The linked models must be detached while m_model is still alive, so they go first. Leaving both
// lists afterwards keeps CpsProcessPending and CpsRefreshItem from reaching a dead object, and the
// last composite to go empties the texture caches.
CComposite::~CComposite() {
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        if (m_linkModels[link]) {
            ModelUnlink(m_model, s_actionPoint[link], m_linkModels[link]);
            HandleReleaseAndClear(&m_linkModels[link]);
        }
    }
    HandleReleaseSafe(m_model);
    std::erase(s_pending, this);
    std::erase(s_all, this);
    if (s_all.empty())
        CpsTextureCachesEmpty();
}

void CComposite::Queue() {
    // The flag keeps a composite from being listed twice, however many changes arrive before the
    // rebuild. CpsProcessPending clears it once Update returns nonzero.
    if (!m_pending) {
        m_pending = true;
        s_pending.push_back(this);
    }
}

uint32_t CComposite::GetItemClassFlags(uint32_t slot) {
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        // m_linkModels changes only in RebuildLinks, so between a slot change and the next rebuild
        // the flags still come from the model linked before. A slot with no link model gives 0.
        if (m_linkSlots[link] == slot && m_linkModels[link])
            return ModelGetFileFlags(m_linkModels[link]);
    }
    return 0;
}

// Reads the item type from m_slotItemData, so ResolveSlot must store the record first. A link
// already showing another slot is taken over: the last slot set wins.
void CComposite::SlotSet(uint32_t slot) {
    const uint32_t links = LinkMaskOfItemType(m_slotItemData[slot].itemType);
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        if (links & (1u << link)) {
            m_linkSlots[link] = uint8_t(slot);
            m_linkInvalid |= 1u << link;
        }
    }
    if (links)
        Queue();
}

// The link keeps its slot, so the rebuild creates the model afresh from the slot's current record.
// That is how a new dye shows, since the colour shift is baked into the model's texture.
void CComposite::InvalidateLinksOf(uint32_t slot) {
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        if (m_linkSlots[link] == slot) {
            m_linkInvalid |= 1u << link;
            Queue();
        }
    }
}

void CComposite::SlotChanged(uint32_t slot) {
    InvalidateLinksOf(slot);
}

// The link is emptied by the next rebuild.
void CComposite::SlotRemoved(uint32_t slot) {
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        if (m_linkSlots[link] == slot) {
            m_linkSlots[link] = CPS_SLOT_NONE;
            m_linkInvalid |= 1u << link;
            Queue();
        }
    }
}

// Every invalid link is handled in one pass, so a base composite is always done after one update;
// an override may return 0 to stay queued.
uint32_t CComposite::Update() {
    RebuildLinks();
    return 1;
}

// A zero answer from an override makes RebuildLinks release the model and leave the link empty.
uint32_t CComposite::AcceptLinkModel(HModel) {
    return 1;
}

// For each marked link the old model is removed first, then a new one is created, scaled, attached
// and dyed if its slot still names an existing file. Links without their bit set are not touched.
void CComposite::RebuildLinks() {
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        if (!(m_linkInvalid & (1u << link)))
            continue;
        if (m_linkModels[link]) {
            ModelUnlink(m_model, s_actionPoint[link], m_linkModels[link]);
            HandleReleaseAndClear(&m_linkModels[link]);
        }
        const uint32_t slot = m_linkSlots[link];
        // CPS_SLOT_NONE is 9, past the nine equipment slots, so an emptied link gets file id 0 and
        // the record array is not read out of range.
        const uint32_t fileId = slot < ITEM_EQUIP_SLOTS ? m_slotItemData[slot].fileId : 0;
        char16_t path[3];
        if (fileId)
            BuildArchiveFilePath(fileId, path);
        // A file absent from the archive leaves the link empty. The bit is still cleared below, so
        // nothing tries again until the slot is invalidated once more.
        if (fileId && FileIdExistsByPath(nullptr, path)) {
            HModel linked = ModelCreate(path, {0, 0, 0}, MODEL_CREATE_NO_IMPOSTOR, nullptr);
            ASSERT_TEXT(linked, "*modelPtr");
            if (!AcceptLinkModel(linked)) {
                HandleRelease(linked);
            } else {
                // A link scale other than 1.0 on the main model is used as it is; the height rule
                // applies only to the default.
                float scale = ModelGetLinkScale(m_model);
                if (scale == 1.0f) {
                    float radius = 0, top = 0, bottom = 0;
                    ModelGetBounds(m_model, 0, &radius, &top, &bottom);
                    // The bounds are multiplied by the model's own scale, so a body 60 units high
                    // at scale 2 counts as 120 and its items get the upper limit of 1.2.
                    const float height = (top - bottom) * ModelGetScale(m_model);
                    // Outside the band the quotient lands on a limit: 47 / 72 is about 0.65 and
                    // becomes 0.8, while 97 / 72 is about 1.35 and becomes 1.2. From 48 to 96 the
                    // scale stays 1.0.
                    if (height < LINK_HEIGHT_LOW || height > LINK_HEIGHT_HIGH)
                        scale =
                            std::clamp(height / LINK_HEIGHT_UNIT, LINK_SCALE_MIN, LINK_SCALE_MAX);
                }
                ModelSetScale(linked, scale);
                ModelLink(m_model, s_actionPoint[link], linked, 0);
                // The handle from ModelCreate moves into the array without a duplicate; the next
                // rebuild of this link or the destructor releases it.
                m_linkModels[link] = linked;
                const CpsSlotItemData& data = m_slotItemData[slot];
                if (!ConstItemColorIsIdentity(data.dye, data.itemFlags)) {
                    HGrTexture texture = nullptr, mask = nullptr;
                    // Either handle may come back null. Without a texture the dye is skipped with
                    // a log entry, and without a mask the whole texture is dyed.
                    ModelGetTexture(linked, MODEL_TEX_BLITID_ARMOR, &texture, &mask);
                    if (!texture) {
                        LogMsg(2,
                               "Linked item specifies a custom color but uses a model file %x"
                               "that does not define an armor texture.",
                               fileId);
                    } else {
                        ConstColorShift shift;
                        ConstItemColorGetShift(data.dye, data.itemFlags, data.material, &shift);
                        CpsDyeThroughMask(texture, mask, shift);
                    }
                    HandleReleaseSafe(texture);
                    HandleReleaseSafe(mask);
                }
            }
        }
        m_linkInvalid &= ~(1u << link);
    }
    ASSERT_TEXT(!m_linkInvalid, "!m_linkInvalid");
}

// The composite id a costume puts into the slot in place of its item's own (0: none).
uint32_t CComposite::Override(uint32_t slot, uint32_t itemId, const CpsSlotItemData& data) const {
    // The costume tables are indexed by profession - 1, so profession 0 must be turned away here
    // before it wraps around.
    const uint32_t profession = Profession();
    if (profession < 1 || profession >= CHAR_PROFESSIONS)
        return 0;
    // A costume slot's override is its item's own file id. The nonzero value marks the slot as
    // costume wear, so ResolveSlot and RefreshItem treat it like the pieces it brings.
    if (slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HAT)
        return itemId ? data.fileId : 0;
    if (slot == SLOT_HEADGEAR) {
        // The answer depends on what slot 8 holds at this moment, so the hat has to be stored
        // before the headgear is resolved again.
        if (!m_slotItemId[SLOT_COSTUME_HAT])
            return 0;
        const uint32_t set = ConstCostumeFindHatSet(m_slotItemData[SLOT_COSTUME_HAT].fileId, 0);
        return set ? ConstCostumeGetHatProfessionItem(set, profession - 1) : 0;
    }
    // With a costume body in slot 7 and profession 1, slot 5 asks for table slot 0 and profession
    // index 0 of the body's set. A file id that belongs to no set gives 0, and the slot keeps its
    // own item.
    for (const CostumeSlot& body : s_costumeBodySlots) {
        if (body.slot != slot || !m_slotItemId[SLOT_COSTUME_BODY])
            continue;
        const uint32_t set = ConstCostumeFindBodySet(m_slotItemData[SLOT_COSTUME_BODY].fileId, 0);
        return set ? ConstCostumeGetBodySlotItem(set, body.costumeSlot, profession - 1) : 0;
    }
    return 0;
}

// Builds the slot's new record from the item, the costume and the dye, then picks the lightest
// step: nothing, SlotChanged for a new dye, or SlotRemoved followed by SlotSet. A change in a
// costume slot then resolves the slots it covers.
void CComposite::ResolveSlot(uint32_t slot, uint32_t itemId, uint32_t dye) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    CpsSlotItemData data = {};
    if (itemId && !CpsOuter().ItemCliGetData(itemId, &data))
        data = {};
    const uint32_t override = Override(slot, itemId, data);
    // True whenever the new or the stored override is nonzero, even if they are equal. A covered
    // slot is therefore always removed and set again, which lets it pick up a new costume dye.
    const bool costumeChange = override != 0 || override != m_slotOverride[slot];
    m_slotOverride[slot] = override;
    if (override) {
        data.fileId = override;
        data.itemFlags |= CPS_OVERRIDE_ITEM_FLAGS;
        // Covered slots copy dye and material from the costume piece over them and ignore the dye
        // argument. The costume slots themselves take the argument, or keep the item's dye when it
        // is 0.
        const CpsSlotItemData* from = nullptr;
        if (slot == SLOT_HEADGEAR)
            from = &m_slotItemData[SLOT_COSTUME_HAT];
        else if ((slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HAT) && dye)
            data.dye = uint16_t(dye);
        else if (slot != SLOT_COSTUME_BODY && slot != SLOT_COSTUME_HAT)
            from = &m_slotItemData[SLOT_COSTUME_BODY];
        if (from) {
            data.dye = from->dye;
            data.material = from->material;
        }
    } else if (dye) {
        data.dye = uint16_t(dye);
        data.itemFlags |= ITEM_FLAG_DYE_COLOR;
    }
    // For the same item only the dye and its flag are compared; other changes in the item's data
    // arrive through RefreshItem.
    if (itemId == m_slotItemId[slot]) {
        const CpsSlotItemData& old = m_slotItemData[slot];
        const bool dyeChanged = old.dye != data.dye || (old.itemFlags & ITEM_FLAG_DYE_COLOR) !=
                                                           (data.itemFlags & ITEM_FLAG_DYE_COLOR);
        if (!dyeChanged && !costumeChange)
            return;
        if (!costumeChange) {
            m_slotItemData[slot] = data;
            SlotChanged(slot);
            return;
        }
    }
    // The outgoing item's id and record are still in place during this call, so an override of
    // SlotRemoved can read them.
    if (m_slotItemId[slot])
        SlotRemoved(slot);
    m_slotItemId[slot] = itemId;
    // An empty slot stores a zeroed record even under a costume, although m_slotOverride keeps the
    // piece's id.
    m_slotItemData[slot] = itemId ? data : CpsSlotItemData{};
    if (itemId)
        SlotSet(slot);
    // The covered slots look up slot 7, so they are resolved only after it is stored. None of them
    // is a costume slot, so the recursion goes one level deep. Dye 0 lets items that are uncovered
    // again show their own colour.
    if (costumeChange && slot == SLOT_COSTUME_BODY) {
        for (const CostumeSlot& body : s_costumeBodySlots)
            ResolveSlot(body.slot, m_slotItemId[body.slot], 0);
        if (CpsOuter().MissionCliGetConfigValue("CostumeRefreshFix", 1))
            ResolveSlot(SLOT_HEADGEAR, m_slotItemId[SLOT_HEADGEAR], 0);
    } else if (costumeChange && slot == SLOT_COSTUME_HAT) {
        ResolveSlot(SLOT_HEADGEAR, m_slotItemId[SLOT_HEADGEAR], 0);
    }
}

// Takes the item's data again in each slot that wears it, without removing and setting the slot.
// If the lookup fails, the old record stays.
void CComposite::RefreshItem(uint32_t itemId) {
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        if (m_slotItemId[slot] != itemId)
            continue;
        CpsSlotItemData data = {};
        if (!CpsOuter().ItemCliGetData(itemId, &data))
            continue;
        // The piece chosen by the last ResolveSlot is kept. Without this the fresh file id would
        // put the plain item back in place of the costume.
        if (m_slotOverride[slot]) {
            const CpsSlotItemData& old = m_slotItemData[slot];
            const bool own = slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HAT;
            data.fileId = m_slotOverride[slot];
            data.itemFlags |= CPS_OVERRIDE_ITEM_FLAGS;
            if (!own) {
                data.dye = old.dye;
                data.material = old.material;
            }
        }
        // In a slot without an override, the item's own dye and flags replace a dye that was given
        // to ResolveSlot.
        m_slotItemData[slot] = data;
        SlotChanged(slot);
        // The pieces a costume replaces wear its dye.
        auto copy = [&](uint32_t to) {
            // A slot without an override shows its own item, so the costume's colours must not
            // reach it.
            if (!m_slotOverride[to])
                return;
            m_slotItemData[to].dye = data.dye;
            m_slotItemData[to].material = data.material;
            SlotChanged(to);
        };
        if (slot == SLOT_COSTUME_HAT)
            copy(SLOT_HEADGEAR);
        if (slot == SLOT_COSTUME_BODY) {
            for (const CostumeSlot& body : s_costumeBodySlots)
                copy(body.slot);
        }
    }
}

HComposite CpsCreate(uint32_t geometryFileId, uint32_t secondFileId, const Vector3& position,
                     HModel* model, float* scale) {
    auto* composite = new CComposite;
    // With two files the first names the skeleton and the second its geometry; with one, the first
    // is a complete model file.
    if (secondFileId) {
        char16_t path[3];
        BuildArchiveFilePath(geometryFileId, path);
        composite->m_model = ModelCreateComposite(path, position, 0, nullptr);
        ModelSetGeometryFileIds(composite->m_model, 1, &secondFileId, nullptr);
    } else {
        CpsModelFromFile(geometryFileId, position, 0, nullptr, &composite->m_model);
    }
    ModelSetRenderGroup(composite->m_model, RENDER_GROUP_CHARACTERS);
    // The caller gets a reference of its own, separate from the one the composite releases in its
    // destructor.
    if (model)
        *model = HandleDuplicate(composite->m_model);
    if (scale)
        *scale = 1.0f;
    return CpsNewHandle(composite, "HComposite");
}

HComposite CpsCreateFromAgent(uint32_t agent, uint32_t classIndex, const Vector3& position,
                              HModel* model, float* scale) {
    // For example, 0x96000000 has 0x96 = 150 in the top byte and no shift bits, which gives scale
    // 1.5 and an unchanged skin.
    const uint32_t look = CharCliAgentGetLookWord(agent);
    const uint32_t percent = look >> 24;
    const bool shift = (look & 0xFFFFFF) != 0;
    const uint32_t* classData = CharCliClassGetData(CHAR_CLASS_MONSTER_BASE + classIndex);
    const uint32_t modelFileId = classData ? classData[CLASS_WORD_MODEL_FILE] : 0;
    const uint32_t skinFileId = classData ? classData[CLASS_WORD_SKIN_FILE] : 0;
    const uint32_t classFlags = classData ? classData[CLASS_WORD_FLAGS] : 0;

    bool cached = false;
    // A cached skin already carries the colour shift from the first composite of its class, so the
    // adjustment below is skipped for it; applying it again would shift the colours twice.
    HGrTexture skin = CpsClassSkinFind(classIndex);
    if (skin) {
        cached = true;
    } else if (skinFileId) {
        char16_t path[3];
        BuildArchiveFilePath(skinFileId, path);
        skin = GrTextureCreateFromFile(path, 64);
    }
    // Entry 0 matches MODEL_TEX_BLITID_SKIN; the remaining entries are null, as is entry 0 when
    // the class has no skin.
    HGrTexture blit[6] = {skin};
    const uint32_t options =
        (classFlags & CLASS_FLAG_OUTPOST_WAIT) && CpsOuter().MissionCliGetMap() == 0
            ? uint32_t(MODEL_CREATE_NO_AMBIENT_SOUNDS)
            : 0u;
    auto* composite = new CComposite;
    if (classFlags & CLASS_FLAG_COMPOSITE) {
        uint32_t ids[CLASS_MAX_COMPOSITES];
        uint32_t count = 0, iterator = 0, word = 0;
        while (CharCliCharacterEnumCompositeData(agent, &iterator, &word)) {
            // The first eight ids are kept; a ninth is logged and ends the enumeration before it
            // could write past the array.
            if (count == CLASS_MAX_COMPOSITES) {
                LogMsg(1, "CpsCreateFromAgent: class %u has more than %u composites", classIndex,
                       CLASS_MAX_COMPOSITES);
                break;
            }
            ids[count++] = word;
        }
        if (count && modelFileId) {
            char16_t path[3];
            BuildArchiveFilePath(modelFileId, path);
            composite->m_model = ModelCreateComposite(path, position, options, blit);
            ModelSetGeometryFileIds(composite->m_model, count, ids, nullptr);
        }
    }
    // Also reached by a composite class that has no ids or no model file, so m_model is set on
    // every path.
    if (!composite->m_model)
        CpsModelFromFile(modelFileId, position, options, blit, &composite->m_model);
    ModelSetRenderGroup(composite->m_model, RENDER_GROUP_CHARACTERS);
    HandleReleaseSafe(skin);

    if (!cached && (shift || skinFileId)) {
        HGrTexture texture = nullptr, second = nullptr;
        ModelGetTexture(composite->m_model, MODEL_TEX_BLITID_SKIN, &texture, &second);
        HandleReleaseSafe(second);
        if (shift && texture) {
            // The bytes are signed steps around no change. For 0x640A32, byte 0 is 50 and gives
            // hue 3.14, byte 1 is 10 and gives saturation 1.1, and byte 2 is 100 and gives
            // lightness 2.0.
            GrTextureAdjustColor(texture, 0.0f, 1.0f, float(int8_t(look & 0xFF)) * 0.0628f,
                                 float(int8_t((look >> 8) & 0xFF)) * 0.01f + 1.0f,
                                 float(int8_t((look >> 16) & 0xFF)) * 0.01f + 1.0f);
        } else if (shift) {
            LogMsg(2,
                   "Monster class %u specifies a hue shift but model does not use "
                   "MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                   classIndex, modelFileId);
        }
        // The skin is cached after the adjustment, so later composites of the class start from the
        // finished colours.
        if (texture) {
            CpsClassSkinAdd(classIndex, texture);
            HandleRelease(texture);
        }
    }
    float outScale = 1.0f;
    // Both 0 and 100 percent leave the model at its own scale and report 1.0.
    if (percent != LOOK_SCALE_NONE && percent) {
        outScale = float(percent) * 0.01f;
        ModelSetScale(composite->m_model, outScale);
    }
    if (model)
        *model = HandleDuplicate(composite->m_model);
    if (scale)
        *scale = outScale;
    return CpsNewHandle(composite, "HComposite");
}

HModel CpsGetModel(HComposite composite) {
    return HandleDuplicate(CpsFromHandle(composite)->m_model);
}

void CpsResolveSlot(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye) {
    CpsFromHandle(composite)->ResolveSlot(slot, itemId, dye);
}

uint32_t CpsGetSlotItem(HComposite composite, uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return CpsFromHandle(composite)->m_slotItemId[slot];
}

HModel CpsGetSlotLinkModel(HComposite composite, uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    CComposite* object = CpsFromHandle(composite);
    // The lowest link wins, so an item shown on links 0 and 1 returns the model on link 0 if there
    // is one.
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        if (object->m_linkSlots[link] == slot && object->m_linkModels[link])
            return HandleDuplicate(object->m_linkModels[link]);
    }
    return nullptr;
}

uint32_t CpsGetSlotClassFlags(HComposite composite, uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return CpsFromHandle(composite)->GetItemClassFlags(slot);
}

void CpsRefreshItem(uint32_t itemId) {
    // Id 0 marks an empty slot, so without this test every empty slot would match in RefreshItem.
    if (!itemId)
        return;
    const std::vector<CComposite*> all = s_all;
    for (CComposite* composite : all)
        composite->RefreshItem(itemId);
}

void CpsSetControlledPlayer(HCompositePlayer composite) {
    HCompositePlayer previous = s_controlledPlayer;
    // The new reference is taken before the old one is dropped, so setting the current composite
    // again cannot destroy it in between.
    s_controlledPlayer = composite ? HandleDuplicate(composite) : nullptr;
    HandleReleaseSafe(previous);
}

void CpsAttachAgentComposites(HComposite composite, uint32_t agent) {
    CComposite* object = CpsFromHandle(composite);
    uint32_t ids[CLASS_MAX_COMPOSITES];
    uint32_t count = 0, iterator = 0, word = 0;
    // The count is tested first, so enumeration stops at eight ids without a log entry. With no
    // ids the model keeps its present geometry.
    while (count < CLASS_MAX_COMPOSITES &&
           CharCliCharacterEnumCompositeData(agent, &iterator, &word))
        ids[count++] = word;
    if (count)
        ModelSetGeometryFileIds(object->m_model, count, ids, nullptr);
}

void CpsProcessPending() {
    // An update may queue other composites (a costume resolving its slots): take a snapshot.
    const std::vector<CComposite*> pending = s_pending;
    // Composites queued during this pass are not in the snapshot and wait for the next call. One
    // whose Update returns 0 keeps its flag and its place in s_pending.
    for (CComposite* composite : pending) {
        if (composite->Update()) {
            composite->m_pending = false;
            std::erase(s_pending, composite);
        }
    }
}

// Only the controlled player's reference is dropped here; composites that others hold live on
// until their handles are released.
void CpsReleaseAll() {
    CpsTextureCachesEmpty();
    CpsSetControlledPlayer(nullptr);
}
