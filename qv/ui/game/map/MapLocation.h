// qv/ui/game/map/MapLocation.h: the world map's location labels and their tags. A label stands
// for one map at its place on the world map: the map's name over its tag. The tag is a stack of
// images chosen from the map's kind, its world, the player's progress there, the faction and
// alliance that hold it, the mouse over it, and whether it should catch the eye by pulsing. The
// tags share 58 image lists built from the art when the first tag is made. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    // Out: u32* the label's or tag's map id.
    LOCATION_MSG_GET_MAP = FRAME_MSG_EX,
    // Payload: const u32* mode: 0 shows the name, 1 hides it and gives the tag its other look.
    LOCATION_MSG_SET_MODE = FRAME_MSG_EX + 1,
    // To the parent: a click on the tag; a double click.
    LOCATION_NOTIFY_CLICK = 6,
    LOCATION_NOTIFY_DOUBLE_CLICK = 7,
};

constexpr uint32_t LOCATION_IMAGE_LISTS = 58;

// One location image list's art: its archive file, the size the list reads it at, and its images
// (the normal one at index 0, the mouse-over one at 1, where there are two).
struct LocationArt {
    uint32_t file;
    uint32_t artWidth, artHeight;
    uint32_t imageWidth, imageHeight;
    uint32_t imageCount;
};

// The lists' rows: an art file, whether it holds one image, the list's format and texture
// operation, and its geometry (art and image sizes, images, margins, anchor).
struct LocationGeometry {
    uint32_t artW, artH, imageW, imageH, count;
    uint32_t marginL, marginT, marginR, marginB;
    uint32_t anchorX, anchorY;
};

struct LocationListRow {
    uint32_t file;
    uint32_t oneImage;
    uint32_t format, texOp;
    uint32_t geometry;
};

inline constexpr LocationGeometry s_locationGeometries[] = {
    {256, 128, 128, 128, 2, 40, 27, 40, 27, 64, 64},
    {128, 64, 64, 64, 2, 8, 2, 8, 2, 30, 40},
    {128, 128, 32, 32, 16, 2, 0, 2, 0, 16, 2},
    {64, 32, 32, 32, 2, 3, 2, 3, 2, 15, 20},
    {256, 128, 128, 128, 2, 15, 23, 23, 15, 64, 64},
    {128, 64, 64, 64, 2, 10, 10, 10, 10, 32, 32},
    {128, 64, 64, 64, 2, 16, 13, 16, 13, 32, 32},
    {256, 128, 128, 128, 2, 30, 30, 30, 30, 64, 64},
    {256, 128, 128, 128, 2, 28, 22, 28, 22, 64, 64},
    {128, 64, 64, 64, 2, 7, 2, 7, 2, 32, 32},
    {256, 128, 128, 128, 2, 21, 21, 21, 21, 64, 64},
    {256, 128, 128, 128, 2, 23, 16, 23, 16, 64, 64},
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},
    {256, 128, 128, 128, 2, 17, 17, 17, 17, 64, 64},
    {128, 64, 64, 64, 2, 8, 8, 8, 8, 32, 32},
    {256, 128, 128, 128, 2, 36, 36, 36, 36, 64, 64},
    {256, 128, 128, 128, 2, 20, 20, 20, 20, 64, 64},
    {128, 64, 64, 64, 2, 0, 0, 0, 0, 32, 32},
    {64, 32, 32, 32, 2, 0, 0, 0, 0, 16, 16},
    {128, 64, 64, 64, 2, 16, 9, 16, 9, 32, 32},
    {128, 64, 64, 64, 2, 12, 12, 12, 12, 32, 32},
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},
    {256, 128, 256, 64, 2, 0, 0, 0, 0, 128, 56},
};

inline constexpr LocationListRow s_locationListRows[LOCATION_IMAGE_LISTS] = {
    {55410, 0, 17, 7, 1},   {79517, 0, 17, 7, 2},   {79518, 0, 21, 4, 2},   {164508, 0, 17, 7, 4},
    {164510, 0, 19, 7, 5},  {164512, 0, 17, 7, 0},  {337393, 0, 17, 7, 1},  {175139, 0, 17, 7, 0},
    {175141, 1, 21, 4, 0},  {175143, 1, 17, 7, 0},  {175145, 1, 17, 7, 0},  {175147, 0, 17, 7, 1},
    {175149, 0, 17, 7, 3},  {175151, 0, 17, 7, 1},  {175153, 0, 19, 7, 6},  {175155, 0, 19, 7, 8},
    {175157, 0, 19, 7, 7},  {175159, 1, 19, 4, 7},  {175161, 1, 19, 7, 7},  {175163, 1, 19, 7, 7},
    {175165, 1, 19, 7, 7},  {175167, 0, 19, 7, 8},  {175169, 0, 19, 7, 9},  {175171, 0, 19, 7, 7},
    {265592, 1, 21, 4, 12}, {265594, 1, 19, 7, 13}, {265596, 0, 19, 4, 13}, {265594, 1, 19, 7, 14},
    {265596, 0, 19, 4, 14}, {229446, 0, 19, 7, 11}, {229448, 0, 19, 7, 12}, {229452, 1, 19, 7, 12},
    {229454, 1, 19, 7, 12}, {229456, 1, 19, 7, 12}, {229458, 0, 19, 7, 12}, {205483, 0, 19, 7, 15},
    {205485, 0, 19, 7, 16}, {275558, 0, 19, 7, 10}, {229462, 0, 19, 7, 11}, {229464, 0, 19, 7, 12},
    {229468, 1, 19, 7, 12}, {229470, 1, 19, 7, 12}, {229472, 1, 19, 7, 12}, {205487, 0, 19, 7, 15},
    {205489, 0, 19, 7, 16}, {329775, 0, 0, 7, 17},  {329775, 0, 0, 7, 18},  {329777, 0, 0, 7, 19},
    {329776, 0, 0, 7, 20},  {284001, 0, 19, 7, 22}, {284003, 0, 19, 7, 21}, {284005, 1, 21, 4, 21},
    {284007, 1, 19, 7, 21}, {284009, 1, 19, 7, 21}, {284011, 1, 19, 7, 21}, {284013, 0, 19, 7, 21},
    {329779, 0, 0, 7, 19},  {329778, 0, 0, 7, 20},
};

// A list's art as the list reads it: a one-image list reads its file at the image's size.
constexpr LocationArt LocationGetArt(uint32_t list) {
    const LocationListRow& row = s_locationListRows[list];
    const LocationGeometry& g = s_locationGeometries[row.geometry];
    if (row.oneImage)
        return {row.file, g.imageW, g.imageH, g.imageW, g.imageH, 1};
    return {row.file, g.artW, g.artH, g.imageW, g.imageH, g.count};
}

// Create parameter: the map id (uintptr_t in the pointer).
uint32_t LocationLabelProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t LocationTagProc(const FrameMsgHdr* hdr, void* payload, void* out);
