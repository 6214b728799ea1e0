// The sound system on the mute device for the life of the object, for tests of the sound's
// callers: every play that reaches the cache is recorded ("SndCachePlay(path, 0xflags)", with
// "(x, y, z), rangeScale" after the flags of a 3D play). With
// noFiles the file double stands in for the archive and the disk meanwhile, so that every sound
// file is missing (tests without an archive).
#pragma once
#include "base/testing/TestFiles.h"
#include "engine/sound/Snd.h"
#include "platform/stub/Stub.h"

class CSndMuted {
public:
    explicit CSndMuted(bool noFiles = false) : m_noFiles(noFiles) {
        if (noFiles)
            TestFilesInstall();
        SndSetDevicePreference(SND_DEVICE_MUTE);
        SndSetPlayObserver(Record);
        SndInitialize(1);
    }
    ~CSndMuted() {
        SndShutdown();
        SndSetPlayObserver(nullptr);
        SndSetDevicePreference(SND_DEVICE_DEFAULT);
        if (m_noFiles)
            TestFilesRemove();
    }
    CSndMuted(const CSndMuted&) = delete;
    CSndMuted& operator=(const CSndMuted&) = delete;

private:
    static void Record(const char16_t* path, uint32_t flags, const float* position,
                       float rangeScale) {
        if (position)
            StubRecordf("SndCachePlay", "%s, 0x%x, (%g, %g, %g), %g", StubText(path).c_str(), flags,
                        double(position[0]), double(position[1]), double(position[2]),
                        double(rangeScale));
        else
            StubRecordf("SndCachePlay", "%s, 0x%x", StubText(path).c_str(), flags);
    }

    bool m_noFiles;
};
