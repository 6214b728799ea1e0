/*
 * Writes the Water and Shore bodies and finds the shore lines by marching squares: a grid cell
 * with both wet and dry corners gives one or two directed segments between crossed edges, and
 * these are joined into open chains and loops. Neighbouring cells give a shared edge the same id,
 * and that is what links their segments. MapWriterAddWater runs the sequence: the Water chunk
 * first, then, with a foam texture, the tracing, the look of the chains and the Shore chunk.
 */
#include "tools/map/MapWaterWriter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/map/MapFile.h"
#include "engine/map/shore/Shore.h"
#include "engine/map/water/Water.h"
#include "tools/map/MapWriter.h"

namespace {

constexpr float CELL = 96.0f;
constexpr uint8_t WATER_END_TAG = 255;

struct Segment {
    uint32_t from, to;   // crossing edges
};

}   // namespace

void MapWriterWaterBody(bool highQuality, TArray<uint8_t>* out) {
    BytesPutLe32(out->Grow(4), WATER_CHUNK_VERSION);
    out->Add(highQuality ? 1 : 0);
}

void MapWriterShoreBody(const std::vector<MapWriterShoreChain>& chains, TArray<uint8_t>* out) {
    BytesPutLe32(out->Grow(4), SHORE_SIGNATURE);
    BytesPutLe32(out->Grow(4), SHORE_VERSION);
    BytesPutLe32(out->Grow(4), uint32_t(chains.size()));
    for (const MapWriterShoreChain& chain : chains) {
        BytesPutLe32(out->Grow(4), chain.loop ? 1 : 0);
        BytesPutLeF32(out->Grow(4), chain.depth);
        BytesPutLeF32(out->Grow(4), chain.alpha);
        BytesPutLeF32(out->Grow(4), chain.frequency);
        BytesPutLe32(out->Grow(4), uint32_t(chain.points.size()));
        for (const Vector2& p : chain.points) {
            BytesPutLeF32(out->Grow(4), p.x);
            BytesPutLeF32(out->Grow(4), p.y);
        }
        // The texture index comes after the points, so its place in the record depends on their
        // count.
        BytesPutLe32(out->Grow(4), chain.texture);
    }
    // The end record in its full form (tag and length), as the client reads it in every stage.
    out->Add(WATER_END_TAG);
    BytesPutLe32(out->Grow(4), 0);
}

std::vector<MapWriterShoreChain> MapWriterTraceShores(const float* heights, uint32_t dimsX,
                                                      uint32_t dimsY, const RectF& rect,
                                                      float surfaceZ, uint32_t step,
                                                      uint32_t minPoints) {
    // A step of 0 would keep the thinning loop from advancing and would divide by zero after it.
    ASSERT(step >= 1);
    auto h = [&](uint32_t x, uint32_t y) { return heights[size_t(y) * dimsX + x]; };
    // A vertex exactly at the surface counts as dry.
    auto wet = [&](uint32_t x, uint32_t y) { return h(x, y) > surfaceZ; };
    // Rows run down from the top edge, so y falls as the row grows.
    auto world = [&](float x, float y) { return Vector2{rect.x0 + CELL * x, rect.y1 - CELL * y}; };
    // Edge ids: 2 (y dimsX + x) for the edge to (x + 1, y), + 1 for the edge to (x, y + 1).
    auto crossing = [&](uint32_t edge) {
        // With dimsX 64, edge 263 gives v = 131, so x = 3 and y = 2; the odd id makes it the edge
        // to (3, 4 - 1), one row further on.
        const uint32_t v = edge / 2, x = v % dimsX, y = v / dimsX;
        const uint32_t x1 = edge & 1 ? x : x + 1, y1 = edge & 1 ? y + 1 : y;
        const float a = h(x, y), b = h(x1, y1);
        // Heights -20 and 60 with the surface at 0 give t = 0.25, a quarter of the way along. One
        // end is wet and the other dry, so b - a is not zero.
        const float t = std::clamp((surfaceZ - a) / (b - a), 0.0f, 1.0f);
        return world(float(x) + t * float(x1 - x), float(y) + t * float(y1 - y));
    };
    std::unordered_map<uint32_t, uint32_t> next, prev;
    for (uint32_t y = 0; y + 1 < dimsY; ++y)
        for (uint32_t x = 0; x + 1 < dimsX; ++x) {
            // Corners counter-clockwise on the grid: (x, y), (x + 1, y), (x + 1, y + 1),
            // (x, y + 1); edges between them: top, right, bottom, left.
            const uint32_t cx[4] = {x, x + 1, x + 1, x}, cy[4] = {y, y, y + 1, y + 1};
            const uint32_t edges[4] = {2 * (y * dimsX + x), 2 * (y * dimsX + x + 1) + 1,
                                       2 * ((y + 1) * dimsX + x), 2 * (y * dimsX + x) + 1};
            bool w[4];
            for (uint32_t k = 0; k < 4; ++k)
                w[k] = wet(cx[k], cy[k]);
            std::vector<uint32_t> crossed;
            // Going round the corners ends where it began, so the number of changes is 0, 2 or 4.
            for (uint32_t k = 0; k < 4; ++k)
                if (w[k] != w[(k + 1) % 4])
                    crossed.push_back(k);
            // Two crossings make one segment; four (a saddle) pair each with its neighbour.
            std::vector<Segment> segments;
            if (crossed.size() == 2)
                segments.push_back({edges[crossed[0]], edges[crossed[1]]});
            else if (crossed.size() == 4)
                segments = {{edges[0], edges[1]}, {edges[2], edges[3]}};
            for (Segment s : segments) {
                const Vector2 a = crossing(s.from), b = crossing(s.to);
                // The water goes on the left: weigh every corner's side by wet or dry.
                float side = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    const Vector2 c = world(float(cx[k]), float(cy[k]));
                    // A positive cross product puts the corner left of the line from a to b. Wet
                    // on the left or dry on the right counts +1, the opposite -1. One wet corner
                    // on the right with three dry ones on the left gives -4, and the segment is
                    // turned round.
                    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                    side += (w[k] ? 1.0f : -1.0f) * (cross > 0 ? 1.0f : cross < 0 ? -1.0f : 0.0f);
                }
                if (side < 0)
                    std::swap(s.from, s.to);
                next[s.from] = s.to;
                prev[s.to] = s.from;
            }
        }
    std::vector<MapWriterShoreChain> chains;
    std::unordered_set<uint32_t> used;
    auto walk = [&](uint32_t start) {
        std::vector<uint32_t> edges = {start};
        used.insert(start);
        bool loop = false;
        for (auto it = next.find(start); it != next.end(); it = next.find(it->second)) {
            if (it->second == start) {
                loop = true;
                break;
            }
            // The chain has run into an edge already taken; stopping here keeps the walk finite.
            if (!used.insert(it->second).second)
                break;
            edges.push_back(it->second);
        }
        // The length is counted before thinning. The edges stay marked as used, so a short chain
        // is not walked again.
        if (edges.size() < minPoints)
            return;
        MapWriterShoreChain chain;
        chain.loop = loop;
        for (size_t i = 0; i < edges.size(); i += step)
            chain.points.push_back(crossing(edges[i]));
        // An open chain keeps its true end: 8 crossings with step 3 give 0, 3 and 6, and 7 is
        // added because 7 % 3 is 1.
        if (!loop && (edges.size() - 1) % step)
            chain.points.push_back(crossing(edges.back()));
        // Thinning can leave a single point, which makes no line.
        if (chain.points.size() >= 2)
            chains.push_back(std::move(chain));
    };
    // Open chains start where nothing leads in; what is left are loops.
    std::vector<uint32_t> starts;
    for (const auto& [from, to] : next)
        if (!prev.count(from))
            starts.push_back(from);
    // The hash map's order is unspecified; sorting gives the same chains in the same order for the
    // same heights.
    std::sort(starts.begin(), starts.end());
    for (uint32_t start : starts)
        walk(start);
    std::vector<uint32_t> rest;
    for (const auto& [from, to] : next)
        rest.push_back(from);
    std::sort(rest.begin(), rest.end());
    for (uint32_t start : rest)
        if (!used.count(start))
            walk(start);
    return chains;
}

void MapWriterAddWater(CMapWriter* writer, const MapWriterWater& water, const float* heights,
                       uint32_t dimsX, uint32_t dimsY, const RectF& rect) {
    TArray<uint8_t> body;
    MapWriterWaterBody(water.highQuality, &body);
    writer->AddChunk(MAP_CHUNK_WATER, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    if (!water.noise.empty())
        writer->AddDependencies(MAP_CHUNK_WATER, water.noise);
    if (water.foam.empty())
        return;
    // Every third crossing is kept, and lines of fewer than 6 crossings are dropped.
    std::vector<MapWriterShoreChain> chains =
        MapWriterTraceShores(heights, dimsX, dimsY, rect, water.surfaceZ, 3, 6);
    for (MapWriterShoreChain& chain : chains) {
        chain.depth = 0;
        chain.alpha = 0.8f;
        chain.frequency = 0.2f;
        // Index 0 is the foam name, the single entry in the Shore chunk's dependencies below.
        chain.texture = 0;
    }
    body.SetCountLower(0);
    MapWriterShoreBody(chains, &body);
    writer->AddChunk(MAP_CHUNK_SHORE, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    writer->AddDependencies(MAP_CHUNK_SHORE, {water.foam});
}
