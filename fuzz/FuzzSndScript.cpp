// Sound scripts: a chunk file as a sound file holds it. Loads the names and code, then runs a few
// steps of the script with the sound system off (plays come back as handles without sounds).
#include <cstdint>

#include "base/services/Chunk.h"
#include "engine/sound/Snd.h"
#include "engine/sound/SndScript.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

extern "C" int QV_FUZZ_ENTRY(sndscript)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    HRiff riff = RiffOpen(0, uint32_t(size), data);
    if (!riff)
        return 0;
    HSndScriptCode code = SndScriptLoad(u"Z:\\snd\\fuzz.scr", riff);
    HandleRelease(riff);
    Vector3 at = {1, 2, 3};
    SndScriptContext* context = SndScriptCreate(code, &at, 1, SND_FLAG_PRIORITY);
    for (int step = 0; step < 8 && SndScriptStep(context); ++step) {
    }
    SndScriptReset(context);
    SndScriptStep(context);
    SndScriptStop(context, 0);
    SndScriptDestroy(context);
    SndShutdown();   // forgets the variables the script set
    StubTakeCalls();
    return 0;
}
