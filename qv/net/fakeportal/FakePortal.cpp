// The fake portal library: answers from the script (the realm's account until a test sets one),
// logs every call.
#include "qv/net/fakeportal/FakePortal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "base/crypt/Sha.h"
#include "base/rtl/Assert.h"
#include "qv/net/cli/win32/GcPortalLib.h"

// Plays the portal login library from one process-wide script. A portal call adds a line to the
// shared log, and a call with an answer to report fills the single notification record and runs
// the registered handler before it returns. The handler must therefore be registered first, or the
// answer is dropped. Until FakePortalControl replaces the script, a login first derives the user
// id and token from its name and password; afterwards the script's values stand as given. The
// state is plain statics without a lock, so calls have to come from one thread at a time.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakePortalScript DefaultScript() {
    // The zeroed statuses mean success, and a zero second-step value lets a login finish directly.
    FakePortalScript script = {};
    script.accountCount = 1;
    // The size counts the terminator, so 13 units are copied for the 12 characters of the name.
    std::char_traits<char16_t>::copy(script.accountNames[0], FAKE_PORTAL_GAME_ACCOUNT,
                                     std::size(FAKE_PORTAL_GAME_ACCOUNT));
    memcpy(script.token, FAKE_PORTAL_TOKEN, sizeof(script.token));
    memcpy(script.userId, FAKE_PORTAL_USER_ID, sizeof(script.userId));
    return script;
}

FakePortalScript s_script = DefaultScript();
bool s_realmAccount = true;   // no test has set a script: only the realm's account passes
FPortalNotify s_handler = nullptr;
std::string s_log;
// Reused for every scripted notification: a handler that needs the contents later must copy them
// before the next one.
PortalNotifyRecord s_record = {};

// Makes one log character per UTF-16 unit, so a surrogate pair becomes two question marks. A null
// pointer stays distinguishable from an empty string.
std::string Narrow(const char16_t* text) {
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text)
        out += char(*text < 0x80 ? *text : '?');
    return out;
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Name, at sign, domain with a dot inside it; nothing of it blank.
bool WellFormedAddress(const char16_t* text) {
    const std::u16string_view address(text);
    const size_t at = address.find(u'@');
    // Refuses an empty name, a missing at sign and a second one.
    if (at == 0 || at == address.npos || address.find(u'@', at + 1) != address.npos)
        return false;
    const std::u16string_view domain = address.substr(at + 1);
    const size_t dot = domain.find(u'.');
    return dot != domain.npos && dot != 0 && dot + 1 < domain.size() &&
           address.find(u' ') == address.npos;
}

// The client's password digest: SHA-1 of the password (at most 100 characters) then the name
// (at most 63) with its ASCII letters lowered, both UTF-16LE. The library stands in for an outside
// one and links nothing of the client's.
void Digest(const char16_t* name, const char16_t* password, uint8_t out[SHA1_DIGEST_BYTES]) {
    shsInfo info;
    CptShaInit(&info, out);
    auto feed = [&](char16_t c) {
        // Low byte first, whatever the host's order: u'A' is hashed as 0x41, 0x00.
        const uint8_t bytes[2] = {uint8_t(c), uint8_t(c >> 8)};
        CptShaUpdate(&info, out, bytes, 2);
    };
    for (unsigned i = 0; i < 100 && password[i]; ++i)
        feed(password[i]);
    for (unsigned i = 0; i < 63 && name[i]; ++i)
        feed(Lower(name[i]));
    CptShaFinal(&info, out);
}

// The realm's portal: the identity the authentication server checks.
void PassThrough(const char16_t* accountName, const char16_t* password) {
    uint8_t digest[SHA1_DIGEST_BYTES];
    // With an empty password the digest depends on the name alone, so an account keeps its user id
    // whichever password is tried. Only the token below changes with the password.
    Digest(accountName, u"", digest);
    memcpy(s_script.userId, digest, sizeof(s_script.userId));
    Digest(accountName, password, digest);
    memcpy(s_script.token, digest, sizeof(s_script.token));
    memset(digest, 0, sizeof digest);
}

void Log(const std::string& line) {
    s_log += line;
    s_log += '\n';
}

void Notify(uint32_t code, int16_t status, const uint16_t* words) {
    // Clears what an earlier notification left, so a code without a case below carries only its
    // status and status words.
    s_record = {};
    s_record.status = uint16_t(status);
    if (words)
        memcpy(s_record.statusWords, words, sizeof(s_record.statusWords));
    switch (code) {
        case PORTAL_NOTIFY_SECOND_STEP:
            s_record.words[0] = s_script.secondStepValue;
            break;
        case PORTAL_NOTIFY_GAME_TOKEN:
            memcpy(s_record.words, s_script.token, 16);
            break;
        case PORTAL_NOTIFY_GAME_ACCOUNTS:
            s_record.words[1] = s_script.accountCount;
            // Points into the script itself, so the names stay readable until the script is
            // replaced.
            s_record.accountNames = s_script.accountNames[0];
            break;
        default:
            break;
    }
    if (s_handler)
        s_handler(code, 0, &s_record);
}

}   // namespace

// The hash's own checks end the process that loaded the library, as the client's would.
[[noreturn]] void ErrAssertFailed(const char* expression, const char* file, int line) {
    fprintf(stderr, "fake portal: %s (%s:%d)\n", expression, file, line);
    abort();
}

FAKE_EXPORT int PortalInitialize(uint32_t port) {
    Log("Initialize(" + std::to_string(port) + ")");
    return 1;
}

FAKE_EXPORT int PortalInitializeWithParams(uint32_t programId, uint32_t zero, const ExeAddr* server,
                                           uint32_t port, const char16_t* productCode) {
    const uint32_t address = server ? server->address : 0;
    char text[128];
    // The lowest byte is the first octet, so 0x0100007f is logged as 127.0.0.1. A null server is
    // logged as 0.0.0.0.
    snprintf(text, sizeof(text), "InitializeWithParams(%u,%u,%u.%u.%u.%u,%u,%s)", programId, zero,
             address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF, address >> 24, port,
             Narrow(productCode).c_str());
    Log(text);
    return 1;
}

FAKE_EXPORT void PortalStartCleanup() {
    Log("StartCleanup");
}

FAKE_EXPORT void PortalDestroy() {
    Log("Destroy");
    // Later notifications are dropped until a handler is registered again; the script and the log
    // survive.
    s_handler = nullptr;
}

FAKE_EXPORT void PortalRegisterNotify(FPortalNotify handler, uintptr_t user) {
    // The user value is only logged; handlers get 0 as their second argument.
    Log("RegisterNotify(" + std::to_string(user) + ")");
    s_handler = handler;
}

FAKE_EXPORT void PortalLogin(const char16_t* accountName, const char16_t* password,
                             const char16_t* languageTag) {
    Log("Login(" + Narrow(accountName) + "," + Narrow(password) + "," + Narrow(languageTag) + ")");
    if (s_realmAccount) {
        // The null tests must come first, because WellFormedAddress builds a string view from the
        // pointer.
        if (!accountName || !password || !password[0] || !WellFormedAddress(accountName)) {
            Notify(PORTAL_NOTIFY_LOGIN, FAKE_PORTAL_STATUS_REFUSED, nullptr);
            return;
        }
        PassThrough(accountName, password);
    }
    // A second step replaces the login result: this call then sends no login notification.
    if (s_script.secondStepValue)
        Notify(PORTAL_NOTIFY_SECOND_STEP, 0, nullptr);
    else
        Notify(PORTAL_NOTIFY_LOGIN, s_script.loginStatus, s_script.loginWords);
}

FAKE_EXPORT int PortalLoginSecondaryAuth(uintptr_t a, uintptr_t b) {
    Log("SecondaryAuth(" + std::to_string(a) + "," + std::to_string(b) + ")");
    // Sends no notification by itself; a test can send the login result with control op 2.
    return s_script.secondaryAuthResult;
}

FAKE_EXPORT const uint8_t* PortalGetUserId() {
    Log("GetUserId");
    // The caller gets a pointer into the script, so the next realm login or script change alters
    // the bytes behind it.
    return s_script.userId;
}

FAKE_EXPORT void PortalListGameAccounts(const char16_t* productCode) {
    Log("ListGameAccounts(" + Narrow(productCode) + ")");
    Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, s_script.accountsStatus, nullptr);
}

FAKE_EXPORT void PortalRequestGameToken(const char16_t* productCode, const char16_t* name) {
    Log("RequestGameToken(" + Narrow(productCode) + "," + Narrow(name) + ")");
    // The product code and account name are only logged; the same token answers whichever account
    // is named.
    Notify(PORTAL_NOTIFY_GAME_TOKEN, s_script.tokenStatus, nullptr);
}

FAKE_EXPORT void PortalCancelLogin() {
    Log("CancelLogin");
}

FAKE_EXPORT void PortalGetGameAccountList(uint32_t out[4]) {
    Log("GetGameAccountList");
    memcpy(out, s_script.accountList, sizeof(s_script.accountList));
}

FAKE_EXPORT void FakePortalControl(uint32_t op, uint32_t code, void* arg) {
    switch (op) {
        case 0:
            // The script is copied whole, so the test's own may go away. Clearing the flag keeps
            // logins from overwriting its token and user id.
            s_script = *static_cast<const FakePortalScript*>(arg);
            s_realmAccount = false;
            s_log.clear();
            break;
        case 1:
            // Cuts a long log to 4095 characters and a terminator, and leaves the log itself in
            // place.
            snprintf(static_cast<char*>(arg), FAKE_PORTAL_LOG_CHARS, "%s", s_log.c_str());
            break;
        case 2:
            // The test's record goes out untouched, so codes and statuses the script cannot
            // produce can be sent too.
            if (s_handler)
                s_handler(code, 0, static_cast<const PortalNotifyRecord*>(arg));
            break;
        default:
            break;
    }
}
