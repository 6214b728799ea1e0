// The material data block writer. Every field goes out byte by byte, little-endian, whatever
// the host's order.
#include "tools/amat/AmatWriter.h"

#include "tools/LeWriter.h"

void AmatAppendChunk(std::vector<uint8_t>* out, const char tag[4],
                     const std::vector<uint8_t>& data) {
    out->insert(out->end(), tag, tag + 4);
    // The length counts the data alone, not the eight bytes of tag and length, and no padding
    // follows.
    LeAppend32(out, uint32_t(data.size()));
    out->insert(out->end(), data.begin(), data.end());
}

// The stage arrays follow the five offset fields; each offset counts from its own field.
static std::vector<uint8_t> AmatStages(const std::vector<AmatLayer>& layers) {
    std::vector<uint8_t> data;
    uint32_t count = uint32_t(layers.size());
    LeAppend32(&data, count);
    const uint32_t arraysStart = 4 + 5 * 4;   // from the chunk data's start
    for (uint32_t array = 0; array < 5; ++array) {
        uint32_t field = 4 + array * 4;
        // With two layers the first array starts at byte 24 and its field sits at 4, so 20 is
        // written; the second gives 24 + 8 - 8 = 24.
        LeAppend32(&data, arraysStart + array * count * 4 - field);
    }
    // These five loops must keep the order of the offsets above, each writing four bytes per
    // layer.
    for (const AmatLayer& layer : layers)
        LeAppend32(&data, layer.op);
    // The cast keeps the bits of a negative value, so -1 goes out as 0xFFFFFFFF.
    for (const AmatLayer& layer : layers)
        LeAppend32(&data, uint32_t(layer.texArray));
    for (const AmatLayer& layer : layers)
        LeAppend32(&data, uint32_t(layer.texTransform));
    for (const AmatLayer& layer : layers)
        LeAppend32(&data, layer.flags);
    for (const AmatLayer& layer : layers)
        LeAppend32(&data, uint32_t(layer.texture));
    return data;
}

std::vector<uint8_t> AmatWrite(const AmatBlock& block) {
    std::vector<uint8_t> out = {'A', 'M', 'A', 'T'};
    LeAppend32(&out, block.version);
    if (block.hasHeader) {
        const AmatHeader& h = block.header;
        // Four single bytes, two 16-bit fields and four masks make 24 bytes of data.
        std::vector<uint8_t> data = {h.texArrayRange, h.textureCount, h.texTransformRange,
                                     h.sortCode};
        LeAppend16(&data, h.flags);
        LeAppend16(&data, h.textureTypeMask);
        for (uint32_t mask : h.textureMask)
            LeAppend32(&data, mask);
        AmatAppendChunk(&out, "GRMT", data);
    }
    // An empty layer list still writes a chunk: a zero count and five offsets that all lead to its
    // end.
    if (block.hasStages)
        AmatAppendChunk(&out, "GRSN", AmatStages(block.layers));
    if (!block.shaderData.empty())
        AmatAppendChunk(&out, "DX9S", block.shaderData);
    return out;
}
