// Component object basics: no class is registered here, so creation fails as on a system without
// the service unless a class table is installed.
#include "platform/win32/Win32Com.h"

#include <cstdlib>
#include <cstring>
#include <new>

const Win32Guid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Win32Guid GUID_NULL = {};

namespace {

// The count and the class table are independent: uninitialising leaves the table installed.
struct IWin32Com {
    FWin32ComCreate create = nullptr;
    uint32_t initialised = 0;
};

IWin32Com& Com() {
    static IWin32Com s_com;
    return s_com;
}

// A block: its byte count, then the data.
struct CWin32Global {
    size_t bytes;
    // Aligned for any ordinary type, since callers put their own structures here. The one element
    // only marks where the data starts.
    alignas(std::max_align_t) uint8_t data[1];
};

CWin32Global* Win32GlobalOf(HGLOBAL block) {
    return reinterpret_cast<CWin32Global*>(block);
}

}   // namespace

void Win32VariantClear(VARIANT* variant) {
    *variant = {};
}

BSTR Win32SysAllocString(const char16_t* text, uint32_t count) {
    // The count, the characters and a terminator: 3 characters take 4 + 4 x 2 = 12 bytes. Widening
    // the count before adding 1 keeps the sum from wrapping at 32 bits.
    auto* block = static_cast<uint32_t*>(malloc(sizeof(uint32_t) + (size_t(count) + 1) * 2));
    if (!block)
        return nullptr;
    block[0] = count;
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    if (count)
        memcpy(chars, text, size_t(count) * 2);
    chars[count] = 0;
    // Callers get the address after the count, which is why the length is read at [-1] and freeing
    // steps back by one.
    return chars;
}

uint32_t Win32SysStringLen(BSTR text) {
    return text ? reinterpret_cast<const uint32_t*>(text)[-1] : 0;
}

void Win32SysFreeString(BSTR text) {
    if (text)
        free(reinterpret_cast<uint32_t*>(text) - 1);
}

HGLOBAL Win32GlobalAlloc(uint32_t flags, size_t bytes) {
    // A request for 0 bytes still reserves one, though the recorded size stays 0.
    size_t total = offsetof(CWin32Global, data) + (bytes ? bytes : 1);
    auto* block = static_cast<CWin32Global*>(malloc(total));
    if (!block)
        return 0;
    block->bytes = bytes;
    // The other flags change nothing here.
    if (flags & GMEM_ZEROINIT)
        memset(block->data, 0, bytes);
    return reinterpret_cast<HGLOBAL>(block);
}

void* Win32GlobalLock(HGLOBAL block) {
    return block ? Win32GlobalOf(block)->data : nullptr;
}

// Blocks do not move, so a locked pointer stays good until the block is freed.
void Win32GlobalUnlock(HGLOBAL) {}

size_t Win32GlobalSize(HGLOBAL block) {
    return block ? Win32GlobalOf(block)->bytes : 0;
}

void Win32GlobalFree(HGLOBAL block) {
    free(Win32GlobalOf(block));
}

HRESULT Win32CoInitialize() {
    ++Com().initialised;
    return S_OK;
}

void Win32CoUninitialize() {
    IWin32Com& com = Com();
    // A surplus call is ignored; going below 0 would wrap to a huge count and pass for
    // initialised.
    if (com.initialised)
        --com.initialised;
}

HRESULT Win32CoCreateInstance(const Win32Guid& clsid, const Win32Guid& iid, void** out) {
    *out = nullptr;
    IWin32Com& com = Com();
    // Checked before initialisation, so without a table even an uninitialised caller gets
    // REGDB_E_CLASSNOTREG. The output is already null on both failures.
    if (!com.create)
        return REGDB_E_CLASSNOTREG;
    if (!com.initialised)
        return E_UNEXPECTED;
    return com.create(clsid, iid, out);
}

// Returning the old table lets a caller put it back afterwards.
FWin32ComCreate Win32ComSetClassTable(FWin32ComCreate create) {
    FWin32ComCreate previous = Com().create;
    Com().create = create;
    return previous;
}
