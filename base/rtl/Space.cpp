#include "base/rtl/Space.h"

#include <cstring>
#include <mutex>

#include "base/rtl/Mem.h"

namespace {
constexpr size_t SPACE_SPARE_LIMIT = 65536;
constexpr size_t SPACE_SPARES = 16;

struct SpacePool {
    std::mutex lock;
    void* spares[SPACE_SPARES] = {};
    size_t count = 0;
};

SpacePool& Pool() {
    static SpacePool pool;
    return pool;
}
}   // namespace

void* SpaceAlloc(size_t bytes, bool zero) {
    void* buffer = nullptr;
    if (bytes <= SPACE_SPARE_LIMIT) {
        SpacePool& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        for (size_t i = pool.count; i--;)
            if (MemSize(pool.spares[i]) >= bytes) {
                buffer = pool.spares[i];
                pool.spares[i] = pool.spares[--pool.count];
                break;
            }
    }
    if (!buffer)
        return MEMALLOC(bytes ? bytes : 1, zero ? uint32_t(MEM_FLAG_ZERO) : 0u);
    if (zero)
        memset(buffer, 0, bytes);
    return buffer;
}

void SpaceFree(void* buffer) {
    if (!buffer)
        return;
    if (MemSize(buffer) <= SPACE_SPARE_LIMIT) {
        SpacePool& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.count < SPACE_SPARES) {
            pool.spares[pool.count++] = buffer;
            return;
        }
    }
    MemFree(buffer);
}
