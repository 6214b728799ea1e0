/*
 * Serialises a props description in one pass, appending to whatever the output array holds. After
 * a signature and version come records 0, 4, optionally 6, and 255, each started by
 * MsChunkWriteRecord with a null body and its payload put directly behind. The scale helper is
 * separate: callers use it to fill in a prop's code.
 */
#include "tools/map/PropsWriter.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Bytes.h"
#include "engine/map/services/MsChunk.h"

uint8_t PropsWriterScaleCode(float scale) {
    // Scale 1 gives 127.498, so code 127; scale 2 gives 256, which the clamp holds at 255 instead
    // of wrapping to 0.
    const double code = (double(scale) - 0.0078125) / (1.9921875 / 256);
    return uint8_t(std::clamp(std::lround(code), 0l, 255l));
}

void PropsWriteStripped(const PropsWriterChunk& chunk, TArray<uint8_t>* out) {
    BytesPutLe32(out->Grow(4), 0x39583392);
    out->Add(chunk.version);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 0, 0, nullptr, out);
    BytesPutLe16(out->Grow(2), uint16_t(chunk.props.size()));
    for (const PropsWriterProp& prop : chunk.props) {
        BytesPutLe16(out->Grow(2), prop.name);
        for (float f : {prop.x, prop.y, prop.z})
            BytesPutLeF32(out->Grow(4), f);
        out->Append(prop.angles, 3);
        out->Add(prop.scaleCode);
        out->Add(prop.flags);
        // One byte: 256 points would state 0.
        out->Add(uint8_t(prop.outline.size()));
        for (const auto& [dx, dy] : prop.outline) {
            BytesPutLe16(out->Grow(2), uint16_t(dx));
            BytesPutLe16(out->Grow(2), uint16_t(dy));
        }
    }
    MsChunkWriteRecord(MAP_STAGE_STRIP, 4, 0, nullptr, out);
    BytesPutLe16(out->Grow(2), uint16_t(chunk.ids.size()));
    for (const auto& [id, prop] : chunk.ids) {
        BytesPutLe16(out->Grow(2), id);
        BytesPutLe16(out->Grow(2), prop);
    }
    // The flag decides, not the list: an empty list still writes a record with count 0.
    if (chunk.hasTextures) {
        MsChunkWriteRecord(MAP_STAGE_STRIP, 6, 0, nullptr, out);
        out->Add(chunk.texturesByte);
        BytesPutLe16(out->Grow(2), uint16_t(chunk.textures.size()));
        for (const auto& [prop, name] : chunk.textures) {
            BytesPutLe16(out->Grow(2), prop);
            BytesPutLe16(out->Grow(2), name);
        }
    }
    MsChunkWriteRecord(MAP_STAGE_STRIP, 255, 0, nullptr, out);
}
