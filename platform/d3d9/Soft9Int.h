// platform/d3d9/Soft9Int.h: what the units of the software device share: the process-wide hook
// state, the reference-counted object base, surfaces and pixel packing. Nothing outside
// platform/d3d9 includes it.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "platform/d3d9/Soft9.h"

// The injected result of the method's next call, or D3D_OK when none is queued.
HRESULT Soft9Injected(const char* method);
// Appends a call to the log (when on) and returns result. args is printf-style.
HRESULT Soft9Note(const char* method, HRESULT result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool Soft9ScrambleDiscard();
bool Soft9DeviceAllowed(uint32_t behaviour, const D3DPRESENT_PARAMETERS& params);
void Soft9CountObject(int32_t delta);
Soft9Config Soft9CurrentConfig();

// Largest surface edge and byte count the device holds; larger requests are refused.
constexpr uint32_t SOFT9_MAX_EDGE = 16384;
constexpr uint64_t SOFT9_MAX_BYTES = 256ull << 20;

template <class TInterface>
class TSoft9Object : public TInterface {
public:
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
};

class CSoft9Texture final : public TSoft9Object<IDirect3DTexture9> {
public:
    CSoft9Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                  uint32_t pool);
    ~CSoft9Texture() override;

    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() override { return m_lod; }
    uint32_t GetLevelCount() override { return (uint32_t)m_levels.size(); }
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override;
    uint32_t GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const Win32Rect* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const Win32Rect* rect) override;

    void MarkDirty(const Win32Rect* rect);   // null: the whole texture

    std::vector<CSoft9Surface*> m_levels;
    uint32_t m_lod = 0, m_priority = 0, m_usage, m_format, m_pool;
    bool m_allDirty = true;   // a new texture is dirty as a whole
    std::vector<Win32Rect> m_dirty;
};

class CSoft9CubeTexture final : public TSoft9Object<IDirect3DCubeTexture9> {
public:
    CSoft9CubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                      uint32_t pool);
    ~CSoft9CubeTexture() override;

    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() override { return m_lod; }
    uint32_t GetLevelCount() override { return m_levelCount; }
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override;
    uint32_t GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const Win32Rect* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t face, uint32_t level) override;

    std::vector<CSoft9Surface*> m_faces;   // face * levels + level
    uint32_t m_levelCount, m_lod = 0, m_priority = 0, m_pool;
};

// Full mip chain length of a size.
uint32_t Soft9MipCount(uint32_t width, uint32_t height);
// Whether a surface of that format and size may be made (edges, bytes).
bool Soft9SurfaceFits(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);
