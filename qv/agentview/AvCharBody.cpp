// Character body, equipment and attachments: the weapon animation set and attack sound kind of
// the held items, the models linked to the body (auras, props, markers, weapons shown apart) with
// their fading removal, and the team colour and glow of the body.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/map/Map.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"

namespace {
// Stands for an empty hand as well as an item without data. No row of WEAPONS has this kind, so it
// gives weapon set 0 and sound kind 0. It must fit the uint8_t fields of itemKind.
constexpr uint32_t ITEM_KIND_NONE = 46;
constexpr uint32_t LINK_DEFAULT = 0x8ebf;

struct WeaponRow {
    uint8_t kind, weaponSet, soundKind;
};
// By the item kind of slot 0: weapon set and attack sound kind (kinds 22 and 26 take the impact
// class of the item's type, which the sounds work out).
constexpr WeaponRow WEAPONS[] = {
    {2, 2, 2},  {5, 4, 1},  {6, 6, 0},  {15, 3, 3}, {22, 7, 0},  {26, 8, 0},
    {27, 2, 7}, {28, 5, 0}, {42, 5, 0}, {32, 9, 4}, {35, 10, 5}, {36, 11, 6},
};

uint32_t ItemKind(uint32_t item) {
    if (!item)
        return ITEM_KIND_NONE;
    const ItemData* data = ItemCliGetData(item);
    return data ? data->type : ITEM_KIND_NONE;
}

bool LinkDead(const CharView* view) {
    return (view->m_dataVisible.status & AV_CHAR_STATUS_DEAD) != 0;
}

// Both linking and unlinking work the point out here instead of storing it, so the result has to
// be the same at both times for the same object. number is the model's index in the object: kinds
// 4, 5 and 7 put model 0 in the hand and model 1 in the off hand. Kinds without a case ask the
// model itself.
uint32_t LinkPoint(CharView* view, uint32_t kind, HModel model, uint32_t number) {
    uint32_t point;
    switch (kind) {
        case 0:
        case 9:
            point = CHAR_LINK_OFF_HAND;
            break;
        case 2:
            point = 0x9a20;
            break;
        case 3:
            point = LINK_DEFAULT;
            break;
        case 4:
        case 5:
        case 7:
            point = number ? CHAR_LINK_OFF_HAND : CHAR_LINK_HAND;
            break;
        case 8:
            point = CHAR_LINK_HAND;
            break;
        case 10:
            point = 0x2ae38f;
            break;
        default:
            point = ModelGetLinkPoint(model);
            break;
    }
    CharAnimSet* set = view->AnimSet();
    // A zero point, or one the animation set lacks, falls back to the default point. Without an
    // animation set a non-zero point is taken unchecked.
    if (!point || (set && !set->HasLinkPoint(point)))
        point = LINK_DEFAULT;
    return point;
}

// Unlinking comes before the release, while the handle is still held. If the body model is already
// gone there is nothing to unlink from and the handles are only released. Cleared entries make a
// second call do nothing.
void FreeLinkObject(CharView* view, CharLinkObject& object) {
    for (uint32_t i = 0; i < 2; ++i) {
        if (!object.models[i])
            continue;
        if (view->m_model)
            ModelUnlink(view->m_model, LinkPoint(view, object.kind, object.models[i], i),
                        object.models[i]);
        HandleRelease(object.models[i]);
        object.models[i] = nullptr;
    }
}

void EraseLinkObject(CharView* view, uint32_t index) {
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    FreeLinkObject(view, list[index]);
    list.Delete(index);
}

// Models kept while their particles finish.
float ParticleLife(const CharLinkObject& object) {
    // The longer of the two models counts, so neither is cut off while the other still has
    // particles. Empty entries add nothing, and a result of 0 lets RemoveLinkObject erase at once.
    float life = 0.0f;
    for (HModel model : object.models)
        if (model)
            life = std::fmax(life, ModelGetCloudActivity(model, 1));
    return life;
}

// A new weapon set replays the rest row, whose sequence depends on it.
void ChangeWeaponSet(CharView* view, uint32_t weaponSet) {
    if (weaponSet == view->m_weaponSet)
        return;
    view->m_weaponSet = uint8_t(weaponSet);
    // Only rows 2 and 3 are restarted; a character in another row goes on with it, and the new set
    // counts from the next lookup.
    if (view->m_animRow == 2 || view->m_animRow == 3)
        AvCharRowPlay(view, view->GetRestRow());
}

// Removes in one or two steps. With no particles left, or with atOnce, the entry is erased here,
// so a caller walking the list must go from the end. Otherwise, say with a life of 1.5, it stays
// linked and listed, marked as fading, and a trigger is set for 1.5.
void RemoveLinkObject(CharView* view, uint32_t index, bool atOnce) {
    CharLinkObject& object = view->m_fight.linkObjects[index];
    const float life = atOnce ? 0.0f : ParticleLife(object);
    if (life <= 0.0f) {
        EraseLinkObject(view, index);
        return;
    }
    object.fading = 1;
    // The trigger names the object by kind and key, not by index, because other removals may shift
    // the list before it fires.
    view->AddTrigger(life, CHAR_TRIGGER_LINK_FADE_END, object.kind, object.key);
}
}   // namespace

// ---- Equipment ----
uint32_t AvCharWeaponSet(uint32_t kind0, uint32_t kind1, uint32_t* soundKind) {
    // An example: kind0 2 with kind1 24 first finds set 2 and sound 2 in the table, then the set
    // becomes 1 while the sound stays 2. Kind0 22 with the same kind1 keeps set 7. A kind0 outside
    // the table leaves both at 0 unless kind1 is 24.
    uint32_t weaponSet = 0;
    *soundKind = 0;
    for (const WeaponRow& row : WEAPONS)
        if (row.kind == kind0) {
            weaponSet = row.weaponSet;
            *soundKind = row.soundKind;
        }
    // A shield beside a one-handed weapon; the two-handed kinds keep their own set.
    if (kind1 == 24 && kind0 != 22 && kind0 != 36)
        weaponSet = 1;
    return weaponSet;
}

// Records the hands' state and derives kinds, attack sound and weapon set from it. It draws
// nothing: the composites and link objects are the caller's work, which lets
// AvCharApplyCostumeWeapons call it without coming back through AvCharEquip.
void AvCharSetEquipment(CharView* view, uint32_t item0, uint32_t item1) {
    CharFightState& fight = view->m_fight;
    fight.items[0] = item0;
    fight.items[1] = item1;
    fight.itemKind[0] = uint8_t(ItemKind(item0));
    fight.itemKind[1] = uint8_t(ItemKind(item1));
    uint32_t soundKind = 0;
    const uint32_t weaponSet = AvCharWeaponSet(fight.itemKind[0], fight.itemKind[1], &soundKind);
    fight.attackSoundKind = uint8_t(soundKind);
    ChangeWeaponSet(view, weaponSet);
}

// Item 0 empties the slot and skips the item check. Slots 0 and 1 are the hands and go through the
// fight state, since they also decide the weapon set; higher slots go straight to the composite.
void AvCharEquip(CharView* view, uint32_t slot, uint32_t item) {
    if (item && !ItemCliValidate(item)) {
        // The server names the item; one the item client never heard of is not shown.
        AvLogAgentf(2, view->m_agentId, u"(AgentId=%d) equipped unreported item #%d",
                    view->m_agentId, item);
        return;
    }
    if (slot >= AV_CHAR_EQUIP_SLOTS)
        return;
    if (slot > 1) {
        // Armour and the like are pieces of the body.
        if (view->m_composite)
            AvOuter().CpsResolveSlot(view->m_composite, slot, item, 0);
        return;
    }
    // slot ^ 1 is the opposite hand, 1 for 0 and 0 for 1. Its item is passed along unchanged
    // because AvCharSetEquipment sets both hands at once.
    const uint32_t other = view->m_fight.items[slot ^ 1];
    AvCharSetEquipment(view, slot ? other : item, slot ? item : other);
    // The fight state has to be up to date by now, since both Apply functions read the items from
    // it. Any of status bits 16 to 30 gives the costume's weapons precedence; bit 15 asks for the
    // holster, which concerns slot 0 only.
    const uint32_t status = view->m_dataVisible.status;
    if ((status >> 16) & 0x7fff)
        AvCharApplyCostumeWeapons(view);
    else if (slot == 0 && (status & 0x8000))
        AvCharApplyHolsteredWeapon(view);
    else
        AvCharHeldOnComposites(view, slot, item);
}

// A held item (slot 0 or 1) shows on the body's composite and on a costume's, which carries the
// hands' items while it stands in for the body; 0 empties the slot on both.
void AvCharHeldOnComposites(CharView* view, uint32_t slot, uint32_t item) {
    ASSERT(slot <= 1);
    for (HHandle composite : {view->m_composite, view->m_costumeComposite})
        if (composite)
            AvOuter().CpsResolveSlot(composite, slot, item, 0);
}

void AvCharUnequip(CharView* view, uint32_t slot) {
    if (slot <= 1 && view->m_fight.itemKind[slot] != ITEM_KIND_NONE)
        AvCharEquip(view, slot, 0);
}

// ---- Link objects ----
void AvCharAttachLinkModel(CharView* view, uint32_t kind, uint32_t key, const char16_t* file,
                           float scale, uint32_t flags) {
    if (LinkDead(view) || !view->m_model)
        return;
    // Without flag 0x2 a file that ModelPreload does not report as ready is dropped here, with no
    // retry from this function.
    if (!(flags & 0x2) && !ModelPreload(file))
        return;
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    // A fading object does not count as a duplicate, so a new one can be attached while the old
    // one's particles run out.
    if (flags & 0x1)
        for (const CharLinkObject& object : list)
            if (object.kind == kind && object.key == key && !object.fading)
                return;
    // The body's own link scale replaces the caller's unless it is exactly 1: a request for 1.0 on
    // a body with 1.2 gives 1.2. A final scale of 0 or 1 leaves the model as created.
    const float linkScale = ModelGetLinkScale(view->m_model);
    if (linkScale != 1.0f)
        scale = linkScale;
    CharLinkObject object{kind, key, 0, {nullptr, nullptr}};
    // These are the kinds for which LinkPoint tells the hands apart by number. A new paired kind
    // has to be added in both places, or its two models would share one point.
    const uint32_t count = (kind == 4 || kind == 5 || kind == 7) ? 2 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        HModel model = ModelCreate(file, view->m_position, 2, nullptr);
        if (scale != 0.0f && scale != 1.0f)
            ModelSetScale(model, scale);
        ModelSetRenderGroup(model, 2);
        ModelLink(view->m_model, LinkPoint(view, kind, model, i), model, MODEL_LINK_OWN_OPACITY);
        // The object keeps the handle from ModelCreate, and FreeLinkObject later unlinks and
        // releases it.
        object.models[i] = model;
    }
    list.Add(object);
}

void AvCharAttachLinkObject(CharView* view, uint32_t kind, uint32_t key, uint32_t fileId,
                            float scale, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    AvCharAttachLinkModel(view, kind, key, path, scale, flags);
}

// With anyKey the key is ignored and the whole kind goes. Objects already fading are passed over,
// so they get no second trigger.
void AvCharRemoveLinkObjects(CharView* view, uint32_t kind, uint32_t key, bool anyKey) {
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    // Walked from the end because RemoveLinkObject may delete entry i; the entries still to be
    // visited keep their indices.
    for (uint32_t i = list.Count(); i-- > 0;)
        if (list[i].kind == kind && (anyKey || list[i].key == key) && !list[i].fading)
            RemoveLinkObject(view, i, false);
}

// keepKind is spared, and the costume code passes CHAR_LINK_NO_KIND to name no kind to spare.
// Objects already fading stay until their trigger, even with atOnce.
void AvCharRemoveAllLinkObjects(CharView* view, bool atOnce, uint32_t keepKind) {
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    for (uint32_t i = list.Count(); i-- > 0;)
        if (list[i].kind != keepKind && !list[i].fading)
            RemoveLinkObject(view, i, atOnce);
}

// Fading objects are counted too, since they stay in the list until erased.
uint32_t AvCharCountLinkObjects(CharView* view, uint32_t kind) {
    uint32_t count = 0;
    for (const CharLinkObject& object : view->m_fight.linkObjects)
        count += object.kind == kind;
    return count;
}

// Second step of RemoveLinkObject. Only fading entries are erased, so a live object attached
// meanwhile under the same kind and key survives. Finding none is not an error.
void AvCharLinkFadeEnd(CharView* view, uint32_t kind, uint32_t key) {
    AvCharNotePlay("AvCharLinkFadeEnd", {view->m_agentId, kind, key});
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    for (uint32_t i = list.Count(); i-- > 0;)
        if (list[i].kind == kind && list[i].key == key && list[i].fading)
            EraseLinkObject(view, i);
}

// Erases fading objects as well, without waiting for particles. It has to run while m_model is
// still set if the models are to be unlinked and not just released.
void AvCharReleaseBody(CharView* view) {
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    while (list.Count())
        EraseLinkObject(view, list.Count() - 1);
}

// ---- Team colour ----
// Model effect 10 in the colour's RGB, opaque: the team colour or a glow.
static void ShowColourEffect(CharView* view, uint32_t colour) {
    // The colour is read as 0xRRGGBB and bits above 23 are ignored: 0xff8000 gives 1.0, about
    // 0.502, 0.0 and alpha 1.0. Callers must have checked m_model.
    const float rgba[4] = {float((colour >> 16) & 0xff) / 255.0f,
                           float((colour >> 8) & 0xff) / 255.0f, float(colour & 0xff) / 255.0f,
                           1.0f};
    ModelSetEffectColor(view->m_model, 0, rgba);
    ModelAddEffect(view->m_model, 10);
}

// Players with a composite show the colour as an emblem, other characters on team maps as a model
// effect. CHAR_VIEW_TEAM_EFFECT records that the effect is on, so repeated calls neither add it
// twice nor remove one that was never added.
void AvCharTeamColorApply(CharView* view) {
    if (!(view->m_flags & AV_VIEW_DRAWN) || !view->m_model)
        return;
    const uint32_t team = view->m_dataVisible.teamColor;
    const bool teamMap = (AvMapGetMissionFlags() & 0x40000) != 0;
    // On a team map a non-zero team colour is shown even with CHAR_VIEW_TEAM_HIDDEN set. With
    // colour 0, or on other maps, that flag alone decides.
    const bool shown = (teamMap && team) || !(view->m_viewFlags & CHAR_VIEW_TEAM_HIDDEN);
    if (shown && view->m_playerId && view->m_composite) {
        // A player's emblem is drawn in its team colour; without one (colour 0, as off team
        // maps) the composite only drops the emblem it showed, never draws one of no colour.
        // FIXME: a guild's tabard takes the emblem's place once a guild client keeps tabards.
        AvOuter().CpsInvalidate(view->m_composite);
        if (team)
            AvOuter().CpsSetTeamColor(view->m_composite, team);
    } else if (shown && teamMap && !view->m_playerId) {
        const uint32_t colour = team ? AvOuter().TeamColorGet(team, false) : 0;
        if (colour && !(view->m_viewFlags & CHAR_VIEW_TEAM_EFFECT)) {
            view->m_viewFlags |= CHAR_VIEW_TEAM_EFFECT;
            ShowColourEffect(view, colour);
        }
    } else if (!shown && (view->m_viewFlags & CHAR_VIEW_TEAM_EFFECT) &&
               !(view->m_viewFlags & CHAR_VIEW_GLOW)) {
        view->m_viewFlags &= ~CHAR_VIEW_TEAM_EFFECT;
        ModelRemoveEffect(view->m_model, 10);
    }
    if (view->IsTagShown())
        view->UpdateTag(view->m_flags, view->m_flags, true);
}

// The parameter works opposite to the function's name: show = true clears the hidden flag and
// false sets it. The flag must change before the colour is applied, which reads it.
void AvCharSetTeamColorHidden(uint32_t agent, bool show) {
    CharView* view = AvManagerFindChar(agent);
    if (!view)
        return;
    view->m_viewFlags = show ? view->m_viewFlags & ~CHAR_VIEW_TEAM_HIDDEN
                             : view->m_viewFlags | CHAR_VIEW_TEAM_HIDDEN;
    AvCharTeamColorApply(view);
}

void AvCharSetGlow(uint32_t agent, uint32_t glowId) {
    CharView* view = AvManagerFindChar(agent);
    // The server names the glow: one past the table shows nothing.
    if (!view || glowId >= CONST_GLOWS)
        return;
    const uint32_t colour = ConstGlowGetData(glowId)->color;
    // Both flags are set so that AvCharTeamColorApply leaves the glow alone: its adding branch
    // sees an effect already present, and its removing branch stops at CHAR_VIEW_GLOW.
    view->m_viewFlags |= CHAR_VIEW_TEAM_EFFECT | CHAR_VIEW_GLOW;
    if (view->m_model)
        ShowColourEffect(view, colour);
}

// ---- NPC icons ----
void AvCharShowNpcIcon(uint32_t agent, uint32_t icon) {
    CharView* view = AvManagerFindChar(agent);
    if (!view || icon >= CONST_NPC_BANGS)
        return;
    const AvClassInfo info = AvCharClassInfo(view->m_classId);
    // Class flag 0x40 is tested first and wins: 0xc0 gives column 2, 0x80 alone column 1, neither
    // column 0.
    const uint32_t column = (info.flags & 0x40) ? 2 : (info.flags & 0x80) ? 1 : 0;
    TArray<CharLinkObject>& list = view->m_fight.linkObjects;
    // Other icons make way first. The same icon is kept, and flag 0x1 in the attach below then
    // returns on finding it, so showing an icon again does not restart it.
    for (uint32_t i = list.Count(); i-- > 0;)
        if (list[i].kind == 3 && list[i].key != icon && !list[i].fading)
            RemoveLinkObject(view, i, false);
    AvCharAttachLinkObject(view, 3, icon, ConstNpcBangGetData(icon)->fileIds[column], 1.0f, 3);
    view->m_viewFlags |= CHAR_VIEW_NPC_ICON;
    AvRefreshNameMasks(view);
}

void AvCharHideNpcIcon(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    if (!view)
        return;
    AvCharRemoveLinkObjects(view, 3, 0, true);
    view->m_viewFlags &= ~CHAR_VIEW_NPC_ICON;
    AvRefreshNameMasks(view);
}

// ---- Armour and footsteps ----
uint32_t AvCharArmourBits(CharView* view, uint32_t slot) {
    (void)slot;   // the pieces are drawn into one body model: its file's flags answer for all
    // Several flags can combine: file flags 0x810 give 0x2 | 0x20 = 0x22. No match, or no model,
    // gives 8, a bit the table itself never produces.
    const uint32_t flags = view->m_model ? ModelGetFileFlags(view->m_model) : 0;
    static const uint32_t bits[][2] = {{0x1, 0x1},     {0x800, 0x2},   {0x400, 0x4},
                                       {0x2000, 0x10}, {0x10, 0x20},   {0x8, 0x40},
                                       {0x80, 0x80},   {0x100, 0x100}, {0x4000, 0x200}};
    uint32_t result = 0;
    for (const auto& [from, to] : bits)
        if (flags & from)
            result |= to;
    return result ? result : 8;
}

void AvCharFootstep(CharView* view, uint32_t foot) {
    const PathPoint at = {view->m_position.x, view->m_position.y, uint32_t(view->m_plane), 0};
    uint32_t kind;
    // Water overrides the ground with kind 32, except on map 677, where the surface is read even
    // in water.
    if ((view->m_viewFlags & CHAR_VIEW_IN_WATER) && AvOuter().MissionCliGetMapId() != 677)
        kind = 32;
    else
        kind = MapGetSurfaceType(at);
    const uint32_t focus = AvManagerGetFocusAgent();
    const bool isFocus = focus && focus == view->m_agentId;
    if (isFocus) {
        static const uint32_t prints[][2] = {{4, 9167}, {44, 51367}, {24, 74041}, {48, 153614}};
        for (const auto& [ground, file] : prints)
            if (ground == kind) {
                // The ghost is put a little ahead along the movement: at a velocity of 100 along x
                // it lands 6 units further on.
                const Vector3 ahead = {view->m_position.x + 0.06f * view->m_velocity.x,
                                       view->m_position.y + 0.06f * view->m_velocity.y,
                                       view->m_position.z + 0.06f * view->m_velocity.z};
                AvCharGhostFile(file, view->m_agentId, 0, &ahead, 0, 8);
            }
    }
    // An unknown surface becomes 4 on plane 0 and 12 elsewhere. This comes after the ghost prints,
    // so an unknown surface plays a sound but leaves no ghost, although kind 4 has a row there.
    if (!kind)
        kind = view->m_plane == 0 ? 4 : 12;
    const AvClassInfo info = AvCharClassInfo(view->m_classId);
    const uint32_t profession =
        view->m_dataVisible.primary ? view->m_dataVisible.primary : info.profession;
    // The sound takes surfaces in steps of four: kind 4 becomes 1, 12 becomes 3 and water's 32
    // becomes 8.
    AvSoundPlayFootstep(view->m_model, foot, profession, kind / 4, view->m_position, isFocus);
    AvSoundPlayArmorStep(0, AvCharArmourBits(view, 3) | AvCharArmourBits(view, 2), view->m_position,
                         isFocus);
    Vector3 print = view->m_position;
    // The print goes to the foot's action point on a drawn model. If the lookup fails, the
    // position is set again in case print was written to.
    if ((view->m_flags & AV_VIEW_DRAWN) && view->m_model &&
        !AvGetActionPoint(view->m_model, foot ? 0x5f19f6f2 : 0x932a411, &print))
        print = view->m_position;
    // With foot as 0 or 1, the alternative model uses print kinds 0 and 1 and the normal one 2 and
    // 3.
    const uint32_t printKind = (view->m_viewFlags & CHAR_VIEW_ALT_MODEL) ? foot : 2 + foot;
    AvFootprintAdd(view->m_altitudeKey, print, Vector2{view->m_facing[0], view->m_facing[1]},
                   view->m_scale, printKind);
}

// ---- Scale, marker, costumes ----
float AvCharCheckScale(uint32_t agent, float scale) {
    if (scale > 0.05f && scale < 20.0f)
        return scale;
    LogMsgW(2, u"(AgentId=%u) body scale %g clamped", agent, double(scale));
    if (std::isnan(scale))
        return 1.0f;
    return scale <= 0.05f ? std::nextafter(0.05f, 1.0f) : std::nextafter(20.0f, 0.0f);
}

void AvCharMarkPlayer(CharView* view) {
    const int32_t mapType = AvMapGetMissionColumn3();
    if (view->m_playerId && (mapType == 3 || mapType == 19))
        AvCharAttachLinkObject(view, 2, 0, 14930, 1.0f, 3);
}

// The pointers are cleared after release, so calling it without a costume, or twice, does nothing.
static void ReleaseCostume(CharView* view) {
    if (view->m_animSetOverride)
        AvCharAnimRelease(view->m_animSetOverride);
    view->m_animSetOverride = nullptr;
    if (view->m_costumeComposite)
        HandleRelease(view->m_costumeComposite);
    view->m_costumeComposite = nullptr;
}

// A preferred row of 0 means no preference. A preferred row is played only if the animation set
// has it for the current weapon set; otherwise the view's own idle row is used.
static void PlayIdle(CharView* view, uint32_t preferred) {
    CharAnimSet* set = view->AnimSet();
    uint32_t id = 0, index = 0;
    const bool has = preferred && set && set->Find(view->m_weaponSet, preferred, &id, &index);
    AvCharRowPlay(view, has ? preferred : view->GetIdleRow());
}

void AvCharWearCostume(CharView* view, uint32_t value) {
    view->m_costume = value;
    // Link objects go before the model and animation set change, because unlinking needs the body
    // they hang on and LinkPoint consults AnimSet().
    AvCharRemoveAllLinkObjects(view, true, CHAR_LINK_NO_KIND);
    // The earlier costume has to be released before m_costumeComposite is overwritten below, or
    // its handle would be lost.
    ReleaseCostume(view);
    AvCharHitFlashEnd(view);
    HModel model = nullptr;
    float scale = 1.0f;
    view->m_costumeComposite =
        AvOuter().CpsCreateBody(view->m_agentId, value, 0, false, view->m_position, &model, &scale);
    // If no model comes back, the view keeps its present model, animation set and scale.
    if (model) {
        view->SetModel(model);
        view->m_animSetOverride =
            AvCharAnimAcquire(model, (AvCharClassInfo(value).flags & 0x200) != 0);
        // The local handle is dropped only after SetModel and AvCharAnimAcquire have used it.
        HandleRelease(model);
        view->SetScale(AvCharCheckScale(view->m_agentId, scale), true);
    }
    // Played after the new animation set is in place, so row 15 is looked up in the costume's set.
    PlayIdle(view, 15);
    // The order matters. With any of status bits 16 to 30 set, the second call returns at once and
    // the costume's weapons stand. With none, the first puts held items back in the hands and the
    // second may then move slot 0 to its holster.
    AvCharApplyCostumeWeapons(view);
    AvCharApplyHolsteredWeapon(view);
}

void AvCharRemoveCostume(CharView* view) {
    AvCharRemoveAllLinkObjects(view, true, CHAR_LINK_NO_KIND);
    ReleaseCostume(view);
    view->m_costume = 0;
    // The own body again: rebuilt, wearing what its composite wore.
    AvCharRefreshBody(view);
    PlayIdle(view, 0);
    AvCharApplyCostumeWeapons(view);
    AvCharApplyHolsteredWeapon(view);
}

// The new body wears what the old one wore.
void AvCharRefreshBody(CharView* view) {
    uint32_t worn[AV_CHAR_EQUIP_SLOTS] = {};
    // Read before BuildBody, which may replace the composite these items are on. The composite is
    // tested again afterwards, and empty slots are not sent.
    if (view->m_composite)
        for (uint32_t slot = 0; slot < AV_CHAR_EQUIP_SLOTS; ++slot)
            worn[slot] = AvOuter().CpsGetSlotItem(view->m_composite, slot);
    view->BuildBody();
    if (view->m_composite)
        for (uint32_t slot = 0; slot < AV_CHAR_EQUIP_SLOTS; ++slot)
            if (worn[slot])
                AvOuter().CpsResolveSlot(view->m_composite, slot, worn[slot], 0);
    // The team colour is set per composite, so a player's emblem has to be applied again after the
    // rebuild.
    AvCharTeamColorApply(view);
}

void AvCharRebuildBody(uint32_t agent, uint32_t) {
    CharView* view = AvManagerFindChar(agent);
    if (!view)
        return;
    AvCharRefreshBody(view);
    AvCharRowPlay(view, 6);
}

void AvCharSetCostume(uint32_t agent, uint32_t value) {
    if (CharView* view = AvManagerFindChar(agent))
        AvCharWearCostume(view, value);
}

void AvCharClearCostume(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    if (view && view->m_costume)
        AvCharRemoveCostume(view);
}

// ---- Weapons shown apart ----
static void RemoveWeaponObjects(CharView* view) {
    for (uint32_t kind = 7; kind <= 10; ++kind)
        AvCharRemoveLinkObjects(view, kind, 0, true);
}

void AvCharApplyCostumeWeapons(CharView* view) {
    CharFightState& fight = view->m_fight;
    RemoveWeaponObjects(view);
    const uint32_t status = view->m_dataVisible.status;
    // s is bits 16 to 23 and t bits 24 to 30; bit 31 belongs to neither. Status 0x01020000 gives s
    // = 2 and t = 1.
    const uint32_t s = (status >> 16) & 0xff, t = (status >> 24) & 0x7f;
    // Case 5 goes on with empty hands, because its model and weapon set do not depend on a held
    // item.
    if (!fight.items[0] && !fight.items[1] && s != 5)
        return;
    // Without costume bits, or with a kind 6 weapon, the real items are shown. AvCharSetEquipment
    // then works the weapon set out from them again, which undoes a set forced by a costume.
    if (!((status >> 16) & 0x7fff) || fight.itemKind[0] == 6) {
        for (uint32_t slot = 0; slot <= 1; ++slot)
            AvCharHeldOnComposites(view, slot, fight.items[slot]);
        AvCharSetEquipment(view, fight.items[0], fight.items[1]);
        return;
    }
    const uint32_t kind0 = fight.itemKind[0];
    uint32_t weaponSet = 0, file0 = 0, file1 = 0, kind1 = 10;
    switch (s) {
        case 1:
            weaponSet = 11;
            file0 = 369360;
            break;
        case 2:
            weaponSet = 1;
            file0 = 369359;
            file1 = 369356;
            break;
        case 3:
            if (kind0 == 2 || kind0 == 27) {
                weaponSet = 1;
                file0 = 14392;
            }
            break;
        case 4:
            weaponSet = 9;
            file0 = 14392;
            file1 = 158394;
            kind1 = 8;
            break;
        case 5:
            weaponSet = 2;
            file0 = 14392;
            break;
        default:
            break;
    }
    // t changes what s chose for the second model. With s = 2 and t = 1, file0 stays 369359 and
    // the weapon set 1, but file1 goes from 369356 to 175885 and its link kind from 10 to 8.
    if (t == 1) {
        file1 = 175885;
        kind1 = 8;
    } else if (t == 2 && kind0 == 2) {
        weaponSet = 9;
        file1 = 230701;
        kind1 = 8;
    }
    // A costume's own model stands in for a held item, which leaves its composite slot.
    AvCharHeldOnComposites(view, 0, file0 ? 0 : fight.items[0]);
    AvCharHeldOnComposites(view, 1, file1 ? 0 : fight.items[1]);
    if (file0)
        AvCharAttachLinkObject(view, 9, 0, file0, 1.0f, 3);
    if (file1)
        AvCharAttachLinkObject(view, kind1, 0, file1, 1.0f, 3);
    // Set 0 means the costume asks for none and the current one stays. Only the weapon set is
    // changed, so the attack sound remains that of the held item.
    if (weaponSet)
        ChangeWeaponSet(view, weaponSet);
}

void AvCharApplyHolsteredWeapon(CharView* view) {
    const uint32_t status = view->m_dataVisible.status;
    if ((status >> 16) & 0x7fff)
        return;
    // Cleared before the test for an empty hand, so a holster model also goes when the weapon is
    // taken away.
    RemoveWeaponObjects(view);
    const uint32_t kind0 = view->m_fight.itemKind[0];
    const uint32_t item0 = view->m_fight.items[0];
    if (!item0)
        return;
    if (kind0 == 6 || !(status & 0x8000)) {
        AvCharHeldOnComposites(view, 0, item0);   // in the hand
        return;
    }
    struct Holster {
        uint8_t itemKind, linkKind;
        uint32_t file;
    };
    // Item kind, link kind and holster file. Kind 32 uses link kind 7, so it gets two models, one
    // for each hand point. A kind without a row, such as 28, leaves the composite slot as it is.
    static const Holster holsters[] = {{2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627},
                                       {22, 9, 153630}, {26, 9, 153633}, {27, 9, 153636},
                                       {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608}};
    for (const Holster& holster : holsters)
        if (holster.itemKind == kind0) {
            // Holstered, the weapon is the holster's model and leaves the hand.
            AvCharAttachLinkObject(view, holster.linkKind, 0, holster.file, 1.0f, 3);
            AvCharHeldOnComposites(view, 0, 0);
        }
}

// ---- Ghosts of archive files ----
void AvCharGhostFile(uint32_t fileId, uint32_t agent, uint32_t attachAgent, const Vector3* at,
                     uint32_t scale, uint32_t flags) {
    AvCharNotePlay("AvCharGhostFile", {fileId, agent, attachAgent, at ? 1u : 0u, scale, flags});
    CharView* owner = AvManagerFindChar(agent);
    if (!fileId || (!owner && !at))
        return;   // no model, or a ghost on a character without its view
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    uint32_t mode = at ? PENDING_GHOST_AT_POINT : PENDING_GHOST_LINK;
    if (scale && owner)
        mode |= PENDING_GHOST_SCALE;
    IAgentView::PendingGhost* pending = AvCharNewPendingGhost(owner, path, 0, 0.0f, mode);
    pending->ghostFlags = flags;
    pending->modelFlags = agent && agent == AvManagerGetFocusAgent() ? 8 : 0;
    pending->target = attachAgent;
    if (at)
        pending->position = *at;
    else if (owner)
        pending->position = owner->m_position;
    // The fields are filled in before this call, which hands the pending ghost over to the queue.
    AvCharQueuePendingGhost(pending);
}
