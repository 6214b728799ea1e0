// qv/ui/game/tests/e2e/GmViewWorld.h: the game view on the realm's map, in-process on the software
// device: the frame system, the clients wired as the program wires them, the realm's map opened
// as the downloader stores it, and the player's character the server's messages make, standing
// where the map's preview looks. For the tests and benchmarks that draw the world; test code only,
// on the calling thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/testing/Testing.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/GrDevice.h"

struct MsgChannel;

class CGmViewWorld : public FrameTest {
public:
    static constexpr Coord2u SCREEN = {1024, 768};
    static constexpr uint32_t STEP_MS = 16;

protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the realm's map, enters it as the player whose character the game view follows and
    // steps until the ground has streamed in around the camera. The device skips the pixels of
    // those steps. Fails the test (fatally) when a step fails.
    void Enter();
    // One frame of the frame loop: the view, the camera, the map and the agent views all do
    // their work, and the device draws.
    static void Frame() { Step(STEP_MS); }

    HGrDevice m_device = nullptr;

private:
    // Hands a native record {id, fields} to the character client as the game channel would.
    void Receive(std::vector<uint32_t> record);

    CTestDefaultArchive m_archive;
    std::vector<HHandle> m_textures;
    MsgChannel* m_channel = nullptr;
    uint32_t m_maxRecordBytes = 0;
};
