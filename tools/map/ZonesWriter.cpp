/*
 * Turns zone tables into the bytes of a Zones chunk, and builds one such table for generated maps.
 * The writer emits definitions, textures, zones and, outside the Stripped stage, masks, in that
 * order; the stage decides field widths and whether a record carries its length. The builder lays
 * out two zones, a wood and a meadow, whose model lists, names and texture indices have to stay in
 * step. The meadow's place comes from one helper, so the polygon and the place reported to callers
 * agree.
 */
#include "tools/map/ZonesWriter.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Bytes.h"
#include "engine/map/services/MsChunk.h"

namespace {

void Put32(TArray<uint8_t>* out, uint32_t value) {
    BytesPutLe32(out->Grow(4), value);
}
void PutF32(TArray<uint8_t>* out, float value) {
    BytesPutLeF32(out->Grow(4), value);
}

// Returns where the record's length is to be filled in, for EndRecord with the same stage once the
// content is written. Stripped records have no length, so there the result is an unused 0.
uint32_t BeginRecord(uint32_t stage, uint32_t tag, TArray<uint8_t>* out) {
    uint32_t lengthOffset = 0;
    MsChunkWriteRecord(stage, tag, 0, stage == MAP_STAGE_STRIP ? nullptr : &lengthOffset, out);
    return lengthOffset;
}
void EndRecord(uint32_t stage, uint32_t lengthOffset, TArray<uint8_t>* out) {
    if (stage != MAP_STAGE_STRIP)
        MsChunkEndRecord(stage, lengthOffset, out);
}

}   // namespace

void ZonesWrite(uint32_t stage, const ZonesWriterChunk& chunk, TArray<uint8_t>* out) {
    const bool strip = stage == MAP_STAGE_STRIP;
    Put32(out, 0x59220320);
    if (strip)
        out->Add(10);
    else
        Put32(out, 10);

    uint32_t at = BeginRecord(stage, 1, out);
    Put32(out, uint32_t(chunk.defs.size()));
    for (const ZonesWriterDef& def : chunk.defs) {
        Put32(out, def.id);
        if (strip) {
            // The name goes out as 16-bit units up to a closing 0, without a count.
            for (char16_t c : def.name)
                BytesPutLe16(out->Grow(2), c);
            BytesPutLe16(out->Grow(2), 0);
        }
        // The model total precedes the per-layer arrays and counts probabilities only. Each
        // layer's `flags` must therefore be as long as its `probabilities`, or what follows is
        // read out of place.
        uint32_t models = 0;
        for (const ZonesWriterLayer& layer : def.layers)
            models += uint32_t(layer.probabilities.size());
        Put32(out, uint32_t(def.layers.size()));
        Put32(out, models);
        // Fields are stored by column: one value for every layer, then the next field. The order
        // of these loops is the format.
        for (const ZonesWriterLayer& layer : def.layers)
            Put32(out, layer.fadeClass);
        for (const ZonesWriterLayer& layer : def.layers)
            PutF32(out, layer.radius);
        for (const ZonesWriterLayer& layer : def.layers)
            PutF32(out, layer.exclusion);
        for (const ZonesWriterLayer& layer : def.layers)
            PutF32(out, layer.density);
        for (const ZonesWriterLayer& layer : def.layers)
            PutF32(out, layer.scale);
        for (const ZonesWriterLayer& layer : def.layers)
            out->Add(layer.pattern);
        for (const ZonesWriterLayer& layer : def.layers)
            Put32(out, uint32_t(layer.probabilities.size()));
        for (const ZonesWriterLayer& layer : def.layers)
            for (float p : layer.probabilities)
                PutF32(out, p);
        for (const ZonesWriterLayer& layer : def.layers)
            for (uint32_t flags : layer.flags)
                Put32(out, flags);
    }
    EndRecord(stage, at, out);

    // Record 2 keeps its length in both stages.
    MsChunkWriteRecord(MAP_STAGE_BLOAT, 2, 0, &at, out);
    // The count is one byte, so more than 255 textures would wrap it while the entries were still
    // written.
    out->Add(uint8_t(chunk.textures.size()));
    for (const ZonesWriterTexture& texture : chunk.textures)
        Put32(out, texture.nameIndex);
    // Two size codes share a byte, the first in the low half; an odd last one leaves the high half
    // 0. Codes 4, 4, 3 give 0x44, 0x03.
    for (size_t i = 0; i < chunk.textures.size(); i += 2)
        out->Add(
            uint8_t((chunk.textures[i].sizeCode & 15) |
                    (i + 1 < chunk.textures.size() ? chunk.textures[i + 1].sizeCode << 4 : 0)));
    MsChunkEndRecord(MAP_STAGE_BLOAT, at, out);

    at = BeginRecord(stage, 3, out);
    Put32(out, uint32_t(chunk.zones.size()));
    for (const ZonesWriterZone& zone : chunk.zones) {
        Put32(out, zone.defId);
        out->Add(zone.seed);
        // The two heights are separate inputs and neither is derived from the other, so the caller
        // has to fill the one its stage writes.
        if (strip)
            BytesPutLe16(out->Grow(2), zone.quantisedHeight);
        else
            PutF32(out, zone.height);
        Put32(out, uint32_t(zone.vertices.size()));
        for (const Vector2& v : zone.vertices) {
            PutF32(out, v.x);
            PutF32(out, v.y);
        }
        if (!strip) {
            Put32(out, zone.maskOffset);
            for (int32_t value : zone.maskRect)
                Put32(out, uint32_t(value));
        }
    }
    EndRecord(stage, at, out);

    // The masks' size is known beforehand, so it is passed with the header and needs no filling in
    // afterwards.
    if (!strip) {
        MsChunkWriteRecord(stage, 4, uint32_t(chunk.masks.size()), nullptr, out);
        out->Append(chunk.masks.data(), uint32_t(chunk.masks.size()));
    }
    if (chunk.end)
        MsChunkWriteRecord(MAP_STAGE_BLOAT, 255, 0, nullptr, out);
}

// The meadow's centre and radii.
static void ZonesWriterMeadowEllipse(const RectF& rect, const ZonesWriterModels& models,
                                     Vector2* centre, float* rx, float* ry) {
    // A positive radius makes a circle at the given centre and ignores the rectangle.
    if (models.meadowRadius > 0) {
        *centre = models.meadow;
        *rx = *ry = models.meadowRadius;
        return;
    }
    // Without one, the centre lies a quarter of the way in from the x0, y0 corner: a rectangle
    // from (0, 0) to (800, 400) gives centre (200, 100) and radii 100 and 50.
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    *centre = {(rect.x0 + rect.x1) / 2 - w / 4, (rect.y0 + rect.y1) / 2 - h / 4};
    *rx = w / 8;
    *ry = h / 8;
}

void ZonesWriterMeadowPlace(const RectF& rect, const ZonesWriterModels& models, Vector2* centre,
                            float* radius) {
    float rx = 0, ry = 0;
    ZonesWriterMeadowEllipse(rect, models, centre, &rx, &ry);
    *radius = std::min(rx, ry);
}

ZonesWriterChunk ZonesWriterWoodAndMeadow(const RectF& rect, const ZonesWriterModels& models,
                                          std::vector<std::u16string>* names) {
    // Flags 0x001 and 0x200: no height test and no barred tiles, so the items grow on whatever
    // ground the map has; 0x004 tilts the rocks to the ground; 0x800 lets the large trees only
    // shrink; 0x010 keeps the grass off steep slopes.
    ZonesWriterChunk chunk;
    // Probabilities are cumulative: {0.7, 1.0} gives the first model 70 percent and the second 30.
    // The names below hold one entry per model, in the order of definitions and layers: four for
    // the wood, two for the meadow. The textures' indices 4 and 5 point at the meadow's two, so
    // adding a wood model shifts them.
    chunk.defs.push_back({1,
                          u"wood",
                          {{0, 80.0f, 160.0f, 0.7f, 0.2f, 0, {1.0f}, {0xA01}},
                           {1, 45.0f, 90.0f, 0.8f, 0.25f, 1, {0.7f, 1.0f}, {0x201, 0x205}},
                           {2, 25.0f, 40.0f, 0.6f, 0.3f, 2, {1.0f}, {0x205}}}});
    chunk.defs.push_back(
        {2, u"meadow", {{1, 4.0f, 0.0f, 0.8f, 0.2f, 4, {0.8f, 1.0f}, {0x211, 0x211}}}});
    *names = {models.tree, models.tree, models.rock, models.rock, models.grass, models.flower};
    chunk.textures = {{4, 4}, {5, 4}};   // 32 x 32
    // Polygons wind clockwise: the inside lies to the right of every edge.
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    auto ring = [](float x, float y, float rx, float ry) {
        std::vector<Vector2> ring;
        for (int i = 0; i < 12; ++i) {
            // The negative angle makes the ring clockwise where y grows upwards.
            const float angle = -6.2831855f * float(i) / 12.0f;
            const float wobble = i & 1 ? 0.85f : 1.0f;
            ring.push_back({x + rx * wobble * std::cos(angle), y + ry * wobble * std::sin(angle)});
        }
        return ring;
    };
    const std::vector<Vector2> wood =
        models.woodRadius > 0
            ? ring(models.wood.x, models.wood.y, models.woodRadius, models.woodRadius)
            : ring(cx + w / 4, cy + h / 4, w / 6, h / 6);
    Vector2 meadowCentre = {};
    float meadowRx = 0, meadowRy = 0;
    ZonesWriterMeadowEllipse(rect, models, &meadowCentre, &meadowRx, &meadowRy);
    const std::vector<Vector2> meadow = ring(meadowCentre.x, meadowCentre.y, meadowRx, meadowRy);
    // The first number must match a definition's id above. Quantised height 65535 is the top of
    // its range, about 24999.2, while the Bloated height is 0.
    chunk.zones.push_back({1, 17, 65535, 0, wood, 0, {}});
    chunk.zones.push_back({2, 42, 65535, 0, meadow, 0, {}});
    return chunk;
}
