// engine/gr/GrMatInt.h: the material units' shared objects (GrMaterial.cpp, GrMatPlan.cpp,
// GrMatFile.cpp, GrMatProgram.cpp, GrMatDevice.cpp) and what the render queue and models read of
// a material. Renderer-internal: only engine/gr and its tests include it. Rendering thread; the
// sharing tables have no lock, reference counts change atomically.
//
// Ownership: a handle holds its material; a material holds its collage and its definition; a
// definition holds its data (a program definition also its programs); a collage holds its
// textures. Each object sits in its sharing table until its last reference goes.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Hash.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrMaterial.h"

class CIGrTexture;
class CIGrMaterialProgram;
struct CIGrMaterialFile;

constexpr uint32_t GR_MATERIAL_KEY = HandleKey("grmt");
constexpr uint32_t GR_MATERIAL_PROGRAM_KEY = HandleKey("grmp");

// Layers a data block may describe; the planner's bit sets are 32 bits wide.
constexpr uint32_t GR_MATERIAL_MAX_LAYERS = 32;

// The ordered texture list of a material (id type DDI_ID_COLLAGE).
class CIGrCollage : public CGrIdObject {
public:
    CIGrCollage(uint32_t count, CIGrTexture* const texture[]);
    ~CIGrCollage() override;
    uint32_t Hash() const;
    bool operator==(const CIGrCollage& other) const;
    uint32_t Count() const { return uint32_t(m_texture.size()); }
    // Takes the ids again when a texture was cloned since they were taken.
    void RefreshIds();

    uint32_t m_allLoaded = 0;
    std::vector<CIGrTexture*> m_texture;   // one reference each, never null
    std::vector<uint32_t> m_textureIds;
    uint32_t m_cloneGeneration = 0;
    uint32_t m_textureTypeMask = 0;   // bit i: texture i is a cube texture
    THashLink m_hashLink;
    bool m_inTable = false;
};

// The content a layer or pass definition plans from, or the bytes of a data block.
class CIGrShaderData : public CRefObject {
public:
    enum : uint32_t { KIND_BLOCK = 0, KIND_PASSES = 1, KIND_LAYERS = 2 };
    explicit CIGrShaderData(uint32_t kind) : m_kind(kind) {}
    ~CIGrShaderData() override;

    uint32_t m_kind;
    // KIND_BLOCK: a whole material data block.
    std::vector<uint8_t> m_bytes;
    // KIND_PASSES: records per pass (stages + terminator) and the records of all passes.
    std::vector<uint32_t> m_passRecords;
    std::vector<GrStageDef> m_stages;
    // KIND_LAYERS: one entry per layer.
    std::vector<uint32_t> m_texOp;
    std::vector<int32_t> m_texArray;
    std::vector<int32_t> m_texTransform;
    std::vector<uint32_t> m_layerFlags;
    // Data blocks are shared by content.
    THashLink m_hashLink;
    bool m_inTable = false;
};

// Shared by every data-block definition made from the same bytes or the same file.
class CIGrMaterialSource : public CRefObject {
public:
    ~CIGrMaterialSource() override;
    // Memory blocks are shared by their bytes.
    uint32_t Hash() const { return m_hash; }
    bool operator==(const CIGrMaterialSource& other) const;
    // The chunk's tag, or null; a file is read first, waiting for it.
    const uint8_t* FindChunk(uint32_t tag, uint32_t* chunkBytes);

    CIGrShaderData* m_data = nullptr;     // KIND_BLOCK; null until the file is read
    CIGrMaterialFile* m_file = nullptr;   // owned; null for memory blocks and after a failure
    uint32_t m_textureMask[4] = {};       // from the header chunk, per usage
    uint32_t m_hash = 0;
    THashLink m_hashLink;
    bool m_inTable = false;
};

// A material definition (id type DDI_ID_PROGRAM once registered).
class CIGrShader : public CGrIdObject {
public:
    enum : uint32_t { KIND_LAYERS, KIND_PASSES, KIND_PROGRAMS, KIND_BLOCK };
    explicit CIGrShader(uint32_t kind) : m_kind(kind) {}
    ~CIGrShader() override;

    // Writes pass `pass` into out[] (room for stageCounts[pass] records): 1 when it fits.
    virtual uint32_t GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                             uint32_t* isLast) = 0;
    // Collage textures the usage (0..3) needs.
    virtual uint32_t GetTextureMask(uint32_t /*usage*/) { return 0xFFFFFFFF; }
    virtual uint32_t IsBinary() { return 0; }

    uint32_t Hash() const { return m_hash; }
    bool operator==(const CIGrShader& other) const;

    uint32_t m_kind;
    CRefObject* m_data = nullptr;   // CIGrShaderData, CIGrMaterialSource, or null for programs
    uint32_t m_flags = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
    uint32_t m_hash = 0;
    THashLink m_hashLink;
    bool m_inTable = false;
};

class CIGrShaderPrograms : public CIGrShader {
public:
    CIGrShaderPrograms() : CIGrShader(KIND_PROGRAMS) {}
    ~CIGrShaderPrograms() override;
    uint32_t GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                     uint32_t* isLast) override;

    std::vector<GrStageDef> m_stages;             // per pass: textures then the terminator
    std::vector<CIGrMaterialProgram*> m_pixel;    // one reference each
    std::vector<CIGrMaterialProgram*> m_vertex;   // entries may be null
    std::vector<uint32_t> m_textureCount;
};

class CIGrShaderBlock : public CIGrShader {
public:
    CIGrShaderBlock() : CIGrShader(KIND_BLOCK) {}
    uint32_t GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                     uint32_t* isLast) override;
    uint32_t GetTextureMask(uint32_t usage) override;
    uint32_t IsBinary() override { return 1; }
    CIGrMaterialSource* Source() const { return static_cast<CIGrMaterialSource*>(m_data); }

    std::vector<uint32_t> m_texTransform;   // the indices given at creation
};

// The object behind an HGrMaterial.
class CIGrMaterial : public CRefObject {
public:
    ~CIGrMaterial() override;
    uint32_t Hash() const;
    bool operator==(const CIGrMaterial& other) const;

    CIGrCollage* m_collage = nullptr;   // one reference
    uint32_t m_flags = 0;               // creation flags after masking
    uint32_t m_prepared = 0;            // 0 only for a data-block material not yet prepared
    CIGrShader* m_shader = nullptr;     // one reference
    uint32_t m_sortOrder = 0;
    uint32_t m_valid = 1;
    THashLink m_hashLink;
    bool m_inTable = false;
};

// A material program (id type DDI_ID_PROGRAM_DATA_8 for pixel, _9 for vertex programs).
class CIGrMaterialProgram : public CGrIdObject {
public:
    ~CIGrMaterialProgram() override;
    uint32_t Hash() const;
    bool operator==(const CIGrMaterialProgram& other) const;

    std::vector<uint8_t> m_code;
    uint32_t m_kind = 0;
    CRefObject* m_constants = nullptr;   // the constant-name list, or null
    THashLink m_hashLink;
    bool m_inTable = false;
};

// ---- What models, the render queue and the font and debug code use ----
// The object behind a handle (asserted to be a material).
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material);
// As GrMaterialCreate on texture objects, without argument tests or dropping of hidden layers;
// the result holds one reference for the caller.
CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CIGrTexture* const texture[],
                                const uint32_t texOp[], const uint32_t layerFlags[],
                                const int32_t texArray[], const int32_t texTransform[],
                                uint32_t flags, uint32_t sortOrder);
uint32_t IGrMaterialIsReady(CIGrMaterial* material);
// Prepares when needed. Every out pointer may be null.
void IGrMaterialGetDrawInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                            uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder);
uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material);
uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material);
uint32_t IGrMaterialIsValid(CIGrMaterial* material);
void IGrMaterialMarkTexturesUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t usage,
                                 float depth);
// Reads a data-block material's header on its first use.
void IGrMaterialPrepare(CIGrMaterial* material);

// ---- Shared between the material units ----
// The byte hash carried over several buffers, from h (GrMaterial.cpp).
uint32_t GrHashStep(uint32_t h, const void* data, size_t bytes);
// The definition flags that creation flags give (before the identity mask).
uint32_t GrShaderFlagsFromMaterialFlags(uint32_t flags, uint32_t sortOrder);
// Registers a new definition: its id, ranges and derived flags.
void IGrShaderRegister(CIGrShader* shader);
// A data-block material on a source; textures are resolved first (null when one does not).
HGrMaterial IGrMaterialCreateOnSource(CIGrMaterialSource* source, uint32_t textureCount,
                                      const HGrTexture texture[], uint32_t texTransformCount,
                                      const uint32_t texTransform[], uint32_t flags,
                                      bool prepareNow);
// False (reported) for creation flags a data-block material may not carry.
bool IGrMaterialCheckBlockFlags(uint32_t flags);
// The shared data-block definition on (source, indices, converted flags); holders add their own
// reference.
CIGrShaderBlock* IGrShaderBlockShare(CIGrMaterialSource* source, uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t shaderFlags);
// Completes planned records of a layer list: argument sources and texture fields.
// Records name their layer in texLayer; the layer's arrays give the texture fields.
void IGrStageComplete(GrStageDef* records, uint32_t count, const int32_t layerTexArray[],
                      const int32_t layerTexLayer[], const int32_t layerTexTransform[]);
// The fallback pass: the diffuse colour replacing the frame buffer.
void IGrShaderFallbackPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[]);

// Data blocks ("AMAT").
constexpr uint32_t GR_TAG_GRMT = 0x544D5247;   // "GRMT" as a little-endian word
constexpr uint32_t GR_TAG_GRSN = 0x4E535247;   // "GRSN"
constexpr uint32_t GR_TAG_DX9S = 0x53395844;   // "DX9S"
// The chunk's tag inside a block and its data size, or null; a chunk must lie wholly inside.
const uint8_t* GrMaterialBlockFindChunk(const uint8_t* block, uint32_t bytes, uint32_t tag,
                                        uint32_t* dataBytes);
struct GrMaterialHeader {
    uint32_t texArrayRange, textureCount, texTransformRange, sortOrder;
    uint32_t shaderFlags;   // the header flags as definition flags
    uint32_t textureTypeMask;
    uint32_t textureMask[4];
};
// The header chunk "GRMT" of a block: false when missing, short or out of range (logged).
bool IGrShaderBinaryReadHeader(CIGrShaderBlock* shader, GrMaterialHeader* out);
uint32_t GrMaterialSortFromCode(uint32_t code);
uint32_t GrTexOpFromFile(uint32_t code);
uint32_t GrTexFlagsFromFile(uint32_t fileFlags);
uint32_t GrShaderFlagsFromHeader(uint32_t headerFlags);
// The display name of a material file path, for messages.
void IGrMaterialFileDisplayName(const CIGrMaterialFile* file, char16_t* out, uint32_t chars);
// Reads a material file: 0 when it cannot be opened and is no archive reference.
uint32_t IGrMaterialFileLoad(CIGrMaterialFile* file, uint32_t wait);
CIGrMaterialFile* IGrMaterialFileFind(const char16_t* path);
CIGrMaterialFile* IGrMaterialFileCreate(const char16_t* path, CIGrMaterialSource* source);
void IGrMaterialFileDestroy(CIGrMaterialFile* file);

// ---- Callbacks of the back end's table ----
void GrCollageGetTextureIds(uint32_t collageId, uint32_t* count, const uint32_t** ids);   // 0
uint32_t GrShaderGetPass(uint32_t definitionId, uint32_t pass, uint32_t* stageCounts,
                         DdiStageDef* out, uint32_t* definitionFlags, uint32_t* isLast);   // 23
const void* GrShaderFindChunk(uint32_t definitionId, uint32_t tag, uint32_t* definitionFlags,
                              uint32_t* texTransformCount,
                              const uint32_t** texTransformIndices);   // 26
uint32_t GrShaderIsBinary(uint32_t definitionId);                      // 29
// Slots 27 (type DDI_ID_PROGRAM_DATA_8) and 28 (type DDI_ID_PROGRAM_DATA_9).
template <uint32_t TYPE>
void GrProgramGetData(uint32_t programId, uint32_t* size, const void** code,
                      uint32_t* constantCount, const char* const** constantNames);

// ---- Tests ----
// Live material objects and definitions (leak checks).
uint32_t GrTestMaterialCount();
uint32_t GrTestShaderCount();
