// The sound system on the mute device for the life of the object, for tests of the sound's
// callers: every play reaches the cache, which records it ("SndCachePlay(path, 0xflags)"). With
// noFiles the file double stands in for the archive and the disk meanwhile, so that every sound
// file is missing (tests without an archive).
#pragma once
#include "base/testing/TestFiles.h"
#include "engine/sound/Snd.h"

class CSndMuted {
public:
    explicit CSndMuted(bool noFiles = false) : m_noFiles(noFiles) {
        if (noFiles)
            TestFilesInstall();
        SndSetDevicePreference(SND_DEVICE_MUTE);
        SndInitialize(1);
    }
    ~CSndMuted() {
        SndShutdown();
        SndSetDevicePreference(SND_DEVICE_DEFAULT);
        if (m_noFiles)
            TestFilesRemove();
    }
    CSndMuted(const CSndMuted&) = delete;
    CSndMuted& operator=(const CSndMuted&) = delete;

private:
    bool m_noFiles;
};
