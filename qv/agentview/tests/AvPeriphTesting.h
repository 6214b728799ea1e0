// qv/agentview/tests/AvPeriphTesting.h: the views' world over runtime models on the recording
// back end, with the sound system on the mute device and every positioned play recorded.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/FileId.h"
#include "engine/map/MapInt.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "engine/sound/Snd.h"
#include "engine/sound/tests/SndMuted.h"
#include "qv/agentview/tests/AvTesting.h"

struct AvPlayRecord {
    std::string file;   // an archive id in decimal, else the name
    uint32_t flags;
};

class AvPeriphTest : public MdlModelTest, public AvWorld {
protected:
    // Render targets on the device when asked; the views come up after it.
    void SetUp() override {
        MdlModelTest::SetUp();
        if (RenderTargets()) {
            GrFakeDdiSetStartMode(0);
            GrFakeDdiSetMetric(19, 0x80000);
            GrDeviceSetCurrent(CreateCleanDevice());
        }
        m_sound = std::make_unique<CSndMuted>(true);
        SndSetPlayObserver(Record);
        // The sound system's settings and variables outlive it: each test starts calm.
        SndSetQuality(2);
        SndSetMusicVars(0, 0);
        SndSetVariable(0x8F249BB0, 0);
        SndSetVariable(0x44F40CE5, 0);
        SndSetVariable(0xCCBDD8BD, 0);
        s_plays.clear();
        Up();
    }
    void TearDown() override {
        Down();
        m_sound.reset();
        MdlModelTest::TearDown();
    }
    virtual bool RenderTargets() const { return false; }

    // The overlay made last on the current map (a shadow's, where only one lies there).
    static const MapOverlay* NewestOverlay() { return MapGetCurrent()->overlays.list.Tail(); }

    // The flags as the caller gave them (the system adds its 3D bits).
    static void Record(const char16_t* path, uint32_t flags, const float*, float) {
        const uint32_t id = ExtractArchiveFileId(path, nullptr);
        s_plays.push_back({id ? std::to_string(id) : StubText(path),
                           flags & ~uint32_t(SND_FLAG_3D | SND_FLAG_RANGE | SND_FLAG_DETACHED)});
    }
    static std::vector<AvPlayRecord> TakePlays() { return std::exchange(s_plays, {}); }
    static std::vector<std::string> TakeFiles() {
        std::vector<std::string> files;
        for (const AvPlayRecord& play : TakePlays())
            files.push_back(play.file);
        return files;
    }

    // A model whose skeleton lists one sound file under each key, and the given bounds.
    HModel SoundModel(const char* name,
                      const std::vector<std::pair<uint32_t, std::u16string>>& sounds,
                      float size = 100.0f) {
        MdwModel m = Triangle(size);
        for (const auto& [key, file] : sounds) {
            m.skeleton.soundFileEvents.push_back({uint32_t(m.soundNames.size()), 0, key});
            m.soundNames.push_back(file);
        }
        return Keep(ModelCreate(ModelFile(name, m).c_str(), {0, 0, 0}, 0, nullptr));
    }
    // The file double stands in for the disk while the sound system is up.
    static std::u16string ModelFile(const char* name, const MdwModel& model) {
        const std::u16string path = u"Z:\\models\\" + std::u16string(name, name + strlen(name));
        TestFilesAdd(path, MdwWriteExpanded(model));
        return path;
    }

    static inline std::vector<AvPlayRecord> s_plays;
    std::unique_ptr<CSndMuted> m_sound;
};
