// The software device's shader validation: a token stream handed to CreateVertexShader or
// CreatePixelShader is refused or made, and what is made must run: on a few vertices or pixels
// through the interpreters, and in a draw through the raster. Input: u8 choice (bit 0: pixel
// shader), then the stream as little-endian words. The device reads a stream up to its end
// token, as Direct3D does, so the words are followed by end tokens past any comment's reach.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "fuzz/FuzzSoft9.h"
#include "fuzz/FuzzUtil.h"

constexpr uint32_t FUZZ_END_TOKEN = 0x0000FFFF;
constexpr uint32_t FUZZ_COMMENT_REACH = 0x7FFF + 1;

extern "C" int QV_FUZZ_ENTRY(soft9shader)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzDevice& fuzz = FuzzSoft9Device();
    CFuzzInput in(data, size);
    bool pixel = in.U8() & 1;
    std::vector<uint8_t> bytes = in.Rest();
    std::vector<uint32_t> tokens(bytes.size() / 4 + FUZZ_COMMENT_REACH + 1, FUZZ_END_TOKEN);
    if (bytes.size() >= 4)
        memcpy(tokens.data(), bytes.data(), bytes.size() / 4 * 4);
    uint32_t seed = bytes.empty() ? 0 : bytes.back();
    if (pixel) {
        IDirect3DPixelShader9* shader = nullptr;
        if (fuzz.device->CreatePixelShader(tokens.data(), &shader) == D3D_OK) {
            ASSERT(shader);
            FuzzSoft9RunPixelShader(fuzz, shader, seed);
            shader->Release();
        }
    } else {
        IDirect3DVertexShader9* shader = nullptr;
        if (fuzz.device->CreateVertexShader(tokens.data(), &shader) == D3D_OK) {
            ASSERT(shader);
            FuzzSoft9RunVertexShader(fuzz, shader, seed);
            shader->Release();
        }
    }
    return 0;
}
