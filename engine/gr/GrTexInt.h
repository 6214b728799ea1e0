// engine/gr/GrTexInt.h: the texture units' shared objects. Renderer-internal: only the texture
// units (GrTexture.cpp, GrTex2d.cpp, GrTexMod.cpp) and the renderer's tests include it.
// Rendering thread; reference counts change atomically, nothing else is locked.
//
// Invariants:
// 1. A data object holds one reference per owner (CIGrTexture) and one per queued modification
//    that reads from it; its file record dies with it.
// 2. Data that is not modifiable has exactly one reference object, shared by all its handles.
// 3. Data is on the modification list exactly while its queue is not empty, and on the dirty
//    list only while m_needsRecreate is clear.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/List.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrTexture.h"

class CIGrTextureData;
class CIGrTexture2dData;
struct CIGrTextureFile;
struct CIGrTextureMod;

// The transparent 4 x 4 DXT1 block a texture or cube face without bits shows (GrTexture.cpp).
extern uint8_t g_grPlaceholderBlock[8];

using FIGrTextureRelease = void (*)(class CIGrTexture* texture, uintptr_t data);

// The object behind a texture handle.
class CIGrTexture : public CRefObject {
public:
    ~CIGrTexture() override;
    CIGrTextureData* m_data = nullptr;
    FIGrTextureRelease m_releaseCallback = nullptr;
    uintptr_t m_releaseData = 0;
};

class CIGrTextureData : public CGrIdObject {
public:
    CIGrTextureData() : CGrIdObject(DDI_ID_TEXTURE) {}
    virtual void AddOwner(CIGrTexture* texture, bool readOnly);
    virtual void RemoveOwner(CIGrTexture* texture);
    virtual void ReleaseBits() = 0;
    virtual CIGrTextureData* Clone(uint32_t flags) = 0;
    virtual void Prepare() = 0;
    virtual void GetDeviceInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) = 0;
    virtual uint32_t GetFlags() { return m_flags; }
    virtual uint32_t GetFormat() = 0;
    virtual uint32_t GetType() = 0;
    virtual bool IsReady() = 0;
    virtual bool TryMakeExclusive() = 0;

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    void MarkRecreate();
    void MarkDirtyRect(const ImgRect& rect);

    uint32_t m_flags = 0;
    uint32_t m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    uint32_t m_needsRecreate = 0;
    ImgRect m_dirtyRect = {};
    TLink m_dirtyLink;
};

// One end of a modification record: the queue of `data` runs through it.
struct CIGrTextureModLink {
    CIGrTexture2dData* data = nullptr;
    CIGrTextureMod* prev = nullptr;
    CIGrTextureMod* next = nullptr;
};

enum : uint32_t {
    GR_TEXMOD_ADJUST_COLOR,
    GR_TEXMOD_BLT,
    GR_TEXMOD_COPY,
    GR_TEXMOD_REMOVE_LEVEL,
    GR_TEXMOD_UNPACK_ALPHA,
};

struct CIGrTextureMod {
    CIGrTexture2dData* m_source = nullptr;   // counted reference (blits and copies)
    CIGrTextureModLink m_linkSource;
    CIGrTextureModLink m_linkTarget;
    uint32_t m_modType = 0;
    union {
        struct {
            float brightness, contrast, hue, saturation, lightness;
        } adjust;
        struct {
            uint32_t destX, destY;
            ImgRect rect;
            uint32_t levelOffset, flags;
        } blt;
        uint32_t announce;
        uint32_t selector;
    } m_args = {};

    CIGrTextureModLink& LinkOf(const CIGrTexture2dData* data) {
        return m_linkTarget.data == data ? m_linkTarget : m_linkSource;
    }
};

class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    void RemoveOwner(CIGrTexture* texture) override;
    void ReleaseBits() override;
    CIGrTextureData* Clone(uint32_t flags) override;
    void Prepare() override;
    void GetDeviceInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFormat() override;
    uint32_t GetType() override { return DDI_TEXTURE_2D; }
    bool IsReady() override { return m_ready && !m_modHead; }
    bool TryMakeExclusive() override;

    // Stores the levels; false when transferred bits could not be adopted (they were copied and
    // freed). A cursor of the wrong size keeps no bits.
    bool SetBits(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levelsProvided,
                 uint32_t levelsWanted, bool transfer);
    static bool CheckDimsError(Coord2u dims);
    uint32_t LevelCountFor(Coord2u dims, uint32_t levelsWanted) const;
    void Reload(bool wait);
    // Reloads released bits of a transfer-device texture.
    void ReloadIfReleased();
    // A pending load with an open file is finished and the queue applied.
    void FinishPending();
    void InstallPlaceholder(const char16_t* warning, const char16_t* name);
    void FreeBits();

    // Modifications (GrTexMod.cpp).
    void AppendMod(CIGrTextureMod* mod);
    void ApplyMod(CIGrTextureMod* mod);
    void ProcessBlt(CIGrTexture2dData& source, const CIGrTextureMod& mod);
    void ProcessAdjustColor(const CIGrTextureMod& mod);
    void ProcessUnpackAlpha(uint32_t selector);
    void ProcessRemoveLevel(bool announce);
    void ProcessCopy(CIGrTexture2dData& source);
    void DiscardMods();

    uint8_t** m_bits = nullptr;
    Coord2u m_dims = {};
    CIGrTextureFile* m_file = nullptr;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ready = 0;
    uint32_t m_valid = 1;
    CIGrTextureMod* m_modHead = nullptr;
    CIGrTextureMod* m_modTail = nullptr;
    TLink m_modLink;
};

// One per distinct loaded file name and mip setting.
struct CIGrTextureFile {
    ~CIGrTextureFile();
    char16_t* m_name = nullptr;
    uint32_t m_mipKey = 1;
    uint32_t m_tick = 0;
    CIGrTexture2dData* m_data = nullptr;
    HFile m_openFile = nullptr;
    uint32_t m_hash = 0;
    bool m_inTable = false;
    TLink m_pendingLink;
};

// ---- Reference helpers ----
CIGrTexture* IGrTextureWrap(CIGrTextureData* data, bool readOnly);
CIGrTexture* IGrTextureCreate(const GrTextureCreateParams& params);
uint32_t IGrTextureGetType(CIGrTexture* texture);
uint32_t IGrTextureGetId(CIGrTexture* texture);
void IGrTexturePrepare(CIGrTexture* texture);
bool IGrTextureIsReady(CIGrTexture* texture);
void IGrTextureSetReleaseCallback(CIGrTexture* texture, FIGrTextureRelease callback,
                                  uintptr_t data);
void IGrTextureMakeExclusive(CIGrTexture* texture);
uint32_t IGrTextureGetCloneCount();
// The object behind a texture handle (asserted).
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);
HGrTexture IGrTextureMakeHandle(CIGrTexture* texture);

// The device flushes the dirty rectangles just before it executes its queues.
void IGrTextureFlushDirtyRects();
// End-of-frame steps.
void IGrTextureResetBudget();
void IGrTextureEndFrame();
// After the 2D pass: cube file textures decode a little (GrCube.cpp).
void IGrTextureCubeEndFrame();
void ProcessModifications(CIGrTexture2dData* data, bool force);
// The end-of-frame pass over the data with queued modifications.
void IGrTextureProcessModList();
// The load step: 1 done or still pending, 0 failed.
uint32_t IGrTextureFileLoad(CIGrTextureFile* file, bool wait, uint32_t* bytesRead);
void IGrTextureFileRemoveFromTable(CIGrTextureFile* file);
// The renderer's lists (GrTex2d.cpp).
TList<CIGrTexture2dData>& IGrTextureModList();
// Empty room for IGrTextureProcessModList's list of data set aside; it takes it and gives it back.
std::vector<CIGrTexture2dData*>& IGrTextureModAside();
uint32_t& IGrTextureBudgetCounter();
uint32_t IGrTextureBudgetLimit();

// ---- Device callbacks (slots 30 to 37) ----
void DdiTextureReleaseBits(uint32_t id);
void DdiTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level);
void DdiTextureBltRect(uint32_t id, void* const* levelBits, uint32_t format,
                       const uint32_t* levelPitches, DdiSize size, DdiRect rect,
                       uint32_t levelCount);
void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch,
                       uint32_t level);
void DdiTextureGetInfo(uint32_t id, DdiSize* size, uint32_t* levelCount, uint32_t* flags);
uint32_t DdiTextureGetFormat(uint32_t id, uint32_t index, uint32_t* format, uint32_t* bits);
uint32_t DdiTextureGetType(uint32_t id);
uint32_t DdiTextureIsValid(uint32_t id);

// ---- Tests ----
// Live 2D texture data objects.
uint32_t GrTestTextureCount();

// The key of texture and cube handles.
constexpr uint32_t GR_TEXTURE_KEY = HandleKey("grtx");
