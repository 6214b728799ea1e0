// tools/map/MapSmallWriter.h: the bodies of the map's CubeMap and Occluders chunks, cube images
// of solid faces in the DDS form the client reads, and what a generated map carries of both.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

class CMapWriter;

struct MapWriterCubeSample {
    Vector3 position;
    uint32_t flags;               // bit 0: the map hands this cube out
    std::vector<uint8_t> image;   // as stored: a DDS cube, or anything for a broken one
};

struct MapWriterOccluder {
    uint32_t id;
    std::vector<Vector3> points;   // the client draws with those of four points
};

// A DDS cube of size x size ARGB texels a face, one level, each face one colour (0xAARRGGBB) in
// the order +x, -x, +y, -y, +z, -z.
std::vector<uint8_t> MapWriterCubeDds(uint32_t size, const uint32_t faceColors[6]);
void MapWriterCubeMapBody(const std::vector<MapWriterCubeSample>& samples, TArray<uint8_t>* out);
void MapWriterOccludersBody(const std::vector<MapWriterOccluder>& occluders, TArray<uint8_t>* out);

// A generated map's cube samples (a sky-blue cube high over the first start point, handed out,
// and a warm one low at the map's centre) and the four walls of a hut beside the first start
// point as occluders; ground(x, y) gives the ground's z there.
using FMapWriterGround = float (*)(float x, float y, const void* data);
void MapWriterAddCubeMapAndOccluders(CMapWriter* writer, const Vector2& hut,
                                     FMapWriterGround ground, const void* groundData);
