/*
 * Drives the cinematic client from outside, with native message records and frame updates, and
 * checks what it asks of the world around it. The fakes for frame, server, map, views, sounds,
 * post-processing and downloads write their calls into the static lists of one double, which the
 * tests compare as text or words. A typical test assembles a script, loads it in chunks, begins
 * it, plays a track and then advances time with Update. The lists are shared by all tests, so
 * SetUp empties them, and many tests clear them again after Play to drop the calls of the
 * beginning. The reader, the death test, the real view calls and the statement table are also
 * tested directly.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "engine/text/Text.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/tests/MsgDispatchTesting.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliInt.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/map/tests/support/MapFake.h"
#include "engine/services/tests/support/PostProcFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "tools/cine/CineAsm.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr float CINE_PI = std::numbers::pi_v<float>;

// Does not reduce the angle as CineDegreesToRadians does, so expected values are either written in
// range or passed through CineReduceAngle.
float Deg(float degrees) {
    return degrees * CINE_PI / 180.0f;
}

// One recorded broadcast. Floats in the payload are kept as bit patterns and need a bit_cast
// before they are compared as numbers.
struct Broadcast {
    uint32_t msgId;
    std::vector<uint32_t> words;   // the payload's words, or the value passed in its place
};

// The world the client sees: every call is recorded as text, broadcasts with their payloads.
struct CWorldDouble {
    // Static, so that the fakes and the tests reach the same state without holding references to
    // each other. What a test changes here lasts into the next one unless SetUp resets it.
    static inline std::vector<std::string> calls;
    static inline std::vector<Broadcast> broadcasts;
    static inline std::vector<std::vector<uint32_t>> sent;
    static inline bool answerCamera = true;
    static inline Vector3 eye = {400, 0, -300}, target = {0, 0, 0};
    static inline uint32_t validAgents = 1;   // agents below this id have views
    static inline HSound nextSound = 0;

    static void Call(const std::string& text) { calls.push_back(text); }
    static double Num(double value) { return value; }
    // Turns a sound handle into its address value, so that the handle made from 77 is written as
    // "77" in a recorded call.
    static double Num(HSound sound) { return double(reinterpret_cast<uintptr_t>(sound)); }
    // Writes the name and then each argument after a space. %g drops trailing zeros and prints
    // integers in decimal, so 0x111 appears as 273 and 1.0f as 1. It keeps six significant digits,
    // so a larger integer would lose its low digits in an expected string.
    template <typename... T>
    static void Call(const char* name, T... args) {
        std::string text = name;
        for (double arg : std::initializer_list<double>{Num(args)...}) {
            char word[32];
            snprintf(word, sizeof word, " %g", arg);
            text += word;
        }
        calls.push_back(text);
    }

    // Copies the payload while the broadcast is running, since it belongs to the caller. How it is
    // read depends on the message: a fixed number of words, a text, or the pointer itself.
    static void OnBroadcast(uint32_t msgId, void* payload) {
        Broadcast b = {msgId, {}};
        size_t words = 0;
        switch (msgId) {
            case UI_MSG_CINE_CAMERA_QUERY: {
                if (!answerCamera)
                    return;
                // The payload is an array of three pointers that the client wants filled: eye,
                // target and a float. The query returns before it is recorded, so tests that
                // expect an empty broadcast list are not disturbed by it.
                auto** query = static_cast<void**>(payload);
                *static_cast<Vector3*>(query[0]) = eye;
                *static_cast<Vector3*>(query[1]) = target;
                *static_cast<float*>(query[2]) = 1.0f;
                return;
            }
            case UI_MSG_CINE_BEGIN:
                // Here the pointer is the value and must not be dereferenced. The tests expect 1
                // after a loaded script and 0 after CINE_MSG_BEGIN_EMPTY.
                b.words = {uint32_t(reinterpret_cast<uintptr_t>(payload))};
                break;
            case UI_MSG_CINE_FADE_IN:
                words = 1;
                break;
            case UI_MSG_CINE_FADE_OUT:
                words = 3;
                break;
            case UI_MSG_CINE_NOTIFY:
            case UI_MSG_VIEW_POINT:
                words = 2;
                break;
            case UI_MSG_CINE_TEXT: {
                // The payload is the address of a pointer to terminated text. Each UTF-16 unit
                // takes one word, and the terminator is left out.
                auto* text = static_cast<const char16_t* const*>(payload);
                for (const char16_t* p = *text; *p; ++p)
                    b.words.push_back(*p);
                break;
            }
            // The message is still recorded, without words, so that a test can count it as it does
            // UI_MSG_CINE_END.
            default:
                break;
        }
        if (words) {
            b.words.resize(words);
            memcpy(b.words.data(), payload, words * 4);
        }
        broadcasts.push_back(b);
    }
    // Returns copies in the order they were sent, so an earlier result does not change when more
    // broadcasts follow.
    static std::vector<Broadcast> Of(uint32_t msgId) {
        std::vector<Broadcast> found;
        for (const Broadcast& b : broadcasts)
            if (b.msgId == msgId)
                found.push_back(b);
        return found;
    }
};
using D = CWorldDouble;

// The owners' fakes, each recording into the double what the client asks of it.
class CCineFrames : public CFrameFake {
public:
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
        D::OnBroadcast(msgId, payload);
    }
};
class CCineServers : public CGcFake {
public:
    void GcSendGame(const void* record, uint32_t bytes) override {
        // The record must be a multiple of four bytes long, because the buffer holds bytes / 4
        // words while the copy takes all the bytes.
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), record, bytes);
        D::sent.push_back(words);
    }
};
class CCineMap : public CMapFake {
public:
    // The 7 comes back in the logged texts that the tests look for, "map #7" and "mission=7".
    uint32_t MapGetId() override { return 7; }
    void MapCinematicBegin() override { D::Call("MapCinematicBegin"); }
    void MapCinematicEnd() override { D::Call("MapCinematicEnd"); }
    // The same height for every point: a z of 42 in a position token shows that it came from the
    // map and not from the script.
    float MapQueryTerrainAltitude(const Vector2&) override { return 42.0f; }
    void MapFadeEnvironment(uint32_t a, uint32_t b, float s) override {
        D::Call("MapFadeEnvironment", a, b, s);
    }
    void MapSetTerrainFlag(uint32_t flag) override { D::Call("MapSetTerrainFlag", flag); }
};
class CCineViews : public CAvFake {
public:
    void AvCinematicBegin() override { D::Call("AvCinematicBegin"); }
    void AvCinematicEnd() override { D::Call("AvCinematicEnd"); }
    uint32_t AvValidate(uint32_t agent) override {
        // Agent 0 never has a view. With validAgents at its usual 1 no agent has one; setting it
        // to 5 gives views to agents 1 to 4.
        return agent && agent < D::validAgents ? 1u : 0u;
    }
    void AvGetPosition(Vector3* out, uint32_t agent) override {
        *out = {float(agent) * 100, 50, -10};
    }
    float AvGetHeight(uint32_t) override { return 100.0f; }
    // The recorded name is not always the method's name: this one is written as "AvSetFade", and
    // the next two as "AvSetHeldItems" and "AvCharAnimate". Expected strings must use the recorded
    // form.
    void AvCharSetFade(uint32_t agent, float opacity, uint32_t ms) override {
        D::Call("AvSetFade", agent, opacity, ms);
    }
    void AvCharRefreshWeapons(uint32_t agent, bool hidden) override {
        D::Call("AvSetHeldItems", agent, uint32_t(hidden));
    }
    void AvCharPlayCustomAnim(uint32_t agent, uint32_t anim, bool loop, uint32_t offset) override {
        D::Call("AvCharAnimate", agent, anim, uint32_t(loop), offset);
    }
    void AvCharEndCustomAnim(uint32_t agent) override { D::Call("AvCharAnimateStop", agent); }
    void AvCharModelSeqPlay(uint32_t agent, uint32_t seq, bool loop) override {
        D::Call("AvCharSeqStart", agent, seq, uint32_t(loop));
    }
    void AvCharModelSeqStop(uint32_t agent, uint32_t seq) override {
        D::Call("AvCharSeqStop", agent, seq);
    }
    void AvCharModelSeqSetTime(uint32_t agent, uint32_t seq, float v) override {
        D::Call("AvCharSeqSet", agent, seq, v);
    }
    void AvCharSetLipSyncSound(uint32_t agent, HHandle sound) override {
        D::Call("AvCharSetLipSync", agent, sound);
    }
    void AvCharStopLipSync(uint32_t agent) override { D::Call("AvCharClearLipSync", agent); }
};
class CCineSounds : public CSndFake {
public:
    // Gives each type its own volume, 0.1 for type 0 up to 0.5 for type 4, so a restored value
    // shows which type it was saved from.
    float SndGetVolume(uint32_t type) override { return 0.1f * float(type + 1); }
    void SndSetVolume(uint32_t type, float volume) override {
        D::Call("SndSetVolume", type, volume);
    }
    void SndFadeType(uint32_t type, float scale, uint32_t ms) override {
        D::Call("SndFadeType", type, scale, ms);
    }
    HSound SndPlay(const char16_t*, uint32_t flags) override {
        D::Call("SndPlay", flags);
        return D::nextSound;
    }
    // Records the flags and the place only; the sound's name and the last argument do not show in
    // the expected strings. at must not be null.
    HSound SndPlay3d(const char16_t*, uint32_t flags, const Vector3* at, float) override {
        D::Call("SndPlay3d", flags, at->x, at->y, at->z);
        return D::nextSound;
    }
    void SndSetSoundVolume(HSound sound, float volume) override {
        D::Call("SndSetSoundVolume", sound, volume);
    }
    void SndStop(HSound sound, uint32_t ms) override { D::Call("SndStop", sound, ms); }
    void SndRelease(HSound sound) override { D::Call("SndRelease", sound); }
    void SndRegisterCallback(FSndCallback, uint32_t id, uint32_t) override {
        D::Call("SndRegisterCallback", id);
    }
    void SndUnregisterCallback(uint32_t id) override { D::Call("SndUnregisterCallback", id); }
    void SndSetVariable(uint32_t key, int32_t value) override {
        D::Call("SndSetVariable", key, value);
    }
};
class CCinePostProc : public CPostProcFake {
public:
    void PostProcFadeIn(float s) override { D::Call("PostProcFadeIn", s); }
    void PostProcFadeOut(float s) override { D::Call("PostProcFadeOut", s); }
    void PostProcAnimateBloom(float a) override { D::Call("PostProcAnimateBloom", a); }
    void PostProcSetEffectA(float a, float z) override { D::Call("PostProcSetEffectA", a, z); }
    void PostProcSetEffectColor(float t, uint32_t colour, float s) override {
        D::Call("PostProcSetEffectColor", t, colour, s);
    }
};
class CCineDownloads : public CDownloadFake {
public:
    void DnSetCinematicMode(uint32_t on) override { D::Call("DnSetCinematicMode", on); }
};

// The fakes are members, so they exist before SetUp runs and until after TearDown has finished.
class CineCliTest : public testing::Test {
protected:
    void SetUp() override {
        // A static, because the fixture is built anew for each test while the message registration
        // is made once for the whole process.
        static bool s_registered;
        if (!s_registered) {
            CineCliRegisterMessages();
            s_registered = true;
        }
        CinematicRegisterProps();
        m_channel = MsgChannelAcquire(0, 0, &m_maxRecordBytes);
        ASSERT_TRUE(m_channel);
        D::calls.clear();
        D::broadcasts.clear();
        D::sent.clear();
        D::answerCamera = true;
        D::validAgents = 1;
        D::nextSound = 0;
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        // The context is current while the test runs. TearDown takes it off again before
        // destroying it, so that no destroyed context stays current.
        PropContextSet(m_context);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        MsgChannelDecRef(m_channel);
        LogQueueDestroy(m_log);
    }

    // A native record {id, fields} through the registered stub.
    void Receive(const std::vector<uint32_t>& record) {
        MsgTestDispatchNative(m_channel, m_maxRecordBytes, record);
    }
    void Chunk(const std::vector<uint8_t>& bytes) {
        // The record is the message id, the byte count and the bytes padded to whole words: five
        // bytes need 2 + 2 words. A chunk of no bytes closes the upload, and the client then
        // builds the script from what it has stored.
        std::vector<uint32_t> record(2 + (bytes.size() + 3) / 4);
        record[0] = CINE_MSG_DATA;
        record[1] = uint32_t(bytes.size());
        memcpy(&record[2], bytes.data(), bytes.size());
        Receive(record);
    }
    void Load(const CCineAsm& script) {
        for (const auto& chunk : CineAsmChunks(script.Bytes(), CINE_CHUNK_MAX_BYTES))
            Chunk(chunk);
    }
    // Loads, begins and plays track 1.
    CineScript& Play(const CCineAsm& script, uint32_t track = 1) {
        // The order matters: the script must be loaded before it can begin, and begun before a
        // track is played. The reference is to the client's own script, so use it only while the
        // cinematic runs.
        Load(script);
        Receive({CINE_MSG_BEGIN});
        Receive({CINE_MSG_PLAY_TRACK, track});
        EXPECT_TRUE(CineCliGetScript());
        return *CineCliGetScript();
    }
    void Token(uint32_t token, uint32_t agent, const std::u16string& name) {
        // The 41 zeroed words make the 82-unit name slot. The copy includes the terminator, so a
        // name may have at most 81 units.
        std::vector<uint32_t> record(3 + 41, 0);   // the name slot: 82 units
        record[0] = CINE_MSG_ADD_TOKEN;
        record[1] = token;
        record[2] = agent;
        memcpy(&record[3], name.c_str(), (name.size() + 1) * 2);
        Receive(record);
    }
    // dt is in seconds: Update(1.0f) brings a statement at 1000 ms due. The camera goes into
    // m_eye, m_look and m_fov, and the flags are returned.
    uint32_t Update(float dt) {
        Vector3 eye, look;
        float fov = 0;
        uint32_t flags = 0;
        CineCliUpdate(dt, &eye, &look, &fov, &flags);
        m_eye = eye;
        m_look = look;
        m_fov = fov;
        return flags;
    }
    // Reading takes the lines out of the queue. A second call sees only what was logged since the
    // first.
    std::vector<std::u16string> Logs() {
        std::vector<std::u16string> lines;
        uint32_t severity;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            lines.push_back(line);
        return lines;
    }
    // Empties the queue through Logs whether or not the part is found, so two parts of the same
    // batch cannot be checked with two calls.
    bool Logged(const std::u16string& part) {
        for (const std::u16string& line : Logs())
            if (line.find(part) != std::u16string::npos)
                return true;
        return false;
    }
    // Builds the script straight from the bytes, without messages or a running client. Only the
    // statements outlive the call, so text offsets in them have no pool to point into.
    static std::vector<CineStatement> Read(const std::vector<uint8_t>& bytes) {
        CineScript script(uint32_t(bytes.size()), bytes.data());
        return script.m_statements;
    }

    PropContext* m_context = nullptr;
    MsgChannel* m_channel = nullptr;
    uint32_t m_maxRecordBytes = 0;
    LogQueueReader* m_log = nullptr;
    Vector3 m_eye = {}, m_look = {};
    float m_fov = 0;
    CCineFrames m_frames;
    CCineServers m_servers;
    CCineMap m_map;
    CCineViews m_views;
    CCineSounds m_sounds;
    CCinePostProc m_postProc;
    CCineDownloads m_downloads;
};

// ---- Reading ----

TEST_F(CineCliTest, AStatementIsSixBytesPlusArgumentsAndSevenWithTheGroupFlag) {
    // Statement 1 on track 2 at 1500 ms with a1 = 5, written out by hand.
    const std::vector<uint8_t> plain = {0, 1, 2, 0xDC, 0x05, 0, 0, 5, 0, 0, 0};
    // The same statement with the flag byte set: group 9 stands between the statement number and
    // the track. The bytes DC 05 00 00 are 0x05DC, or 1500 ms.
    const std::vector<uint8_t> grouped = {1, 1, 9, 2, 0xDC, 0x05, 0, 0, 5, 0, 0, 0};
    for (const auto& bytes : {plain, grouped}) {
        SCOPED_TRACE(bytes.size());
        const auto statements = Read(bytes);
        ASSERT_EQ(statements.size(), 1u);
        EXPECT_EQ(statements[0].statement, 1u);
        EXPECT_EQ(statements[0].group, bytes[0] ? 9u : 0u);
        EXPECT_EQ(statements[0].track, 2u);
        EXPECT_FLOAT_EQ(statements[0].time, 1.5f);
        EXPECT_EQ(statements[0].a[0], 5u);
        // One byte short: the statement does not fit and is dropped.
        EXPECT_TRUE(Read({bytes.begin(), bytes.end() - 1}).empty());
        EXPECT_TRUE(Logged(u"Invalid cinematic script received"));
    }
}

TEST_F(CineCliTest, AFaultStopsTheReadingAndKeepsTheStatementsBeforeIt) {
    CCineAsm good(false);
    // Two sound statements with different arguments, so the check of a[0] == 22 shows that the
    // second one survived the fault.
    good.Stmt(1, 0, 0).U32(11).Stmt(1, 0, 0).U32(22);
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        bool atEnd;   // a cut statement is cut by the end of the bytes
    };
    // The cases marked atEnd must be the last bytes. More bytes after them would be taken for the
    // rest of the time or the text, and the fault would disappear.
    const Case cases[] = {
        {"text without terminator", {34, 0, 0, 0, 0, 0, 'a', 0, 'b', 0}, true},
        {"number 95", {95, 0, 0, 0, 0, 0}, false},
        {"number 255", {255, 0, 0, 0, 0, 0, 1, 2, 3, 4}, false},
        {"undefined number 2", {2, 0, 0, 0, 0, 0, 1, 2, 3, 4}, false},
        {"truncated time", {1, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good.Bytes();
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        CCineAsm after(false);   // a statement after the fault is not read either
        after.Stmt(1, 0, 0).U32(33);
        // Skips the first byte of the second script, its group flag, because a flag occurs only at
        // the start of a whole script.
        if (!c.atEnd)
            bytes.insert(bytes.end(), after.Bytes().begin() + 1, after.Bytes().end());
        CineScript script(uint32_t(bytes.size()), bytes.data());
        ASSERT_EQ(script.m_statements.size(), 2u);
        EXPECT_EQ(script.m_statements[1].a[0], 22u);
        // The text that lacks its terminator must leave nothing behind in the pool.
        EXPECT_TRUE(script.m_textPool.empty());
        EXPECT_TRUE(Logged(u"Invalid cinematic script received"));
    }
}

TEST_F(CineCliTest, OperandsLandInTheirSlotsConverted) {
    CCineAsm s(false);
    // Covers each conversion once: 300 as a float, 270 degrees that reduce to -90, a signed byte
    // angle, and 0x25, which has no conversion and arrives as it is.
    s.Stmt(23, 1, 0).U16(300).Angle16(270).U8(0xB4).U8(0x25);
    s.Stmt(25, 1, 0).Angle8(-10).U8(3);
    s.Stmt(34, 1, 0).Text(u"hi").U8(4);
    s.Point(5, -10, 20, 30).Point(5, 1, 2, 3).Ground(6, 7, 8);
    const CineScript script(uint32_t(s.Bytes().size()), s.Bytes().data());
    const auto& st = script.m_statements;
    ASSERT_EQ(st.size(), 3u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(st[0].a[0]), 300.0f);
    EXPECT_NEAR(std::bit_cast<float>(st[0].a[1]), Deg(-90), 1e-5);
    EXPECT_NEAR(std::bit_cast<float>(st[0].a[2]), Deg(-76), 1e-5);   // 0xB4 is -76 degrees
    EXPECT_EQ(st[0].a[3], 0x25u);
    EXPECT_NEAR(std::bit_cast<float>(st[1].a[0]), Deg(-10), 1e-5);
    EXPECT_EQ(st[1].a[1], 3u);
    EXPECT_EQ(std::u16string(script.m_textPool.data() + st[2].a[0]), u"hi");
    EXPECT_EQ(st[2].a[1], 4u);
    // A second token 5 replaces the first; 9 stands on the ground.
    ASSERT_EQ(script.m_posTokens.size(), 2u);
    // Redefining token 5 leaves it in front, because token 6 is only added afterwards. Token 6
    // carries no z of its own and gets the map's 42.
    EXPECT_EQ(script.m_posTokens[0].token, 5u);
    EXPECT_FLOAT_EQ(script.m_posTokens[0].point.x, 1.0f);
    EXPECT_FLOAT_EQ(script.m_posTokens[1].point.z, 42.0f);
}

TEST_F(CineCliTest, ATrackThatRecursKeepsOnlyItsLastRun) {
    CCineAsm s(false);
    // Statements 0 to 3 lie on tracks 0, 2, 0, 0. Track 0 first gets the run {0, 1} and finally
    // {2, 2}, while track 1 is never named and exists only as an empty entry below track 2.
    s.Stmt(1, 0, 0).U32(1).Stmt(1, 2, 0).U32(2).Stmt(1, 0, 0).U32(3).Stmt(1, 0, 0).U32(4);
    const CineScript script(uint32_t(s.Bytes().size()), s.Bytes().data());
    ASSERT_EQ(script.m_tracks.size(), 3u);
    EXPECT_EQ(script.m_tracks[0].first, 2u);
    EXPECT_EQ(script.m_tracks[0].count, 2u);
    EXPECT_EQ(script.m_tracks[1].count, 0u);
    EXPECT_EQ(script.m_tracks[2].first, 1u);
    EXPECT_EQ(script.m_tracks[2].count, 1u);
}

TEST(CineCliDeathTest, AStatementNumberPastTheTableIsOurFault) {
    // CINE_STATEMENTS is the first number out of range. The pattern is matched against what the
    // dying process prints, so it has to agree with the assertion's text.
    EXPECT_DEATH(CineStatementGetDef(CINE_STATEMENTS), "statement < CINE_STATEMENTS");
}

// ---- Playing ----

TEST_F(CineCliTest, FadeStatementsSendTheColourRowsWord) {
    CCineAsm s(false);
    s.Stmt(12, 1, 0).U16(1500).U8(3).Stmt(12, 1, 0).U16(250).U8(12).Stmt(11, 1, 0).U16(2000);
    Play(s);
    Update(0);
    const auto fades = D::Of(UI_MSG_CINE_FADE_OUT);
    ASSERT_EQ(fades.size(), 3u);
    // The words are compared bit for bit, so the expected seconds must be computed like the
    // client's: multiplying by 0.001f and dividing by 1000 can round differently.
    const auto seconds = [](uint32_t ms) { return std::bit_cast<uint32_t>(float(ms) * 0.001f); };
    // Each row is the duration, the colour and a third word. Statement 11 has no colour argument
    // and is expected to send the same two words as statement 12 with 12.
    const uint32_t want[3][3] = {{seconds(1500), 0x23288CFF, 4},
                                 {seconds(250), 0xFF000000, 7},
                                 {seconds(2000), 0xFF000000, 7}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fades[i].words, std::vector<uint32_t>(want[i], want[i] + 3)) << i;
}

TEST_F(CineCliTest, RepeatPlaysItsGroupOnceMoreForEachCount) {
    CCineAsm s(true);
    s.Stmt(10, 1, 0, 4).U16(100);       // repeated
    s.Stmt(21, 1, 0, 4).U8(1).U32(0);   // a shake is not among the repeated statements
    s.Stmt(10, 1, 0, 5).U16(200);       // another group
    // Falls due at one second together with everything before it, and asks for two more runs of
    // group 4.
    s.Stmt(90, 1, 1000, 4).U8(2);
    Play(s);
    for (int frame = 0; frame < 5; ++frame)
        Update(1.0f);
    std::vector<uint32_t> fades;
    // Turns the seconds back into milliseconds. The added 0.5 keeps a value such as 99.99999 from
    // being cut to 99.
    for (const Broadcast& b : D::Of(UI_MSG_CINE_FADE_IN))
        fades.push_back(uint32_t(std::bit_cast<float>(b.words[0]) * 1000 + 0.5f));
    // The first run gives 100 and 200, and the two repeats give 100 each. Group 5 is not repeated,
    // and neither is the shake, whose broadcast is counted below.
    EXPECT_EQ(fades, (std::vector<uint32_t>{100, 200, 100, 100}));
    EXPECT_EQ(D::Of(UI_MSG_VIEW_POINT).size(), 1u);
}

TEST_F(CineCliTest, RepeatsThatDoubleStopAtTheCap) {
    CCineAsm s(true);
    // All statements are at time 0, so every copy falls due in the same Update. Without a cap on
    // the copies the doubling would not come to an end.
    s.Stmt(1, 1, 0, 1).U32(0);
    s.Stmt(90, 1, 0, 1).U8(255);   // two repeats in one group: each run doubles the group
    s.Stmt(90, 1, 0, 1).U8(255);
    Play(s);
    Update(0);   // returns: every copy is due at once, and the copies run out
    EXPECT_FALSE(CineCliGetScript()->HasPendingEvents());
    EXPECT_TRUE(Logged(u"repeated events"));
}

TEST_F(CineCliTest, VolumeStatementsAreClampedOrIgnoredAndRestoredAtTheEnd) {
    CCineAsm s(false);
    s.Stmt(13, 1, 0).U8(2).U8(150).U16(300);   // category 2 is sound type 3; 150 is 100
    s.Stmt(13, 1, 0).U8(4).U8(50).U16(0);      // no category 4
    Play(s);
    // Drops the calls made by loading and beginning, so that the comparison below sees only those
    // of the statements.
    D::calls.clear();
    Update(0);
    EXPECT_EQ(D::calls, (std::vector<std::string>{"SndFadeType 3 1 300"}));
    EXPECT_TRUE(Logged(u"category 4 ignored"));
    D::calls.clear();
    // The skip message does not end the cinematic itself; the flag comes from the Update that
    // follows.
    Receive({CINE_MSG_SKIP});
    EXPECT_EQ(Update(0) & CINE_UPDATE_ENDED, CINE_UPDATE_ENDED);
    EXPECT_EQ(D::calls[0], "SndSetVolume 0 0.1");   // what Begin saved
    // With two calls for each of the types 0 to 4, the fade of type 4 is the tenth call, at index
    // 9.
    EXPECT_EQ(D::calls[9], "SndFadeType 4 1 0");
}

TEST_F(CineCliTest, TheTerrainFlagStatementPassesItsValueToTheMap) {
    CCineAsm s(false);
    // Two different values a second apart show that the argument itself is passed on and that each
    // statement waits for its time.
    s.Stmt(89, 1, 0).U8(0).Stmt(89, 1, 1000).U8(1);
    Play(s);
    D::calls.clear();
    Update(0);
    EXPECT_EQ(D::calls, (std::vector<std::string>{"MapSetTerrainFlag 0"}));
    D::calls.clear();
    Update(1.0f);
    EXPECT_EQ(D::calls, (std::vector<std::string>{"MapSetTerrainFlag 1"}));
}

TEST_F(CineCliTest, SpeechShowsTheFirstLineAndKeepsTheSecondForTheSoundCallback) {
    CCineAsm s(false);
    s.Stmt(41, 1, 0).U32(3).Text(u"one").Text(u"two");
    s.Stmt(40, 1, 0).U32(8).Text(u"nobody");   // token 8 never came: nothing
    Play(s);
    // The token arrives after the track has started but before the first Update. That is early
    // enough, because statements look up their token when they run.
    Token(3, 5, u"Ann");
    Update(0);
    ASSERT_EQ(D::Of(UI_MSG_CINE_TEXT).size(), 1u);
    // Stands in for the sound callback, which would otherwise bring out the second line.
    CineCliGetScript()->ShowPendingText();
    const auto texts = D::Of(UI_MSG_CINE_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    // Only their difference is checked, since the lines go out coded and not as "one" and "two".
    EXPECT_NE(texts[0].words, texts[1].words);
}

// The letterbox decodes what it is given: the script's plain line goes out as coded text.
TEST_F(CineCliTest, ATextStatementShowsItsLineAsCodedText) {
    CCineAsm s(false);
    s.Stmt(34, 1, 0).Text(u"A lantern glows").U8(4);
    Play(s);
    Update(0);
    const auto texts = D::Of(UI_MSG_CINE_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    // Rebuilds the text from one unit per word. c_str() then supplies the terminator that the
    // recording left out.
    std::u16string coded(texts[0].words.begin(), texts[0].words.end());
    EXPECT_TRUE(TextValidateCoded(coded.c_str()));
    EXPECT_NE(coded, u"A lantern glows");
}

TEST_F(CineCliTest, SoundsFindTheirPlaceAndAreStoppedWithTheScript) {
    CCineAsm s(false);
    s.Point(2, 10, 20, 30);
    s.Stmt(17, 1, 0).U32(2).U32(1234).U8(50);    // at position token 2, half volume
    s.Stmt(19, 1, 0).U32(3).U32(1235).U8(100);   // a voice at token 3's agent
    Play(s);
    Token(3, 4, u"Bo");
    // Gives agent 4 a view, so that the voice can take its position: 400 50 -10.
    D::validAgents = 5;
    // A made-up handle. The fakes only pass it on and print it, and both plays return the same
    // one.
    D::nextSound = reinterpret_cast<HSound>(uintptr_t(77));
    D::calls.clear();
    Update(0);
    // Volume 50 becomes a call with 0.5, while 100 makes no volume call at all. Only the voice of
    // statement 19 is tied to the agent's lip sync.
    EXPECT_EQ(D::calls,
              (std::vector<std::string>{"SndPlay3d 8193 10 20 30", "SndSetSoundVolume 77 0.5",
                                        "SndPlay3d 73732 400 50 -10", "AvCharSetLipSync 4 77"}));
    D::calls.clear();
    CineCliReset();
    // Both sounds carry handle 77, so stop and release appear twice, after the lip sync has been
    // cleared.
    const std::vector<std::string> want = {"AvCharClearLipSync 4", "SndStop 77 500",
                                           "SndRelease 77", "SndStop 77 500", "SndRelease 77"};
    const auto first = std::find(D::calls.begin(), D::calls.end(), want[0]);
    // If the first call is missing, first equals end and the distance is 0. The assertion then
    // stops the test before five elements are copied from there.
    ASSERT_GE(D::calls.end() - first, 5);
    EXPECT_EQ(std::vector<std::string>(first, first + 5), want);
}

TEST_F(CineCliTest, CharacterStatementsActOnTheirTokensAgent) {
    CCineAsm s(false);
    // validAgents is still 1 here, so agent 4 has no view by AvValidate. The calls are expected
    // all the same: these statements need only a known token.
    s.Stmt(44, 1, 0).U32(3).U8(1);
    s.Stmt(50, 1, 0).U32(3).U32(0x111);
    s.Stmt(51, 1, 0).U32(3).U32(0x222);
    s.Stmt(52, 1, 0).U32(3).U32(0x333).U32(0);   // offset 0: logged, still played
    s.Stmt(53, 1, 0).U32(3).U32(0x444).U32(2);
    s.Stmt(54, 1, 0).U32(3);
    s.Stmt(55, 1, 0).U32(3).U32(0x555);
    s.Stmt(58, 1, 0).U32(3).U32(0x666);
    s.Stmt(57, 1, 0).U32(3).U32(0x555).U8(25);
    s.Stmt(56, 1, 0).U32(3).U32(0x555);
    // Token 8 never came: nothing.
    s.Stmt(44, 1, 0).U32(8).U8(1);
    s.Stmt(50, 1, 0).U32(8).U32(1);
    s.Stmt(54, 1, 0).U32(8);
    Play(s);
    Token(3, 4, u"Cy");
    D::calls.clear();
    Update(0);
    // Numbers appear in decimal: 0x111 is 273 and 0x555 is 1365. Statements 50 and 51 differ in
    // the loop argument, 0 against 1, as do 55 and 58. The 25 of statement 57 becomes 0.25.
    EXPECT_EQ(D::calls,
              (std::vector<std::string>{"AvSetHeldItems 4 1", "AvCharAnimate 4 273 0 0",
                                        "AvCharAnimate 4 546 1 0", "AvCharAnimate 4 819 0 0",
                                        "AvCharAnimate 4 1092 1 2", "AvCharAnimateStop 4",
                                        "AvCharSeqStart 4 1365 0", "AvCharSeqStart 4 1638 1",
                                        "AvCharSeqSet 4 1365 0.25", "AvCharSeqStop 4 1365"}));
    EXPECT_TRUE(Logged(u"CharacterAnimateOffset will choose a random animation if offset is 0!"));
}

// Tokens name agents the server chose: the program's calls into the views take agents without a
// character view (none at all here) without asserting.
TEST(CineCliProgramWorld, ViewCallsLeaveAgentsWithoutCharacterViewsAlone) {
    AvScreens& views = AvGetScreens();
    for (uint32_t agent : {0u, 4u}) {
        views.AvCharRefreshWeapons(agent, true);
        views.AvCharRefreshWeapons(agent, false);
        views.AvCharPlayCustomAnim(agent, 0x111, true, 0);
        views.AvCharEndCustomAnim(agent);
        views.AvCharModelSeqPlay(agent, 0x222, false);
        views.AvCharModelSeqSetTime(agent, 0x222, 0.5f);
        views.AvCharModelSeqStop(agent, 0x222);
        views.AvCharSetLipSyncSound(agent, reinterpret_cast<HSound>(uintptr_t(1)));
        views.AvCharStopLipSync(agent);
    }
}

// ---- Camera ----

TEST_F(CineCliTest, YawTurnsTheShortWayOrTheWayTheKeyNames) {
    struct Case {
        uint8_t a4;
        float quarter;   // degrees a quarter of the way
    };
    // From 170 to -170 degrees the short way is 20 degrees through 180, so a quarter of it ends at
    // 175. With key 2 the yaw goes the other way, 340 degrees down, and a quarter of that ends at
    // 85.
    for (const Case& c : {Case{1, 175}, Case{4, 175}, Case{2, 85}}) {
        SCOPED_TRACE(int(c.a4));
        CCineAsm s(false);
        s.Stmt(23, 1, 0).U16(500).Angle16(170).Angle8(0).U8(0);
        s.Stmt(23, 1, 1000).U16(500).Angle16(-170).Angle8(0).U8(c.a4);
        CineScript& script = Play(s);
        Update(0.25f);
        // Both sides are reduced, because a yaw that passes 180 degrees may be held as an angle
        // outside the range.
        EXPECT_NEAR(CineReduceAngle(script.m_cameraAngle.yaw), CineReduceAngle(Deg(c.quarter)),
                    1e-4);
        // Ends this cinematic, so that the next case does not load its script into a running one.
        Receive({CINE_MSG_SKIP});
        Update(0);
    }
}

TEST_F(CineCliTest, OutOfRangeFieldsOfViewAndAZeroDistanceKeepASaneCamera) {
    CCineAsm s(false);
    s.Stmt(25, 1, 0).Angle8(20).U8(0);                    // 20 degrees: too narrow
    s.Stmt(23, 1, 0).U16(0).Angle16(0).Angle8(0).U8(0);   // distance 0
    // Puts the look point at a known place. The camera's distance can then be read as the
    // difference between eye and look.
    s.Point(1, 100, 200, 0).Stmt(30, 1, 0).U8(1).U8(0);
    Play(s);
    Update(0.1f);
    EXPECT_FLOAT_EQ(m_fov, CINE_DEFAULT_FOV);
    EXPECT_FLOAT_EQ(m_look.x, 100);
    // With yaw and pitch 0 the eye lies along x from the look point, so the whole replaced
    // distance shows in x.
    EXPECT_NEAR(m_eye.x - m_look.x, CINE_MIN_DISTANCE, 1e-4);
    EXPECT_TRUE(Logged(u"Cinematic Camera: mission=7"));
}

TEST_F(CineCliTest, ALookAtWhoseAgentLeftHoldsAndIsTriedAgain) {
    CCineAsm s(false);
    s.Point(1, 10, 20, 0).Stmt(30, 1, 0).U8(1).U8(0);
    // The movement runs from time 0 to the key at 1000 ms, toward an agent that has no view yet.
    s.Stmt(29, 1, 1000).U8(6).U8(1);   // moves toward token 6's agent, following it
    Play(s);
    Token(6, 3, u"Cy");
    Update(0.5f);
    EXPECT_FLOAT_EQ(m_look.x, 10);   // agent 3 has no view: the point stays
    // Agent 3 now has a view, at x = 300.
    D::validAgents = 4;
    EXPECT_EQ(Update(0.25f) & CINE_UPDATE_LOOK_MOVING, CINE_UPDATE_LOOK_MOVING);
    // At 0.75 s the look point has covered three quarters of the way, 10 + 0.75 * 290 = 227.5.
    // Progress is counted from the start of the movement and not from the moment the agent
    // appeared.
    EXPECT_FLOAT_EQ(m_look.x, 10 + 0.75f * (300 - 10));
    EXPECT_FLOAT_EQ(m_look.z, 0.75f * (-10 - 75));
}

TEST_F(CineCliTest, TheStartCameraComesFromTheGameView) {
    CineScript& script = Play(CCineAsm(false).Stmt(1, 1, 0).U32(0));
    // The double answers the camera query with the eye at (400, 0, -300) and the target at the
    // origin. That is a 3-4-5 triangle: distance 500, sine of the pitch 300 / 500 and yaw 0.
    EXPECT_FLOAT_EQ(script.m_startAngle.distance, 500);
    EXPECT_NEAR(script.m_startAngle.pitch, std::asin(0.6f), 1e-5);
    EXPECT_FLOAT_EQ(script.m_startAngle.yaw, 0);
    Update(0);
    // Turning distance, pitch and yaw back into a position must give the eye that the query
    // supplied.
    EXPECT_NEAR(m_eye.x, 400, 1e-3);
    EXPECT_NEAR(m_eye.z, -300, 1e-3);
}

// ---- The module ----

TEST_F(CineCliTest, BeginningAndEndingSwitchTheWorldIntoAndOutOfItsCinematicMode) {
    Load(CCineAsm(false).Stmt(1, 1, 2000).U32(0));
    // The client counts as running once the script is loaded, before CINE_MSG_BEGIN arrives.
    ASSERT_TRUE(CineCliIsRunning());
    Receive({CINE_MSG_NOTIFY, 1, 2});   // before the beginning: nothing
    EXPECT_TRUE(D::broadcasts.empty());
    Receive({CINE_MSG_BEGIN});
    EXPECT_EQ(D::Of(UI_MSG_CINE_BEGIN)[0].words, std::vector<uint32_t>{1});
    Receive({CINE_MSG_NOTIFY, 1, 2});
    EXPECT_EQ(D::Of(UI_MSG_CINE_NOTIFY).size(), 1u);
    Receive({CINE_MSG_PLAY_TRACK, 1});
    // The end message does not cut the script short. The cinematic ends in the Update that has no
    // statement left pending, here at two seconds.
    Receive({CINE_MSG_END});
    EXPECT_EQ(Update(1.0f) & CINE_UPDATE_ENDED, 0u);   // statement 1 at 2 s is still pending
    D::calls.clear();
    EXPECT_EQ(Update(1.0f) & CINE_UPDATE_ENDED, CINE_UPDATE_ENDED);
    EXPECT_FALSE(CineCliIsRunning());
    EXPECT_EQ(D::Of(UI_MSG_CINE_END).size(), 1u);
    // Looks only at the last three calls, so the test does not depend on the restoring calls
    // before them.
    const std::vector<std::string> tail(D::calls.end() - 3, D::calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SndFadeType 3 1 250", "SndFadeType 4 1 250",
                                              "DnSetCinematicMode 0"}));
}

TEST_F(CineCliTest, AChunkDuringACinematicEndsItFirst) {
    Play(CCineAsm(false).Stmt(1, 1, 0).U32(0));
    D::calls.clear();
    // One byte is enough to start a new upload, and that alone ends the running cinematic. The
    // client is idle until the closing empty chunk.
    Chunk({0});
    EXPECT_FALSE(CineCliIsRunning());
    EXPECT_EQ(D::Of(UI_MSG_CINE_END).size(), 1u);
    EXPECT_TRUE(Logged(u"Cinematic already running (map #7)"));
    // First and last call mark the order of the shutdown: the map leaves its cinematic mode first
    // and the downloads come last.
    EXPECT_EQ(D::calls.front(), "MapCinematicEnd");
    EXPECT_EQ(D::calls.back(), "DnSetCinematicMode 0");
    Chunk({});
    EXPECT_TRUE(CineCliIsRunning());   // the new script from the stored chunk
}

TEST_F(CineCliTest, MessagesThatNeedAScriptAreDroppedWithoutOne) {
    Receive({CINE_MSG_PLAY_TRACK, 1});
    Token(1, 2, u"x");
    Receive({CINE_MSG_BEGIN});
    Receive({CINE_MSG_END});
    Receive({CINE_MSG_SKIP});
    // Asked for by the player's side and not by a message; without a script no command goes to the
    // server.
    CineCliRequestSkip();
    EXPECT_TRUE(D::sent.empty());
    EXPECT_TRUE(D::calls.empty());
    EXPECT_TRUE(D::broadcasts.empty());
    EXPECT_TRUE(Logged(u"CineCliEnd: no cinematic script"));
    // Without a script the game camera hears the end.
    EXPECT_EQ(Update(0.1f), CINE_UPDATE_ENDED);
    // A script without statements, loaded but not begun, is enough for the skip request to be
    // sent.
    Load(CCineAsm(false));
    CineCliRequestSkip();
    EXPECT_EQ(D::sent, (std::vector<std::vector<uint32_t>>{{CINE_CMD_SKIP}}));
}

TEST_F(CineCliTest, AnEmptyBeginRunsAnEmptyScript) {
    Receive({CINE_MSG_BEGIN_EMPTY, 1});
    EXPECT_TRUE(CineCliIsRunning());
    EXPECT_EQ(D::Of(UI_MSG_CINE_BEGIN)[0].words, std::vector<uint32_t>{0});
    EXPECT_EQ(D::Of(UI_MSG_CINE_EMPTY_FLAG).size(), 1u);
    // The empty script goes through the same reader, which logs zero bytes as invalid. The
    // cinematic still runs.
    EXPECT_TRUE(Logged(u"Invalid cinematic script received"));
}

TEST_F(CineCliTest, ResetRestoresEverythingButSendsNoEndBroadcast) {
    CCineAsm s(false);
    s.Stmt(13, 1, 0).U8(0).U8(20).U16(0);
    // Fades the agent of token 2 to 0 at once and then back within 40 ms. Agent 9 has no view
    // here, and the fades are still passed on.
    s.Stmt(37, 1, 0).U32(2).U8(0).U16(0).Stmt(37, 1, 0).U32(2).U8(250).U16(40);
    Play(s);
    Token(2, 9, u"Di");
    D::calls.clear();
    Update(0);
    EXPECT_EQ(D::calls, (std::vector<std::string>{"SndFadeType 0 0.2 0", "AvSetFade 9 0 0",
                                                  "AvSetFade 9 1 40"}));   // 250 is opaque
    D::calls.clear();
    CineCliReset();
    EXPECT_FALSE(CineCliIsRunning());
    // An ending through Update or a new chunk does send this broadcast; a reset does not.
    EXPECT_TRUE(D::Of(UI_MSG_CINE_END).empty());
    const std::vector<std::string>& c = D::calls;
    // Checks only that each call was made. Their order is left open here.
    for (const char* call : {"SndSetVolume 4 0.5", "MapCinematicEnd", "AvCinematicEnd",
                             "AvSetFade 9 1 0", "PostProcFadeOut 0", "DnSetCinematicMode 0"})
        EXPECT_NE(std::find(c.begin(), c.end(), call), c.end()) << call;
}

TEST_F(CineCliTest, AScriptPastTheCapIsDropped) {
    const std::vector<uint8_t> chunk(CINE_CHUNK_MAX_BYTES, 1);
    // Sends chunks until the total is past the cap: the last one starts at or below
    // CINE_SCRIPT_MAX_BYTES and ends above it.
    for (uint32_t sent = 0; sent <= CINE_SCRIPT_MAX_BYTES; sent += CINE_CHUNK_MAX_BYTES)
        Chunk(chunk);
    // The closing chunk finds the upload already dropped, so no script comes of it.
    Chunk({});
    EXPECT_FALSE(CineCliIsRunning());
    EXPECT_TRUE(Logged(u"script longer than"));
    Load(CCineAsm(false).Stmt(1, 1, 0).U32(0));   // the next script is read again
    EXPECT_TRUE(CineCliIsRunning());
}

}   // namespace

namespace {

// The statement table as set up at start-up: 49 codes defined, the groups of codes that share
// one parameter list alike.
TEST(CineStatementTable, DefinesFortyNineCodesWithSharedListsAlike) {
    // A code in this list is checked only for being defined. Its parameter list may equal
    // another's: 1, 27 and 54 all read one U32.
    const std::vector<uint32_t> own = {1,  8,  9,  12, 13, 17, 20, 21, 22, 23, 24,
                                       25, 26, 27, 28, 31, 32, 33, 34, 37, 40, 41,
                                       44, 54, 57, 76, 83, 84, 86, 89, 90};
    const std::vector<std::vector<uint32_t>> shared = {
        {10, 11}, {14, 16, 18}, {15, 19}, {29, 30}, {50, 51, 55, 56, 58}, {52, 53}, {82, 85}};
    // Compares by value, since every code has a row of its own and the pointers differ. Only the
    // first count operands matter.
    const auto same = [](const CineStatementDef* a, const CineStatementDef* b) {
        if (a->count != b->count)
            return false;
        for (uint32_t i = 0; i < a->count; ++i) {
            const CineOperand &x = a->operands[i], &y = b->operands[i];
            if (x.slot != y.slot || x.kind != y.kind || x.conv != y.conv)
                return false;
        }
        return true;
    };
    std::vector<uint32_t> expected = own;
    for (const auto& group : shared)
        expected.insert(expected.end(), group.begin(), group.end());
    // The walk below yields the codes in ascending order, so the expected list has to be sorted
    // before the two are compared.
    std::sort(expected.begin(), expected.end());
    // Checks the lists written above, 31 single codes and 18 in groups, before the table is
    // measured against them.
    ASSERT_EQ(expected.size(), 49u);
    std::vector<uint32_t> defined;
    // Goes through the whole range, so a code defined in excess is found as well as a missing one.
    for (uint32_t code = 0; code < CINE_STATEMENTS; ++code) {
        if (CineStatementGetDef(code))
            defined.push_back(code);
    }
    EXPECT_EQ(defined, expected);
    EXPECT_EQ(CineStatementGetDef(0), nullptr);
    EXPECT_EQ(CineStatementGetDef(2), nullptr);
    for (const auto& group : shared) {
        // Every member is compared with the first of its group, which is enough to make all of
        // them alike.
        for (uint32_t code : group)
            EXPECT_TRUE(same(CineStatementGetDef(code), CineStatementGetDef(group[0]))) << code;
    }
}

}   // namespace
