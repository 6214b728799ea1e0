// engine/sound/tests/support/SndFake.h: the sound system as the screens' tests script it. Built,
// it stands in for it until destroyed; each call is recorded in `calls` ("music 4 12", "play
// 265625 65": an archive file by its id). No sound plays, so no handle comes back. A test that
// needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "engine/sound/SndScreens.h"

class CSndFake : public SndScreens {
public:
    CSndFake() { SndSetScreens(this); }
    virtual ~CSndFake() { SndSetScreens(nullptr); }
    CSndFake(const CSndFake&) = delete;
    CSndFake& operator=(const CSndFake&) = delete;

    void SndSetMusicVars(int32_t mode, int32_t theme) override {
        calls.push_back("music " + std::to_string(mode) + " " + std::to_string(theme));
    }
    HSound SndPlay(const char16_t* file, uint32_t flags) override {
        std::string name = std::to_string(ExtractArchiveFileId(file, nullptr));
        if (name == "0")
            name.assign(file, file + std::char_traits<char16_t>::length(file));
        calls.push_back("play " + name + " " + std::to_string(flags));
        return nullptr;
    }
    // Every type plays at full volume.
    float SndGetVolume(uint32_t) override { return 1; }
    void SndSetVolume(uint32_t type, float volume) override {
        calls.push_back("volume " + std::to_string(type) + " " + std::to_string(volume));
    }
    void SndFadeType(uint32_t type, float scale, uint32_t ms) override {
        calls.push_back("fade " + std::to_string(type) + " " + std::to_string(scale) + " " +
                        std::to_string(ms));
    }
    HSound SndPlay3d(const char16_t* file, uint32_t flags, const Vector3*, float) override {
        return SndPlay(file, flags);
    }
    void SndSetSoundVolume(HSound, float) override {}
    void SndStop(HSound, uint32_t) override {}
    void SndRelease(HSound) override {}
    void SndRegisterCallback(FSndCallback, uint32_t id, uint32_t) override {
        calls.push_back("callback " + std::to_string(id));
    }
    void SndUnregisterCallback(uint32_t id) override {
        calls.push_back("callback gone " + std::to_string(id));
    }
    void SndSetVariable(uint32_t key, int32_t value) override {
        calls.push_back("variable " + std::to_string(key) + " " + std::to_string(value));
    }

    std::vector<std::string> calls;
};
