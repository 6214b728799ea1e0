// platform/d3d9/Soft9Int.h: what the units of the software device share: the process-wide hook
// state, the reference-counted object base, surfaces and pixel packing. Nothing outside
// platform/d3d9 includes it.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/Soft9.h"
#include "platform/d3d9/Soft9Capture.h"

// The injected result of the method's next call, or D3D_OK when none is queued.
HRESULT Soft9Injected(const char* method);
// Appends a call to the log (when on) and returns result. args is printf-style.
HRESULT Soft9Note(const char* method, HRESULT result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool Soft9ScrambleDiscard();
// Whether the frames shown are drawn (Soft9SetFramesDrawn), and the count of reads of what
// undrawn frames left.
bool Soft9FramesDrawn();
void Soft9NoteUnseenRead();
// Present's pacing with the system's own functions in place of the empty ones.
Soft9PresentPacing Soft9CurrentPacing();
bool Soft9DeviceAllowed(uint32_t behaviour, const D3DPRESENT_PARAMETERS& params);
bool Soft9VertexShaderAllowed(const uint32_t* tokens);
void Soft9CountObject(int32_t delta);
Soft9Config Soft9CurrentConfig();

// Largest surface edge and byte count the device holds; larger requests are refused.
constexpr uint32_t SOFT9_MAX_EDGE = 16384;
constexpr uint64_t SOFT9_MAX_BYTES = 256ull << 20;

// A number no other object of the process had or will have: what a signature names an object
// by, since a freed object's address comes back for the next one.
inline uint64_t Soft9NewUid() {
    static std::atomic<uint64_t> s_next{1};
    return s_next++;
}

template <class TInterface>
class TSoft9Object : public TInterface {
public:
    const uint64_t m_uid = Soft9NewUid();

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

protected:
    std::atomic<uint32_t> m_refs{1};
};

bool Soft9IsBlockFormat(uint32_t format);
bool Soft9IsDepthFormat(uint32_t format);
uint32_t Soft9Rows(uint32_t format, uint32_t height);
// ARGB to and from a colour format's pixel (unknown formats read 0 and write nothing).
void Soft9PackColor(uint32_t format, uint32_t argb, uint8_t* pixel);
uint32_t Soft9UnpackColor(uint32_t format, const uint8_t* pixel);

// A 64-bit hash of words and bytes (the rounds of a well-known fast hash, four lanes over long
// runs): the signatures that let a tile whose drawing would repeat itself keep its pixels.
class CSoft9Hash {
public:
    void Add(uint64_t v) { m_h = Round(m_h, v); }
    void Bytes(const void* at, size_t bytes);
    // Never 0, which stands for "not known".
    uint64_t Value() const {
        uint64_t h = m_h;
        h ^= h >> 33;
        h *= 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        h *= 0x165667B19E3779F9ull;
        h ^= h >> 32;
        return h ? h : 1;
    }

    static uint64_t Round(uint64_t h, uint64_t v) {
        h += v * 0xC2B2AE3D27D4EB4Full;
        h = h << 31 | h >> 33;
        return h * 0x9E3779B185EBCA87ull;
    }

private:
    uint64_t m_h = 0x27D4EB2F165667C5ull;
};

// What drawing keeps of a render target or depth surface, tile by tile (Soft9Raster.cpp): a
// tile whose queued draws hash as they did when it was last drawn, over pixels (and depth) that
// hash as they did then, gets the pixels it got then without being drawn. The hashes of pixels as
// they are now hold while `version` equals the surface's m_version; 0 is a hash not known.
struct Soft9TileMemo {
    // Drawings kept a tile: a frame that draws a tile twice (before and after a clear of depth,
    // say) finds both.
    static constexpr uint32_t WAYS = 2;
    uint64_t version = ~0ull;
    std::vector<uint64_t> now;      // each tile's pixels now
    std::vector<uint8_t> changed;   // whether the drawing under way changed the tile's pixels
    // By tile * WAYS + way: a drawing's hash (its pixels before and its draws), the hash of the
    // pixels it left, which kept[way] holds, and the flush that last used it.
    std::vector<uint64_t> drawn, result, used;
    std::vector<uint8_t> kept[WAYS];   // laid out as the surface's bits
    // A kind of drawing that seldom recalls a tile (a scene in motion) is drawn without the
    // memo for a while: the tiles of its drawings so far in the window under judgement that
    // were recalled and drawn, the drawings left to draw without the memo, and how long the
    // last rest was. Each kind of drawing into the surface (told by its first draw) is judged
    // apart: a frame may draw a still backdrop and then a scene in motion over it.
    struct CJudge {
        uint64_t kind = 0;
        uint64_t judged = 0;   // the memo's count of judgements at its last one, for reuse
        uint32_t window = 0;
        uint64_t windowRecalled = 0, windowDrawn = 0;
        uint32_t rest = 0, restLength = 0;
    };
    static constexpr uint32_t KINDS = 8;
    CJudge judges[KINDS];
    uint64_t judgements = 0;

    // The judgement of the kind; null when none is kept.
    CJudge* Judge(uint64_t kind) {
        for (CJudge& judge : judges)
            if (judge.judged && judge.kind == kind)
                return &judge;
        return nullptr;
    }
    bool Resting() const {
        return std::any_of(std::begin(judges), std::end(judges),
                           [](const CJudge& judge) { return judge.rest > 0; });
    }
};

class CSoft9Texture;

// A surface in memory. A surface of a texture counts its references on the texture.
class CSoft9Surface final : public TSoft9Object<IDirect3DSurface9> {
public:
    CSoft9Surface(uint32_t format, uint32_t width, uint32_t height, uint32_t usage, uint32_t pool,
                  uint32_t multiSample, uint32_t quality, bool lockable);
    ~CSoft9Surface() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const Win32Rect* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;

    // Locks without logging (the texture's level locks log for themselves).
    HRESULT LockInternal(D3DLOCKED_RECT* locked, const Win32Rect* rect, uint32_t flags);
    bool ValidRect(const Win32Rect& rect) const;

    ISoft9Unknown* m_container = nullptr;    // texture owning the level, or null
    CSoft9Texture* m_dirtyOwner = nullptr;   // 2-D texture whose dirty region a lock grows
    uint32_t m_format, m_width, m_height, m_pitch, m_usage, m_pool, m_multiSample, m_quality;
    bool m_lockable;
    bool m_locked = false;
    std::vector<uint8_t> m_bits;
    // Grows with every write (locks, copies, clears, draws), so what samples the surface knows
    // when its decoded copy is stale.
    uint64_t m_version = 0;
    // The texels decoded for sampling: 32-bit ARGB, or four floats for the signed and wide
    // formats; valid while m_decodedVersion equals m_version.
    std::vector<uint32_t> m_decodedArgb;
    std::vector<float> m_decodedFloat;
    uint64_t m_decodedVersion = ~0ull;
    // A 32-bit level's texels as four unit floats each (r, g, b, a, the byte table's values),
    // for the drawing fast path; valid while m_unitVersion equals m_version.
    std::vector<float> m_unitRgba;
    uint64_t m_unitVersion = ~0ull;
    // Made at the first drawing into the surface that may keep its tiles.
    std::unique_ptr<Soft9TileMemo> m_memo;
    // What of it a dropped draw or an undrawn Present left other than a drawn frame would have
    // (SOFT9_UNSEEN_*), until a clear of the whole surface sets it again; meanwhile the width
    // and height from the top left that a clear since did set again, for the depth and for the
    // stencil (a smaller render target reads only that corner of a depth surface).
    uint32_t m_unseen = 0;
    uint32_t m_seenExtent[2][2] = {};
    // A render target that every frame draws anew before reading it (Soft9SetFrameTarget): an
    // undrawn frame drops its draws and colour clears as it drops its back buffer's.
    bool m_frameTarget = false;
};
// The parts of a surface m_unseen names: the colour, the depth and the stencil.
enum : uint32_t { SOFT9_UNSEEN_COLOR = 1, SOFT9_UNSEEN_DEPTH = 2, SOFT9_UNSEEN_STENCIL = 4 };
// Whether a read of the surface's colour sees what undrawn frames left: a back buffer's while
// frames are not drawn (a drawn frame's draws cover it), a frame target's until a drawn frame
// draws into it again.
inline bool Soft9ReadsUnseen(const CSoft9Surface& surface) {
    return (surface.m_unseen & SOFT9_UNSEEN_COLOR) &&
           (surface.m_frameTarget || !Soft9FramesDrawn());
}

// A texture as the pixel stage samples it: every face and level, decoded, face-major. Rebuilt
// at a draw when a level has changed since; the draws queued before that change were drawn
// when it came (every write to a surface waits for the queued draws first).
struct Soft9TexLevel {
    const uint32_t* argb;   // null: rgba holds the texels
    const float* rgba;
    uint32_t width, height;
    uint32_t alphaOr;   // 0xFF000000 for the formats without alpha
};
struct Soft9TexView {
    std::vector<Soft9TexLevel> levels;
    std::vector<uint64_t> versions;
    uint32_t levelCount = 0, faces = 0;
    // Every texel of every level and face is the same 8-bit colour (a solid texture): any
    // filter at any coordinates gives exactly that colour, so sampling reads no texel.
    bool uniform = false;
    float uniformRgba[4] = {};
    // Every level holds 32-bit texels: a 2-D sample filters all its lanes at once.
    bool lanes = false;
};

// What 2-D and cube textures share: their surfaces (face-major: face * levels + level), each
// counting its references on the texture, and the level of detail and priority.
template <class TInterface>
class TSoft9TextureBase : public TSoft9Object<TInterface> {
public:
    TSoft9TextureBase(uint32_t faces, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t usage, uint32_t format, uint32_t pool)
        : m_levelCount(levels), m_usage(usage), m_format(format), m_pool(pool) {
        for (uint32_t face = 0; face < faces; ++face)
            for (uint32_t level = 0; level < levels; ++level) {
                auto* surface = new CSoft9Surface(format, std::max(1u, width >> level),
                                                  std::max(1u, height >> level), usage, pool, 0, 0,
                                                  pool != D3DPOOL_DEFAULT);
                surface->m_container = this;
                m_surfaces.push_back(surface);
            }
        Soft9CountObject(1);
    }
    ~TSoft9TextureBase() override {
        for (CSoft9Surface* surface : m_surfaces) {
            surface->m_container = nullptr;
            surface->Release();
        }
        Soft9CountObject(-1);
    }

    uint32_t SetLOD(uint32_t lod) override {
        uint32_t old = m_lod;
        if (m_pool == D3DPOOL_MANAGED)
            m_lod = std::min(lod, m_levelCount - 1);
        Soft9Note("SetLOD", D3D_OK, "%u", lod);
        return old;
    }
    uint32_t GetLOD() override { return m_lod; }
    uint32_t GetLevelCount() override { return m_levelCount; }
    uint32_t SetPriority(uint32_t priority) override {
        uint32_t old = m_priority;
        m_priority = priority;
        Soft9Note("SetPriority", D3D_OK, "%u", priority);
        return old;
    }
    void PreLoad() override { Soft9Note("PreLoad", D3D_OK, "-"); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override {
        return level < m_levelCount ? m_surfaces[level]->GetDesc(desc) : D3DERR_INVALIDCALL;
    }

    std::vector<CSoft9Surface*> m_surfaces;
    uint32_t m_levelCount, m_lod = 0, m_priority = 0, m_usage, m_format, m_pool;
    Soft9TexView m_view;
};

class CSoft9Texture final : public TSoft9TextureBase<IDirect3DTexture9> {
public:
    CSoft9Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                  uint32_t pool);

    uint32_t GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const Win32Rect* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const Win32Rect* rect) override;

    void MarkDirty(const Win32Rect* rect);   // null: the whole texture

    bool m_allDirty = true;   // a new texture is dirty as a whole
    std::vector<Win32Rect> m_dirty;
};

class CSoft9CubeTexture final : public TSoft9TextureBase<IDirect3DCubeTexture9> {
public:
    CSoft9CubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                      uint32_t pool)
        : TSoft9TextureBase(6, edge, edge, levels, usage, format, pool) {}

    uint32_t GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const Win32Rect* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t face, uint32_t level) override;
};

// Full mip chain length of a size.
uint32_t Soft9MipCount(uint32_t width, uint32_t height);
// Whether a surface of that format and size may be made (edges, bytes).
bool Soft9SurfaceFits(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);

// Shaders are decoded once, when they are made, into this form; the interpreters run it over
// lanes of vertices or pixels and never look at tokens again.
enum : uint8_t {
    SOFT9_FILE_TEMP = 0,
    SOFT9_FILE_INPUT = 1,
    SOFT9_FILE_CONST = 2,
    SOFT9_FILE_ADDR = 3,   // a0 in a vertex shader, tN in a pixel shader
    SOFT9_FILE_RASTOUT = 4,
    SOFT9_FILE_ATTROUT = 5,
    SOFT9_FILE_TEXCRDOUT = 6,
};
struct Soft9Operand {
    uint8_t file;
    uint8_t mask;         // destination: write mask, bit 0 = x
    uint8_t swizzle[4];   // source: component read for x, y, z, w
    uint8_t modifier;     // source modifier; destination: saturate
    int8_t shift;         // destination: result scale as a power of two (-1 = _d2)
    bool relative;        // c[a0.x + index]
    uint16_t index;
};
struct Soft9Instruction {
    uint16_t opcode;
    bool coissue;
    uint8_t sourceCount;
    Soft9Operand dest;
    Soft9Operand source[3];
};
struct Soft9Program {
    uint32_t version = 0;
    std::vector<Soft9Instruction> code;
    std::vector<std::pair<uint32_t, std::array<float, 4>>> literals;   // def: {register, value}
    uint16_t inputUsage[16] = {};   // dcl of vN: usage | index << 8; 0xFFFF when not declared
    uint32_t slots = 0;
    uint32_t tokenCount = 0;   // including the version and end tokens
};
// Decodes and validates as a vs_1_1 device (maxConstants constant registers) or a ps_1_1
// device would; false refuses the stream. The stream is read up to its end token only.
bool Soft9DecodeVertexShader(const uint32_t* tokens, uint32_t maxConstants, Soft9Program* out);
bool Soft9DecodePixelShader(const uint32_t* tokens, Soft9Program* out);

template <class TInterface>
class TSoft9Shader final : public TSoft9Object<TInterface> {
public:
    TSoft9Shader() { Soft9CountObject(1); }
    ~TSoft9Shader() override { Soft9CountObject(-1); }
    Soft9Program m_program;
    std::vector<uint32_t> m_tokens;   // as created, for the frame files
};
using CSoft9VertexShader = TSoft9Shader<IDirect3DVertexShader9>;
using CSoft9PixelShader = TSoft9Shader<IDirect3DPixelShader9>;

// Vertex processing: a decoded vs_1_1 program run over SOFT9_LANES vertices at once, registers
// held as one float per lane and component so the loops vectorise.
constexpr uint32_t SOFT9_LANES = 8;
struct Soft9Lanes {
    float c[4][SOFT9_LANES];
};
struct Soft9VertexOutputs {
    Soft9Lanes position, diffuse, specular, texcoord[8];
    float fog[SOFT9_LANES];
};
// inputs: 16 registers; constants: count registers of four floats. Lanes past laneCount are
// computed and ignored.
void Soft9RunVertexProgram(const Soft9Program& program, const Soft9Lanes* inputs,
                           const std::array<float, 4>* constants, uint32_t constantCount,
                           Soft9VertexOutputs* out);
// The same with the program's def literals already in the constant file (a draw merges them
// once for all its vertices).
void Soft9RunVertexCode(const Soft9Program& program, const Soft9Lanes* inputs,
                        const std::array<float, 4>* constants, uint32_t constantCount,
                        Soft9VertexOutputs* out);

// Pixel shading: a decoded ps_1_x program run over SOFT9_LANES pixels. colors: v0, v1;
// texcoords: coordinate sets 0-3 as interpolated (texcoord and texkill read them); texels: what
// tex t0-t3 sample; the result r0 comes back clamped to [0, 1]. Returns the lanes a texkill
// discarded, a bit each.
// The dependent reads (texbem, texm3x3vspec) sample through sampler, texbem with the stages' bump
// matrices (00, 01, 10, 11 per stage) at its own coordinates divided by w first on the stages of
// the projected mask (a bit each).
class ISoft9Sampler;
struct Soft9DependentReads {
    ISoft9Sampler& sampler;
    const float (*bump)[4];
    uint32_t projected;
};

// A source modifier (negate, bias, their pair, signed scale, its negation, complement) on a
// value.
__attribute__((always_inline)) inline float Soft9Modify(float x, uint8_t modifier) {
    switch (modifier) {
        case 1:
            return -x;
        case 2:
            return x - 0.5f;
        case 3:
            return -(x - 0.5f);
        case 4:
            return 2.0f * x - 1.0f;
        case 5:
            return -(2.0f * x - 1.0f);
        case 6:
            return 1.0f - x;
        default:
            return x;
    }
}

// Soft9Modify over the lanes of one component.
__attribute__((always_inline)) inline void Soft9ModifyLanes(float* x, uint8_t modifier) {
    switch (modifier) {
        case 1:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = -x[l];
            break;
        case 2:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = x[l] - 0.5f;
            break;
        case 3:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = -(x[l] - 0.5f);
            break;
        case 4:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = 2.0f * x[l] - 1.0f;
            break;
        case 5:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = -(2.0f * x[l] - 1.0f);
            break;
        case 6:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = 1.0f - x[l];
            break;
        default:
            break;
    }
}

// One component of an arithmetic instruction over its modified sources' rows: the operation,
// the destination's scale and its saturation. r never lies under a source. The interpreter and
// the drawing's program fast path both take it, so both give the same values.
__attribute__((always_inline)) inline void Soft9PixelAluRow(const Soft9Instruction& ins,
                                                            const float* const (&a)[4],
                                                            const float* const (&b)[4],
                                                            const float* const (&c)[4], uint32_t k,
                                                            float* __restrict r) {
    switch (ins.opcode) {
        case 2:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[k][l] + b[k][l];
            break;
        case 3:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[k][l] - b[k][l];
            break;
        case 4:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[k][l] * b[k][l] + c[k][l];
            break;
        case 5:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[k][l] * b[k][l];
            break;
        case 8:   // dp3, the same in every component
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[0][l] * b[0][l] + a[1][l] * b[1][l] + a[2][l] * b[2][l];
            break;
        case 18:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[k][l] * b[k][l] + (1.0f - a[k][l]) * c[k][l];
            break;
        case 80:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = a[k][l] > 0.5f ? b[k][l] : c[k][l];
            break;
        default:   // mov
            memcpy(r, a[k], sizeof(float) * SOFT9_LANES);
            break;
    }
    // A scale of 1 leaves every value as it is, so it is not multiplied.
    if (ins.dest.shift != 0) {
        const float scale = ins.dest.shift > 0 ? (float)(1 << ins.dest.shift) : 0.5f;
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            r[l] *= scale;
    }
    if (ins.dest.modifier & 1)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            r[l] = std::clamp(r[l], 0.0f, 1.0f);
}

uint32_t Soft9RunPixelProgram(const Soft9Program& program, const Soft9Lanes* colors,
                              const Soft9Lanes* texcoords, const Soft9Lanes* texels,
                              const std::array<float, 4>* constants,
                              const Soft9DependentReads& reads, Soft9Lanes* out);

// The fixed-function texture-stage cascade, decoded once from the stage states into the stages
// that run (up to the first disabled colour operation).
struct Soft9CascadeStage {
    uint32_t colorOp, colorArg[2], alphaOp, alphaArg[2];
    float bump[4];   // 00, 01, 10, 11
    uint32_t texcoord;
    bool projected;
};
struct Soft9Cascade {
    std::vector<Soft9CascadeStage> stages;
};
// textured[s]: whether sampler s has a texture bound.
Soft9Cascade Soft9BuildCascade(const uint32_t (*stageStates)[SOFT9_STAGE_STATES],
                               const bool* textured);
// Samples stage's texture at per-lane (u, v) for every lane.
class ISoft9Sampler {
public:
    virtual void Sample(uint32_t stage, const float* u, const float* v, Soft9Lanes* out) = 0;
    // With a third coordinate of its own (a cube map's direction) in place of the set's.
    virtual void SampleAt(uint32_t stage, const float* u, const float* v, const float* w,
                          Soft9Lanes* out) = 0;

protected:
    ~ISoft9Sampler() = default;
};
void Soft9RunCascade(const Soft9Cascade& cascade, const Soft9Lanes& diffuse,
                     const Soft9Lanes* texcoords, uint32_t textureFactor, ISoft9Sampler& sampler,
                     Soft9Lanes* out);

// Texture sampling: the view of a bound texture (null when it is none of ours), and the lanes
// sampled through it with the sampler's states. u, v (and w for cube maps) are per lane;
// gradients hold du/dx, dv/dx, du/dy, dv/dy per lane in texture units, for the level choice.
const Soft9TexView* Soft9TextureView(IDirect3DBaseTexture9* texture);
// Adds what the texels of a texture are to a hash: the texture, its level of detail and each
// surface with its count of writes.
void Soft9HashTexture(IDirect3DBaseTexture9* texture, CSoft9Hash& hash);
struct Soft9SamplerSetup {
    const Soft9TexView* view = nullptr;
    bool cube = false;
    uint32_t addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
    uint32_t magFilter = D3DTEXF_POINT, minFilter = D3DTEXF_POINT, mipFilter = D3DTEXF_NONE;
    float lodBias = 0.0f;
    uint32_t firstLevel = 0;   // SetLOD: the most detailed level sampled
};
// Whether sampling may use the 256-bit registers (the processor has them, and tests have not
// switched the wide stages off).
bool Soft9WideSampling();
void Soft9SampleLanes(const Soft9SamplerSetup& sampler, const float* u, const float* v,
                      const float* w, const float (*gradients)[SOFT9_LANES], uint32_t mask,
                      Soft9Lanes* out);
// Whether the sampler's lanes all filter the same level of a 2-D texture of 32-bit texels in
// the same way, whatever their gradients: one level (or no mip filter) and the same filter
// magnified and minified.
bool Soft9SamplesOneLevel(const Soft9SamplerSetup& sampler);
// The lanes of such a sampler, every one filtered as Soft9SampleLanes filters a drawn lane; no
// gradients are needed.
void Soft9SampleOneLevel(const Soft9SamplerSetup& sampler, const float* u, const float* v,
                         Soft9Lanes* out);
// The filter and levels one pixel samples with: level0 blended towards level1 by part.
struct Soft9LevelChoice {
    uint32_t filter, level0, level1;
    float part;
};
// The choice from a pixel's gradients (du/dx, dv/dx, du/dy, dv/dy) for a texture of levelCount
// levels whose level 0 is width x height.
Soft9LevelChoice Soft9ChooseLevel(const Soft9SamplerSetup& sampler, uint32_t levelCount,
                                  uint32_t width, uint32_t height, const float* gradient);
// Bytes as unsigned normalised floats.
inline constexpr std::array<float, 256> s_soft9Unorm8 = [] {
    std::array<float, 256> table = {};
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = (float)i / 255.0f;
    return table;
}();

// floor of a coordinate already kept within +-1e8: without SSE4.1 std::floor is a call.
inline float Soft9Floor(float x) {
    float truncated = (float)(int32_t)x;
    return truncated > x ? truncated - 1.0f : truncated;
}

// The texel addressing and the point and linear filters of one level, shared by the general
// sampler and the drawing fast paths so both give the same texels.
inline int32_t Soft9Address(int32_t i, int32_t size, uint32_t mode) {
    if (mode == D3DTADDRESS_WRAP) {
        if (!(size & (size - 1)))
            return i & (size - 1);
        i %= size;
        return i < 0 ? i + size : i;
    }
    if (mode == D3DTADDRESS_MIRROR) {
        int32_t period = 2 * size;
        i %= period;
        if (i < 0)
            i += period;
        return i < size ? i : period - 1 - i;
    }
    return std::clamp(i, 0, size - 1);
}

inline void Soft9Texel(const Soft9TexLevel& level, int32_t x, int32_t y, float* rgba) {
    size_t at = (size_t)y * level.width + (size_t)x;
    if (level.argb) {
        uint32_t argb = level.argb[at] | level.alphaOr;
        rgba[0] = s_soft9Unorm8[(argb >> 16) & 0xFF];
        rgba[1] = s_soft9Unorm8[(argb >> 8) & 0xFF];
        rgba[2] = s_soft9Unorm8[argb & 0xFF];
        rgba[3] = s_soft9Unorm8[argb >> 24];
    } else {
        memcpy(rgba, level.rgba + at * 4, sizeof(float) * 4);
    }
}

inline void Soft9Filter(const Soft9TexLevel& level, uint32_t filter, float u, float v,
                        uint32_t addressU, uint32_t addressV, float* rgba) {
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    float x = u * (float)width, y = v * (float)height;
    if (!std::isfinite(x) || !std::isfinite(y))
        x = y = 0.0f;
    // Far-off coordinates keep their place within the texture without overflowing.
    x = std::clamp(x, -1.0e8f, 1.0e8f);
    y = std::clamp(y, -1.0e8f, 1.0e8f);
    if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE) {
        Soft9Texel(level, Soft9Address((int32_t)Soft9Floor(x), width, addressU),
                   Soft9Address((int32_t)Soft9Floor(y), height, addressV), rgba);
        return;
    }
    x -= 0.5f;
    y -= 0.5f;
    float fx = Soft9Floor(x), fy = Soft9Floor(y);
    float ax = x - fx, ay = y - fy;
    int32_t x0 = Soft9Address((int32_t)fx, width, addressU);
    int32_t x1 = Soft9Address((int32_t)fx + 1, width, addressU);
    int32_t y0 = Soft9Address((int32_t)fy, height, addressV);
    int32_t y1 = Soft9Address((int32_t)fy + 1, height, addressV);
    float t00[4], t10[4], t01[4], t11[4];
    Soft9Texel(level, x0, y0, t00);
    Soft9Texel(level, x1, y0, t10);
    Soft9Texel(level, x0, y1, t01);
    Soft9Texel(level, x1, y1, t11);
    for (uint32_t c = 0; c < 4; ++c) {
        float top = t00[c] + (t10[c] - t00[c]) * ax;
        float bottom = t01[c] + (t11[c] - t01[c]) * ax;
        rgba[c] = top + (bottom - top) * ay;
    }
}

// One texel of a surface in any sampled format as (r, g, b, a); block formats decode their
// block.
void Soft9FetchTexel(const CSoft9Surface& surface, uint32_t x, uint32_t y, float* rgba);

// Drawing. A device owns one raster: the draws waiting to be drawn, binned into tiles of the
// render target. Every read or write of a surface by other means waits for them first.
class CSoft9Raster;
CSoft9Raster* Soft9RasterCreate();
void Soft9RasterDestroy(CSoft9Raster* raster);
// Draws what is queued and waits for it.
void Soft9RasterFlush(CSoft9Raster* raster);
// Flushes every raster with queued draws (surface locks, copies and direct views call it).
void Soft9RasterFlushAll();
// Runs jobs 0 .. jobs - 1 on the drawing threads (the caller works too) and returns when all
// are done; jobs must be independent.
void Soft9RunJobsFn(uint32_t jobs, const std::function<void(uint32_t)>& job);
// The same for any callable, which the pool reaches through one reference: a callable that
// captures much is not copied to the heap for each run.
template <class TJob>
void Soft9RunJobs(uint32_t jobs, const TJob& job) {
    Soft9RunJobsFn(jobs, [&job](uint32_t index) { job(index); });
}

// What a draw reads from the device's state; everything is copied or referenced by the raster
// before the call returns.
struct Soft9DrawInput {
    CSoft9Surface* target;
    CSoft9Surface* depth;
    D3DVIEWPORT9 viewport;
    const uint32_t* renderStates;
    const float (*clipPlanes)[4];
    const uint8_t* vertices;
    size_t vertexBytes;
    uint32_t stride;
    const uint16_t* indices;   // the bound index buffer, or null
    size_t indexCount;
    uint32_t fvf;
    const D3DVERTEXELEMENT9* elements;   // the declaration, or null: the FVF applies
    uint32_t elementCount;
    const Soft9Program* vertexProgram;   // null: no vertex shader
    const std::array<float, 4>* vsConstants;
    uint32_t vsConstantCount;
    IDirect3DPixelShader9* pixelShader;   // null: the texture-stage cascade
    const Soft9Program* pixelProgram;
    const std::array<float, 4>* psConstants;
    IDirect3DBaseTexture9* const* textures;
    const uint32_t (*samplerStates)[SOFT9_SAMPLER_STATES];
    const uint32_t (*stageStates)[SOFT9_STAGE_STATES];
};
struct Soft9DrawCall {
    uint32_t type, primitiveCount;
    bool indexed;
    int32_t baseVertex;   // indexed: added to every index
    uint32_t first;       // the first index, or the first vertex
};
// Processes the vertices and queues the primitives; D3DERR_INVALIDCALL when the call reads
// outside its buffers or names an unknown primitive type.
// Vertices of a primitive list; 0 for an unknown type or a count past what one call may draw
// (the product would wrap).
uint32_t Soft9VertexCount(uint32_t type, uint32_t primitives);
HRESULT Soft9RasterDraw(CSoft9Raster* raster, const Soft9DrawInput& input,
                        const Soft9DrawCall& call);
// The same checks without drawing: what a dropped draw answers (Soft9SetFramesDrawn).
HRESULT Soft9RasterCheckDraw(CSoft9Raster* raster, const Soft9DrawInput& input,
                             const Soft9DrawCall& call);

// Records a device's frames into the files of Soft9Capture.h (Soft9Capture.cpp).
class CSoft9Recorder {
public:
    explicit CSoft9Recorder(std::string path) : m_path(std::move(path)) {}
    // A draw into the back buffer, with the device's vertex shader and its constants.
    void Draw(const Soft9DrawInput& input, const Soft9DrawCall& call,
              const CSoft9VertexShader* vertexShader, const std::array<float, 4>* vsConstants,
              uint32_t vsConstantCount);
    void Clear(const CSoft9Surface& backBuffer, uint32_t flags, uint32_t color, float z,
               uint32_t stencil, const D3DVIEWPORT9& viewport);
    void Present();
    // Writes the frame the back buffer holds.
    void Write(const CSoft9Surface& backBuffer);

private:
    void Start(const CSoft9Surface& backBuffer);
    uint32_t TextureId(IDirect3DBaseTexture9* texture);
    // The id the frame gives key; a key new to the frame gets the next id, with *fresh set.
    uint32_t Id(uint64_t key, bool* fresh);
    template <class TShader>
    uint32_t ShaderId(const TShader* shader, uint32_t kind);
    void StartFrame();

    std::string m_path;
    uint32_t m_written = 0;
    std::vector<uint32_t> m_frame, m_last;   // the frame under way and the one before
    bool m_drawn = false, m_lastDrawn = false;
    Soft9CaptureState m_state = {};
    std::vector<uint32_t> m_constants;
    // What the frame's records name by id: textures by their contents' hash, shaders by
    // object, declarations by their elements.
    std::vector<std::pair<uint64_t, uint32_t>> m_ids;
    uint32_t m_nextId = 1;
};
