// qv/ui/UiLang.h: the interface's two language uses (0: the text language, 1: the language of
// the districts the player prefers), which ids each may take in the current situation, their
// temporary overrides, and the string files of every language. Main event context thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
    LANGUAGE_USES = 2,
    UI_LANGUAGE_USE_TEXT = 0,
    UI_LANGUAGE_USE_SECOND = 1,
};

// Why a language was refused (UiLanguageValidate's reason).
enum : uint32_t {
    UI_LANGUAGE_ALLOWED = 0,           // also a refusal by the installed territory at login
    UI_LANGUAGE_REFUSED_ACCOUNT = 1,   // the account's territory may not use it
    UI_LANGUAGE_REFUSED_UNKNOWN = 2,   // no such language for the use, or no such use
    UI_LANGUAGE_REFUSED_STORE = 3,     // the store does not show it
    UI_LANGUAGE_REFUSED_REGION = 4,    // the account's region allows only its own languages
};

// 1 when the language may be used for the use now; *reason (may be null) says why not.
uint32_t UiLanguageValidate(uint32_t language, uint32_t use, uint32_t* reason);
// UiLanguageSet when allowed: 1; else 0 and nothing changes.
uint32_t UiLanguageSelect(uint32_t language, uint32_t use);
// Makes the language the use's chosen one (no check; language < 18 and use < 2 asserted) and
// tells everything that depends on it; drops the use's override.
void UiLanguageSet(uint32_t language, uint32_t use);
// The override when one is set, else the chosen language; -1 before the first choice.
int32_t UiLanguageGetEffective(uint32_t use);
int32_t UiLanguageGetChosen(uint32_t use);
// The system language when it is allowed as text language, else the first allowed of 0..10,
// else the system language anyway.
uint32_t UiLanguageGetDisplayDefault();
// The display default becomes the text language, and the second language follows it.
void UiLanguageResetDefault();
// Overrides the use's language with primary, or with alternate when primary is already in
// effect; nothing when the target is in effect or not allowed. 1 when the override was set.
uint32_t UiLanguageSetOverride(uint32_t primary, uint32_t alternate, uint32_t use);
// UiLanguageSetOverride (d, d, 0) with d = the display default.
uint32_t UiLanguageShowDefault();
// The held key of the temporary switch: English when another text language is in effect, else
// the display default; UiLanguageRestore (the key's release) ends every override.
void UiLanguageToggleDefault();
void UiLanguageRestore();
// Gives the text system the downloader and the string files of every language; once per text
// context.
void UiLanguageRegisterStringFiles();

// Tests: forgets both uses' choices and overrides.
void UiLanguageTestReset();
