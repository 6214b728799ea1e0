// The main event context: its creation handler finishes the start-up on the context's thread,
// and its handlers own the application-wide events (activation, focus, tick, shut-down). They
// all run on that one thread, one at a time, so the focus flag needs no lock.
#include "qv/main/Main.h"

#include <cstring>

#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Time.h"
#include "engine/agent/Agent.h"
#include "engine/event/Event.h"
#include "engine/gr/GrDevice.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "net/filecli/FileCli.h"
#include "platform/win32/Win32MsgBox.h"
#include "qv/agentview/Av.h"
#include "qv/composite/Cps.h"
#include "qv/const/Const.h"
#include "qv/const/ConstTxtEmb.h"
#include "qv/download/Download.h"
#include "qv/main/MainInt.h"
#include "qv/main/MainLoginInfo.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiShell.h"

// Number of coded-text string ids whose secure bits the text context takes.
constexpr uint32_t MAIN_FRAME_RATE_LIMIT = 60;   // fps, also the tick's request without focus
// Archive files of the sound category profile and the sound mix profile.
constexpr uint32_t MAIN_SOUND_CATEGORY_FILE_ID = 175192;
constexpr uint32_t MAIN_SOUND_ROOM_FILE_ID = 175191;
constexpr int32_t MAIN_TERRITORY_MAX = 6;

static uint32_t s_focus;   // 1 while the program's window has the keyboard focus

uint32_t HashBytes(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t hash = 0x325d1eae;
    for (size_t i = 0; i < count; ++i)
        hash += g_hashTable[hash >> 24] ^ g_hashTable[bytes[i]] ^ (hash >> 6);
    return hash;
}

static void MainSeedRandom() {
    uint64_t time = TimeGetRealTime();
    uint32_t lo = uint32_t(time);
    uint32_t hi = uint32_t(time >> 32);
    uint32_t a = uint32_t(time >> 10) ^ ~lo;
    uint32_t b = ~hi ^ lo;
    // The hash takes the words' bytes in little-endian order whatever the machine's order is.
    uint8_t aBytes[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
    uint8_t bBytes[4] = {uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
    RandSeed(HashBytes(aBytes, sizeof(aBytes)), HashBytes(bBytes, sizeof(bBytes)));
}

static void MainApplyFocus(uint32_t focus) {
    s_focus = focus;
    SndSetAppActive(int32_t(focus));
    UiGetShell().UiSetFrameRateLimit(focus ? 0 : MAIN_FRAME_RATE_LIMIT);
}

static void MainSetFocus(uint32_t active) {
    // Only 0 or 1 is stored, so that a later focus event compares against a clean flag.
    uint32_t focus = active ? 1 : 0;
    if (s_focus != focus)
        MainApplyFocus(focus);
}

static void MainOnTick(const EvtHandlerHdr* hdr, const void* payload) {
    UiGetShell().UiSetFrameRateLimit(s_focus == 1 ? 0 : MAIN_FRAME_RATE_LIMIT);
}

static void MainOnActivateApp(const EvtHandlerHdr* hdr, const void* payload) {
    if (hdr->bytes < sizeof(uint32_t))
        return;   // no activation state to apply
    if (GrDeviceGetMode(nullptr) != 0)
        return;   // the device's own mode changes send activation events of their own
    uint32_t active;
    memcpy(&active, payload, sizeof(active));
    MainSetFocus(active);
}

static void MainOnFocusGained(const EvtHandlerHdr* hdr, const void* payload) {
    if (s_focus != 1)
        MainApplyFocus(1);
}

static void MainOnFocusLost(const EvtHandlerHdr* hdr, const void* payload) {
    if (s_focus != 0)
        MainApplyFocus(0);
}

// The preferences are saved first, while the UI that edits them still exists and the servers
// that keep the account's and the character's are still connected.
static void MainOnShutdownEvent(const EvtHandlerHdr* hdr, const void* payload) {
    PrefFlushAccount();
    PrefFlushLocal();
    // The agents and their views go while the frames they tell still exist: a character left
    // standing (the creation screen's, or one in the world) would otherwise tell frames that are
    // gone.
    AvShutdown();
    AgentClearAll(1);
    UiGetShell().UiDestroy();
    GcShutdown();
    CpsReleaseAll();
    ModelFlushUnused();
    SndShutdown();
}

// First match wins: the switches are listed from the most to the least restrictive.
static void MainChooseSoundOutput() {
    if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
        SndSetDevicePreference(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
        SndSetDevicePreference(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
        SndSetDevicePreference(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        SndSetVariable(SND_VAR_OUTPUT_ASIO, 1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
    } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        SndSetVariable(SND_VAR_OUTPUT_WINMM, 1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
    } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
        SndSetVariable(SND_VAR_FAST_BUFFERS, 1);
    }
}

void MainContextProc(const EvtHandlerHdr* hdr, const void* payload) {
    // The create event carries the record MainStartup handed to EventContextCreate.
    ASSERT(hdr->bytes >= sizeof(EventCreateHeader) + sizeof(MainLoginInfo));
    const auto* login = reinterpret_cast<const MainLoginInfo*>(
        static_cast<const uint8_t*>(payload) + sizeof(EventCreateHeader));

    EventRegisterHandler(EVENT_QUIT, MainOnShutdownEvent, 0);
    EventRegisterHandler(EVENT_ACTIVATE_APP, MainOnActivateApp, 0);
    EventRegisterHandler(EVENT_FOCUS_GAINED, MainOnFocusGained, 0);
    EventRegisterHandler(EVENT_FOCUS_LOST, MainOnFocusLost, 0);
    EventRegisterHandler(EVENT_TICK, MainOnTick, 0);
    EventSetFrameRateLimit(MAIN_FRAME_RATE_LIMIT);
    MainSeedRandom();
    TextSetSecurityBits(CONST_TEXT_STRINGS, ConstTextGetSecurityBits());

    MdlSetKeepUnused(1);
    if (EventContextIsPlayback())
        ModelDisableImpostors(1);

    int32_t territory = InstallGetTerritory();
    if (territory < 0 || territory > MAIN_TERRITORY_MAX)
        InstallSetTerritory(PrefGetValue(PREF_VALUE_TERRITORY));

    uint32_t updateOrRepair = ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR);
    if (!DownloadStart(!MainInstIsInstalledCopy(), ParamGetFlag(PARAM_FLAG_IMAGE), updateOrRepair,
                       0, ParamGetFlag(PARAM_FLAG_FQDN))) {
        MainEndStartup(DownloadFailed());   // else a new program took over, or "image" is done
        return;
    }

    // The catalogue of character pieces is read once, here; without it no character can be built.
    // A corrupt copy is already deleted, so the next start downloads it again.
    if (!CpsLoadData()) {
        Win32WriteErrorLine("Qv", "The character data file is missing or damaged");
        MainEndStartup(true);
        return;
    }
    if (!MainNetStart(FileCliGetPort())) {
        LogMsg(2, "The network layer could not start");
        Win32WriteErrorLine("Qv", "The network layer could not start");
        MainEndStartup(true);
        return;
    }

    // A failed UI start (no device, or the player declined the unsupported video card) was
    // already shown to the player, and the UI posted the quit. The download window belongs to
    // this thread: it closes here, as the shut-down on the entry thread cannot close it.
    HGrDevice device = nullptr;
    if (!UiGetShell().UiInitialize(&device, login)) {
        MainGetState().exitCode = 1;
        DownloadCloseDialog();
        return;
    }
    PrefApplyKeys();   // the frame tree the UI built remaps keys as the stored table says

    MainChooseSoundOutput();
    char16_t categoryPath[3];
    char16_t roomPath[3];
    BuildArchiveFilePath(MAIN_SOUND_CATEGORY_FILE_ID, categoryPath);
    BuildArchiveFilePath(MAIN_SOUND_ROOM_FILE_ID, roomPath);
    SndLoadCategories(categoryPath);
    SndLoadRooms(roomPath);
    SndInitialize(0);
    UiGetShell().UiCreateRoot();

    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        ModelForceHighLod(1);
        ModelDisableImpostors(1);
    }
    DownloadCloseDialog();
    // The download window's tracking period ends with the window. It had the archive commit only
    // when told; left so, every later change (a preference's delayed write among them) would
    // reach the archive's table only at the shut-down, and a killed client would lose it.
    DownloadTrackEnd();
}

bool MainNetStart(uint32_t port) {
    return GcGetScreens().GcInitialize(port);
}

void MainResetState() {
    MainGetState() = {};
    s_focus = 0;
}
