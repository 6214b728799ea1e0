// The portal login library adapter.
//
// A login moves through: GcPortalLogin -> PortalLogin -> notification 0 -> PortalListGameAccounts
// -> notification 4 (exactly one game account) -> PortalRequestGameToken -> notification 2 ->
// GcApiStartLogin (the login transaction, which posts code 14). Every other outcome of a
// notification is one code 14 failure result, so the login screen always hears back once.
#include "qv/net/cli/win32/GcPortal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcApiInt.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/param/Param.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Library.h"

static const char16_t s_libraryName[] = u"QvLoginClient.so";
// Prefix and extension both name a new temporary copy and form the pattern that finds old ones, so
// the two uses must stay in step.
static const char16_t s_tempPrefix[] = u"QvA";
static const char16_t s_libraryExtension[] = u".so";
constexpr uint32_t TEMP_COPIES_MAX = 1000;   // stale temporary copies deleted per start
// Carries one 32-bit word, the first of the notification's record.
constexpr uint32_t GC_CODE_PORTAL_SECOND_STEP = 205;

namespace {

// Filled as a plain array of pointers, so the members must stand in the same order as s_funcNames
// and nothing but function pointers may be added.
struct CGcPortalFuncs {
    FPortalInitialize initialize;
    FPortalInitializeWithParams initializeWithParams;
    FPortalStartCleanup startCleanup;
    FPortalDestroy destroy;
    FPortalRegisterNotify registerNotify;
    FPortalLogin login;
    FPortalLoginSecondaryAuth loginSecondaryAuth;
    FPortalGetUserId getUserId;
    FPortalListGameAccounts listGameAccounts;
    FPortalRequestGameToken requestGameToken;
    FPortalCancelLogin cancelLogin;
    FPortalGetGameAccountList getGameAccountList;
};

// Resolved in this order; the first missing one ends the load.
const char* const s_funcNames[] = {
    "PortalInitialize",         "PortalInitializeWithParams",
    "PortalStartCleanup",       "PortalDestroy",
    "PortalRegisterNotify",     "PortalLogin",
    "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts",   "PortalRequestGameToken",
    "PortalCancelLogin",        "PortalGetGameAccountList",
};
// Checks the number of entries but not their order; two swapped names would still compile and send
// calls to the wrong function.
static_assert(std::size(s_funcNames) * sizeof(void*) == sizeof(CGcPortalFuncs),
              "one name per function entry");

// A non-null library with ready false is a valid state: the file was loaded but a function was
// missing. The library must then still be freed, but not called. path names the file actually
// loaded, which is the temporary one when tempCopy is set.
struct CGcPortalState {
    Win32Library* library = nullptr;
    bool ready = false;   // every function resolved and the library initialised
    bool tempCopy = false;
    char16_t path[MAX_PATH] = {};
    CGcPortalFuncs funcs = {};
    GcPortalLoginRequest request = {};
    char16_t testFolder[MAX_PATH] = {};   // replaces the program's folder in tests
    // The last list of game accounts, copied: the library keeps its own only until it notifies.
    std::vector<char16_t> gameAccounts;
};

}   // namespace

// There is no lock, so the functions here rely on being called from that one thread, the
// notification handler included.
static CGcPortalState& Portal() {
    static CGcPortalState s_state;   // client context thread only
    return s_state;
}

// The index is the client's language number: 0 gives "en", 6 gives "zh-Hant", and 11 or more gives
// null, which GcPortalLogin hands on to the library as it is.
static const char16_t* GcPortalLanguageTag(uint32_t language) {
    static const char16_t* const s_tags[] = {u"en",      u"ko",      u"fr", u"de", u"it", u"es",
                                             u"zh-Hant", u"zh-Hans", u"ja", u"pl", u"ru"};
    return language < std::size(s_tags) ? s_tags[language] : nullptr;
}

static void GcPortalDeleteTempCopies() {
    char16_t temp[MAX_PATH];
    OsPathGetTemp(temp, MAX_PATH);
    char16_t pattern[MAX_PATH];
    // No separator is added, so the temporary folder has to come with its trailing backslash:
    // "C:\Temp\" gives "C:\Temp\QvA*.so".
    StrPrintf(pattern, MAX_PATH, u"%s%s*%s", temp, s_tempPrefix, s_libraryExtension);
    OsFindData data;
    OsFind* find = OsFindFirstFile(pattern, &data);
    if (!find)
        return;
    uint32_t seen = 0;
    do {
        // In a do-while loop, continue jumps to the condition, so a skipped directory still counts
        // towards the limit and the search still advances.
        if (data.attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY)
            continue;
        char16_t path[MAX_PATH];
        StrPrintf(path, MAX_PATH, u"%s%s", temp, data.name);
        // The result is not looked at: a copy that cannot be deleted is passed over and left for a
        // later start.
        OsFileDelete(path);
    } while (++seen < TEMP_COPIES_MAX && OsFindNextFile(find, &data));
    OsFindClose(find);
}

// The library image from the archive. False when there is none.
static bool GcPortalReadImage(std::vector<uint8_t>* image) {
    HFile file = FileOpenId(GC_PORTAL_IMAGE_FILE_ID, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    if (data) {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        // Copied while the file is locked, because the data pointer must not be used after the
        // unlock.
        image->assign(begin, begin + bytes);
        FileUnlock(file, data);
    }
    HandleRelease(file);
    // An empty file counts as no image, so that a library of zero bytes is not written out and
    // loaded.
    return data != nullptr && bytes != 0;
}

// Yields the folder with a trailing backslash, since GcPortalLoad appends the library name
// directly.
static void GcPortalGetFolder(char16_t* folder, unsigned chars) {
    CGcPortalState& st = Portal();
    if (st.testFolder[0]) {
        StrCopy(folder, st.testFolder, chars);
    } else {
        OsPathGetProgram(folder, chars);
        *OsPathGetFileName(folder) = 0;   // keeps the trailing backslash
    }
    const unsigned length = StrLen(folder);
    // Adds a missing backslash, as a test folder may come without one. The last condition keeps
    // room for the backslash and the terminator: with length 4, they go to positions 4 and 5, so
    // chars must be at least 6.
    if (length && folder[length - 1] != u'\\' && length + 1 < chars) {
        folder[length] = u'\\';
        folder[length + 1] = 0;
    }
}

// True when the file at path holds exactly image.
static bool GcPortalFileMatches(const char16_t* path, const std::vector<uint8_t>& image) {
    Win32File* file =
        Win32FileCreate(path, WIN32_GENERIC_READ, WIN32_FILE_SHARE_READ, WIN32_OPEN_EXISTING, 0);
    if (!file)
        return false;
    uint64_t size = 0;
    // The size is compared first, so a file of another length is not read at all and the buffer
    // below is exactly large enough.
    bool same = Win32FileGetSize(file, &size) && size == image.size();
    if (same) {
        std::vector<uint8_t> current(image.size());
        uint32_t done = 0;
        // A short read counts as a difference, which makes the caller write the file again.
        same = Win32FileReadAt(file, 0, current.data(), uint32_t(current.size()), &done) &&
               done == current.size() && current == image;
    }
    Win32FileClose(file);
    return same;
}

// Writes the image beside the program, or into a temporary copy. False, with *needsElevation
// set when the user must restart with the rights to write the install.
static bool GcPortalWriteImage(const std::vector<uint8_t>& image, bool* needsElevation) {
    CGcPortalState& st = Portal();
    // Never rewrite a library in place: a copy still mapped (by another running program, or by
    // this one when unloading left it resident) would see its code change under it. Removing the
    // old file first gives the new image a file of its own.
    OsFileDelete(st.path);
    Win32File* dllFile = Win32FileCreate(st.path, WIN32_GENERIC_WRITE, WIN32_FILE_SHARE_READ,
                                         WIN32_CREATE_ALWAYS, 0);
    if (!dllFile) {
        // Only a refusal for lack of rights, to a user who is no administrator, asks for a
        // restart. Any other failure, such as the file being in use, falls through to the
        // temporary copy.
        if (Win32GetLastError() == WIN32_ERROR_ACCESS_DENIED && !InstallCheckAdmin()) {
            *needsElevation = true;
            return false;
        }
        char16_t temp[MAX_PATH];
        OsPathGetTemp(temp, MAX_PATH);
        // This replaces st.path with the temporary name, so the caller loads from there without
        // knowing which case applied. WIN32_OPEN_ALWAYS takes the file whether or not it already
        // exists.
        if (Win32GetTempFileName(temp, s_tempPrefix, s_libraryExtension, 0, st.path, MAX_PATH))
            dllFile = Win32FileCreate(st.path, WIN32_GENERIC_WRITE, WIN32_FILE_SHARE_READ,
                                      WIN32_OPEN_ALWAYS, 0);
        if (!dllFile) {
            // Neither beside the program nor in the temporary folder: no portal this run.
            LogMsg(2, "Portal library could not be written (err=%u)", Win32GetLastError());
            st.path[0] = 0;
            return false;
        }
        // From here on GcPortalUnload owns the file and deletes it.
        st.tempCopy = true;
    }
    uint32_t done = 0;
    // All three must hold: the write succeeds, it covers the whole image, and the file ends
    // exactly there.
    const bool written =
        Win32FileWriteAt(dllFile, 0, image.data(), uint32_t(image.size()), &done) &&
        done == image.size() && Win32FileSetEnd(dllFile, image.size());
    // Closed before the file is loaded or deleted; the write handle must not outlive this
    // function.
    Win32FileClose(dllFile);
    if (!written) {
        // A cut image would load as garbage or not at all; do not leave it behind.
        LogMsg(2, "Portal library could not be written (err=%u)", Win32GetLastError());
        OsFileDelete(st.path);
        // The file has just been deleted, so nothing is left for GcPortalUnload to remove.
        st.tempCopy = false;
        return false;
    }
    if (st.tempCopy)
        OsFileSetOpenAccess(st.path);
    return true;
}

// Brings the library up in a fixed order: check the system, read the image, make sure a file on
// disk holds it, load, resolve, initialise. A failure before the load leaves library null, so a
// later call starts again from the top; a failure after it lasts until GcPortalUnload.
bool GcPortalLoad(const char16_t* portalAddress, bool* needsElevation) {
    ASSERT(needsElevation);
    CGcPortalState& st = Portal();
    if (st.library)
        return st.ready;   // loaded once per start; a second call answers as the first did
    *needsElevation = false;

    OsSystemInfo info;
    OsGetSystemInfoBrief(&info);
    // Refuses everything up to 5.0 and accepts 5.1 and later.
    if (info.osMajor < 5 || (info.osMajor == 5 && info.osMinor == 0)) {
        LogMsg(2, "Portal not supported on this version of Windows (%u)", unsigned(info.osMajor));
        return false;
    }

    GcPortalDeleteTempCopies();

    std::vector<uint8_t> image;
    if (!GcPortalReadImage(&image))
        return false;

    char16_t folder[MAX_PATH];
    GcPortalGetFolder(folder, MAX_PATH);
    StrPrintf(st.path, MAX_PATH, u"%s%s", folder, s_libraryName);
    st.tempCopy = false;
    // A file that already matches is loaded as it stands, so a normal start needs no right to
    // write to the folder. The write may change st.path to a temporary file, so the path must be
    // read again after it.
    if (!GcPortalFileMatches(st.path, image) && !GcPortalWriteImage(image, needsElevation))
        return false;

    st.library = Win32LoadLibrary(st.path);
    if (!st.library) {
        LogMsg(2, "Failed to load Portal .dll '%S' err=%u", st.path, Win32GetLastError());
        return false;
    }

    // Walks the table as an array: index 5 looks up "PortalLogin" and fills login, the sixth
    // member.
    void** entries = reinterpret_cast<void**>(&st.funcs);
    for (size_t i = 0; i < std::size(s_funcNames); ++i) {
        entries[i] = Win32GetProcAddress(st.library, s_funcNames[i]);
        if (!entries[i]) {
            // The library stays loaded until shut-down, but no login may call into it.
            LogMsg(2, "Portal function %s not found in DLL", s_funcNames[i]);
            // Drops the pointers resolved so far. With ready still false, GcPortalUnload frees the
            // library without calling its destroy function.
            st.funcs = {};
            return false;
        }
    }

    // Zero means no port was given. A given port wins in both branches; otherwise the default is
    // 6600 with a portal address and 6112 without one.
    uint32_t port = ParamGetValue(GC_PORTAL_PORT_PARAM);
    if (portalAddress && portalAddress[0]) {
        LogMsg(1, "Using Portal DLL %S with %u, %u, %S", st.path, ProductGetProgramId(), 0u,
               portalAddress);
        if (!port)
            port = GC_PORTAL_DEFAULT_SERVER_PORT;
        ExeAddr server = {};
        (void)ExeAddrParse(&server, portalAddress, port);   // the library refuses a zero address
        st.funcs.initializeWithParams(ProductGetProgramId(), 0, &server, port, ProductGetCode());
    } else {
        st.funcs.initialize(port ? port : GC_PORTAL_DEFAULT_PORT);
    }
    // Set last, because the other functions take it as leave to call through the table.
    // GcPortalNotify ignores whatever arrives before this point.
    st.ready = true;
    return true;
}

void GcPortalStartCleanup() {
    CGcPortalState& st = Portal();
    if (st.ready)
        st.funcs.startCleanup();
}

// Also right after a failed or missing load, since each step checks what is there. It resets
// enough for GcPortalLoad to run again, but keeps the login request and the test folder.
void GcPortalUnload() {
    CGcPortalState& st = Portal();
    if (st.library) {
        // Destroy is code inside the library, so it has to run before the library is freed.
        if (st.ready)
            st.funcs.destroy();
        if (!Win32FreeLibrary(st.library)) {
            const uint32_t error = Win32GetLastError();
            if (error)
                LogMsg(2, "Failed to unload Portal .dll '%S' err=%u", st.path, error);
        }
    }
    // Deleted after the library is freed, as a file still mapped may refuse deletion. This must
    // also come before path and tempCopy are cleared, since they say what to delete.
    if (st.tempCopy)
        OsFileDelete(st.path);
    st.library = nullptr;
    st.ready = false;
    st.tempCopy = false;
    st.funcs = {};
    st.gameAccounts.clear();
    st.path[0] = 0;
}

// False also when the library is in memory but lacks a function, so it answers whether calls are
// allowed and not whether the file is mapped.
bool GcPortalIsLoaded() {
    return Portal().ready;
}

// Refers to the live state, not a copy: the next login, token request or account choice changes
// what the caller sees.
const GcPortalLoginRequest& GcPortalGetLoginRequest() {
    return Portal().request;
}

void GcPortalPostFailure(uint32_t error, const uint16_t statusWords[4]) {
    // Fields not set below stay zero, and without status words portalStatus does too.
    GcLoginResult result = {};
    result.error = error;
    if (statusWords)
        memcpy(result.portalStatus, statusWords, sizeof(result.portalStatus));
    (void)GcPost(GC_CODE_LOGIN, &result, sizeof(result));
}

static void GcPortalStoreCharacter(const char16_t* characterName, const char16_t* secondName) {
    GcPortalLoginRequest& request = Portal().request;
    // Null alone means that no name was given; an empty name counts as given and is kept empty.
    request.withoutCharacter = characterName == nullptr;
    StrCopy(request.characterName, characterName ? characterName : GcAuthGetAccount().characterName,
            std::size(request.characterName));
    StrCopy(request.secondName, secondName ? secondName : u"", std::size(request.secondName));
}

// Stores the request before calling the library, because the notifications that follow read it:
// the account name goes into the no-account result, and the login transaction reads the rest. The
// password is passed on and not kept in the request.
void GcPortalLogin(const char16_t* accountName, const char16_t* password,
                   const char16_t* characterName, const char16_t* secondName) {
    CGcPortalState& st = Portal();
    ASSERT(st.ready && accountName && password);
    StrCopy(st.request.accountName, accountName, std::size(st.request.accountName));
    GcPortalStoreCharacter(characterName, secondName);
    // Registered before the login starts, so that its first notification already has a handler.
    st.funcs.registerNotify(GcPortalNotify, 0);
    st.funcs.login(accountName, password, GcPortalLanguageTag(GcAuthGetLanguage()));
}

// Skips the login and the account list: it uses gameAccountName as left by an earlier list
// notification or GcPortalSelectAccount, so one of them must have run. The answer arrives in
// GcPortalNotify as a game token.
void GcPortalRequestToken(const char16_t* characterName, const char16_t* secondName) {
    CGcPortalState& st = Portal();
    ASSERT(st.ready);
    GcPortalStoreCharacter(characterName, secondName);
    st.funcs.requestGameToken(ProductGetCode(), st.request.gameAccountName);
}

void GcPortalCancelLogin() {
    CGcPortalState& st = Portal();
    if (st.ready)
        st.funcs.cancelLogin();
}

// The way on after a login that ended with too many accounts: the interface picks a name from
// GcGetGameAccountList, and the token notification then continues the login as it does for a
// single account.
void GcPortalSelectAccount(const char16_t* accountName) {
    CGcPortalState& st = Portal();
    ASSERT(st.ready && accountName);
    StrCopy(st.request.gameAccountName, accountName, PORTAL_ACCOUNT_NAME_CHARS);
    st.funcs.requestGameToken(ProductGetCode(), st.request.gameAccountName);
}

void GcPortalGetAccountList(uint32_t out[2]) {
    CGcPortalState& st = Portal();
    ASSERT(st.ready && out);
    // The library gets room for four words, of which the first two are dropped.
    uint32_t record[4] = {};
    st.funcs.getGameAccountList(record);
    out[0] = record[2];
    out[1] = record[3];
}

int GcPortalSecondaryAuth(uintptr_t a, uintptr_t b) {
    CGcPortalState& st = Portal();
    ASSERT(st.ready);
    return st.funcs.loginSecondaryAuth(a, b);
}

// The names come from another library: each slot is terminated here, and a count beyond what any
// portal account holds is cut.
static_assert(GC_GAME_ACCOUNT_NAME_CHARS == PORTAL_ACCOUNT_NAME_CHARS);

// Replaces the previous list, and leaves it empty when there are no names. The caller must supply
// full slots of PORTAL_ACCOUNT_NAME_CHARS each, as whole slots are copied, whatever the length of
// the names.
static void GcPortalKeepAccounts(uint32_t count, const char16_t* names) {
    std::vector<char16_t>& kept = Portal().gameAccounts;
    kept.clear();
    if (!names)
        return;
    count = std::min(count, GC_GAME_ACCOUNTS_MAX);
    kept.assign(names, names + size_t(count) * PORTAL_ACCOUNT_NAME_CHARS);
    // Overwrites the last character of each slot: with two slots of 64, positions 63 and 127.
    for (uint32_t i = 0; i < count; ++i)
        kept[(i + 1) * PORTAL_ACCOUNT_NAME_CHARS - 1] = 0;
}

// Lends the kept list without copying it. The pointer holds until the next account notification or
// GcPortalUnload, so a caller that needs the names longer must copy them.
void GcGetGameAccountList(GcGameAccountList* out) {
    ASSERT(out);
    const std::vector<char16_t>& kept = Portal().gameAccounts;
    out->count = uint32_t(kept.size() / PORTAL_ACCOUNT_NAME_CHARS);
    out->names = kept.empty() ? nullptr : kept.data();
}

static const char* GcPortalNotifyName(uint32_t code) {
    static const char* const s_named[] = {
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",
        "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",
        "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",
        "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",
        "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    // Ties the table to the range of codes, so a code added at either end without its name stops
    // the build.
    static_assert(std::size(s_named) == PORTAL_NOTIFY_LAST_NAMED - PORTAL_NOTIFY_FIRST_NAMED + 1);
    if (code == PORTAL_NOTIFY_MIGRATE_ACCOUNT)
        return "PORTAL_NOTIFY_MIGRATE_ACCOUNT";
    if (code >= PORTAL_NOTIFY_FIRST_NAMED && code <= PORTAL_NOTIFY_LAST_NAMED)
        return s_named[code - PORTAL_NOTIFY_FIRST_NAMED];
    return "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// Drives the login forward: each successful step calls the library for the next one, and the token
// hands over to the login transaction. The record belongs to the library, so whatever is needed
// later is copied out before returning.
void GcPortalNotify(uint32_t code, uintptr_t, const PortalNotifyRecord* record) {
    CGcPortalState& st = Portal();
    if (!record || !st.ready)
        return;   // nothing to report from, or a late call after unload
    uint16_t statusWords[4];
    // The status goes in front of the record's own words, which must fit into the remaining three.
    statusWords[0] = record->status;
    memcpy(statusWords + 1, record->statusWords, sizeof(record->statusWords));
    // The status is signed: a negative one travels as its 32-bit two's complement.
    const uint32_t error = uint32_t(int32_t(int16_t(record->status)));

    switch (code) {
        case PORTAL_NOTIFY_LOGIN:
            if (error == 0)
                st.funcs.listGameAccounts(ProductGetCode());
            else
                GcPortalPostFailure(error == 42 ? GC_ERROR_PORTAL_STATUS_42 : error, statusWords);
            return;
        case PORTAL_NOTIFY_SECOND_STEP:
            if (error == 0)
                (void)GcPost(GC_CODE_PORTAL_SECOND_STEP, &record->words[0], 4);
            else
                GcPortalPostFailure(error, statusWords);
            return;
        case PORTAL_NOTIFY_GAME_TOKEN:
            if (error == 0) {
                uint8_t token[PORTAL_ID_BYTES];
                memcpy(token, record->words, sizeof(token));
                // Zeroed first, so that the id has defined bytes even when the library returns
                // none.
                uint8_t userId[PORTAL_ID_BYTES] = {};
                if (const uint8_t* id = st.funcs.getUserId())
                    memcpy(userId, id, sizeof(userId));
                GcApiStartLogin(userId, token);
            } else {
                LogMsg(1, "Portal login failure");
                GcPortalPostFailure(error, statusWords);
            }
            return;
        case PORTAL_NOTIFY_GAME_ACCOUNTS: {
            const uint32_t count = record->words[1];
            // Kept before the count is judged, so that the interface can still offer the names
            // when there are too many.
            GcPortalKeepAccounts(count, record->accountNames);
            // Tests the count as reported, not as cut by GcPortalKeepAccounts. Missing names are
            // treated like no accounts, because the last branch reads them.
            if (count == 0 || !record->accountNames) {
                LogMsg(2, "No Qv1 account associated with this portal account");
                GcLoginResult result = {};
                // With no account to use, a failed status gives 249 and a clean one 244. The
                // portal account name goes along, which is why GcPortalPostFailure is not used
                // here.
                result.error =
                    error ? GC_ERROR_PORTAL_NO_ACCOUNT_STATUS : GC_ERROR_PORTAL_NO_ACCOUNT;
                memcpy(result.portalStatus, statusWords, sizeof(result.portalStatus));
                StrCopy(result.accountName, st.request.accountName, GC_EMAIL_CHARS);
                (void)GcPost(GC_CODE_LOGIN, &result, sizeof(result));
            } else if (count > 1) {
                LogMsg(2, "Too many Qv1 accounts associated with this portal account (n=%u)",
                       count);
                GcPortalPostFailure(GC_ERROR_PORTAL_TOO_MANY_ACCOUNTS, statusWords);
            } else {
                // Exactly one account needs no choice. The name is stored as well as used, so that
                // GcPortalRequestToken can ask again without a new list.
                StrCopy(st.request.gameAccountName, record->accountNames,
                        PORTAL_ACCOUNT_NAME_CHARS);
                st.funcs.requestGameToken(ProductGetCode(), st.request.gameAccountName);
            }
            return;
        }
        case PORTAL_NOTIFY_IGNORED:
            return;
        // The codes that GcPortalNotifyName knows end up here too; their names serve the log
        // alone, and the login fails all the same.
        default:
            LogMsg(2, "Unknown PortalNotify code = %s", GcPortalNotifyName(code));
            GcPortalPostFailure(GC_ERROR_PORTAL_UNEXPECTED, statusWords);
            return;
    }
}

void GcPortalTestSetFolder(const char16_t* folder) {
    // An empty folder means the program's own, so null and an empty string both undo the
    // replacement. It takes effect at the next load, not for a library already loaded.
    StrCopy(Portal().testFolder, folder ? folder : u"", MAX_PATH);
}

// Needs a loaded library, and the returned address is good only until GcPortalUnload.
void* GcPortalTestGetProc(const char* name) {
    return Win32GetProcAddress(Portal().library, name);
}
