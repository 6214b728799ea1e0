// Stand-ins of the shell's neighbours that are being built beside it (see UiPendingStub.h): the
// least each must do for the UI to come up. Main event context thread.
#include "qv/ui/UiPendingStub.h"

#include "base/rtl/FileId.h"
#include "base/services/Url.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/const/Const.h"
#include "qv/download/Download.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiInt.h"

constexpr uint32_t UI_LANGUAGE_IDS = 18;
constexpr uint32_t UI_TEXT_STRINGS_PER_FILE = 1024;
// The languages whose string files the text system knows, in the order they are registered.
static const uint32_t s_stringLanguages[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

uint32_t UiLanguageSelect(int32_t language, uint32_t use) {
    if (language < 0 || uint32_t(language) >= UI_LANGUAGE_IDS || use > 1)
        return 0;
    if (use == 0) {
        PrefSetValue(UI_PREF_VALUE_LANGUAGE, uint32_t(language));
        TextSetLanguage(uint32_t(language));
        UrlSetLanguage(language);
    } else {
        PrefSetValue(UI_PREF_VALUE_LANGUAGE_AUDIO, uint32_t(language));
    }
    return 1;
}

static void UiLanguageDownload(uint32_t fileId) {
    DownloadRequest(1, &fileId, DOWNLOAD_FLAG_CANCELABLE);
}

void UiLanguageRegisterStringFiles() {
    TextSetDownloadFunc(UiLanguageDownload, UI_TEXT_STRINGS_PER_FILE);
    for (uint32_t language : s_stringLanguages) {
        const uint32_t* fileIds = ConstTextGetFileIds(language);
        char16_t paths[CONST_TEXT_FILES][3];
        const char16_t* table[CONST_TEXT_FILES];
        for (uint32_t file = 0; file < CONST_TEXT_FILES; ++file) {
            BuildArchiveFilePath(fileIds[file], paths[file]);
            table[file] = paths[file];
        }
        TextSetLanguageFiles(language, CONST_TEXT_FILES, table);
    }
}

uint32_t UiWindowButtonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameDefProc(hdr, payload, out);
}

const char16_t* ConstTimeFormatElapsed(uint32_t seconds) {
    return TextEncodeParams(1635, 1, seconds, 0);
}

void CtChatLogStart() {
    StubRecord("CtChatLogStart");
}

void CtChatLogAdd(const char16_t* text, uint32_t commType) {
    StubRecordf("CtChatLogAdd", "%u", commType);
}

void CtChatLogResume() {
    StubRecord("CtChatLogResume");
}

void CtChatLogPause() {
    StubRecord("CtChatLogPause");
}

void CtChatLogReset() {
    StubRecord("CtChatLogReset");
}
