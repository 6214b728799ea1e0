// qv/composite/Cps.h: appearance composition. A composite owns one character model and keeps it in
// step with what the character wears: nine equipment slots (with the costume overrides), four
// linked item models, and for players a body assembled from pieces of the composite data. Changes
// queue the composite; CpsProcessPending rebuilds it. Main context thread; every handle returned
// is the caller's to release.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/model/Model.h"
#include "qv/composite/CpsData.h"
#include "qv/composite/CpsTexture.h"
#include "qv/const/Const.h"

using HComposite = HHandle;
using HCompositePlayer = HComposite;

enum : uint32_t {
    CPS_SLOT_NONE = 9,   // a link that shows no slot
    CPS_LINKS = 4,
    CPS_PROFESSION_NONE = 11,
};

// Creation flags of a player composite.
enum : uint32_t {
    CPS_PLAYER_SKELETON_2 = 0x1,    // skeleton type 2 in place of 1
    CPS_PLAYER_MODEL_FLAGS = 0x2,   // model flags 272 in place of 256
    CPS_PLAYER_WAIT_LINKS = 0x4,    // linked item models wait until they are ready
};

// What the composites read from the client modules above them; the unit initialiser sets the
// real ones (null: the stand-ins, which know no item, no map and no server setting).
struct CpsSlotItemData {
    uint32_t fileId;
    uint8_t itemType;
    uint8_t material;
    uint16_t dye;
    uint32_t reserved;
    uint32_t itemFlags;
};
// An upcall, so a table: the composites call the client modules above them.
struct CpsOuterProcs {
    bool (*ItemCliGetData)(uint32_t itemId, CpsSlotItemData* out);
    uint32_t (*MissionCliGetMap)();   // 0 outpost, 1 game map, 2 none
    uint32_t (*MissionCliGetConfigValue)(const char* name, uint32_t defaultValue);
};
void CpsSetOuterProcs(const CpsOuterProcs* procs);

// Empties the texture caches, drops the controlled player and frees the held handles.
void CpsReleaseAll();

// A monster composite of a skeleton file with an optional geometry file (0: none); scale 1.
HComposite CpsCreate(uint32_t geometryFileId, uint32_t secondFileId, const Vector3& position,
                     HModel* model, float* scale);
// The composite of a non-player character's class, shifted and scaled by the agent's look word.
HComposite CpsCreateFromAgent(uint32_t agent, uint32_t classIndex, const Vector3& position,
                              HModel* model, float* scale);
// A player composite from a packed appearance (CPS_PLAYER_* flags, resolution 0 full or 1 half).
// Its model stands at the origin.
HCompositePlayer CpsPlayerCreate(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 uint32_t modelOptions, HModel* model, float* scale);

HModel CpsGetModel(HComposite composite);
// Puts an item (0: empty) into a slot with a dye (0: the item's own).
void CpsResolveSlot(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye);
uint32_t CpsGetSlotItem(HComposite composite, uint32_t slot);
// The link model showing the slot's item, or null.
HModel CpsGetSlotLinkModel(HComposite composite, uint32_t slot);
uint32_t CpsGetSlotClassFlags(HComposite composite, uint32_t slot);
// An item's data changed: every composite wearing it takes it again.
void CpsRefreshItem(uint32_t itemId);
// The controlled character's composite (null: none); holds a reference.
void CpsSetControlledPlayer(HCompositePlayer composite);
// The composite ids of a character agent's class as the model's geometry files.
void CpsAttachAgentComposites(HComposite composite, uint32_t agent);
// Rebuilds the queued composites; those not done stay queued.
void CpsProcessPending();

// Player composites; null stands for the controlled player where noted.
// 1 when applied in place (or nothing changed), 0 when race, profession or sex changed and the
// caller must create a new composite. scale, when given, gets the appearance's scale.
uint32_t CpsUpdateAppearance(HCompositePlayer composite, uint32_t appearance, float* scale);
// Puts an item piece on (flag nonzero: the dye is in the dye-mixing form).
void CpsSetItem(HCompositePlayer composite, uint32_t compositeId, uint32_t dye, uint32_t flag);
void CpsSetVisibility(HCompositePlayer composite, uint32_t showBase, uint32_t hideBase,
                      uint32_t showItem, uint32_t hideItem);
void CpsInvalidate(HCompositePlayer composite);
void CpsResetComponents(HCompositePlayer composite);
void CpsSetEmblem(HCompositePlayer composite, const CpsTabard* tabard, uint32_t teamColorId);
void CpsSetTeamColor(HCompositePlayer composite, uint32_t teamColorId);
// A model of one item for the interface, dressed for the controlled player.
HModel CpsCreateItemModel(uint32_t itemId, uint32_t modelOptions);
// The face (types 10, 11) or hair style (12, 13) choices of a race set and profession.
uint32_t CpsGetComponentChoices(uint32_t type, uint32_t set, uint32_t profession);
// The geometry file of an item composite for the controlled player's sex (0: none).
uint32_t CpsGetItemGeometry(uint32_t compositeId);

// The player's appearance summary: the composite items of slots 4, 2, 6, 3 and 5.
constexpr uint32_t CPS_SUMMARY_COMPONENTS = 5;
struct CpsSummary {
    uint32_t appearance;
    uint32_t count;
    uint32_t compositeIds[CPS_SUMMARY_COMPONENTS];
    uint32_t dyes[CPS_SUMMARY_COMPONENTS];
    uint32_t materials[CPS_SUMMARY_COMPONENTS];
};
static_assert(sizeof(CpsSummary) == 17 * 4);
// False (a zeroed summary) without a composite and without a controlled player.
bool CpsGetSummary(HCompositePlayer composite, CpsSummary* out);

// The portrait texture of a model file.
HGrTexture CpsLoadUiTexture(uint32_t modelFileId);
// The icon texture of an item the item client knows: its file, flags, dye and material.
HGrTexture CpsLoadItemUiTexture(uint32_t itemId);
// The icon texture of an item's file with its item flags, packed dye and material.
HGrTexture CpsLoadUiTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t dye, uint32_t material);

// Tests: a test double's answer in place of the controlled player's summary
// (qv/composite/tests/CpsDouble.h). Null (and a null member): the composites' own.
struct CpsOverride {
    bool (*getSummary)(CpsSummary* out);
};
void CpsSetOverride(const CpsOverride* override);
