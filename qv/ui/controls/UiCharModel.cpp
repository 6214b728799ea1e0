// Character previews: dressing, stances and the shared lights.
#include "qv/ui/controls/UiCharModel.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrLight.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"

namespace {

// Turns a character's equipment into a dressed composite, an idle sequence and a light setup. One
// path resolves the item and dye arrays into a plain result first, then dresses the composite from
// it and plays up to two stances. A stance goes from item to weapon type, to a string of letters,
// to sequence ids that are looked up in the model until one is found. The lights stand apart from
// this: one static pair in one zone, counted by acquire and release, and a reference must be held
// while models are put into the zone.
constexpr uint32_t NO_WEAPON_TYPE = 46;
constexpr uint32_t STANCE_POSITIONS = 12;
constexpr uint32_t STANCE_FIRST = 0x8985FC25;
constexpr uint32_t STANCE_NONE = 0x33E46F23;
constexpr uint32_t PLAY_IDLE = 16;
constexpr uint32_t PLAY_IDLE_FLAGGED = 18;

struct CStanceList {
    uint32_t types[4];   // 0 ends the list
    const char* letters;
};
// The first row fills all four types and so has no ending 0; a search has to stop at the array's
// length as well.
constexpr CStanceList s_stances[] = {
    {{1, 2, 12, 27}, "wstuhcr"}, {{5}, "bswuhcr"},  {{6}, "phbuscr"},  {{15}, "hbwsucr"},
    {{22}, "rswcubh"},           {{24}, "stuhbcr"}, {{26}, "crswuhb"}, {{28}, "tsrcubh"},
    {{32}, "dswtuhc"},           {{35}, "yhcwsur"}, {{36}, "atrswch"},
};
constexpr const char* s_otherStances = "usthbcr";

// Letter indexes: the stances share sequences, so some letters repeat an earlier index.
constexpr uint8_t s_letterIndex[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                       12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

// No item and an item without data both give 46, which no stance list names, so they end up with
// the fallback letters.
uint32_t UiCharModelWeaponType(uint32_t item, const ItemData* (*getData)(uint32_t)) {
    const ItemData* data = item ? getData(item) : nullptr;
    return data ? data->type : NO_WEAPON_TYPE;
}

// The preview lights, shared by every preview.
struct CLights {
    uint32_t refCount;
    HGrLightZone zone;
    HGrLight lights[2];
};
CLights s_lights;

struct CLightDef {
    uint8_t color[3];
    float intensity;
    float direction[3];
    uint8_t color2[3];
};
constexpr CLightDef s_lightDefs[2] = {
    {{0x86, 0xa4, 0xd1}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {0x70, 0x62, 0x62}},
    {{0xff, 0xcd, 0x7d}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};

}   // namespace

uint32_t UiCharModelStanceSequence(char letter) {
    if (letter < 'a' || letter > 'z')
        return STANCE_NONE;
    // For example 's' has index 17 and gives 0x8985FC36; 'q' and 'v' both have index 15 and so
    // name the same sequence.
    return STANCE_FIRST + s_letterIndex[letter - 'a'];
}

const char* UiCharModelStanceLetters(uint32_t weaponType) {
    for (const CStanceList& list : s_stances) {
        for (uint32_t type : list.types) {
            // The test for nonzero keeps weapon type 0 from matching the zeros that pad the
            // shorter rows.
            if (type && type == weaponType)
                return list.letters;
        }
    }
    return s_otherStances;
}

void UiCharModelPlayIdle(HModel model, uint32_t item, uint32_t flag) {
    ASSERT(model);
    const char* letters = UiCharModelStanceLetters(UiCharModelWeaponType(item, ItemCliGetData));
    const size_t count = strlen(letters);
    uint32_t index = 0;
    for (uint32_t position = 0; position < STANCE_POSITIONS; ++position) {
        // Every list has seven letters, so positions 7 to 11 pass 0 and look for STANCE_NONE; the
        // count test also keeps the read inside the string.
        const uint32_t sequence =
            UiCharModelStanceSequence(position < count ? letters[position] : 0);
        uint32_t found = 0;
        uint32_t first = 0;
        ModelSeqFind(model, sequence, &found, &first);
        if (found) {
            index = first;
            break;
        }
    }
    ModelSeqPlayIndex(model, index, flag ? PLAY_IDLE_FLAGGED : PLAY_IDLE);
}

UiCharModelDress UiCharModelResolve(const uint32_t* items, const uint32_t* dyes, uint32_t slot,
                                    uint32_t flags,
                                    const ItemData* (*getData)(uint32_t itemId)) {
    ASSERT(items);
    ASSERT(getData);
    UiCharModelDress dress = {};
    // An item id without data counts as an empty slot, so no unknown id reaches the result.
    auto valid = [&](uint32_t item) { return item && getData(item) ? item : 0u; };
    for (uint32_t i = 2; i < UI_CHAR_MODEL_SLOTS; ++i) {
        const bool emptied = (i == 4 && (flags & UI_CHAR_MODEL_EMPTY_SLOT_4)) ||
                             (i == 7 && (flags & UI_CHAR_MODEL_EMPTY_SLOT_7)) ||
                             (i == 8 && (flags & UI_CHAR_MODEL_EMPTY_SLOT_8));
        dress.items[i] = emptied ? 0 : valid(items[i]);
        // An empty slot gets dye 0 even when the caller's array holds one for it.
        dress.dyes[i] = dress.items[i] && dyes ? dyes[i] : 0;
    }
    const uint32_t main = valid(items[0]);
    const uint32_t off = valid(items[1]);
    const ItemData* mainData = main ? getData(main) : nullptr;
    // A two-handed main weapon returns early, leaving the off hand's item and dye and the second
    // stance at the 0 they were initialised with, whichever slot changed.
    if (mainData && (mainData->flags & UI_CHAR_MODEL_TWO_HANDED)) {
        dress.items[0] = main;
        dress.dyes[0] = dyes ? dyes[0] : 0;
        dress.stances[0] = main;
        return dress;
    }
    for (uint32_t i : {1u, 0u}) {
        dress.items[i] = i ? off : main;
        dress.dyes[i] = dress.items[i] && dyes ? dyes[i] : 0;
    }
    // After a change of slot 1 with both hands filled, the off hand's stance comes first and the
    // main hand's second; a change of slot 5 gives the main hand's alone.
    dress.stances[0] = slot <= 1 ? dress.items[slot] : main;
    if (slot == 1 && main)
        dress.stances[1] = main;
    return dress;
}

void UiCharModelSetItem(HComposite composite, HModel model, const uint32_t* items,
                        const uint32_t* dyes, uint32_t slot, uint32_t flags) {
    ASSERT_TEXT(composite, "composite");
    ASSERT_TEXT(model, "model");
    const UiCharModelDress dress = UiCharModelResolve(items, dyes, slot, flags, ItemCliGetData);
    // The composite takes its items whole: it is emptied and dressed again, the weapons last
    // with the off hand before the main hand.
    CpsResetComponents(composite);
    for (uint32_t i : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 1u, 0u}) {
        const ItemData* data = dress.items[i] ? ItemCliGetData(dress.items[i]) : nullptr;
        // A weapon without the composite flag is not added here but still chooses the stance
        // below.
        if (data && (data->flags & UI_CHAR_MODEL_COMPOSITE_ITEM))
            CpsSetItem(composite, data->fileId, dress.dyes[i], dress.dyes[i] != 0);
    }
    const uint32_t flag = (flags & UI_CHAR_MODEL_STANCE_FLAG) != 0;
    // Played even for item 0, which gives the stance without a weapon; the second play needs an
    // item.
    UiCharModelPlayIdle(model, dress.stances[0], flag);
    if (dress.stances[1])
        UiCharModelPlayIdle(model, dress.stances[1], flag);
}

void UiCharModelAcquireLights() {
    // Only the first reference builds the lights, so the material mode read then sets their
    // strength until the last reference is gone.
    if (s_lights.refCount++)
        return;
    // The material mode draws lit surfaces brighter: its lights give half.
    const float scale = ModelGetMaterialMode() ? 0.5f : 1.0f;
    s_lights.zone = GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT);
    ASSERT(s_lights.zone);
    for (uint32_t i = 0; i < 2; ++i) {
        const CLightDef& def = s_lightDefs[i];
        HGrLight light = GrLightCreateInZone(s_lights.zone, GR_LIGHT_DIRECTIONAL, def.color,
                                             def.intensity * scale);
        ASSERT(light);
        // The second colour takes the bare scale, not the light's own intensity: 0.5 or 1, where
        // the first light's main colour gets 0.1735 or 0.347.
        GrLightSetColor2(light, def.color2, scale);
        GrLightSetDirection(light, def.direction, 1);
        GrLightEnable(light);
        s_lights.lights[i] = light;
    }
}

void UiCharModelReleaseLights() {
    // The count is unsigned, so a release without an acquire would wrap it instead of reaching 0.
    ASSERT_TEXT(s_lights.refCount, "s_charLightRefCount");
    if (--s_lights.refCount)
        return;
    for (HGrLight& light : s_lights.lights)
        HandleReleaseAndClear(&light);
    HandleReleaseAndClear(&s_lights.zone);
}

void UiCharModelApplyLights(uint32_t count, const HGrModel* models) {
    ASSERT_TEXT(count && models, "count && models");
    ASSERT_TEXT(s_lights.refCount, "s_charLightRefCount");
    GrModelArraySetLightZone(count, models, s_lights.zone);
}

bool UiCharModelLightsExist() {
    return s_lights.zone != nullptr;
}
