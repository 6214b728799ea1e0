// fuzz/FuzzArcDisk.h: an in-memory file under the archive engine, for the archive target and
// its seeds. Requests queue in order and run on Pump; a write past the size limit fails as a
// full disk would.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "base/rtl/exe/ArcEngine.h"

// Backs an archive manager with a byte vector, passing `this` to static callbacks as their user
// pointer, so the object must stay at one address while open. Reads and writes act on the image at
// once; only flushes and barriers queue a code, which Pump hands back to the engine. A refused
// write is remembered and reported with the next code pumped.
class CFuzzArcDisk {
public:
    static constexpr uint64_t MAX_BYTES = 64u << 20;

    explicit CFuzzArcDisk(std::vector<uint8_t> image) : m_image(std::move(image)) {}
    ~CFuzzArcDisk() { Close(); }

    int Open(bool writable) {
        return ArchiveCreate(m_image.size(), writable, writable ? Flush : nullptr, ReadAsync,
                             ReadSync, nullptr, writable ? Barrier : nullptr,
                             writable ? Write : nullptr, writable ? Write : nullptr, this, &m_mgr);
    }
    void Close() {
        if (!m_mgr)
            return;
        Pump();
        uint64_t end = 0;
        ArchiveClose(m_mgr, &end);
        m_mgr = nullptr;
        // The image is only ever cut here, down to the end the engine reports.
        if (end < m_image.size())
            m_image.resize(end);
    }
    void Pump() {
        // A notification may queue further requests, so the count bounds a run that never drains.
        for (uint32_t guard = 0; guard < 100000 && !m_queue.empty(); ++guard) {
            uint32_t code = m_queue.front();
            m_queue.pop_front();
            uint32_t error = m_failed ? 3 : 0;
            // Cleared before the call, so a write refused during the notification is kept for the
            // next one.
            m_failed = false;
            ArchiveOnNotify(m_mgr, code, error);
        }
    }
    ArchiveMgr* Mgr() const { return m_mgr; }
    const std::vector<uint8_t>& Image() const { return m_image; }

private:
    static CFuzzArcDisk* Self(void* user) { return static_cast<CFuzzArcDisk*>(user); }
    static void Flush(void* user) { Self(user)->m_queue.push_back(ARCHIVE_NOTIFY_FLUSH); }
    static void Barrier(void* user) { Self(user)->m_queue.push_back(ARCHIVE_NOTIFY_BARRIER); }
    static void ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        const std::vector<uint8_t>& image = Self(user)->m_image;
        auto* out = static_cast<uint8_t*>(buffer);
        // Bytes past the end of the image read as zero.
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = offset + i < image.size() ? image[offset + i] : 0;
    }
    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        ReadSync(user, offset, buffer, bytes);
    }
    static void Write(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        CFuzzArcDisk* disk = Self(user);
        // Subtracting avoids a wrapping sum: at offset 67108864, one byte exceeds the 0 left and
        // is refused.
        if (offset > MAX_BYTES || bytes > MAX_BYTES - offset) {
            disk->m_failed = true;
            return;
        }
        if (disk->m_image.size() < offset + bytes)
            disk->m_image.resize(offset + bytes);
        memcpy(disk->m_image.data() + offset, buffer, bytes);
    }

    std::vector<uint8_t> m_image;
    std::deque<uint32_t> m_queue;
    ArchiveMgr* m_mgr = nullptr;
    bool m_failed = false;
};
