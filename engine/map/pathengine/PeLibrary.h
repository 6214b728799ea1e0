// engine/map/pathengine/PeLibrary.h: the interfaces of the outside path-finding library as the
// adapter calls them. Each is an abstract class whose virtual operations stand in the library's
// slot order, the virtual destructor first; slots the adapter never calls are kept as placeholders
// so that the later ones keep their positions. A library built against this header implements
// them. Nothing that comes back through them is trusted: counts, arrays, lines and heights are
// checked by the adapter before use.
#pragma once
#include <cstdint>

// Integer world coordinates and the library's cell; a cell of PE_CELL_NONE means no position.
struct PePosition {
    int32_t x, y, cell;
};

constexpr int32_t PE_CELL_NONE = -1;

// The library's factory, its export of ordinal PE_FACTORY_ORDINAL.
class IPeErrorHandler;
class IPeRoot;
extern "C" using FPeFactory = IPeRoot * (*)(IPeErrorHandler * handler);
constexpr uint16_t PE_FACTORY_ORDINAL = 1;

#define PE_UNUSED_SLOT(n) \
    virtual void UnusedSlot##n() {}

// What the library calls back with the errors it meets.
class IPeErrorHandler {
public:
    virtual ~IPeErrorHandler() = default;
    // 1: returns 0 to go on.
    virtual int Report(const char* type, const char* description, const void* attributes) = 0;
};

// An agent shape made by the root; the library keeps it until it unloads.
class IPeShape {
public:
    virtual ~IPeShape() = default;
};

class IPeCollisionInfo {
public:
    virtual ~IPeCollisionInfo() = default;
    PE_UNUSED_SLOT(1)
    // 2: the line run into, {x0, y0, x1, y1}.
    virtual void GetCollidingLine(int32_t line[4]) const = 0;
};

class IPePath {
public:
    virtual ~IPePath() = default;
    PE_UNUSED_SLOT(1)
    // 2
    virtual int32_t Size() const = 0;
    PE_UNUSED_SLOT(3)
    PE_UNUSED_SLOT(4)
    // 5: Size() positions from the start to the goal.
    virtual const PePosition* GetPositions() const = 0;
};

class IPeMesh {
public:
    virtual ~IPeMesh() = default;
    PE_UNUSED_SLOT(1)
    PE_UNUSED_SLOT(2)
    PE_UNUSED_SLOT(3)
    PE_UNUSED_SLOT(4)
    PE_UNUSED_SLOT(5)
    PE_UNUSED_SLOT(6)
    PE_UNUSED_SLOT(7)
    PE_UNUSED_SLOT(8)
    PE_UNUSED_SLOT(9)
    PE_UNUSED_SLOT(10)
    PE_UNUSED_SLOT(11)
    PE_UNUSED_SLOT(12)
    PE_UNUSED_SLOT(13)
    PE_UNUSED_SLOT(14)
    PE_UNUSED_SLOT(15)
    PE_UNUSED_SLOT(16)
    PE_UNUSED_SLOT(17)
    // 18: the position nearest to {x, y} within query.cell units; cell PE_CELL_NONE when none.
    virtual PePosition PositionNear(const PePosition& query) const = 0;
    PE_UNUSED_SLOT(19)
    PE_UNUSED_SLOT(20)
    PE_UNUSED_SLOT(21)
    PE_UNUSED_SLOT(22)
    PE_UNUSED_SLOT(23)
    PE_UNUSED_SLOT(24)
    PE_UNUSED_SLOT(25)
    PE_UNUSED_SLOT(26)
    PE_UNUSED_SLOT(27)
    PE_UNUSED_SLOT(28)
    PE_UNUSED_SLOT(29)
    // 30: the ground's height at a position, upward positive.
    virtual float HeightAt(const PePosition& position) const = 0;
    PE_UNUSED_SLOT(31)
    PE_UNUSED_SLOT(32)
    PE_UNUSED_SLOT(33)
    PE_UNUSED_SLOT(34)
    PE_UNUSED_SLOT(35)
    PE_UNUSED_SLOT(36)
    PE_UNUSED_SLOT(37)
    PE_UNUSED_SLOT(38)
    PE_UNUSED_SLOT(39)
    PE_UNUSED_SLOT(40)
    PE_UNUSED_SLOT(41)
    PE_UNUSED_SLOT(42)
    PE_UNUSED_SLOT(43)
    // 44, 45: prepare the mesh for queries with this shape.
    virtual void PrepareCollision(IPeShape* shape, const char** options) = 0;
    virtual void PreparePathfind(IPeShape* shape, const char** options) = 0;
    PE_UNUSED_SLOT(46)
    PE_UNUSED_SLOT(47)
    PE_UNUSED_SLOT(48)
    PE_UNUSED_SLOT(49)
    PE_UNUSED_SLOT(50)
    PE_UNUSED_SLOT(51)
    PE_UNUSED_SLOT(52)
    PE_UNUSED_SLOT(53)
    PE_UNUSED_SLOT(54)
    PE_UNUSED_SLOT(55)
    PE_UNUSED_SLOT(56)
    PE_UNUSED_SLOT(57)
    PE_UNUSED_SLOT(58)
    PE_UNUSED_SLOT(59)
    PE_UNUSED_SLOT(60)
    PE_UNUSED_SLOT(61)
    PE_UNUSED_SLOT(62)
    // 63: the first collision of the shape moving from `from` to (toX, toY), or null.
    virtual IPeCollisionInfo* FirstCollision(IPeShape* shape, const void* context,
                                             const PePosition& from, int32_t toX, int32_t toY,
                                             int32_t* cell) const = 0;
    PE_UNUSED_SLOT(64)
    PE_UNUSED_SLOT(65)
    // 66: the shortest path of the shape, or null.
    virtual IPePath* FindShortestPath(IPeShape* shape, const void* context, const PePosition& start,
                                      const PePosition& goal) const = 0;
};

class IPeRoot {
public:
    virtual ~IPeRoot() = default;
    PE_UNUSED_SLOT(1)
    PE_UNUSED_SLOT(2)
    PE_UNUSED_SLOT(3)
    PE_UNUSED_SLOT(4)
    PE_UNUSED_SLOT(5)
    PE_UNUSED_SLOT(6)
    PE_UNUSED_SLOT(7)
    // 8: a convex shape of vertexCount points {x, y}.
    virtual IPeShape* NewShape(int32_t vertexCount, const int32_t* coordinates) = 0;
    // 9: a mesh from its stored form, or null.
    virtual IPeMesh* LoadMesh(const char* format, const char* data, uint32_t bytes,
                              const char** options) = 0;
    PE_UNUSED_SLOT(10)
    PE_UNUSED_SLOT(11)
    PE_UNUSED_SLOT(12)
    PE_UNUSED_SLOT(13)
    PE_UNUSED_SLOT(14)
    PE_UNUSED_SLOT(15)
    PE_UNUSED_SLOT(16)
    PE_UNUSED_SLOT(17)
    // 18: frees the meshes and what came from them; shapes stay the library's until it unloads.
    virtual void ReleaseMeshes() = 0;
};

#undef PE_UNUSED_SLOT
