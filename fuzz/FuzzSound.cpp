// Sound files and the sound system's profiles as the client meets them: {u16 bytes, category
// profile, u16 bytes, room profile, u32 play flags, sound file}. The profiles (UTF-16 INI text) are
// loaded, then the file is played through the sound cache, which tells a script from sound data
// by its type and decodes wave or MP3 data; a few frames pass on the mixer's capture output, then
// the system shuts down. An empty profile stands for none.
#include <cstdint>
#include <vector>

#include "engine/sound/Snd.h"
#include "engine/sound/SndInt.h"
#include "fuzz/FuzzUtil.h"
#include "platform/sound/FmodKit.h"
#include "platform/sound/SoundMix.h"
#include "platform/stub/Stub.h"

static uint32_t s_fuzzSoundNow = 1000;

// The play flags a sound may come with; the flags the system sets itself are masked out.
constexpr uint32_t FUZZ_SOUND_FLAGS = SND_FLAG_TYPE_MASK | SND_FLAG_LOOPING | SND_FLAG_UNIQUE |
                                      SND_FLAG_PRIORITY | SND_FLAG_TIMED_LOOP | SND_FLAG_AMPLITUDE |
                                      SND_FLAG_CATEGORY | SND_FLAG_3D;

static std::u16string FuzzSoundProfile(const char* name, CFuzzInput& in) {
    const std::vector<uint8_t> text = in.Take(in.U16());
    return text.empty() ? std::u16string() : FuzzWriteFile(name, text);
}

extern "C" int QV_FUZZ_ENTRY(sound)(const uint8_t* data, size_t size) {
    static const bool s_setUp = [] {
        FuzzSetUp();
        FkTestSettings kit = FkDefaultSettings();
        kit.capture = true;
        FkTestSet(kit);
        SndSetClock([] { return s_fuzzSoundNow; });
        SndDecodeSetManual(true);
        SndSetWindow(1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
        SndSetRoomEffects(1);
        return true;
    }();
    (void)s_setUp;
    CFuzzInput in(data, size);
    const std::u16string categories = FuzzSoundProfile("cat.ini", in);
    const std::u16string rooms = FuzzSoundProfile("rooms.ini", in);
    // The type is the caller's (below SND_NUM_TYPES); the rest of the flags as they come.
    uint32_t flags = in.U32() & FUZZ_SOUND_FLAGS;
    flags = (flags & ~uint32_t(SND_FLAG_TYPE_MASK)) | (flags & SND_FLAG_TYPE_MASK) % SND_NUM_TYPES;
    const std::u16string file = FuzzWriteFile("fuzz.snd", in.Rest());

    SndLoadCategories(categories.empty() ? nullptr : categories.c_str());
    SndInitialize(7);
    (void)SndLoadRooms(rooms.empty() ? nullptr : rooms.c_str());
    const Vector3 at = {100, 0, 0};
    HSound sound = flags & SND_FLAG_3D ? SndPlay3d(file.c_str(), flags, &at, 1.0f)
                                       : SndPlay(file.c_str(), flags);
    for (int frame = 0; frame < 4; ++frame) {
        s_fuzzSoundNow += 50;
        SndUpdate();
        SndDecodeRunPass();
        MixCaptureAdvance(50 * 441 / 10);
    }
    if (sound) {
        (void)SndGetAmplitude(sound);
        SndStop(sound, 0);
        HandleRelease(sound);
    }
    SndShutdown();
    StubTakeCalls();
    return 0;
}
