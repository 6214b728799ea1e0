// The edit control and the input method, end to end in a live main context: the fake input
// method's records are pumped, translated and routed to the focused edit, which hosts the
// candidate and reading windows, takes compositions into its text, and hands the input method
// its text and selection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImeCand.h"
#include "engine/controls/CtlImeReading.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/tests/support/CtlFakeIme.h"
#include "engine/event/tests/EventFixture.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/tests/support/GrFakeDdi.h"

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Runs the edit in a live context against a scripted input method and checks both directions: what
// the input method posts changes the edit, and what the edit reports lands in the records of
// m_ime. Start comes first in a test, because creating the context runs the s_onCreate callback
// that builds the device and the edit. Test bodies then touch frames through OnContext, which
// parks a closure in s_run for the tick handler RunPending to run during the next step. The shared
// state is static because the frame procs and the handler are plain functions without a fixture
// pointer. Posted input needs a Step before its effect can be read.
class CtlEditImeTest : public EventContextTest {
public:
    static inline HGrDevice s_device = nullptr;
    static inline FrameId s_edit = 0;
    // Read when the context is created, so Start sets it before calling Create.
    static inline uint32_t s_styles = 0;
    // Holds one closure at a time; a second one set before a step would replace the first.
    static inline std::function<void()> s_run;
    static inline std::vector<uint32_t> s_builds;         // content kinds the edit built
    static inline FFrameProc s_candidateProc = nullptr;   // the spy's own, when set

    void SetUp() override {
        EventContextTest::SetUp();
        GrFakeDdiInstall();
        // Lives from before the context is created until after it has ended, so the edit has an
        // input method to talk to throughout.
        m_ime = std::make_unique<CCtlFakeIme>();
        s_run = nullptr;
        s_builds.clear();
        s_candidateProc = nullptr;
        // Only stored here; it runs when Start creates the context. It captures nothing and works
        // through the statics.
        s_onCreate = [] {
            s_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
            ASSERT_TRUE(s_device);
            FrameInitialize(s_device);
            const uint32_t extents[2] = {10, 10};
            // Font and text style are registered before the edit exists, so they are there when it
            // first measures text.
            FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
            FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
            s_edit = FrameCreate(FRAME_ID_ROOT, s_styles, 0, EditSpy, nullptr, nullptr);
            // The edit spans 100 to 124 vertically, with y running upward, which leaves 100 units
            // below it for the candidate and reading windows.
            const Vector2 pos = {100, 100}, size = {300, 24};
            FrameSetRect(s_edit, &pos, &size);
            EventRegisterHandler(EVENT_TICK, RunPending, -1);
        };
    }

    void TearDown() override {
        EventContextTest::TearDown();   // the context's end takes the frame tree down
        if (s_device)
            HandleRelease(s_device);
        // The static outlives this fixture; null keeps the next teardown from releasing the same
        // handle again if its context never got a device.
        s_device = nullptr;
        m_ime.reset();
        GrFakeDdiRemove();
        // Drops a closure that never ran, whose captures may refer to locals of the finished test.
        s_run = nullptr;
    }

    // A thin class over CtlEditProc: it names that proc as its base, notes what it needs and
    // passes each message on, so the edit behaves as usual.
    static uint32_t EditSpy(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlEditProc;
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILD)
            s_builds.push_back(static_cast<const FrameContentBuildParams*>(payload)->kind);
        // Written before the base call, so the choice is already in place when CtlEditProc handles
        // the message.
        if (hdr->msgId == CTL_EDIT_MSG_CHILD_PROCS && s_candidateProc)
            static_cast<CtlEditChildProcs*>(out)->candidateProc = s_candidateProc;
        return FrameMsgCallBase(hdr, payload, out);
    }

    // Adds no behaviour to CtlImeCandProc; its own proc address is what lets a test tell the two
    // classes apart.
    static uint32_t OwnCandidates(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlImeCandProc;
        return FrameMsgCallBase(hdr, payload, out);
    }

    static void RunPending(const EvtHandlerHdr*, const void*) {
        // The exchange empties s_run before the call, so a closure runs once and later ticks find
        // nothing to do.
        if (auto run = std::exchange(s_run, nullptr))
            run();
    }

    // Runs fn on the context in its next step, before that step's queued events: what the last
    // step queued has been handled.
    static void OnContext(std::function<void()> fn) {
        // The closure has run by the time Step returns, which is why callers can capture their
        // locals by reference.
        s_run = std::move(fn);
        Step();
    }

    // The context with a sized window and the edit focused, with text.
    static void Start(uint32_t styles, const char16_t* text = u"") {
        s_styles = styles;
        Create();
        Step();
        const uint32_t size[2] = {800, 600};
        ASSERT_TRUE(
            EventTestQueue(EventTestGetContext(), EVENT_WINDOW_RESIZED, size, sizeof(size)));
        // The new window size is handled before the edit gets its text and focus.
        Step();
        OnContext([text] {
            // The text goes in before the focus, so gaining the focus selects it and reports it to
            // the input method.
            CtlEditSetText(s_edit, text);
            FrameKeySetFocus(s_edit);
        });
    }

    // Each after a step that handles what the input method posted.
    static FrameId Child(uint32_t code) {
        Step();
        FrameId child = 0;
        // The result is 0 when the edit has no child under this code, which is how the tests
        // recognise a closed window.
        OnContext([&] { child = FrameGetChild(s_edit, code); });
        return child;
    }

    static std::u16string Text() {
        Step();
        char16_t buffer[64] = {};
        OnContext([&] { CtlEditGetText(s_edit, buffer, 64); });
        return buffer;
    }

    static CtlFakeImeCandidates Page(uint32_t pageStart, uint32_t selection) {
        CtlFakeImeCandidates list;
        // Thirty entries in pages of five, so there is a further page for the next button to ask
        // for.
        list.count = 30;
        list.selection = selection;
        list.pageStart = pageStart;
        list.pageSize = 5;
        list.curPageSize = 5;
        // The first name follows the page: a start of 0 gives "k0" to "k4", a start of 5 gives
        // "k1" to "k5". The second row therefore changes from "k1" to "k2" when the page moves.
        for (uint32_t i = 0; i < 5; ++i)
            list.strings.push_back(u"k" + std::u16string(1, char16_t(u'0' + pageStart / 5 + i)));
        return list;
    }

    std::unique_ptr<CCtlFakeIme> m_ime;
};
}   // namespace

TEST_F(CtlEditImeTest, FocusHandsTheInputMethodTheTextAndSelection) {
    Start(CTL_EDIT_STYLE_ENABLE_IME, u"hi");
    // The length of 3 keeps the terminating null in the expected string; the text is handed over
    // with it, so a plain "hi" would not match.
    EXPECT_THAT(m_ime->m_texts, Contains(std::u16string(u"hi\0", 3)));
    ASSERT_FALSE(m_ime->m_selections.empty());
    EXPECT_EQ(m_ime->m_selections.back(), (CtlFakeImeSelection{2, 2, 0}));   // all selected
}

TEST_F(CtlEditImeTest, CandidateWindowFollowsTheInputMethodsList) {
    Start(CTL_EDIT_STYLE_ENABLE_IME);
    m_ime->OpenCandidates(Page(0, 1));
    const FrameId cand = Child(1);
    ASSERT_TRUE(cand);
    bool isCand = false;
    std::u16string second;
    OnContext([&] {
        isCand = FrameHasClass(cand, CtlImeCandProc);
        TArray<char16_t> text;
        CtlTextSelectableGetText(FrameGetChild(cand, CHILD_CANDIDATE_FIRST + 1), &text);
        second = text.Ptr();
    });
    EXPECT_TRUE(isCand);
    EXPECT_EQ(second, u"k1");

    // A changed list goes to the same window.
    m_ime->ChangeCandidates(Page(5, 7));
    // The same id as before means the window was updated in place, not destroyed and made anew.
    EXPECT_EQ(Child(1), cand);
    OnContext([&] {
        TArray<char16_t> text;
        CtlTextSelectableGetText(FrameGetChild(cand, CHILD_CANDIDATE_FIRST + 1), &text);
        second = text.Ptr();
    });
    EXPECT_EQ(second, u"k2");

    // Its clicks reach the input method.
    m_ime->TakeRequests();
    OnContext([&] {
        FrameMsgNotify(FrameGetChild(cand, CHILD_CANDIDATE_FIRST + 3), CTL_TEXTSEL_NOTIFY_ACTIVATE,
                       0, 0);
        FrameMsgNotify(FrameGetChild(cand, CTL_IMECAND_CHILD_NEXT), 6, 0, 0);
    });
    // The activated row is the fourth of a page starting at entry 5, so the input method is told 5
    // + 3 = 8, an index into the whole list and not into the page.
    EXPECT_THAT(m_ime->TakeRequests(),
                ElementsAre(CtlFakeImeRequest{3, 0, 8}, CtlFakeImeRequest{2, 0, 0}));
    EXPECT_THAT(m_ime->TakePageKeys(), ElementsAre(26u));

    m_ime->CloseCandidates();
    EXPECT_EQ(Child(1), 0u);
}

TEST_F(CtlEditImeTest, DerivingEditChoosesTheCandidateWindowsClass) {
    Start(CTL_EDIT_STYLE_ENABLE_IME);
    // Has to be set before the candidate list opens, since that is when the window's class
    // matters.
    s_candidateProc = OwnCandidates;
    m_ime->OpenCandidates(Page(0, 1));
    const FrameId cand = Child(1);
    ASSERT_TRUE(cand);
    bool own = false, base = false;
    OnContext([&] {
        own = FrameHasClass(cand, OwnCandidates);
        base = FrameHasClass(cand, CtlImeCandProc);
    });
    EXPECT_TRUE(own);
    // A derived class also counts as its base, so both questions are answered with yes.
    EXPECT_TRUE(base);
}

TEST_F(CtlEditImeTest, ReadingWindowFollowsTheReadingString) {
    Start(CTL_EDIT_STYLE_ENABLE_IME);
    m_ime->Reading(1, 0, {u"a", u"b"});
    const FrameId reading = Child(2);
    ASSERT_TRUE(reading);
    bool isReading = false;
    OnContext([&] { isReading = FrameHasClass(reading, CtlImeReadingProc); });
    EXPECT_TRUE(isReading);
    m_ime->CloseReading();
    EXPECT_EQ(Child(2), 0u);
    // A reading string without characters closes the window too.
    m_ime->Reading(1, 0, {u"a"});
    // The window has to be open here, or its absence after the empty reading string would show
    // nothing.
    ASSERT_TRUE(Child(2));
    m_ime->Reading(1, 0, {});
    EXPECT_EQ(Child(2), 0u);
}

TEST_F(CtlEditImeTest, WindowsStandSideBySideUnderTheCaretLine) {
    Start(CTL_EDIT_STYLE_ENABLE_IME, u"abc");
    m_ime->Status(1, 1);
    m_ime->Reading(1, 0, {u"a", u"b"});
    m_ime->OpenCandidates(Page(0, 1));
    Step();
    Step();
    RectF edit = {}, reading = {}, cand = {};
    OnContext([&] {
        edit = FrameGetClientRect(s_edit);
        reading = FrameGetFrameRect(FrameGetChild(s_edit, 2));
        cand = FrameGetFrameRect(FrameGetChild(s_edit, 1));
    });
    // Rules out an empty reading window, for which the edge comparisons below could hold by
    // accident.
    EXPECT_GT(reading.x1, reading.x0);
    EXPECT_FLOAT_EQ(cand.x0, reading.x1);
    // With y running upward y1 is the top edge, so the two windows hang from the same height.
    EXPECT_FLOAT_EQ(cand.y1, reading.y1);
    EXPECT_GE(reading.x0, edit.x0);
    EXPECT_LT(reading.y1, edit.y1);   // under the caret's line
    EXPECT_LE(cand.x1, edit.x1);
}

TEST_F(CtlEditImeTest, CompositionReplacesTheTextUnlessReadOnlyOrOff) {
    Start(CTL_EDIT_STYLE_ENABLE_IME, u"xy");
    auto compose = [&](const std::u16string& text) {
        CtlFakeImeComposition comp;
        comp.cursor = uint32_t(text.size());
        comp.selection = comp.cursor;
        comp.text = text;
        // The composition carries the whole text, so the clause starts at 2, behind "xy"; with one
        // character added it covers 2 to 3.
        comp.clauses = {{2, uint32_t(text.size()), 1}};
        // Cleared for each composition, so the counts below belong to the latest one.
        s_builds.clear();
        m_ime->Compose(comp);
        Step();
        Step();   // a render draws the clauses
    };
    auto setReadOnly = [](uint32_t readOnly) {
        OnContext([readOnly] {
            FrameMsgSend(s_edit, CTL_EDIT_MSG_SET_READ_ONLY, FrameMsgWord(readOnly), nullptr);
        });
    };
    // Mode 0 (the input method off): nothing changes.
    m_ime->Status(1, 0);
    compose(u"xy\xD55C");
    EXPECT_EQ(Text(), u"xy");
    EXPECT_EQ(std::count(s_builds.begin(), s_builds.end(), 6u), 0);

    // On: the composition is the text, its target clause drawn as its own kind.
    m_ime->Status(1, 1);
    // The same composition as before; the mode is the one difference, so the mode alone decides
    // whether it is taken.
    compose(u"xy\xD55C");
    EXPECT_EQ(Text(), u"xy\xD55C");
    // The steps taken inside Text are counted too, so the clause is built once and not again on
    // each step.
    EXPECT_EQ(std::count(s_builds.begin(), s_builds.end(), 6u), 1);

    // Read-only: the text stays.
    setReadOnly(1);
    compose(u"xy\xD55C\xAE00");
    EXPECT_EQ(Text(), u"xy\xD55C");
    setReadOnly(0);
    // The composition refused a moment ago is accepted now, which ties the refusal to the
    // read-only state.
    compose(u"xy\xD55C\xAE00");
    EXPECT_EQ(Text(), u"xy\xD55C\xAE00");
}

TEST_F(CtlEditImeTest, TheCompositionAreaIsTheCaretInWindowPixels) {
    Start(CTL_EDIT_STYLE_ENABLE_IME, u"abc");
    m_ime->Status(1, 1);
    Step();
    Step();
    ASSERT_FALSE(m_ime->m_areas.empty());
    RectF edit = {};
    float unit = 0, screenH = 0;
    OnContext([&] {
        edit = FrameGetFrameRect(s_edit);
        unit = FrameGetUnitsPerPixel();
        screenH = FrameGetScreenSize().y;
    });
    // Areas are recorded as they are reported, so the last one belongs to the caret's final place.
    const CtlFakeImeArea area = m_ime->m_areas.back();
    // One pixel wide at the caret, inside the field, y measured down from the window's top.
    EXPECT_EQ(area.x1, area.x0 + 1);
    EXPECT_GT(area.x0, edit.x0 / unit);
    EXPECT_LT(area.x0, edit.x1 / unit);
    EXPECT_LT(area.y0, area.y1);
    // Frame coordinates run upward in units and the area downward in pixels, so the edit's top y1
    // gives the smaller value. With a height of 600, one unit per pixel and an edit from 100 to
    // 124, the area must lie between 476 and 500, give or take one pixel for rounding.
    EXPECT_GE(area.y0, (screenH - edit.y1) / unit - 1);
    EXPECT_LE(area.y1, (screenH - edit.y0) / unit + 1);
}
