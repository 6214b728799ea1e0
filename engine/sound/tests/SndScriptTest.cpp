// Sound scripts: the interpreter step by step, and scripted sounds played through the sound
// system on the capture output. The system is seeded with 7, so the scripts' draws repeat.
#include "base/services/Chunk.h"
#include "engine/sound/SndScript.h"
#include "engine/sound/tests/SndTesting.h"
#include "tools/sndscript/SndScriptAsm.h"

namespace {

// Runs assembled scripts and checks what they leave behind, since a step returns nothing but a
// time. Step tests load the byte code with Create and call SndScriptStep by hand; sound tests put
// it in a file with PlayScript and let frames run it. Scripts report by storing a value in the
// sound variable KEY, where 0 mostly means that the store was not reached, and plays are caught by
// Observe in s_plays. Both outlive a script, so they are cleared before a case that relies on
// them.
constexpr uint32_t KEY = 0x5c0a1e;

// Stores the top of the stack in the sound variable KEY, popping it.
CSndScriptAsm& Store(CSndScriptAsm& a, uint32_t key = KEY) {
    // SET_VAR takes the key from the top of the stack and the value below it, so the key is pushed
    // last.
    return a.Push(int32_t(key)).Op(SND_OP_SET_VAR);
}

struct SndScript : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        Start();
        SndSetVariable(KEY, 0);
    }
    void TearDown() override {
        for (SndScriptContext* context : m_contexts)
            SndScriptDestroy(context);
        SndSetPlayObserver(nullptr);
        SndFixture::TearDown();
    }
    // Wraps the code in a RIFF file, loads it and makes a context that lives until TearDown. The
    // file's bytes are gone when this returns, so the loaded code must not point into them.
    SndScriptContext* Create(const CSndScriptAsm& a, uint32_t flags = 0,
                             const std::vector<std::u16string>& names = {}) {
        std::vector<uint8_t> file = a.File(names);
        HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
        EXPECT_TRUE(riff);
        HSndScriptCode code = SndScriptLoad(u"Z:\\snd\\s.scr", riff);
        HandleRelease(riff);
        Vector3 at = {};
        m_contexts.push_back(SndScriptCreate(code, &at, 0, flags));
        return m_contexts.back();
    }
    // Plays the script as a sound file beside the names it plays. The cache keeps a file's
    // script, so each script gets a file of its own.
    HSound PlayScript(const CSndScriptAsm& a, uint32_t flags,
                      const std::vector<std::u16string>& names = {u"tone.wav"}) {
        std::u16string path =
            u"Z:\\snd\\s" + std::u16string(1, char16_t(u'a' + m_files++)) + u".scr";
        TestFilesAdd(path, a.File(names));
        return SndPlay(path.c_str(), flags);
    }
    int m_files = 0;
    // Static because the observer is a plain function without a context argument; hence s_plays is
    // static too and keeps an earlier test's plays until it is cleared.
    static void Observe(const char16_t* path, uint32_t flags, const float*, float) {
        s_plays.push_back({path, flags});
    }
    struct Play {
        std::u16string path;
        uint32_t flags;
    };
    static inline std::vector<Play> s_plays;
    std::vector<SndScriptContext*> m_contexts;
};

TEST_F(SndScript, ArithmeticAndComparisons) {
    // The first value pushed is the left operand: 5, then 3, then SUB gives 5 - 3 = 2, and LESS
    // with -2 and 1 gives 1.
    const struct {
        uint8_t op;
        int32_t top, a, result;
    } cases[] = {
        {SND_OP_SUB, 5, 3, 2},       {SND_OP_ADD, 5, 3, 8},       {SND_OP_LESS, -2, 1, 1},
        {SND_OP_LESS, 1, -2, 0},     {SND_OP_EQUAL, 4, 4, 1},     {SND_OP_EQUAL, 4, 5, 0},
        {SND_OP_NOT_EQUAL, 4, 5, 1}, {SND_OP_NOT_EQUAL, 4, 4, 0},
    };
    for (const auto& c : cases) {
        CSndScriptAsm a;
        a.Push(c.top).Push(c.a).Op(c.op);
        Store(a).Op(SND_OP_END);
        EXPECT_EQ(SndScriptStep(Create(a)), 0u);
        EXPECT_EQ(SndGetVariable(KEY), c.result) << int(c.op) << " " << c.top << " " << c.a;
    }
}

TEST_F(SndScript, JumpsRegistersAndLocals) {
    // r1 counts down from 3 to 0; each turn adds 10 to local 9.
    CSndScriptAsm a;
    a.Push(3).SetReg(1).Op(SND_OP_POP);
    uint16_t loop = a.Here();
    a.PushReg(1);
    uint16_t exit = a.Here();
    // The end of the loop is not known yet; Land fills in the target, here 0, once the code behind
    // the loop begins.
    a.Jump(SND_OP_JUMP_ZERO, 0);
    a.Push(9).Op(SND_OP_GET_LOCAL).Push(10).Op(SND_OP_ADD).Push(9).Op(SND_OP_SET_LOCAL);
    a.PushReg(1).Push(1).Op(SND_OP_SUB).SetReg(1).Op(SND_OP_POP).Jump(SND_OP_JUMP, loop);
    a.Land(exit);
    a.Push(9).Op(SND_OP_GET_LOCAL);
    Store(a);
    SndScriptContext* context = Create(a);
    // Local 9 starts at 5 and three turns add 10 each: 5 + 3 * 10 = 35.
    SndScriptContextSetLocal(context, 9, 5);
    EXPECT_EQ(SndScriptStep(context), 0u);
    EXPECT_EQ(SndGetVariable(KEY), 35);
}

TEST_F(SndScript, WaitsReturnTheirTimeAndOutOfRangeWaitsEndTheScript) {
    // Waits of 1 to 300000 ms are accepted. An out-of-range wait ends the script, but its step
    // returns 1 just like a wait of 1 ms; the next step tells them apart, as it then stores
    // nothing.
    const struct {
        int32_t ms;
        uint32_t first;
        int32_t after;   // what the next step stores: 0 when the script ended
    } cases[] = {{250, 250, 1}, {300000, 300000, 1}, {0, 1, 0}, {300001, 1, 0}, {-5, 1, 0}};
    for (const auto& c : cases) {
        SndSetVariable(KEY, 0);
        CSndScriptAsm a;
        a.Push(c.ms).Op(SND_OP_WAIT).Push(1);
        Store(a);
        SndScriptContext* context = Create(a);
        EXPECT_EQ(SndScriptStep(context), c.first) << c.ms;
        EXPECT_EQ(SndGetVariable(KEY), 0);
        EXPECT_EQ(SndScriptStep(context), 0u);
        EXPECT_EQ(SndGetVariable(KEY), c.after) << c.ms;
    }
}

TEST_F(SndScript, TheFourHundredNinetyNinthInstructionIsTheLastOfAStep) {
    // 4 pushes and 494 more make 498: the store of 7 is instruction 499, that of 8 the 500th.
    CSndScriptAsm a;
    // Were both stores run, the 8 would overwrite the 7, so a 7 in KEY shows that the step stopped
    // before instruction 500.
    a.Push(8).Push(int32_t(KEY)).Push(7).Push(int32_t(KEY));
    for (int i = 0; i < 247; ++i)
        a.Push(0).Op(SND_OP_POP);
    a.Op(SND_OP_SET_VAR).Op(SND_OP_SET_VAR).Call(SND_OP_WAIT, {60000});
    SndScriptContext* context = Create(a);
    EXPECT_EQ(SndScriptStep(context), 0u);
    EXPECT_EQ(SndGetVariable(KEY), 7);
    // A second step changes nothing: running out of instructions ends the script rather than
    // pausing it.
    EXPECT_EQ(SndScriptStep(context), 0u);
    EXPECT_EQ(SndGetVariable(KEY), 7);

    CSndScriptAsm loop;
    uint16_t top = loop.Here();
    loop.Push(60000).Op(SND_OP_POP).Jump(SND_OP_JUMP, top);
    EXPECT_EQ(SndScriptStep(Create(loop)), 0u);
}

TEST_F(SndScript, FaultsEndTheScriptAndBrokenCodeEndsItAtOnce) {
    // Each row is followed by code that stores 1, so a KEY still at 0 shows that the script ended
    // early. Pitch is in hundredths: 19 is 0.19, just below the limit.
    const struct {
        const char* name;
        std::vector<uint8_t> code;
    } cases[] = {
        {"pop of an empty stack", {SND_OP_POP}},
        {"add on an empty stack", {SND_OP_ADD}},
        {"register 32", {SND_OP_PUSH_REG, 32}},
        {"opcode 48", {48}},
        {"opcode 255", {255}},
        {"cut push", {SND_OP_PUSH, 1, 0}},
        {"cut jump", {SND_OP_JUMP, 0}},
        {"volume above 100", {SND_OP_PUSH, 101, 0, 0, 0, SND_OP_VOLUME}},
        {"pitch below 0.2", {SND_OP_PUSH, 19, 0, 0, 0, SND_OP_PITCH}},
    };
    for (const auto& c : cases) {
        SndSetVariable(KEY, 0);
        CSndScriptAsm a;
        a.Bytes(c.code).Push(1);
        Store(a);
        EXPECT_EQ(SndScriptStep(Create(a)), 0u);
        EXPECT_EQ(SndGetVariable(KEY), 0) << c.name;
    }
    // 32 values, then 99 and the key: pushing past the end of the stack is a fault, so 99 is not
    // stored.
    CSndScriptAsm full;
    for (int i = 0; i < 32; ++i)
        full.Push(i);
    full.Push(99);
    Store(full);
    EXPECT_EQ(SndScriptStep(Create(full)), 0u);
    EXPECT_EQ(SndGetVariable(KEY), 0);
}

TEST_F(SndScript, RandomWithoutRepeatNeverYieldsTheExcludedValue) {
    CSndScriptAsm a;
    uint16_t top = a.Here();
    // The operands are the bounds and the value to leave out: 1 to 3 without 2. The wait of 1 ms
    // makes each step one draw.
    a.Call(SND_OP_RANDOM_OTHER, {1, 3, 2});
    Store(a).Push(1).Op(SND_OP_WAIT).Jump(SND_OP_JUMP, top);
    SndScriptContext* context = Create(a);
    int seen[4] = {};
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(SndScriptStep(context), 1u);
        int32_t r = SndGetVariable(KEY);
        ASSERT_TRUE(r == 1 || r == 3) << r;
        ++seen[r];
    }
    EXPECT_GT(seen[1], 100);
    EXPECT_GT(seen[3], 100);

    CSndScriptAsm same;
    // A range that holds nothing but the excluded value yields that value all the same. The second
    // call leaves out its lower bound, so -2 and -1 remain.
    same.Call(SND_OP_RANDOM_OTHER, {5, 5, 5});
    Store(same).Call(SND_OP_RANDOM_OTHER, {-3, -1, -3}).Push(int32_t(KEY + 1)).Op(SND_OP_SET_VAR);
    SndScriptStep(Create(same));
    EXPECT_EQ(SndGetVariable(KEY), 5);
    EXPECT_TRUE(SndGetVariable(KEY + 1) == -2 || SndGetVariable(KEY + 1) == -1);
}

TEST_F(SndScript, DrawsComeFromTheSoundSystemsSeededGenerator) {
    auto draws = [this] {
        CSndScriptAsm a;
        for (uint32_t i = 0; i < 4; ++i)
            Store(a.Call(SND_OP_RANDOM, {1000000, -1000000}), KEY + i);
        SndScriptStep(Create(a));
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < 4; ++i) {
            values.push_back(SndGetVariable(KEY + i));
            EXPECT_LE(std::abs(values.back()), 1000000);
        }
        return values;
    };
    std::vector<int32_t> first = draws();
    RandSeed(99, 99);   // the program's own generator is not the scripts'
    // A restart with the same seed begins the same sequence, so the four draws repeat; seed 8
    // gives others.
    SndShutdown();
    SndInitialize(7);
    EXPECT_EQ(draws(), first);
    SndShutdown();
    SndInitialize(8);
    EXPECT_NE(draws(), first);
}

TEST_F(SndScript, EnvelopeKeysAndInfoReachTheNextPlayOnly) {
    SndSetPlayObserver(Observe);
    s_plays.clear();
    CSndScriptAsm a;
    // What PAN and VOLUME_KEY set is used up by the first PLAY, so the flags of the second lack
    // all three bits.
    a.Call(SND_OP_PAN, {-50}).Call(SND_OP_VOLUME_KEY, {-2000, 100}).Call(SND_OP_PLAY, {0});
    a.Call(SND_OP_PLAY, {0});
    SndScriptStep(Create(a, 0, {u"tone.wav"}));
    ASSERT_EQ(s_plays.size(), 2u);
    EXPECT_EQ(s_plays[0].path, u"Z:\\snd\\tone.wav");
    EXPECT_EQ(s_plays[0].flags & (SND_FLAG_PAN | SND_FLAG_VOLUME_ENV | SND_FLAG_VOLUME),
              SND_FLAG_PAN | SND_FLAG_VOLUME_ENV | SND_FLAG_VOLUME);
    EXPECT_EQ(s_plays[1].flags & (SND_FLAG_PAN | SND_FLAG_VOLUME_ENV | SND_FLAG_VOLUME), 0u);
    EXPECT_EQ(s_plays[1].flags & SND_FLAG_TYPE_MASK, 1u);
}

TEST_F(SndScript, AFileIndexEqualToTheNameCountIsOutOfRange) {
    SndSetPlayObserver(Observe);
    s_plays.clear();
    CSndScriptAsm a;
    // With one name the sole valid index is 0. Index 1 is a fault: nothing is played and the store
    // after it is not reached.
    a.Call(SND_OP_PLAY, {1}).Push(1);
    Store(a);
    SndScriptStep(Create(a, 0, {u"tone.wav"}));
    EXPECT_TRUE(s_plays.empty());
    EXPECT_EQ(SndGetVariable(KEY), 0);
}

TEST_F(SndScript, ScriptedSoundsPlayTheirChildrenAndWaitForThem) {
    CSndScriptAsm a;
    a.Call(SND_OP_PLAY, {0}).Op(SND_OP_WAIT_CHILDREN).Push(1);
    Store(a);
    HSound sound = PlayScript(a, 0);
    Frame(10);
    EXPECT_EQ(SndGetStat(2), 1u);
    EXPECT_EQ(SndGetStat(0), 1u);   // the tone; the scripted sound holds no voice
    EXPECT_TRUE(SndIsPlaying(sound));
    std::vector<int16_t> heard = MixCaptureTake();
    // Up to 90 * 20 = 1800 ms, enough for the 1 s tone; the bound keeps a script that does not
    // wake from hanging the test.
    for (int i = 0; i < 90 && SndGetVariable(KEY) == 0; ++i)
        Frame(20);
    EXPECT_GT(SndTestPeak(heard, 0) + SndTestPeak(MixCaptureTake(), 0), 10000);
    EXPECT_EQ(SndGetVariable(KEY), 1);   // once the 1 s tone has ended
    Frame(10);
    EXPECT_EQ(SndGetStat(2), 0u);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleRelease(sound);
}

TEST_F(SndScript, StoppingAScriptedSoundStopsItsChildren) {
    CSndScriptAsm a;
    // The child loops and the script waits a minute, so neither ends by itself here; the counts
    // fall to 0 with the stop, before another frame runs.
    a.Call(SND_OP_LOOP, {0}).Call(SND_OP_PLAY, {0}).Call(SND_OP_WAIT, {60000});
    HSound sound = PlayScript(a, 0);
    Frame(10);
    EXPECT_EQ(SndGetStat(0), 1u);
    SndStop(sound, 0);
    EXPECT_EQ(SndGetStat(0), 0u);
    EXPECT_EQ(SndGetStat(2), 0u);
    HandleRelease(sound);
}

TEST_F(SndScript, ChildrenInheritWhatTheScriptedSoundWasStartedWith) {
    SndSetPlayObserver(Observe);
    // A sound started without a handle ignores LOOP, and a child gets the priority flag just when
    // its parent has it. PRIORITY also pushes a value, 0 or 0x2000, which Store takes off the
    // stack and records.
    const struct {
        uint32_t flags;
        uint8_t op;
        std::vector<int32_t> operands;
        uint32_t childMask, childBits;
        int32_t stored;
    } cases[] = {
        {0, SND_OP_LOOP, {0}, SND_FLAG_LOOPING, SND_FLAG_LOOPING, 0},
        {SND_FLAG_NO_HANDLE, SND_OP_LOOP, {0}, SND_FLAG_LOOPING, 0, 0},
        {0, SND_OP_PRIORITY, {}, SND_FLAG_PRIORITY, 0, 0},
        {SND_FLAG_PRIORITY, SND_OP_PRIORITY, {}, SND_FLAG_PRIORITY, SND_FLAG_PRIORITY, 0x2000},
    };
    for (const auto& c : cases) {
        s_plays.clear();
        SndSetVariable(KEY, 0);
        CSndScriptAsm a;
        a.Call(c.op, c.operands);
        if (c.op == SND_OP_PRIORITY)
            Store(a);
        a.Call(SND_OP_PLAY, {0}).Call(SND_OP_WAIT, {60000});
        HSound sound = PlayScript(a, c.flags);
        Frame(10);
        // The first play is the script's own file, the second its child.
        ASSERT_EQ(s_plays.size(), 2u) << c.flags;
        EXPECT_EQ(s_plays[1].flags & c.childMask, c.childBits) << c.flags;
        EXPECT_EQ(SndGetVariable(KEY), c.stored) << c.flags;
        // Stops through the system, since a sound started without a handle gives the test nothing
        // to stop it by.
        SndStopAll(0);
        if (sound)
            HandleRelease(sound);
    }
}

}   // namespace
