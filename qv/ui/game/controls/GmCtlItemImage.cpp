// The item image: ten quads made once for the class, each drawn through one of the class's art
// materials (or the item's own icon) by a model of the instance's, placed in its content layers;
// an atlas cell is picked by translating the model's texture transform. The icon's file may still
// be on its way: a placeholder child looks for it every tenth of a second and tells the cell when
// it came.
#include "qv/ui/game/controls/GmCtlItemImage.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "qv/composite/Cps.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

namespace {

// Draws an item cell as layered textured quads and keeps it in step with the messages its frame
// gets. The first use of the frame class loads the textures, then builds the materials over them
// and the quad geosets, and the instances share these until the class is released. Setting the
// item, style or key stores into the instance's record and invalidates the content; the next
// content rebuild reads the record, creates the models still lacking and adds those the style and
// item call for. A second frame proc runs the child that covers the cell while the icon's file is
// absent; its notification leads to one more rebuild, which makes the icon's material anew.
constexpr uint32_t ITEM_MODELS = 10;
enum : uint32_t {
    MODEL_FRAME = 0,
    MODEL_KEY = 1,
    MODEL_ICON = 2,
    MODEL_OVERLAY = 3,
    MODEL_BADGE_B = 4,
    MODEL_BADGE_E = 5,
    // The digits take models 6 to 9, so ITEM_MODELS must stay MODEL_DIGIT_FIRST +
    // ITEM_IMAGE_DIGITS.
    MODEL_DIGIT_FIRST = 6,
};
constexpr uint32_t ITEM_IMAGE_DIGITS = 4;
constexpr uint32_t ITEM_IMAGE_RENDER_GROUP = 6;
constexpr uint32_t ITEM_IMAGE_MATERIAL_FLAGS = 992 | GR_MATERIAL_WAIT_TEXTURES;
constexpr uint32_t ITEM_IMAGE_TEXOP = 7;
constexpr uint32_t ITEM_IMAGE_ARGS_CELLS = 0x99A;
constexpr uint32_t ITEM_IMAGE_ARGS_WHOLE = 0x19A;
constexpr uint32_t ITEM_IMAGE_TEXTURE_FLAGS = GR_TEXTURE_KEEP_TOP_LEVELS;
constexpr float ITEM_IMAGE_UNIT = 64;           // quad positions are in 64ths of the cell
// A layer 90 high gives a scale of 100: the frame quad, 47 by 64 units, then comes out about 73
// wide and 100 high.
constexpr float ITEM_IMAGE_SCALE = 10.0f / 9;   // of the layer's height
constexpr uint32_t ITEM_IMAGE_ALPHA_FADED = 192;
constexpr uint32_t ITEM_IMAGE_PREF_RARITY = 88;   // "CheckInventoryShowRarity"
// GmCtlItemImageKeyCell returns this for a key without a label; it must be tested before
// ItemImageSelectCell, whose range check it would fail.
constexpr uint32_t ITEM_IMAGE_NO_CELL = UINT32_MAX;
constexpr uint32_t ITEM_IMAGE_TIP_STYLES = 0x1000;
constexpr uint32_t ITEM_IMAGE_TIP_FLAGS = 255;
constexpr uint32_t ITEM_IMAGE_LAYERS = 0x76;   // 1, 2, 4, 5 and 6
// Bit 5, the layer of the key label and the badges; a content rebuild that lacks it is passed
// over.
constexpr uint32_t ITEM_IMAGE_LAYER_REBUILD = 0x20;

// The class's art: the materials by their use.
enum : uint32_t {
    ART_A,        // slot frame
    ART_B,        // badge B
    ART_C,        // key labels
    ART_D,        // the fixed icon
    ART_E,        // badge E
    ART_F,        // overlays
    ART_DIGITS,   // art B again, for the count
    ART_MATERIALS,
};
// One material's source. The atlas and cell sizes are in texels and are read only by
// ItemImageSelectCell, so they matter just for the entries with cells set.
struct ItemImageArt {
    uint32_t fileId;
    uint32_t args;
    bool cells;   // the cell is picked by the model's texture transform
    float atlasW, atlasH;
    float cellW, cellH;
};
// Indexed by the ART_ values, so the rows must keep the order of that enum.
constexpr ItemImageArt s_art[ART_MATERIALS] = {
    {108152, ITEM_IMAGE_ARGS_CELLS, true, 128, 128, 52, 64},
    {107278, ITEM_IMAGE_ARGS_WHOLE, false, 128, 64, 20, 20},
    {143031, ITEM_IMAGE_ARGS_CELLS, true, 128, 128, 24, 24},
    {197730, ITEM_IMAGE_ARGS_WHOLE, false, 1, 1, 1, 1},
    {337391, ITEM_IMAGE_ARGS_WHOLE, false, 32, 32, 32, 32},
    {108154, ITEM_IMAGE_ARGS_CELLS, true, 128, 128, 52, 64},
    {107278, ITEM_IMAGE_ARGS_CELLS, true, 128, 64, 20, 20},
};
// Also the bound of sm_textures: ART_DIGITS is 6 and would index one past its end, so the digits'
// texture is looked up under ART_B.
constexpr uint32_t ART_FILES = 6;   // the last material reuses art B's texture

// The ten quads: position in 64ths of the cell, texture rectangle, material (ART_MATERIALS: the
// icon's own) and content layer.
struct ItemImageQuad {
    // y0 is the lower edge and y1 the upper one, while v0 is the upper texture row and v1 the
    // lower. Values below 0 or above 64 reach outside the unit cell, as the key label's -2 does.
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    // ART_MATERIALS is no valid index into sm_materials, so code that looks up a quad's material
    // must handle the icon first.
    uint32_t art;
    uint32_t layer;
};
// Indexed by the MODEL_ values. The frame's 51/128 spans from the first texel's centre to the last
// one's in a cell 52 wide, once ItemImageSelectCell adds its half texel. The digits span their
// full 20 texels and get no half. Badge B has its place in the atlas written out, 100 to 120
// across and 20 to 40 down, because its material has no texture transform. The digit quads start
// 12 units apart but are 20 wide, so neighbours overlap by 8.
constexpr ItemImageQuad s_quads[ITEM_MODELS] = {
    {0, 0, 47, 64, 0, 0, 51.0f / 128, 63.0f / 128, ART_A, 1},
    {22, -2, 54, 30, 0, 0, 24.0f / 128, 24.0f / 128, ART_C, 5},
    {0, 0, 52, 64, 0, 0, 0.8125f, 1.0f, ART_MATERIALS, 2},
    {0, 0, 47, 64, 0, 0, 51.0f / 128, 63.0f / 128, ART_F, 4},
    {28, 4, 48, 24, 100.0f / 128, 20.0f / 64, 120.0f / 128, 40.0f / 64, ART_B, 5},
    {20, 0, 52, 32, 0, 0, 1, 1, ART_E, 5},
    {0, 40, 20, 60, 0, 0, 20.0f / 128, 20.0f / 64, ART_DIGITS, 6},
    {12, 40, 32, 60, 0, 0, 20.0f / 128, 20.0f / 64, ART_DIGITS, 6},
    {24, 40, 44, 60, 0, 0, 20.0f / 128, 20.0f / 64, ART_DIGITS, 6},
    {36, 40, 56, 60, 0, 0, 20.0f / 128, 20.0f / 64, ART_DIGITS, 6},
};

// The class's shared pieces, from its first use to its last.
HGrTexture sm_textures[ART_FILES];
// Owned by the class. Instances that keep one of these in their record must take their own
// reference, as ItemImageRebuild does for ART_D.
HGrMaterial sm_materials[ART_MATERIALS];
HGrGeoset sm_iconGeosets[ITEM_MODELS];

// The layout must match the vertex format given to GrGeosetCreate: three floats of position, then
// one pair of texture coordinates, 20 bytes with no padding.
struct ItemImageVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(ItemImageVertex) == 20);

// The placeholder's create parameter and record.
struct ItemImageWaitCreate {
    // Lives on the stack of ItemImageRebuild, so the placeholder copies the ids and takes its own
    // reference to the material while it handles its create message.
    uint32_t item;
    HGrMaterial material;
    uint32_t type;
};
struct ItemImageWait {
    FrameId frameId;
    uint32_t m_itemId;
    HGrMaterial m_material;   // the icon's, held while it waits
    uint32_t m_type;
};

// One cell's state, held in the frame's parameter slot from create to destroy. The defaults
// describe an empty cell, which is what a create without a parameter leaves.
struct ItemImage {
    FrameId m_frameId = 0;
    uint32_t m_style = 0;
    uint32_t m_key = 0;
    HGrMaterial m_material = nullptr;   // the icon's
    // Filled by ItemImageRebuild as they are first needed and kept across rebuilds, except the
    // icon's, which is replaced each time.
    HGrModel m_models[ITEM_MODELS] = {};
    uint32_t m_itemId = 0;
    Vector2 m_idealSize = {1, 1};
    uint32_t m_pvpParam = 0;
    // GM_CTL_ITEM_IMAGE_COUNT_NONE means that the item's own quantity counts; 0 is a real
    // override.
    uint32_t m_stackCountOverride = GM_CTL_ITEM_IMAGE_COUNT_NONE;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
};

// Makes the quad's four corners and two triangles that share the diagonal from corner 1 to corner
// 2. The slot must still be empty, or the handle already there would be overwritten and leak.
HGrGeoset ItemImageBuildGeoset(uint32_t modelIndex) {
    ASSERT_TEXT(modelIndex < ITEM_MODELS, "modelIndex < ITEM_MODELS");
    ASSERT_TEXT(!sm_iconGeosets[modelIndex], "!sm_iconGeosets[modelIndex]");
    const ItemImageQuad& q = s_quads[modelIndex];
    const float u = ITEM_IMAGE_UNIT;
    // Content coordinates grow upward, texture rows downward.
    ItemImageVertex vertices[4] = {
        {q.x0 / u, q.y0 / u, 0, q.u0, q.v1},
        {q.x1 / u, q.y0 / u, 0, q.u1, q.v1},
        {q.x0 / u, q.y1 / u, 0, q.u0, q.v0},
        {q.x1 / u, q.y1 / u, 0, q.u1, q.v0},
    };
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indices, 0);
    ASSERT(geoset);
    return geoset;
}

// With cells set the material gets a texture transform, which is what lets ItemImageSelectCell
// move the model to another cell; without it the quad's own texture rectangle decides alone.
HGrMaterial ItemImageBuildMaterial(HGrTexture texture, uint32_t args, bool cells) {
    ASSERT_TEXT(texture, "texture");
    const uint32_t op = ITEM_IMAGE_TEXOP;
    const int32_t transform = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &args, nullptr, cells ? &transform : nullptr,
                         ITEM_IMAGE_MATERIAL_FLAGS, 0);
    ASSERT(material);
    return material;
}

// The order matters: materials are built over the textures, so those must be loaded first.
void ItemImageClassInit() {
    for (uint32_t art = 0; art < ART_FILES; ++art) {
        char16_t path[3];
        BuildArchiveFilePath(s_art[art].fileId, path);
        sm_textures[art] = GrTextureCreateFromFile(path, ITEM_IMAGE_TEXTURE_FLAGS);
        ASSERT_TEXT(sm_textures[art], "texture");
    }
    // ART_B and ART_DIGITS share a texture but not a material, since the badge is drawn at a fixed
    // place and the digits by cell.
    for (uint32_t art = 0; art < ART_MATERIALS; ++art)
        sm_materials[art] = ItemImageBuildMaterial(sm_textures[art == ART_DIGITS ? ART_B : art],
                                                   s_art[art].args, s_art[art].cells);
    for (uint32_t model = 0; model < ITEM_MODELS; ++model)
        sm_iconGeosets[model] = ItemImageBuildGeoset(model);
}

// Undoes ItemImageClassInit in reverse. Clearing the geoset handles also lets a later first use
// pass the empty-slot check in ItemImageBuildGeoset.
void ItemImageClassRelease() {
    for (HGrGeoset& geoset : sm_iconGeosets) {
        ASSERT_TEXT(geoset, "sm_iconGeosets[modelIndex]");
        HandleReleaseAndClear(&geoset);
    }
    for (HGrMaterial& material : sm_materials)
        HandleReleaseAndClear(&material);
    for (HGrTexture& texture : sm_textures)
        HandleReleaseAndClear(&texture);
}

// Gives null when the message header has no parameter slot, so the record may be used only for
// messages sent to a created instance.
ItemImage* ItemImageRecord(const FrameMsgHdr* hdr) {
    return static_cast<ItemImage*>(hdr->param ? *hdr->param : nullptr);
}

// A PvP item or unlock index within its table; one past it is server data gone wrong.
bool ItemImageIndexKnown(uint32_t id, uint32_t type) {
    // Any type but the PvP item is measured against the unlock table, so ordinary items must be
    // ruled out by the caller.
    const uint32_t count =
        type == GM_CTL_ITEM_TYPE_PVP_ITEM ? ITEM_PVP_ITEM_COUNT : ITEM_PVP_UNLOCK_COUNT;
    if (id < count)
        return true;
    LogMsg(2, "GmCtlItemImage: PvP %s index %u is past its table; the cell stays empty",
           type == GM_CTL_ITEM_TYPE_PVP_ITEM ? "item" : "unlock", id);
    return false;
}

// The icon's file and flags for an item of the type; false for an item without them.
bool ItemImageIconFile(uint32_t id, uint32_t type, uint32_t* fileId, uint32_t* flags) {
    switch (type) {
        case GM_CTL_ITEM_TYPE_ITEM: {
            // The item client may not know the id; then the outputs keep the caller's zeros and
            // the item has no icon file.
            const ItemData* data = ItemCliGetScreens().ItemCliGetData(id);
            if (!data)
                return false;
            *fileId = data->fileId;
            *flags = data->flags;
            return true;
        }
        case GM_CTL_ITEM_TYPE_PVP_ITEM:
            // The table's items are all composite.
            *fileId = ConstItemPvpGetItem(id)->itemId;
            *flags = ITEM_DATA_FLAG_COMPOSITE;
            return true;
        // Takes every remaining type as an unlock. Neither table lookup checks the index here;
        // ItemImageSetItem does that before it keeps a PvP item.
        default: {
            const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(id);
            *fileId = row->value;
            *flags = row->flags;
            return true;
        }
    }
}

// The icon's file id, a composite item's resolved to the player's geometry; 0 for none.
uint32_t ItemImageIconFileId(uint32_t id, uint32_t type) {
    uint32_t fileId = 0, flags = 0;
    if (!ItemImageIconFile(id, type, &fileId, &flags))
        return 0;
    // For a composite item the number found so far is what CpsGetItemGeometry resolves, not yet
    // the file to look for. A zero skips the lookup and stays zero.
    if (fileId && (flags & ITEM_DATA_FLAG_COMPOSITE))
        fileId = CpsGetItemGeometry(fileId);
    return fileId;
}

// Both the rebuild and the placeholder's timer ask this, so the placeholder ends on the same
// condition that called for it. The id must not be zero and the type must be a real one.
bool GmCtlItemImageIconPresent(uint32_t id, uint32_t type) {
    ASSERT_TEXT(id && type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
    const uint32_t fileId = ItemImageIconFileId(id, type);
    return fileId && FileIdExists(nullptr, fileId, 0);
}

// The item's flags that choose the slot frame's colour.
uint32_t ItemImageRarityFlags(const ItemImage& image) {
    if (image.m_type != GM_CTL_ITEM_TYPE_ITEM)
        return 0;   // the PvP tables carry none
    const ItemData* data = ItemCliGetScreens().ItemCliGetData(image.m_itemId);
    // An item the client does not know counts as having no flags, which GmCtlItemImageRarityColor
    // turns into white.
    return data ? data->flags : 0;
}

// The caller owns the handle it gets and must release it; null means there is no icon to draw.
HGrTexture ItemImageIconTexture(const ItemImage& image) {
    switch (image.m_type) {
        case GM_CTL_ITEM_TYPE_ITEM:
            return UiIconGetItem(image.m_itemId);
        case GM_CTL_ITEM_TYPE_PVP_ITEM:
            return UiIconGetPvpItem(image.m_itemId, image.m_pvpParam);
        default:
            return UiIconGetUnlock(image.m_itemId);
    }
}

// The new model belongs to the caller. The class's geosets must exist by then, and the material
// must not be null.
HGrModel ItemImageModelCreate(uint32_t modelIndex, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &sm_iconGeosets[modelIndex], &material, nullptr, nullptr);
    ASSERT(model);
    GrModelSetRenderGroup(model, ITEM_IMAGE_RENDER_GROUP);
    GrModelSetColor(model, 0xFFFFFFFF);   // the texture modulates the model's colour
    return model;
}

// Picks an atlas cell through the model's texture transform; digits take the cell's corner,
// the others its first texel's centre.
void ItemImageSelectCell(HGrModel model, uint32_t art, uint32_t cell) {
    // Cells count left to right, then down. Frame cell 3 in a 128 by 128 atlas of 52 by 64 cells:
    // 2 columns and 2 rows, so column 1, row 1, x = 52.5 / 128 and y = 64.5 / 128. Digit 9 with 20
    // by 20 cells in 128 by 64: 6 columns, so column 3, row 1, x = 60 / 128 and y = 20 / 64.
    const ItemImageArt& a = s_art[art];
    // The cast drops the partial cell at the edge: 128 / 52 gives 2 columns, and the 24 texels
    // left over are not addressable.
    const uint32_t columns = uint32_t(a.atlasW / a.cellW), rows = uint32_t(a.atlasH / a.cellH);
    ASSERT_TEXT(cell < columns * rows, "n < columns x rows");
    const float half = art == ART_DIGITS ? 0 : 0.5f;
    const float x = (float(cell % columns) * a.cellW + half) / a.atlasW;
    const float y = (float(cell / columns) * a.cellH + half) / a.atlasH;
    // The translation is set on a pushed identity and popped afterwards, so it neither picks up
    // nor leaves behind a texture transform of other drawing.
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {x, y, 0});
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

// Adds the model only if its layer is among those being rebuilt: layer 5 needs bit 0x20, layer 6
// bit 0x40. The model must exist.
void ItemImageAdd(ItemImage* image, const FrameContentLayersParams& params, uint32_t modelIndex) {
    const uint32_t layer = s_quads[modelIndex].layer;
    if (params.layers & (1u << layer))
        FrameContentAddModels(image->m_frameId, 1, &image->m_models[modelIndex], layer);
}

// Brings the models in line with the record, then adds the visible ones to their layers. Frame and
// overlay belong to an empty cell too; the rest needs an item.
void ItemImageRebuild(ItemImage* image, const FrameContentLayersParams& params) {
    // The item or the style may have changed since the last rebuild, so the icon's material and
    // the model drawn through it are dropped and made again.
    HandleReleaseAndClear(&image->m_material);
    HandleReleaseAndClear(&image->m_models[MODEL_ICON]);
    const uint32_t style = image->m_style;
    const bool hasItem = image->m_itemId != 0 && image->m_type < GM_CTL_ITEM_TYPES;
    if (hasItem) {
        if (style & GM_CTL_ITEM_IMAGE_STYLE_FIXED_ART) {
            // The record releases its material at the next rebuild, so the class's material needs
            // a reference of its own here, or the release would take the class's.
            image->m_material = HandleDuplicate(sm_materials[ART_D]);
        } else if (HGrTexture icon = ItemImageIconTexture(*image)) {
            image->m_material = ItemImageBuildMaterial(icon, ITEM_IMAGE_ARGS_WHOLE, false);
            // The texture was needed only to build the material; the cell keeps no handle to it.
            HandleRelease(icon);
        } else {
            LogMsg(2, "GmCtlItemImage: no icon for item %u of type %u", image->m_itemId,
                   image->m_type);
        }
    }
    for (uint32_t model = 0; model < ITEM_MODELS; ++model) {
        // Models from earlier rebuilds are reused; their cell, colour and scale are set again
        // below where they are drawn.
        if (image->m_models[model])
            continue;
        // The icon is handled apart because its quad names no class material. Without a material,
        // as when no icon was found, it gets no model and the cell shows the rest.
        if (model == MODEL_ICON) {
            if (image->m_material)
                image->m_models[model] = ItemImageModelCreate(model, image->m_material);
        } else if (model == MODEL_FRAME || model == MODEL_OVERLAY || hasItem) {
            image->m_models[model] = ItemImageModelCreate(model, sm_materials[s_quads[model].art]);
        }
    }
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float scale = params.clientSize.y * ITEM_IMAGE_SCALE;
    GrTransformScale(GR_TRANSFORM_WORLD, {scale, scale, 1});
    // Models kept from earlier rebuilds are scaled again as well, since the client height may have
    // changed.
    for (HGrModel model : image->m_models)
        if (model)
            GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    if (!(style & (GM_CTL_ITEM_IMAGE_STYLE_NO_FRAME | GM_CTL_ITEM_IMAGE_STYLE_NO_FRAME2))) {
        const uint32_t cell = GmCtlItemImageFrameCell(style);
        const HGrModel frame = image->m_models[MODEL_FRAME];
        ItemImageSelectCell(frame, ART_A, cell);
        uint32_t color = 0xFFFFFFFF;
        // The rarity colour applies only to the plain frame, cell 0; the frames of the other cells
        // stay white.
        if (hasItem && cell == 0 && PrefGetFlag(ITEM_IMAGE_PREF_RARITY))
            color = GmCtlItemImageRarityColor(ItemImageRarityFlags(*image));
        // Set even when white, because the frame's model is reused and would otherwise keep the
        // colour of an earlier item.
        GrModelSetColor(frame, color);
        ItemImageAdd(image, params, MODEL_FRAME);
    }
    ItemImageSelectCell(image->m_models[MODEL_OVERLAY], ART_F, GmCtlItemImageOverlayCell(style));
    ItemImageAdd(image, params, MODEL_OVERLAY);
    // Everything below relies on models that are made only for a cell with an item, and on an id
    // that GmCtlItemImageIconPresent accepts.
    if (!hasItem)
        return;

    if (HGrModel icon = image->m_models[MODEL_ICON]) {
        GrModelSetAlpha(icon, style & GM_CTL_ITEM_IMAGE_STYLE_FADED ? ITEM_IMAGE_ALPHA_FADED : 255);
        ItemImageAdd(image, params, MODEL_ICON);
    }
    if (style & GM_CTL_ITEM_IMAGE_STYLE_BADGE_E)
        ItemImageAdd(image, params, MODEL_BADGE_E);
    else if (style & GM_CTL_ITEM_IMAGE_STYLE_BADGE_B)
        ItemImageAdd(image, params, MODEL_BADGE_B);
    const uint32_t keyCell = GmCtlItemImageKeyCell(image->m_key);
    if (image->m_key && keyCell != ITEM_IMAGE_NO_CELL) {
        ItemImageSelectCell(image->m_models[MODEL_KEY], ART_C, keyCell);
        ItemImageAdd(image, params, MODEL_KEY);
    }
    if (style & GM_CTL_ITEM_IMAGE_STYLE_COUNT) {
        // Only ordinary items have a quantity in the item client. PvP items and unlocks start from
        // 0, so they show a count only through an override.
        const uint32_t quantity = image->m_type == GM_CTL_ITEM_TYPE_ITEM
                                      ? ItemCliGetScreens().ItemCliGetQuantity(image->m_itemId)
                                      : 0;
        uint32_t digits[ITEM_IMAGE_DIGITS] = {};
        // A count of 37 gives the digits 3 and 7, drawn by models 6 and 7 at the left of the cell;
        // models 8 and 9 are then not added.
        const uint32_t count = GmCtlItemImageDigits(
            GmCtlItemImageShownCount(image->m_stackCountOverride, quantity), digits);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_TEXT(digits[i] <= 9, "num <= 9");
            ItemImageSelectCell(image->m_models[MODEL_DIGIT_FIRST + i], ART_DIGITS, digits[i]);
            ItemImageAdd(image, params, MODEL_DIGIT_FIRST + i);
        }
    }
    // The placeholder is made once: later rebuilds find the child and leave it waiting. Without an
    // icon material there is nothing for it to hold, and none is made.
    if (!GmCtlItemImageIconPresent(image->m_itemId, image->m_type) &&
        !FrameGetChild(image->m_frameId, GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER) &&
        image->m_material) {
        ItemImageWaitCreate wait = {image->m_itemId, image->m_material, image->m_type};
        const FrameId child = FrameCreate(image->m_frameId, FRAME_STYLE_FILL_PARENT,
                                          GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER,
                                          GmCtlItemImageWaitProc, &wait, nullptr);
        ASSERT(child);
        FrameSetDepth(child, 1);
        // The child fills the whole cell, so it is set to let the mouse through to the cell below,
        // as the selection highlight is.
        FrameMouseSetFlags(child, 0, uint32_t(-1));
    }
}

void ItemImageUpdateTip(const ItemImage& image) {
    const FrameId frame = image.m_frameId;
    if (image.m_style & (GM_CTL_ITEM_IMAGE_STYLE_NO_TIP | GM_CTL_ITEM_IMAGE_STYLE_FADED))
        return;
    // An emptied cell must lose the tip of the item it held before.
    if (!image.m_itemId || image.m_type >= GM_CTL_ITEM_TYPES) {
        FrameClearTip(frame);
        return;
    }
    // The parameter's layout depends on the tip proc: {item, flags} in 8 bytes, or {item, count,
    // flags} in 12 for the count tip. With item 500 and an override of 20 the words are 500, 20,
    // 255. The byte count must change along with the layout.
    uint32_t words[3] = {image.m_itemId, ITEM_IMAGE_TIP_FLAGS, 0};
    FFrameProc proc = GmTipItemProc;
    uint32_t bytes = 8;
    if (image.m_type == GM_CTL_ITEM_TYPE_PVP_ITEM) {
        proc = GmTipItemPvpProc;
    } else if (image.m_type == GM_CTL_ITEM_TYPE_PVP_UNLOCK) {
        proc = GmTipItemUnlockProc;
    } else if (image.m_stackCountOverride != GM_CTL_ITEM_IMAGE_COUNT_NONE) {
        proc = GmTipItemCountProc;
        words[1] = image.m_stackCountOverride;
        words[2] = ITEM_IMAGE_TIP_FLAGS;
        bytes = 12;
    }
    // Proc, words and size go together; a new tip kind must set all three above.
    FrameSetTip(frame, ITEM_IMAGE_TIP_STYLES, proc, words, bytes);
    const Vector2 offset = {0, 0};
    if (image.m_style & GM_CTL_ITEM_IMAGE_STYLE_TIP_SIDE)
        FrameSetTipPlacement(frame, 10, 5, &offset);
    else
        FrameSetTipPlacement(frame, 12, 3, &offset);
}

// Replaces the cell's contents for both the create and the set-item message. The fields are stored
// first, since the checks, the tip and the next rebuild read them from the record.
void ItemImageSetItem(ItemImage* image, const GmCtlItemImageItem& item) {
    image->m_pvpParam = item.pvpParam;
    image->m_itemId = item.item;
    // Any type out of range becomes GM_CTL_ITEM_TYPES, the one value that the rest of the code
    // treats as no item.
    image->m_type = item.type < GM_CTL_ITEM_TYPES ? item.type : GM_CTL_ITEM_TYPES;
    // The index check must come before the icon lookup, which reads the table's row without
    // checking. Unlocks are tested for their index only.
    if (image->m_itemId && image->m_type != GM_CTL_ITEM_TYPE_ITEM &&
        image->m_type != GM_CTL_ITEM_TYPES &&
        (!ItemImageIndexKnown(image->m_itemId, image->m_type) ||
         (image->m_type == GM_CTL_ITEM_TYPE_PVP_ITEM &&
          !ItemImageIconFileId(image->m_itemId, image->m_type))))
        image->m_itemId = 0;   // a PvP item without an icon shows as an empty cell
    FrameContentInvalidate(image->m_frameId);
    // An old placeholder waits for the previous item's file and holds its material. It has to go,
    // or the next rebuild would find the child and make none for the new item.
    if (const FrameId wait = FrameGetChild(image->m_frameId, GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER))
        FrameDestroy(wait);
    // Comes last, because the checks above may have emptied the cell.
    ItemImageUpdateTip(*image);
}

// Releases only what the instance holds; the class's materials and geosets stay for the other
// cells.
void ItemImageDestroy(ItemImage* image) {
    for (HGrModel& model : image->m_models)
        HandleReleaseAndClear(&model);
    HandleReleaseAndClear(&image->m_material);
    delete image;
}

// The placeholder.
HFrameImageList sm_imageList;
constexpr uint32_t WAIT_ART = 257172;
// The code the timer is set with and the one the timer message is compared to.
constexpr uint32_t WAIT_TIMER = 0;

}   // namespace

// Each test is on the whole count, not on the digit, so inner zeros survive: 1205 gives 1, 2, 0, 5
// and 10 gives 1, 0. The thousands are not reduced, so 12345 would give a first digit of 12;
// counts must pass GmCtlItemImageShownCount first.
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]) {
    uint32_t n = 0;
    if (count >= 1000)
        digits[n++] = count / 1000;
    if (count >= 100)
        digits[n++] = count % 1000 / 100;
    if (count >= 10)
        digits[n++] = count % 100 / 10;
    if (count >= 2)
        digits[n++] = count % 10;
    return n;
}

// The skill bar's lookup marks a key without a label by a negative cell, which becomes the
// sentinel here so that callers can keep to unsigned cells.
uint32_t GmCtlItemImageKeyCell(uint32_t keyCode) {
    // The item's key art lays its labels out as the skill bar's does.
    const int32_t cell = GmSkillFxKeyImage(keyCode);
    return cell < 0 ? ITEM_IMAGE_NO_CELL : uint32_t(cell);
}

// Style FRAME_2 wins over SELECTED when both are set. The result is 0, 2 or 3, within the four
// cells of art A.
uint32_t GmCtlItemImageFrameCell(uint32_t style) {
    if (style & GM_CTL_ITEM_IMAGE_STYLE_FRAME_2)
        return 2;
    return style & GM_CTL_ITEM_IMAGE_STYLE_SELECTED ? 3 : 0;
}

// The first match decides: selected before faded, faded before highlight. A cell both selected and
// faded shows overlay 3, though its icon is still drawn at the faded alpha.
uint32_t GmCtlItemImageOverlayCell(uint32_t style) {
    if (style & GM_CTL_ITEM_IMAGE_STYLE_SELECTED)
        return 3;
    if (style & GM_CTL_ITEM_IMAGE_STYLE_FADED)
        return 2;
    return style & GM_CTL_ITEM_IMAGE_STYLE_HIGHLIGHT ? 1 : 0;
}

// The order of the tests is the order of precedence. Flags 0x420000 hold both lower bits and give
// 0xFFAF78FF, since 0x400000 is tested before 0x20000; with 0x10 added, that bit decides instead.
uint32_t GmCtlItemImageRarityColor(uint32_t itemFlags) {
    if (itemFlags & 0x10)
        return itemFlags & ITEM_DATA_FLAG_PVP ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return 0xFFFFFFFF;
}

// A quantity of 12000 shows as 9999. An override of 0 replaces the quantity and so leaves no
// digits to draw.
uint32_t GmCtlItemImageShownCount(uint32_t override, uint32_t quantity) {
    // Quantities come from the server: four digits at most, whatever it sent.
    return std::min(override == GM_CTL_ITEM_IMAGE_COUNT_NONE ? quantity : override,
                    GM_CTL_ITEM_IMAGE_COUNT_SHOWN_MAX);
}

// Messages that work on an instance use the record without a check, so they must come between its
// create and its destroy message. What the switch does not handle goes to FrameDefProc.
uint32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    ItemImage* image = ItemImageRecord(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            ItemImageClassInit();
            return 0;
        case FRAME_MSG_PROC_RELEASE:
            ItemImageClassRelease();
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto& params = *static_cast<const FrameContentLayersParams*>(payload);
            if (params.layers & ITEM_IMAGE_LAYER_REBUILD)
                ItemImageRebuild(image, params);
            return 0;
        }
        case FRAME_MSG_CREATE: {
            image = new ItemImage;
            *hdr->param = image;
            image->m_frameId = hdr->frameId;
            // The payload points to the creator's pointer, which may be null; the record then
            // keeps its defaults and the cell starts empty.
            if (const auto* create = *static_cast<const GmCtlItemImageCreate* const*>(payload)) {
                // The style must be in place before the item, because ItemImageSetItem builds the
                // tip from it.
                image->m_style = create->style;
                ItemImageSetItem(image, {create->pvpParam, create->item, create->type});
            }
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (image) {
                ItemImageDestroy(image);
                *hdr->param = nullptr;
            }
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The icon's file is there now. Invalidating leads to a rebuild that fetches the
            // texture and builds the material again while the placeholder fades over it.
            if (notify->childCode == GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER &&
                notify->notifyId == GM_CTL_ITEM_IMAGE_NOTIFY_ARRIVED)
                FrameContentInvalidate(hdr->frameId);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = image->m_idealSize;
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
            *static_cast<uint32_t*>(out) = image->m_itemId;
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT: {
            uint32_t quantity = 0;
            // Asks the item client only for ordinary items; an empty cell reports 0 even if an
            // override is set. The answer has the same upper limit as the digits.
            if (image->m_itemId && image->m_type == GM_CTL_ITEM_TYPE_ITEM)
                quantity = ItemCliGetScreens().ItemCliGetQuantity(image->m_itemId);
            *static_cast<uint32_t*>(out) =
                image->m_itemId ? GmCtlItemImageShownCount(image->m_stackCountOverride, quantity)
                                : 0;
            return 0;
        }
        case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT: {
            // Overrides pass on counts of the server's, whatever their size.
            image->m_stackCountOverride = FrameMsgValue(payload);
            // An override switches the tip to the count variant and is part of its parameter, so
            // the tip is set again.
            ItemImageUpdateTip(*image);
            return 0;
        }
        case GM_CTL_ITEM_IMAGE_MSG_SET_STYLE:
            image->m_style = FrameMsgValue(payload);
            FrameContentInvalidate(hdr->frameId);
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_KEY:
            image->m_key = FrameMsgValue(payload);
            FrameContentInvalidate(hdr->frameId);
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM:
            // No invalidation is needed here, as ItemImageSetItem does it.
            ItemImageSetItem(image, *static_cast<const GmCtlItemImageItem*>(payload));
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_SIZE: {
            const auto* size = static_cast<const GmCtlItemImageSize*>(payload);
            image->m_idealSize = {size->width, size->height};
            // The frame's ideal size is answered from the record, so the layout has to be told to
            // ask again.
            FrameInvalidateSize(hdr->frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// The child that covers a cell while its icon is missing. It sets a timer at creation and again
// after each failed look; once the file is there it sets none, fades out and tells its parent.
uint32_t GmCtlItemImageWaitProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* wait = static_cast<ItemImageWait*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE: {
            char16_t path[3];
            BuildArchiveFilePath(WAIT_ART, path);
            const uint32_t imgDims[2] = {56, 56}, artDims[2] = {64, 64};
            // One image list serves all placeholders, from the class's first use to its release.
            sm_imageList = FrameImgListCreate(19, ITEM_IMAGE_TEXOP, ITEM_IMAGE_ARGS_WHOLE, imgDims,
                                              artDims, path, 1);
            ASSERT(sm_imageList);
            return 0;
        }
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&sm_imageList);
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;
        case FRAME_MSG_CREATE: {
            const auto* create = *static_cast<const ItemImageWaitCreate* const*>(payload);
            ASSERT_TEXT(create, "msg.createParam");
            ASSERT_TEXT(create->material, "m_material");
            // Takes its own reference, because the cell drops its material at each rebuild while
            // the placeholder may live on.
            wait = new ItemImageWait{hdr->frameId, create->item, HandleDuplicate(create->material),
                                     create->type};
            *hdr->param = wait;
            FrameSetTimer(hdr->frameId, WAIT_TIMER, GM_CTL_ITEM_IMAGE_POLL);
            return 0;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // Only layer 0 has content: the first image of the list, stretched over the client
            // rectangle it is given.
            if (params->layers & 0x1)
                FrameContentAddImage(hdr->frameId, &params->clientRect, sm_imageList, 0, 0,
                                     nullptr);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code != WAIT_TIMER)
                return 0;
            if (GmCtlItemImageIconPresent(wait->m_itemId, wait->m_type)) {
                // The fade destroys the frame when it ends, and the destroy message below then
                // frees the record. As no timer is set on this path, the parent is notified once.
                FrameFade(hdr->frameId, 1, 0, GM_CTL_ITEM_IMAGE_FADE, FRAME_FADE_DESTROY_AT_END);
                FrameMsgNotify(hdr->frameId, GM_CTL_ITEM_IMAGE_NOTIFY_ARRIVED, 0, 0);
            } else {
                // The timer is set anew after each miss; without this the placeholder would stop
                // looking.
                FrameSetTimer(hdr->frameId, WAIT_TIMER, GM_CTL_ITEM_IMAGE_POLL);
            }
            return 0;
        case FRAME_MSG_DESTROY:
            // Reached both at the end of the fade and when ItemImageSetItem removes the child
            // early, so the material is released here and not on arrival.
            if (wait) {
                HandleReleaseAndClear(&wait->m_material);
                delete wait;
                *hdr->param = nullptr;
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
