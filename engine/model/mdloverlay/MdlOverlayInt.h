// engine/model/mdloverlay/MdlOverlayInt.h: the geometry of overlay models, made from a model
// file's collision data (MdlOverlay.cpp). Main context thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/gr/GrGeo.h"
#include "engine/model/MdlLoad.h"

// Path point flags of the collision stream.
enum : uint8_t {
    MODEL_FLAG_COLLISION_SINGLE = 0x1,
    MODEL_FLAG_COLLISION_END = 0x2,
};

// Clips a convex polygon by a plane, keeping the side where a x + b y + c z + d > 0 and the points
// on it.
void MdlTexClipPolygon(std::vector<Vector3>* points, const Plane& plane);

struct MdlOverlayMesh {
    std::vector<float> vertices;   // floats per vertex by the format
    std::vector<uint16_t> indices;
};
// The faces of a convex hull: each plane's square clipped by the other planes, as fans of
// triangles; 32-byte vertices (position, the plane's normal, two zeros). Planes without a normal
// are left out.
void MdlTexBuildHullMesh(uint32_t planeCount, const Plane* planes, MdlOverlayMesh* out);
// The walls along the paths: out[0] of kind 0 points, out[1] of the others. A path whose last
// point lacks its end flag ends there.
void MdlTexBuildPathWalls(const MdlPathPoint* points, uint32_t count, MdlOverlayMesh out[2]);
// Flat quads along the paths: out[0] kind 0 segments, out[1] others, out[2] single points.
void MdlTexBuildFlatPaths(const MdlPathPoint* points, uint32_t count, MdlOverlayMesh out[3]);
// The flat view's colour by the count of a model's parts.
uint32_t MdlTexFlatViewColor(uint32_t parts);
// A geoset of the mesh (vertex format 1, or 261 for hulls); null when it is empty.
HGrGeoset MdlTexMeshGeoset(const MdlOverlayMesh& mesh, uint32_t format);
