// bench/ui/HudBench.cpp: the game view's HUD at 1024 x 768 on the software device with 8 worker
// threads, drawn by the render cycle with the realm's art: the chat window open on 512 lines, a
// hint, the map's label, the mission clock, the experience bar and two progress bars, the damage
// monitor with four entries, and the start menu open above its bar. Beside it, in the same run,
// the software device's own UI scene (2,000 blended quads) at 8 threads: the yardstick. Frames
// per second come out as items per second, with the processor time of the whole process a frame
// (cpu_ms).
//
// Second, lines into a full chat log: the log, closed, takes 512 lines and a few more, then
// 10,000 more an iteration, each into its oldest frame; the time per line and the blocks the
// memory front end hands out for each (allocs_per_line; the goal is 0; the chat filter's look at
// the user's word file, once a second, opens a file and counts too). Texts decode at once
// through a table of the bench's own that allocates nothing, so that what is counted is the
// log's and the frame system's; the text system's own decode is not in it. Run a Release build.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/TestHeapCount.h"
#include "bench/BenchScratch.h"
#include "bench/soft9/Soft9Scenes.h"
#include "engine/event/EventInt.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/FrameTextInt.h"
#include "engine/text/Text.h"
#include "qv/chat/Ct.h"
#include "qv/chat/CtInt.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/chat/GmChatInt.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/tests/GmStartFake.h"
#include "qv/ui/game/tests/GmViewFake.h"
#include "tools/ini/IniWriter.h"
#include "tools/strings/StringGen.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t HUD_THREADS = 8;
constexpr uint32_t LOG_EXTRA_LINES = 10000;
constexpr uint32_t LOG_WARM_LINES = 16;
// Frames before the measured ones, 16 ms each: every fade-in has ended and the label shows both
// its lines. The measured frames are 1 ms apart, so that nothing times out while they run.
constexpr uint32_t HUD_WARM_FRAMES = 300;
constexpr uint32_t HUD_FRAME_MS = 1;

// ---- Texts ----

// Coded strings decode at once to the texts mapped here (else to the coded string itself), found
// by a hash of their words: a decode allocates nothing.
uint64_t CodedHash(const char16_t* coded) {
    const uint32_t words = TextCodedWords(coded);
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < words; ++i)
        hash = (hash ^ coded[i]) * 1099511628211ull;
    return hash;
}

std::unordered_map<uint64_t, std::u16string>& Texts() {
    static std::unordered_map<uint64_t, std::u16string> s_texts;
    return s_texts;
}

void MapText(const std::u16string& coded, std::u16string text) {
    Texts()[CodedHash(coded.c_str())] = std::move(text);
}

std::u16string Literal(const char16_t* text) {
    std::u16string coded = TextEncodeParams(8, TEXT_PARAM_STR_FIRST, text, 0);
    MapText(coded, text);
    return coded;
}

void BenchDecode(const char16_t* coded, FFrameTextResult result, uintptr_t param) {
    const auto found = Texts().find(CodedHash(coded));
    result(param, found == Texts().end() ? coded : found->second.c_str());
}

const FrameTextDecoder s_benchDecoder = {BenchDecode, [](FFrameTextResult, uintptr_t) {}};

// Chat lines as the string files word a player's line: the sender as anchor 1, then the quoted
// text.
constexpr const char16_t* LINE_NAMES[4] = {u"Aria Stoneward", u"Bren Hollow", u"Cael Dunmore",
                                           u"Dara Quill"};
constexpr const char16_t* LINE_TEXTS[8] = {
    u"anyone up for the shrine run?",
    u"need two more for the gate, meet at the plateau",
    u"lol",
    u"thanks for the heal!",
    u"selling a dyed tunic, whisper me with offers before the round starts",
    u"wait for the clock",
    u"gg everyone",
    u"is the vendor by the lantern still open tonight or did they close it for the event?",
};
constexpr uint32_t LINE_KINDS = 32;

std::vector<std::u16string> MakeLines() {
    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < LINE_KINDS; ++i) {
        const char16_t* name = LINE_NAMES[i % 4];
        const char16_t* text = LINE_TEXTS[i % 8];
        std::u16string coded =
            TextEncodeParams(1643, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_STR_FIRST + 1, text, 0);
        MapText(coded, std::u16string(u"<a=1>") + name + u"</a>: <quote>" + text);
        lines.push_back(std::move(coded));
    }
    return lines;
}

// The view under the HUD clears the screen before the frames draw, as the world view would.
HGrDevice s_device = nullptr;

uint32_t ClearingViewProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_RENDER_UPDATE) {
        GrDeviceClear(s_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF304050);
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

class CHudBench : public UiArtSoftTest {
public:
    // False, with the failure printed, when the HUD could not be made.
    bool Open() {
        m_propFlags = PROP_CREATE_INTERACTIVE;   // the chat and mission clients' slots
        SetUp();
        return !HasFatalFailure();
    }
    void Close() { TearDown(); }

    // The chat window with its log, open (every line shows) or closed (recent lines show).
    void MakeChat(bool open) {
        m_chat = FrameCreate(m_view, 0, 12, GmChatProc, nullptr, u"Chat");
        const Vector2 pos = {8, 40}, size = {420, 300};
        FrameSetRect(m_chat, &pos, &size);
        FrameMsgSend(m_chat, open ? GM_CHAT_MSG_OPEN : GM_CHAT_MSG_CLOSE, nullptr, nullptr);
    }
    // A line on the all channel, as the chat client hands one on.
    static void Say(const std::u16string& coded) {
        FrameBroadcastSend<UI_MSG_CHAR_CHAT_TEXT>({3, coded.c_str()});
    }

    // Every HUD frame of the bench, the chat holding 512 lines.
    void MakeHud(const std::vector<std::u16string>& lines) {
        MakeChat(true);
        for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
            Say(lines[i % lines.size()]);

        // A hint that stays for a minute.
        const FrameId hints =
            FrameCreate(m_view, 0, 95, UiFrameQueueProc, FrameMsgWord(2), u"Hint");
        const Vector2 hintPos = {262, 560}, hintSize = {500, 60};
        FrameSetRect(hints, &hintPos, &hintSize);
        const std::u16string hint =
            Literal(u"Press the start menu button to find your friends and missions.");
        UiMsgHint record = {7, hint.c_str(), 0, 60000, 0};
        UiFrameQueueEntry entry = {0, 1, HintProc, &record};
        FrameMsgSend(hints, UI_FRAME_QUEUE_MSG_ADD, &entry, nullptr);

        // The map's label, held for a minute.
        const std::u16string main = Literal(u"Realm Plateau"), sub = Literal(u"Outpost");
        LabelRequest label = {main.c_str(), sub.c_str(), 1, 60, 0xFFFFFFFF};
        LabelShow(m_view, 0, label);

        // The mission clock counting down ten minutes, and two progress bars.
        const FrameId status = FrameCreate(m_view, 0, 90, MissionStatusProc, nullptr, nullptr);
        const Vector2 statusPos = {764, 600}, statusSize = {250, 120};
        FrameSetRect(status, &statusPos, &statusSize);
        MissionClockCreate(Literal(u"Round").c_str(), 0, 0, 600000);
        const FrameId bars = FrameCreate(m_view, 0, 91, MissionProgressProc, nullptr, nullptr);
        const Vector2 barsPos = {764, 480}, barsSize = {250, 100};
        FrameSetRect(bars, &barsPos, &barsSize);
        const std::u16string shrine = Literal(u"Shrine"), gate = Literal(u"Gate");
        MissionProgressCreate(0, shrine.c_str(), nullptr, 0, 0, 0.5f, 0xFF40C040, 0xFFE0D0A0);
        MissionProgressCreate(1, gate.c_str(), nullptr, 0, 0, 0.8f, 0xFFC04040, 0xFFFFFFFF);

        // The experience bar, a third of the step.
        const FrameId level = FrameCreate(m_view, 0, 79, LevelProgressProc, nullptr, nullptr);
        const Vector2 levelPos = {262, 8}, levelSize = {500, 16};
        FrameSetRect(level, &levelPos, &levelSize);

        // The damage monitor; its entries come after the warm frames (they fade after 4.75 s).
        m_monitor = FrameCreate(m_view, 0, 14, GmDamageMonitorProc, nullptr, nullptr);
        const Vector2 monitorPos = {440, 40}, monitorSize = {300, 200};
        FrameSetRect(m_monitor, &monitorPos, &monitorSize);

        // The start menu open above its bar in the lower right.
        const FrameId bar = FrameCreate(m_view, 0x20, 110, StartMenuBarProc, nullptr, nullptr);
        const Vector2 barPos = {930, 4}, barSize = {84, 21};
        FrameSetRect(bar, &barPos, &barSize);
        FrameLayoutUpdate();
        StartMenuBarToggle(bar);
    }

    // Four skills' hits, the first three twice.
    static void Hit() {
        for (uint32_t skill : {1u, 2u, 3u, 4u, 1u, 2u, 3u})
            FrameBroadcastSend<AV_MSG_DAMAGE>({12 + skill, skill});
    }

    static void Frame(uint32_t ms) { Step(ms); }

    // Whether the last frame shows the HUD: a few hundred colours over the clear colour.
    bool Drawn() {
        std::vector<uint32_t> pixels(size_t(kScreenW) * kScreenH);
        GrDeviceFlush(m_device);
        if (GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, {kScreenW, kScreenH},
                                 pixels.data()) != 1)
            return false;
        std::unordered_map<uint32_t, uint32_t> colours;
        for (uint32_t pixel : pixels)
            ++colours[pixel & 0xFFFFFF];
        return colours.size() > 256;
    }

protected:
    void SetUp() override {
        FrameSoftTest::SetUp();
        if (HasFatalFailure())
            return;
        // The layouts of the shell's form file, the chat window's among them, read from the disk
        // before the file double serves the art.
        const std::filesystem::path forms = BenchScratchFolder() / "forms.ini";
        const std::vector<uint8_t> content = IniFormsFile();
        std::ofstream(forms, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        FrameLoadForms(TestWinPath(forms).c_str());
        ServeRealmArt();
        s_device = m_device;
        FrameTextSetDecoder(&s_benchDecoder);
        m_event = new EventContext;   // the chat registers its event handlers
        PropSet(PROP_SLOT_EVENT, m_event);
        m_world.Install();   // the map, the HUD's and the chat's worlds, the preferences
        PrefSetChatFilterLevel(0);
        GcAuthMsgInitialize();   // skill icons and the chat depend on the account's territory
        CtFilterTestReset();
        CtChatTestReset();
        CtChatEditTestReset();
        CtChatLogStart();
        m_script.Install();
        m_mission = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_mission);
        UiIconInitOverlays();
        UseBuiltInFontAtCell();
        for (uint32_t style : {7u, 8u, 9u, 10u, 11u})
            FrameTextStyleRegister(style, 0, 0, style == 10 ? 0xFFFFE080 : 0xFFFFFFFF, nullptr);
        for (const StringGenText& text : StringGenLanguageTexts(0))
            if (!text.key)
                MapText(TextEncode(text.id), text.text);
        const char16_t* skills[4] = {u"Mending Word", u"Fiery Blade", u"Stone Skin", u"Gale"};
        for (uint32_t skill = 1; skill <= 4; ++skill)
            MapText(TextEncode(ConstSkillGetData(skill)->nameTextId), skills[skill - 1]);
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        m_view = FrameCreate(FRAME_ID_ROOT, FRAME_STYLE_FILL_PARENT, 6, ClearingViewProc, nullptr,
                             nullptr);
        FrameMsgRegister(m_view, FRAME_MSG_RENDER_UPDATE);
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        UiIconShutdown();
        PropSet(PROP_SLOT_MISSION, nullptr);
        if (m_mission)
            MissionCliContextDestroy(m_mission);
        m_script.Remove();
        CtChatEditTestReset();
        CtChatTestReset();
        CtFilterTestReset();
        GcAuthMsgShutdown();
        PrefTestReset();
        if (m_event) {
            PropSet(PROP_SLOT_EVENT, nullptr);
            EvtDispatchDestroy(&m_event->handlers);
            EvtTimerDestroy(&m_event->timers);
            delete m_event;
        }
        UiArtSoftTest::TearDown();
        FrameTextSetDecoder(nullptr);
        s_device = nullptr;
        Texts().clear();
    }

private:
    void TestBody() override {}

    GmViewFake m_world;
    EventContext* m_event = nullptr;
    void* m_mission = nullptr;
    CStartScript m_script;
    FrameId m_view = 0;
    FrameId m_chat = 0;
    FrameId m_monitor = 0;
};

void HudFrame(benchmark::State& state) {
    Soft9SetThreadCount(HUD_THREADS);
    Soft9SetTileMemo(false);   // drawn in full, as the yardstick is
    {
        CHudBench hud;
        if (!hud.Open()) {
            state.SkipWithError("the HUD could not be made");
        } else {
            hud.MakeHud(MakeLines());
            for (uint32_t frame = 0; frame < HUD_WARM_FRAMES; ++frame)
                hud.Frame(16);
            CHudBench::Hit();
            for (uint32_t frame = 0; frame < 20; ++frame)
                hud.Frame(16);
            if (!hud.Drawn()) {
                state.SkipWithError("the software device did not draw the HUD");
                hud.Close();
                return;
            }
            const double start = ProcessSeconds();
            for (auto _ : state)
                hud.Frame(HUD_FRAME_MS);
            ReportProcessor(state, start);
        }
        hud.Close();
    }
    Soft9SetTileMemo(true);
    Soft9SetThreadCount(0);
}
// Each run stays within a few seconds of the HUD's clock: nothing fades out while it runs.
BENCHMARK(HudFrame)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the software device's own UI scene at the same thread count.
void Soft9Ui(benchmark::State& state) {
    Soft9Scene(state, [](CSoft9Scene& scene) { scene.DrawUi(); });
}
BENCHMARK(Soft9Ui)->Arg(HUD_THREADS)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines into a full log: the first 512 fill it, then each line takes the oldest frame.
void ChatLogLines(benchmark::State& state) {
    CHudBench hud;
    if (!hud.Open()) {
        state.SkipWithError("the chat could not be made");
        hud.Close();
        return;
    }
    const std::vector<std::u16string> lines = MakeLines();
    hud.MakeChat(false);
    uint32_t next = 0;
    // The log fills, and the first lines after it give the frame system's spare lists their
    // storage, once.
    for (uint32_t i = 0; i < CHAT_LOG_SIZE + LOG_WARM_LINES; ++i) {
        CHudBench::Say(lines[next++ % LINE_KINDS]);
        TextRecycleBuffers();
    }
    uint64_t allocations = 0;
    {
        CTestHeapCounter heap;
        for (auto _ : state) {
            for (uint32_t i = 0; i < LOG_EXTRA_LINES; ++i) {
                CHudBench::Say(lines[next++ % LINE_KINDS]);
                TextRecycleBuffers();   // as each frame does
            }
        }
        allocations = heap.Count();
    }
    const double added = double(state.iterations()) * LOG_EXTRA_LINES;
    state.counters["allocs_per_line"] = double(allocations) / added;
    state.counters["per_line"] =
        benchmark::Counter(added, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(added));
    hud.Close();
}
BENCHMARK(ChatLogLines)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv) {
    return BenchRunInScratchFolder(argc, argv, "hud-bench");
}
