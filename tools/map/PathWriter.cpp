// Every integer and float little-endian, no padding; each Bloated record a tag byte and a u32
// length of what follows it, except the seed points' record, whose length field states twice its
// data as the stored form has it.
#include "tools/map/PathWriter.h"

#include <cstring>

namespace pathwriter {
namespace {

// An append-only byte buffer with a stack of open records. Wider values pass through U8 lowest
// byte first, so the host's byte order never matters. Begin and End must pair, as End takes the
// innermost open record without checking that there is one.
class Out {
public:
    void U8(uint32_t v) { m_bytes.push_back(uint8_t(v)); }
    // Keeps the low 16 bits: a count of 65536 goes out as 0.
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Points(const std::vector<Point>& points) {
        for (const Point& point : points) {
            F32(point.x);
            F32(point.y);
        }
    }
    // A record whose length End patches (records nest); `extra` adds to the stated length.
    void Begin(uint8_t tag) {
        // Taken before the tag is written, so the place is the tag's offset, while m_open below
        // gets the length field's.
        m_places.push_back({tag, uint32_t(m_bytes.size())});
        U8(tag);
        m_open.push_back(m_bytes.size());
        U32(0);
    }
    void End(uint32_t extra = 0) {
        size_t open = m_open.back();
        m_open.pop_back();
        // The length field's own 4 bytes are left out. `extra` changes only the stated number, and
        // an enclosing record still measures the bytes really written.
        uint32_t length = uint32_t(m_bytes.size() - open - 4) + extra;
        for (int i = 0; i < 4; ++i)
            m_bytes[open + i] = uint8_t(length >> (8 * i));
    }
    std::vector<uint8_t> m_bytes;
    std::vector<RecordPlace> m_places;

private:
    // Offsets rather than pointers, since m_bytes may move as it grows.
    std::vector<size_t> m_open;
};

void WriteMap(Out& out, const Map& map) {
    out.Begin(0);
    // The reference count comes last here, although the references' record (10) is written before
    // the portals' (9).
    for (size_t count :
         {map.seeds.size(), map.vertices.size(), map.trapezoids.size(), map.xNodes.size(),
          map.yNodes.size(), map.sinks.size(), map.portals.size(), map.refs.size()})
        out.U32(uint32_t(count));
    out.End();
    out.Begin(11);
    out.Points(map.seeds);
    // A point takes 8 bytes: three seeds fill 24 bytes and the field states 48.
    out.End(uint32_t(8 * map.seeds.size()));
    out.Begin(1);
    out.Points(map.vertices);
    out.End();
    out.Begin(2);
    // 44 bytes each: four u32 neighbours, two u16 portals and six floats.
    for (const Trapezoid& t : map.trapezoids) {
        for (uint32_t index : {t.above[0], t.above[1], t.below[0], t.below[1]})
            out.U32(index);
        out.U16(t.portalLeft);
        out.U16(t.portalRight);
        for (float v : {t.yHigh, t.yLow, t.upperLeftX, t.upperRightX, t.lowerLeftX, t.lowerRightX})
            out.F32(v);
    }
    out.End();
    out.Begin(3);
    out.U8(map.rootType);
    out.End();
    out.Begin(4);
    for (const XNode& node : map.xNodes) {
        for (uint32_t v : {node.firstVertex, node.secondVertex, node.firstChild, node.secondChild})
            out.U32(v);
    }
    out.End();
    out.Begin(5);
    for (const YNode& node : map.yNodes) {
        for (uint32_t v : {node.vertex, node.above, node.below})
            out.U32(v);
    }
    out.End();
    out.Begin(6);
    for (uint32_t v : map.sinks)
        out.U32(v);
    out.End();
    out.Begin(10);
    for (uint32_t v : map.refs)
        out.U32(v);
    out.End();
    out.Begin(9);
    for (const Portal& portal : map.portals) {
        for (uint32_t v : {portal.refCount, portal.firstRef, portal.otherMap, portal.pairingId})
            out.U16(v);
        out.U8(portal.sides);
    }
    out.End();
}

// Serves both WriteBloated and BloatedRecords, so the offsets of one always fit the bytes of the
// other for equal data.
Out Write(const Bloated& data) {
    Out out;
    out.U32(data.signature);
    out.U32(data.version);
    out.U32(data.sequence);
    out.Begin(7);
    out.U16(uint32_t(data.startPoints.size()));
    out.Points(data.startPoints);
    out.End();
    // Stays open across all maps, so their records nest in it and its length is patched last.
    out.Begin(8);
    out.U32(uint32_t(data.maps.size()));
    for (const Map& map : data.maps)
        WriteMap(out, map);
    out.End();
    out.Begin(12);
    out.U16(uint32_t(data.props.size()));
    for (uint16_t prop : data.props)
        out.U16(prop);
    out.End();
    out.Begin(13);
    out.U16(data.columns);
    out.U16(data.rows);
    // The obstacle count stands before the cells, which have no count of their own: a well-formed
    // body needs columns x rows of them.
    out.U16(uint32_t(data.obstacles.size()));
    for (const Cell& cell : data.cells) {
        out.U8(cell.count);
        out.U16(cell.first);
    }
    for (const Obstacle& obstacle : data.obstacles) {
        out.F32(obstacle.x);
        out.F32(obstacle.y);
        out.F32(obstacle.radius);
    }
    out.End();
    out.Begin(14);
    out.U32(data.checksum);
    out.U8(data.mismatch);
    out.End();
    // The closing record is empty: its tag and a zero length, 5 bytes.
    out.Begin(255);
    out.End();
    return out;
}

}   // namespace

// Corners are not sorted: the caller passes y0 as the lower and y1 as the higher edge.
Trapezoid Rectangle(float x0, float y0, float x1, float y1) {
    Trapezoid t;
    t.yHigh = y1;
    t.yLow = y0;
    t.upperLeftX = t.lowerLeftX = x0;
    t.upperRightX = t.lowerRightX = x1;
    return t;
}

Map SquareMap(float x0, float y0, float x1, float y1, uint16_t portalLeft) {
    Map map;
    Trapezoid t = Rectangle(x0, y0, x1, y1);
    t.portalLeft = portalLeft;
    map.trapezoids.push_back(t);
    // With a sink as root no X or Y nodes are needed; sink 0 names the only trapezoid.
    map.sinks.push_back(0);
    map.rootType = 2;
    return map;
}

std::vector<uint8_t> WriteBloated(const Bloated& data) {
    return Write(data).m_bytes;
}

std::vector<RecordPlace> BloatedRecords(const Bloated& data) {
    return Write(data).m_places;
}

std::vector<uint8_t> WriteStripped(const Stripped& data) {
    // Tags go out through U8 instead of Begin, as Stripped records carry no length. The version is
    // one byte here, not four, so two start points make 19 + 2 x 8 = 35 bytes.
    Out out;
    out.U32(data.signature);
    out.U8(data.version);
    out.U32(data.sequence);
    out.U8(7);
    out.U16(uint32_t(data.startPoints.size()));
    out.Points(data.startPoints);
    out.U8(14);
    out.U32(data.checksum);
    // Stands where the Bloated form has its mismatch byte.
    out.U8(0);
    out.U8(255);
    return out.m_bytes;
}

}   // namespace pathwriter
