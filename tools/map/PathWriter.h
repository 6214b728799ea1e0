// tools/map/PathWriter.h: writes the Path chunk's Stripped and Bloated bodies from tables made in
// code, for the tests and the fuzz seeds. It writes exactly what it is given, damaged tables too:
// counts come from the tables' sizes and indices are stored as they stand. Any thread.
#pragma once
#include <cstdint>
#include <vector>

namespace pathwriter {

constexpr uint32_t SIGNATURE = 0xEEFE704C;
constexpr uint32_t VERSION = 12;
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint16_t NO_PORTAL = 0xFFFF;
constexpr uint32_t X = 0, Y = 0x40000000, SINK = 0x80000000;   // node reference bases

struct Point {
    float x, y;
};

struct Trapezoid {
    uint32_t above[2] = {NONE, NONE};
    uint32_t below[2] = {NONE, NONE};
    uint16_t portalLeft = NO_PORTAL;
    uint16_t portalRight = NO_PORTAL;
    float yHigh, yLow, upperLeftX, upperRightX, lowerLeftX, lowerRightX;
};

struct XNode {
    uint32_t firstVertex, secondVertex, firstChild, secondChild;
};

struct YNode {
    uint32_t vertex, above, below;
};

struct Portal {
    uint16_t refCount, firstRef, otherMap, pairingId;
    uint8_t sides;
};

struct Map {
    std::vector<Point> seeds;
    std::vector<Point> vertices;
    std::vector<Trapezoid> trapezoids;
    uint8_t rootType = 2;   // 0 X, 1 Y, 2 sink
    std::vector<XNode> xNodes;
    std::vector<YNode> yNodes;
    std::vector<uint32_t> sinks;   // trapezoid indices
    std::vector<uint32_t> refs;    // trapezoid indices
    std::vector<Portal> portals;
};

struct Cell {
    uint8_t count;
    uint16_t first;
};

struct Obstacle {
    float x, y, radius;
};

struct Bloated {
    uint32_t signature = SIGNATURE;
    uint32_t version = VERSION;
    uint32_t sequence = 1;
    std::vector<Point> startPoints;
    std::vector<Map> maps;
    std::vector<uint16_t> props;   // entry 0 unused
    uint16_t columns = 0, rows = 0;
    std::vector<Cell> cells;
    std::vector<Obstacle> obstacles;
    uint32_t checksum = 0;
    uint8_t mismatch = 0;
};

struct Stripped {
    uint32_t signature = SIGNATURE;
    uint8_t version = VERSION;
    uint32_t sequence = 1;
    std::vector<Point> startPoints;
    uint32_t checksum = 0;
};

// A rectangle over [x0, x1] x [y0, y1] with no neighbours and walls on both sides.
Trapezoid Rectangle(float x0, float y0, float x1, float y1);

// One square trapezoid over [x0, x1] x [y0, y1] under a sink root; `portal` on its left side.
Map SquareMap(float x0, float y0, float x1, float y1, uint16_t portalLeft = NO_PORTAL);

std::vector<uint8_t> WriteBloated(const Bloated& data);
std::vector<uint8_t> WriteStripped(const Stripped& data);

// Where each record of a Bloated body starts: its tag's offset, in the order written.
struct RecordPlace {
    uint8_t tag;
    uint32_t offset;
};
std::vector<RecordPlace> BloatedRecords(const Bloated& data);

}   // namespace pathwriter
