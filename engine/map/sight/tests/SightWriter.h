// engine/map/sight/tests/SightWriter.h: writes bloated "Sight" chunk bodies from descriptions made
// in code, for the sight data's tests and the fuzz seeds, and the planes of simple solids. Kept
// apart from the client's reader: it lays the blobs out by its own counting. Any thread.
#pragma once
#include <cstdint>
#include <vector>

struct SightWriterSolid {
    uint32_t flags = 8;
    std::vector<float> planes;   // 4 per plane: nx, ny, nz, d (inside: n.q + d <= 0)
};
struct SightWriterModel {
    std::vector<SightWriterSolid> solids;
};
struct SightWriterPlacement {
    uint32_t model = 0;                                      // index into the models
    float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};   // world to model, (r0, r1, r2, t) x 3
    uint32_t id = 0xFFFFFFFF;
};
struct SightWriterNode {
    uint32_t children[2] = {0, 0};   // indices into the nodes (written in order), 0 for none
    float split = 0;
    std::vector<uint32_t> placements;
};
struct SightWriterData {
    std::vector<SightWriterNode> nodes;   // the root first
    std::vector<SightWriterPlacement> placements;
    std::vector<SightWriterModel> models;
};

// The three blobs, as records 0, 1 and 2 store them.
struct SightWriterBlobs {
    std::vector<uint8_t> nodes, placements, models;
};
SightWriterBlobs SightWriterLayOut(const SightWriterData& data);
// The chunk body: header, records 0 to 2 with their lengths, record 255.
std::vector<uint8_t> SightWriterChunk(const SightWriterBlobs& blobs);
std::vector<uint8_t> SightWriterChunk(const SightWriterData& data);

// An axis-aligned box (six planes) and a wedge: the box cut by the plane through its edges
// (x0, z1) and (x1, z0), keeping the side towards (x0, z0).
std::vector<float> SightWriterBox(float x0, float y0, float z0, float x1, float y1, float z1);
std::vector<float> SightWriterWedge(float x0, float y0, float z0, float x1, float y1, float z1);
// The world-to-model rows of a model placed unrotated at (x, y, z).
void SightWriterAt(SightWriterPlacement* placement, float x, float y, float z);
