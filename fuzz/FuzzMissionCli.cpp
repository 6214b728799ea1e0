// The mission client's server messages: {u8 piece size - 1, stream}, on one thread set up as the
// game's main context is (data archive, frames, an event context, the preferences), each input
// meeting a fresh mission context. The redirects (399, 419) are left out: they open connections to
// the addresses they carry. Afterwards the player is asked of the character client, as its windows
// do.
#include <cstdint>

#include "base/rtl/File.h"
#include "base/rtl/Prop.h"
#include "engine/event/EventInt.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcConn.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"

static CFuzzGameChannel& FuzzMissionChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        // The resume record lives in the data archive.
        const std::u16string path = FuzzSetUp() + u"Qv.dat";
        FileSetDefaultArchive(
            FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr));
        CharCliRegisterProps();
        MissionCliRegisterProps();
        // The character client asks the mission client about the player and the map, as in the
        // program.
        static CharCliOuterProcs s_outer = CharCliOuterStandIns();
        s_outer.MissionCliGetPlayerId = MissionCliGetPlayerId;
        s_outer.MissionCliGetMap = MissionCliGetMap;
        s_outer.MissionCliGetMapId = MissionCliGetMapId;
        CharCliSetOuterProcs(&s_outer);
        MissionCliRegisterMessages();
        PropContextSet(PropContextCreate(PROP_CREATE_INTERACTIVE));
        PropSet(PROP_SLOT_EVENT, new EventContext);
        static uint32_t s_device;   // the frame tree keeps it and never draws here
        FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
        ParamParseCommandLine();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefInitialize();
        return CFuzzGameChannel{MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &s_maxRecvBytes),
                                [](uint32_t id) { return id != 399 && id != 419; }};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

extern "C" int QV_FUZZ_ENTRY(missioncli)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzMissionChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
    PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
    const uint32_t piece = in.U8() + 1u;
    FuzzGameFeed(game, maxRecvBytes, in.Rest(), piece);

    (void)CharCliAgentGetControlled();
    (void)CharCliPlayerTestFlagBit11();
    (void)MissionCliGetMapType();
    if (MissionCliGetMapId() < MISSIONS)
        (void)MissionCliGetGameType(MissionCliGetMapId(),
                                    MissionCliGetMap() == MISSION_MAP_OUTPOST);
    TextRecycleBuffers();
    return 0;
}
