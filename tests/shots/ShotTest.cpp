// Screenshots of the client's first screens against the realm (ShotClient.h), each compared with a
// golden PNG beside this file; QV_UPDATE_GOLDEN=1 rewrites the goldens instead.
#include "tests/shots/ShotClient.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>

#include "base/os/win32/install/Install.h"
#include "platform/win32/Win32Imm.h"
#include "qv/param/Param.h"

namespace {

// Where the login screen shows its Options button, in pixels from the top left.
constexpr float SHOT_OPTIONS_X = 924;
constexpr float SHOT_OPTIONS_Y = 749;
// Where the options window, opened there, shows its close button.
constexpr float SHOT_OPTIONS_CLOSE_X = 726;
constexpr float SHOT_OPTIONS_CLOSE_Y = 153;
// The options window's Graphics tab.
constexpr float SHOT_OPTIONS_GRAPHICS_X = 411;
constexpr float SHOT_OPTIONS_GRAPHICS_Y = 224;
// Keyboard layouts: US English, and Japanese through the input method.
constexpr uintptr_t SHOT_LAYOUT_US = 0x04090409;
constexpr uintptr_t SHOT_LAYOUT_JAPANESE = 0xE0010411;
// How far a saved JPEG may stray from the frame it was taken of: the mean of every colour
// channel's difference.
constexpr double SHOT_JPEG_MEAN_DIFFERENCE = 3.0;

std::vector<uint8_t> ShotReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ShotJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// A JPEG file decoded to RGBA; empty when the decoder refuses it.
TestImage ShotDecodeJpeg(const fs::path& file) {
    const std::vector<uint8_t> bytes = ShotReadFile(file);
    TestImage image;
    if (bytes.empty())
        return image;
    jpeg_decompress_struct info;
    ShotJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr common) {
        longjmp(reinterpret_cast<ShotJpegError*>(common->err)->jump, 1);
    };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image.width = info.output_width;
    image.height = info.output_height;
    image.rgba.resize(size_t(image.width) * image.height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rgba.data() + size_t(info.output_scanline) * image.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

uint32_t ShotLe(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

// An uncompressed 24-bit bitmap file to RGBA; empty when it is anything else.
TestImage ShotDecodeBmp(const fs::path& file, uint32_t* bitsPerPixel) {
    const std::vector<uint8_t> bytes = ShotReadFile(file);
    constexpr size_t headerBytes = 54;
    *bitsPerPixel = 0;
    if (bytes.size() < headerBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    *bitsPerPixel = ShotLe(bytes, 28, 2);
    const uint32_t offset = ShotLe(bytes, 10, 4);
    const uint32_t width = ShotLe(bytes, 18, 4);
    const int32_t height = int32_t(ShotLe(bytes, 22, 4));
    const uint32_t rows = uint32_t(height < 0 ? -height : height);
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (*bitsPerPixel != 24 || ShotLe(bytes, 30, 4) != 0 || width > TEST_IMAGE_MAX_SIDE ||
        rows > TEST_IMAGE_MAX_SIDE || offset > bytes.size() ||
        bytes.size() - offset < stride * rows)
        return {};
    TestImage image;
    image.width = width;
    image.height = rows;
    image.rgba.resize(size_t(width) * rows * 4);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = bytes.data() + offset + stride * (height < 0 ? y : rows - 1 - y);
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* out = &image.rgba[(size_t(y) * width + x) * 4];
            out[0] = row[x * 3 + 2];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3];
            out[3] = 0xff;
        }
    }
    return image;
}

// The mean difference of the colour channels (alpha left out) of two images of one size.
double ShotMeanDifference(const TestImage& a, const TestImage& b) {
    uint64_t sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3)
            sum += uint64_t(std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return double(sum) / double(a.rgba.size() / 4 * 3);
}

// The input method manager over the display's text editing from the start, with a US layout
// until a test switches: the client's window takes its context as it opens.
const bool s_inputMethod = [] {
    Win32ImmRegister();
    Win32SetKeyboardLayoutId(SHOT_LAYOUT_US);
    return true;
}();

// The download indicator shows and begins its display while bytes arrive, which they do in real
// time: the goldens see it quiet, so that nothing it starts depends on the machine's speed.
const bool s_quietIndicator = [] {
    static DnStatSource quiet = DnStatGetSource();
    quiet.hasPending = [] { return false; };
    quiet.getBytes = [](uint32_t* bytes) { *bytes = 0; };
    DnStatSetSource(&quiet);
    return true;
}();

// The scene behind the login screen and character select moves with the clock (its stars, the
// light on its stones). The cases that draw it share one client when they run in one process, each
// starting where the one before ended; CTest runs each alone. So that a case sees the same scene
// either way, it begins at a set frame counted from the login screen's first: at or after the frame
// the cases before it end at in one process.
constexpr uint32_t SHOT_LOGIN_OPTIONS_BEGIN = 150;      // the login screen settled
constexpr uint32_t SHOT_LOGIN_COMPOSING_BEGIN = 600;    // the options' two pages and a screenshot
constexpr uint32_t SHOT_CHARACTER_SELECT_BEGIN = 900;   // the composition, settled and given up

uint32_t s_loginFrame = 0;   // the first frame of the login screen; 0 until a case has seen it

// Steps to `frames` after the login screen's first frame, which the first call takes as the
// current one.
void ShotBeginAt(CShotClient& client, uint32_t frames) {
    if (!s_loginFrame)
        s_loginFrame = client.Frame();
    const uint32_t begin = s_loginFrame + frames;
    EXPECT_LE(client.Frame(), begin) << "the cases before this one ended past its beginning";
    client.StepUntil([&] { return client.Frame() >= begin; });
}

// The first screen a player sees: the login screen.
TEST_F(ShotTest, Login) {
    EWait wait = Client().WaitForState(UI_STATE_PREGAME_LOGIN);
    const std::string shown =
        StateText(wait, UI_STATE_PREGAME_LOGIN) + " at frame " + std::to_string(Client().Frame());
    ASSERT_EQ(wait, EWait::REACHED) << shown << "; the UI shows state " << Client().State();
    ShotBeginAt(Client(), 0);
    Client().Settle();
    ExpectGolden("login", Client().Screen(), shown);
}

// The Options button opens the options window on its general page; the two pages of the game
// are there, disabled. Its Graphics tab shows the display's page.
TEST_F(ShotTest, LoginOptions) {
    EWait wait = Client().WaitForState(UI_STATE_PREGAME_LOGIN);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_PREGAME_LOGIN) << "; the UI shows state " << Client().State();
    ShotBeginAt(Client(), SHOT_LOGIN_OPTIONS_BEGIN);
    Client().Click(SHOT_OPTIONS_X, SHOT_OPTIONS_Y);
    Client().Settle();
    ExpectGolden("login-options", Client().Screen(),
                 "the options window at frame " + std::to_string(Client().Frame()));
    // The graphics page: the quality slider runs between its "Low" and "High".
    Client().Click(SHOT_OPTIONS_GRAPHICS_X, SHOT_OPTIONS_GRAPHICS_Y);
    Client().Settle();
    ExpectGolden("login-options-graphics", Client().Screen(),
                 "the options' graphics page at frame " + std::to_string(Client().Frame()));
    // Closed with its close button: the next test types into the login form (its golden shows
    // no window).
    Client().Click(SHOT_OPTIONS_CLOSE_X, SHOT_OPTIONS_CLOSE_Y);
    const uint32_t closedAt = Client().Frame() + 10;
    Client().StepUntil([&] { return Client().Frame() >= closedAt; });
}

// Print Screen saves the next frame drawn under the user data folder: a JPEG that decodes to
// that frame, and with "bmp" a 24-bit bitmap of it, pixel for pixel, under the same number.
TEST_F(ShotTest, PrintScreen) {
    EWait wait = Client().WaitForState(UI_STATE_PREGAME_LOGIN);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_PREGAME_LOGIN) << "; the UI shows state " << Client().State();
    fs::path screens;
    Client().InContext([&] {
        char16_t folder[WIN32_MAX_PATH];
        InstallGetUserDataPath(folder, WIN32_MAX_PATH);
        std::string posix;
        if (Win32PathToPosix(folder, &posix))
            screens = fs::path(posix) / "Screens";
    });
    ASSERT_FALSE(screens.empty()) << "no user data folder";
    // Each frame is read back while the key is handled: the last one is the frame the shot saw.
    const auto shoot = [&](const fs::path& file) {
        s_seen.capture = true;
        Client().Press(KEY_PRINT_SCREEN);
        const bool written = Client().StepUntil([&] { return fs::exists(file); });
        s_seen.capture = false;
        return written;
    };

    const fs::path jpeg = screens / "qv001.jpg";
    ASSERT_TRUE(shoot(jpeg)) << jpeg << " was not written";
    const TestImage decoded = ShotDecodeJpeg(jpeg);
    ASSERT_EQ(decoded.width, SHOT_WIDTH) << jpeg << " does not decode to the screen's size";
    ASSERT_EQ(decoded.height, SHOT_HEIGHT);
    ASSERT_EQ(Client().Screen().width, SHOT_WIDTH) << "no frame could be read back";
    EXPECT_LE(ShotMeanDifference(decoded, Client().Screen()), SHOT_JPEG_MEAN_DIFFERENCE);

    // The bitmap takes the lowest free number: the JPEG goes first.
    fs::remove(jpeg);
    Client().InContext([] { ParamSetFlag(PARAM_FLAG_BMP, 1); });
    const fs::path bmp = screens / "qv001.bmp";
    const bool written = shoot(bmp);
    Client().InContext([] { ParamSetFlag(PARAM_FLAG_BMP, 0); });
    ASSERT_TRUE(written) << bmp << " was not written";
    EXPECT_FALSE(fs::exists(jpeg));
    uint32_t bitsPerPixel = 0;
    const TestImage bitmap = ShotDecodeBmp(bmp, &bitsPerPixel);
    EXPECT_EQ(bitsPerPixel, 24u);
    ASSERT_EQ(bitmap.width, SHOT_WIDTH) << bmp << " is no 24-bit bitmap of the screen";
    ASSERT_EQ(bitmap.height, SHOT_HEIGHT);
    const TestImageDifference difference = TestImageCompare(bitmap, Client().Screen(), nullptr);
    EXPECT_TRUE(bitmap.rgba == Client().Screen().rgba)
        << difference.differing << " pixels differ beyond rounding, the first at "
        << difference.firstX << ", " << difference.firstY << ", by up to " << difference.largest;
}

// The desktop's input method composes in the account field: the composition stands in the field,
// its converting part marked. Given up, it leaves the field empty for the next test.
TEST_F(ShotTest, LoginComposing) {
    ASSERT_EQ(Client().WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED)
        << "the UI shows state " << Client().State();
    ShotBeginAt(Client(), SHOT_LOGIN_COMPOSING_BEGIN);
    Client().InContext([] { Win32SetKeyboardLayoutId(SHOT_LAYOUT_JAPANESE); });
    Client().InContext([] { Win32ImmComposition(u"にほんご", 2, 2); });
    Client().Settle();
    ExpectGolden("login-ime", Client().Screen(),
                 "the composition at frame " + std::to_string(Client().Frame()));
    Client().InContext([] {
        Win32ImmComposition(u"", 0, 0);
        Win32SetKeyboardLayoutId(SHOT_LAYOUT_US);
    });
    const uint32_t endedAt = Client().Frame() + 10;
    Client().StepUntil([&] { return Client().Frame() >= endedAt; });
}

// Character select after a login with the realm's account, typed as a player would: first the
// login form with what was typed in it, then the screen after the login.
TEST_F(ShotTest, CharacterSelect) {
    ASSERT_EQ(Client().WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED)
        << "the UI shows state " << Client().State();
    ShotBeginAt(Client(), SHOT_CHARACTER_SELECT_BEGIN);
    Client().Type(REALM_ACCOUNT_NAME);
    Client().Press(KEY_TAB);
    Client().Type(REALM_ACCOUNT_PASSWORD);
    Client().Settle();
    ExpectGolden("login-typed", Client().Screen(),
                 "UI state 1 at frame " + std::to_string(Client().Frame()));
    Client().Press(KEY_ENTER);
    EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_SELECT);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_PREGAME_CHAR_SELECT) << "; the UI shows state "
        << Client().State() << " after " << Narrow(REALM_ACCOUNT_NAME) << " logged in";
    Client().Settle();
    ExpectGolden("charselect", Client().Screen(),
                 "UI state 2 at frame " + std::to_string(Client().Frame()));
}

// The second character's card chosen with the mouse: the info panel names the character.
TEST_F(ShotTest, CharacterChosen) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
    Client().Click(SHOT_SECOND_CARD_X, SHOT_SECOND_CARD_Y);
    Client().Settle();
    ExpectGolden("charselect-chosen", Client().Screen(),
                 "UI state 2 at frame " + std::to_string(Client().Frame()));
}

// The loading screen entering the realm's map, its progress scripted: 40 %, downloading 512 KB
// at 100 KB/s with 3 files left, the game server known. It stays up: this test comes last.
// The player waited at character select until the start-up downloads, which hold the screen's
// bottom band, had come: a loading screen opened before then keeps the band's grey stand-in
// through its settling, so the picture would depend on how far those downloads got in real time.
TEST_F(ShotTest, Loading) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(false));
    Client().Settle();
    static const DnStatSource s_tracker = {
        [] {},
        [] {},
        [] { return false; },
        [](uint32_t* bytes) { *bytes = 512 * 1024; },
        [](uint32_t* counter, uint32_t* percent, uint32_t* value, uint32_t* state, uint32_t* bytes,
           uint32_t* rate, int32_t* filesLeft) {
            *counter = 0x5107;
            if (percent)
                *percent = 40;
            if (value)
                *value = 40 * 4096 / 100;
            *state = 2;
            *bytes = 512 * 1024;
            *rate = 100 * 1024;
            *filesLeft = 3;
        },
        [](uint32_t, uint32_t) {},
        [] {},
        [](uint32_t* latest, uint32_t* average) { *latest = *average = 0; },
        [](ExeAddr* out) {
            *out = {};
            (void)ExeAddrParse(out, u"127.0.0.1:6114", 0);
        },
    };
    DnStatSetSource(&s_tracker);
    s_inContext = [] {
        MissionEnterBegin begin = {REALM_MAP_ID, 0, 1};
        FrameMsgBroadcast(UI_MSG_MISSION_ENTER_BEGIN, &begin, nullptr);
    };
    EWait wait = Client().WaitForState(UI_STATE_LOADING);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_LOADING) << "; the UI shows state " << Client().State();
    Client().Settle();
    ExpectGolden("loading", Client().Screen(),
                 "UI state " + std::to_string(UI_STATE_LOADING) + " at frame " +
                     std::to_string(Client().Frame()));
}

}   // namespace

namespace {

// The replay runs in two child processes of this program, each with a client and a scratch
// folder of its own: the first records the login screen with the account typed, the second replays
// that recording. Both run with the realm's logins and games stopped, so that the login screen
// reads the same refused connection in both: the news it builds from the account server's answer
// asks for its string file in the creation event only when that answer is already known, and the
// download's number is the mark the replay waits for. The file server stays up in both: a
// replayed download mark waits for the same download in the replay.
constexpr char SHOT_REPLAY_ROLE[] = "QV_SHOT_REPLAY";
constexpr char SHOT_REPLAY_FOLDER[] = "QV_SHOT_REPLAY_FOLDER";
constexpr char SHOT_REPLAY_RECORDING[] = "login.rtve";
constexpr char SHOT_REPLAY_FRAMES[] = "frames.txt";
// How the frames the recording run drew are read back: as a replay captures them.
constexpr uint32_t SHOT_REPLAY_WIDTH = 640;
constexpr uint32_t SHOT_REPLAY_HEIGHT = 480;
// Frames recorded after the login screen's files came, and after the account was typed.
constexpr uint32_t SHOT_REPLAY_TAIL_FRAMES = 30;
constexpr auto SHOT_REPLAY_LIMIT = std::chrono::seconds(120);

// Counts the replay's render mismatches (event 7) while it runs.
uint32_t s_replayMismatches = 0;

// A picture's colours as one number (FNV-1a over the RGB bytes).
uint64_t ShotReplayHash(const TestImage& image) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < image.rgba.size(); ++i)
        if (i % 4 != 3)
            hash = (hash ^ image.rgba[i]) * 0x100000001b3ull;
    return hash;
}

void ShotReplaySteps(uint32_t frames) {
    CShotClient& client = CShotClient::Get();
    const uint32_t end = client.Frame() + frames;
    client.StepUntil([&] { return client.Frame() >= end; });
}

// The recording run: every frame drawn and read back as a replay captures it.
void ShotReplayRecord(const fs::path& folder) {
    setenv("QV_EVENT_RECORD", (folder / SHOT_REPLAY_RECORDING).c_str(), 1);
    setenv("QV_SHOT_NO_ACCOUNTS", "1", 1);
    std::vector<uint64_t> frames;
    s_seen.capture = true;
    s_seen.ready = [&frames] {
        std::vector<uint32_t> argb(size_t(SHOT_REPLAY_WIDTH) * SHOT_REPLAY_HEIGHT);
        if (GrDeviceCaptureFrame(EventGrGetDevice(), GR_FORMAT_ARGB_8888,
                                 {SHOT_REPLAY_WIDTH, SHOT_REPLAY_HEIGHT}, argb.data()))
            frames.push_back(ShotReplayHash(
                TestImageFromXrgb(argb.data(), SHOT_REPLAY_WIDTH, SHOT_REPLAY_HEIGHT)));
        return true;
    };
    // The replay's screen, chosen as the replay chooses it.
    s_shotUi.afterInitialize = [](HGrDevice device) {
        GrDeviceSetModeMetric(device, 1, GR_METRIC_WIDTH, SHOT_REPLAY_WIDTH);
        GrDeviceSetModeMetric(device, 1, GR_METRIC_HEIGHT, SHOT_REPLAY_HEIGHT);
        GrDeviceSetMode(device, 1);
    };
    CShotClient& client = CShotClient::Get();
    ASSERT_EQ(client.Start(), "");
    ASSERT_EQ(client.WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED);
    ASSERT_TRUE(client.StepUntil(FilesArrived));
    ShotReplaySteps(SHOT_REPLAY_TAIL_FRAMES);
    client.Type(REALM_ACCOUNT_NAME);
    client.Press(KEY_TAB);
    client.Type(REALM_ACCOUNT_PASSWORD);
    ShotReplaySteps(SHOT_REPLAY_TAIL_FRAMES);
    // The recording is written as the context ends.
    ASSERT_TRUE(client.Quit());
    s_seen.ready = nullptr;
    std::ofstream out(folder / SHOT_REPLAY_FRAMES);
    for (uint64_t frame : frames)
        out << frame << "\n";
}

// The replay, with a "Capture" folder beside the program: left to end by itself once the
// recording is exhausted, its captures are the recording run's frames.
void ShotReplayPlay(const fs::path& folder) {
    setenv("QV_EVENT_PLAYBACK", (folder / SHOT_REPLAY_RECORDING).c_str(), 1);
    setenv("QV_SHOT_NO_ACCOUNTS", "1", 1);
    bool registered = false;
    s_seen.capture = true;
    s_seen.ready = [&registered] {
        // The first render's result is compared after its handlers ran.
        if (!registered)
            EventRegisterHandler(
                EVENT_RENDER_MISMATCH,
                [](const EvtHandlerHdr*, const void*) { ++s_replayMismatches; }, 0);
        registered = true;
        return true;
    };
    CShotClient& client = CShotClient::Get();
    ASSERT_EQ(client.Start(), "");
    const fs::path captures = client.Folder() / "Capture";
    fs::create_directories(captures);
    const auto limit = std::chrono::steady_clock::now() + SHOT_REPLAY_LIMIT;
    while (client.Running() && std::chrono::steady_clock::now() < limit)
        client.Step();
    EXPECT_FALSE(client.Running()) << "the replay did not end with its recording";
    EXPECT_TRUE(registered) << "the replay rendered nothing";
    EXPECT_EQ(s_replayMismatches, 0u) << "replayed frames rendered other results than recorded";
    s_seen.ready = nullptr;

    std::vector<uint64_t> recorded;
    std::ifstream in(folder / SHOT_REPLAY_FRAMES);
    for (uint64_t frame; in >> frame;)
        recorded.push_back(frame);
    std::vector<uint64_t> captured;
    for (uint32_t i = 0;; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "%08u.bmp", i);
        const fs::path file = captures / name;
        if (!fs::exists(file))
            break;
        uint32_t bitsPerPixel = 0;
        captured.push_back(ShotReplayHash(ShotDecodeBmp(file, &bitsPerPixel)));
    }
    EXPECT_FALSE(recorded.empty()) << "the recording run drew nothing";
    ASSERT_EQ(captured.size(), recorded.size()) << "the replay captured another number of frames";
    for (size_t i = 0; i < captured.size(); ++i)
        EXPECT_EQ(captured[i], recorded[i]) << "captured frame " << i << " differs";
}

// Runs this program's replay test in a child process in the role; whether it passed.
bool ShotReplayChild(const char* role, const fs::path& folder) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = std::string("env ") + SHOT_REPLAY_ROLE + "=" + role + " " +
                                SHOT_REPLAY_FOLDER + "='" + folder.string() + "' '" + self +
                                "' --gtest_filter=ShotReplay.LoginTyped";
    return std::system(command.c_str()) == 0;
}

}   // namespace

// A recorded headless run of the login screen, the account typed, replays with the realm's
// logins and games stopped: every frame it captures is the frame the recording run drew, no
// replayed frame renders other results than recorded, and the replay ends when its recording is
// exhausted.
TEST(ShotReplay, LoginTyped) {
    if (const char* role = getenv(SHOT_REPLAY_ROLE); role && *role) {
        const fs::path folder = getenv(SHOT_REPLAY_FOLDER);
        if (std::string(role) == "record")
            ShotReplayRecord(folder);
        else
            ShotReplayPlay(folder);
        return;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("qv-shot-replay-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    EXPECT_TRUE(ShotReplayChild("record", folder)) << "the recording run failed";
    EXPECT_TRUE(fs::exists(folder / SHOT_REPLAY_RECORDING)) << "no recording was written";
    EXPECT_TRUE(ShotReplayChild("play", folder)) << "the replay failed";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
