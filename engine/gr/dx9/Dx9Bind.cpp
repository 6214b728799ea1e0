// Loading the system's Direct3D 9 while any device context uses it, and the check that turns a
// failed Direct3D result into an assertion that carries the code.
#include <cstdio>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"

// The library record: loaded on first use, reference-counted by device contexts.
struct IDx9Library {
    bool library;
    IDirect3D9* d3d;
    uint32_t m_refCount;
};
static IDx9Library s_library;

uint32_t Dx9Load() {
    // The system's start-up code may fault inside; the guard keeps the program running without
    // Direct3D. Nothing is released after a fault: the objects' state is unknown.
    try {
        if (!s_library.library) {
            if (!Soft9LibraryPresent())
                return 0;
            s_library.library = true;
        }
        if (!s_library.d3d) {
            s_library.d3d = Soft9Create(D3D_SDK_VERSION);
            if (!s_library.d3d)
                return 0;
            DxAdaptersEnumerate(s_library.d3d);
        }
        return 1;
    } catch (...) {
        LogMsg(2, "Direct3D9 initialization exception caught");
        s_library.library = false;
        s_library.d3d = nullptr;
        return 0;
    }
}

uint32_t Dx9Acquire() {
    uint32_t loaded = Dx9Load();
    ++s_library.m_refCount;
    return loaded;
}

void Dx9Release() {
    ASSERT_TEXT(s_library.m_refCount, "m_refCount");
    if (--s_library.m_refCount)
        return;
    DxAdaptersFree();
    if (s_library.d3d)
        s_library.d3d->Release();
    s_library = {};
}

void Dx9Unload() {
    if (s_library.m_refCount)
        return;
    DxAdaptersFree();
    if (s_library.d3d)
        s_library.d3d->Release();
    s_library = {};
}

IDirect3D9* Dx9Get() {
    Dx9Load();
    return s_library.d3d;
}

bool Dx9IsLoaded() {
    return s_library.d3d != nullptr;
}

void Dx9CheckResult(HRESULT result, const char* file, int line) {
    if (!FAILED(result))
        return;
    static char s_text[64];
    snprintf(s_text, sizeof(s_text), "!FAILED(result), result = 0x%x", (uint32_t)result);
    ErrAssertFailed(s_text, file, line);
}
