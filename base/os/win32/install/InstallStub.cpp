// Stand-in for the installer until it exists: records its calls and answers what a test set.
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallStub.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "base/os/win32/OsFs.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "platform/stub/Stub.h"

namespace {

struct CInstallStubState {
    std::mutex lock;   // guards every field: tests set results while a context thread reads
    std::u16string path;
    std::u16string userDataPath;   // empty: the program's folder
    uint32_t checkAdmin = 1;
    int32_t territory = -1;
    // The callers' own pointers, not copies, so the strings have to outlive their use here.
    const char* texts[INSTALL_TEXTS] = {};
};

}   // namespace

// Built on the first call, so no order of static initialisation across files matters.
static CInstallStubState& InstallStub() {
    static CInstallStubState s_state;
    return s_state;
}

// Keeps the texts and only records the identifier. Unlike the installer proper it may run
// repeatedly: a later call replaces the texts instead of asserting.
void InstallSetIdentity(const char* const texts[INSTALL_TEXTS],
                        const uint8_t identifier[INSTALL_IDENTIFIER_BYTES]) {
    ASSERT(texts);
    ASSERT(identifier);
    // Two digits per byte and one terminator. Each snprintf writes three chars, and the next one
    // overwrites the terminator: byte 0 fills hex[0..2], byte 1 starts at hex[2].
    char hex[2 * INSTALL_IDENTIFIER_BYTES + 1];
    for (uint32_t i = 0; i < INSTALL_IDENTIFIER_BYTES; ++i)
        snprintf(hex + 2 * i, 3, "%02x", identifier[i]);
    // Recorded before the lock is taken, so the recorder never runs under it. A null first text is
    // spelled out because %s must not get a null pointer.
    StubRecordf("InstallSetIdentity", "%s, %s", texts[0] ? texts[0] : "(null)", hex);
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    for (uint32_t i = 0; i < INSTALL_TEXTS; ++i)
        InstallStub().texts[i] = texts[i];
}

// Answers 1 with the path a test set, or 0 with an empty text when none is set.
uint32_t InstallGetPath(uint32_t chars, char16_t* dest) {
    StubRecordf("InstallGetPath", "%u", chars);
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    StrCopy(dest, InstallStub().path.c_str(), chars);
    return InstallStub().path.empty() ? 0 : 1;
}

// Gives the test's folder as it was set, or else the running program's folder with its trailing
// backslash.
void InstallGetUserDataPath(char16_t* dest, uint32_t chars) {
    ASSERT(dest);
    ASSERT(chars);
    StubRecordf("InstallGetUserDataPath", "%u", chars);
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    if (!InstallStub().userDataPath.empty()) {
        StrCopy(dest, InstallStub().userDataPath.c_str(), chars);
        return;
    }
    // As on systems before the per-user documents folder: the program's folder.
    char16_t program[260];
    // A failed query gives an empty text, not an undefined one.
    if (!OsGetModuleFileName(nullptr, program, 260)) {
        dest[0] = 0;
        return;
    }
    // The cast is sound because the pointer leads into the local, writable array. Cutting after
    // the backslash turns "C:\Qv\Qv.exe" into "C:\Qv\".
    char16_t* slash = const_cast<char16_t*>(StrRChr(program, u'\\'));
    if (slash)
        slash[1] = 0;
    StrCopy(dest, program, chars);
}

uint32_t InstallCheckAdmin() {
    StubRecord("InstallCheckAdmin");
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    return InstallStub().checkAdmin;
}

void InstallRemove() {
    StubRecord("InstallRemove");
}

int32_t InstallGetTerritory() {
    StubRecord("InstallGetTerritory");
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    return InstallStub().territory;
}

// Only recorded: InstallGetTerritory goes on answering what InstallStubSetTerritory set.
void InstallSetTerritory(uint32_t territory) {
    StubRecordf("InstallSetTerritory", "%u", territory);
}

void InstallStartMediaCenter() {
    StubRecord("InstallStartMediaCenter");
}

void InstallRelaunchElevated() {
    StubRecord("InstallRelaunchElevated");
}

void InstallStubSetPath(const char16_t* path) {
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    InstallStub().path = path ? path : u"";
}

void InstallStubSetUserDataPath(const char16_t* path) {
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    InstallStub().userDataPath = path ? path : u"";
}

void InstallStubSetCheckAdmin(uint32_t result) {
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    InstallStub().checkAdmin = result;
}

void InstallStubSetTerritory(int32_t territory) {
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    InstallStub().territory = territory;
}

// The lock covers reading the slot only; the returned text belongs to whoever called
// InstallSetIdentity.
const char* InstallStubGetText(uint32_t index) {
    ASSERT(index < INSTALL_TEXTS);
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    return InstallStub().texts[index];
}

// Cleared field by field because the state holds the mutex locked here, and a mutex cannot be
// assigned. Calls already recorded are left alone.
void InstallStubReset() {
    std::lock_guard<std::mutex> lock(InstallStub().lock);
    CInstallStubState& state = InstallStub();
    state.path.clear();
    state.userDataPath.clear();
    state.checkAdmin = 1;
    state.territory = -1;
    for (const char*& text : state.texts)
        text = nullptr;
}
