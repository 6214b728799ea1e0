// The login record handed to the main event context: switches first, stored preferences where a
// switch is empty.
#include "qv/main/Main.h"

#include "base/os/win32/OsInput.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "qv/main/MainLoginInfo.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"

// Fills the record on the entry thread from the parameters and preferences, so both must be
// readable before the call. The strings are copied into the record's own arrays, which lets the
// whole record be copied to another thread.
void MainCliGetLoginInfo(MainLoginInfo* info) {
    ASSERT(info);
    *info = {};
    info->flags = 0;   // its two bits come from parameters that no switch sets
    // The sound flags come from the preferences alone; the sound switches are looked at later, by
    // MainChooseSoundOutput after the UI start.
    info->soundFlagA = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    info->soundFlagB = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);

    // A missing switch shows as an empty string, not as null, so testing the first character
    // selects the fallback.
    const char16_t* email = ParamGetString(PARAM_STRING_EMAIL);
    ASSERT(email);
    if (!email[0])
        email = PrefGetString(PREF_STRING_EMAIL);
    ASSERT(email);
    StrCopy(info->email, email, MAIN_ACCOUNT_CHARS);

    // All three are asked for: each query reads the key's state at this moment.
    uint32_t alt = OsInputIsKeyDown(OS_KEY_ALT);
    uint32_t ctrl = OsInputIsKeyDown(OS_KEY_CTRL);
    uint32_t shift = OsInputIsKeyDown(OS_KEY_SHIFT);
    // Alt and Ctrl without Shift give 0.
    info->safeDisplay = (alt && ctrl && shift) ? 1 : 0;

    info->postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    info->soundFlagC = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    info->soundFlagD = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);

    // No stored preference stands in here: without the switch the password stays empty.
    const char16_t* password = ParamGetString(PARAM_STRING_PASSWORD);
    ASSERT(password);
    StrCopy(info->password, password, MAIN_PASSWORD_CHARS);

    const char16_t* securityCharacterName = ParamGetString(PARAM_STRING_CHARACTER);
    ASSERT(securityCharacterName);
    if (!securityCharacterName[0])
        securityCharacterName = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    ASSERT(securityCharacterName);
    StrCopy(info->character, securityCharacterName, MAIN_CHARACTER_CHARS);

    info->mapPref1 = PrefGetEnumValue(PREF_ENUM_REFLECTIONS);
    info->shadowPref = PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY);
    info->mapPref2 = PrefGetEnumValue(PREF_ENUM_TERRAIN_QUALITY);
    info->deviceMetric13 = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    info->mapPref3 = PrefGetFlag(PREF_FLAG_NO_LOD);
    // The digits don't follow the order of these lines: music goes to 3, background to 0, dialog
    // to 4, effects to 1, UI to 2. Pair by field, not by position.
    info->masterVolume = PrefGetValue(PREF_VALUE_VOL_MASTER);
    info->volume3 = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    info->volume0 = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    info->volume4 = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    info->volume1 = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    info->volume2 = PrefGetValue(PREF_VALUE_VOL_UI);
    info->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}
