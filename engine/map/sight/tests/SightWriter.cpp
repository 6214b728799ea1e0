/*
 * Turns a description of nodes, placements and models into little-endian bytes. Layout comes first
 * and builds three separate blobs, replacing model and child indices with byte offsets from the
 * start of the blob they point into; framing then wraps each blob in a tagged, length-prefixed
 * record. The plane helpers supply solids for the description.
 */
#include "engine/map/sight/tests/SightWriter.h"

#include <cmath>
#include <cstring>

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

void PutF32(std::vector<uint8_t>* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// Overwrites four bytes already in the buffer, so the caller must have reserved them; nothing
// grows here.
void Patch32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = uint8_t(value >> (8 * i));
}

void PutRecord(std::vector<uint8_t>* out, uint8_t tag, const std::vector<uint8_t>& body) {
    out->push_back(tag);
    Put32(out, uint32_t(body.size()));
    out->insert(out->end(), body.begin(), body.end());
}

}   // namespace

SightWriterBlobs SightWriterLayOut(const SightWriterData& data) {
    SightWriterBlobs blobs;
    std::vector<uint32_t> modelOffsets;
    for (const SightWriterModel& model : data.models) {
        modelOffsets.push_back(uint32_t(blobs.models.size()));
        size_t table = blobs.models.size() + 4;
        Put32(&blobs.models, uint32_t(model.solids.size()));
        // Reserves one offset per solid, filled in as each solid's start becomes known. With one
        // solid the count is at 0, its offset at 4 and the solid at 8.
        blobs.models.resize(table + 4 * model.solids.size());
        for (size_t s = 0; s < model.solids.size(); ++s) {
            const SightWriterSolid& solid = model.solids[s];
            Patch32(&blobs.models, table + 4 * s, uint32_t(blobs.models.size()));
            Put32(&blobs.models, solid.flags);
            Put32(&blobs.models, uint32_t(solid.planes.size() / 4));
            for (float value : solid.planes)
                PutF32(&blobs.models, value);
        }
    }
    for (const SightWriterPlacement& placement : data.placements) {
        // Needs the models laid out first; an index past them throws from at().
        Put32(&blobs.placements, modelOffsets.at(placement.model));
        for (float value : placement.rows)
            PutF32(&blobs.placements, value);
        Put32(&blobs.placements, placement.id);
    }
    std::vector<uint32_t> nodeOffsets;
    for (const SightWriterNode& node : data.nodes) {
        nodeOffsets.push_back(uint32_t(blobs.nodes.size()));
        // Leaves both child offsets zero, meaning no child, until every node has its place.
        blobs.nodes.resize(blobs.nodes.size() + 8);
        PutF32(&blobs.nodes, node.split);
        Put32(&blobs.nodes, uint32_t(node.placements.size()));
        for (uint32_t index : node.placements)
            Put32(&blobs.nodes, index);
    }
    // A child may come later in the list, so linking waits for all offsets. If the root lists no
    // placements it takes 16 bytes, and child 1 is stored as 16.
    for (size_t n = 0; n < data.nodes.size(); ++n)
        for (int c = 0; c < 2; ++c)
            if (uint32_t child = data.nodes[n].children[c])
                Patch32(&blobs.nodes, nodeOffsets[n] + 4 * c, nodeOffsets.at(child));
    return blobs;
}

std::vector<uint8_t> SightWriterChunk(const SightWriterBlobs& blobs) {
    std::vector<uint8_t> out;
    Put32(&out, 0x53474854);
    Put32(&out, 2);
    PutRecord(&out, 0, blobs.nodes);
    PutRecord(&out, 1, blobs.placements);
    PutRecord(&out, 2, blobs.models);
    PutRecord(&out, 255, {});
    return out;
}

std::vector<uint8_t> SightWriterChunk(const SightWriterData& data) {
    return SightWriterChunk(SightWriterLayOut(data));
}

std::vector<float> SightWriterBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    // Normals point outwards: with x0 = 2 the first plane reads -x + 2 <= 0, which keeps x >= 2.
    return {-1, 0, 0, x0, 1, 0, 0, -x1, 0, -1, 0, y0, 0, 1, 0, -y1, 0, 0, -1, z0, 0, 0, 1, -z1};
}

std::vector<float> SightWriterWedge(float x0, float y0, float z0, float x1, float y1, float z1) {
    std::vector<float> planes = SightWriterBox(x0, y0, z0, x1, y1, z1);
    // Through (x1, z0) and (x0, z1): n = (dz, 0, dx) / length, pointing away from (x0, z0).
    float dx = x1 - x0, dz = z1 - z0;
    float length = std::sqrt(dx * dx + dz * dz);
    // From (0, 0) to (3, 4) the length is 5, the normal (0.8, 0, 0.6) and d -2.4. The x and z
    // extents must not both be zero, as length divides.
    float nx = dz / length, nz = dx / length;
    planes.insert(planes.end(), {nx, 0, nz, -(nx * x1 + nz * z0)});
    return planes;
}

void SightWriterAt(SightWriterPlacement* placement, float x, float y, float z) {
    // The translation is negated because the rows go from world to model: placed at x = 10, world
    // x 12 becomes 2.
    const float rows[12] = {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, -z};
    memcpy(placement->rows, rows, sizeof(rows));
}
