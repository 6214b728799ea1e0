// The box quadtree and the right-triangle tree every chunk is meshed through. Box tables first,
// then the boxes' level loops, then the triangle tables (whose path pairs name boxes).
#include <algorithm>
#include <map>
#include <vector>

#include "engine/map/terrain/TrnDxt.h"
#include "engine/map/terrain/TrnInt.h"

// Filled by TrnTablesBuild1, 2 and 3. The second reads the box positions written by the first, so
// that order has to hold.
TrnTables g_trn;

// Each pair names the two sides that meet in one corner: top left, top right, bottom left, bottom
// right. This is the order of a box's children, with x in bit 0 and y in bit 1.
const uint8_t g_trnEdgeCode[4][2] = {
    {EDGE_LEFT, EDGE_TOP},
    {EDGE_TOP, EDGE_RIGHT},
    {EDGE_BOTTOM, EDGE_LEFT},
    {EDGE_RIGHT, EDGE_BOTTOM},
};

// The numbers match the side index of boxOnEdge, boxEdgeMask and boxAcross.
uint32_t TrnEdgeSide(uint32_t edge) {
    switch (edge) {
        case EDGE_LEFT:
            return 0;
        case EDGE_RIGHT:
            return 1;
        case EDGE_TOP:
            return 2;
        case EDGE_BOTTOM:
            return 3;
        default:
            ASSERT_NO_CASE(edge);
    }
}

// Levels start at boxes 0, 1, 5, 21 and so on, each at four times the last start plus one. Box 7
// passes 1 and 5 but not 21, so its level is 2.
static uint32_t TrnBoxLevel(uint32_t box) {
    uint32_t level = 0;
    for (uint32_t first = 0; box >= first * 4 + 1; first = first * 4 + 1)
        ++level;
    return level;
}

// The box of a level at a cell position inside it.
static uint32_t TrnBoxAt(uint32_t level, uint32_t x, uint32_t y) {
    // Goes down from the root, taking one bit of y and x per level, the highest first. At level 2,
    // cell (20, 5) goes to box 2 and then to 4 * 2 + 1 + 0 = 9.
    uint32_t box = 0;
    for (uint32_t l = 0; l < level; ++l) {
        uint32_t shift = CHUNK_SIZE_LOG2 - 1 - l;
        box = 4 * box + 1 + (((y >> shift) & 1) << 1 | ((x >> shift) & 1));
    }
    return box;
}

// Interleaves the bits, x in the even places and y in the odd ones: (3, 1) gives 7. Cells of one
// quadtree box thus get consecutive codes.
static uint32_t TrnMorton(uint32_t x, uint32_t y) {
    uint32_t code = 0;
    for (uint32_t bit = 0; bit < CHUNK_SIZE_LOG2; ++bit)
        code |= ((x >> bit) & 1) << (2 * bit) | ((y >> bit) & 1) << (2 * bit + 1);
    return code;
}

void TrnTablesBuild1() {
    TrnTables& t = g_trn;
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        uint32_t level = TrnBoxLevel(b);
        uint32_t s = CHUNK_SIZE >> level;
        TrnCell pos{0, 0};
        if (b) {
            uint32_t k = TrnChildPos(b);
            // A parent's number is always lower than its child's, so its position is already
            // filled in.
            TrnCell parent = t.boxPos[(b - 1) / 4];
            pos = {parent.x + (k & 1) * s, parent.y + (k >> 1) * s};
        }
        t.boxSize[b] = uint8_t(s);
        t.boxPos[b] = pos;
        bool on[DIRECTIONS] = {pos.x == 0, pos.x + s == CHUNK_SIZE, pos.y == 0,
                               pos.y + s == CHUNK_SIZE};
        t.boxEdgeMask[b] = 0;
        for (uint32_t side = 0; side < DIRECTIONS; ++side) {
            t.boxOnEdge[side][b] = on[side];
            t.boxEdgeMask[b] |= uint8_t(on[side] << side);
        }
        // The mask wraps a step over the chunk's edge to the opposite side, which is the matching
        // box of the neighbouring chunk. For a box of size 8 at x = 0, (0 - 8) & 31 is 24.
        const uint32_t m = CHUNK_SIZE - 1;
        t.boxAcross[0][b] = uint16_t(TrnBoxAt(level, (pos.x - s) & m, pos.y));
        t.boxAcross[1][b] = uint16_t(TrnBoxAt(level, (pos.x + s) & m, pos.y));
        t.boxAcross[2][b] = uint16_t(TrnBoxAt(level, pos.x, (pos.y - s) & m));
        t.boxAcross[3][b] = uint16_t(TrnBoxAt(level, pos.x, (pos.y + s) & m));
        t.boxBitOffset[b] = uint16_t(4 * TrnMorton(pos.x, pos.y));
    }
}

// Each level's boxes form a closed loop of side-sharing boxes; the next level replaces every box
// by its four children, entered next to the box before and left next to the box after.
void TrnTablesBuild2() {
    TrnTables& t = g_trn;
    t.boxFirstChild[0] = 0;
    t.boxNext[0] = 0;
    // The first loop runs clockwise: top left, top right, bottom right, bottom left.
    std::vector<uint16_t> loop = {1, 2, 4, 3};
    for (;;) {
        size_t n = loop.size();
        for (size_t i = 0; i < n; ++i)
            t.boxNext[loop[i]] = loop[(i + 1) % n];
        // A level's boxes are numbered together, so testing one of them is enough. The last level
        // has its boxNext links by now but gets no first child.
        if (loop[0] >= TRN_SPLIT_BOXES)
            break;
        std::vector<uint16_t> next;
        next.reserve(n * 4);
        for (size_t i = 0; i < n; ++i) {
            TrnCell prev = t.boxPos[loop[(i + n - 1) % n]], box = t.boxPos[loop[i]],
                    after = t.boxPos[loop[(i + 1) % n]];
            // Moving down or left into a box crosses its top or right side, and the top-right
            // child touches both. Likewise the bottom-left child serves moves up or right. Box 1
            // is entered upwards from 3 and left rightwards to 2, so its children run 2, 0, 1, 3:
            // boxes 7, 5, 6, 8. Box 2 then starts at 11, which borders on 8.
            bool enteredDownOrLeft = box.y > prev.y || box.x < prev.x;
            bool leavesUpOrLeft = after.y < box.y || after.x < box.x;
            static const uint8_t s_orders[4][4] = {
                {1, 0, 2, 3},   // from the top-right child, out down or right
                {1, 3, 2, 0},   // from the top-right child, out up or left
                {2, 0, 1, 3},   // from the bottom-left child, out down or right
                {2, 3, 1, 0},   // from the bottom-left child, out up or left
            };
            const uint8_t* order = s_orders[(enteredDownOrLeft ? 0 : 2) + (leavesUpOrLeft ? 1 : 0)];
            // This is a child number from 0 to 3, not a box number.
            t.boxFirstChild[loop[i]] = order[0];
            for (uint32_t k = 0; k < 4; ++k)
                next.push_back(uint16_t(4 * loop[i] + 1 + order[k]));
        }
        loop.swap(next);
    }
}

// The two root triangles are 0 and 1, and the children of t are 2t + 2 and 2t + 3. Adding 2 makes
// each depth start at a power of two: triangle 5 gives 7, highest bit 2, depth 1.
static uint32_t TrnTriDepth(uint32_t tri) {
    return MathHighBitPos(tri + 2) - 1;
}

// Here a is the right-angled corner, and b and c end the long side. Codes 0 to 3 have a diagonal
// long side with a at the top left, bottom right, bottom left or top right. Codes 4 to 7 have a
// straight one with a to its right, below, to its left or above.
static uint8_t TrnOrient(TrnCell a, TrnCell b, TrnCell c) {
    int32_t dx = int32_t(b.x) - int32_t(c.x), dy = int32_t(b.y) - int32_t(c.y);
    if (dx && dy) {
        if ((dx < 0) != (dy < 0))
            return a.x + a.y < b.x + b.y ? 0 : 1;
        return int32_t(a.x - a.y) < int32_t(b.x - b.y) ? 2 : 3;
    }
    if (!dx)
        return a.x > b.x ? 4 : 6;
    return a.y > b.y ? 5 : 7;
}

void TrnTablesBuild3() {
    TrnTables& t = g_trn;
    constexpr uint32_t N = CHUNK_SIZE + 1;
    for (uint16_t& v : t.vertexOfGrid)
        v = 0xFFFF;
    uint32_t vertices = 0;
    // Gives a grid point its vertex number on first use and the same number later, so triangles
    // share vertices. The numbering therefore depends on the order of the calls below.
    auto number = [&](uint32_t x, uint32_t y) {
        uint16_t& v = t.vertexOfGrid[y * N + x];
        if (v == 0xFFFF) {
            v = uint16_t(vertices);
            t.vertexPos[vertices++] = {x, y};
        }
        return v;
    };
    uint16_t corners[4] = {number(0, CHUNK_SIZE), number(0, 0), number(CHUNK_SIZE, 0),
                           number(CHUNK_SIZE, CHUNK_SIZE)};
    t.triVerts[0][0] = corners[1], t.triVerts[0][1] = corners[2], t.triVerts[0][2] = corners[0];
    t.triVerts[1][0] = corners[3], t.triVerts[1][1] = corners[0], t.triVerts[1][2] = corners[2];
    // Splits each triangle at the middle of its long side. The midpoint becomes the right-angled
    // corner of both children, and each short side of the parent becomes a child's long side.
    // Parents come before their children, so their vertices are ready.
    for (uint32_t tri = 0; tri < TRN_SPLIT_TRIANGLES; ++tri) {
        const uint16_t* v = t.triVerts[tri];
        TrnCell b = t.vertexPos[v[1]], c = t.vertexPos[v[2]];
        uint16_t m = number((b.x + c.x) / 2, (b.y + c.y) / 2);
        uint16_t mca[3] = {m, v[2], v[0]}, mab[3] = {m, v[0], v[1]};
        // The child order swaps with every depth. Triangle 0 has an even depth, so its child 2
        // takes the side from c to a and child 3 the side from a to b.
        bool even = !(TrnTriDepth(tri) & 1);
        for (uint32_t i = 0; i < 3; ++i) {
            t.triVerts[2 * tri + 2][i] = even ? mca[i] : mab[i];
            t.triVerts[2 * tri + 3][i] = even ? mab[i] : mca[i];
        }
    }
    ASSERT(vertices == TRN_CHUNK_VERTICES);

    // Long sides by depth and segment; a side on the border pairs with its mirror image.
    std::map<uint64_t, std::vector<uint16_t>> sides;
    auto key = [](uint32_t depth, TrnCell p, TrnCell q) {
        // Coordinates go up to 32, so a row step of 64 keeps points distinct and the largest code,
        // 2080, fits in 16 bits. Sorting the ends lets both triangles on a side produce the same
        // key.
        uint32_t a = p.y * 64 + p.x, b = q.y * 64 + q.x;
        if (a > b)
            std::swap(a, b);
        return uint64_t(depth) << 32 | a << 16 | b;
    };
    for (uint32_t tri = 0; tri < TRN_TRIANGLES; ++tri) {
        const uint16_t* v = t.triVerts[tri];
        sides[key(TrnTriDepth(tri), t.vertexPos[v[1]], t.vertexPos[v[2]])].push_back(uint16_t(tri));
    }
    // Needs the finished map from the loop before, because the partner may have a higher number.
    for (uint32_t tri = 0; tri < TRN_TRIANGLES; ++tri) {
        const uint16_t* v = t.triVerts[tri];
        TrnCell a = t.vertexPos[v[0]], b = t.vertexPos[v[1]], c = t.vertexPos[v[2]];
        uint32_t depth = TrnTriDepth(tri);
        const std::vector<uint16_t>& same = sides[key(depth, b, c)];
        uint16_t base = 0xFFFF;
        for (uint16_t other : same)
            if (other != tri)
                base = other;
        // With no partner inside the chunk, the long side lies on the border. Triangle 2 has its
        // long side on x = 0; mirrored to x = 32 it finds triangle 4.
        if (base == 0xFFFF) {
            TrnCell mb = b, mc = c;
            if (b.x == c.x)
                mb.x = mc.x = CHUNK_SIZE - b.x;
            else
                mb.y = mc.y = CHUNK_SIZE - b.y;
            const std::vector<uint16_t>& mirror = sides[key(depth, mb, mc)];
            ASSERT(mirror.size() == 1);
            base = mirror[0];
        }
        t.triBase[tri] = base;
        auto onBorder = [](TrnCell p, TrnCell q) {
            return (p.x == q.x && (p.x == 0 || p.x == CHUNK_SIZE)) ||
                   (p.y == q.y && (p.y == 0 || p.y == CHUNK_SIZE));
        };
        t.triOnSide[tri] = onBorder(a, b) || onBorder(b, c) || onBorder(c, a);
        uint8_t orient = TrnOrient(a, b, c);
        t.triOrient[tri] = orient;
        if (orient < 4) {
            // For a diagonal long side the span is the length of a short side. If b lies straight
            // above or below a, the x distance is zero and c supplies it.
            uint32_t span = a.x > b.x ? a.x - b.x : b.x - a.x;
            if (!span)
                span = a.x > c.x ? a.x - c.x : c.x - a.x;
            t.triSpan[tri] = uint8_t(span);
            t.triCorner[tri] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})};
        } else {
            uint32_t span = b.x == c.x ? (b.y > c.y ? b.y - c.y : c.y - b.y)
                                       : (b.x > c.x ? b.x - c.x : c.x - b.x);
            t.triSpan[tri] = uint8_t(span);
            TrnCell corner{std::min(b.x, c.x), std::min(b.y, c.y)};
            // The square has the long side as one of its edges. With a to the left or above, it
            // extends that way, so the corner moves back by the span: triangle 4 has its long side
            // at x = 32 and span 32, so its corner is (0, 0).
            if (orient == 6)
                corner.x -= span;
            else if (orient == 7)
                corner.y -= span;
            t.triCorner[tri] = corner;
        }
    }
    // The two triangles with a diagonal long side whose square is a box cover that box.
    for (uint32_t tri = 0; tri < TRN_TRIANGLES; ++tri) {
        uint8_t orient = t.triOrient[tri];
        if (orient >= 4)
            continue;
        // A span of 32 gives level 0, a span of 16 level 1.
        uint32_t level = CHUNK_SIZE_LOG2 - MathHighBitPos(t.triSpan[tri]);
        uint32_t box = TrnBoxAt(level, t.triCorner[tri].x, t.triCorner[tri].y);
        // Of the codes 0 and 1, or 2 and 3, that share a diagonal, the even one goes first: box 0
        // gets triangles 0 and 1.
        if (orient & 1)
            t.pathTable[box].second = uint16_t(tri);
        else
            t.pathTable[box].first = uint16_t(tri);
    }
    TrnDxtFitTablesInit();
}
