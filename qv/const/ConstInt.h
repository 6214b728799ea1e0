// qv/const/ConstInt.h: the tables behind the accessors, private to qv/const. The ConstData*.cpp
// files that define them are written by tools/constgen; the accessors live in Const*.cpp.
#pragma once
#include <iterator>
#include <utility>

#include "base/rtl/Assert.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/const/ConstTxtEmb.h"

struct ConstEmbeddedText {
    uint32_t id;
    const char* texts[TEXT_EMBEDDED_LANGUAGES];   // English, Korean, French ... Russian
};

extern const uint32_t s_fileId[CONST_TEXT_LANGUAGES][CONST_TEXT_FILES];
extern const ConstEmbeddedText s_embeddedText[TEXTEMBS];
extern const ConstFontData s_font[CONST_FONTS];
extern const ConstFontCharRange s_fontCharRanges[CONST_FONT_RANGES];
extern const ConstTextStyleData s_textStyle[CONST_TEXT_STYLES];
extern const uint32_t s_chapterText[CHAPTERS][3];
extern const ConstEulaData s_eula[CONST_EULAS];
extern const ConstCreditsData s_credits[CONST_CREDITS];

extern const ConstMissionChapterData s_missionChapterData[CHAPTERS];
extern const ConstMissionClientData s_missionClientData[MISSIONS];
extern const ConstIdList s_worldMissions[CONST_WORLD_MISSION_ROWS];
extern const ConstWorldData s_worldData[WORLDS];
extern const ConstIdList s_worldMapFiles[CONST_WORLD_MAP_WORLDS][3];
extern const ConstFeatData s_featData[CONST_FEATS];

extern const ConstSkillData s_skill[CONST_SKILLS];
extern const uint32_t s_energyTable[CONST_ENERGIES];
extern const ConstAttribData s_attrib[CONST_ATTRIBS];
extern const ConstTitleClientData s_titleClientData[CONST_TITLES];
extern const ConstHeroClientData s_heroClientData[CONST_HEROES];

extern const ConstStoreData s_store[CONST_STORE_ROWS];
extern const ConstItemPvp s_itemPvp[ITEM_PVP_ITEM_COUNT];
extern const ConstItemPvpUnlock s_itemPvpUnlock[ITEM_PVP_UNLOCK_COUNT];
extern const uint32_t s_itemAttribute[ITEM_ATTRIBUTES];
extern const ConstItemBook s_itemBook[ITEM_BOOKS];
extern const ConstItemColorMaterial s_itemColorMaterial[ITEM_MATERIALS][ITEM_COLORS];
extern const uint32_t s_itemColorName[ITEM_COLORS];
extern const uint32_t s_itemDescription[ITEM_DESCRIPTIONS];
extern const ConstItemElement s_itemElement[ITEM_ELEMENTS];
extern const ConstItemFormula s_itemFormula[ITEM_FORMULAS];
// Two columns of (MISSION_CHAPTER_COUNT + 1) x ITEM_STARTER_TYPES x CHAR_PROFESSIONS; chapter 0
// is never read.
extern const uint32_t
    s_itemStarter[2][(MISSION_CHAPTER_COUNT + 1) * ITEM_STARTER_TYPES * CHAR_PROFESSIONS];
extern const uint32_t s_guildEmblem[CONST_GUILD_EMBLEMS];
extern const ConstGuildEmblemBackground s_guildEmblemBackground[CONST_GUILD_EMBLEM_BACKGROUNDS];
extern const uint32_t s_guildEmblemColor[CONST_GUILD_EMBLEM_COLORS];
extern const ConstCostumeBody s_costumeBody[COSTUME_BODY_COUNT];
extern const ConstCostumeHat s_costumeHat[COSTUME_HAT_COUNT];

extern const ConstGlowData s_glow[CONST_GLOWS];
extern const ConstNpcBangData s_npcBang[CONST_NPC_BANGS];
extern const ConstEffectData s_effect[CONST_EFFECTS];
extern const ConstAuraData s_aura[CONST_AURAS];
extern const ConstStreakClass s_streakClass[CONST_STREAK_CLASSES];
extern const ConstAgentSound s_agentSound[CONST_AGENT_SOUNDS];

extern const ConstIdList s_manifest[CONST_MANIFESTS];

// Sorts count row pointers by category and writes one {first, last} range per category to out
// (count + 1 entries), then a {null, null} end; returns the number of ranges.
uint32_t ConstStoreIndexRows(const ConstStoreData** rows, uint32_t count, ConstStoreCategory* out);

// Rows the start-up sort orders by one key.
template <typename T>
using FConstSortKey = uint32_t (*)(const T* row);

// In-place quicksort with an explicit stack; rows with equal keys keep the order it produces,
// which the callers' enumerations show.
template <typename T>
void ConstSortRows(const T** rows, uint32_t count, FConstSortKey<T> key) {
    struct Range {
        uint32_t first;
        uint32_t count;
    };
    Range stack[32];
    uint32_t depth = 0;
    Range range = {0, count};
    for (;;) {
        if (range.count >= 2) {
            const T** base = rows + range.first;
            std::swap(base[0], base[range.count / 2]);
            uint32_t pivot = key(base[0]);
            uint32_t forward = 1;
            uint32_t backward = range.count - 1;
            for (;;) {
                while (forward < range.count && key(base[forward]) <= pivot)
                    ++forward;
                while (backward > 0 && key(base[backward]) >= pivot)
                    --backward;
                if (forward >= backward)
                    break;
                std::swap(base[forward], base[backward]);
                ++forward;
                --backward;
            }
            std::swap(base[0], base[backward]);
            Range before = {range.first, backward};
            Range after = {range.first + forward, range.count - forward};
            Range larger = before.count >= after.count ? before : after;
            Range smaller = before.count >= after.count ? after : before;
            if (larger.count >= 2) {
                // The smaller part is taken first, so at most log2(count) ranges wait.
                ASSERT(depth < std::size(stack));
                stack[depth++] = larger;
            }
            range = smaller;
            continue;
        }
        if (!depth)
            return;
        range = stack[--depth];
    }
}

// ---- Hair and skin colours, key names and sealed-deck pools (ConstDataChar.cpp) ----

#include "qv/const/ConstComposite.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstSealedDeck.h"

// The records of a race (0 to 3) and profession in each sex's list.
struct ConstColorInfo {
    uint32_t first;
    uint32_t count;
};
struct ConstColorChoiceList {
    ConstColorInfo info[4][CHAR_PROFESSIONS];
    const uint8_t (*records[2])[5];   // by sex
    const uint32_t* flags;            // one per record; bit 0: offered at character creation
};
extern const ConstColorChoiceList s_colorHair;
extern const ConstColorChoiceList s_colorSkin;

// Text ids by key code; the codes of a numbered group share their text.
extern const uint32_t s_keyName[CONST_KEY_BINDINGS];
struct ConstKeyInfo {
    uint32_t nameTextId;
    uint32_t bindingTextId;
};
extern const ConstKeyInfo s_keyInfo[CONST_KEY_TERM - CONST_KEY_FIRST];

extern const ConstSealedDeckPools s_sealedDeckPools[CHAR_PROFESSIONS];   // row 0 unused
// In the decks of every profession.
extern const ConstIdList s_sealedDeckCommon;

// The rectangles of each component of one (profession, sex, blit texture): those of component c
// run from start[c] to start[c + 1] - 1.
struct ConstCompositeBlits {
    const ConstCompositeRect* rects;
    uint32_t start[COMPOSITE_COMPONENTS + 1];
};
extern const ConstCompositeBlits s_compositeBlits[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES]
                                                 [COMPOSITE_BLIT_IDS];
