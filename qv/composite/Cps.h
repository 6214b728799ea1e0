// qv/composite/Cps.h: appearance composition, which turns a packed appearance and worn items into
// a model. Main context thread. A stand-in for now (CpsStub.cpp): its composites are empty
// handles, and a player's model is the whole model file of its profession and sex
// (ConstCharGetModelFileId).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/model/Model.h"
#include "qv/composite/CpsData.h"

using HComposite = HHandle;
using HCompositePlayer = HComposite;

// Releases the composite cache, the controlled player's composite and the held handles.
void CpsReleaseAll();

// A non-player figure from a model file and an optional second file (0: none): its model and
// scale go to the out parameters.
HComposite CpsCreate(uint32_t modelFileId, uint32_t secondFileId, const Vector3& position,
                     HModel* model, float* scale);
// A non-player character's figure: the composite of its class, for the agent, with its model
// and scale.
HComposite CpsCreateForAgent(uint32_t agent, uint32_t classId, const Vector3& position,
                             HModel* model, float* scale);
// A player composite (kind 3) from a packed appearance at a position, with its model.
HCompositePlayer CpsPlayerCreate(uint32_t kind, uint32_t appearance, const Vector3& position,
                                 HModel* model);
// Applies a packed appearance; nonzero when done in place. scale, when given, gets the
// composite's scale for that appearance.
uint32_t CpsUpdateAppearance(HComposite composite, uint32_t appearance, float* scale);
// Makes a composite the controlled player's (null: none); returns the previous one.
HComposite CpsSetControlledPlayer(HComposite composite);
// Puts an item on (a nonzero flags byte sets item flag 0x20000000) or clears the 8 equipment
// slots.
void CpsSetItem(HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t flags);
void CpsClearItems(HComposite composite);
// Face (kinds 10, 11) or hair style (kinds 12, 13) model counts of a race and profession.
uint32_t CpsGetAppearanceChoices(uint32_t kind, uint32_t race, uint32_t profession);
// The portrait texture of a model file.
HGrTexture CpsLoadUiTexture(uint32_t modelFileId);
// The icon texture of an item the item client knows: its file, flags, dye and material.
HGrTexture CpsLoadItemUiTexture(uint32_t itemId);
// The icon texture of an item's file with its item flags, packed dye and material.
HGrTexture CpsLoadUiTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t dye, uint32_t material);
// Finishes the loading steps of pending composites.
void CpsProcessPending(float seconds);

// The controlled player's appearance summary.
constexpr uint32_t CPS_SUMMARY_COMPONENTS = 5;
struct CpsSummary {
    uint32_t appearance;
    uint32_t count;   // at most CPS_SUMMARY_COMPONENTS
    uint32_t compositeIds[CPS_SUMMARY_COMPONENTS];
    uint32_t dyes[CPS_SUMMARY_COMPONENTS];
    uint32_t materials[CPS_SUMMARY_COMPONENTS];
};
// False when there is no controlled player.
bool CpsGetSummary(CpsSummary* out);

// Tests: a test double's answers in the stand-in's place (qv/composite/tests/CpsDouble.h). Null
// (and a null member): the stand-in's own, which is no summary. Types and manifest files come
// from the data file, which the double writes.
struct CpsOverride {
    bool (*getSummary)(CpsSummary* out);
};
void CpsSetOverride(const CpsOverride* override);
