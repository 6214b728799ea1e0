// Stand-ins of the constant tables not built yet: the music cues (all calm).
#include "platform/stub/Stub.h"
#include "qv/const/Const.h"

// The music cue table is game content still to come: every cue asks for the calm music of theme 0.
bool ConstMusicCueGet(uint32_t cue, int32_t* mode, int32_t* theme) {
    StubRecordf("ConstMusicCueGet", "%u", cue);
    *mode = 0;
    *theme = 0;
    return cue < MUSIC_CUES;
}
