// The chat filter: the built-in word filter, then the player's own phrase file "ChatFilter.ini"
// in the user data folder, then (at a filter level above 0) the phrase list shipped as archive
// file 10. A phrase list holds entries {mode, phrase characters, 0} and ends with a lone 0; mode
// 'w' matches whole words only, 'a' anywhere.
//
// 1. The user file is looked at no more than once a second, however many lines are filtered
//    and whether or not it exists, and parsed again only when its last-write time advanced past
//    the one it was read at.
// 2. A user file that no longer opens keeps the lists read from it earlier.
// 3. The shipped lists are read once, when the archive file first opens.
#include "qv/chat/Ct.h"

#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "base/services/Profile.h"
#include "net/services/ConstFilterChat.h"
#include "qv/chat/CtInt.h"

namespace {
struct CFilterState {
    TArray<char16_t> userCensor;
    TArray<char16_t> userSuppress;
    uint32_t userLoaded = 0;
    uint32_t looked = 0;   // the file was looked at once, found or not
    uint32_t lastCheck = 0;
    uint64_t fileStamp = 0;
    TArray<char16_t> shippedCensor;
    TArray<char16_t> shippedSuppress;
    uint32_t shippedLoaded = 0;
};
}   // namespace

static constexpr uint32_t CT_FILTER_CHECK_MS = 999;
static constexpr uint32_t CT_FILTER_SHIPPED_FILE_ID = 10;
static constexpr uint32_t CT_FILTER_OPEN_READ = FILE_OPEN_READ | FILE_OPEN_OS_READ_ONLY;

static CFilterState& CtFilterState() {
    static CFilterState s_state;
    return s_state;
}

static bool CtFilterIsWordBreak(char16_t ch) {
    switch (ch) {
        case 0:
        case u' ':
        case u'"':
        case u',':
        case u'-':
        case u'.':
        case u':':
        case u';':
        case u'<':
        case u'>':
            return true;
        default:
            return false;
    }
}

uint32_t CtFilterApplyList(char16_t* text, const TArray<char16_t>& list, uint32_t censorMode) {
    ASSERT(text);
    ASSERT_TEXT(list.Count() != 0, "matches.Count() != 0");
    const char16_t* entry = list.Ptr();
    const char16_t* end = list.Term();
    while (entry < end && *entry) {
        char16_t mode = *entry++;
        const char16_t* phrase = entry;
        while (entry < end && *entry)
            ++entry;
        ASSERT(entry < end);   // the loader terminates every entry
        uint32_t phraseChars = uint32_t(entry - phrase);
        ++entry;
        // An empty phrase would match every text.
        if (!phraseChars)
            continue;
        char16_t* found = const_cast<char16_t*>(StrStrI(text, phrase));
        if (!found)
            continue;
        if (mode == u'w') {
            if (found != text && !CtFilterIsWordBreak(found[-1]))
                continue;
            if (!CtFilterIsWordBreak(found[phraseChars]))
                continue;
        }
        if (!censorMode) {
            text[0] = 0;
            return 1;
        }
        for (uint32_t i = 0; i < phraseChars; ++i)
            found[i] = u'-';
    }
    return 0;
}

static void CtFilterAppendEntry(TArray<char16_t>* list, char16_t mode, const char16_t* phrase) {
    list->Add(mode);
    list->Append(phrase, StrLen(phrase) + 1);
}

uint32_t CtFilterLoadFile(const char16_t* path, TArray<char16_t>* censor,
                          TArray<char16_t>* suppress, uint32_t quiet) {
    ASSERT(path);
    ASSERT(censor);
    ASSERT(suppress);
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        if (!quiet)
            LogMsg(1, "Failed to load message of the day file.");
        HandleRelease(profile);
        return 0;
    }
    HProfKeyEnum keys = ProfileEnumKeys(profile, u"ChatFilter");
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        if (!*key)
            continue;
        const char16_t* action = ProfileGetString(profile, u"ChatFilter", key, u"", 0);
        TArray<char16_t>* list;
        if (!*action || !StrCmpI(action, u"Censor"))
            list = censor;
        else if (!StrCmpI(action, u"Suppress"))
            list = suppress;
        else
            continue;
        const char16_t* option = ProfileGetString(profile, u"ChatFilter", key, u"", 1);
        CtFilterAppendEntry(list, StrCmpI(option, u"Word") ? u'a' : u'w', key);
    }
    HandleRelease(keys);
    HandleRelease(profile);
    return 1;
}

static void CtFilterCheckUserFile(CFilterState& state) {
    // Without a file the lists are never loaded; looking again at every line would open the
    // missing file once per line, so the once-a-second rule holds from the first look.
    uint32_t now = TimeGetMs();
    if (state.looked && now - state.lastCheck <= CT_FILTER_CHECK_MS)
        return;
    state.looked = 1;
    state.lastCheck = now;
    char16_t folder[CT_PATH_CHARS];
    InstallGetUserDataPath(folder, CT_PATH_CHARS);
    char16_t path[CT_PATH_CHARS];
    PathJoin(path, folder, u"ChatFilter.ini", CT_PATH_CHARS);
    HFile file = FileOpen(path, CT_FILTER_OPEN_READ, nullptr);
    if (!file)
        return;
    uint64_t stamp = FileGetTime(file);
    HandleRelease(file);
    if (state.userLoaded && stamp <= state.fileStamp)
        return;
    state.fileStamp = stamp;
    state.userCensor.SetCount(0);
    state.userSuppress.SetCount(0);
    (void)CtFilterLoadFile(path, &state.userCensor, &state.userSuppress, 0);
    state.userCensor.Add(0);
    state.userSuppress.Add(0);
    state.userLoaded = 1;
}

// A file the archive does not hold yet may still arrive with a download, so the shipped lists
// count as loaded only once the file opened.
static void CtFilterLoadShipped(CFilterState& state) {
    char16_t path[3];
    BuildArchiveFilePath(CT_FILTER_SHIPPED_FILE_ID, path);
    state.shippedCensor.SetCount(0);
    state.shippedSuppress.SetCount(0);
    uint32_t opened = CtFilterLoadFile(path, &state.shippedCensor, &state.shippedSuppress, 1);
    state.shippedCensor.Add(0);
    state.shippedSuppress.Add(0);
    state.shippedLoaded = opened;
}

uint32_t CtFilterText(char16_t* text, uint32_t level) {
    ASSERT(text);
    CFilterState& state = CtFilterState();
    ConstFilterChat(text, level);
    CtFilterCheckUserFile(state);
    if (state.userLoaded) {
        if (CtFilterApplyList(text, state.userSuppress, 0))
            return 1;
        (void)CtFilterApplyList(text, state.userCensor, 1);
    }
    if (!level)
        return 0;
    if (!state.shippedLoaded)
        CtFilterLoadShipped(state);
    if (CtFilterApplyList(text, state.shippedSuppress, 0))
        return 1;
    (void)CtFilterApplyList(text, state.shippedCensor, 1);
    return 0;
}

void CtFilterTestReset() {
    CFilterState& state = CtFilterState();
    state.userCensor.SetCount(0);
    state.userSuppress.SetCount(0);
    state.userLoaded = 0;
    state.looked = 0;
    state.lastCheck = 0;
    state.fileStamp = 0;
    state.shippedCensor.SetCount(0);
    state.shippedSuppress.SetCount(0);
    state.shippedLoaded = 0;
}
