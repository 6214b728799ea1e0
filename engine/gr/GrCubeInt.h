// engine/gr/GrCubeInt.h: the cube texture data behind HGrTextureCube. Renderer-internal: the
// texture units and the renderer's tests include it. Rendering thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrTexInt.h"
#include "engine/gr/GrTextureCube.h"

struct CIGrTextureCubeFile;

class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags);
    ~CIGrTextureCubeData() override;

    void ReleaseBits() override {}
    CIGrTextureData* Clone(uint32_t flags) override;
    void Prepare() override {}
    void GetDeviceInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFormat() override;
    uint32_t GetType() override { return DDI_TEXTURE_CUBE; }
    bool IsReady() override { return m_ready != 0; }
    bool TryMakeExclusive() override { return false; }

    // Stores the faces; false when transferred faces could not be adopted (they were copied and
    // freed).
    bool SetBits(uint8_t*** faces, uint32_t format, Coord2u dims, uint32_t levelsProvided,
                 uint32_t levelsWanted, bool transfer);
    uint32_t LevelCountFor(Coord2u dims, uint32_t levelsWanted) const;
    void InstallPlaceholder(const char16_t* warning, const char16_t* name);
    void FreeBits();

    uint8_t*** m_bits = nullptr;   // six faces of level pointers, one allocation
    Coord2u m_dims = {};
    CIGrTextureCubeFile* m_file = nullptr;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ready = 0;
    uint32_t m_valid = 1;
};

// One per distinct cube file name and mip setting.
struct CIGrTextureCubeFile {
    ~CIGrTextureCubeFile();
    char16_t* m_name = nullptr;
    uint32_t m_mipKey = 1;
    uint32_t m_tick = 0;
    CIGrTextureCubeData* m_data = nullptr;
    HFile m_openFile = nullptr;
    uint32_t m_hash = 0;
    bool m_inTable = false;
    TLink m_pendingLink;
};
