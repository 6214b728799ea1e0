// tools/model/ModelGround.h: the realm's ground cover, generated in code: a tuft of grass and a
// flower as cluster models (one mesh of crossed quads, one layered material of one layer that
// draws both faces, light-mapped like the ground), and their textures. The meshes carry unit
// normals at their tips and zero normals at their roots: the ground cover's wind program sways
// each vertex by the squared length of its normal. Not part of the client. Any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/ModelWriter.h"

MdwModel ModelGroundGrass(const std::u16string& textureName);
MdwModel ModelGroundFlower(const std::u16string& textureName);

// The textures: MODEL_GROUND_TEXTURE_SIZE squared ARGB pixels, row by row from the top, clear
// where nothing grows (keep them in a format with an alpha channel).
constexpr uint32_t MODEL_GROUND_TEXTURE_SIZE = 32;
std::vector<uint32_t> ModelGroundGrassTexture();
std::vector<uint32_t> ModelGroundFlowerTexture();
