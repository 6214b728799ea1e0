/*
 * Checks which frame gets a key press, a release, a character or a focus change. The tests make
 * frames whose procedures log what they receive, call the FrameKey functions directly, and compare
 * the logged lines. A line such as "A 30 f2 k75 r0" gives the procedure's letter, the message
 * number, the frame, the key token and the repeat count; "v" marks a focus value and "c" a
 * character. Several tests spell out frame numbers, the first frame made being 2, so the order of
 * the Make calls matters there. TakeLog is called just before the step under test to drop what the
 * set-up logged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Helpers over the shared frame fixture: one narrows the log to keyboard routing, the others
// shorten the calls that feed in characters and whole key strokes.
class FrameKeyTest : public FrameTest {
protected:
    // Only the keyboard's messages, so the logs read as routing.
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (const std::string& line : TakeLog()) {
            // Skips the letter and the space, and stoi stops at the next space, so "A 30 f2 k75
            // r0" gives 30. Lines of other messages are dropped for good, since the log has
            // already been taken.
            int msg = std::stoi(line.substr(2));
            if (msg == FRAME_MSG_KEY_DOWN || msg == FRAME_MSG_KEY_UP || msg == FRAME_MSG_CHAR ||
                msg == FRAME_MSG_FOCUS)
                keys.push_back(line);
        }
        return keys;
    }
    static void Char(char16_t ch, uint32_t repeat = 0, bool fromInputMethod = false) {
        FrameKeyChar(FrameMsgChar{ch, 0, repeat, 0}, fromInputMethod);
    }
    // A first press and its release, so no key stays held. A key left down would make a later
    // first press of it count as a second one and be dropped.
    static void Press(uint32_t key, uint32_t modifiers = 0) {
        FrameKeyDown(key, 0, modifiers);
        FrameKeyUp(key, 0, modifiers);
    }
};
}   // namespace

// Each case gives the focus to A, a registration to B, or both, then presses one key. The whole
// log is compared, so a press that reached both frames would fail as well.
TEST_F(FrameKeyTest, PressGoesToOneFrameByPrecedence) {
    constexpr uint32_t F5 = KEY_F1 + 4, C = 'C';
    enum : uint32_t { FOCUS = 0x1, HIDDEN = 0x2, DISABLED = 0x4 };
    struct Case {
        const char* what;
        uint32_t setup;
        uint32_t regKey, regFlags;   // B's registration; regKey 0xff: none
        uint32_t key, modifiers;
        const char* want;   // who gets the press: "A" (focus), "B" (hotkey) or ""
    };
    const Case cases[] = {
        {"nothing at all", 0, 0xff, 0, 'X', 0, ""},
        {"focus alone", FOCUS, 0xff, 0, 'X', 0, "A"},
        {"F-key beats the focus", FOCUS, F5, 0, F5, 0, "B"},
        {"letter loses to the focus", FOCUS, 'X', 0, 'X', 0, "A"},
        {"precedence beats the focus", FOCUS, 'X', FRAME_KEY_PRECEDENCE, 'X', 0, "B"},
        {"exact Ctrl", 0, C, FRAME_KEY_CTRL, C, MODIFIER_CTRL, "B"},
        {"Ctrl+Shift is not Ctrl", 0, C, FRAME_KEY_CTRL, C, MODIFIER_CTRL | MODIFIER_SHIFT, ""},
        {"no modifier wanted", 0, C, 0, C, MODIFIER_CTRL, ""},
        {"any modifiers", 0, C, FRAME_KEY_ANY_MODIFIERS, C, MODIFIER_CTRL | MODIFIER_SHIFT, "B"},
        {"Shift's own key needs Shift", 0, KEY_SHIFT, 0, KEY_SHIFT, MODIFIER_SHIFT, "B"},
        {"hidden registrant", HIDDEN, 'X', 0, 'X', 0, ""},
        {"disabled registrant", DISABLED, 'X', 0, 'X', 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameId a = Make(0, PROC_A);
        // B's style is set at creation, so a hidden or disabled B is already so when it registers.
        FrameId b = Make(0, PROC_B, 0,
                         (c.setup & HIDDEN ? FRAME_STYLE_HIDDEN : 0u) |
                             (c.setup & DISABLED ? FRAME_STYLE_DISABLED : 0u));
        if (c.setup & FOCUS)
            FrameKeySetFocus(a);
        if (c.regKey != 0xff)
            FrameKeyRegister(b, c.regKey, c.regFlags);
        TakeLog();
        Press(c.key, c.modifiers);
        std::vector<std::string> want;
        if (*c.want) {
            FrameId to = *c.want == 'A' ? a : b;
            // The frame that takes the press must get the release too, so a taker is expected to
            // log two lines and the empty case none.
            for (int msg : {FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP})
                want.push_back(std::string(c.want) + " " + std::to_string(msg) + " f" +
                               std::to_string(to) + " k" + std::to_string(c.key) + " r0");
        }
        EXPECT_EQ(Keys(), want);
        // Both frames go after each case, or their focus and registrations would carry over into
        // the next.
        FrameDestroy(a);
        FrameDestroy(b);
    }
}

TEST_F(FrameKeyTest, LaterDrawnRegistrationWinsAndAnyModifiersLosesTies) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(0, PROC_B);   // drawn after a
    FrameKeyRegister(a, 'X', 0);
    FrameKeyRegister(b, 'X', 0);
    TakeLog();
    // Both registrations match equally well, so b wins for being drawn later.
    FrameKeyDown('X', 0, 0);
    EXPECT_THAT(Keys(), ElementsAre("B 30 f3 k88 r0"));
    // The release must come before the next press of X, which would otherwise be ignored because
    // the key is still held.
    FrameKeyUp('X', 0, 0);
    // Registering with "any modifiers" drops b's exact registration and then loses to a's.
    FrameKeyRegister(b, 'X', FRAME_KEY_ANY_MODIFIERS);
    TakeLog();
    FrameKeyDown('X', 0, 0);
    EXPECT_THAT(Keys(), ElementsAre("A 30 f2 k88 r0"));
    FrameKeyUp('X', 0, 0);
    // With a's exact registration gone, b's is the only one left, and it accepts the press even
    // with Alt held.
    FrameKeyUnregister(a, 'X', 0);
    TakeLog();
    FrameKeyDown('X', 0, MODIFIER_ALT);
    EXPECT_THAT(Keys(), ElementsAre("B 30 f3 k88 r0"));
    FrameKeyUp('X', 0, MODIFIER_ALT);
}

TEST_F(FrameKeyTest, RemappedKeyTriggersTheOtherTokenUpToItsRelease) {
    FrameId listener = Make(0, PROC_C);
    FrameMsgRegister(listener, FRAME_MSG_KEY_REMAP);
    FrameId hot = Make(0, PROC_B);
    FrameKeyRegister(hot, 'Q', 0);
    uint32_t table[KEYS];
    // Reading the current table first keeps every other key as it was, because setting replaces
    // the table as a whole.
    FrameKeyGetRemapTable(KEYS, table);
    table['E'] = 'Q';
    TakeLog();
    FrameKeySetRemapTable(KEYS, table);
    // A frame registered for the remap message hears of the new table once.
    EXPECT_THAT(TakeLog(), ElementsAre("C 63 f2"));

    FrameKeyDown('E', 0, 0);
    FrameKeySetFocus(Make(0, PROC_A));   // the release still follows the press
    FrameKeyUp('E', 0, 0);
    // The key pressed is E, yet both lines carry token 81, which is Q. The new focus gets its
    // focus message in between but not the release.
    EXPECT_THAT(Keys(), ElementsAre("B 30 f3 k81 r0", "A 31 f4 v1", "B 32 f3 k81 r0"));

    std::vector<uint32_t> keys;
    uint32_t index = 0, osKey = 0;
    // The index carries the position from one call to the next. Only E's entry was changed, so Q
    // still maps to itself and both keys are found, E first.
    while (FrameKeyEnumOsKeys('Q', &index, &osKey))
        keys.push_back(osKey);
    EXPECT_THAT(keys, ElementsAre(uint32_t('E'), uint32_t('Q')));
}

TEST_F(FrameKeyTest, KeyCommandTokensAboveTheKeysTakeRegistrations) {
    constexpr uint32_t SHOT = 174, LANGUAGE = 187;   // key commands, only reached by remapping
    FrameId focus = Make(0, PROC_A);
    FrameKeySetFocus(focus);
    FrameId hot = Make(0, PROC_B);
    // Precedence lets the command beat the focus, and any modifiers lets it match while Shift is
    // held, as in the press below.
    FrameKeyRegister(hot, SHOT, FRAME_KEY_PRECEDENCE | FRAME_KEY_ANY_MODIFIERS);
    FrameKeyRegister(hot, LANGUAGE, FRAME_KEY_PRECEDENCE | FRAME_KEY_ANY_MODIFIERS);
    uint32_t table[KEYS];
    FrameKeyGetRemapTable(KEYS, table);
    table['P'] = SHOT;
    table['L'] = LANGUAGE;
    FrameKeySetRemapTable(KEYS, table);
    TakeLog();

    // The press goes to the command's holder over the focus, and the release follows it with the
    // same command token although the focus moved in between.
    FrameKeyDown('P', 0, MODIFIER_SHIFT);
    FrameKeySetFocus(0);
    FrameKeyUp('P', 0, MODIFIER_SHIFT);
    EXPECT_THAT(Keys(), ElementsAre("B 30 f3 k174 r0", "A 31 f2 v0", "B 32 f3 k174 r0"));

    // Unregistering one command leaves the other; the key falls back to its own token.
    FrameKeySetFocus(focus);
    // The flags are the same as at registration. P still maps to 174, but with no holder for that
    // token the focused frame gets the key's own token, 80.
    FrameKeyUnregister(hot, SHOT, FRAME_KEY_PRECEDENCE | FRAME_KEY_ANY_MODIFIERS);
    TakeLog();
    Press('P');
    Press('L');
    EXPECT_THAT(Keys(), ElementsAre("A 30 f2 k80 r0", "A 32 f2 k80 r0", "B 30 f3 k187 r0",
                                    "B 32 f3 k187 r0"));

    // A command registered by a frame that goes is gone with it; a second frame takes its place.
    FrameDestroy(hot);
    FrameId next = Make(0, PROC_C);
    // This registration wants no modifiers, which Press('L') satisfies by passing none.
    FrameKeyRegister(next, LANGUAGE, FRAME_KEY_PRECEDENCE);
    TakeLog();
    Press('L');
    EXPECT_THAT(Keys(), ElementsAre("C 30 f4 k187 r0", "C 32 f4 k187 r0"));
}

// Of the four downs sent, the second is dropped in every case. The focus gets repeat counts 0, 1
// and 2, a plain registration only 0, and one with FRAME_KEY_REPEAT again all three.
TEST_F(FrameKeyTest, RepeatsReachTheFocusButOnlyRepeatingRegistrations) {
    struct Case {
        bool focus;
        uint32_t flags;
        int downs;
    };
    for (const Case& c : {Case{true, 0, 3}, Case{false, 0, 1}, Case{false, FRAME_KEY_REPEAT, 3}}) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << " flags " << c.flags);
        FrameId a = Make(0, PROC_A);
        if (c.focus)
            FrameKeySetFocus(a);
        else
            FrameKeyRegister(a, 'W', c.flags);
        TakeLog();
        FrameKeyDown('W', 0, 0);
        FrameKeyDown('W', 0, 0);   // a second first press while held is dropped
        FrameKeyDown('W', 1, 0);
        FrameKeyDown('W', 2, 0);
        FrameKeyUp('W', 0, 0);
        std::vector<std::string> log = Keys();
        // The spaces around 30 tie the match to the message number, so a frame or key that happens
        // to contain 30 is not counted.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.find(" 30 ") != l.npos; }),
                  c.downs);
        // The release arrives once and last, whether or not the repeats were delivered.
        EXPECT_EQ(log.back().substr(0, 5), "A 32 ");
        FrameDestroy(a);
    }
}

TEST_F(FrameKeyTest, ModalFrameTakesTheFocusAndGivesItBackIfItStillExists) {
    for (bool editDies : {false, true}) {
        SCOPED_TRACE(editDies ? "edit destroyed meanwhile" : "edit kept");
        FrameId edit = Make(0, PROC_A);
        FrameKeySetFocus(edit);
        // Creating the modal frame is enough to take the focus from the edit; nothing has to ask
        // for it.
        FrameId modal = Make(0, PROC_B, 0, FRAME_STYLE_MODAL);
        FrameId inside = Make(modal, PROC_C);
        EXPECT_EQ(FrameKeyGetFocus(), 0u);
        EXPECT_FALSE(FrameIsFocused(edit));
        FrameKeyRegister(edit, 'Z', FRAME_KEY_PRECEDENCE);
        // A plain registration inside the modal frame wins here, although precedence would beat it
        // if both frames could be reached.
        FrameKeyRegister(inside, 'Z', 0);
        TakeLog();
        Press('Z');   // the edit's precedence counts for nothing outside the modal frame
        EXPECT_THAT(Keys(), ElementsAre("C 30 f" + std::to_string(inside) + " k90 r0",
                                        "C 32 f" + std::to_string(inside) + " k90 r0"));
        if (editDies)
            FrameDestroy(edit);
        FrameDestroy(modal);
        // Destroying the modal frame hands the focus back to the saved frame, or leaves it at 0
        // when that frame has gone.
        EXPECT_EQ(FrameKeyGetFocus(), editDies ? 0u : edit);
        // In the other round the edit was destroyed above, so only here may it be queried and
        // destroyed.
        if (!editDies) {
            EXPECT_TRUE(FrameIsFocused(edit));
            FrameDestroy(edit);
        }
    }
}

TEST_F(FrameKeyTest, ModalFrameHoldingTheFocusLetsGoWhenTheSavedFocusIsHidden) {
    FrameId edit = Make(0, PROC_A);
    FrameKeySetFocus(edit);
    FrameId modal = Make(0, PROC_B, 0, FRAME_STYLE_MODAL);
    // The modal frame now holds the focus itself, so its end has to clear that as well as try to
    // restore the edit.
    FrameKeySetFocus(modal);
    FrameShow(edit, 0);
    FrameDestroy(modal);   // the hand-back is refused; the dying frame must not keep the focus
    EXPECT_EQ(FrameKeyGetFocus(), 0u);
    EXPECT_FALSE(FrameIsFocused(edit));
}

TEST_F(FrameKeyTest, CharactersFollowCaptureThenTheKeyThatMadeThem) {
    FrameId edit = Make(0, PROC_A);
    FrameKeySetFocus(edit);
    FrameId hot = Make(0, PROC_B);
    FrameKeyRegister(hot, KEY_F1, 0);
    TakeLog();
    // The press has to come before its character, since the character goes where that key's press
    // went.
    FrameKeyDown('K', 0, 0);
    Char(u'k');
    FrameKeyUp('K', 0, 0);
    // Token 32 in the expected lines is F1. No line with message 3 stands between the press and
    // the release, so the character reached nobody.
    FrameKeyDown(KEY_F1, 0, 0);
    Char(u'?');   // made by a hotkey's press: nobody types it
    FrameKeyUp(KEY_F1, 0, 0);
    EXPECT_THAT(Keys(), ElementsAre("A 30 f2 k75 r0", "A 3 f2 c107", "A 32 f2 k75 r0",
                                    "B 30 f3 k32 r0", "B 32 f3 k32 r0"));

    FrameId capture = Make(0, PROC_C);
    // Capture takes characters only: K's press and release still go to the focused frame.
    FrameKeyRegisterCapture(capture, 0);
    TakeLog();
    FrameKeyDown('K', 0, 0);
    Char(u'k');
    Char(u'k', 1);         // repeats only with FRAME_KEY_REPEAT
    Char(u'i', 0, true);   // the input method's characters go to the focus
    FrameKeyUp('K', 0, 0);
    EXPECT_THAT(Keys(),
                ElementsAre("A 30 f2 k75 r0", "C 3 f4 c107", "A 3 f2 c105", "A 32 f2 k75 r0"));
    // Once the capture is gone, the same key stroke sends its character to the focus again.
    FrameKeyUnregisterCapture(capture);
    FrameKeyDown('K', 0, 0);
    Char(u'k');
    FrameKeyUp('K', 0, 0);
    EXPECT_THAT(Keys(), ElementsAre("A 30 f2 k75 r0", "A 3 f2 c107", "A 32 f2 k75 r0"));
}

TEST_F(FrameKeyTest, FocusIsRefusedToHiddenFramesAndLostWithVisibility) {
    FrameId parent = Make(0, PROC_A);
    FrameId edit = Make(parent, PROC_B);
    FrameId hidden = Make(0, PROC_C, 0, FRAME_STYLE_HIDDEN);
    // The accepted request and the refused one both answer 0, so the answer cannot tell them
    // apart. FrameKeyGetFocus shows that the refused one left the focus with the edit.
    EXPECT_EQ(FrameKeySetFocus(edit), 0u);
    EXPECT_EQ(FrameKeySetFocus(hidden), 0u);
    EXPECT_EQ(FrameKeyGetFocus(), edit);
    TakeLog();
    // Hiding the parent hides the edit with it, so the edit loses the focus and is told so, though
    // it was not hidden itself.
    FrameShow(parent, 0);
    EXPECT_EQ(FrameKeyGetFocus(), 0u);
    EXPECT_FALSE(FrameIsFocused(edit));
    EXPECT_THAT(Keys(), ElementsAre("B 31 f3 v0"));
}

TEST_F(FrameKeyTest, ClearingYieldsToAFocusChosenByTheLosingFrame) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(0, PROC_B);
    FrameKeySetFocus(a);
    // The handler runs inside the FrameKeySetFocus(0) call below, so the focus changes again
    // before that call has finished.
    On(PROC_A, FRAME_MSG_FOCUS, [&](const FrameMsgHdr*, void* payload, void*) {
        // A focus value of 0 means the frame is losing the focus, and only then does a pass it to
        // b.
        if (!FrameMsgValue(payload))
            FrameKeySetFocus(b);
        return 0u;
    });
    // The frame that was told it has the focus really has it, alone carries the bit, and is
    // what the clearing call answers.
    EXPECT_EQ(FrameKeySetFocus(0), b);
    EXPECT_EQ(FrameKeyGetFocus(), b);
    EXPECT_TRUE(FrameIsFocused(b));
    EXPECT_FALSE(FrameIsFocused(a));
}

TEST_F(FrameKeyTest, DisablingOrDestroyingAHolderReleasesItsKeys) {
    FrameId a = Make(0, PROC_A);
    FrameKeySetFocus(a);
    FrameKeyDown('S', 0, MODIFIER_SHIFT);
    TakeLog();
    // Disabling sends the release itself while S is still physically held, so the frame is not
    // left believing the key is down.
    FrameEnable(a, 0);
    EXPECT_THAT(Keys(), ElementsAre("A 32 f2 k83 r0"));
    FrameKeyUp('S', 0, 0);   // already released: nothing more
    EXPECT_THAT(Keys(), IsEmpty());

    FrameId b = Make(0, PROC_B);
    // The disabled frame a is still there, which makes b the one taker of both the key and its
    // characters.
    FrameKeyRegister(b, 'S', 0);
    FrameKeyRegisterCapture(b, 0);
    FrameKeyDown('S', 0, 0);
    FrameDestroy(b);   // nodes freed: the teardown's checks hold and the release finds nobody
    TakeLog();
    FrameKeyUp('S', 0, 0);
    Char(u's');
    EXPECT_THAT(Keys(), IsEmpty());
}

TEST_F(FrameKeyTest, KeysOutsideTheTokenRangeAreIgnored) {
    FrameId a = Make(0, PROC_A);
    FrameKeySetFocus(a);
    uint32_t table[KEYS];
    FrameKeyGetRemapTable(KEYS, table);
    // No token has this number, so the entry is passed over and R arrives as itself, token 82.
    table['R'] = 5000;   // a remap table read back from stored preferences
    FrameKeySetRemapTable(KEYS, table);
    TakeLog();
    // KEYS is the first value past the end of the table, and the release below tries one near the
    // top of the 32-bit range. Neither may log anything.
    FrameKeyDown(KEYS, 0, 0);
    FrameKeyUp(0xfffffffe, 0, 0);
    FrameKeyDown('R', 0, 0);
    EXPECT_THAT(Keys(), ElementsAre("A 30 f2 k82 r0"));
}

TEST(FrameKeyDeathTest, RemapTableOfAnotherSizeIsAnAssertion) {
    // The contexts are set up inside the statement, so they exist only in the child process. The
    // table really has KEYS + 1 entries, so the count is the one thing wrong.
    EXPECT_DEATH(
        {
            PropContext* props = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS);
            PropContextSet(props);
            FrameCtxBegin();
            uint32_t table[KEYS + 1] = {};
            FrameKeyGetRemapTable(KEYS + 1, table);
        },
        "count == arrsize\\(s_remapTable\\)");
}

// A held key reads as down from its press to its release, also when no frame took it; key
// command tokens are never down.
TEST_F(FrameKeyTest, KeysReadAsDownWhileHeld) {
    constexpr uint32_t A = 'A';
    EXPECT_FALSE(FrameKeyIsDown(A));
    // This test makes no frames of its own, so the key must read as down from the press alone.
    KeyDown(A);
    EXPECT_TRUE(FrameKeyIsDown(A));
    EXPECT_FALSE(FrameKeyIsDown('B'));
    KeyUp(A);
    EXPECT_FALSE(FrameKeyIsDown(A));
    EXPECT_FALSE(FrameKeyIsDown(140));
}
