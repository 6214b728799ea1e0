// fuzz/FuzzSoft9.h: the software device the shader targets run on (headless, one drawing
// thread, 16 x 16 with depth, fog and blending on, four small textures bound, constants filled),
// and the runs of a shader it made: the interpreter on eight vertices or pixels, then a draw
// read back. seed varies the inputs, which include infinities and NaN.
#pragma once
#include <cstdint>

#include "platform/d3d9/Soft9.h"

struct CFuzzDevice {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* back = nullptr;
    IDirect3DTexture9* textures[4] = {};
};

CFuzzDevice& FuzzSoft9Device();
void FuzzSoft9RunVertexShader(CFuzzDevice& fuzz, IDirect3DVertexShader9* shader, uint32_t seed);
void FuzzSoft9RunPixelShader(CFuzzDevice& fuzz, IDirect3DPixelShader9* shader, uint32_t seed);
