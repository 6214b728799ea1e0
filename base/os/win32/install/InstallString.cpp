// The install texts and the product's identity: set once at start-up, read by every part of the
// installer. Written on the entry thread before any reader runs, so read without a lock.
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallInt.h"

#include <cstdarg>
#include <cstdio>

#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsStr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"

namespace {

struct CInstallIdentity {
    const char* texts[INSTALL_TEXTS] = {};
    char16_t title[INSTALL_PATH_CHARS] = {};
    char16_t registryFolder[INSTALL_PATH_CHARS] = {};
    char16_t identifierText[40] = {};
    bool identitySet = false;   // the registry folder may be preset by a test before that
    // Test overrides: 0 / empty mean the real system.
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    char16_t programPath[INSTALL_PATH_CHARS] = {};
    FInstallNote note = nullptr;
};

}   // namespace

static CInstallIdentity& InstallIdentity() {
    static CInstallIdentity s_identity;
    return s_identity;
}

void InstallSetIdentity(const char* const texts[INSTALL_TEXTS],
                        const uint8_t identifier[INSTALL_IDENTIFIER_BYTES]) {
    ASSERT(texts);
    ASSERT(identifier);
    CInstallIdentity& id = InstallIdentity();
    char hex[2 * INSTALL_IDENTIFIER_BYTES + 1];
    for (uint32_t i = 0; i < INSTALL_IDENTIFIER_BYTES; ++i)
        snprintf(hex + 2 * i, 3, "%02x", identifier[i]);
    IInstallNote("InstallSetIdentity", "%s, %s", texts[0] ? texts[0] : "(null)", hex);
    if (id.identitySet)
        ErrAssertFailed("!s_registryFolder[0]", __FILE__, __LINE__);
    id.identitySet = true;
    for (uint32_t i = 0; i < INSTALL_TEXTS; ++i)
        id.texts[i] = texts[i];
    OsAnsiToWide(id.title, texts[INSTALL_TEXT_TITLE] ? texts[INSTALL_TEXT_TITLE] : "",
                 INSTALL_PATH_CHARS);
    // The identifier is a GUID as it lies in memory: three little-endian fields, then 8 bytes.
    const uint8_t* g = identifier;
    StrPrintf(id.identifierText, 40,
              u"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2],
              g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
              g[15]);
    StrCopy(id.registryFolder, u"Software\\Tolmarch\\", INSTALL_PATH_CHARS);
    StrAppend(id.registryFolder, ProductGetName(), INSTALL_PATH_CHARS);
}

const char* InstallGetString(uint32_t index) {
    if (index >= INSTALL_TEXTS)
        ErrAssertFailed("index < arrsize(s_installStrings)", __FILE__, __LINE__);
    const char* text = InstallIdentity().texts[index];
    return text ? text : "";
}

void InstallGetStringW(uint32_t index, uint32_t chars, char16_t* dest) {
    ASSERT(dest);
    ASSERT(chars);
    OsAnsiToWide(dest, InstallGetString(index), chars);
}

const char16_t* IInStrGetLocalizedGameName() {
    return InstallIdentity().title;
}

const char16_t* IInstallGetRegistryFolder() {
    const char16_t* folder = InstallIdentity().registryFolder;
    if (!folder[0])
        ErrAssertFailed("s_registryFolder[0]", __FILE__, __LINE__);
    return folder;
}

const char16_t* IInstallGetIdentifierText() {
    return InstallIdentity().identifierText;
}

void IInstallGetSystemVersion(uint32_t* major, uint32_t* minor) {
    const CInstallIdentity& id = InstallIdentity();
    // The installer behaves as on the systems with per-user documents folders and the
    // elevation prompt; tests choose older systems to follow the other branches.
    *major = id.versionMajor ? id.versionMajor : 6;
    *minor = id.versionMajor ? id.versionMinor : 1;
}

void IInstallGetProgramPath(char16_t* dest, uint32_t chars) {
    const CInstallIdentity& id = InstallIdentity();
    if (id.programPath[0])
        StrCopy(dest, id.programPath, chars);
    else
        OsPathGetProgram(dest, chars);
}

void InstallTestReset() {
    CInstallIdentity& id = InstallIdentity();
    FInstallNote note = id.note;
    id = CInstallIdentity();
    id.note = note;
    IInstallResetElevation();
}

void InstallTestPresetRegistryFolder() {
    CInstallIdentity& id = InstallIdentity();
    StrCopy(id.registryFolder, u"Software\\Tolmarch\\", INSTALL_PATH_CHARS);
    StrAppend(id.registryFolder, ProductGetName(), INSTALL_PATH_CHARS);
}

void InstallTestSetSystemVersion(uint32_t major, uint32_t minor) {
    InstallIdentity().versionMajor = major;
    InstallIdentity().versionMinor = minor;
}

void InstallTestSetProgramPath(const char16_t* path) {
    StrCopy(InstallIdentity().programPath, path ? path : u"", INSTALL_PATH_CHARS);
}

void InstallTestSetNote(FInstallNote note) {
    InstallIdentity().note = note;
}

void IInstallNote(const char* call, const char* format, ...) {
    FInstallNote note = InstallIdentity().note;
    if (!note)
        return;
    char args[512];
    va_list list;
    va_start(list, format);
    vsnprintf(args, sizeof(args), format, list);
    va_end(list);
    note(call, args);
}
