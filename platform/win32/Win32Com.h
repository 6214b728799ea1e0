// platform/win32/Win32Com.h: the component object basics the platform layer calls: interface ids,
// result codes, the reference-counted base interface, variants, system strings, movable memory
// blocks, and the creation of registered classes. This stand-in registers no class of its own:
// creating one fails with REGDB_E_CLASSNOTREG unless a class table is installed (tests install
// their scripted services). Thread that called Win32CoInitialize.
#pragma once
#include <cstddef>
#include <cstdint>

struct Win32Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    bool operator==(const Win32Guid&) const = default;
};

using HRESULT = int32_t;
using BOOL = int32_t;
using BSTR = char16_t*;   // length-prefixed, allocated by Win32SysAllocString

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = HRESULT(0x80040201u);

constexpr bool Win32Succeeded(HRESULT result) {
    return result >= 0;
}

// The base of every interface. AddRef and Release return the new count; the final Release frees
// the object. QueryInterface adds a reference to what it answers, E_NOINTERFACE otherwise.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const Win32Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// The base of an object of ours behind one or more interfaces: reference counted from 1, the
// final Release deletes it; QueryInterface answers what Answer gives (null: E_NOINTERFACE).
template <typename... Interfaces>
class CWin32ComObject : public Interfaces... {
public:
    HRESULT QueryInterface(const Win32Guid& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = Answer(iid);
        if (!*out)
            return E_NOINTERFACE;
        ++m_refs;
        return S_OK;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }

protected:
    virtual ~CWin32ComObject() = default;
    virtual void* Answer(const Win32Guid& iid) = 0;

private:
    uint32_t m_refs = 1;
};

extern const Win32Guid IID_IUnknown;
extern const Win32Guid GUID_NULL;

// Releases *object when set and clears it.
template <typename T>
void Win32ComRelease(T** object) {
    if (*object)
        (void)(*object)->Release();
    *object = nullptr;
}

// A variant of the two types the platform layer reads.
enum : uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BOOL = 11,
};
struct VARIANT {
    uint16_t vt;
    int32_t lVal;   // VT_I4; VT_BOOL: 0 false, -1 true
};
void Win32VariantClear(VARIANT* variant);

BSTR Win32SysAllocString(const char16_t* text, uint32_t count);
uint32_t Win32SysStringLen(BSTR text);   // 0 for null
void Win32SysFreeString(BSTR text);

// Movable memory blocks (data handed between objects).
using HGLOBAL = uintptr_t;
enum : uint32_t {
    GMEM_FIXED = 0,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GMEM_DDESHARE = 0x2000,
};
HGLOBAL Win32GlobalAlloc(uint32_t flags, size_t bytes);   // 0 when out of memory
void* Win32GlobalLock(HGLOBAL block);                     // null for 0
void Win32GlobalUnlock(HGLOBAL block);
size_t Win32GlobalSize(HGLOBAL block);
void Win32GlobalFree(HGLOBAL block);

// Initialise before creating a class; every successful call is paired with Win32CoUninitialize.
HRESULT Win32CoInitialize();
void Win32CoUninitialize();
// Creates an object of the class and answers the interface; REGDB_E_CLASSNOTREG for a class
// nobody registered.
HRESULT Win32CoCreateInstance(const Win32Guid& clsid, const Win32Guid& iid, void** out);
// Installs the class table (null: none) and returns the one replaced. It answers as
// Win32CoCreateInstance does.
using FWin32ComCreate = HRESULT (*)(const Win32Guid& clsid, const Win32Guid& iid, void** out);
FWin32ComCreate Win32ComSetClassTable(FWin32ComCreate create);
