// The decode thread and its tasks: whole MP3 decodes into one device buffer, MP3 streams that
// refill a ring buffer on the device, and fades of stopped sounds.
//
// The main thread creates, polls and deletes tasks; the decode thread steps them. The lock guards
// the two lists only: a task is touched by the decode thread while it is active and by the main
// thread once it is done, and the main thread reads `m_done` before anything else of it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>

#include "base/os/win32/OsCritSect.h"
#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "engine/sound/SndDecodeMp3.h"
#include "engine/sound/SndInt.h"
#include "platform/win32/Win32Event.h"

class CSndDecodeTask;

struct CDecodeHandle {
    int32_t m_count = 1;                            // main thread only
    std::atomic<CSndDecodeTask*> m_task{nullptr};   // cleared by the task's deletion
};

namespace {

constexpr uint32_t INFINITE_WAIT = WIN32_WAIT_INFINITE;

}   // namespace

class CSndDecodeTask {
public:
    virtual ~CSndDecodeTask();
    virtual bool Step() = 0;
    virtual uint32_t Interval() = 0;

    std::atomic<CDecodeHandle*> m_handle{nullptr};
    uint32_t m_flags = 0;
    SndDevSound m_buffer = nullptr;
    std::atomic<int32_t> m_done{0};
    uint32_t m_bufferBytes = 0;
    SndWaveFormat m_format = {};
    SndFilter* m_filter = nullptr;
    void (*m_callback)(uint32_t) = nullptr;
    uint32_t m_user = 0;
    bool m_isStream = false;
    // A duplicate of the file handle with the content locked through it, so that the data stays
    // while the task reads it, whoever closes the file first.
    HFile m_file = nullptr;
    const void* m_fileData = nullptr;
};

namespace {

struct CDecodeState {
    CCritSect lock;
    std::list<CSndDecodeTask*> active;
    std::list<CSndDecodeTask*> done;
    Win32Event* event = Win32EventCreate(false, false);
    HExeThread thread = nullptr;
    std::atomic<bool> running{false};
    bool manual = false;
    uint32_t lastHousekeeping = 0;
    std::atomic<uint32_t> fullDecodes{0};
};

CDecodeState& State() {
    static CDecodeState state;
    return state;
}

void Queue(CSndDecodeTask* task) {
    CDecodeState& state = State();
    // Without the thread a task takes its first steps at once; a whole decode runs to its end.
    if (state.manual && state.running.load()) {
        for (;;) {
            if (!task->Step()) {
                std::lock_guard guard(state.lock);
                state.done.push_back(task);
                return;
            }
            if (task->Interval() > 1)
                break;
        }
    }
    {
        std::lock_guard guard(state.lock);
        state.active.push_back(task);
    }
    Win32EventSet(state.event);
}

// A RIFF wave file of 16-bit PCM, 1 or 2 channels at 8 to 48 kHz (the tools' and tests' plain
// sounds): its format and samples.
bool ParseWave(const uint8_t* data, uint32_t size, SndWaveFormat* format, const uint8_t** samples,
               uint32_t* bytes) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) || std::memcmp(data + 8, "WAVE", 4))
        return false;
    bool haveFormat = false;
    for (uint32_t at = 12; size - at >= 8;) {
        uint32_t length = BytesGetLe32(data + at + 4);
        const uint8_t* body = data + at + 8;
        if (length > size - at - 8)
            return false;
        if (!std::memcmp(data + at, "fmt ", 4) && length >= 16) {
            format->formatTag = BytesGetLe16(body);
            format->channels = BytesGetLe16(body + 2);
            format->samplesPerSec = BytesGetLe32(body + 4);
            format->bitsPerSample = BytesGetLe16(body + 14);
            format->blockAlign = uint16_t(format->channels * 2);
            format->avgBytesPerSec = format->samplesPerSec * format->blockAlign;
            format->extraSize = 0;
            haveFormat = format->formatTag == 1 && format->bitsPerSample == 16 &&
                         format->channels >= 1 && format->channels <= 2 &&
                         format->samplesPerSec >= 8000 && format->samplesPerSec <= 48000;
        } else if (!std::memcmp(data + at, "data", 4) && haveFormat) {
            *samples = body;
            *bytes = length - length % format->blockAlign;
            return *bytes != 0;
        }
        at += 8 + length + (length & 1);
        if (at > size)
            return false;
    }
    return false;
}

bool Loops(uint32_t flags) {
    return (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED_LOOP)) != 0;
}

class CFadeTask : public CSndDecodeTask {
public:
    bool Step() override {
        // A fade of 0 ms is over at its first step instead of dividing by its length.
        auto passed = uint32_t(std::max(0, int32_t(SndGetNow() - m_start)));
        float f = m_ms ? std::max(0.0f, 1.0f - float(passed) / float(m_ms)) : 0.0f;
        SndGetDevice()->SetVolume(m_buffer, SndVolumeToMb(f) + m_volume);
        return f > 0;
    }
    uint32_t Interval() override { return 50; }

    uint32_t m_ms = 0;
    uint32_t m_start = 0;
    int32_t m_volume = 0;
};

class CFullDecodeTask : public CSndDecodeTask {
public:
    ~CFullDecodeTask() override { State().fullDecodes.fetch_sub(1); }
    bool Step() override {
        uint32_t steps = SndGetPreset()->decodeSteps;
        if (!steps)
            return true;
        bool more = m_opened && !m_pcm;
        for (uint32_t i = 0; more && i < steps; ++i)
            more = m_decode.Produce();
        if (more)
            return true;
        const uint8_t* output = m_pcm ? m_pcm : m_decode.Output().data();
        m_bufferBytes = m_pcm ? m_pcmBytes : m_opened ? uint32_t(m_decode.Output().size()) : 0;
        // Lead and trail that take all the decoded data leave nothing to play: no buffer.
        if (m_bufferBytes) {
            m_buffer = SndGetDevice()->CreateSound(m_flags, &m_format, m_bufferBytes, output);
            if (m_buffer)
                SndFilterChainProcess(m_filter, output, m_bufferBytes);
        }
        m_done = 1;
        return false;
    }
    uint32_t Interval() override { return 1; }

    CSndMp3Decode m_decode;
    bool m_opened = false;
    const uint8_t* m_pcm = nullptr;   // a wave file's samples, used as they are
    uint32_t m_pcmBytes = 0;
};

// A task that keeps a device buffer's ring filled: it opens the buffer, then refills it until its
// source ends or its owner lets it go.
class CRingTask : public CSndDecodeTask {
public:
    bool Step() override {
        bool ok = m_buffer ? Refill() : Open();
        m_done = 1;
        return ok && m_handle.load() && !m_callback;
    }
    uint32_t Interval() override { return 166; }
    virtual bool Open() = 0;
    virtual bool Refill() = 0;
};

class CStreamTask : public CRingTask {
public:
    bool Open() override {
        if (!m_stream.Open(m_data, m_bytes, Loops(m_flags)))
            return false;
        m_format = m_stream.Format();
        m_flags |= SND_FLAG_STREAMING;
        uint32_t bytes = m_stream.BufferBytes();
        SndDev* device = SndGetDevice();
        SndDevSound buffer = device->CreateSound(m_flags, &m_format, bytes, nullptr);
        if (!buffer)
            return false;
        if (m_filter)
            m_filter->SndFilterInit(&m_format, bytes);
        void* ring = nullptr;
        uint32_t ringBytes = 0;
        if (!device->Lock(buffer, 0, bytes, &ring, &ringBytes, nullptr, nullptr)) {
            device->ReleaseSound(buffer);
            return false;
        }
        if (ringBytes != bytes) {
            device->Unlock(buffer, ring, ringBytes, nullptr, 0);
            device->ReleaseSound(buffer);
            return false;
        }
        m_stream.Fill(static_cast<uint8_t*>(ring));
        SndFilterChainProcess(m_filter, ring, bytes);
        device->Unlock(buffer, ring, ringBytes, nullptr, 0);
        m_bufferBytes = bytes;
        m_buffer = buffer;
        return true;
    }

    bool Refill() override {
        SndDev* device = SndGetDevice();
        uint32_t play = 0;
        if (!device->GetPosition(m_buffer, &play))
            return true;
        uint32_t size = m_stream.BufferBytes();
        void* ring = nullptr;
        uint32_t ringBytes = 0;
        if (!device->Lock(m_buffer, 0, size, &ring, &ringBytes, nullptr, nullptr))
            return false;
        if (ringBytes != size) {
            device->Unlock(m_buffer, ring, ringBytes, nullptr, 0);
            return false;
        }
        uint32_t write = m_stream.WritePosition();
        bool more = true;
        uint32_t n = m_stream.Refill(static_cast<uint8_t*>(ring), play, &more);
        if (n && m_filter) {
            uint32_t first = std::min(n, size - write);
            SndFilterChainProcess(m_filter, static_cast<uint8_t*>(ring) + write, first);
            if (n > first)
                SndFilterChainProcess(m_filter, ring, n - first);
        }
        device->Unlock(m_buffer, ring, ringBytes, nullptr, 0);
        if (more)
            return true;
        // The data has ended: the buffer plays to its end once more and stops.
        device->StopLooping(m_buffer);
        return false;
    }

    CSndMp3Stream m_stream;
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
};

// The stream of a piece the outside music library plays: its PCM fills the ring in whole chunks
// before the play position. A library that has nothing now gets silence there; the piece ends
// only when the music stops it, which deleting the task does.
class CLibraryStreamTask : public CRingTask {
public:
    ~CLibraryStreamTask() override { SndArtistryStop(m_instance); }

    bool Open() override {
        SndWaveFormat format = {};
        if (!SndArtistryGetFormat(m_instance, &format))
            return false;
        // The library's record is checked, and its derived fields made here.
        if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels < 1 ||
            format.channels > 2 || format.samplesPerSec < 8000 || format.samplesPerSec > 48000)
            return false;
        format.blockAlign = uint16_t(format.channels * 2);
        format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
        format.extraSize = 0;
        m_format = format;
        m_flags |= SND_FLAG_STREAMING;
        uint32_t bytes = SND_DECODE_CHUNK * SND_STREAM_CHUNKS;
        SndDev* device = SndGetDevice();
        SndDevSound buffer = device->CreateSound(m_flags, &m_format, bytes, nullptr);
        if (!buffer)
            return false;
        m_bufferBytes = bytes;
        m_buffer = buffer;
        if (!Write(0, bytes)) {
            device->ReleaseSound(buffer);
            m_buffer = nullptr;
            return false;
        }
        return true;
    }

    bool Refill() override {
        uint32_t play = 0;
        if (!SndGetDevice()->GetPosition(m_buffer, &play))
            return true;
        uint32_t free = (play + m_bufferBytes - m_write - SND_STREAM_GUARD) % m_bufferBytes;
        free -= free % SND_DECODE_CHUNK;
        if (!free)
            return true;
        return Write(m_write, free);
    }

    // Fills bytes of the ring from offset (wrapping), silence where the library gave none.
    bool Write(uint32_t offset, uint32_t bytes) {
        SndDev* device = SndGetDevice();
        void* ring = nullptr;
        uint32_t ringBytes = 0;
        if (!device->Lock(m_buffer, 0, m_bufferBytes, &ring, &ringBytes, nullptr, nullptr))
            return false;
        if (ringBytes != m_bufferBytes) {
            device->Unlock(m_buffer, ring, ringBytes, nullptr, 0);
            return false;
        }
        auto* base = static_cast<uint8_t*>(ring);
        uint32_t first = std::min(bytes, m_bufferBytes - offset);
        const uint32_t parts[2][2] = {{offset, first}, {0, bytes - first}};
        for (const auto& [at, size] : parts) {
            uint32_t got = SndArtistryGetData(m_instance, base + at, size);
            std::memset(base + at + got, 0, size - got);
        }
        device->Unlock(m_buffer, ring, ringBytes, nullptr, 0);
        m_write = (offset + bytes) % m_bufferBytes;
        return true;
    }

    uint32_t m_instance = 0;
    uint32_t m_write = 0;
};

// The wait until the next task wants to run: infinite when none stays active.
uint32_t RunPass() {
    CDecodeState& state = State();
    uint32_t wait = INFINITE_WAIT;
    std::unique_lock guard(state.lock);
    // Tasks queued during the pass are reached in the same pass: the walk takes the list's head
    // each time, and tasks that stay active go to a list of their own until the end.
    std::list<CSndDecodeTask*> stayed;
    while (!state.active.empty()) {
        CSndDecodeTask* task = state.active.front();
        state.active.pop_front();
        guard.unlock();
        bool stay = task->Step();
        guard.lock();
        if (stay) {
            wait = std::min(wait, task->Interval());
            stayed.push_back(task);
        } else {
            state.done.push_back(task);
        }
    }
    state.active.splice(state.active.begin(), stayed);
    return wait;
}

uint32_t ThreadProc(void*) {
    CDecodeState& state = State();
    uint32_t wait = INFINITE_WAIT;
    for (;;) {
        Win32EventWait(state.event, wait);
        if (!state.running.load())
            break;
        wait = RunPass();
        if (!state.running.load() || SndGetDevice()->HasFailed())
            break;
    }
    return 0;
}

CDecodeHandle* NewHandle(CSndDecodeTask* task) {
    auto* handle = new CDecodeHandle;
    handle->m_task = task;
    task->m_handle = handle;
    return handle;
}

}   // namespace

CSndDecodeTask::~CSndDecodeTask() {
    SndFilterChainRelease(m_filter);
    if (m_buffer)
        SndGetDevice()->ReleaseSound(m_buffer);
    if (CDecodeHandle* handle = m_handle.load())
        handle->m_task = nullptr;
    if (State().running.load() && m_callback)
        m_callback(m_user);
    if (m_fileData)
        FileUnlock(m_file, m_fileData);
    if (m_file)
        HandleRelease(m_file);
}

HDecodeTask SndDecodeStart(HFile file, const uint8_t* data, uint32_t bytes, uint32_t flags,
                           SndFilter* filter) {
    ASSERT_TEXT(data, "fileDataPtr");
    HFile copy = file ? HandleDuplicate(file) : nullptr;
    const void* locked = nullptr;
    if (copy) {
        uint32_t lockedBytes = 0;
        locked = FileLock(copy, &lockedBytes);
        if (locked && lockedBytes == bytes) {
            data = static_cast<const uint8_t*>(locked);
        }
    }
    CSndDecodeTask* task = nullptr;
    if (flags & SND_FLAG_STREAMING) {
        auto* stream = new CStreamTask;
        stream->m_data = data;
        stream->m_bytes = bytes;
        stream->m_isStream = true;
        task = stream;
    } else {
        auto* full = new CFullDecodeTask;
        State().fullDecodes.fetch_add(1);
        if (ParseWave(data, bytes, &full->m_format, &full->m_pcm, &full->m_pcmBytes))
            full->m_opened = true;
        else if ((full->m_opened = full->m_decode.Open(data, bytes)))
            full->m_format = full->m_decode.Format();
        if (filter)
            filter->SndFilterInit(&full->m_format, bytes);
        task = full;
    }
    task->m_flags = flags;
    task->m_file = copy;
    task->m_fileData = locked;
    if (filter) {
        SndFilterChainAddRef(filter);
        task->m_filter = filter;
    }
    HDecodeTask handle = NewHandle(task);
    Queue(task);
    return handle;
}

HDecodeTask SndDecodeStartMusic(uint32_t instance) {
    auto* task = new CLibraryStreamTask;
    task->m_instance = instance;
    task->m_isStream = true;
    task->m_flags = SND_FLAG_STREAMING;
    HDecodeTask handle = NewHandle(task);
    Queue(task);
    return handle;
}

void SndDecodeRelease(HDecodeTask* handle) {
    if (!*handle)
        return;
    CDecodeHandle* object = *handle;
    *handle = nullptr;
    if (--object->m_count > 0)
        return;
    {
        // The decode thread reads the task's handle while it steps it.
        std::lock_guard guard(State().lock);
        if (CSndDecodeTask* task = object->m_task.load())
            task->m_handle = nullptr;
    }
    delete object;
}

bool SndDecodePoll(HDecodeTask* handle, SndDevSound* buffer, uint32_t* bytes, SndWaveFormat* wfx) {
    ASSERT_TEXT(handle && *handle, "handle");
    ASSERT_TEXT(wfx, "wfx");
    *buffer = nullptr;
    *bytes = 0;
    CSndDecodeTask* task = (*handle)->m_task.load();
    if (!task) {
        SndDecodeRelease(handle);
        return true;
    }
    if (!task->m_done.load())
        return false;
    if (task->m_buffer) {
        SndGetDevice()->AddRefSound(task->m_buffer);
        *buffer = task->m_buffer;
        *bytes = task->m_bufferBytes;
        *wfx = task->m_format;
    }
    if (!(task->m_isStream && task->m_buffer))
        SndDecodeRelease(handle);
    return true;
}

void SndDecodeSetCallback(HDecodeTask handle, void (*fn)(uint32_t), uint32_t user) {
    ASSERT_TEXT(handle, "handle");
    std::lock_guard guard(State().lock);
    if (CSndDecodeTask* task = handle->m_task.load()) {
        task->m_callback = fn;
        task->m_user = user;
    } else if (fn) {
        fn(user);
    }
}

void SndStartFade(SndDevSound buffer, uint32_t ms, int32_t volumeMb) {
    ASSERT_TEXT(buffer, "buffer");
    auto* fade = new CFadeTask;
    fade->m_ms = ms;
    fade->m_start = SndGetNow();
    fade->m_volume = volumeMb;
    SndGetDevice()->AddRefSound(buffer);
    fade->m_buffer = buffer;
    Queue(fade);
}

bool SndDecodeThreadStart() {
    Mp3Startup();
    CDecodeState& state = State();
    state.running = true;
    ASSERT_TEXT(!state.thread, "!s_decodeThread");
    if (!state.manual)
        state.thread = ExeThreadCreate(ThreadProc, nullptr, u"DsDecodeThread");
    SndArtistryLoad();
    return true;
}

void SndDecodeThreadStop() {
    CDecodeState& state = State();
    if (state.thread) {
        state.running = false;
        Win32EventSet(state.event);
        ExeThreadWaitAndClose(state.thread);
        state.thread = nullptr;
    }
    state.running = false;
    std::list<CSndDecodeTask*> tasks;
    {
        std::lock_guard guard(state.lock);
        tasks.splice(tasks.end(), state.active);
        tasks.splice(tasks.end(), state.done);
    }
    for (CSndDecodeTask* task : tasks)
        delete task;
    SndArtistryUnload();
}

void SndDecodeHousekeeping() {
    CDecodeState& state = State();
    uint32_t now = SndGetNow();
    if (int32_t(now - state.lastHousekeeping) < 166)
        return;
    state.lastHousekeeping = now;
    std::list<CSndDecodeTask*> finished;
    {
        std::lock_guard guard(state.lock);
        while (!state.done.empty()) {
            CSndDecodeTask* task = state.done.front();
            state.done.pop_front();
            if (task->m_handle.load() && !task->m_callback) {
                state.done.push_back(task);
                break;
            }
            finished.push_back(task);
        }
    }
    for (CSndDecodeTask* task : finished)
        delete task;
}

uint32_t SndDecodeGetFullDecodes() {
    return State().fullDecodes.load();
}

void SndDecodeSetManual(bool manual) {
    ASSERT(!State().thread);
    State().manual = manual;
}

uint32_t SndDecodeRunPass() {
    return RunPass();
}
