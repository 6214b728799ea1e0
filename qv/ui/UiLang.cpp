// Which language each use may take depends, in this order, on: whether the text system has the
// language at all for the use; at login, on the installed territory alone; a game master's
// rights; the store's own limits; and the account's territory. A change of the chosen text
// language reaches the text system, the preferences, the server requests, the URL table, the
// mission client and every frame; an override reaches only the text system and the frames, so
// that dropping it restores the chosen language without touching what was stored.
#include "qv/ui/UiLang.h"

#include <iterator>

#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/services/Url.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "engine/text/TextFile.h"
#include "qv/const/Const.h"
#include "qv/lang/LangApi.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"

namespace {

constexpr uint32_t UI_LANGUAGE_IDS = 18;   // ids the text system numbers
constexpr int32_t UI_LANGUAGE_NONE = -1;

constexpr uint32_t PREF_VALUE_LANGUAGE = 10;         // "Language"
constexpr uint32_t PREF_VALUE_LANGUAGE_AUDIO = 11;   // "LanguageAudio"

// Installs and accounts of these territories keep to simplified Chinese (and English districts).
bool UiLanguageIsOwnTerritory(int32_t territory) {
    return territory == 5 || territory == 6;
}

// Frame-system language-change flags: 1 leaves the frame system's own language as it is, 2 tells
// the frames that the change is temporary.
uint32_t UiLanguageOverrideFlags(uint32_t language) {
    return language == LANG_ENGLISH ? FRAME_FONT_SET_FLAG | FRAME_FONT_SET_KEEP
                                    : FRAME_FONT_SET_FLAG;
}

struct UiLanguageState {
    int32_t chosen[LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};
    int32_t overrideLanguage[LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};
};

// Main event context thread only; -1 until the start-up's first choice, so that the first one
// reaches every part even when it is English.
UiLanguageState s_uiLanguage;

void ValidateLanguage(uint32_t language) {
    ASSERT_TEXT(language < UI_LANGUAGE_IDS, "ValidateLanguage(language)");
}

void ValidateUse(uint32_t use) {
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
}

uint32_t UiLanguageRefuse(uint32_t* reason, uint32_t why) {
    if (reason)
        *reason = why;
    return 0;
}

uint32_t UiLanguageAllow(uint32_t* reason) {
    if (reason)
        *reason = UI_LANGUAGE_ALLOWED;
    return 1;
}

void UiLanguageApplyOverride(uint32_t use, uint32_t language) {
    s_uiLanguage.overrideLanguage[use] = int32_t(language);
    if (use == UI_LANGUAGE_USE_TEXT) {
        TextSetLanguage(language);
        FrameSetFontSet(language, UiLanguageOverrideFlags(language));
    }
}

void UiLanguageSetSecond(uint32_t language) {
    s_uiLanguage.chosen[UI_LANGUAGE_USE_SECOND] = int32_t(language);
    s_uiLanguage.overrideLanguage[UI_LANGUAGE_USE_SECOND] = UI_LANGUAGE_NONE;
    MissionCliSetSecondLanguage(language);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
}

void UiLanguageDownloadStringFile(uint32_t fileId) {
    DownloadRequest(1, &fileId, DOWNLOAD_FLAG_CANCELABLE);
}

}   // namespace

uint32_t UiLanguageValidate(uint32_t language, uint32_t use, uint32_t* reason) {
    // An id beyond the text system's would only end in an assertion once chosen.
    if (language >= UI_LANGUAGE_IDS || use >= LANGUAGE_USES)
        return UiLanguageRefuse(reason, UI_LANGUAGE_REFUSED_UNKNOWN);
    if (!(use == UI_LANGUAGE_USE_TEXT ? LangIsSupported(language) : LangIsValid(language)))
        return UiLanguageRefuse(reason, UI_LANGUAGE_REFUSED_UNKNOWN);

    const uint32_t state = UiGetState();
    // At login, and with no screen up yet, only the installed territory decides.
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
        // Before an account is known only the installed copy decides, and it says nothing why.
        if (!UiLanguageIsOwnTerritory(InstallGetTerritory()))
            return UiLanguageAllow(reason);
        if (language == LANG_CHINESE_SIMPLIFIED ||
            (use == UI_LANGUAGE_USE_SECOND && language == LANG_ENGLISH))
            return UiLanguageAllow(reason);
        return UiLanguageRefuse(reason, UI_LANGUAGE_ALLOWED);
    }
    if (MissionCliIsGameMaster())
        return UiLanguageAllow(reason);
    if (state == UI_STATE_STORE &&
        (language > LANG_RUSSIAN || language == LANG_CHINESE_TRADITIONAL))
        return UiLanguageRefuse(reason, UI_LANGUAGE_REFUSED_STORE);
    if (UiLanguageIsOwnTerritory(int32_t(GcGetAccountTerritory()))) {
        if (language == LANG_CHINESE_SIMPLIFIED ||
            (use == UI_LANGUAGE_USE_SECOND && language == LANG_ENGLISH))
            return UiLanguageAllow(reason);
        return UiLanguageRefuse(reason, UI_LANGUAGE_REFUSED_REGION);
    }
    if (language == LANG_CHINESE_SIMPLIFIED)
        return UiLanguageRefuse(reason, UI_LANGUAGE_REFUSED_ACCOUNT);
    return UiLanguageAllow(reason);
}

uint32_t UiLanguageSelect(uint32_t language, uint32_t use) {
    if (!UiLanguageValidate(language, use, nullptr))
        return 0;
    UiLanguageSet(language, use);
    return 1;
}

void UiLanguageSet(uint32_t language, uint32_t use) {
    ValidateLanguage(language);
    ValidateUse(use);
    if (int32_t(language) == s_uiLanguage.chosen[use])
        return;
    if (use == UI_LANGUAGE_USE_SECOND) {
        UiLanguageSetSecond(language);
        return;
    }
    s_uiLanguage.chosen[use] = int32_t(language);
    s_uiLanguage.overrideLanguage[use] = UI_LANGUAGE_NONE;
    PrefSetValue(PREF_VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    GcSetLanguage(language);
    UrlSetLanguage(int32_t(language));
    MissionCliSetTextLanguage(language);
    FrameSetFontSet(language, 0);
}

int32_t UiLanguageGetEffective(uint32_t use) {
    ValidateUse(use);
    const int32_t overrideLanguage = s_uiLanguage.overrideLanguage[use];
    return overrideLanguage != UI_LANGUAGE_NONE ? overrideLanguage : s_uiLanguage.chosen[use];
}

int32_t UiLanguageGetChosen(uint32_t use) {
    ValidateUse(use);
    return s_uiLanguage.chosen[use];
}

uint32_t UiLanguageGetDisplayDefault() {
    const uint32_t system = OsGetUserLanguage();
    if (UiLanguageValidate(system, UI_LANGUAGE_USE_TEXT, nullptr))
        return system;
    for (uint32_t language = LANG_ENGLISH; language <= LANG_RUSSIAN; ++language)
        if (UiLanguageValidate(language, UI_LANGUAGE_USE_TEXT, nullptr))
            return language;
    return system;
}

void UiLanguageResetDefault() {
    const uint32_t display = UiLanguageGetDisplayDefault();
    ValidateLanguage(display);
    UiLanguageSet(display, UI_LANGUAGE_USE_TEXT);
    const uint32_t text = uint32_t(s_uiLanguage.chosen[UI_LANGUAGE_USE_TEXT]);
    const uint32_t second = LangIsValid(text) ? text : LangGetDefault(text);
    if (int32_t(second) != s_uiLanguage.chosen[UI_LANGUAGE_USE_SECOND])
        UiLanguageSetSecond(second);
}

uint32_t UiLanguageSetOverride(uint32_t primary, uint32_t alternate, uint32_t use) {
    ValidateLanguage(primary);
    ValidateLanguage(alternate);
    ValidateUse(use);
    const int32_t effective = UiLanguageGetEffective(use);
    const uint32_t target = int32_t(primary) != effective ? primary : alternate;
    if (int32_t(target) == effective || !UiLanguageValidate(target, use, nullptr))
        return 0;
    UiLanguageApplyOverride(use, target);
    return 1;
}

uint32_t UiLanguageShowDefault() {
    const uint32_t display = UiLanguageGetDisplayDefault();
    return UiLanguageSetOverride(display, display, UI_LANGUAGE_USE_TEXT);
}

void UiLanguageToggleDefault() {
    const int32_t effective = UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT);
    const uint32_t target =
        effective == int32_t(LANG_ENGLISH) ? UiLanguageGetDisplayDefault() : uint32_t(LANG_ENGLISH);
    if (int32_t(target) == effective || !UiLanguageValidate(target, UI_LANGUAGE_USE_TEXT, nullptr))
        return;
    UiLanguageApplyOverride(UI_LANGUAGE_USE_TEXT, target);
}

void UiLanguageRestore() {
    for (uint32_t use = 0; use < LANGUAGE_USES; ++use) {
        const int32_t chosen = s_uiLanguage.chosen[use];
        if (s_uiLanguage.overrideLanguage[use] == UI_LANGUAGE_NONE || chosen < 0 ||
            !UiLanguageValidate(uint32_t(chosen), use, nullptr))
            continue;
        s_uiLanguage.overrideLanguage[use] = UI_LANGUAGE_NONE;
        if (use == UI_LANGUAGE_USE_TEXT) {
            TextSetLanguage(uint32_t(chosen));
            FrameSetFontSet(uint32_t(chosen), FRAME_FONT_SET_FLAG);
        }
    }
}

void UiLanguageRegisterStringFiles() {
    // Registration order only decides the order of the text system's file records.
    static constexpr uint32_t s_order[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    TextSetDownloadFunc(UiLanguageDownloadStringFile, TEXT_STRINGS_PER_FILE);
    for (uint32_t language : s_order) {
        const uint32_t* fileIds = ConstTextGetFileIds(language);
        char16_t paths[CONST_TEXT_FILES][3];
        const char16_t* table[CONST_TEXT_FILES];
        for (uint32_t k = 0; k < CONST_TEXT_FILES; ++k) {
            BuildArchiveFilePath(fileIds[k], paths[k]);
            table[k] = paths[k];
        }
        TextSetLanguageFiles(language, CONST_TEXT_FILES, table);
    }
}

void UiLanguageTestReset() {
    s_uiLanguage = UiLanguageState();
}
