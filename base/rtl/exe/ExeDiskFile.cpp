// Plain disk files: the whole content is read into one buffer at open, and a write replaces it
// through an ordered queue of writes, flushes and truncations.
// 1. At most one write or flush-with-truncation is issued at a time (m_writeCount,
//    m_flushCount); everything else waits in m_queue, which holds a reference on the file while
//    it is not empty.
// 2. A growing safe rewrite writes the new tail first and overwrites the old part only after a
//    flush that follows that tail (flushBeforeIssue), so a crash leaves the old bytes intact.
// 3. The file is trimmed to the content's size at close when writes reached past it.
#include <cstring>

#include "base/os/win32/OsStr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/exe/ExeFileInt.h"

#define EXE_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : ErrAssertFailed(text, __FILE__, __LINE__))

namespace {
struct ExeDiskFileRequest {
    uint64_t offset;
    uint32_t bytes;
    uint32_t flushBeforeIssue;
    ExeBuffer* buffer;   // referenced; null for a truncation
    TLink m_link;
};
}   // namespace

class ExeDiskFile final : public ExeConn {
public:
    ExeDiskFile(const char16_t* path, const OpenInfo& info)
        : ExeConn(path, EXE_CONN_DISK, info),
          m_queue(LIST_LINK_OFFSET(ExeDiskFileRequest, m_link)),
          m_writtenEnd(info.size),
          m_size(info.size) {}
    ~ExeDiskFile() override;
    void OnNotify(uint32_t code, const ExeIoRecord* record) override;

    void QueueWrite(ExeBuffer* buffer, bool flushBeforeIssue, uint64_t offset, uint32_t bytes);

    ExeBuffer* m_buffer = nullptr;
    uint32_t m_flushCount = 0;
    TList<ExeDiskFileRequest> m_queue;
    uint64_t m_writtenEnd;
    uint64_t m_size;
    uint32_t m_writeCount = 0;

private:
    void StartFlush(uint64_t size);
    void StartWrite(ExeBuffer* buffer, uint64_t offset, uint32_t bytes);
};

ExeDiskFile::~ExeDiskFile() {
    CExeLockHold hold;
    if (m_buffer)
        m_buffer->DecRef();
    m_buffer = nullptr;
    if (m_size < m_writtenEnd && m_conn) {
        ExeFileClose(m_conn, m_size);
        m_conn = nullptr;
    }
    // The queue holds a reference on the file, so it is empty here unless the file is torn down
    // at exit; its requests go with it.
    while (ExeDiskFileRequest* request = m_queue.Head()) {
        m_queue.Unlink(request);
        if (request->buffer)
            request->buffer->DecRef();
        delete request;
    }
}

void ExeDiskFile::StartFlush(uint64_t size) {
    IoBegin();
    ++m_flushCount;
    if (size != IO_FILE_DONT_TRUNCATE)
        m_writtenEnd = size;
    (void)ExeFileFlush(m_conn, EXE_IO_NOTIFY, size, uintptr_t(static_cast<ExeConn*>(this)));
}

void ExeDiskFile::StartWrite(ExeBuffer* buffer, uint64_t offset, uint32_t bytes) {
    EXE_ASSERT_TEXT(!m_writeCount, "!m_writeCount");
    IoBegin();
    ++m_writeCount;
    if (offset + bytes > m_writtenEnd)
        m_writtenEnd = offset + bytes;
    ExeBufferWrite(buffer, this, this, offset, bytes, this);
}

void ExeDiskFile::QueueWrite(ExeBuffer* buffer, bool flushBeforeIssue, uint64_t offset,
                             uint32_t bytes) {
    bool truncate = !buffer;
    EXE_ASSERT_TEXT(!truncate || (!bytes && !flushBeforeIssue),
                    "!truncate || (!bytes && !flushBeforeIssue)");
    bool busy = m_flushCount || m_writeCount || m_queue.Head();
    if (truncate && !busy) {
        StartFlush(offset);
        return;
    }
    if (!truncate && !flushBeforeIssue && !busy) {
        StartWrite(buffer, offset, bytes);
        return;
    }
    if (!m_queue.Head())
        AddRef();
    auto* request = new ExeDiskFileRequest{offset, bytes, flushBeforeIssue ? 1u : 0u, buffer, {}};
    if (buffer)
        buffer->AddRef();
    m_queue.LinkTail(request);
    // A flush that follows every earlier write lets the held-back write go.
    if (flushBeforeIssue && !busy && !m_flushCount)
        StartFlush(IO_FILE_DONT_TRUNCATE);
}

void ExeDiskFile::OnNotify(uint32_t code, const ExeIoRecord*) {
    if (code == EXE_OP_FLUSH) {
        EXE_ASSERT_TEXT(m_flushCount, "m_flushCount");
        --m_flushCount;
    } else if (code == EXE_OP_WRITE) {
        EXE_ASSERT_TEXT(m_writeCount, "m_writeCount");
        --m_writeCount;
    }
    AddRef();   // IoEnd and the queue's release below may drop the last other references
    if (ExeDiskFileRequest* head = m_queue.Head()) {
        if (code != EXE_OP_FLUSH && code != EXE_OP_WRITE) {
            // nothing more
        } else if (code == EXE_OP_WRITE && head->flushBeforeIssue) {
            StartFlush(IO_FILE_DONT_TRUNCATE);
        } else if (code == EXE_OP_FLUSH && m_flushCount) {
            // another flush is still in flight
        } else {
            m_queue.Unlink(head);
            if (head->buffer) {
                StartWrite(head->buffer, head->offset, head->bytes);
                head->buffer->DecRef();
            } else {
                StartFlush(head->offset);
            }
            delete head;
            if (!m_queue.Head())
                DecRef();
        }
    }
    IoEnd();
    DecRef();
}

// ---- Public operations ----

ExeDiskFile* ExeDiskFileOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error) {
    ASSERT(fullPath);
    uint32_t localError = 0;
    uint32_t& err = error ? *error : localError;
    CExeLockHold hold;
    ExeThrottleWait();
    ExeConn* found;
    ExeConn::OpenInfo info;
    if (!ExeConnFind(fullPath, flags, EXE_CONN_DISK, &found, &err, &info))
        return nullptr;
    err = EXE_ERROR_NONE;
    auto* file = found ? static_cast<ExeDiskFile*>(found) : new ExeDiskFile(fullPath, info);
    if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
        // The content is held in one buffer: a file this large cannot be read whole.
        if (file->m_size > 0xFFFFFFFFu) {
            LogMsg(2, "Disk file of %llu bytes is too large to read",
                   (unsigned long long)file->m_size);
            file->DecRef();
            err = EXE_ERROR_BAD_PATH;
            return nullptr;
        }
        auto bytes = uint32_t(file->m_size);
        file->m_buffer = ExeBuffer::Create(bytes, 0);
        if (bytes)
            ExeBufferRead(file->m_buffer, file, file, 0, bytes);
    }
    return file;
}

void ExeDiskFileRelease(ExeDiskFile* file) {
    ASSERT(file);
    CExeLockHold hold;
    file->DecRef();
}

int ExeDiskFileDelete(const char16_t* fullPath, uint32_t* error) {
    EXE_ASSERT_TEXT(fullPath, "path");
    EXE_ASSERT_TEXT(*fullPath, "*path");
    uint32_t localError = 0;
    uint32_t& err = error ? *error : localError;
    CExeLockHold hold;
    if (ExeConnIsOpen(fullPath)) {
        err = EXE_ERROR_SHARING;
        return 0;
    }
    if (ExeFileDelete(fullPath) != EXE_ERROR_NONE) {
        err = EXE_ERROR_ACCESS;
        return 0;
    }
    err = EXE_ERROR_NONE;
    return 1;
}

uint64_t ExeDiskFileGetTime(ExeDiskFile* file) {
    ASSERT(file);
    return file->m_fileTime;
}

int ExeDiskFileIsReady(ExeDiskFile* file) {
    ASSERT(file);
    CExeLockHold hold;
    EXE_ASSERT_TEXT(file->m_buffer, "m_buffer");
    return file->m_buffer->m_op != OP_READING;
}

void* ExeDiskFileLock(ExeDiskFile* file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    CExeLockHold hold;
    EXE_ASSERT_TEXT(file->m_buffer, "m_buffer");
    for (;;) {
        ExeBuffer* buffer = file->m_buffer;
        buffer->AddRef();   // a write may replace the content while this waits
        ExeBufferLock(buffer);
        bool same = buffer == file->m_buffer;
        if (!same)
            ExeBufferUnlock(buffer);
        buffer->DecRef();
        if (same) {
            *bytes = buffer->m_totalBytes;
            return buffer->Data();
        }
    }
}

void ExeDiskFileWrite(ExeDiskFile* file, const void* data, uint32_t bytes, bool safeRewrite) {
    ASSERT(file);
    ASSERT(data || !bytes);
    CExeLockHold hold;
    ExeThrottleWait();
    uint64_t cur = file->m_size;
    if (file->m_buffer)
        file->m_buffer->DecRef();
    file->m_buffer = ExeBuffer::Create(bytes, 0);
    if (bytes)
        memcpy(file->m_buffer->Data(), data, bytes);
    if (safeRewrite && bytes != cur) {
        if (cur > 0xFFFFFFFFu || cur >= bytes) {
            if (bytes)
                file->QueueWrite(file->m_buffer, false, 0, bytes);
            file->QueueWrite(nullptr, false, bytes, 0);
        } else {
            auto oldBytes = uint32_t(cur);
            ExeBuffer* tail = ExeBuffer::Create(bytes - oldBytes, 0);
            memcpy(tail->Data(), file->m_buffer->Data() + oldBytes, bytes - oldBytes);
            file->QueueWrite(tail, false, oldBytes, bytes - oldBytes);
            tail->DecRef();
            if (oldBytes)
                file->QueueWrite(file->m_buffer, true, 0, oldBytes);
        }
    } else if (bytes) {
        file->QueueWrite(file->m_buffer, false, 0, bytes);
    }
    file->m_size = bytes;
}

// ---- Text ----

const char16_t* ExeDataToWideText(const void* data, uint32_t bytes, uint32_t* outBytes) {
    ASSERT(data);
    const auto* source = static_cast<const uint8_t*>(data);
    if (bytes >= 2 && source[0] == 0xFF && source[1] == 0xFE) {
        if (outBytes)
            *outBytes = bytes;
        return static_cast<const char16_t*>(data);
    }
    ExeBuffer* buffer;
    if (bytes >= 2 && source[0] == 0xFE && source[1] == 0xFF) {
        buffer = ExeBuffer::Create(bytes, 0);
        uint8_t* dest = buffer->Data();
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            dest[i] = source[i + 1];
            dest[i + 1] = source[i];
        }
        if (bytes & 1)
            dest[bytes - 1] = source[bytes - 1];
    } else {
        // 8-bit text stops at its first NUL; the rest of the buffer stays zero.
        ASSERT(bytes <= (0xFFFFFFFFu - 2) / 2);
        buffer = ExeBuffer::Create(2 * bytes + 2, 0);
        auto* dest = reinterpret_cast<char16_t*>(buffer->Data());
        memset(dest, 0, 2 * size_t(bytes) + 2);
        dest[0] = 0xFEFF;
        for (uint32_t i = 0; i < bytes && source[i]; ++i)
            dest[i + 1] = OsAnsiCharToWide(source[i]);
    }
    CExeLockHold hold;
    ExeBufferUnlock(ExeBuffer::FromData(data));
    ExeBufferLock(buffer);
    if (outBytes)
        *outBytes = buffer->m_totalBytes;
    buffer->DecRef();
    return reinterpret_cast<const char16_t*>(buffer->Data());
}
