// The pieces' file contents: the humanoid's skeleton and parts from the models' writer, and
// textures painted in code, each encoded as "atex" at full and at half size (the pieces that
// blit texture 1 shows and the masks with their alpha, the skin layer opaque).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "qv/const/ConstComposite.h"
#include "tools/atex/AtexTool.h"
#include "tools/composite/CompositeToolInt.h"
#include "tools/model/ModelComposite.h"
#include "tools/model/ModelItems.h"
#include "tools/model/ModelCompressFile.h"

namespace {

constexpr uint32_t PAINTED_ALPHA = 0x7F;

uint32_t CompositeToolGrey(uint32_t level) {
    return 0xFF000000 | level << 16 | level << 8 | level;
}

// A face on a 64 x 64 grid: a band of hair over skin with two eyes and a mouth that move with the
// face.
uint32_t CompositeToolFace(uint32_t u, uint32_t v, uint32_t variant) {
    const uint32_t eyeY = 24 + variant * 4;
    const bool eye = v >= eyeY && v < eyeY + 6 && ((u >= 16 && u < 24) || (u >= 40 && u < 48));
    const bool mouth = v >= 48 && v < 51 && u >= 24 - variant * 2 && u < 40 + variant * 2;
    return v < COMPOSITE_TOOL_HAIR_BAND ? 0xFF503828
           : eye                        ? 0xFF202020
           : mouth                      ? 0xFF803030
                                        : 0xFFE0B090;
}

// Where a sex without a face of its own in blit texture 1 shows its face: the head's rectangle,
// the last of the hair's, at the bottom right of the hair's texture (on the 64 x 64 grid).
bool CompositeToolHairFace(uint32_t u, uint32_t v, uint32_t* faceU, uint32_t* faceV) {
    if (u < 32 || v < 48)
        return false;
    *faceU = (u - 32) * 2;
    *faceV = (v - 48) * 4;
    return true;
}

// The pixels of a texture (ARGB rows); the low-resolution file paints the same at half size.
std::vector<uint32_t> CompositeToolPixels(uint32_t paint, uint32_t variant, uint32_t width,
                                          uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t u = x * 64 / width, v = y * 64 / height;   // 0 .. 63 whatever the size
            uint32_t argb = 0;
            switch (paint) {
                case PAINT_FACE:
                    argb = CompositeToolFace(u, v, variant);
                    break;
                case PAINT_HAIR: {
                    uint32_t faceU = 0, faceV = 0;
                    if ((variant & PAINT_HAIR_WITH_FACE) &&
                        CompositeToolHairFace(u, v, &faceU, &faceV)) {
                        argb = CompositeToolFace(faceU, faceV, variant & ~PAINT_HAIR_WITH_FACE);
                        break;
                    }
                    const uint32_t style = variant & ~PAINT_HAIR_WITH_FACE;
                    argb = CompositeToolGrey((u / (4 + style * 4) + v / 16) % 2 ? 0xC0 : 0x90);
                    break;
                }
                case PAINT_CLOTH:
                    argb = v % 16 < 2 ? 0xFF505860 : 0xFFB8B8B0;
                    break;
                case PAINT_SKIN:
                    argb = CompositeToolGrey(0xB0 + v / 4);
                    break;
                case PAINT_OUTFIT: {
                    uint32_t faceU = 0, faceV = 0;
                    if ((variant & PAINT_HAIR_WITH_FACE) &&
                        CompositeToolHairFace(u, v, &faceU, &faceV)) {
                        argb = CompositeToolFace(faceU, faceV, 0);
                        break;
                    }
                    // Undyed linen in two tones: a dye shifts hue and saturation, so the
                    // cloth needs colour of its own for a dye to show on it.
                    const uint32_t type = variant & ~PAINT_HAIR_WITH_FACE;
                    argb = ((u / 8 + v / 8 + type) % 2) ? 0xFFD09060 : 0xFF986040;
                    break;
                }
                case PAINT_PLAIN:
                    argb = variant;
                    break;
                case PAINT_MASK: {
                    uint32_t faceU = 0, faceV = 0;
                    const bool face = CompositeToolHairFace(u, v, &faceU, &faceV) &&
                                      faceV >= COMPOSITE_TOOL_HAIR_BAND;
                    const bool on = variant == 0 || (variant == 1 && v < 16) ||
                                    (variant == 2 && v % 16 >= 4) || (variant == 3 && !face);
                    // The client dyes through the mask's alpha.
                    argb = on ? 0xFFFFFFFF : 0;
                    break;
                }
            }
            // The body material adds its texture once more by as much as the alpha is above
            // one half: what blit texture 1 shows keeps one half, so that the light alone shades
            // the body. The skin layer stays opaque; masks keep their own alpha.
            if (paint != PAINT_MASK && paint != PAINT_SKIN && paint != PAINT_PLAIN)
                argb = (argb & 0xFFFFFF) | PAINTED_ALPHA << 24;
            pixels[size_t(y) * width + x] = argb;
        }
    }
    return pixels;
}

std::vector<uint8_t> CompositeToolEncode(const CTextureKey& key, bool low) {
    auto [paint, variant, width, height] = key;
    if (low) {
        width = std::max(4u, width / 2);
        height = std::max(4u, height / 2);
    }
    const std::vector<uint32_t> pixels = CompositeToolPixels(paint, variant, width, height);
    TArray<uint8_t> file;
    const uint32_t format =
        paint == PAINT_SKIN || paint == PAINT_PLAIN ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
    const bool made = AtexToolEncode(pixels.data(), {width, height}, format, 1, ATEX_MAGIC, &file);
    ASSERT(made);
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// The blit texture 1 rectangle a part's texture coordinates address: that of the component its
// pieces are painted as (the head shows the face's, or for a sex without one the place the hair
// takes over).
ConstCompositeRect CompositeToolPartRect(uint32_t profession, uint32_t sex, uint32_t kind) {
    const uint32_t component = kind == GEO_TORSO  ? 3
                               : kind == GEO_ARMS ? 6
                               : kind == GEO_LEGS ? 4
                                                  : 0;
    uint32_t count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetBlits(profession, sex, 1, component, &count);
    if (count)
        return rects[0];
    rects = ConstCompositeGetBlits(profession, sex, 1, 2, &count);
    ASSERT(count);
    return rects[count - 1];
}

// The body's layers draw blit texture 1 (slot code 2), where the composite paints the part's
// pieces, in place of the material's own texture; the humanoid's texture coordinates span the
// whole texture: squeezed into the part's rectangle of it.
// The head's faces take the face whole on its front and the face's band of hair elsewhere: the
// humanoid's coordinates give the head only the top rows of the skin's columns (sides and back,
// front, arms, unused).
void CompositeToolHeadUv(std::vector<float>* uv) {
    float top = 1, bottom = 0;
    for (size_t i = 1; i < uv->size(); i += 2) {
        top = std::min(top, (*uv)[i]);
        bottom = std::max(bottom, (*uv)[i]);
    }
    const float band = float(COMPOSITE_TOOL_HAIR_BAND) / 64;
    for (size_t i = 0; i + 1 < uv->size(); i += 2) {
        const float columns = (*uv)[i] * 4;
        const float column = std::min(std::floor(columns), 3.0f);
        const float across = columns - column;
        const float down = bottom > top ? ((*uv)[i + 1] - top) / (bottom - top) : 0;
        if (column == 1) {
            (*uv)[i] = across;
            (*uv)[i + 1] = down;
        } else {
            (*uv)[i] = 0.05f + 0.9f * across;
            (*uv)[i + 1] = band * (0.1f + 0.8f * down);
        }
    }
}

void CompositeToolMapToBlit(uint32_t profession, uint32_t sex, uint32_t kind, MdwModel* model) {
    model->geometry.slotColumnFlag = 1;
    for (MdwLayeredMtl& mtl : model->geometry.layeredMtls)
        for (MdwLayer& layer : mtl.layers)
            layer.slot = 2;
    const ConstCompositeRect r = CompositeToolPartRect(profession, sex, kind);
    const ConstCompositeDims& dims = *ConstCompositeGetDims(1);
    for (MdwGeoset& geoset : model->geometry.geosets) {
        std::vector<float>& uv = geoset.texCoords[0];
        if (kind == GEO_HEAD)
            CompositeToolHeadUv(&uv);
        for (size_t i = 0; i + 1 < uv.size(); i += 2) {
            uv[i] = (float(r.x0) + uv[i] * float(r.x1 - r.x0)) / float(dims.width);
            uv[i + 1] = (float(r.y0) + uv[i + 1] * float(r.y1 - r.y0)) / float(dims.height);
        }
    }
}

// The emblem's design over the whole of blit texture 2, in a saturated red that a team colour's
// hue turns into its own: a light diamond with a dark rim and heart in the plate's square, plain
// field around it.
std::vector<uint8_t> CompositeToolEmblemEncode() {
    const ConstCompositeDims& dims = *ConstCompositeGetDims(2);
    const uint32_t* square = COMPOSITE_TOOL_EMBLEM_SQUARE;
    const int32_t cx = int32_t(square[0] + square[2]) / 2, cy = int32_t(square[1] + square[3]) / 2;
    const int32_t side = int32_t(square[2] - square[0]);
    std::vector<uint32_t> pixels(size_t(dims.width) * dims.height);
    for (uint32_t y = 0; y < dims.height; ++y) {
        for (uint32_t x = 0; x < dims.width; ++x) {
            // Distance from the square's middle in the diamond's measure, in 64ths of the side.
            const int32_t reach =
                (std::abs(int32_t(x) - cx) + std::abs(int32_t(y) - cy)) * 64 / side;
            const uint32_t rgb = reach < 10   ? 0x701818
                                 : reach < 24 ? 0xF08878
                                 : reach < 28 ? 0x701818
                                              : 0xB82828;
            pixels[size_t(y) * dims.width + x] = rgb | PAINTED_ALPHA << 24;
        }
    }
    TArray<uint8_t> file;
    const bool made = AtexToolEncode(pixels.data(), {dims.width, dims.height}, GR_FORMAT_DXT5, 0,
                                     ATEX_MAGIC, &file);
    ASSERT(made);
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// The emblem's plate: a square on the chest's back (where the camera behind a player sees it),
// set a little behind it and bound to the chest, in the body's material over blit texture 2
// (slot code 3), showing the emblem's square of it.
MdwModel CompositeToolEmblemPlate(uint32_t profession, uint32_t sex, const char16_t* path) {
    MdwModel model = ModelCompositePart(MDW_PART_TORSO, profession, sex, path);
    model.geometry.slotColumnFlag = 1;
    for (MdwLayeredMtl& mtl : model.geometry.layeredMtls)
        for (MdwLayer& layer : mtl.layers)
            layer.slot = 3;
    // The chest's box: the torso's group bound to the chest node; its back faces -y.
    constexpr uint32_t CHEST_NODE = 2;
    const MdwGeoset torso = model.geometry.geosets.at(0);
    uint32_t first = 0, group = 0;
    while (group < torso.groupNodes.size() && torso.groupNodes[group] != std::vector{CHEST_NODE})
        first += torso.groupVertexCounts[group++];
    ASSERT(group < torso.groupNodes.size());
    float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f, back = 1e9f;
    for (uint32_t v = first; v < first + torso.groupVertexCounts[group]; ++v) {
        if (torso.normals[3 * v + 1] > -0.5f)
            continue;
        x0 = std::min(x0, torso.positions[3 * v]);
        x1 = std::max(x1, torso.positions[3 * v]);
        back = std::min(back, torso.positions[3 * v + 1]);
        z0 = std::min(z0, torso.positions[3 * v + 2]);
        z1 = std::max(z1, torso.positions[3 * v + 2]);
    }
    ASSERT(x0 < x1 && z0 < z1);
    const float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
    const float half = std::min(x1 - x0, z1 - z0) * 0.3f;   // a square patch
    const ConstCompositeDims& dims = *ConstCompositeGetDims(2);
    const uint32_t* square = COMPOSITE_TOOL_EMBLEM_SQUARE;
    MdwGeoset plate;
    plate.texCoords.resize(1);
    plate.forceGroup = true;
    // Corners as the humanoid's front faces take theirs; facing -y, the triangles take them in
    // reverse so that the plate winds outwards, and the emblem's left is the plate's +x side.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};   // x, z
    for (const auto& [sx, sz] : corners) {
        plate.positions.insert(plate.positions.end(),
                               {cx + sx * half, back - 0.25f, cz + sz * half});
        plate.normals.insert(plate.normals.end(), {0.0f, -1.0f, 0.0f});
        const float u = (1 - sx) / 2, v = (sz + 1) / 2;
        plate.texCoords[0].push_back((float(square[0]) + u * float(square[2] - square[0])) /
                                     float(dims.width));
        plate.texCoords[0].push_back((float(square[1]) + v * float(square[3] - square[1])) /
                                     float(dims.height));
    }
    plate.indices[0] = {0, 2, 1, 0, 3, 2};
    plate.groupVertexCounts = {4};
    plate.groupNodes = {{CHEST_NODE}};
    model.geometry.geosets = {plate};
    return model;
}

}   // namespace

std::vector<uint8_t> CompositeToolFileContent(uint32_t fileId) {
    const CCompositeToolBuild& build = CompositeToolGetBuild();
    if (auto found = build.geometry.find(fileId); found != build.geometry.end()) {
        const auto [profession, sex, kind] = found->second;
        if (kind == GEO_SKELETON)
            return MdwWriteCompressed(ModelCompositeSkeleton(profession, sex));
        // The part's material names the profession's clothing; the composite's painted
        // textures take its place once the model is assembled.
        const auto [width, height] = CompositeToolBox(profession, sex, 1, 3);
        char16_t path[3];
        BuildArchiveFilePath(build.textureIds.at({PAINT_CLOTH, 0, width, height}), path);
        if (kind == GEO_EMBLEM)
            return MdwWriteCompressed(CompositeToolEmblemPlate(profession, sex, path));
        MdwModel part =
            ModelCompositePart(MdwCompositePart(kind - GEO_HEAD), profession, sex, path);
        CompositeToolMapToBlit(profession, sex, kind, &part);
        return MdwWriteCompressed(part);
    }
    if (auto found = build.itemModels.find(fileId); found != build.itemModels.end()) {
        char16_t path[3];
        BuildArchiveFilePath(found->second.second, path);
        return MdwWriteCompressed(ModelItem(EModelItem(found->second.first), path));
    }
    if (fileId == CompositeToolEmblemFileId())
        return CompositeToolEmblemEncode();
    const uint32_t texture = fileId & ~1u;
    if (auto found = build.textures.find(texture); found != build.textures.end())
        return CompositeToolEncode(found->second, fileId & 1);
    return {};
}
