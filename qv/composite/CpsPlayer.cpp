// The player composite: a skeleton dressed in eight components, each a base piece chosen from the
// packed appearance (face, hair, body) under an optional item piece from the equipment, painted
// into the model's composite textures. Also the stand-alone item models of the interface.
//
// Dirty masks: a component's geometry bit asks for a new geometry list, its texture bit for a
// repaint; both are cleared by Update, which runs from CpsProcessPending. A component with
// placeholder textures keeps the composite queued until their full files arrive.
#include "qv/composite/CpsPlayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/model/mdlcomposite/MdlComposite.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstColor.h"
#include "qv/const/ConstComposite.h"

namespace {

// Race values run from 0 to 2. Create wraps its asset search with this count, and FaceId walks the
// same number of chapters when it splits a face choice.
constexpr uint32_t CHAR_APPEARANCE_RACES = 3;
constexpr uint32_t COMPONENT_NONE = 8;   // the component of a type that has none
// Works out to 0xFF, one bit for each of the eight components. It also trims changed visibility
// bits to those the components use.
constexpr uint32_t ALL_COMPONENTS = (1u << COMPOSITE_COMPONENTS) - 1;
constexpr uint32_t FACE_COMPONENTS = 0x7;   // face, component 1 and hair share texture areas
constexpr uint32_t COMPONENT_FACE = 0, COMPONENT_HAIR = 2, COMPONENT_EMBLEM = 7;
// These two slots act on visibility here and do not go through SetSlotItem, even when their item
// carries ITEM_FLAG_COMPOSITE.
constexpr uint32_t PLAYER_SLOT_COSTUME_BODY = 7, PLAYER_SLOT_COSTUME_HAT = 8;
constexpr uint32_t BLIT_EMBLEM = 2;

// Piece types.
constexpr uint32_t TYPE_SKELETON = 1, TYPE_SKELETON_2 = 2, TYPE_EMBLEM = 9;
// Indexed by sex, so sex 0 reads type 11 and sex 1 reads type 10. The hair table below has the
// same order.
constexpr uint32_t TYPE_FACE[CHAR_APPEARANCE_SEXES] = {11, 10};
constexpr uint32_t TYPE_HAIR[CHAR_APPEARANCE_SEXES] = {13, 12};
// The base body pieces: component 3 to 6 from types 3, 5, 6 and 4.
constexpr uint32_t s_bodyTypes[] = {3, 5, 6, 4};
// The same four types as s_bodyTypes in another order. Only MissingAssets reads this list, so its
// order decides no more than which lack is met first.
constexpr uint32_t s_bodyTestTypes[] = {3, 4, 5, 6};

// The costume body that hides the head and hair, and the headgear that hides the face.
constexpr uint32_t COSTUME_FULL_BODY = 2801;
// These are composite ids, compared with the fileId of the hat slot. The two set constants below
// serve the same purpose for SetItem, which compares costume set numbers instead.
constexpr uint32_t s_faceHidingHats[] = {2784, 2795, 2804, 3548, 3668};
constexpr uint32_t COSTUME_SET_FULL_BODY = 15;
constexpr uint32_t s_faceHidingHatSets[] = {10, 12, 13, 16, 17};

// Indexed by profession, 0 to 10. ScaleOf spreads the height choice 0.08 to either side of these
// values.
constexpr float s_scaleBase[CHAR_PROFESSIONS] = {1.00f, 1.05f, 1.00f, 0.95f, 1.03f, 1.05f,
                                                 1.05f, 1.00f, 1.03f, 1.00f, 1.00f};

bool IsFaceHidingHat(uint32_t compositeId) {
    return std::find(std::begin(s_faceHidingHats), std::end(s_faceHidingHats), compositeId) !=
           std::end(s_faceHidingHats);
}

// The result is an offset into CpsItem::file: adding a slot number such as CPS_SLOT_GEOMETRY gives
// that sex's file. Every value other than 1 counts as sex 0.
uint32_t VariantOf(uint32_t sex) {
    return sex == 1 ? CPS_VARIANT_SEX1 : CPS_VARIANT_SEX0;
}

// The component a piece type paints; COMPONENT_NONE for skeletons and types past the table.
uint32_t ComponentOfType(uint32_t type) {
    // The bound is tested first so that the table lookup is not reached with a type past its end.
    // Callers then need a single test, index >= COMPOSITE_COMPONENTS, to reject both cases.
    return type < CPS_DATA_TYPES ? ConstCompositeGetComponent(type) : COMPONENT_NONE;
}

// The first composite id of a choice list, 0 when it is empty.
uint32_t FirstChoice(uint32_t type, uint32_t set, uint32_t profession) {
    uint32_t count = 0;
    const uint16_t* ids = CpsDataGetChoices(type, set, profession, &count);
    return count ? ids[0] : 0;
}

// Entry index mod count of a choice list, 0 when it is empty.
uint32_t ChoiceAt(uint32_t type, uint32_t set, uint32_t profession, uint32_t index) {
    uint32_t count = 0;
    const uint16_t* ids = CpsDataGetChoices(type, set, profession, &count);
    // An index past the end wraps instead of failing: with 5 entries, index 7 gives entry 2. The
    // count test also keeps the modulo from dividing by zero.
    return count ? ids[index % count] : 0;
}

// The record of a composite id from the data or a server; null (logged) past the records.
const CpsItem* FindItem(uint32_t compositeId, const char* operation) {
    const CpsItem* item = CpsDataFindItem(compositeId);
    if (!item)
        LogMsg(2, "%s: composite id %u is past the composite data", operation, compositeId);
    return item;
}

bool HasGeometry(uint32_t compositeId, uint32_t sex) {
    const CpsItem* item = CpsDataFindItem(compositeId);
    return item && item->file[VariantOf(sex) + CPS_SLOT_GEOMETRY];
}

// Example for profession 1, sex 0: the base 1.05 gives a range of 0.97 to 1.13, and height bits 0
// become h = 8, so the scale is 0.97 + 8 * 0.16 / 15, about 1.055. Sex 1 moves the whole range
// down by 0.06.
float ScaleOf(uint32_t profession, uint32_t sex, uint32_t heightBits) {
    const float base = s_scaleBase[profession < CHAR_PROFESSIONS ? profession : 0];
    const float sexShift = sex == 1 ? 0.06f : 0.0f;
    const float lo = base - 0.08f - sexShift;
    const float hi = base + 0.08f - sexShift;
    // Flipping the top bit orders the signed values from 0 to 15: bits 0x8 (-8) give 0, 0x0 gives
    // 8 and 0x7 gives 15. Bits above the lowest four are ignored.
    const uint32_t h = (heightBits & 0xF) ^ 0x8;   // signed 4-bit height + 8
    return lo + float(h) * (hi - lo) / 15.0f;
}

// The composite's colour of a race set's hair or skin choice.
CpsColor ColorRecord(bool hair, uint32_t choice, uint32_t race, uint32_t sex, uint32_t profession) {
    // The choice number covers several race sets, so the split turns it into a set and an index
    // within that set. The colours may therefore come from another set than the character's own
    // race.
    uint32_t set = race, index = 0;
    if (hair)
        ConstCharSplitHairColor(choice, profession, &set, &index);
    else
        ConstCharSplitSkinColor(choice, profession, &set, &index);
    uint32_t count = 0;
    const uint8_t(*records)[COLOR_RECORD_BYTES] =
        hair ? ConstColorHairGetChoices(set, sex, profession, &count)
             : ConstColorSkinGetChoices(set, sex, profession, &count);
    // An empty list yields a default colour, which also keeps the modulo below from dividing by
    // zero.
    if (!count)
        return CpsColor{};
    return CpsColorFromBytes(records[index % count]);
}

// Why the assets of (race, sex, profession) cannot make a character; null when they can.
const char* MissingAssets(uint32_t race, uint32_t sex, uint32_t profession, uint32_t flags) {
    // Must use the same flag test as Create, which afterwards loads this skeleton without testing
    // it again. The sex must be 0 or 1, as it indexes the face and hair type tables.
    const uint32_t skeletonType = flags & CPS_PLAYER_SKELETON_2 ? TYPE_SKELETON_2 : TYPE_SKELETON;
    if (!HasGeometry(FirstChoice(skeletonType, race, profession), sex))
        return "Missing skeleton";
    uint32_t count = 0;
    if (!CpsDataGetChoices(TYPE_FACE[sex], race, profession, &count))
        return "Missing face";
    if (!CpsDataGetChoices(TYPE_HAIR[sex], race, profession, &count))
        return "Missing hair";
    if (!ConstColorSkinGetChoices(race, sex, profession, &count) || !count)
        return "Missing skin color";
    if (!ConstColorHairGetChoices(race, sex, profession, &count) || !count)
        return "Missing hair color";
    // Each body piece needs both an id and a geometry file for this sex, because BuildBase takes
    // these same first choices for components 3 to 6.
    for (uint32_t type : s_bodyTestTypes) {
        const uint32_t id = FirstChoice(type, race, profession);
        if (!id)
            return "Missing base composite";
        if (!HasGeometry(id, sex))
            return "Missing base geometry";
    }
    return nullptr;
}

}   // namespace

CICompositePlayer::CICompositePlayer() {
    // 0xFF marks a component whose item has no entry in the geometry list, so GetItemClassFlags
    // returns 0 until Update has filled the table.
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), 0xFF);
}

CICompositePlayer::~CICompositePlayer() {
    for (CpsComponent& component : m_componentBase)
        CpsComponentClear(&component);
    for (CpsComponent& component : m_componentItem)
        CpsComponentClear(&component);
}

// Without CPS_PLAYER_WAIT_LINKS a link model is accepted at once; with the flag the answer follows
// the model's readiness.
uint32_t CICompositePlayer::AcceptLinkModel(HModel model) {
    return m_flags & CPS_PLAYER_WAIT_LINKS ? ModelIsReady(model) : 1;
}

bool CICompositePlayer::SetComponent(CpsComponent* component, uint32_t compositeId) {
    // Clearing comes before the lookup, so an unknown id leaves the component empty rather than
    // holding its former piece. Colours are not assigned here: callers that need them set them
    // after this call.
    CpsComponentClear(component);
    const CpsItem* item = CpsDataFindItem(compositeId);
    if (!item)
        return false;
    component->compositeId = compositeId;
    component->variant = VariantOf(m_sex);
    const uint32_t v = component->variant;
    uint32_t flags = 0;
    if (CpsHeaderIsOverlay(item->header))
        flags |= CPS_COMPONENT_OVERLAY;
    if (m_resolution == 1)
        flags |= CPS_COMPONENT_LOW_RES;
    // The dye flags depend on which texture files the piece has: the second file of the variant
    // enables the first flag, the fourth file or an always-masked header the other.
    if (item->file[v + CPS_SLOT_TEXTURE_FIRST + 1])
        flags |= CPS_COMPONENT_DYE_TEXTURE0;
    if (item->file[v + CPS_SLOT_TEXTURE_FIRST + 3] || CpsHeaderIsAlwaysMasked(item->header))
        flags |= CPS_COMPONENT_DYE_TEXTURE2;
    // Base pieces, whose types lie below the first item type, get both dye flags whatever files
    // they have, since hair and skin colours are applied to them.
    if (CpsHeaderGetType(item->header) < CPS_TYPE_ITEM_FIRST)
        flags |= CPS_COMPONENT_DYE_TEXTURE0 | CPS_COMPONENT_DYE_TEXTURE2;
    component->flags = flags;
    component->geometryFileId = item->file[v + CPS_SLOT_GEOMETRY];
    // True means that placeholder textures are in use. Callers turn that into a bit of
    // m_placeholderMask, which makes Update check the component again.
    return CpsComponentLoadTextures(component, &item->file[v + CPS_SLOT_TEXTURE_FIRST]);
}

// Sets no dirty bits and does not queue; both are left to the caller. The placeholder bit is only
// ever raised here, and Update drops it once the base and item pieces of the index are both done.
void CICompositePlayer::SetBase(uint32_t index, uint32_t compositeId) {
    if (SetComponent(&m_componentBase[index], compositeId))
        m_placeholderMask |= 1u << index;
}

// Marks the component for a rebuild so the base piece can show again, but leaves queueing to the
// caller, which may clear several components first.
void CICompositePlayer::ClearItemComponent(uint32_t index) {
    CpsComponentClear(&m_componentItem[index]);
    m_geometryDirty |= 1u << index;
    m_textureDirty |= 1u << index;
}

void CICompositePlayer::SetVisibilityMasks(uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                                           uint32_t hideItem) {
    // Hiding is applied before showing, so a bit in both masks ends up visible: from 0xFF, hide
    // 0x07 with show 0x01 gives 0xF9.
    const uint32_t base = (m_baseVisible & ~hideBase) | showBase;
    const uint32_t item = (m_itemVisible & ~hideItem) | showItem;
    // A component counts as changed when either layer's bit flips. Calls that change nothing
    // neither mark nor queue anything, so they can be repeated at no cost.
    const uint32_t changed = ((base ^ m_baseVisible) | (item ^ m_itemVisible)) & ALL_COMPONENTS;
    m_baseVisible = uint16_t(base);
    m_itemVisible = uint16_t(item);
    if (changed) {
        m_geometryDirty |= changed;
        m_textureDirty |= changed;
        Queue();
    }
}

// Show and Hide switch the base and item layers together, so a hidden head loses its headgear
// piece as well as the face and hair.
void CICompositePlayer::Show(uint32_t components) {
    SetVisibilityMasks(components, 0, components, 0);
}

void CICompositePlayer::Hide(uint32_t components) {
    SetVisibilityMasks(0, components, 0, components);
}

// A costume body may hide the head and hair; a headgear may hide the face.
void CICompositePlayer::ApplyCostumeVisibility() {
    // The body decides all three head bits first and the hat may then take the face away. In the
    // other order, Show would bring back a face that the hat hides. The slots must already hold
    // their new items when this runs.
    if (m_slotItemId[PLAYER_SLOT_COSTUME_BODY] &&
        m_slotItemData[PLAYER_SLOT_COSTUME_BODY].fileId == COSTUME_FULL_BODY)
        Hide(FACE_COMPONENTS);
    else
        Show(FACE_COMPONENTS);
    if (m_slotItemId[PLAYER_SLOT_COSTUME_HAT] &&
        IsFaceHidingHat(m_slotItemData[PLAYER_SLOT_COSTUME_HAT].fileId))
        Hide(1u << COMPONENT_FACE);
}

// Fills components 0 and 2 to 6; the emblem is left to SetEmblem, and component 1 gets no base
// piece. The face takes hair as colour A and skin as colour B, the hair only A, the body only B.
// Colours follow SetBase because that call first clears the component. Create marks everything
// dirty afterwards.
void CICompositePlayer::BuildBase(uint32_t appearance) {
    const uint32_t faceChoice = CharDataAppearanceGet(CHAR_APPEARANCE_FACE, appearance);
    const uint32_t hairColor = CharDataAppearanceGet(CHAR_APPEARANCE_HAIR_COLOR, appearance);
    const uint32_t skinColor = CharDataAppearanceGet(CHAR_APPEARANCE_SKIN_COLOR, appearance);
    const CpsColor hair = ColorRecord(true, hairColor, m_race, m_sex, m_profession);
    const CpsColor skin = ColorRecord(false, skinColor, m_race, m_sex, m_profession);

    SetBase(COMPONENT_FACE, FaceId(faceChoice));
    m_componentBase[COMPONENT_FACE].colorA = hair;
    m_componentBase[COMPONENT_FACE].colorB = skin;
    SetBase(COMPONENT_HAIR, HairId(CharDataAppearanceGet(CHAR_APPEARANCE_HAIR_STYLE, appearance)));
    m_componentBase[COMPONENT_HAIR].colorA = hair;
    for (uint32_t i = 0; i < std::size(s_bodyTypes); ++i) {
        SetBase(3 + i, FirstChoice(s_bodyTypes[i], m_race, m_profession));
        m_componentBase[3 + i].colorB = skin;
    }
}

// The face choices of all race sets make one list: the limits of chapters 0 to 2 split it.
uint32_t CICompositePlayer::FaceId(uint32_t choice) const {
    // With limits of 10, 5 and 8 for example, choice 12 fails 12 < 10, then passes 12 < 15 in
    // chapter 1 and becomes set 1, entry 2. A choice past all limits keeps the character's race
    // and its full value, which ChoiceAt wraps into the list.
    uint32_t set = m_race;
    uint32_t v = choice;
    uint32_t first = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_RACES; ++chapter) {
        const uint32_t limit =
            ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, chapter, m_profession, m_sex);
        if (choice < first + limit) {
            set = chapter;
            v = choice - first;
            break;
        }
        first += limit;
    }
    const uint32_t id = ChoiceAt(TYPE_FACE[m_sex], set, m_profession, v);
    if (!id)
        LogMsg(2, "Composite: no face choices for race set %u, profession %u", set, m_profession);
    return id;
}

uint32_t CICompositePlayer::HairId(uint32_t choice) const {
    // Works like FaceId, but the split of the choice into race set and entry is done by the
    // character tables. An empty list gives id 0.
    uint32_t set = m_race, index = 0;
    ConstCharSplitHairStyle(choice, m_profession, m_sex, &set, &index);
    return ChoiceAt(TYPE_HAIR[m_sex], set, m_profession, index);
}

// Returns 0, with nothing changed and scale not written, when profession, race or sex differ,
// since skeleton and pieces depend on them. Otherwise it reloads only what changed, queues the
// composite when work is pending and returns 1.
uint32_t CICompositePlayer::UpdateAppearance(uint32_t appearance, float* scale) {
    // Compares with the appearance as it was received, not with m_race or m_profession, which may
    // be substitutes chosen by Create. A substituted character can so still take later changes of
    // hair, face or height.
    auto changed = [&](uint32_t slot) {
        return CharDataAppearanceGet(slot, appearance) != CharDataAppearanceGet(slot, m_appearance);
    };
    const float newScale =
        ScaleOf(m_profession, m_sex, CharDataAppearanceGet(CHAR_APPEARANCE_HEIGHT, appearance));
    if (appearance == m_appearance) {
        if (scale)
            *scale = newScale;
        return 1;
    }
    if (changed(CHAR_APPEARANCE_PROFESSION) || changed(CHAR_APPEARANCE_RACE) ||
        changed(CHAR_APPEARANCE_SEX))
        return 0;
    if (changed(CHAR_APPEARANCE_HEIGHT))
        ModelSetScale(m_model, newScale);
    if (scale)
        *scale = newScale;
    const CpsColor hair =
        ColorRecord(true, CharDataAppearanceGet(CHAR_APPEARANCE_HAIR_COLOR, appearance), m_race,
                    m_sex, m_profession);
    const CpsColor skin =
        ColorRecord(false, CharDataAppearanceGet(CHAR_APPEARANCE_SKIN_COLOR, appearance), m_race,
                    m_sex, m_profession);
    const bool skinChanged = changed(CHAR_APPEARANCE_SKIN_COLOR);
    const bool hairColorChanged = changed(CHAR_APPEARANCE_HAIR_COLOR);
    const bool faceChanged = changed(CHAR_APPEARANCE_FACE);
    const bool styleChanged = changed(CHAR_APPEARANCE_HAIR_STYLE);
    if (skinChanged) {
        // These are the base pieces that carry skin as colour B. The body pieces keep their
        // textures and only take the new colour; every component is then repainted.
        for (uint32_t index : {0u, 3u, 4u, 5u, 6u})
            m_componentBase[index].colorB = skin;
        m_textureDirty |= ALL_COMPONENTS;
    }
    // The face carries both colours, so any of the three changes reloads it and sets both again.
    // Only another face choice asks for new geometry, as a new colour leaves the shape alone.
    if (faceChanged || hairColorChanged || skinChanged) {
        SetBase(COMPONENT_FACE, FaceId(CharDataAppearanceGet(CHAR_APPEARANCE_FACE, appearance)));
        m_componentBase[COMPONENT_FACE].colorA = hair;
        m_componentBase[COMPONENT_FACE].colorB = skin;
        if (faceChanged)
            m_geometryDirty |= 1u << COMPONENT_FACE;
        m_textureDirty |= 1u << COMPONENT_FACE;
    }
    if (hairColorChanged || styleChanged) {
        // The component is reloaded for a colour change too, so its colour must be set after this
        // call.
        SetBase(COMPONENT_HAIR,
                HairId(CharDataAppearanceGet(CHAR_APPEARANCE_HAIR_STYLE, appearance)));
        m_componentBase[COMPONENT_HAIR].colorA = hair;
        m_textureDirty |= 1u << COMPONENT_HAIR;
        if (styleChanged)
            m_geometryDirty |= 1u << COMPONENT_HAIR;
    }
    // Placeholders count as pending work, so an update that marks nothing dirty still keeps the
    // composite queued while files are outstanding.
    if (m_geometryDirty || m_textureDirty || m_placeholderMask)
        Queue();
    // Stored last, because the changed lambda compares against m_appearance throughout the method.
    m_appearance = appearance;
    return 1;
}

void CICompositePlayer::SetItem(uint32_t compositeId, uint32_t dye, uint32_t itemFlags,
                                uint32_t material) {
    // All checks run before any state is touched, so a rejected item leaves the earlier piece, its
    // dye and the visibility as they were.
    const CpsItem* item = FindItem(compositeId, "CICompositePlayer::SetItem");
    if (!item)
        return;
    if (CpsHeaderGetProfession(item->header) != m_profession) {
        LogMsg(2, "Composite item %u is not compatible with character profession %u", compositeId,
               m_profession);
        return;
    }
    if (CpsHeaderIsDev(item->header)) {
        LogMsg(2,
               "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in "
               "LIVE build",
               compositeId);
        return;
    }
    const uint32_t index = ComponentOfType(CpsHeaderGetType(item->header));
    if (index >= COMPOSITE_COMPONENTS) {
        LogMsg(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.",
               compositeId);
        return;
    }
    CpsComponent& component = m_componentItem[index];
    // The same piece with another dye skips the reload and the geometry rebuild; only the colours
    // and the repaint below apply.
    if (component.compositeId != compositeId) {
        if (SetComponent(&component, compositeId))
            m_placeholderMask |= 1u << index;
        m_geometryDirty |= 1u << index;
    }
    // A dye back to the item's own colours takes the earlier dye off too.
    if (!ConstItemColorIsIdentity(dye, itemFlags)) {
        ConstColorShift shift;
        ConstItemColorGetShift(dye, itemFlags, material, &shift);
        component.colorA = CpsColorFromShift(shift);
        component.colorB = component.colorA;
    } else {
        component.colorA = CpsColor{};
        component.colorB = CpsColor{};
    }
    // The costume tables are indexed from profession 1, hence the subtraction and the range test
    // that keeps profession 0 from wrapping. This block can only hide components; showing them
    // again is left to the slot methods and the visibility calls.
    if (m_profession >= 1 && m_profession < CHAR_PROFESSIONS) {
        if (ConstCostumeFindBodySet(compositeId, m_profession - 1) == COSTUME_SET_FULL_BODY)
            Hide(FACE_COMPONENTS);
        const uint32_t hatSet = ConstCostumeFindHatSet(compositeId, m_profession - 1);
        if (std::find(std::begin(s_faceHidingHatSets), std::end(s_faceHidingHatSets), hatSet) !=
            std::end(s_faceHidingHatSets))
            Hide(1u << COMPONENT_FACE);
    }
    // Set even when the id is unchanged, since a new dye needs a repaint. Update widens a request
    // for one head component to all three.
    m_textureDirty |= 1u << index;
    Queue();
}

void CICompositePlayer::SetSlotItem(uint32_t slot) {
    const CpsSlotItemData& data = m_slotItemData[slot];
    SetItem(data.fileId, data.dye, data.itemFlags, data.material);
}

void CICompositePlayer::SlotSet(uint32_t slot) {
    if (slot == PLAYER_SLOT_COSTUME_HAT) {
        // A costume hat takes off the item pieces of both components 1 and 2 before the visibility
        // is worked out. The queue call is needed here because ApplyCostumeVisibility queues only
        // when a visibility bit changes.
        ClearItemComponent(1);
        ClearItemComponent(2);
        Queue();
        ApplyCostumeVisibility();
    } else if (slot == PLAYER_SLOT_COSTUME_BODY) {
        ApplyCostumeVisibility();
    } else if (m_slotItemData[slot].itemFlags & ITEM_FLAG_COMPOSITE) {
        SetSlotItem(slot);
    } else {
        CComposite::SlotSet(slot);
    }
}

void CICompositePlayer::SlotChanged(uint32_t slot) {
    // The costume slots are settled when they are set or removed, so a change to the item in place
    // needs no work here.
    if (slot == PLAYER_SLOT_COSTUME_BODY || slot == PLAYER_SLOT_COSTUME_HAT)
        return;
    if (m_slotItemData[slot].itemFlags & ITEM_FLAG_COMPOSITE)
        SetSlotItem(slot);
    else
        CComposite::SlotChanged(slot);
}

// Runs while the slot still holds the old item.
void CICompositePlayer::SlotRemoved(uint32_t slot) {
    // The slot data still describes the outgoing item, so ApplyCostumeVisibility cannot be used:
    // it would see the costume as still worn. Each costume case below undoes its own hiding and
    // then applies that of the other costume slot.
    const CpsSlotItemData& data = m_slotItemData[slot];
    const bool bodyHidesHead = m_slotItemId[PLAYER_SLOT_COSTUME_BODY] &&
                               m_slotItemData[PLAYER_SLOT_COSTUME_BODY].fileId == COSTUME_FULL_BODY;
    const bool hatHidesFace = m_slotItemId[PLAYER_SLOT_COSTUME_HAT] &&
                              IsFaceHidingHat(m_slotItemData[PLAYER_SLOT_COSTUME_HAT].fileId);
    if (slot == PLAYER_SLOT_COSTUME_BODY) {
        // Showing comes first and the hat's hiding second; otherwise taking off a full body
        // costume would reveal a face that a worn hat still covers.
        if (data.fileId == COSTUME_FULL_BODY)
            Show(FACE_COMPONENTS);
        if (hatHidesFace)
            Hide(1u << COMPONENT_FACE);
        return;
    }
    if (slot == PLAYER_SLOT_COSTUME_HAT) {
        if (IsFaceHidingHat(data.fileId))
            Show(1u << COMPONENT_FACE);
        // A full body costume still worn hides all three head components again, including the face
        // just shown.
        if (bodyHidesHead)
            Hide(FACE_COMPONENTS);
        return;
    }
    if (!(data.itemFlags & ITEM_FLAG_COMPOSITE)) {
        CComposite::SlotRemoved(slot);
        return;
    }
    const CpsItem* item = CpsDataFindItem(data.fileId);
    // An unknown id is mapped to COMPONENT_NONE, so one range test covers both a missing record
    // and a type without a component.
    const uint32_t index = item ? ComponentOfType(CpsHeaderGetType(item->header)) : COMPONENT_NONE;
    if (index >= COMPOSITE_COMPONENTS) {
        LogMsg(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
               data.fileId);
        return;
    }
    ClearItemComponent(index);
    // Components 1 and 2 lose their item pieces together, whichever of them the removed item used,
    // just as setting a costume hat clears both.
    if (index == 2)
        ClearItemComponent(1);
    if (index == 1)
        ClearItemComponent(2);
    Queue();
}

uint32_t CICompositePlayer::GetItemClassFlags(uint32_t slot) {
    if (!m_slotItemId[slot])
        return 0;
    const CpsSlotItemData& data = m_slotItemData[slot];
    if (!(data.itemFlags & ITEM_FLAG_COMPOSITE))
        return CComposite::GetItemClassFlags(slot);
    const CpsItem* item = CpsDataFindItem(data.fileId);
    const uint32_t index = item ? ComponentOfType(CpsHeaderGetType(item->header)) : COMPONENT_NONE;
    if (index >= COMPOSITE_COMPONENTS) {
        LogMsg(2,
               "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item "
               "%u.",
               data.fileId);
        return 0;
    }
    // Update records at which place of the geometry list the item's piece stands, and m_classFlags
    // is read at that same place. Items that are hidden or have no geometry keep 0xFF and report
    // no flags.
    const uint8_t geometry = m_componentClassIndex[index];
    return geometry == 0xFF ? 0 : m_classFlags[geometry];
}

// Settles finished placeholders first, then builds one geometry list for all components while
// painting the dirty ones, and sends the list to the model. Nonzero means that no placeholder is
// left; zero tells the caller that the composite still has files to wait for.
uint32_t CICompositePlayer::Update() {
    // A repaint of one head component would paint over its neighbours in the shared areas, so one
    // requested bit becomes all three: 0x04 turns into 0x07.
    if (m_textureDirty & FACE_COMPONENTS)
        m_textureDirty |= FACE_COMPONENTS;
    RebuildLinks();
    for (uint32_t index = 0; index < COMPOSITE_COMPONENTS; ++index) {
        if (!(m_placeholderMask & (1u << index)))
            continue;
        // Both checks are made before the results are combined, so the item piece is examined even
        // while the base piece is still waiting.
        const bool baseDone = CpsComponentCheckPlaceholders(&m_componentBase[index]);
        const bool itemDone = CpsComponentCheckPlaceholders(&m_componentItem[index]);
        if (baseDone && itemDone) {
            m_placeholderMask &= ~(1u << index);
            m_geometryDirty |= 1u << index;
            m_textureDirty |= 1u << index;
        }
    }
    if (!m_geometryDirty && !m_textureDirty)
        return m_placeholderMask == 0;

    // The places are worked out anew with the list below, so entries from the last build must not
    // survive for items now hidden or removed.
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), 0xFF);
    // Large enough for the worst case, where each component adds a base piece and an overlay item
    // piece.
    uint32_t geometry[2 * COMPOSITE_COMPONENTS];
    uint32_t count = 0;
    for (uint32_t index = 0; index < COMPOSITE_COMPONENTS; ++index) {
        const CpsComponent& base = m_componentBase[index];
        const CpsComponent& item = m_componentItem[index];
        const bool baseShown = (m_baseVisible >> index & 1) && base.compositeId;
        const bool itemShown = (m_itemVisible >> index & 1) && item.compositeId;
        const bool paint = m_textureDirty >> index & 1;
        if (baseShown) {
            // Item geometry replaces the base geometry, unless the item is an overlay, which is
            // worn on top and needs the base beneath it. An item without geometry only paints, so
            // the base shape stays too.
            if (base.geometryFileId &&
                (!itemShown || !item.geometryFileId || (item.flags & CPS_COMPONENT_OVERLAY)))
                geometry[count++] = base.geometryFileId;
            // The base is painted first and the item afterwards, so the item lies on top. The base
            // is painted even when its geometry has been left out of the list.
            if (paint)
                CpsPaintComponent(base, m_model, m_profession, m_sex, index, m_resolution);
        }
        if (itemShown) {
            if (item.geometryFileId) {
                // Taken before the count goes up: if four pieces are already listed, the item gets
                // place 4, and its class flags are read from entry 4.
                m_componentClassIndex[index] = uint8_t(count);
                geometry[count++] = item.geometryFileId;
            }
            if (paint)
                CpsPaintComponent(item, m_model, m_profession, m_sex, index, m_resolution);
        }
    }
    // The list is gathered for all components on every build because the model takes it whole, but
    // it is sent only for a geometry change. An empty list is not sent, so the model keeps the one
    // it has.
    if (count && m_geometryDirty)
        ModelSetGeometryFileIds(m_model, count, geometry, m_classFlags);
    m_geometryDirty = 0;
    m_textureDirty = 0;
    return m_placeholderMask == 0;
}

bool CICompositePlayer::SetEmblem(const CpsTabard* tabard, uint32_t teamColorId) {
    // The emblem is drawn straight into the model's own texture, not by way of the component. The
    // component is set only after the drawing succeeds, so a failure leaves it as it was. The
    // tabard may be null, as in CpsSetTeamColor.
    const uint32_t emblem = FirstChoice(TYPE_EMBLEM, m_race, m_profession);
    if (!emblem) {
        LogMsg(2, "Composite: no emblems found for profession %u", m_profession);
        return false;
    }
    HGrTexture texture = nullptr, second = nullptr;
    ModelGetTexture(m_model, BLIT_EMBLEM, &texture, &second);
    // The model hands out two texture references and only the first is used. The second is
    // released at once, before the early return below.
    HandleReleaseSafe(second);
    if (!texture) {
        LogMsg(2, "Composite: emblem texture not found in model for profession %u", m_profession);
        return false;
    }
    const bool drawn = CpsDrawEmblemTexture(texture, m_resolution, teamColorId, tabard);
    // Released before the result is tested, so the failure path gives the reference back as well.
    HandleRelease(texture);
    if (!drawn)
        return false;
    // Team colour parts from 0 to 255 are scaled to 0 to 1, so 255 becomes 1.0. With team colour 0
    // the model's effect colour is left alone.
    if (teamColorId) {
        uint32_t rgb[3] = {};
        ConstColorGetTeamColor(rgb, teamColorId);
        const float color[4] = {float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f,
                                float(rgb[2]) / 255.0f, 0.0f};
        ModelSetEffectColor(m_model, 3, color);
    }
    // Must be read before SetBase overwrites the id. The geometry is rebuilt only for a new emblem
    // piece, while the repaint is asked for each time.
    const bool changed = m_componentBase[COMPONENT_EMBLEM].compositeId != emblem;
    SetBase(COMPONENT_EMBLEM, emblem);
    m_textureDirty |= 1u << COMPONENT_EMBLEM;
    if (changed)
        m_geometryDirty |= 1u << COMPONENT_EMBLEM;
    Queue();
    return true;
}

void CICompositePlayer::FillSummary(CpsSummary* out) const {
    *out = {};
    out->appearance = m_appearance;
    // The slots are written in this fixed order and packed: an empty slot or an item that is no
    // composite is skipped without leaving a gap.
    for (uint32_t slot : {4u, 2u, 6u, 3u, 5u}) {
        const CpsSlotItemData& data = m_slotItemData[slot];
        if (!m_slotItemId[slot] || !(data.itemFlags & ITEM_FLAG_COMPOSITE))
            continue;
        const uint32_t n = out->count++;
        out->compositeIds[n] = data.fileId;
        out->dyes[n] = data.dye;
        // A dyed item without a material is reported with material 43. Without ITEM_FLAG_DYE_COLOR
        // the entry keeps the zero from the reset above.
        if (data.itemFlags & ITEM_FLAG_DYE_COLOR)
            out->materials[n] = data.material ? data.material : 43;
    }
}

// ---- creation ----

CICompositePlayer* CICompositePlayer::Create(uint32_t flags, uint32_t resolution,
                                             uint32_t appearance, uint32_t modelOptions) {
    auto* player = new CICompositePlayer;
    player->m_flags = flags;
    player->m_resolution = resolution ? 1 : 0;
    // Kept as received even when other assets are substituted below, so UpdateAppearance compares
    // later appearances with what was asked for, not with the substitute.
    player->m_appearance = appearance;
    uint32_t profession = CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance);
    uint32_t race = CharDataAppearanceGet(CHAR_APPEARANCE_RACE, appearance);
    uint32_t sex = CharDataAppearanceGet(CHAR_APPEARANCE_SEX, appearance);
    // A server's appearance may name a profession or race that has no assets at all: start the
    // search from the nearest valid one.
    if (profession < 1 || profession >= CHAR_PROFESSIONS || race >= CHAR_APPEARANCE_RACES) {
        LogMsg(2, "Composite: appearance %08x has profession %u, race %u out of range", appearance,
               profession, race);
        if (profession < 1 || profession >= CHAR_PROFESSIONS)
            profession = 1;
        if (race >= CHAR_APPEARANCE_RACES)
            race = 0;
    }
    const uint32_t startProfession = profession;
    bool found = false;
    bool first = true;
    // Tries the three races with the wanted sex, then with the other sex, and only then the next
    // profession, so the profession is kept as long as possible. With ten professions that makes
    // at most 60 tries.
    do {
        for (uint32_t sexTry = 0; sexTry < CHAR_APPEARANCE_SEXES && !found; ++sexTry) {
            for (uint32_t raceTry = 0; raceTry < CHAR_APPEARANCE_RACES && !found; ++raceTry) {
                const char* missing = MissingAssets(race, sex, profession, flags);
                if (!missing) {
                    found = true;
                    break;
                }
                // Only the first lack is logged, which keeps a long search to one message. The
                // cleared flag also tells the code below that a substitute was used.
                if (first)
                    LogMsg(2, "Composite: %s [race %u, sex %u, profession %u]", missing, race, sex,
                           profession);
                first = false;
                // Three steps bring the race back to its start, and two flips do the same for the
                // sex. A failed round therefore leaves both at their starting values for the next
                // profession and for the empty fallback.
                race = (race + 1) % CHAR_APPEARANCE_RACES;
            }
            if (!found)
                sex ^= 1;
        }
        if (!found)
            profession = profession % (CHAR_PROFESSIONS - 1) + 1;   // 1 to 10 only
    } while (!found && profession != startProfession);
    if (!found) {
        // The composite data offers no character at all: keep an empty model, and a valid
        // character for the tables that later changes read.
        LogMsg(2, "Composite: Failed to find any composite assets");
        player->m_profession = startProfession;
        player->m_race = race;
        player->m_sex = sex;
        player->m_model = ModelCreate(u"", {0, 0, 0}, modelOptions, nullptr);
        return player;
    }
    if (!first)
        LogMsg(2, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", race, sex,
               profession);
    player->m_profession = profession;
    player->m_race = race;
    player->m_sex = sex;

    const uint32_t skeletonType = flags & CPS_PLAYER_SKELETON_2 ? TYPE_SKELETON_2 : TYPE_SKELETON;
    // Not tested for null, because the search accepted this combination only after MissingAssets
    // had found this skeleton's geometry for the same sex and flags.
    const CpsItem* skeleton = CpsDataFindItem(FirstChoice(skeletonType, race, profession));
    player->m_model = NewModel(skeleton->file[VariantOf(sex) + CPS_SLOT_GEOMETRY],
                               player->m_resolution, false, modelOptions);
    const float scale =
        ScaleOf(profession, sex, CharDataAppearanceGet(CHAR_APPEARANCE_HEIGHT, appearance));
    ModelSetScale(player->m_model, scale);
    player->m_scale = scale;
    player->BuildBase(appearance);
    // BuildBase raises no dirty bits, so all components are marked here and the first Update
    // builds the whole geometry list and paints everything.
    player->m_geometryDirty = uint16_t(ALL_COMPONENTS);
    player->m_textureDirty = uint16_t(ALL_COMPONENTS);
    player->Queue();
    return player;
}

// A skeleton model with blank composite textures (only blit 1 for an item's model).
HModel CICompositePlayer::NewModel(uint32_t skeletonFileId, uint32_t resolution, bool itemOnly,
                                   uint32_t modelOptions) {
    // Starts with null entries, so the blits an item model goes without stay null in the array
    // passed to the model.
    HGrTexture blit[COMPOSITE_BLIT_IDS] = {};
    for (uint32_t id : {1u, 2u, 0u}) {
        if (!itemOnly || id == 1)
            blit[id] = CpsCreateBlitTexture(id, resolution, 0);
    }
    char16_t path[CPS_FILE_PATH_LENGTH];
    CpsDataGetFilePath(skeletonFileId, path, CPS_FILE_PATH_LENGTH);
    HModel model = ModelCreateComposite(path, {0, 0, 0}, modelOptions, blit);
    ASSERT_TEXT(model, "model");
    // The local references are given up once the model has been created; the skipped blits are
    // null here, hence the safe form of the release.
    for (HGrTexture texture : blit)
        HandleReleaseSafe(texture);
    return model;
}

uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t compositeId,
                                                 const CICompositePlayer* player) {
    // Returns 0, with a log entry, for a base piece or an unknown id. A stand-alone model file is
    // preferred over the worn geometry, which is taken for the player's sex, or sex 0 without a
    // player. Unlike CreateItemModel, it does not fall back to the other sex.
    const CpsItem* item = CpsDataFindItem(compositeId);
    if (!item || CpsHeaderGetType(item->header) < CPS_TYPE_ITEM_FIRST) {
        LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.",
               compositeId);
        return 0;
    }
    if (item->file[CPS_SLOT_MODEL])
        return item->file[CPS_SLOT_MODEL];
    const uint32_t geometry = item->file[VariantOf(player ? player->m_sex : 0) + CPS_SLOT_GEOMETRY];
    if (!geometry)
        LogMsg(2,
               "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a "
               "geometry file.",
               compositeId);
    return geometry;
}

HModel CICompositePlayer::CreateItemModel(const CICompositePlayer* player, uint32_t itemId,
                                          uint32_t modelOptions) {
    ASSERT_TEXT(itemId, "itemId");
    // Each failure returns an empty model made with the caller's options instead of null, so the
    // caller has a handle to deal with in every case.
    CpsSlotItemData data = {};
    if (!CpsOuter().ItemCliGetData(itemId, &data) || !(data.itemFlags & ITEM_FLAG_COMPOSITE)) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): item %u is no composite item.", itemId);
        return ModelCreate(u"", {0, 0, 0}, modelOptions, nullptr);
    }
    const uint32_t compositeId = data.fileId;
    const CpsItem* item = CpsDataFindItem(compositeId);
    if (!item || CpsHeaderGetType(item->header) < CPS_TYPE_ITEM_FIRST) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.",
               compositeId);
        return ModelCreate(u"", {0, 0, 0}, modelOptions, nullptr);
    }
    char16_t path[CPS_FILE_PATH_LENGTH];
    // An item with its own model file needs no skeleton, painting or dye step, so its path ends
    // here.
    if (item->file[CPS_SLOT_MODEL]) {
        CpsDataGetFilePath(item->file[CPS_SLOT_MODEL], path, CPS_FILE_PATH_LENGTH);
        return ModelCreate(path, {0, 0, 0}, modelOptions, nullptr);
    }
    uint32_t sex = player ? player->m_sex : 0;
    // A piece made for one sex only is shown in the form it has. The changed sex is then used for
    // the skeleton, the textures and the painting too, so that all of them match.
    if (!item->file[VariantOf(sex) + CPS_SLOT_GEOMETRY])
        sex ^= 1;
    const uint32_t geometry = item->file[VariantOf(sex) + CPS_SLOT_GEOMETRY];
    if (!geometry) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.",
               compositeId);
        return ModelCreate(u"", {0, 0, 0}, modelOptions, nullptr);
    }
    const uint32_t profession = CpsHeaderGetProfession(item->header);
    // The profession comes from the item's record, not from the player, and must be in range
    // before the chapter and skeleton lookups use it.
    if (profession >= CHAR_PROFESSIONS) {
        LogMsg(2, "Composite: Failed to find skeleton for composite item %u", compositeId);
        return ModelCreate(u"", {0, 0, 0}, modelOptions, nullptr);
    }
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // Chapters are turned into race sets counted from 0: chapter 3 reads set 2, while chapters 0
    // and 1 both read set 0.
    const CpsItem* skeleton =
        CpsDataFindItem(FirstChoice(TYPE_SKELETON, chapter ? chapter - 1 : 0, profession));
    if (!skeleton || !skeleton->file[VariantOf(sex) + CPS_SLOT_GEOMETRY]) {
        LogMsg(2, "Composite: Failed to find skeleton for composite item %u", compositeId);
        return ModelCreate(u"", {0, 0, 0}, modelOptions, nullptr);
    }
    // Low resolution, and only the item's blit gets a texture. The skeleton merely carries the
    // piece, whose geometry is then set as the sole entry of the list.
    HModel model =
        NewModel(skeleton->file[VariantOf(sex) + CPS_SLOT_GEOMETRY], 1, true, modelOptions);
    ModelSetGeometryFileIds(model, 1, &geometry, nullptr);
    // A temporary low-resolution component of the piece, painted once.
    CICompositePlayer painter;
    // The stack object exists to lend its resolution and sex to SetComponent, which reads both. It
    // is never queued and gets no model.
    painter.m_resolution = 1;
    painter.m_sex = sex;
    painter.m_profession = profession;
    CpsComponent component = {};
    (void)painter.SetComponent(&component, compositeId);
    // The dye must be applied between loading and painting, as there is no later Update to repaint
    // this model.
    if (!ConstItemColorIsIdentity(data.dye, data.itemFlags)) {
        ConstColorShift shift;
        ConstItemColorGetShift(data.dye, data.itemFlags, data.material, &shift);
        component.colorA = CpsColorFromShift(shift);
        component.colorB = component.colorA;
    }
    const uint32_t index = ComponentOfType(CpsHeaderGetType(item->header));
    // A type without a component is left unpainted, but its model is still returned.
    if (index < COMPOSITE_COMPONENTS)
        CpsPaintComponent(component, model, profession, sex, index, 1);
    // This component is a local outside the painter's own arrays, so the painter's destructor does
    // not clear it.
    CpsComponentClear(&component);
    return model;
}

// ---- the module's player API ----

CICompositePlayer* CpsPlayerFromHandle(HCompositePlayer composite) {
    // The cast gives null for a composite that is not a player, so the assertion catches a handle
    // of the wrong kind.
    auto* player = dynamic_cast<CICompositePlayer*>(CpsFromHandle(composite));
    ASSERT_TEXT(player, "composite");
    return player;
}

static CICompositePlayer* CpsPlayerOf(HCompositePlayer composite, const char* assertion) {
    // A null handle stands for the controlled player, which must exist at that point. The caller
    // passes its own assertion text so that the report fits the call.
    if (!composite) {
        ASSERT_TEXT(CpsControlled(), assertion);
        return static_cast<CICompositePlayer*>(CpsControlled());
    }
    return CpsPlayerFromHandle(composite);
}

HCompositePlayer CpsPlayerCreate(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 uint32_t modelOptions, HModel* model, float* scale) {
    CICompositePlayer* player =
        CICompositePlayer::Create(flags, resolution, appearance, modelOptions);
    // The caller receives a reference of its own and has to release it; the player keeps the one
    // it holds.
    if (model)
        *model = HandleDuplicate(player->m_model);
    if (scale)
        *scale = player->m_scale;
    return CpsNewHandle(player, "HCompositePlayer");
}

uint32_t CpsUpdateAppearance(HCompositePlayer composite, uint32_t appearance, float* scale) {
    return CpsPlayerOf(composite, "composite || s_controlledPlayer")
        ->UpdateAppearance(appearance, scale);
}

void CpsSetItem(HCompositePlayer composite, uint32_t compositeId, uint32_t dye, uint32_t flag) {
    ASSERT_TEXT(compositeId, "id");
    // The flag only chooses whether the dye counts as a dye colour, and the material is passed as
    // 0. No slot is involved, so the slot data does not record this item.
    CpsPlayerOf(composite, "composite || s_controlledPlayer")
        ->SetItem(compositeId, dye, flag ? ITEM_FLAG_DYE_COLOR : 0, 0);
}

void CpsSetVisibility(HCompositePlayer composite, uint32_t showBase, uint32_t hideBase,
                      uint32_t showItem, uint32_t hideItem) {
    CpsPlayerFromHandle(composite)->SetVisibilityMasks(showBase, hideBase, showItem, hideItem);
}

void CpsInvalidate(HCompositePlayer composite) {
    auto* player = CpsPlayerFromHandle(composite);
    // Takes off the emblem piece alone and marks its component, so the next Update builds the list
    // without it until SetEmblem sets it again.
    CpsComponentClear(&player->m_componentBase[COMPONENT_EMBLEM]);
    player->m_geometryDirty |= 1u << COMPONENT_EMBLEM;
    player->m_textureDirty |= 1u << COMPONENT_EMBLEM;
    player->Queue();
}

void CpsResetComponents(HCompositePlayer composite) {
    CICompositePlayer* player = CpsPlayerOf(composite, "composite || s_controlledPlayer");
    // Only the item layer is emptied. The base pieces and the visibility masks stay, so components
    // hidden by a costume remain hidden.
    for (CpsComponent& component : player->m_componentItem)
        CpsComponentClear(&component);
    // Also sets bits above the eight components. Update looks at the low eight only and then
    // resets the whole mask, so the extra bits have no effect.
    player->m_geometryDirty = 0xFFFF;
    player->m_textureDirty = 0xFFFF;
    player->Queue();
}

void CpsSetEmblem(HCompositePlayer composite, const CpsTabard* tabard, uint32_t teamColorId) {
    (void)CpsPlayerFromHandle(composite)->SetEmblem(tabard, teamColorId);
}

void CpsSetTeamColor(HCompositePlayer composite, uint32_t teamColorId) {
    // Colour 0 means no team colour to SetEmblem, so it is refused here; the null tabard asks for
    // a drawing from the team colour alone.
    ASSERT_TEXT(teamColorId, "teamColorId");
    (void)CpsPlayerFromHandle(composite)->SetEmblem(nullptr, teamColorId);
}

HModel CpsCreateItemModel(uint32_t itemId, uint32_t modelOptions) {
    // There may be no controlled player. CreateItemModel accepts null and then starts from sex 0.
    return CICompositePlayer::CreateItemModel(
        static_cast<const CICompositePlayer*>(CpsControlled()), itemId, modelOptions);
}

uint32_t CpsGetComponentChoices(uint32_t type, uint32_t set, uint32_t profession) {
    // Both values are checked before the lookup, so a query out of range reads as an empty list.
    // The set is passed on unchecked.
    if (type >= CPS_DATA_TYPES || profession >= CPS_DATA_PROFESSIONS)
        return 0;
    uint32_t count = 0;
    (void)CpsDataGetChoices(type, set, profession, &count);
    return count;
}

uint32_t CpsGetItemGeometry(uint32_t compositeId) {
    return CICompositePlayer::GetCompositeGeometry(
        compositeId, static_cast<const CICompositePlayer*>(CpsControlled()));
}

static const CpsOverride* s_override = nullptr;   // tests only; main context thread

void CpsSetOverride(const CpsOverride* override) {
    // Only the pointer is kept, so the object must stay alive until another one, or null, is set.
    s_override = override;
}

bool CpsGetSummary(HCompositePlayer composite, CpsSummary* out) {
    ASSERT_TEXT(out, "summary");
    // The override answers only for the controlled player; a call with an explicit handle always
    // reads the real composite. The result is cleared first so that the override may fill in just
    // part of it.
    if (!composite && s_override && s_override->getSummary) {
        *out = {};
        return s_override->getSummary(out);
    }
    CComposite* object = composite ? CpsPlayerFromHandle(composite) : CpsControlled();
    // Without a controlled player the caller gets an emptied summary and false, never leftover
    // contents.
    if (!object) {
        *out = {};
        return false;
    }
    static_cast<CICompositePlayer*>(object)->FillSummary(out);
    return true;
}
