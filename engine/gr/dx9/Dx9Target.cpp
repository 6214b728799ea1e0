// Frame state outside the draw batches: clears, user clip planes, copying the back buffer into a
// texture, fog and haze, reading the frame back, the render target and the viewport.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"

// Carries out the commands that frame the draws of a picture, each answering with a DDI result
// code. devRenderTarget holds the id of the texture being drawn into, or DDI_INVALID_ID for the
// back buffer, and the clear, read-back and viewport paths branch on it. DxCacheBackBuffer fetches
// the back buffer's surface, size and format, so code that needs them calls it first. Viewport
// fractions and clip planes are kept in the context and sent to the device at once only by
// in-frame commands; fog and haze are just turned into shader-ready numbers there. A surface from
// DxTextureGetSurface carries a reference that its caller releases.
uint32_t IDxDeviceGetRenderTarget(DxContext* context) {
    return context->devRenderTarget;
}

// Queries run only while the cached pointers are null, so the size and format stay those of the
// first query until backBuffer is cleared. Both Direct3D calls add a reference that the context
// then owns, and a device reset fails while such references are held.
void DxCacheBackBuffer(DxContext* context) {
    if (!context->backBuffer) {
        DX9_CHECK(
            context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->backBuffer));
        D3DSURFACE_DESC desc;
        DX9_CHECK(context->backBuffer->GetDesc(&desc));
        context->bbFormat = desc.Format;
        context->bbWidth = desc.Width;
        context->bbHeight = desc.Height;
    }
    // GetDepthStencilSurface returns whatever is bound at the moment. The first call therefore has
    // to come before DxCmdSetRenderTarget binds another depth surface, which is why that function
    // calls this one before it changes anything.
    if (!context->bbDepth && FAILED(context->device->GetDepthStencilSurface(&context->bbDepth)))
        context->bbDepth = nullptr;   // a device without a depth surface
}

uint32_t DxCmdClear(DxContext* context, const DdiCmdClear& cmd) {
    if (uint32_t need = DxNeedDevice(context))
        return need;
    if (uint32_t scene = DxBeginScene(context))
        return scene;
    uint32_t flags = 0;
    // With COMPAT_CLEAR_BACKBUFFER the colour is cleared even unasked, but just for the back
    // buffer; a texture target keeps its contents unless bit 1 is set.
    if ((cmd.flags & 1) || (context->devRenderTarget == DDI_INVALID_ID &&
                            (context->adapter.compatFlags & COMPAT_CLEAR_BACKBUFFER)))
        flags |= D3DCLEAR_TARGET;
    if (cmd.flags & 2) {
        ASSERT(!context->depthDisabled);
        flags |= D3DCLEAR_ZBUFFER;
    }
    // Direct3D rejects the whole Clear when stencil is requested on a surface that has none, so
    // the bit has to be left out.
    if ((cmd.flags & 4) && context->depthHasStencil) {
        ASSERT(!context->depthDisabled);
        flags |= D3DCLEAR_STENCIL;
    }
    if (flags)
        DX9_CHECK(context->device->Clear(0, nullptr, flags, cmd.color, 1.0f, 0));
    return DDI_OK;
}

// The record is a header followed by cmd.count planes of four floats, 16 bytes each. Copying with
// memcpy lets the record lie at any alignment.
uint32_t DxCmdClipPlanes(DxContext* context, const uint8_t* record, uint32_t size) {
    DdiCmdClipPlanes cmd;
    ASSERT(size >= sizeof(cmd));
    memcpy(&cmd, record, sizeof(cmd));
    // Dividing the bytes left keeps a huge count from wrapping, as count * 16 could in 32 bits.
    // With 40 bytes after the header at most 2 planes pass.
    ASSERT(cmd.count <= (size - sizeof(cmd)) / 16);   // the planes lie inside the record
    // With no device the command is dropped after asking for one. A lost device is different: its
    // planes are still stored below, ready for a later apply.
    if (!context->device && !context->devLost) {
        (void)DxNeedDevice(context);
        return DDI_NO_DEVICE;
    }
    context->clipPlaneArray.resize(cmd.count);
    memcpy(context->clipPlaneArray.data(), record + sizeof(cmd), (size_t)cmd.count * 16);
    if (cmd.inFrame && !context->devLost && context->device)
        DxClipPlanesApply(context, nullptr);
    return DDI_OK;
}

// Sends the stored planes to the device and enables exactly that many. A null matrix sends them as
// stored; otherwise each plane is transformed on the way and the stored copy stays unchanged, so
// the function can be called again with another matrix.
uint32_t DxClipPlanesApply(DxContext* context, const float* matrix) {
    uint32_t count = (uint32_t)context->clipPlaneArray.size();
    // Recorded before the early return, because the draw needs the count even on adapters where no
    // plane is set on the device.
    context->clipPlanes = (int32_t)count;
    if (context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES)
        return DDI_OK;   // the draw folds one plane into the projection instead
    // Untransformed planes belong to no frustum, so the remembered id is dropped; a valid id goes
    // together with a matrix, as the assertion below demands.
    if (!matrix)
        context->frustumId = DDI_INVALID_ID;
    ASSERT_TEXT(context->frustumId == DDI_INVALID_ID || matrix,
                "frustumId == DDI_INVALID_ID || matrix");
    bool failed = false;
    for (uint32_t i = 0; i < count; ++i) {
        float plane[4];
        const float* p = context->clipPlaneArray[i].data();
        // The plane is a row vector multiplied by a 4 x 4 matrix stored row by row. With an
        // identity matrix except matrix[13] = 3, the plane (0, 1, 0, -2) becomes (0, 1 - 6, 0, -2)
        // = (0, -5, 0, -2).
        for (uint32_t column = 0; column < 4; ++column)
            plane[column] = matrix ? p[0] * matrix[column] + p[1] * matrix[4 + column] +
                                         p[2] * matrix[8 + column] + p[3] * matrix[12 + column]
                                   : p[column];
        failed |= FAILED(context->device->SetClipPlane(i, plane));
    }
    // One enable bit per plane: 3 planes give 7, and no planes give 0, which switches clipping by
    // planes off.
    failed |= FAILED(context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, (1u << count) - 1));
    return failed ? DDI_FAILED : DDI_OK;
}

uint32_t DxCmdCopyBackBuffer(DxContext* context, const DdiCmdCopyBackBuffer& cmd) {
    if (context->devLost)
        return DDI_DEVICE_LOST;
    if (uint32_t need = DxNeedDevice(context))
        return need;
    DxEndScene(context);
    ASSERT(context->devRenderTarget == DDI_INVALID_ID);
    DxCacheBackBuffer(context);
    uint32_t format = DDI_FORMAT_NONE;
    DdiSize size = {};
    IDirect3DSurface9* surface = nullptr;
    // Asking for a render target only makes any other texture come back with a null surface. The
    // return value can be ignored, since a null surface leaves result at DDI_FAILED.
    DxTextureGetSurface(context, cmd.textureId, false, true, &format, &size, &surface);
    uint32_t result = DDI_FAILED;
    // The sizes must match exactly, so StretchRect copies without scaling; a 1024 x 768 texture is
    // refused for a 1280 x 720 back buffer.
    if (surface && size.width == context->bbWidth && size.height == context->bbHeight) {
        HRESULT copied = context->device->StretchRect(context->backBuffer, nullptr, surface,
                                                      nullptr, D3DTEXF_NONE);
        // A lost device is an expected outcome and is told to the caller by its own code, before
        // DX9_CHECK sees the result.
        if (copied == D3DERR_DEVICELOST) {
            result = DDI_DEVICE_LOST;
        } else {
            if (FAILED(copied)) {
                D3DSURFACE_DESC desc;
                surface->GetDesc(&desc);
                LogMsg(2, "Failed to copy %u to %u.\n", context->bbFormat, desc.Format);
            }
            DX9_CHECK(copied);
            result = DDI_OK;
        }
    }
    DxReleaseRef(surface);
    return result;
}

uint32_t DxCmdFog(DxContext* context, const DdiCmdFog& cmd) {
    // When the test fails the old range and colour stay in the context, so fogOn must be read
    // before they are used.
    context->fogOn = cmd.end != 0.0f && cmd.end >= cmd.start;
    if (context->fogOn) {
        float span = cmd.end - cmd.start;
        context->fogRange[0] = cmd.start;
        context->fogRange[1] = cmd.end;
        // Start 100 and end 300 give a span of 200 and a range of {100, 300, 0.005, 1.5}. Then
        // fogRange[3] - d * fogRange[2] falls from 1 at the start to 0 at the end, and is 0.5 at
        // distance 200, without a division.
        context->fogRange[2] = 1.0f / span;
        context->fogRange[3] = cmd.end / span;
        // The colour word holds red, green and blue from bit 16 down; 0x00FF8000 becomes (1,
        // 0.502, 0). Its top byte is ignored and alpha is fixed at 1.
        context->fogColor[0] = (float)((cmd.color >> 16) & 0xFF) / 255.0f;
        context->fogColor[1] = (float)((cmd.color >> 8) & 0xFF) / 255.0f;
        context->fogColor[2] = (float)(cmd.color & 0xFF) / 255.0f;
        context->fogColor[3] = 1.0f;
        context->fogColorWord = cmd.color;
    }
    return DDI_OK;
}

uint32_t DxCmdHaze(DxContext* context, const DdiCmdHaze& cmd) {
    if (context->adapter.compatFlags & COMPAT_NO_HAZE)
        return DDI_OK;
    // The strict comparison keeps span above zero for the divisions below.
    context->hazeOn = cmd.end > cmd.start;
    if (context->hazeOn) {
        float span = cmd.end - cmd.start;
        context->hazeRange[0] = cmd.start;
        // Start 100 and end 300 give a range of {100, 0.0025, 0.005, 1.5}; the second value is
        // half the third.
        context->hazeRange[1] = 1.0f / (2.0f * span);
        context->hazeRange[2] = 1.0f / span;
        context->hazeRange[3] = cmd.end / span;
    }
    return DDI_OK;
}

// The image format the copy procedure is handed for a back-buffer format.
static uint32_t DxReadBackFormat(uint32_t backBufferFormat) {
    // The results are indices into s_formats of Dx9Tex.cpp, for example 4 for D3DFMT_R8G8B8.
    // Formats with unused bits share the index of their alpha twin, so X8R8G8B8 also gives 0.
    switch (backBufferFormat) {
        case D3DFMT_R8G8B8:
            return 4;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 0;
        case D3DFMT_R5G6B5:
            return 5;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return 3;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return 2;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'mode.Format'");
            return 0;
    }
}

// Copies the back buffer (resolved first when multisampled) into the context's system-memory
// surface; the result code of the copy.
static uint32_t DxReadBackBuffer(DxContext* context) {
    IDirect3DDevice9* device = context->device;
    uint32_t width = context->bbWidth, height = context->bbHeight, format = context->bbFormat;
    // GetRenderTargetData needs a destination of the source's size and format, so a surface from
    // an earlier mode is dropped. The next test relies on DxReleaseRef clearing the pointer.
    if (context->readBack &&
        (context->readBackWidth != width || context->readBackHeight != height ||
         context->readBackFormat != format))
        DxReleaseRef(context->readBack);
    if (!context->readBack) {
        HRESULT made = device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM,
                                                           &context->readBack, nullptr);
        if (made == D3DERR_INVALIDCALL)
            LogMsg(2, "(%u, %u, %u)\n", width, height, format);
        DX9_CHECK(made);
        context->readBackWidth = width;
        context->readBackHeight = height;
        context->readBackFormat = format;
    }
    IDirect3DSurface9* resolved = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the samples are first resolved
    // into a plain target of the same size.
    if (context->msType != D3DMULTISAMPLE_NONE) {
        HRESULT made = device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 0,
                                                  &resolved, nullptr);
        // Managed resources are pushed out of video memory and the creation is tried once more.
        if (FAILED(made)) {
            device->EvictManagedResources();
            made = device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 0,
                                              &resolved, nullptr);
        }
        if (FAILED(made)) {
            resolved = nullptr;
            LogMsgW(2,
                    u"Unable to create temp resolving surface for anti-aliased back buffer. "
                    u"(%u, %u) %u 0x%08x",
                    width, height, format, (uint32_t)made);
        } else {
            HRESULT stretched =
                device->StretchRect(context->backBuffer, nullptr, resolved, nullptr, D3DTEXF_POINT);
            if (FAILED(stretched)) {
                LogMsgW(2, u"StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width,
                        height, format, (uint32_t)stretched);
                // The cleared pointer makes the read below fall back to the back buffer itself, as
                // it does when the resolving surface could not be created.
                DxReleaseRef(resolved);
            }
        }
    }
    HRESULT copied =
        device->GetRenderTargetData(resolved ? resolved : context->backBuffer, context->readBack);
    DxReleaseRef(resolved);
    if (copied == D3DERR_DEVICELOST)
        return DDI_DEVICE_LOST;
    if (copied == D3DERR_NOTAVAILABLE)
        return DDI_FAILED;
    return FAILED(copied) ? DDI_UNKNOWN : DDI_OK;
}

// Ends the scene, finds a lockable system-memory surface for the current target and hands its bits
// to cmd.copy, which converts them into the caller's image. The result code tells how the read
// went, separately from the copy.
uint32_t DxCmdReadFrame(DxContext* context, const DdiCmdReadFrame& cmd) {
    if (!context->device) {
        (void)DxNeedDevice(context);
        return context->devLost ? DDI_DEVICE_LOST : DDI_NO_DEVICE;
    }
    if (context->devLost)
        return DDI_DEVICE_LOST;
    DxEndScene(context);
    DxPerfDisplayFrame(context);
    IDirect3DSurface9* source = nullptr;
    uint32_t sourceFormat = 0;
    DdiSize size = {};
    uint32_t result = DDI_OK;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        // The read-back flag yields a system-memory copy of a render target. On failure or an
        // empty size the function leaves here without calling cmd.copy.
        result = DxTextureGetSurface(context, context->devRenderTarget, true, false, &sourceFormat,
                                     &size, &source);
        if (result != DDI_OK || !size.width || !size.height) {
            DxReleaseRef(source);
            return result;
        }
    } else {
        DxCacheBackBuffer(context);
        size = {context->bbWidth, context->bbHeight};
        if (!size.width || !size.height)
            return DDI_OK;
        sourceFormat = DxReadBackFormat(context->bbFormat);
        result = DxReadBackBuffer(context);
        // A failed copy leaves the surface's old contents: hand the caller none, so its image is
        // cleared instead of showing an earlier frame.
        if (result == DDI_OK) {
            source = context->readBack;
            // The extra reference balances the release at the end, so the context's surface
            // survives for the next read.
            source->AddRef();
        }
    }
    D3DLOCKED_RECT locked = {};
    if (source && !FAILED(source->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        cmd.copy(cmd.bits, cmd.format, cmd.width, cmd.height, locked.pBits, sourceFormat,
                 size.width, size.height, (uint32_t)locked.Pitch);
        source->UnlockRect();
    } else {
        cmd.copy(cmd.bits, cmd.format, cmd.width, cmd.height, nullptr, sourceFormat, size.width,
                 size.height, 0);
    }
    DxReleaseRef(source);
    return result;
}

uint32_t DxCmdSetRenderTarget(DxContext* context, const DdiCmdSetRenderTarget& cmd) {
    if (uint32_t need = DxNeedDevice(context))
        return need;
    if (context->devLost)
        return DDI_DEVICE_LOST;
    IDirect3DDevice9* device = context->device;
    // The back buffer and its depth surface must be remembered before others are bound, or
    // DDI_INVALID_ID could not bring them back.
    DxCacheBackBuffer(context);
    context->devRenderTarget = cmd.textureId;
    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        DX9_CHECK(device->SetRenderTarget(0, context->backBuffer));
        DX9_CHECK(device->SetDepthStencilSurface(context->bbDepth));
        // SetRenderTarget resets the device's viewport to the whole surface, so the stored
        // fractions are applied again.
        DxViewportApply(context);
        return DDI_OK;
    }
    uint32_t format = DDI_FORMAT_NONE;
    DdiSize size = {};
    IDirect3DSurface9* surface = nullptr;
    uint32_t result =
        DxTextureGetSurface(context, cmd.textureId, false, false, &format, &size, &surface);
    // Without a surface the device keeps its old targets and the caller gets the reason, such as
    // DDI_OUT_OF_VIDEO_MEMORY.
    if (!surface)
        return result;
    context->depthDisabled = !cmd.useDepth;
    IDirect3DSurface9* depth = nullptr;
    if (cmd.useDepth || (context->adapter.compatFlags & COMPAT_RT_DEPTH_ALWAYS)) {
        // A depth surface must be at least as large as the target and have the same multisampling.
        // With a plain 1280 x 720 back buffer a 1024 x 512 target borrows its depth, while 1024 x
        // 1024 needs rtDepth.
        if (context->bbWidth >= size.width && context->bbHeight >= size.height &&
            context->msType == D3DMULTISAMPLE_NONE) {
            depth = context->bbDepth;
        } else if (context->rtDepth && context->rtDepthWidth >= size.width &&
                   context->rtDepthHeight >= size.height) {
            depth = context->rtDepth;
        } else {
            // The surface grows in each direction and does not shrink: a 1024 x 512 one asked to
            // serve 512 x 1024 becomes 1024 x 1024, so switching between the two targets makes no
            // new surface.
            uint32_t width = std::max(context->rtDepthWidth, size.width);
            uint32_t height = std::max(context->rtDepthHeight, size.height);
            // The old surface goes first to free its memory, and the zero sizes keep a failed
            // creation from being taken for a usable surface.
            DxReleaseRef(context->rtDepth);
            context->rtDepthWidth = context->rtDepthHeight = 0;
            device->EvictManagedResources();
            HRESULT made = device->CreateDepthStencilSurface(width, height, context->depthFormat,
                                                             D3DMULTISAMPLE_NONE, 0, 1,
                                                             &context->rtDepth, nullptr);
            // The target is still set, without depth, and the code is returned at the end.
            if (made == D3DERR_OUTOFVIDEOMEMORY) {
                context->rtDepth = nullptr;
                result = DDI_OUT_OF_VIDEO_MEMORY;
            } else {
                DX9_CHECK(made);
                context->rtDepthWidth = width;
                context->rtDepthHeight = height;
            }
            depth = context->rtDepth;
        }
    }
    // A frame that is not shown need not draw what only that frame reads.
    Soft9SetFrameTarget(surface, cmd.frameOnly != 0);
    HRESULT set = device->SetRenderTarget(0, surface);
    if (set == D3DERR_DRIVERINTERNALERROR) {
        surface->Release();
        DxSetNeedsReset(context);
        return DDI_NEEDS_RESET;
    }
    DX9_CHECK(set);
    DX9_CHECK(device->SetDepthStencilSurface(depth));
    // The device holds its own reference to a bound target, so the one from DxTextureGetSurface
    // can go.
    surface->Release();
    return result;
}

uint32_t DxCmdViewport(DxContext* context, const DdiCmdViewport& cmd) {
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (!cmd.inFrame)
        return DDI_OK;
    if (!context->device) {
        if (context->devLost)
            return DDI_OK;
        (void)DxNeedDevice(context);
        return DDI_NO_DEVICE;
    }
    // Nothing is lost by answering DDI_OK, as the stored fractions wait for the next
    // DxViewportApply.
    if (context->devLost)
        return DDI_OK;
    DxViewportApply(context);
    return DDI_OK;
}

uint32_t DxViewportApply(DxContext* context) {
    uint32_t width = 0, height = 0;
    // A target id without a texture object falls back to the back buffer's size.
    if (context->devRenderTarget == DDI_INVALID_ID ||
        !DxTextureGetSize(context, context->devRenderTarget, &width, &height)) {
        DxCacheBackBuffer(context);
        width = context->bbWidth;
        height = context->bbHeight;
    }
    if ((int32_t)width < 0 || (int32_t)height < 0)
        LogMsg(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u",
               context->devRenderTarget, width, height, context->bbWidth, context->bbHeight);
    ASSERT_TEXT((int32_t)width >= 0, "(int)width >= 0");
    ASSERT_TEXT((int32_t)height >= 0, "(int)height >= 0");
    // The fractions count from the bottom left; the device counts rows from the top.
    const float* f = context->viewport;
    // The fractions are left, bottom, right and top. {0, 0.5, 1, 1} on 1280 x 720 gives x 0, y 0,
    // width 1280 and height 360, the upper half.
    auto x = (int32_t)std::lround(f[0] * (float)width);
    auto y = (int32_t)std::lround((1.0f - f[3]) * (float)height);
    D3DVIEWPORT9 viewport;
    viewport.X = (uint32_t)x;
    viewport.Y = (uint32_t)y;
    // The size is the difference of two rounded edges, not a rounded size, so neighbours meet
    // without a gap. On a width of 1001 split at 0.5, the left part covers 501 columns and the
    // right one starts at 501 with 500.
    viewport.Width = (uint32_t)((int32_t)std::lround(f[2] * (float)width) - x);
    viewport.Height = (uint32_t)((int32_t)std::lround((1.0f - f[1]) * (float)height) - y);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    return FAILED(context->device->SetViewport(&viewport)) ? DDI_FAILED : DDI_OK;
}
