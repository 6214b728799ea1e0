// Precompiled shader chunks ("DX9S") as a program's data hands them to the back end: the whole
// chunk is checked first; a chunk that passes has every shader record put into the shader cache
// as a precompiled program's passes put them there, made on the software device and run. Input:
// the chunk, header included.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "fuzz/FuzzSoft9.h"
#include "fuzz/FuzzUtil.h"

// The back end asks the core for constant ids through the callback table, which only device
// creation installs: a device context of a core that knows no names is made once for that.
static void FuzzChunkInstallCore() {
    static const DdiCallbacks s_core = [] {
        DdiCallbacks core = {};
        core.DdiCbGetMetric = [](uint32_t, uint32_t, uint32_t*) -> uint32_t { return 0; };
        core.DdiCbGetMode = [](uint32_t, uint32_t*) -> uint32_t { return 0; };
        core.DdiCbParentWindow = [](uint32_t) -> uintptr_t { return 0; };
        core.DdiCbWindowTitle = [](uint32_t) { return "fuzz"; };
        core.DdiCbSetMetric = [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {};
        core.DdiCbSetMode = [](uint32_t, uint32_t, uint32_t) {};
        core.DdiCbMarkPresent = [](uint32_t, uint32_t, uint32_t) {};
        core.DdiCbPerfAdd = [](uint32_t, uint32_t) {};
        core.DdiCbConstantId = [](const char*, uint32_t) -> uint32_t { return 0; };
        return core;
    }();
    static const bool s_installed = [] {
        DdiCmdCreateDevice create = {};
        create.size = sizeof(create);
        create.type = DDI_CMD_CREATE_DEVICE;
        create.callbacks = &s_core;
        ASSERT(DdiExecute(0, sizeof(create), &create) == DDI_OK);
        // Taken down again before the leak check at exit.
        atexit([] {
            DdiCmdHeader destroy = {sizeof(DdiCmdHeader), DDI_CMD_DESTROY_DEVICE};
            (void)DdiExecute(0, sizeof(destroy), &destroy);
        });
        return true;
    }();
    (void)s_installed;
}

static uint32_t FuzzChunkWord(const std::vector<uint8_t>& chunk, int64_t at) {
    ASSERT(at >= 0 && uint64_t(at) + 4 <= chunk.size());   // the check accepted the chunk
    uint32_t word;
    memcpy(&word, chunk.data() + at, 4);
    return word;
}

extern "C" int QV_FUZZ_ENTRY(shaderchunk)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzDevice& fuzz = FuzzSoft9Device();
    // A copy of the exact size: a read past the chunk's end is a read past the buffer.
    const std::vector<uint8_t> chunk(data, data + size);
    if (size > UINT32_MAX ||
        !ShaderBinaryValid(chunk.empty() ? nullptr : chunk.data(), uint32_t(chunk.size())))
        return 0;
    FuzzChunkInstallCore();
    static CDxShaderCache* s_cache = ShaderCacheCreate(fuzz.device, Dx9VertexShaderGenerate);
    uint32_t shaderCount = FuzzChunkWord(chunk, 16);
    int64_t table = 20 + int32_t(FuzzChunkWord(chunk, 20));
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < shaderCount; ++i) {
        int64_t entry = table + 4 * int64_t(i);
        int64_t record = entry + int32_t(FuzzChunkWord(chunk, entry));
        ASSERT(ShaderRecordValid(chunk.data() + record, uint32_t(chunk.size() - record)));
        uint32_t id = ShaderCacheAdd(s_cache, chunk.data() + record);
        ids.push_back(id);
        int64_t tokens = record + 12 + int32_t(FuzzChunkWord(chunk, record + 12));
        bool pixel = FuzzChunkWord(chunk, tokens) >> 16 == 0xFFFF;
        const std::vector<uint32_t>* bindings = nullptr;
        if (pixel) {
            if (IDirect3DPixelShader9* shader = ShaderCacheGetPixelShader(s_cache, id, &bindings))
                FuzzSoft9RunPixelShader(fuzz, shader, i);
        } else if (IDirect3DVertexShader9* shader = ShaderCacheGetVertexShader(
                       s_cache, &bindings, int32_t(id), 0, GR_FVF_POSITION, 0, nullptr, 0)) {
            FuzzSoft9RunVertexShader(fuzz, shader, i);
        }
    }
    for (uint32_t id : ids)
        ShaderCacheRelease(s_cache, id);
    return 0;
}
