// platform/d3d9/tests/Soft9Headless.h: a software device on a headless window of its own, as the
// device's tests, benchmarks and fuzz target open one. Test code only.
#pragma once
#include <cstdint>

#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Window.h"

// Opens a headless window of the class name at width x height and a windowed device on it with a
// back buffer of backFormat and, unless depthFormat is 0, an automatic depth buffer of that
// format. The window, the object and the parameters the device was made with go to the caller,
// who releases them (the object and the window also when no device was made); null when the
// object or the device could not be made.
inline IDirect3DDevice9* Soft9OpenHeadless(const char16_t* name, uint32_t width, uint32_t height,
                                           uint32_t depthFormat, uint32_t backFormat,
                                           Win32Hwnd* window, IDirect3D9** d3d,
                                           D3DPRESENT_PARAMETERS* made = nullptr) {
    Win32WindowSetHeadless(true);
    Win32RegisterClass(name, [](Win32Hwnd w, uint32_t m, uintptr_t wp, intptr_t lp) {
        return Win32DefWindowProc(w, m, wp, lp);
    });
    *window = Win32CreateWindow(name, u"", WS_VISIBLE, 0, 0, int32_t(width), int32_t(height), 0);
    *d3d = Soft9Create(D3D_SDK_VERSION);
    if (!*d3d)
        return nullptr;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = backFormat;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = *window;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = depthFormat != 0;
    params.AutoDepthStencilFormat = depthFormat;
    if (made)
        *made = params;
    IDirect3DDevice9* device = nullptr;
    if ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, *window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                             &params, &device) != D3D_OK)
        return nullptr;
    return device;
}
