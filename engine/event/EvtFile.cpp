// The playback reader: a record file read whole when its context is made, then handed to the
// context's stream queue at the first pump. A file that cannot be opened, is no record file or
// comes from another build ends the program: a playback is a development run whose every frame
// depends on the recording it was asked for.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "engine/event/EventInt.h"

namespace {
class CEvtFile final : public EvtFile {
public:
    explicit CEvtFile(const char16_t* filename) {
        StrCopy(m_filename, filename, EVT_RECORD_FILE_CHARS);
    }
    void Destroy() override {
        if (m_file) {
            if (m_data)
                FileUnlock(m_file, m_data);
            HandleRelease(m_file);
        }
        delete this;
    }
    void Open(EventContext* context) override;
    uint32_t Pump(uint32_t budget) override;

private:
    // Ends the program with the message; in the tests' record mode the reader stays empty.
    void Stop(const char* format, ...);

    EventContext* m_context = nullptr;
    const uint8_t* m_curr = nullptr;
    const uint8_t* m_data = nullptr;
    const uint8_t* m_term = nullptr;
    HFile m_file = nullptr;
    char16_t m_filename[EVT_RECORD_FILE_CHARS] = {};
};
}   // namespace

void CEvtFile::Stop(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    (void)ErrAssertCheck(false, message, __FILE__, __LINE__);
    m_curr = m_term;
}

void CEvtFile::Open(EventContext* context) {
    ASSERT_TEXT(!m_context, "!m_context");
    ASSERT_TEXT(!m_file, "!m_file");
    m_context = context;
    char name[EVT_RECORD_FILE_CHARS * 3];
    StrPrintfA(name, sizeof(name), "%S", m_filename);
    m_file = FileOpen(m_filename, FILE_OPEN_READ, nullptr);
    if (!m_file) {
        Stop("Failed to open playback file '%s'", name);
        return;
    }
    uint32_t bytes = 0;
    m_data = static_cast<const uint8_t*>(FileLock(m_file, &bytes));
    ASSERT_TEXT(m_data || !bytes, "m_data");
    m_curr = m_data;
    m_term = m_data + bytes;
    if (!m_data) {
        Stop("Invalid playback file '%s'", name);
        return;
    }
    uint32_t buildId = 0;
    const uint8_t* at = m_curr;
    if (!EvtRecParseHeader(&at, m_term, &buildId)) {
        // Past a header of the right size, only the signature tells a wrong build from no file.
        EvtRecHeader header = {};
        if (at != m_curr)
            memcpy(&header, m_curr, sizeof(header));
        if (header.signature != EVT_REC_SIGNATURE)
            Stop("Invalid playback file '%s'", name);
        else
            Stop("Incorrect build id for playback file '%s': found %u, expected %u", name, buildId,
                 ProductGetBuildId());
        return;
    }
    m_curr = at;
}

uint32_t CEvtFile::Pump(uint32_t budget) {
    (void)budget;   // the first pump queues the whole recording
    ASSERT_TEXT(m_context, "m_context");
    if (m_curr == m_term)
        return 0;   // all given already, or nothing to give after a stop in the tests
    ASSERT_TEXT(m_file, "m_file");
    uint32_t consumed = uint32_t(m_term - m_curr);
    (void)EventContextStreamData(m_context, m_curr, &consumed);
    ASSERT_TEXT(consumed <= uint32_t(m_term - m_curr), "m_curr <= m_term");
    m_curr += consumed;
    return consumed ? 1 : 0;
}

EvtFile* EvtFileCreate(const char16_t* filename) {
    ASSERT(filename);
    return new CEvtFile(filename);
}
