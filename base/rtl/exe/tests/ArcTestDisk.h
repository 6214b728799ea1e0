// base/rtl/exe/tests/ArcTestDisk.h: an in-memory disk for the archive engine's tests. Requests
// queue in order and run when the test pumps them; writes reach the durable image only through a
// flush, so a test can freeze the file at any request and keep any subset of the unsynced writes.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/Log.h"
#include "base/rtl/exe/ArcEngine.h"

class CArcTestDisk {
public:
    enum EKind { REQ_WRITE, REQ_READ, REQ_FLUSH, REQ_BARRIER };
    struct Request {
        EKind kind;
        uint64_t offset;
        std::vector<uint8_t> bytes;
        void* dest;
        uint32_t size;
    };
    struct Write {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint8_t> durable;   // what survives a crash
    std::vector<uint8_t> cache;     // what reads see
    std::vector<Write> unsynced;    // in the cache, not yet flushed
    std::deque<Request> queue;
    ArchiveMgr* mgr = nullptr;
    uint32_t failWrites = 0;   // the next this many writes fail (and are not applied)
    bool failedSinceFlush = false;
    uint32_t writesIssued = 0;

    CArcTestDisk() = default;
    explicit CArcTestDisk(std::vector<uint8_t> image) : durable(image), cache(std::move(image)) {}
    ~CArcTestDisk() {
        if (mgr)
            Close(false);
    }

    int Open(bool writable, FArchiveProgress progress = nullptr, bool withWrites = true) {
        return ArchiveCreate(cache.size(), writable, withWrites ? Flush : nullptr, ReadAsync,
                             ReadSync, progress, withWrites ? Barrier : nullptr,
                             withWrites ? WriteAsync : nullptr, withWrites ? WriteSync : nullptr,
                             this, &mgr);
    }
    // As the file manager does: a modified archive is cut at the end of the used space.
    void Close(bool truncate = true) {
        uint64_t end;
        ArchiveClose(mgr, &end);
        mgr = nullptr;
        if (truncate)
            cache.resize(end);
        durable = cache;
        unsynced.clear();
    }

    // Runs up to `count` queued requests (completions may queue more); returns how many ran.
    uint32_t Pump(uint32_t count = 0xffffffffu) {
        uint32_t ran = 0;
        while (ran < count && !queue.empty()) {
            Request r = std::move(queue.front());
            queue.pop_front();
            ++ran;
            switch (r.kind) {
                case REQ_WRITE:
                    if (failWrites) {
                        --failWrites;
                        failedSinceFlush = true;
                    } else {
                        Apply(cache, r.offset, r.bytes.data(), r.bytes.size());
                        unsynced.push_back(Write{r.offset, std::move(r.bytes)});
                    }
                    break;
                case REQ_READ:
                    ReadInto(r.offset, r.dest, r.size);
                    break;
                case REQ_FLUSH: {
                    uint32_t error = failedSinceFlush ? 3 : 0;
                    failedSinceFlush = false;
                    if (!error) {
                        durable = cache;
                        unsynced.clear();
                    }
                    ArchiveOnNotify(mgr, ARCHIVE_NOTIFY_FLUSH, error);
                    break;
                }
                case REQ_BARRIER:
                    ArchiveOnNotify(mgr, ARCHIVE_NOTIFY_BARRIER, 0);
                    break;
            }
        }
        return ran;
    }

    // The file after a crash now: the durable image plus the unsynced writes `keep` selects.
    std::vector<uint8_t> CrashImage(const std::function<bool(uint32_t)>& keep) const {
        std::vector<uint8_t> image = durable;
        for (uint32_t i = 0; i < unsynced.size(); ++i) {
            if (keep(i))
                Apply(image, unsynced[i].offset, unsynced[i].bytes.data(),
                      unsynced[i].bytes.size());
        }
        return image;
    }

    static void Apply(std::vector<uint8_t>& image, uint64_t offset, const void* data,
                      size_t bytes) {
        if (image.size() < offset + bytes)
            image.resize(offset + bytes);
        memcpy(image.data() + offset, data, bytes);
    }

private:
    void ReadInto(uint64_t offset, void* dest, uint32_t bytes) const {
        auto* out = static_cast<uint8_t*>(dest);
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = offset + i < cache.size() ? cache[offset + i] : 0;
    }
    static CArcTestDisk* Self(void* user) { return static_cast<CArcTestDisk*>(user); }
    static void Flush(void* user) { Self(user)->queue.push_back({REQ_FLUSH, 0, {}, nullptr, 0}); }
    static void Barrier(void* user) {
        Self(user)->queue.push_back({REQ_BARRIER, 0, {}, nullptr, 0});
    }
    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        EXPECT_NE(bytes, 0u);
        Self(user)->queue.push_back({REQ_READ, offset, {}, buffer, bytes});
    }
    static void ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        EXPECT_NE(bytes, 0u);
        Self(user)->ReadInto(offset, buffer, bytes);
    }
    static void WriteAsync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        EXPECT_NE(bytes, 0u);
        auto* data = static_cast<const uint8_t*>(buffer);
        Self(user)->writesIssued++;
        Self(user)->queue.push_back({REQ_WRITE, offset, {data, data + bytes}, nullptr, bytes});
    }
    static void WriteSync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        EXPECT_NE(bytes, 0u);
        CArcTestDisk* disk = Self(user);
        disk->writesIssued++;
        Apply(disk->cache, offset, buffer, bytes);
        disk->unsynced.push_back(Write{
            offset,
            {static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + bytes}});
    }
};

// Captures the log lines written while it lives, narrowed to ASCII.
class CArcLogCapture {
public:
    CArcLogCapture() : m_reader(LogQueueCreate(0)) {}
    ~CArcLogCapture() { LogQueueDestroy(m_reader); }
    std::vector<std::string> Lines() {
        uint32_t severity;
        while (const char16_t* text = LogQueueRead(m_reader, &severity)) {
            std::string line;
            for (; *text; ++text)
                line += char(*text);
            m_lines.push_back(line);
        }
        return m_lines;
    }
    bool Has(const std::string& line) {
        for (const std::string& l : Lines()) {
            if (l == line)
                return true;
        }
        return false;
    }

private:
    LogQueueReader* m_reader;
    std::vector<std::string> m_lines;
};
