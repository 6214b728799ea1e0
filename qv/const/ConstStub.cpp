// Stand-ins of the constant tables not built yet: the key-name and time texts (the time of day
// plainly as hours and minutes), the least the windows need to show something, and the music
// cues (all calm).
#include "base/os/win32/OsTime.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/const/Const.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstSkill.h"
#include "qv/const/ConstTime.h"

const char16_t* ConstKeyGetNameText(uint32_t code) {
    return TextEncodeParams(8, 1, code, 0);
}

const char16_t* ConstTimeFormatElapsed(uint32_t seconds) {
    return TextEncodeParams(1635, 1, seconds, 0);
}

// Hours and minutes as a literal, on the 24-hour clock unless the user's format asks for 12 hours.
const char16_t* ConstTimeFormatTimeOfDay(uint64_t fileTime, uint32_t flags) {
    OsTimeDesc desc = {};
    if (flags & 8)
        OsTimeGetDesc(fileTime, &desc);
    else
        OsTimeGetLocalDesc(fileTime, &desc);
    uint32_t hour = desc.hour;
    if (!(flags & OS_TIME_FORMAT_24_HOUR) && (flags & OS_TIME_FORMAT_AM_PM))
        hour = hour % 12 ? hour % 12 : 12;
    char16_t text[8];
    StrPrintf(text, 8, u"%u:%02u", hour, desc.minute);
    return TextEncodeParams(8, 7, text, 0);
}

bool ConstSealedDeckIsDeckMap(uint32_t mapId) {
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

// The music cue table is game content still to come: every cue asks for the calm music of theme 0.
bool ConstMusicCueGet(uint32_t cue, int32_t* mode, int32_t* theme) {
    StubRecordf("ConstMusicCueGet", "%u", cue);
    *mode = 0;
    *theme = 0;
    return cue < MUSIC_CUES;
}
