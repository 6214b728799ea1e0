// The pieces and their files. Race sets share their files: a set differs only in its composite
// ids. Textures are sized to the bounding box of their component's rectangles in the blit
// texture they are painted into, rounded up to powers of two as texture files must be, so that
// the painting's source rectangles fall inside them, and
// are shared by every piece whose paint and size agree.
#include "tools/composite/CompositeTool.h"

#include <algorithm>
#include <bit>

#include "tools/composite/CompositeToolInt.h"

#include "base/rtl/Assert.h"
#include "qv/const/Const.h"
#include "qv/const/ConstComposite.h"
#include "tools/LeWriter.h"
#include "tools/model/ModelItems.h"

namespace {

constexpr uint32_t COMPOSITE_TOOL_PROFESSIONS = 10;   // 1 .. 10
constexpr uint32_t COMPOSITE_TOOL_BASE_IDS = 32;      // per set and profession
constexpr uint32_t COMPOSITE_TOOL_PLAIN_SIZE = 8;     // an item model's plain texture

uint32_t CompositeToolGeometryId(uint32_t profession, uint32_t sex, uint32_t kind) {
    return COMPOSITE_TOOL_GEOMETRY_BASE + (profession * 2 + sex) * 8 + kind;
}

uint32_t CompositeToolTexture(CCompositeToolBuild& build, uint32_t paint, uint32_t variant,
                              std::pair<uint32_t, uint32_t> size) {
    if (!size.first || !size.second)
        return 0;
    const CTextureKey key{paint, variant, size.first, size.second};
    auto found = build.textureIds.find(key);
    if (found != build.textureIds.end())
        return found->second;
    // Each texture is followed by its low-resolution file.
    const uint32_t fileId = COMPOSITE_TOOL_TEXTURE_BASE + 2 * uint32_t(build.textures.size());
    build.textureIds[key] = fileId;
    build.textures[fileId] = key;
    return fileId;
}

uint32_t CompositeToolGeometry(CCompositeToolBuild& build, uint32_t profession, uint32_t sex,
                               uint32_t kind) {
    const uint32_t fileId = CompositeToolGeometryId(profession, sex, kind);
    build.geometry[fileId] = {profession, sex, kind};
    return fileId;
}

// The files of one sex's variant of a piece: geometry, texture 0 (blit 1) and its dye mask,
// texture 2 (blit 0).
struct CPieceFiles {
    uint32_t geometry = 0;
    uint32_t texture0 = 0, mask0 = 0, texture2 = 0;
};

void CompositeToolPut(CpsItem* item, uint32_t sex, const CPieceFiles& files) {
    const uint32_t variant = sex ? CPS_VARIANT_SEX1 : CPS_VARIANT_SEX0;
    const uint32_t slots[4] = {files.geometry, files.texture0, files.mask0, files.texture2};
    for (uint32_t k = 0; k < 4; ++k) {
        if (!slots[k])
            continue;
        item->file[variant + k] = slots[k];
        item->header |= 1u << (variant + k);
    }
}

CpsItem& CompositeToolItem(CCompositeToolBuild& build, uint32_t id, uint32_t type,
                           uint32_t profession, uint32_t flags) {
    std::vector<CpsItem>& items = build.table.items;
    if (items.size() <= id)
        items.resize(id + 1, CpsItem{});
    items[id].header = CpsHeaderMake(type, profession, flags);
    return items[id];
}

// The component each piece type is painted as (the client's own table).
constexpr uint32_t s_typeComponent[CPS_DATA_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                                      0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// The humanoid part that carries each body and outfit type (none: the piece is painted only).
uint32_t CompositeToolPart(uint32_t type) {
    switch (type) {
        case 3:
        case 15:
            return GEO_TORSO;
        case 4:
        case 14:
            return GEO_ARMS;
        case 5:
        case 16:
            return GEO_LEGS;
        case 6:
        case 17:
        case 18:
        case 19:
            return GEO_HEAD;
    }
    return GEO_FILES;
}

void CompositeToolBaseSet(CCompositeToolBuild& build, uint32_t set, uint32_t profession) {
    uint32_t next = COMPOSITE_TOOL_FIRST_BASE_ID +
                    (set * COMPOSITE_TOOL_PROFESSIONS + profession - 1) * COMPOSITE_TOOL_BASE_IDS;
    auto add = [&](uint32_t type) {
        build.table.choices.push_back({set, profession, type, next});
        return next++;
    };
    for (uint32_t type : {1u, 2u}) {   // one skeleton, which flag 0x1 asks for as type 2 too
        CpsItem& item = CompositeToolItem(build, add(type), type, profession, 0);
        for (uint32_t sex = 0; sex < 2; ++sex)
            CompositeToolPut(&item, sex,
                             {CompositeToolGeometry(build, profession, sex, GEO_SKELETON)});
    }
    // Faces and hair styles of each sex: painted only, their colour A (the hair colour) through
    // a mask.
    for (uint32_t sex = 0; sex < 2; ++sex) {
        for (uint32_t face = 0; face < COMPOSITE_TOOL_FACES; ++face) {
            const uint32_t type = sex ? 10 : 11;
            CpsItem& item = CompositeToolItem(build, add(type), type, profession, 0);
            const auto box = CompositeToolBox(profession, sex, 1, 0);
            CompositeToolPut(&item, sex,
                             {0, CompositeToolTexture(build, PAINT_FACE, face, box),
                              CompositeToolTexture(build, PAINT_MASK, 1, box),
                              CompositeToolTexture(build, PAINT_SKIN, 0,
                                                   CompositeToolBox(profession, sex, 0, 0))});
        }
        for (uint32_t style = 0; style < COMPOSITE_TOOL_FACES; ++style) {
            const uint32_t type = sex ? 12 : 13;
            CpsItem& item = CompositeToolItem(build, add(type), type, profession, 0);
            const auto box = CompositeToolBox(profession, sex, 1, 2);
            // Sex 1 paints no face into blit 1: its hair carries one where the head shows it,
            // kept out of the hair colour's mask.
            const bool face = !CompositeToolBox(profession, sex, 1, 0).first;
            CompositeToolPut(&item, sex,
                             {0,
                              CompositeToolTexture(build, PAINT_HAIR,
                                                   style | (face ? PAINT_HAIR_WITH_FACE : 0), box),
                              CompositeToolTexture(build, PAINT_MASK, face ? 3 : 0, box), 0});
        }
    }
    for (uint32_t type = 3; type <= 6; ++type) {
        CpsItem& item = CompositeToolItem(build, add(type), type, profession, 0);
        const uint32_t component = s_typeComponent[type];
        for (uint32_t sex = 0; sex < 2; ++sex)
            CompositeToolPut(
                &item, sex,
                {CompositeToolGeometry(build, profession, sex, CompositeToolPart(type)),
                 CompositeToolTexture(build, PAINT_CLOTH, 0,
                                      CompositeToolBox(profession, sex, 1, component)),
                 0,
                 CompositeToolTexture(build, PAINT_SKIN, 0,
                                      CompositeToolBox(profession, sex, 0, component))});
    }
    // The emblem is drawn into blit texture 2 by the client: the piece is a plate on the back
    // that shows it, and names no texture.
    CpsItem& emblem = CompositeToolItem(build, add(9), 9, profession, 0);
    for (uint32_t sex = 0; sex < 2; ++sex)
        CompositeToolPut(&emblem, sex, {CompositeToolGeometry(build, profession, sex, GEO_EMBLEM)});
}

// A starting outfit's piece of a type (14 to 19), both sexes, dyed through a striped mask.
void CompositeToolOutfit(CCompositeToolBuild& build, uint32_t id, uint32_t type,
                         uint32_t profession, uint32_t flags) {
    CpsItem& item = CompositeToolItem(build, id, type, profession, flags);
    const uint32_t component = s_typeComponent[type];
    for (uint32_t sex = 0; sex < 2; ++sex) {
        const auto box = CompositeToolBox(profession, sex, 1, component);
        // Painted over the hair where a sex without a face in blit 1 shows its face: it carries
        // the face as the hair does.
        const bool face = component == 2 && !CompositeToolBox(profession, sex, 1, 0).first;
        CompositeToolPut(&item, sex,
                         {CompositeToolGeometry(build, profession, sex, CompositeToolPart(type)),
                          CompositeToolTexture(build, PAINT_OUTFIT,
                                               type | (face ? PAINT_HAIR_WITH_FACE : 0), box),
                          CompositeToolTexture(build, PAINT_MASK, face ? 3 : 2, box), 0});
    }
}

CCompositeToolBuild CompositeToolMake() {
    CCompositeToolBuild build;
    build.table.items.resize(1, CpsItem{});
    // The starting outfits first: their ids are the item table's. An id two outfits share keeps
    // the first (the earliest chapter's).
    for (uint32_t chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter) {
        for (uint32_t profession = 1; profession <= COMPOSITE_TOOL_PROFESSIONS; ++profession) {
            for (uint32_t slot = 0; slot < ITEM_STARTER_TYPES; ++slot) {
                const uint32_t id = ConstItemGetStarterItem(chapter, profession, slot, nullptr);
                ASSERT(id < COMPOSITE_TOOL_FIRST_BASE_ID);
                if (!id || (id < build.table.items.size() && build.table.items[id].header))
                    continue;
                CompositeToolOutfit(build, id, CPS_TYPE_ITEM_FIRST + slot, profession, 0);
            }
        }
    }
    for (uint32_t set = 0; set < COMPOSITE_TOOL_SETS; ++set)
        for (uint32_t profession = 1; profession <= COMPOSITE_TOOL_PROFESSIONS; ++profession)
            CompositeToolBaseSet(build, set, profession);
    CompositeToolOutfit(build, COMPOSITE_TOOL_DEV_ID, 15, 1, CPS_HEADER_DEV);
    // The items: a whole model each, of no profession, with a plain texture.
    for (uint32_t item = 0; item < uint32_t(EModelItem::COUNT); ++item) {
        CpsItem& record = CompositeToolItem(build, COMPOSITE_TOOL_FIRST_ITEM_ID + item,
                                            CPS_TYPE_ITEM_FIRST, 0, 0);
        const uint32_t model = COMPOSITE_TOOL_ITEM_MODEL_BASE + item;
        const uint32_t texture =
            CompositeToolTexture(build, PAINT_PLAIN, ModelItemColour(EModelItem(item)),
                                 {COMPOSITE_TOOL_PLAIN_SIZE, COMPOSITE_TOOL_PLAIN_SIZE});
        // The record names the model's texture too, so that the item's files come with it.
        record.file[CPS_SLOT_MODEL] = model;
        record.file[CPS_SLOT_TEXTURE_FIRST] = texture;
        record.header |= 1u << CPS_SLOT_MODEL | 1u << CPS_SLOT_TEXTURE_FIRST;
        build.itemModels[model] = {item, texture};
    }
    return build;
}

}   // namespace

const CCompositeToolBuild& CompositeToolGetBuild() {
    static const CCompositeToolBuild s_build = CompositeToolMake();
    return s_build;
}

std::pair<uint32_t, uint32_t> CompositeToolBox(uint32_t profession, uint32_t sex, uint32_t blit,
                                               uint32_t component) {
    uint32_t count = 0;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlits(profession, sex, blit, component, &count);
    if (!count)
        return {0, 0};
    ConstCompositeRect box = rects[0];
    for (uint32_t i = 1; i < count; ++i) {
        box.x0 = std::min(box.x0, rects[i].x0);
        box.y0 = std::min(box.y0, rects[i].y0);
        box.x1 = std::max(box.x1, rects[i].x1);
        box.y1 = std::max(box.y1, rects[i].y1);
    }
    // Texture files have power-of-two sides (at least a compression block).
    return {std::max(4u, std::bit_ceil(box.x1 - box.x0)),
            std::max(4u, std::bit_ceil(box.y1 - box.y0))};
}

uint32_t CompositeToolEmblemFileId() {
    return ConstGuildGetEmblemBackground(0)->fileIds[0];
}

const CompositeToolTable& CompositeToolGetTable() {
    return CompositeToolGetBuild().table;
}

std::vector<uint8_t> CompositeToolDataFile() {
    const CompositeToolTable& table = CompositeToolGetTable();
    CLeWriter out;
    out.U8(COMPOSITE_TOOL_SETS);
    for (uint32_t set = 0; set < COMPOSITE_TOOL_SETS; ++set) {
        for (uint32_t profession = 0; profession < CPS_DATA_PROFESSIONS; ++profession) {
            for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type) {
                std::vector<uint32_t> ids;
                for (const CompositeToolChoice& choice : table.choices)
                    if (choice.set == set && choice.profession == profession && choice.type == type)
                        ids.push_back(choice.compositeId);
                out.U16(uint32_t(ids.size()));
                for (uint32_t id : ids)
                    out.U16(id);
            }
        }
    }
    for (const CpsItem& item : table.items) {
        out.U32(item.header);
        for (uint32_t slot = 0; slot < CPS_FILE_SLOTS; ++slot)
            if (CpsHeaderHasFile(item.header, slot))
                out.U32(item.file[slot]);
    }
    return out.bytes;
}

std::vector<uint32_t> CompositeToolFileIds() {
    const CCompositeToolBuild& build = CompositeToolGetBuild();
    std::vector<uint32_t> ids;
    for (const auto& [fileId, what] : build.geometry)
        ids.push_back(fileId);
    for (const auto& [fileId, what] : build.itemModels)
        ids.push_back(fileId);
    for (const auto& [fileId, key] : build.textures)
        ids.insert(ids.end(), {fileId, fileId + 1});
    ids.push_back(CompositeToolEmblemFileId());
    std::sort(ids.begin(), ids.end());
    return ids;
}
