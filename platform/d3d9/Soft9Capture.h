// platform/d3d9/Soft9Capture.h: the frame files the software device writes when the environment
// variable QV_SOFT9_CAPTURE names a path: at each read-back of the back buffer (the product's
// read-frame path) the device writes the frame it holds, the draws since the last Present (or
// the frame before when none came since), to "PATH-N.s9f", N counting from 1. The benchmarks
// replay them. A file is self-contained: it holds the textures, shaders and declarations its
// draws read, as they were when they were drawn.
//
// A file is a stream of little-endian 32-bit words: the header (magic, version, back buffer
// width, height and format, the 64-bit hash of the back buffer's rows the frame left, low word
// first), then records, each a kind and its words:
//   PIXELS       byte count, the back buffer's rows packed as the frame found them, padded to
//                a word (the frame's first record)
//   TEXTURE      id, faces (1, or 6 for a cube), format, width, height, levels, the level of
//                detail (SetLOD), then for each
//                face and level its byte count and its rows packed (block formats: rows of
//                blocks), padded to a word
//   SHADER       id, 0 vertex or 1 pixel, token count, tokens
//   DECLARATION  id, element count, elements (two words each, as D3DVERTEXELEMENT9 lies)
//   CLEAR        flags, colour, z as float bits, stencil, and the viewport (six words)
//   STATE        count, then count pairs (word index in Soft9CaptureState, value)
//   CONSTANTS    count, then count pairs (float index among the vertex shader constants, bits)
//   DRAW         type, primitive count, indexed, stride, vertex count, index count, then the
//                vertices' bytes padded to a word, then the 16-bit indices (counted from the
//                draw's first vertex) padded to a word
// Ids count from 1 within the file; 0 is none.
#pragma once
#include <cstdint>

#include "platform/d3d9/Soft9.h"

constexpr uint32_t SOFT9_CAPTURE_MAGIC = 0x46395153;   // "SQ9F"
constexpr uint32_t SOFT9_CAPTURE_VERSION = 1;

enum ESoft9CaptureRecord : uint32_t {
    SOFT9_CAPTURE_TEXTURE = 1,
    SOFT9_CAPTURE_SHADER,
    SOFT9_CAPTURE_DECLARATION,
    SOFT9_CAPTURE_CLEAR,
    SOFT9_CAPTURE_STATE,
    SOFT9_CAPTURE_CONSTANTS,
    SOFT9_CAPTURE_DRAW,
    SOFT9_CAPTURE_PIXELS,
};

// The state a draw reads, as words; a STATE record gives the words that changed since the last.
struct Soft9CaptureState {
    uint32_t renderStates[SOFT9_RENDER_STATES];
    uint32_t samplerStates[SOFT9_STAGES][SOFT9_SAMPLER_STATES];
    uint32_t stageStates[SOFT9_STAGES][SOFT9_STAGE_STATES];
    uint32_t viewport[6];   // X, Y, Width, Height, MinZ and MaxZ as float bits
    uint32_t psConstants[SOFT9_PS_CONSTANTS][4];
    uint32_t clipPlanes[6][4];
    uint32_t textures[SOFT9_STAGES];   // ids of TEXTURE records
    uint32_t vertexShader, pixelShader;
    uint32_t fvf, declaration;   // a declaration's id, or 0 and the FVF
    uint32_t depth;              // 1: the device's depth surface is bound
};
constexpr uint32_t SOFT9_CAPTURE_STATE_WORDS = sizeof(Soft9CaptureState) / 4;
