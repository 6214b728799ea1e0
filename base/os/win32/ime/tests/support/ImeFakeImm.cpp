/*
 * Stands in for the Windows input method manager by handing out plain functions under the
 * manager's export names. The constructor makes its object the current fake and registers the
 * lookup for "imm32.dll"; code that loads that library then receives these functions, which answer
 * from the current fake's m_script and log some requests in its vectors. A second lookup does the
 * same for the scripted input method file. The current fake and the associated context are
 * file-wide state, so one fake must be destroyed before the next is built.
 */
#include "base/os/win32/ime/tests/support/ImeFakeImm.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr Win32Himc IME_FAKE_DEFAULT_CONTEXT = 0x100;
constexpr Win32Himc IME_FAKE_OWN_CONTEXT = 0x200;

CImeFakeImm* s_imeFake = nullptr;
Win32Himc s_imeFakeAssociated = IME_FAKE_DEFAULT_CONTEXT;

// Accepts the two known handles, and only while a fake lives. The getters call this before they
// touch s_imeFake, so a function pointer kept past the fake's lifetime fails instead of reading
// through null.
bool ImeFakeContext(Win32Himc context) {
    return s_imeFake && (context == IME_FAKE_DEFAULT_CONTEXT || context == IME_FAKE_OWN_CONTEXT);
}

Win32Himc ImeFakeGetContext(Win32Hwnd) {
    return s_imeFake ? s_imeFakeAssociated : 0;
}

int ImeFakeReleaseContext(Win32Hwnd, Win32Himc) {
    return 1;
}

// Hands back the context that was associated before, so a caller can restore it later. A context
// of 0 is stored and recorded too, after which ImeFakeGetContext reports 0.
Win32Himc ImeFakeAssociateContext(Win32Hwnd, Win32Himc context) {
    Win32Himc previous = s_imeFakeAssociated;
    s_imeFakeAssociated = context;
    if (s_imeFake)
        s_imeFake->m_associations.push_back(context);
    return previous;
}

Win32Himc ImeFakeCreateContext() {
    return IME_FAKE_OWN_CONTEXT;
}

int ImeFakeDestroyContext(Win32Himc context) {
    return ImeFakeContext(context) ? 1 : 0;
}

int ImeFakeGetConversionStatus(Win32Himc context, uint32_t* conversion, uint32_t* sentence) {
    if (!ImeFakeContext(context))
        return 0;
    *conversion = s_imeFake->m_script.conversion;
    *sentence = 0;
    return 1;
}

int ImeFakeGetOpenStatus(Win32Himc context) {
    return ImeFakeContext(context) && s_imeFake->m_script.open ? 1 : 0;
}

// Follows the size-query convention of ImmGetCompositionString: sizes are in bytes, even for text,
// and a zero buffer length only asks for the size. A three-character text reports 6; with a 4-byte
// buffer two characters are copied and 4 is returned. No final 0 is added.
int32_t ImeFakeCopy(const void* data, size_t size, void* buffer, uint32_t bytes) {
    if (bytes == 0)
        return int32_t(size);
    size = std::min<size_t>(size, bytes);
    memcpy(buffer, data, size);
    return int32_t(size);
}

int32_t ImeFakeGetCompositionString(Win32Himc context, uint32_t index, void* buffer,
                                    uint32_t bytes) {
    if (!ImeFakeContext(context))
        return -1;
    const ImeFakeImmScript& script = s_imeFake->m_script;
    switch (index) {
        case GCS_COMPSTR:
            return ImeFakeCopy(script.composition.data(), script.composition.size() * 2, buffer,
                               bytes);
        case GCS_RESULTSTR:
            return ImeFakeCopy(script.result.data(), script.result.size() * 2, buffer, bytes);
        // The cursor is the return value itself, so buffer and bytes are ignored.
        case GCS_CURSORPOS:
            return script.cursor;
        case GCS_COMPATTR:
            return ImeFakeCopy(script.attributes.data(), script.attributes.size(), buffer, bytes);
        case GCS_COMPCLAUSE:
            return ImeFakeCopy(script.clauses.data(), script.clauses.size() * 4, buffer, bytes);
        default:
            return -1;
    }
}

uint32_t ImeFakeGetCandidateList(Win32Himc context, uint32_t index, Win32CandidateList* list,
                                 uint32_t bytes) {
    if (!ImeFakeContext(context) || index != 0)
        return 0;
    const std::vector<uint8_t>& block = s_imeFake->m_script.candidates;
    // A buffer that is too small is left untouched, yet the full size is still returned, so a
    // caller can ask first with a null list. An empty block gives 0, meaning no list.
    if (list && bytes >= block.size())
        memcpy(list, block.data(), block.size());
    return uint32_t(block.size());
}

uint32_t ImeFakeGetImeFileName(uintptr_t, char* name, uint32_t chars) {
    if (!s_imeFake || s_imeFake->m_script.imeFile.empty() || chars == 0)
        return 0;
    const std::string& file = s_imeFake->m_script.imeFile;
    // One place is kept for the final 0, which the returned count leaves out. With "test.ime" and
    // chars 5, name gets "test" and the result is 4. The zero check above keeps chars - 1 from
    // wrapping.
    size_t count = std::min<size_t>(file.size(), chars - 1);
    memcpy(name, file.data(), count);
    name[count] = 0;
    return uint32_t(count);
}

uint32_t ImeFakeGetVirtualKey(Win32Hwnd) {
    return s_imeFake ? s_imeFake->m_script.virtualKey : 0;
}

int ImeFakeNotifyIme(Win32Himc context, uint32_t action, uint32_t index, uint32_t value) {
    if (!ImeFakeContext(context))
        return 0;
    s_imeFake->m_notifications.push_back({action, index, value});
    return 1;
}

uint32_t ImeFakeGetReadingString(Win32Himc context, uint32_t maxChars, char16_t* text,
                                 int32_t* error, int* vertical, uint32_t* maxReading) {
    if (!ImeFakeContext(context))
        return 0;
    // The three out values are written before text is looked at, so a length query with null text
    // fills them as well. Counts are in UTF-16 units and no final 0 is written.
    const ImeFakeImmScript& script = s_imeFake->m_script;
    *error = script.readingError;
    *vertical = script.readingVertical;
    *maxReading = 64;
    auto count = uint32_t(script.reading.size());
    if (!text)
        return count;
    count = std::min(count, maxChars);
    memcpy(text, script.reading.data(), count * 2);
    return count;
}

int ImeFakeShowReadingWindow(Win32Himc, int) {
    if (s_imeFake)
        ++s_imeFake->m_readingWindowShows;
    return 1;
}

struct ImeFakeExport {
    const char* name;
    void* proc;
};

void* ImeFakeImmLookup(const char* name) {
    static const ImeFakeExport s_exports[] = {
        {"ImmGetContext", reinterpret_cast<void*>(ImeFakeGetContext)},
        {"ImmReleaseContext", reinterpret_cast<void*>(ImeFakeReleaseContext)},
        {"ImmAssociateContext", reinterpret_cast<void*>(ImeFakeAssociateContext)},
        {"ImmCreateContext", reinterpret_cast<void*>(ImeFakeCreateContext)},
        {"ImmDestroyContext", reinterpret_cast<void*>(ImeFakeDestroyContext)},
        {"ImmGetConversionStatus", reinterpret_cast<void*>(ImeFakeGetConversionStatus)},
        {"ImmGetOpenStatus", reinterpret_cast<void*>(ImeFakeGetOpenStatus)},
        {"ImmGetCompositionStringW", reinterpret_cast<void*>(ImeFakeGetCompositionString)},
        {"ImmGetCandidateListW", reinterpret_cast<void*>(ImeFakeGetCandidateList)},
        {"ImmGetIMEFileNameA", reinterpret_cast<void*>(ImeFakeGetImeFileName)},
        {"ImmGetVirtualKey", reinterpret_cast<void*>(ImeFakeGetVirtualKey)},
        {"ImmNotifyIME", reinterpret_cast<void*>(ImeFakeNotifyIme)},
    };
    for (const ImeFakeExport& entry : s_exports) {
        if (strcmp(entry.name, name) == 0)
            return entry.proc;
    }
    // A name missing from the table resolves to null, as for an export the library lacks; a new
    // fake function is reachable only after it gets an entry above.
    return nullptr;
}

void* ImeFakeImeFileLookup(const char* name) {
    if (!s_imeFake)
        return nullptr;
    // This entry is data, not a function: the caller gets a pointer to the script's two version
    // words, valid only while the fake lives. It is answered before the reads check, so a file
    // without reading functions still has a version.
    if (strcmp(name, "FileVersion") == 0)
        return s_imeFake->m_script.version;
    if (!s_imeFake->m_script.reads)
        return nullptr;
    if (strcmp(name, "GetReadingString") == 0)
        return reinterpret_cast<void*>(ImeFakeGetReadingString);
    if (strcmp(name, "ShowReadingWindow") == 0)
        return reinterpret_cast<void*>(ImeFakeShowReadingWindow);
    return nullptr;
}

}   // namespace

// Resets the associated context because that static outlives each fake, and a test may have left
// another one behind. The lookup that was registered before is kept for the destructor to put
// back.
CImeFakeImm::CImeFakeImm(uintptr_t layout) {
    s_imeFake = this;
    s_imeFakeAssociated = IME_FAKE_DEFAULT_CONTEXT;
    Win32SetKeyboardLayoutId(layout);
    m_previous = Win32RegisterBuiltinLibrary("imm32.dll", ImeFakeImmLookup);
}

CImeFakeImm::~CImeFakeImm() {
    (void)Win32RegisterBuiltinLibrary("imm32.dll", m_previous);
    // The file is unregistered by the name now in the script, so imeFile must not change between
    // InstallImeFile and destruction.
    if (!m_script.imeFile.empty())
        (void)Win32RegisterBuiltinLibrary(m_script.imeFile.c_str(), nullptr);
    Win32SetKeyboardLayoutId(0);
    s_imeFake = nullptr;
}

void CImeFakeImm::Withdraw() {
    (void)Win32RegisterBuiltinLibrary("imm32.dll", nullptr);
}

// Lower-cases A to Z in the name and stores it back, so "Test.IME" becomes "test.ime" both in the
// registration and in what ImeFakeGetImeFileName reports.
void CImeFakeImm::InstallImeFile() {
    std::string lower;
    for (char c : m_script.imeFile)
        lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    m_script.imeFile = lower;
    (void)Win32RegisterBuiltinLibrary(m_script.imeFile.c_str(), ImeFakeImeFileLookup);
}

std::vector<uint8_t> CImeFakeImm::CandidateList(const std::vector<std::u16string>& strings,
                                                uint32_t selection, uint32_t pageStart,
                                                uint32_t pageSize) {
    auto count = uint32_t(strings.size());
    // Six 32-bit words come first, then one offset per string. For "a" and "bc" the header is 24 +
    // 8 = 32 bytes, the strings start at 32 and 36, and the block ends at 42.
    uint32_t header = 24 + 4 * count;
    std::vector<uint8_t> block(header);
    std::vector<uint32_t> offsets;
    for (const std::u16string& s : strings) {
        offsets.push_back(uint32_t(block.size()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(s.c_str());
        block.insert(block.end(), bytes, bytes + (s.size() + 1) * 2);
    }
    // Filled in last because the first word is the total size, known only once the strings are
    // appended.
    uint32_t words[6] = {uint32_t(block.size()), 1, count, selection, pageStart, pageSize};
    memcpy(block.data(), words, sizeof words);
    if (count)
        memcpy(block.data() + 24, offsets.data(), offsets.size() * 4);
    return block;
}
