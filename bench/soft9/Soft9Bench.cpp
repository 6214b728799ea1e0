// The software device's frame rate on the two reference scenes at 1024x768, by worker thread
// count, beside the same scenes drawn through OpenGL ES on Mesa's software rasteriser (EGL
// surfaceless):
//   UI: 2,000 alpha-blended textured quads drawn one call each, overdraw 3, no depth.
//   World: 200,000 lit (a vs_1_1 diffuse light), textured, depth-tested triangles in 20 indexed
//   draws of 10,000, a grid each, at depths that hide part of one another.
//   Recorded: the login screen and character select as the client drew them (frames/), replayed
//   call by call; on the peer, the draws OpenGL ES 2 expresses.
// Frames per second come out as items per second, with the processor time of the whole process
// a frame (cpu_ms, every thread), the time a frame spends in the draw calls and in Present, and
// a hash of the last frame. The device draws every tile of every frame here (its tiles' memo,
// which lets a repeated frame rest, is off) except in the recorded frames' runs whose second
// argument is 1. Run a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <ctime>
#include <string>
#include <vector>

#include "bench/soft9/Soft9Scenes.h"
#include "platform/d3d9/Soft9Capture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdlib>

#include <zlib.h>

namespace {

// Frames recorded from the client through the device's frame files (QV_SOFT9_CAPTURE, see
// platform/d3d9/Soft9Capture.h): the login screen and character select, as the screenshot test
// brings them up at 1024x768, kept gzipped beside this file.
std::vector<uint32_t> ReadFrameFile(const char* name) {
    std::string path = std::string(QV_SOFT9_FRAMES) + "/" + name + ".s9f.gz";
    std::vector<uint32_t> words;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return words;
    uint32_t block[4096];
    int bytes;
    while ((bytes = gzread(file, block, sizeof(block))) > 0)
        words.insert(words.end(), block, block + bytes / 4);
    gzclose(file);
    if (words.size() < 7 || words[0] != SOFT9_CAPTURE_MAGIC || words[1] != SOFT9_CAPTURE_VERSION ||
        words[2] != WIDTH || words[3] != HEIGHT)
        words.clear();
    return words;
}

// Where the words of a state lie, for the calls that set them.
constexpr uint32_t WordOf(size_t offset) {
    return (uint32_t)(offset / 4);
}
constexpr uint32_t SAMPLER_WORDS = WordOf(offsetof(Soft9CaptureState, samplerStates));
constexpr uint32_t STAGE_WORDS = WordOf(offsetof(Soft9CaptureState, stageStates));
constexpr uint32_t VIEWPORT_WORDS = WordOf(offsetof(Soft9CaptureState, viewport));
constexpr uint32_t PS_CONSTANT_WORDS = WordOf(offsetof(Soft9CaptureState, psConstants));
constexpr uint32_t CLIP_WORDS = WordOf(offsetof(Soft9CaptureState, clipPlanes));
constexpr uint32_t TEXTURE_WORDS = WordOf(offsetof(Soft9CaptureState, textures));
constexpr uint32_t VS_WORD = WordOf(offsetof(Soft9CaptureState, vertexShader));
constexpr uint32_t PS_WORD = WordOf(offsetof(Soft9CaptureState, pixelShader));
constexpr uint32_t FVF_WORD = WordOf(offsetof(Soft9CaptureState, fvf));
constexpr uint32_t DECLARATION_WORD = WordOf(offsetof(Soft9CaptureState, declaration));
constexpr uint32_t DEPTH_WORD = WordOf(offsetof(Soft9CaptureState, depth));

// A recorded frame replayed through the device's interface: its textures, shaders and
// declarations made once, its vertices and indices in one buffer each, and each replay setting
// the states that differ from the device's, clearing and drawing as the client did.
class CSoft9Frame : public CSoft9Window {
public:
    // What a draw of the frame did, for the peer: its state and where its vertices lie.
    struct CDrawRecord {
        Soft9CaptureState state;
        std::vector<float> constants;
        uint32_t type, primitives, stride;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;                  // empty when not indexed
        std::vector<std::array<uint32_t, 10>> clears;   // the CLEAR records just before
    };
    struct CTextureRecord {
        uint32_t format, width, height, faces;
        std::vector<std::vector<uint8_t>> levels;   // face-major
    };

    explicit CSoft9Frame(const char* name) : m_words(ReadFrameFile(name)) {
        m_device->GetDepthStencilSurface(&m_depth);
        if (m_words.empty() || !Load())
            return;
        Draw(true);
        IDirect3DSurface9* back = nullptr;
        m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        m_matches = Soft9HashSurface(back) == ((uint64_t)m_words[6] << 32 | m_words[5]);
        back->Release();
        m_ready = true;
    }
    ~CSoft9Frame() {
        ReleaseAll(m_textures);
        ReleaseAll(m_vertexShaders);
        ReleaseAll(m_pixelShaders);
        ReleaseAll(m_declarations);
        ReleaseAll(std::vector<ISoft9Unknown*>{m_vertices, m_indices, m_depth, m_start});
    }
    bool Ready() const { return m_ready; }
    // Whether the replay left the pixels the client's frame left.
    bool Matches() const { return m_matches; }
    const std::vector<CDrawRecord>& Draws() const { return m_draws; }
    const std::vector<CTextureRecord>& Textures() const { return m_textureRecords; }

    // restore: from the pixels the client's frame started from (else from the last replay's).
    void Draw(bool restore = false) {
        Started();
        if (restore && m_start) {
            IDirect3DSurface9* back = nullptr;
            m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
            m_device->StretchRect(m_start, nullptr, back, nullptr, D3DTEXF_NONE);
            back->Release();
        }
        m_state = {};
        std::fill(m_constants.begin(), m_constants.end(), 0);
        m_device->BeginScene();
        for (const COp& op : m_ops) {
            const uint32_t* w = &m_words[op.at];
            switch (op.kind) {
                case SOFT9_CAPTURE_STATE:
                    for (uint32_t i = 0; i < w[0]; ++i)
                        reinterpret_cast<uint32_t*>(&m_state)[w[1 + 2 * i]] = w[2 + 2 * i];
                    Apply();
                    break;
                case SOFT9_CAPTURE_CONSTANTS:
                    for (uint32_t i = 0; i < w[0]; ++i)
                        memcpy(&m_constants[w[1 + 2 * i]], &w[2 + 2 * i], 4);
                    ApplyConstants();
                    break;
                case SOFT9_CAPTURE_CLEAR: {
                    D3DVIEWPORT9 viewport;
                    memcpy(&viewport, &w[4], sizeof(viewport));
                    m_device->SetViewport(&viewport);
                    float z;
                    memcpy(&z, &w[2], 4);
                    m_device->Clear(0, nullptr, w[0], w[1], z, w[3]);
                    memcpy(&viewport, m_set.viewport, sizeof(viewport));
                    m_device->SetViewport(&viewport);
                    break;
                }
                case SOFT9_CAPTURE_DRAW:
                    m_device->SetStreamSource(0, m_vertices, 0, w[3]);
                    m_device->SetIndices(m_indices);
                    if (w[2])
                        m_device->DrawIndexedPrimitive(w[0], (int32_t)op.firstVertex, 0, w[4],
                                                       op.firstIndex, w[1]);
                    else
                        m_device->DrawPrimitive(w[0], op.firstVertex, w[1]);
                    break;
            }
        }
        m_device->EndScene();
        Presented();
    }

    // The draw's vertices as its vertex shader gives them, or its pre-transformed ones with
    // their position in clip space; false for a draw whose vertices are not expressed so (the
    // fixed-function transform, or element types other than floats and colours).
    bool Transform(const CDrawRecord& draw, std::vector<Soft9VertexResult>& out) {
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> elements;   // key, at
        if (!Elements(draw.state, elements))
            return false;
        const std::array<uint32_t, 16>* inputs = draw.state.vertexShader < m_vsInputs.size()
                                                     ? &m_vsInputs[draw.state.vertexShader]
                                                     : nullptr;
        IDirect3DVertexShader9* shader = Named(m_vertexShaders, draw.state.vertexShader);
        bool pretransformed = !shader && (draw.state.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
        if (!pretransformed && (!shader || !inputs))
            return false;
        if (shader)
            m_device->SetVertexShaderConstantF(0, draw.constants.data(),
                                               (uint32_t)draw.constants.size() / 4);
        uint32_t count = (uint32_t)(draw.vertices.size() / draw.stride);
        out.resize(count);
        for (uint32_t first = 0; first < count; first += 8) {
            float in[8][16][4] = {};
            std::array<float, 4> read[8][40];   // by element
            uint32_t lanes = std::min(8u, count - first);
            for (uint32_t l = 0; l < lanes; ++l)
                for (size_t e = 0; e < elements.size() && e < 40; ++e) {
                    const uint8_t* at = &draw.vertices[(size_t)(first + l) * draw.stride +
                                                       elements[e].second.first];
                    read[l][e] = {0, 0, 0, 1};
                    if (elements[e].second.second == D3DDECLTYPE_D3DCOLOR) {
                        const float bgra[4] = {at[2] / 255.0f, at[1] / 255.0f, at[0] / 255.0f,
                                               at[3] / 255.0f};
                        std::copy(bgra, bgra + 4, read[l][e].begin());
                    } else {
                        memcpy(read[l][e].data(), at, 4 * (elements[e].second.second + 1));
                    }
                    for (uint32_t r = 0; inputs && r < 16; ++r)
                        if ((*inputs)[r] == elements[e].first)
                            memcpy(in[l][r], read[l][e].data(), 16);
                }
            if (shader) {
                Soft9ProcessVertices(m_device, shader, lanes, in, &out[first]);
                continue;
            }
            for (uint32_t l = 0; l < lanes; ++l) {
                Soft9VertexResult& v = out[first + l];
                v = {};
                std::fill(v.diffuse, v.diffuse + 4, 1.0f);
                for (size_t e = 0; e < elements.size() && e < 40; ++e) {
                    uint32_t key = elements[e].first;
                    const float* value = read[l][e].data();
                    if (key == SOFT9_USAGE_POSITIONT) {
                        float w = value[3] != 0.0f ? 1.0f / value[3] : 1.0f;
                        v.position[0] = (value[0] / WIDTH * 2 - 1) * w;
                        v.position[1] = (1 - value[1] / HEIGHT * 2) * w;
                        v.position[2] = value[2] * w;
                        v.position[3] = w;
                    } else if (key == D3DDECLUSAGE_COLOR) {
                        std::copy(value, value + 4, v.diffuse);
                    } else if ((key & 0xFF) == D3DDECLUSAGE_TEXCOORD && key >> 8 < 8) {
                        std::copy(value, value + 4, v.texcoord[key >> 8]);
                    }
                }
            }
        }
        return true;
    }

private:
    static constexpr uint32_t SOFT9_USAGE_POSITIONT = 9, USAGE_BLENDWEIGHT = 1;

    // The elements of the draw's vertices: usage | index << 8, with offset and declaration type.
    bool Elements(const Soft9CaptureState& state,
                  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>>& out) const {
        out.clear();
        if (state.declaration) {
            if (state.declaration >= m_elements.size())
                return false;
            for (const D3DVERTEXELEMENT9& e : m_elements[state.declaration]) {
                if (e.Stream != 0)
                    continue;
                if (e.Type > D3DDECLTYPE_D3DCOLOR)
                    return false;
                out.push_back(
                    {(uint32_t)e.Usage | (uint32_t)e.UsageIndex << 8, {e.Offset, e.Type}});
            }
            return true;
        }
        uint32_t fvf = state.fvf, at = 0;
        switch (fvf & D3DFVF_POSITION_MASK) {
            case D3DFVF_XYZ:
                out.push_back({D3DDECLUSAGE_POSITION, {0, D3DDECLTYPE_FLOAT3}});
                at = 12;
                break;
            case D3DFVF_XYZRHW:
                out.push_back({SOFT9_USAGE_POSITIONT, {0, D3DDECLTYPE_FLOAT4}});
                at = 16;
                break;
            case D3DFVF_XYZB1:
                out.push_back({D3DDECLUSAGE_POSITION, {0, D3DDECLTYPE_FLOAT3}});
                if (fvf & D3DFVF_LASTBETA_D3DCOLOR)
                    out.push_back({D3DDECLUSAGE_BLENDINDICES, {12, D3DDECLTYPE_D3DCOLOR}});
                else
                    out.push_back({USAGE_BLENDWEIGHT, {12, D3DDECLTYPE_FLOAT1}});
                at = 16;
                break;
            default:
                return false;
        }
        if (fvf & D3DFVF_NORMAL) {
            out.push_back({D3DDECLUSAGE_NORMAL, {at, D3DDECLTYPE_FLOAT3}});
            at += 12;
        }
        for (uint32_t bit : {D3DFVF_DIFFUSE, D3DFVF_SPECULAR})
            if (fvf & bit) {
                out.push_back({(uint32_t)D3DDECLUSAGE_COLOR | (bit == D3DFVF_SPECULAR) << 8,
                               {at, D3DDECLTYPE_D3DCOLOR}});
                at += 4;
            }
        for (uint32_t t = 0; t < ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT); ++t) {
            uint32_t size = (fvf >> (16 + 2 * t)) & 3;   // 0: two floats, 1: three, 2: four, 3: one
            uint32_t floats = size == 0 ? 2 : size == 3 ? 1 : size + 2;
            out.push_back({(uint32_t)D3DDECLUSAGE_TEXCOORD | t << 8, {at, floats - 1}});
            at += 4 * floats;
        }
        return true;
    }

    struct COp {
        uint32_t kind;
        size_t at;   // the record's first word past its kind
        uint32_t firstVertex = 0, firstIndex = 0;
    };

    static uint32_t Padded(uint32_t bytes) { return (bytes + 3) / 4; }

    // Makes what the records name and lists the rest; false for a file that does not parse.
    bool Load() {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        std::vector<std::array<uint32_t, 10>> clears;
        Soft9CaptureState state = {};
        std::vector<float> constants(1024, 0.0f);
        const size_t end = m_words.size();
        auto has = [&](size_t at, size_t words) { return at <= end && words <= end - at; };
        for (size_t at = 7; at < end;) {
            uint32_t kind = m_words[at++];
            const uint32_t* w = &m_words[at];
            if (kind == SOFT9_CAPTURE_TEXTURE) {
                // id, faces, format, width, height, levels, level of detail
                if (!has(at, 7) || !w[0] || w[0] > 4096 || (w[1] != 1 && w[1] != 6) || !w[5] ||
                    w[5] > 16)
                    return false;
                IDirect3DTexture9* flat = nullptr;
                IDirect3DCubeTexture9* cube = nullptr;
                if (w[1] == 1 ? m_device->CreateTexture(w[3], w[4], w[5], 0, w[2], D3DPOOL_MANAGED,
                                                        &flat, nullptr) != D3D_OK
                              : m_device->CreateCubeTexture(w[3], w[5], 0, w[2], D3DPOOL_MANAGED,
                                                            &cube, nullptr) != D3D_OK)
                    return false;
                IDirect3DBaseTexture9* made = flat ? (IDirect3DBaseTexture9*)flat : cube;
                made->SetLOD(w[6]);
                Keep(m_textures, w[0], made);
                CTextureRecord record = {w[2], w[3], w[4], w[1], {}};
                size_t next = at + 7;
                for (uint32_t face = 0; face < w[1]; ++face)
                    for (uint32_t level = 0; level < w[5]; ++level) {
                        if (!has(next, 1))
                            return false;
                        uint32_t bytes = m_words[next];
                        uint32_t rowBytes = Soft9RowBytes(w[2], std::max(1u, w[3] >> level));
                        uint32_t rows = bytes / std::max(rowBytes, 1u);
                        if (!has(next + 1, Padded(bytes)) || !rowBytes || rows * rowBytes != bytes)
                            return false;
                        const uint8_t* bits = reinterpret_cast<const uint8_t*>(&m_words[next + 1]);
                        D3DLOCKED_RECT locked;
                        if (flat)
                            flat->LockRect(level, &locked, nullptr, 0);
                        else
                            cube->LockRect(face, level, &locked, nullptr, 0);
                        for (uint32_t y = 0; y < rows; ++y)
                            memcpy((uint8_t*)locked.pBits + (size_t)y * locked.Pitch,
                                   bits + (size_t)y * rowBytes, rowBytes);
                        if (flat)
                            flat->UnlockRect(level);
                        else
                            cube->UnlockRect(face, level);
                        record.levels.emplace_back(bits, bits + bytes);
                        next += 1 + Padded(bytes);
                    }
                Keep(m_textureRecords, w[0], std::move(record));
                at = next;
            } else if (kind == SOFT9_CAPTURE_SHADER) {
                if (!has(at, 3) || !w[0] || w[0] > 4096 || !has(at + 3, w[2]))
                    return false;
                std::vector<uint32_t> tokens(w + 3, w + 3 + w[2]);
                tokens.push_back(0xFFFF);   // a stream cut short still ends
                if (w[1] == 0) {
                    IDirect3DVertexShader9* shader = nullptr;
                    m_device->CreateVertexShader(tokens.data(), &shader);
                    Keep(m_vertexShaders, w[0], shader);
                    // The registers the dcl instructions (which lead a vs_1_1 program) bind, by
                    // usage | index << 8.
                    std::array<uint32_t, 16> inputs;
                    inputs.fill(UINT32_MAX);
                    for (size_t t = 1; t + 2 < tokens.size() && (tokens[t] & 0xFFFF) == 0x1F;
                         t += 3)
                        inputs[tokens[t + 2] & 15] =
                            (tokens[t + 1] & 0x1F) | ((tokens[t + 1] >> 16) & 0xF) << 8;
                    Keep(m_vsInputs, w[0], inputs);
                } else {
                    IDirect3DPixelShader9* shader = nullptr;
                    m_device->CreatePixelShader(tokens.data(), &shader);
                    Keep(m_pixelShaders, w[0], shader);
                }
                at += 3 + w[2];
            } else if (kind == SOFT9_CAPTURE_DECLARATION) {
                if (!has(at, 2) || !w[0] || w[0] > 4096 || w[1] > 64 || !has(at + 2, 2 * w[1]))
                    return false;
                std::vector<D3DVERTEXELEMENT9> elements(w[1] + 1, D3DDECL_END);
                memcpy(elements.data(), w + 2, w[1] * sizeof(D3DVERTEXELEMENT9));
                IDirect3DVertexDeclaration9* declaration = nullptr;
                m_device->CreateVertexDeclaration(elements.data(), &declaration);
                Keep(m_elements, w[0],
                     std::vector<D3DVERTEXELEMENT9>(elements.begin(), elements.end() - 1));
                Keep(m_declarations, w[0], declaration);
                at += 2 + 2 * w[1];
            } else if (kind == SOFT9_CAPTURE_PIXELS) {
                uint32_t rowBytes = Soft9RowBytes(m_words[4], WIDTH);
                if (m_start || !has(at, 1) || w[0] != rowBytes * HEIGHT ||
                    !has(at + 1, Padded(w[0])) ||
                    m_device->CreateOffscreenPlainSurface(
                        WIDTH, HEIGHT, m_words[4], D3DPOOL_SYSTEMMEM, &m_start, nullptr) != D3D_OK)
                    return false;
                D3DLOCKED_RECT locked;
                m_start->LockRect(&locked, nullptr, 0);
                for (uint32_t y = 0; y < HEIGHT; ++y)
                    memcpy((uint8_t*)locked.pBits + (size_t)y * locked.Pitch,
                           reinterpret_cast<const uint8_t*>(w + 1) + (size_t)y * rowBytes,
                           rowBytes);
                m_start->UnlockRect();
                at += 1 + Padded(w[0]);
            } else if (kind == SOFT9_CAPTURE_CLEAR) {
                if (!has(at, 10))
                    return false;
                std::array<uint32_t, 10> clear;
                std::copy(w, w + 10, clear.begin());
                clears.push_back(clear);
                m_ops.push_back({kind, at});
                at += 10;
            } else if (kind == SOFT9_CAPTURE_STATE || kind == SOFT9_CAPTURE_CONSTANTS) {
                uint32_t limit = kind == SOFT9_CAPTURE_STATE ? SOFT9_CAPTURE_STATE_WORDS
                                                             : (uint32_t)constants.size();
                if (!has(at, 1) || !has(at + 1, 2 * (size_t)w[0]))
                    return false;
                for (uint32_t i = 0; i < w[0]; ++i) {
                    if (w[1 + 2 * i] >= limit)
                        return false;
                    uint32_t* words = kind == SOFT9_CAPTURE_STATE
                                          ? reinterpret_cast<uint32_t*>(&state)
                                          : reinterpret_cast<uint32_t*>(constants.data());
                    words[w[1 + 2 * i]] = w[2 + 2 * i];
                }
                m_ops.push_back({kind, at});
                at += 1 + 2 * w[0];
            } else if (kind == SOFT9_CAPTURE_DRAW) {
                if (!has(at, 6) || !w[3] || w[3] > 1024 || w[4] > 0x10000)
                    return false;
                uint32_t bytes = w[3] * w[4];
                if (!has(at + 6, Padded(bytes) + Padded(w[5] * 2)))
                    return false;
                COp op = {kind, at};
                op.firstVertex = (uint32_t)((vertices.size() + w[3] - 1) / w[3]);
                op.firstIndex = (uint32_t)indices.size();
                const uint8_t* data = reinterpret_cast<const uint8_t*>(w + 6);
                vertices.resize((size_t)op.firstVertex * w[3]);
                vertices.insert(vertices.end(), data, data + bytes);
                const uint16_t* index = reinterpret_cast<const uint16_t*>(w + 6 + Padded(bytes));
                indices.insert(indices.end(), index, index + w[5]);
                m_ops.push_back(op);
                m_draws.push_back({state, constants, w[0], w[1], w[3],
                                   std::vector<uint8_t>(data, data + bytes),
                                   std::vector<uint16_t>(index, index + w[5]), clears});
                clears.clear();
                at += 6 + Padded(bytes) + Padded(w[5] * 2);
            } else {
                return false;
            }
        }
        m_constants.assign(constants.size(), 0.0f);
        m_device->CreateVertexBuffer((uint32_t)std::max<size_t>(vertices.size(), 4),
                                     D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_vertices, nullptr);
        m_device->CreateIndexBuffer((uint32_t)std::max<size_t>(indices.size() * 2, 4),
                                    D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_indices,
                                    nullptr);
        void* data;
        m_vertices->Lock(0, 0, &data, 0);
        memcpy(data, vertices.data(), vertices.size());
        m_vertices->Unlock();
        m_indices->Lock(0, 0, &data, 0);
        memcpy(data, indices.data(), indices.size() * 2);
        m_indices->Unlock();
        return !m_draws.empty();
    }

    template <class T>
    static void ReleaseAll(const std::vector<T*>& list) {
        for (T* item : list)
            if (item)
                item->Release();
    }
    template <class T>
    static void Keep(std::vector<T>& list, uint32_t id, T item) {
        if (list.size() <= id)
            list.resize(id + 1);
        list[id] = std::move(item);
    }
    template <class T>
    static T* Named(const std::vector<T*>& list, uint32_t id) {
        return id < list.size() ? list[id] : nullptr;
    }

    // Sets the words of m_state the device does not hold yet.
    void Apply() {
        const uint32_t* want = reinterpret_cast<const uint32_t*>(&m_state);
        uint32_t* have = reinterpret_cast<uint32_t*>(&m_set);
        bool viewport = false, format = false;
        uint32_t psConstants = 0, planes = 0;
        for (uint32_t i = 0; i < SOFT9_CAPTURE_STATE_WORDS; ++i) {
            if (m_known && want[i] == have[i])
                continue;
            have[i] = want[i];
            uint32_t v = want[i];
            if (i < SAMPLER_WORDS)
                m_device->SetRenderState(i, v);
            else if (i < STAGE_WORDS)
                m_device->SetSamplerState((i - SAMPLER_WORDS) / SOFT9_SAMPLER_STATES,
                                          (i - SAMPLER_WORDS) % SOFT9_SAMPLER_STATES, v);
            else if (i < VIEWPORT_WORDS)
                m_device->SetTextureStageState((i - STAGE_WORDS) / SOFT9_STAGE_STATES,
                                               (i - STAGE_WORDS) % SOFT9_STAGE_STATES, v);
            else if (i < PS_CONSTANT_WORDS)
                viewport = true;
            else if (i < CLIP_WORDS)
                psConstants |= 1u << (i - PS_CONSTANT_WORDS) / 4;
            else if (i < TEXTURE_WORDS)
                planes |= 1u << (i - CLIP_WORDS) / 4;
            else if (i < VS_WORD)
                m_device->SetTexture(i - TEXTURE_WORDS, Named(m_textures, v));
            else if (i == VS_WORD)
                m_device->SetVertexShader(Named(m_vertexShaders, v));
            else if (i == PS_WORD)
                m_device->SetPixelShader(Named(m_pixelShaders, v));
            else if (i == FVF_WORD || i == DECLARATION_WORD)
                format = true;
            else if (i == DEPTH_WORD)
                m_device->SetDepthStencilSurface(v ? m_depth : nullptr);
        }
        m_known = true;
        if (viewport) {
            D3DVIEWPORT9 set;
            memcpy(&set, m_state.viewport, sizeof(set));
            m_device->SetViewport(&set);
        }
        for (uint32_t r = 0; r < SOFT9_PS_CONSTANTS; ++r)
            if (psConstants & (1u << r))
                m_device->SetPixelShaderConstantF(
                    r, reinterpret_cast<const float*>(m_state.psConstants[r]), 1);
        for (uint32_t p = 0; p < 6; ++p)
            if (planes & (1u << p))
                m_device->SetClipPlane(p, reinterpret_cast<const float*>(m_state.clipPlanes[p]));
        if (format && m_state.declaration)
            m_device->SetVertexDeclaration(Named(m_declarations, m_state.declaration));
        else if (format)
            m_device->SetFVF(m_state.fvf);
    }
    void ApplyConstants() {
        if (m_setConstants.size() != m_constants.size())
            m_setConstants.assign(m_constants.size(), std::nanf(""));
        for (uint32_t r = 0; r < m_constants.size() / 4; ++r)
            if (memcmp(&m_constants[r * 4], &m_setConstants[r * 4], 16)) {
                memcpy(&m_setConstants[r * 4], &m_constants[r * 4], 16);
                m_device->SetVertexShaderConstantF(r, &m_constants[r * 4], 1);
            }
    }

    std::vector<uint32_t> m_words;
    std::vector<COp> m_ops;
    std::vector<CDrawRecord> m_draws;
    std::vector<CTextureRecord> m_textureRecords;
    std::vector<IDirect3DBaseTexture9*> m_textures;
    std::vector<IDirect3DVertexShader9*> m_vertexShaders;
    std::vector<std::array<uint32_t, 16>> m_vsInputs;
    std::vector<IDirect3DPixelShader9*> m_pixelShaders;
    std::vector<IDirect3DVertexDeclaration9*> m_declarations;
    std::vector<std::vector<D3DVERTEXELEMENT9>> m_elements;
    IDirect3DVertexBuffer9* m_vertices = nullptr;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DSurface9* m_depth = nullptr;
    IDirect3DSurface9* m_start = nullptr;         // the pixels the frame started from
    Soft9CaptureState m_state = {}, m_set = {};   // the frame's, and what the device holds
    bool m_known = false;                         // whether m_set is known
    std::vector<float> m_constants, m_setConstants;
    bool m_ready = false, m_matches = false;
};

void Soft9Ui(benchmark::State& state) {
    Soft9Scene(state, [](CSoft9Scene& scene) { scene.DrawUi(); });
}
BENCHMARK(Soft9Ui)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The UI scene in the states of a login screen's art.
void Soft9UiArt(benchmark::State& state) {
    Soft9Scene(state, [](CSoft9Scene& scene) { scene.DrawUi(true); });
}
BENCHMARK(Soft9UiArt)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void Soft9World(benchmark::State& state) {
    Soft9Scene(state, [](CSoft9Scene& scene) { scene.DrawWorld(); });
}
BENCHMARK(Soft9World)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A recorded frame, replayed as the client drew it: arguments the thread count and whether the
// tiles' memo is on (as in the client: a still screen is then drawn once); matches is 1 when
// the replay left the client's pixels.
void Soft9Frame(benchmark::State& state, const char* name) {
    Soft9SetThreadCount((uint32_t)state.range(0));
    Soft9SetTileMemo(state.range(1) != 0);
    {
        CSoft9Frame frame(name);
        if (!frame.Ready()) {
            state.SkipWithError("the frame file is missing or does not parse");
        } else {
            double start = ProcessSeconds();
            for (auto _ : state)
                frame.Draw();
            ReportSplit(state, frame, start);
            state.counters["matches"] = frame.Matches();
        }
    }
    Soft9SetTileMemo(true);
    Soft9SetThreadCount(0);
}
BENCHMARK_CAPTURE(Soft9Frame, login, "login")
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Soft9Frame, select, "select")
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: OpenGL ES 2 on Mesa's software rasteriser, drawing into a 1024x768 framebuffer
// object with a 24-bit depth buffer; glFinish ends a frame.
class CMesaContext {
public:
    CMesaContext() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        auto getDisplay =
            (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
        if (getDisplay)
            m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (!m_display || !eglInitialize(m_display, nullptr, nullptr))
            return;
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config;
        EGLint configs = 0;
        eglBindAPI(EGL_OPENGL_ES_API);
        if (!eglChooseConfig(m_display, configAttributes, &config, 1, &configs) || !configs)
            return;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        if (!m_context || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return;
        GLuint color, depth;
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8 */, WIDTH, HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, WIDTH, HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return;
        glViewport(0, 0, WIDTH, HEIGHT);
        m_ready = true;
    }
    ~CMesaContext() {
        if (m_context) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        if (m_display)
            eglTerminate(m_display);
    }
    bool Ready() const { return m_ready; }

protected:
    static GLuint Shader(GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        return ok ? shader : 0;
    }
    // A program whose attributes 0, 1... are named by names.
    static GLuint Program(const char* vertex, const char* fragment,
                          const std::vector<const char*>& names) {
        GLuint vs = Shader(GL_VERTEX_SHADER, vertex), fs = Shader(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs)
            return 0;
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        for (GLuint a = 0; a < names.size(); ++a)
            glBindAttribLocation(program, a, names[a]);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        return ok ? program : 0;
    }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_framebuffer = 0;
    bool m_ready = false;
};

class CMesaScene : public CMesaContext {
public:
    CMesaScene() {
        if (!CMesaContext::Ready())
            return;
        const CScenes& scenes = Scenes();
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        std::vector<uint8_t> rgba;
        for (uint32_t argb : scenes.texels)
            for (uint32_t shift : {16u, 8u, 0u, 24u})
                rgba.push_back((uint8_t)(argb >> shift));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEXTURE_EDGE, TEXTURE_EDGE, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenBuffers(1, &m_vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(scenes.world.size() * sizeof(WorldVertex)),
                     scenes.world.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m_indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(scenes.indices.size() * 2),
                     scenes.indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        m_ui = Program(
            "attribute vec4 p; attribute vec4 c; attribute vec2 t; varying vec4 vc; varying vec2 "
            "vt; void main() { vc = c; vt = t; gl_Position = vec4(p.x / 512.0 - 1.0, 1.0 - p.y "
            "/ 384.0, 0.0, 1.0); }",
            "precision mediump float; uniform sampler2D s; varying vec4 vc; varying vec2 vt; "
            "void main() { gl_FragColor = texture2D(s, vt) * vc; }",
            {"p", "c", "t"});
        m_world = Program(
            "attribute vec3 p; attribute vec3 n; attribute vec2 t; uniform mat4 m; uniform vec3 "
            "l; uniform vec4 a; varying vec4 vc; varying vec2 vt; void main() { vc = "
            "max(vec4(dot(n, "
            "l)), a); vt = t; gl_Position = m * vec4(p, 1.0); }",
            "precision mediump float; uniform sampler2D s; varying vec4 vc; varying vec2 vt; "
            "void main() { vec4 x = texture2D(s, vt); gl_FragColor = vec4(x.rgb * vc.rgb, x.a); "
            "}",
            {"p", "n", "t"});
        m_ready = m_ui && m_world;
    }
    bool Ready() const { return m_ready; }

    void DrawUi() {
        const CScenes& scenes = Scenes();
        glClearColor(0.25f, 0.19f, 0.125f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m_ui);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        const UiVertex* v = scenes.ui.data();
        for (GLuint a = 0; a < 3; ++a)
            glEnableVertexAttribArray(a);
        for (uint32_t q = 0; q < UI_QUADS; ++q, v += 6) {   // one call a quad, as the device
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), &v->x);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), &v->diffuse);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), &v->u);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glFinish();
    }

    void DrawWorld() {
        const CScenes& scenes = Scenes();
        glClearColor(0.25f, 0.19f, 0.125f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glUseProgram(m_world);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)0);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)12);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)24);
        for (GLuint a = 0; a < 3; ++a)
            glEnableVertexAttribArray(a);
        glUniform3f(glGetUniformLocation(m_world, "l"), 0.3f, 0.5f, 0.81f);
        glUniform4f(glGetUniformLocation(m_world, "a"), 0.15f, 0.15f, 0.2f, 1.0f);
        GLint matrix = glGetUniformLocation(m_world, "m");
        for (uint32_t d = 0; d < WORLD_DRAWS; ++d) {
            float m[16], columns[16];
            CScenes::Placement(d, m);
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    columns[c * 4 + r] = m[r * 4 + c];
            glUniformMatrix4fv(matrix, 1, GL_FALSE, columns);
            glDrawElements(GL_TRIANGLES, (GLsizei)scenes.indices.size(), GL_UNSIGNED_SHORT,
                           nullptr);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glFinish();
    }

private:
    GLuint m_texture = 0, m_vertices = 0, m_indices = 0, m_ui = 0, m_world = 0;
    bool m_ready = false;
};

// A recorded frame on the peer: each draw that OpenGL ES 2 expresses (vertices from a vs_1_1
// program or pre-transformed, one or two texture stages of the operations below, the alpha test,
// blending and depth, 2-D textures of the formats below, the block formats compressed when the
// driver takes them), with the vertices the device's program gives, one call a draw as the
// client made them; culling is left off.
class CMesaFrame : public CMesaContext {
public:
    explicit CMesaFrame(CSoft9Frame& frame) {
        if (!CMesaContext::Ready() || !frame.Ready())
            return;
        const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
        m_s3tc = extensions && strstr(extensions, "GL_EXT_texture_compression_s3tc");
        for (const CSoft9Frame::CTextureRecord& record : frame.Textures())
            m_textures.push_back(Upload(record));
        std::vector<float> vertices;
        std::vector<Soft9VertexResult> results;
        for (const CSoft9Frame::CDrawRecord& record : frame.Draws()) {
            CDraw draw;
            draw.clears = record.clears;
            draw.state = &record.state;
            draw.first = (GLint)(vertices.size() / 16);
            draw.program = Fragment(record.state, draw.textures);
            for (uint32_t t = 0; t < 2; ++t) {
                uint32_t id = record.state.textures[t];
                draw.single[t] =
                    id < frame.Textures().size() && frame.Textures()[id].levels.size() == 1;
            }
            if (draw.program && frame.Transform(record, results)) {
                std::vector<uint32_t> order;
                if (!record.indices.empty())
                    order.assign(record.indices.begin(), record.indices.end());
                else
                    for (uint32_t v = 0; v < results.size(); ++v)
                        order.push_back(v);
                for (uint32_t at : List(record.type, order)) {
                    if (at >= results.size())
                        continue;
                    const Soft9VertexResult& v = results[at];
                    vertices.insert(vertices.end(), v.position, v.position + 4);
                    vertices.insert(vertices.end(), v.diffuse, v.diffuse + 4);
                    vertices.insert(vertices.end(), v.texcoord[0], v.texcoord[0] + 4);
                    vertices.insert(vertices.end(), v.texcoord[1], v.texcoord[1] + 4);
                }
                draw.count = (GLsizei)(vertices.size() / 16 - (size_t)draw.first);
                ++m_expressed;
            } else {
                draw.program = 0;
            }
            m_draws.push_back(draw);
        }
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(),
                     GL_STATIC_DRAW);
        for (GLuint a = 0; a < 4; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 64, (void*)(uintptr_t)(a * 16));
        }
        m_ready = true;
    }
    bool Ready() const { return m_ready; }
    // The share of the frame's draws drawn.
    double Expressed() const {
        return m_draws.empty() ? 0.0 : (double)m_expressed / m_draws.size();
    }

    void Draw() {
        for (const CDraw& draw : m_draws) {
            for (const std::array<uint32_t, 10>& clear : draw.clears) {
                glEnable(GL_SCISSOR_TEST);
                glScissor((GLint)clear[4], (GLint)(HEIGHT - clear[5] - clear[7]), (GLsizei)clear[6],
                          (GLsizei)clear[7]);
                GLbitfield mask = 0;
                if (clear[0] & D3DCLEAR_TARGET) {
                    uint32_t c = clear[1];
                    glClearColor((float)(c >> 16 & 0xFF) / 255, (float)(c >> 8 & 0xFF) / 255,
                                 (float)(c & 0xFF) / 255, (float)(c >> 24) / 255);
                    mask |= GL_COLOR_BUFFER_BIT;
                }
                if (clear[0] & D3DCLEAR_ZBUFFER) {
                    float z;
                    memcpy(&z, &clear[2], 4);
                    glClearDepthf(z);
                    glDepthMask(GL_TRUE);
                    mask |= GL_DEPTH_BUFFER_BIT;
                }
                glClear(mask);
                glDisable(GL_SCISSOR_TEST);
            }
            if (!draw.program || !draw.count)
                continue;
            const Soft9CaptureState& st = *draw.state;
            const uint32_t* rs = st.renderStates;
            glUseProgram(draw.program);
            if (st.fvf & D3DFVF_POSITION_MASK && !st.vertexShader)   // pre-transformed
                glViewport(0, 0, WIDTH, HEIGHT);
            else
                glViewport((GLint)st.viewport[0], (GLint)(HEIGHT - st.viewport[1] - st.viewport[3]),
                           (GLsizei)st.viewport[2], (GLsizei)st.viewport[3]);
            float depthRange[2];
            memcpy(depthRange, &st.viewport[4], sizeof(depthRange));
            glDepthRangef(depthRange[0], depthRange[1]);
            if (rs[D3DRS_ALPHABLENDENABLE]) {
                glEnable(GL_BLEND);
                glBlendFunc(Blend(rs[D3DRS_SRCBLEND]), Blend(rs[D3DRS_DESTBLEND]));
            } else {
                glDisable(GL_BLEND);
            }
            if (rs[D3DRS_ZENABLE] && st.depth) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_NEVER - 1 + rs[D3DRS_ZFUNC]);   // the same order from NEVER
                glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
            } else {
                glDisable(GL_DEPTH_TEST);
            }
            uint32_t mask = rs[D3DRS_COLORWRITEENABLE];
            glColorMask(mask & 1, mask & 2, mask & 4, mask & 8);
            uint32_t f = rs[D3DRS_TEXTUREFACTOR];
            glUniform4f(glGetUniformLocation(draw.program, "f"), (float)(f >> 16 & 0xFF) / 255,
                        (float)(f >> 8 & 0xFF) / 255, (float)(f & 0xFF) / 255,
                        (float)(f >> 24) / 255);
            for (uint32_t s = 0; s < 2; ++s) {
                glActiveTexture(GL_TEXTURE0 + s);
                glBindTexture(GL_TEXTURE_2D, draw.textures[s]);
                if (!draw.textures[s])
                    continue;
                const uint32_t* ss = st.samplerStates[s];
                bool linear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
                // A texture of one level would be incomplete with a mip filter.
                GLint min = ss[D3DSAMP_MIPFILTER] == D3DTEXF_NONE || draw.single[s]
                                ? (linear ? GL_LINEAR : GL_NEAREST)
                            : ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT
                                ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                                ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Address(ss[D3DSAMP_ADDRESSU]));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Address(ss[D3DSAMP_ADDRESSV]));
                glUniform1i(glGetUniformLocation(draw.program, s ? "s1" : "s0"), (GLint)s);
            }
            glDrawArrays(GL_TRIANGLES, draw.first, draw.count);
        }
        glFinish();
    }

private:
    struct CDraw {
        std::vector<std::array<uint32_t, 10>> clears;
        const Soft9CaptureState* state = nullptr;
        GLuint program = 0;   // 0: not expressed
        GLuint textures[2] = {};
        bool single[2] = {};   // the texture has one level
        GLint first = 0;
        GLsizei count = 0;
    };

    static GLenum Blend(uint32_t factor) {
        switch (factor) {
            case D3DBLEND_ZERO:
                return GL_ZERO;
            case D3DBLEND_SRCCOLOR:
                return GL_SRC_COLOR;
            case D3DBLEND_INVSRCCOLOR:
                return GL_ONE_MINUS_SRC_COLOR;
            case D3DBLEND_SRCALPHA:
                return GL_SRC_ALPHA;
            case D3DBLEND_INVSRCALPHA:
                return GL_ONE_MINUS_SRC_ALPHA;
            case D3DBLEND_DESTALPHA:
                return GL_DST_ALPHA;
            case D3DBLEND_INVDESTALPHA:
                return GL_ONE_MINUS_DST_ALPHA;
            case D3DBLEND_DESTCOLOR:
                return GL_DST_COLOR;
            case D3DBLEND_INVDESTCOLOR:
                return GL_ONE_MINUS_DST_COLOR;
            default:
                return GL_ONE;
        }
    }
    static GLint Address(uint32_t mode) {
        return mode == D3DTADDRESS_CLAMP    ? GL_CLAMP_TO_EDGE
               : mode == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                            : GL_REPEAT;
    }
    // The vertices of the primitive list as a triangle list.
    static std::vector<uint32_t> List(uint32_t type, const std::vector<uint32_t>& at) {
        std::vector<uint32_t> out;
        for (size_t i = 0; i + 2 < at.size(); i += type == D3DPT_TRIANGLELIST ? 3 : 1) {
            if (type == D3DPT_TRIANGLELIST)
                out.insert(out.end(), {at[i], at[i + 1], at[i + 2]});
            else if (type == D3DPT_TRIANGLESTRIP)
                out.insert(out.end(), {at[i], at[i + 1 + (i & 1)], at[i + 2 - (i & 1)]});
            else if (type == D3DPT_TRIANGLEFAN)
                out.insert(out.end(), {at[0], at[i + 1], at[i + 2]});
        }
        return out;
    }

    // The texture as OpenGL takes it: 32-bit colours and 16-bit ones reordered, block formats
    // as they are; 0 when it has none of those formats.
    GLuint Upload(const CSoft9Frame::CTextureRecord& record) {
        GLenum compressed = 0;
        switch (record.format) {
            case D3DFMT_DXT1:
                compressed = 0x83F1;   // COMPRESSED_RGBA_S3TC_DXT1
                break;
            case D3DFMT_DXT2:
            case D3DFMT_DXT3:
                compressed = 0x83F2;
                break;
            case D3DFMT_DXT4:
            case D3DFMT_DXT5:
                compressed = 0x83F3;
                break;
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
            case D3DFMT_A4R4G4B4:
            case D3DFMT_R5G6B5:
                break;
            default:
                return 0;
        }
        if (record.faces != 1 || (compressed && !m_s3tc))
            return 0;
        GLuint texture;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        for (size_t level = 0; level < record.levels.size(); ++level) {
            GLsizei w = (GLsizei)std::max(1u, record.width >> level);
            GLsizei h = (GLsizei)std::max(1u, record.height >> level);
            const std::vector<uint8_t>& bits = record.levels[level];
            if (compressed) {
                glCompressedTexImage2D(GL_TEXTURE_2D, (GLint)level, compressed, w, h, 0,
                                       (GLsizei)bits.size(), bits.data());
            } else if (record.format == D3DFMT_A8R8G8B8 || record.format == D3DFMT_X8R8G8B8) {
                std::vector<uint8_t> rgba(bits.size());
                for (size_t i = 0; i + 3 < bits.size(); i += 4) {
                    rgba[i] = bits[i + 2];
                    rgba[i + 1] = bits[i + 1];
                    rgba[i + 2] = bits[i];
                    rgba[i + 3] = record.format == D3DFMT_A8R8G8B8 ? bits[i + 3] : 0xFF;
                }
                glTexImage2D(GL_TEXTURE_2D, (GLint)level, GL_RGBA, w, h, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, rgba.data());
            } else {
                std::vector<uint16_t> texels(bits.size() / 2);
                memcpy(texels.data(), bits.data(), texels.size() * 2);
                if (record.format == D3DFMT_A4R4G4B4)   // ARGB nibbles to RGBA
                    for (uint16_t& t : texels)
                        t = (uint16_t)(t << 4 | t >> 12);
                bool alpha = record.format == D3DFMT_A4R4G4B4;
                glTexImage2D(GL_TEXTURE_2D, (GLint)level, alpha ? GL_RGBA : GL_RGB, w, h, 0,
                             alpha ? GL_RGBA : GL_RGB,
                             alpha ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_SHORT_5_6_5,
                             texels.data());
            }
        }
        return texture;
    }

    // The program of the draw's texture stages and alpha test, made once for each text; 0 when
    // the state has what it does not express. textures gets the stages' textures.
    GLuint Fragment(const Soft9CaptureState& st, GLuint* textures) {
        const uint32_t* rs = st.renderStates;
        if (st.pixelShader || rs[D3DRS_FOGENABLE] || rs[D3DRS_STENCILENABLE] ||
            (rs[D3DRS_BLENDOP] != 0 && rs[D3DRS_BLENDOP] != 1))
            return 0;
        std::string text =
            "precision mediump float; varying vec4 vc, vt0, vt1; uniform sampler2D s0, s1; "
            "uniform vec4 f; void main() { vec4 cur = vc; vec4 t; vec3 rc; float ra;\n";
        auto arg = [&](uint32_t a, std::string& out) {
            const char* names[] = {"vc", "cur", "t", "f"};
            if ((a & 0xF) > 3 || (a & ~0x3Fu))
                return false;
            out = names[a & 0xF];
            if (a & 0x10)
                out = "(vec4(1.0) - " + out + ")";
            if (a & 0x20)
                out += ".aaaa";
            return true;
        };
        auto op = [&](uint32_t o, const std::string& x, const std::string& y, std::string& out) {
            switch (o) {
                case D3DTOP_SELECTARG1:
                    out = x;
                    return true;
                case D3DTOP_SELECTARG2:
                    out = y;
                    return true;
                case D3DTOP_MODULATE:
                    out = x + " * " + y;
                    return true;
                case D3DTOP_MODULATE2X:
                    out = x + " * " + y + " * 2.0";
                    return true;
                case 6:   // MODULATE4X
                    out = x + " * " + y + " * 4.0";
                    return true;
                case D3DTOP_ADD:
                    out = x + " + " + y;
                    return true;
                default:
                    return false;
            }
        };
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s) {
            const uint32_t* ts = st.stageStates[s];
            if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
            uint32_t set = ts[D3DTSS_TEXCOORDINDEX];
            if (s > 1 || set > 1)
                return 0;
            uint32_t id = st.textures[s];
            GLuint texture = id < m_textures.size() ? m_textures[id] : 0;
            if (id && !texture)
                return 0;
            textures[s] = texture;
            // A stage without a texture passes its input on where it would read one.
            text += texture ? "t = texture2D(s" + std::to_string(s) + ", vt" + std::to_string(set) +
                                  ".xy);\n"
                            : "t = cur;\n";
            std::string a1, a2, c, a;
            if (!arg(ts[D3DTSS_COLORARG1], a1) || !arg(ts[D3DTSS_COLORARG2], a2) ||
                !op(ts[D3DTSS_COLOROP], a1 + ".rgb", a2 + ".rgb", c))
                return 0;
            text += "rc = " + c + ";\n";
            if (ts[D3DTSS_ALPHAOP] == D3DTOP_DISABLE) {
                text += "ra = cur.a;\n";
            } else {
                if (!arg(ts[D3DTSS_ALPHAARG1], a1) || !arg(ts[D3DTSS_ALPHAARG2], a2) ||
                    !op(ts[D3DTSS_ALPHAOP], a1 + ".a", a2 + ".a", a))
                    return 0;
                text += "ra = " + a + ";\n";
            }
            text += "cur = clamp(vec4(rc, ra), 0.0, 1.0);\n";
        }
        if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) {
            const char* compare[] = {"false", "a < r",  "a == r", "a <= r",
                                     "a > r", "a != r", "a >= r"};
            uint32_t func = rs[D3DRS_ALPHAFUNC];
            if (func < D3DCMP_NEVER || func > D3DCMP_GREATEREQUAL)
                return 0;
            text += "float a = floor(cur.a * 255.0 + 0.5), r = " +
                    std::to_string(rs[D3DRS_ALPHAREF] & 0xFF) + ".0; if (!(" +
                    compare[func - D3DCMP_NEVER] + ")) discard;\n";
        }
        text += "gl_FragColor = cur; }";
        auto known = m_programs.find(text);
        if (known != m_programs.end())
            return known->second;
        GLuint program = Program(
            "attribute vec4 p, c, t0, t1; varying vec4 vc, vt0, vt1; void main() { vc = c; "
            "vt0 = t0; vt1 = t1; gl_Position = vec4(p.xy, 2.0 * p.z - p.w, p.w); }",
            text.c_str(), {"p", "c", "t0", "t1"});
        m_programs[text] = program;
        return program;
    }

    std::vector<GLuint> m_textures;   // by the frame's ids
    std::vector<CDraw> m_draws;
    std::map<std::string, GLuint> m_programs;
    GLuint m_buffer = 0;
    uint32_t m_expressed = 0;
    bool m_s3tc = false, m_ready = false;
};

// One of the scene's passes on the peer, drawn again each iteration.
void MesaScenePass(benchmark::State& state, void (CMesaScene::*draw)()) {
    CMesaScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("no EGL surfaceless display with OpenGL ES 2");
        return;
    }
    double start = ProcessSeconds();
    for (auto _ : state)
        (scene.*draw)();
    ReportProcessor(state, start);
}

void MesaUi(benchmark::State& state) {
    MesaScenePass(state, &CMesaScene::DrawUi);
}
BENCHMARK(MesaUi)->Unit(benchmark::kMillisecond)->UseRealTime();

void MesaWorld(benchmark::State& state) {
    MesaScenePass(state, &CMesaScene::DrawWorld);
}
BENCHMARK(MesaWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

// A recorded frame on the peer; expressed is the share of its draws the peer draws.
void MesaFrame(benchmark::State& state, const char* name) {
    Soft9SetThreadCount(1);
    CSoft9Frame frame(name);
    CMesaFrame scene(frame);
    if (!scene.Ready()) {
        state.SkipWithError("no EGL surfaceless display with OpenGL ES 2, or no frame file");
        return;
    }
    scene.Draw();   // the programs are compiled at their first draw
    double start = ProcessSeconds();
    for (auto _ : state)
        scene.Draw();
    ReportProcessor(state, start);
    state.counters["expressed"] = scene.Expressed();
    Soft9SetThreadCount(0);
}
BENCHMARK_CAPTURE(MesaFrame, login, "login")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MesaFrame, select, "select")->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
