// base/rtl/Handle.h: reference-counted objects and the process-wide handle table. Any thread.
// A handle is an opaque pointer to a table record holding the object (one reference), a type
// name and a four-character access key that every access must name. Modules wrap these in
// typed operations; callers never see the record.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Base of every object reached through a handle and of other shared objects. The last
// reference dropped destroys the object.
class CRefObject {
public:
    CRefObject() = default;
    CRefObject(const CRefObject&) {}   // a copy is a new object with no references
    CRefObject& operator=(const CRefObject&) { return *this; }
    virtual ~CRefObject();

    void AddRef();
    void DecRef();
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_refCount{0};
};

struct HandleRecord;
using HHandle = HandleRecord*;
using FHandleRelease = void (*)(HHandle handle);
using FHandleDuplicate = void (*)(HHandle oldHandle, HHandle newHandle);

// "file" -> 0x66696C65: the first letter in the most significant byte; "cmd" -> 0x00636D64.
template <size_t N>
constexpr uint32_t HandleKey(const char (&code)[N]) {
    static_assert(N >= 2 && N <= 5, "one to four characters");
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        key = (key << 8) | uint8_t(code[i]);
    return key;
}

// Takes one reference on `object`. accessKey 0 accepts any key on access.
HHandle HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey,
                     FHandleRelease releaseProc = nullptr,
                     FHandleDuplicate duplicateProc = nullptr);
// The object, or null for a null handle. A wrong key ends the program with the keys named.
CRefObject* HandleGet(HHandle handle, uint32_t accessKey);
void HandleRelease(HHandle handle);
// As HandleRelease, but a null handle is allowed: false, nothing done.
bool HandleReleaseSafe(HHandle handle);
// Releases the handle a slot holds, if any, and empties the slot.
void HandleReleaseAndClear(HHandle* slot);
// A new handle for the same object, type name, key and procedures (one more reference).
HHandle HandleDuplicate(HHandle handle);
const char* HandleGetTypeName(HHandle handle);

// Records in use and chunks allocated, for diagnostics.
uint32_t HandleGetAllocCount();
uint32_t HandleGetChunkCount();
