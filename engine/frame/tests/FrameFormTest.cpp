/*
 * Checks how forms, which give a frame a design size and its children rectangles and anchors, are
 * loaded, bound and turned into sizes and positions. Most tests write a form file through Load or
 * register a control table, apply the form to a parent and then query the children through Design,
 * Default, SizeIn and PosIn. Registered forms live outside the fixture, so it resets them before
 * and after each test. What the loader refuses is read from a log queue that TakeLines empties, so
 * each check sees just the lines since the previous one.
 */
#include "engine/frame/FrameForm.h"

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "engine/frame/FrameFormInt.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

namespace {
using FormLines = std::vector<std::u16string>;

// Two names whose case-insensitive hashes are equal (found by search; checked below).
const char16_t* const COLLIDE_A = u"BTN59480";
const char16_t* const COLLIDE_B = u"BTN59832";

// Little-endian UTF-16 with its byte order mark: the low byte of each unit goes first, so u'A'
// (0x0041) becomes 41 00.
std::vector<uint8_t> Utf16File(const std::u16string& text) {
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t ch : text) {
        bytes.push_back(uint8_t(ch));
        bytes.push_back(uint8_t(ch >> 8));
    }
    return bytes;
}

// Serves for positions as well as sizes, with w holding x and h holding y. Equality and the stream
// operator let EXPECT_EQ compare both numbers at once and print them as 400x300.
struct Size2 {
    int32_t w, h;
    bool operator==(const Size2&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Size2& s) {
    return out << s.w << "x" << s.h;
}

class FrameFormTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Without the reset, a form name used by an earlier test would count as taken and the new
        // form would be refused.
        FrameFormsReset();
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_log);
        FrameFormsReset();
        FrameTest::TearDown();
        // The wait is skipped when the quiet check already holds; otherwise the test fails if the
        // wait gives up.
        ASSERT_TRUE(ExeFileTestQuiet() || ExeFileTestWait(ExeFileTestQuiet));
    }

    // Writes a form file with this text and loads it.
    void Load(const std::u16string& text) {
        // Each load gets a file name of its own, so a test can load two forms without overwriting
        // the first file.
        std::string name = "f" + std::to_string(m_files++) + ".txt";
        m_dir.Write(name.c_str(), Utf16File(text));
        FrameLoadForms(m_dir.Path(name.c_str()).c_str());
    }

    FormLines TakeLines() {
        FormLines lines;
        uint32_t severity = 0;
        // Reads until the queue answers null, so a second call returns only newer lines. Each line
        // must also carry severity 2, which spares the tests a check of their own.
        while (const char16_t* line = LogQueueRead(m_log, &severity)) {
            EXPECT_EQ(severity, 2u);
            lines.push_back(line);
        }
        return lines;
    }

    // A parent with one named child per name; answers the children in order.
    std::vector<FrameId> Family(FrameId* parent, std::initializer_list<const char16_t*> names) {
        *parent = Make(0, PROC_A);
        // Children get codes 1, 2, 3 and so on in the order of the names; file forms bind them by
        // name.
        std::vector<FrameId> children;
        uint32_t code = 1;
        for (const char16_t* name : names)
            children.push_back(Make(*parent, PROC_B, code++, 0, name));
        return children;
    }

    static Size2 Design(FrameId id) {
        // Starting from -1 makes an expected zero meaningful: the query must have written it. The
        // other helpers below do the same.
        int32_t size[2] = {-1, -1};
        FrameFormGetDesignSize(FrameGet(id), size);
        return {size[0], size[1]};
    }
    static Size2 Default(FrameId id) {
        int32_t size[2] = {-1, -1};
        FrameFormGetDefaultSize(FrameGet(id), size);
        return {size[0], size[1]};
    }
    static Size2 SizeIn(FrameId id, Size2 parent) {
        const int32_t parentSize[2] = {parent.w, parent.h};
        int32_t size[2] = {-1, -1};
        FrameFormGetSize(FrameGet(id), parentSize, size);
        return {size[0], size[1]};
    }
    // The top-down position for a parent of that size whose client corner is at origin.
    static Size2 PosIn(FrameId id, Size2 parent, Size2 frame, Size2 origin = {0, 0}) {
        // The frame's actual size is passed apart from the form's size, because right, bottom and
        // centred anchors place the frame by the size it really has.
        const int32_t parentSize[2] = {parent.w, parent.h};
        const int32_t parentOrigin[2] = {origin.w, origin.h};
        const uint32_t frameSize[2] = {uint32_t(frame.w), uint32_t(frame.h)};
        int32_t pos[2] = {-1, -1};
        FrameFormGetPos(FrameGet(id), parentOrigin, parentSize, frameSize, pos);
        return {pos[0], pos[1]};
    }

    CExeFileTestDir m_dir;
    LogQueueReader* m_log = nullptr;
    int m_files = 0;
};

// The collision cases below prove something only while these two names share a hash; if the hash
// function changes, this test fails first and a new pair is needed.
TEST(FrameFormHash, TestNamesCollide) {
    ASSERT_EQ(StrHashI(COLLIDE_A), StrHashI(COLLIDE_B));
}

TEST_F(FrameFormTest, AppliedFileFormPlacesEachAnchorKind) {
    // An entry reads x, y, width, height, anchor letters and an optional default size. The letters
    // vary in case and spacing on purpose ("lr", "RT", "l B"), and the names "right" and "main"
    // differ in case from the file, since all of these must be accepted.
    Load(
        u"[Main]\r\n"
        u"DefSize=400,300\r\n"
        u"Stretch=10,20,100,30,lr,50,20\r\n"
        u"Right=300,20,80,30,RT\r\n"
        u"Centre=150,100,100,40\r\n"
        u"Bottom=20,250,60,30,l B\r\n"
        u"Tall=0,50,40,100,LBT\r\n");
    FrameId parent = 0;
    std::vector<FrameId> kids =
        Family(&parent, {u"Stretch", u"right", u"Centre", u"Bottom", u"Tall", u"Other"});
    FrameApplyForm(parent, u"main");
    EXPECT_TRUE(TakeLines().empty());

    EXPECT_EQ(Design(parent), (Size2{400, 300}));
    EXPECT_EQ(Default(kids[0]), (Size2{50, 20}));
    EXPECT_EQ(Default(kids[1]), (Size2{0, 0}));
    EXPECT_FALSE(FrameFormHasEntry(FrameGet(kids[5])));   // not named by the form
    EXPECT_EQ(Design(kids[0]), (Size2{0, 0}));            // no form applied to the child itself

    // Each case gives the parent's size, the frame's actual size passed to PosIn, and the expected
    // results of SizeIn and PosIn.
    struct Case {
        int kid;
        Size2 parent;
        Size2 frame;
        Size2 size;
        Size2 pos;
    };
    // The form was designed at 400 x 300, so a 500 wide parent has grown by 100. Stretch then
    // becomes 100 + 100 = 200 wide, and Bottom in a 500 high parent lands at 250 + 30 + 500 - 300
    // - 30 = 450. Tall in a 100 high parent would be 100 + 100 - 300 = -100 high and is held at 1.
    const Case cases[] = {
        // L and R: the width stretches by the parent's growth, x stays.
        {0, {500, 300}, {200, 30}, {200, 30}, {10, 20}},
        {0, {400, 300}, {100, 30}, {100, 30}, {10, 20}},
        // R alone: the 20-unit gap to the right edge is kept (300 + 80 + 500 - 400 - 80).
        {1, {500, 300}, {80, 30}, {80, 30}, {400, 20}},
        // Neither: the centre's offset from the form's centre is kept, halves truncated.
        {2, {500, 400}, {100, 40}, {100, 40}, {200, 150}},
        {2, {401, 301}, {101, 41}, {100, 40}, {150, 100}},
        // B alone: y + h + P.h - H - S.h keeps the gap to the bottom; T alone keeps the top.
        {3, {400, 500}, {60, 30}, {60, 30}, {20, 450}},
        {1, {400, 500}, {80, 30}, {80, 30}, {300, 20}},
        // B and T: the height stretches, never below 1.
        {4, {400, 500}, {40, 300}, {40, 300}, {0, 50}},
        {4, {400, 100}, {40, 1}, {40, 1}, {0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kid " << c.kid << " in " << c.parent);
        EXPECT_EQ(SizeIn(kids[c.kid], c.parent), c.size);
        EXPECT_EQ(PosIn(kids[c.kid], c.parent, c.frame), c.pos);
    }
    // Without an entry every query answers zeros.
    EXPECT_EQ(SizeIn(kids[5], {500, 500}), (Size2{0, 0}));
    EXPECT_EQ(PosIn(kids[5], {500, 500}, {10, 10}), (Size2{0, 0}));
    EXPECT_EQ(Default(kids[5]), (Size2{0, 0}));
}

TEST_F(FrameFormTest, ScreenAnchoredControlIgnoresItsParent) {
    // The screen size is set directly because these queries are called without a layout pass.
    FrameCtx().m_screenW = 1000.0f;
    FrameCtx().m_screenH = 800.0f;
    Load(
        u"[Hud]\r\n"
        u"DefSize=800,600\r\n"
        u"Bar=0,10,800,20,SLRT\r\n"
        u"Corner=10,10,50,50,S R B\r\n"
        u"Free=0,0,10,10,S\r\n");   // centred on the screen: no design size warning with S
    FrameId parent = 0;
    std::vector<FrameId> kids = Family(&parent, {u"Bar", u"Corner"});
    FrameApplyForm(parent, u"Hud");
    EXPECT_TRUE(TakeLines().empty());

    // Measured against the 1000 x 800 screen, then made relative to the parent at (100, 50).
    EXPECT_EQ(SizeIn(kids[0], {300, 200}), (Size2{1000, 20}));
    // The bar starts at (0, 10) on the screen, so relative to the parent's corner it is at (0 -
    // 100, 10 - 50). Its width above is 800 + 1000 - 800 = 1000, whatever the parent measures.
    EXPECT_EQ(PosIn(kids[0], {300, 200}, {1000, 20}, {100, 50}), (Size2{-100, -40}));
    // Right and bottom anchors give (210, 210) on the screen, hence (110, 160) after the parent's
    // corner is taken off.
    EXPECT_EQ(PosIn(kids[1], {300, 200}, {50, 50}, {100, 50}),
              (Size2{10 + 50 + 1000 - 800 - 50 - 100, 10 + 50 + 800 - 600 - 50 - 50}));
}

TEST_F(FrameFormTest, LoadingLogsAndSkipsWhatItCannotUse) {
    struct Case {
        const char* what;
        std::u16string text;
        FormLines lines;
        std::vector<std::pair<const char16_t*, bool>> bound;   // child name, bound to an entry
    };
    std::u16string a = COLLIDE_A, b = COLLIDE_B;
    // The cases differ in how much is lost. A colliding key or an out-of-range control drops that
    // entry alone, a colliding section or a bad design size drops the whole form, and a missing
    // design size is only reported, with the controls still bound. Positions must fit signed 16
    // bits and sizes unsigned 16 bits, so 'Ok' sits exactly on the limits and is accepted.
    const Case cases[] = {
        {"colliding keys",
         u"[K]\r\nDefSize=10,10\r\n" + a + u"=1,1,1,1,LT\r\n" + b + u"=2,2,2,2,LT\r\n",
         {u"Frame: Control key '" + b +
          u"' in form 'K' hashes to the same value as another key in the same section."},
         {{COLLIDE_A, true}}},
        {"colliding sections",
         u"[" + a + u"]\r\nDefSize=10,10\r\nX=1,1,1,1,LT\r\n[" + b + u"]\r\nY=1,1,1,1,LT\r\n",
         {u"Frame: Form '" + b + u"' hashes to same value as an existing form."},
         {{u"X", true}, {u"Y", false}}},
        {"numbers out of range",
         u"[K]\r\nDefSize=400,300\r\nX=40000,0,1,1,LT\r\nY=0,-40000,1,1,LT\r\nW=0,0,70000,1,LT\r\n"
         u"D=0,0,1,1,LT,0,99999\r\nOk=-32768,32767,65535,65535,LT,65535,65535\r\n",
         {u"Frame: Control 'X' in form 'K' has a value out of range.",
          u"Frame: Control 'Y' in form 'K' has a value out of range.",
          u"Frame: Control 'W' in form 'K' has a value out of range.",
          u"Frame: Control 'D' in form 'K' has a value out of range."},
         {{u"X", false}, {u"Y", false}, {u"W", false}, {u"D", false}, {u"Ok", true}}},
        {"design size out of range",
         u"[K]\r\nDefSize=40000,10\r\nX=1,1,1,1,LT\r\n",
         {u"Frame: Form 'K' has a 'DefSize' value out of range."},
         {{u"X", false}}},
        {"design size missing",
         u"[K]\r\nL=1,1,1,1,lt\r\nR=1,1,1,1,RT\r\nC=1,1,1,1,L\r\nS=1,1,1,1,s\r\n",
         {u"Control 'R' in form 'K' requires a non-zero 'DefSize' width value",
          u"Control 'C' in form 'K' requires a non-zero 'DefSize' height value"},
         {{u"L", true}, {u"R", true}, {u"C", true}, {u"S", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases reuse the form name 'K', which would otherwise be refused as a duplicate
        // after the first.
        FrameFormsReset();
        Load(c.text);
        EXPECT_EQ(TakeLines(), c.lines);
        // Every section is offered to the same parent; what was skipped binds nothing.
        FrameId parent = Make(0, PROC_A);
        std::vector<FrameId> kids;
        for (auto [name, bound] : c.bound)
            kids.push_back(Make(parent, PROC_B, 0, 0, name));
        // Only some of these names exist in a given case. COLLIDE_A also stands for COLLIDE_B
        // here, as both hash alike, so 'Y' would be bound if the refused section had been stored.
        // Any line logged by applying an unknown form would turn up in the next case's comparison.
        for (const char16_t* form : {u"K", COLLIDE_A})
            FrameApplyForm(parent, form);
        for (size_t i = 0; i < kids.size(); ++i)
            EXPECT_EQ(FrameFormHasEntry(FrameGet(kids[i])), c.bound[i].second) << i;
        FrameDestroy(parent);
    }
}

TEST_F(FrameFormTest, ExtremeValuesInRangeAreKeptExactly) {
    // LT anchors use neither the parent's size nor the design size, so even a 1 x 1 parent must
    // give back the stored limits unaltered. The zero design height is harmless for the same
    // reason.
    Load(u"[K]\r\nDefSize=32767,0\r\nOk=-32768,32767,65535,65535,LT,65535,65535\r\n");
    FrameId parent = 0;
    std::vector<FrameId> kids = Family(&parent, {u"Ok"});
    FrameApplyForm(parent, u"K");
    EXPECT_EQ(Design(parent), (Size2{32767, 0}));
    EXPECT_EQ(Default(kids[0]), (Size2{65535, 65535}));
    EXPECT_EQ(SizeIn(kids[0], {1, 1}), (Size2{65535, 65535}));
    EXPECT_EQ(PosIn(kids[0], {1, 1}, {1, 1}), (Size2{-32768, 32767}));
}

TEST_F(FrameFormTest, SecondFileCannotReplaceARegisteredForm) {
    Load(u"[Main]\r\nDefSize=100,100\r\nA=1,2,3,4,LT\r\n");
    Load(u"[MAIN]\r\nDefSize=200,200\r\nA=9,9,9,9,LT\r\nB=1,1,1,1,LT\r\n");
    // 'MAIN' matches 'Main' because names are hashed without regard to case. The refused section
    // adds nothing to the first one: 'A' keeps 3 x 4 and the extra 'B' stays unbound.
    EXPECT_EQ(TakeLines(),
              FormLines{u"Frame: Form 'MAIN' hashes to same value as an existing form."});
    FrameId parent = 0;
    std::vector<FrameId> kids = Family(&parent, {u"A", u"B"});
    FrameApplyForm(parent, u"Main");
    EXPECT_EQ(Design(parent), (Size2{100, 100}));
    EXPECT_EQ(SizeIn(kids[0], {100, 100}), (Size2{3, 4}));
    EXPECT_FALSE(FrameFormHasEntry(FrameGet(kids[1])));
}

TEST_F(FrameFormTest, UnreadableFileIsLoggedWithItsName) {
    std::u16string path = m_dir.Path("missing.txt");
    FrameLoadForms(path.c_str());
    EXPECT_EQ(TakeLines(), FormLines{u"Frame: Failed to load form file " + path});
}

TEST_F(FrameFormTest, CodeFormRegistersOnceAndAppliesEveryTime) {
    // A control lists the child code, x, y, width, height, anchor flags and default size. Codes
    // take the place of the names used in files.
    const int32_t defSize[2] = {200, 100};
    const FrameFormControl first[] = {
        {7, 10, 20, 30, 40, FRAME_FORM_LEFT | FRAME_FORM_TOP, 5, 6},
        {8, uint32_t(-5), 0, 50, 10, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    };
    // Each value differs from the first table's entry for code 7, so anything taken from this
    // table would show in the checks.
    const FrameFormControl second[] = {{7, 99, 99, 99, 99, 0, 0, 0}};
    FrameId one = Make(0, PROC_A);
    FrameId a7 = Make(one, PROC_B, 7);
    FrameId a8 = Make(one, PROC_B, 8);
    FrameId a9 = Make(one, PROC_B, 9);
    // Registering also applies the form to the frame passed in, so no FrameApplyForm is needed
    // before the queries.
    FrameRegisterForm(one, u"Dialog", defSize, 2, first);
    EXPECT_EQ(Design(one), (Size2{200, 100}));
    EXPECT_EQ(Default(a7), (Size2{5, 6}));
    EXPECT_EQ(PosIn(a7, {200, 100}, {30, 40}), (Size2{10, 20}));
    EXPECT_EQ(PosIn(a8, {200, 100}, {50, 10}), (Size2{-5, 0}));   // x is signed in its slot
    // Anchored left and right, the control widens from 50 by the parent's growth of 300 - 200,
    // giving 150.
    EXPECT_EQ(SizeIn(a8, {300, 100}), (Size2{150, 10}));
    EXPECT_FALSE(FrameFormHasEntry(FrameGet(a9)));

    // The name is taken: the second set of controls is ignored, the first applied to this frame.
    FrameId two = Make(0, PROC_A);
    FrameId b7 = Make(two, PROC_B, 7);
    FrameRegisterForm(two, u"DIALOG", defSize, 1, second);
    EXPECT_EQ(PosIn(b7, {200, 100}, {30, 40}), (Size2{10, 20}));
    EXPECT_EQ(Default(b7), (Size2{5, 6}));

    // Named children do not match entries keyed by child code.
    FrameId three = Make(0, PROC_A);
    FrameId named = Make(three, PROC_B, 1, 0, u"7");
    FrameApplyForm(three, u"Dialog");
    EXPECT_FALSE(FrameFormHasEntry(FrameGet(named)));
    EXPECT_EQ(Design(three), (Size2{200, 100}));
}

TEST_F(FrameFormTest, RootTakesAFormAndUnknownNamesChangeNothing) {
    Load(u"[SCREEN]\r\nDefSize=640,480\r\nWindow=10,10,100,100,LT\r\n");
    FrameId window = Make(0, PROC_A, 0, 0, u"Window");
    // Applying to id 0 reaches the root frame, as the root's design size shows. An unknown name
    // must leave both that size and the child's binding as they were.
    FrameApplyForm(0, u"Nothing");
    EXPECT_EQ(Design(FRAME_ID_ROOT), (Size2{0, 0}));
    EXPECT_FALSE(FrameFormHasEntry(FrameGet(window)));

    FrameApplyForm(0, u"screen");
    EXPECT_EQ(Design(FRAME_ID_ROOT), (Size2{640, 480}));
    EXPECT_TRUE(FrameFormHasEntry(FrameGet(window)));

    // Another form that does not name the child leaves its binding alone.
    Load(u"[Other]\r\nDefSize=1,1\r\nElse=0,0,1,1,LT\r\n");
    // The root's design size is replaced, but the window still answers 100 x 100 from the SCREEN
    // entry: applying a form rebinds just the children it names.
    FrameApplyForm(0, u"Other");
    EXPECT_EQ(Design(FRAME_ID_ROOT), (Size2{1, 1}));
    EXPECT_EQ(SizeIn(window, {640, 480}), (Size2{100, 100}));
}

TEST_F(FrameFormTest, LayoutPassPlacesBoundChildrenYUp) {
    FrameRectSetScreen(1000, 800, 1);
    Load(u"[Dlg]\r\nDefSize=400,300\r\nOk=300,250,80,30,RB\r\nTitle=10,10,380,20,LRT\r\n");
    FrameId window = Make(0, PROC_A);
    const Vector2 pos = {100, 100}, size = {500, 400};
    FrameSetRect(window, &pos, &size);
    FrameId ok = Make(window, PROC_B, 1, 0, u"Ok");
    FrameId title = Make(window, PROC_B, 2, 0, u"Title");
    FrameApplyForm(window, u"Dlg");
    FrameLayoutUpdate();

    // Top-down form rectangles become bottom-left positions inside the 500 x 400 window.
    struct Case {
        FrameId id;
        Vector2 pos, size;
    };
    // Ok keeps its gaps to the right and bottom: x is 300 + 80 + 500 - 400 - 80 = 400, the
    // top-down y is 250 + 30 + 400 - 300 - 30 = 350, and seen from the bottom that is 400 - 350 -
    // 30 = 20. Title widens by 100 to 480 and sits at 400 - 10 - 20 = 370.
    for (const Case& c : {Case{ok, {400, 20}, {80, 30}}, Case{title, {10, 370}, {480, 20}}}) {
        SCOPED_TRACE(c.id);
        Vector2 gotPos = {}, gotSize = {};
        FrameGetPosSize(c.id, &gotPos, &gotSize, nullptr, nullptr);
        EXPECT_FLOAT_EQ(gotPos.x, c.pos.x);
        EXPECT_FLOAT_EQ(gotPos.y, c.pos.y);
        EXPECT_FLOAT_EQ(gotSize.x, c.size.x);
        EXPECT_FLOAT_EQ(gotSize.y, c.size.y);
    }
    // The window is 500 wide, so 400 can only come from the form.
    EXPECT_FLOAT_EQ(FrameGetIdealSizeUnbounded(window).x, 400.0f);   // the form's design size
}

using FrameFormDeathTest = FrameFormTest;

TEST_F(FrameFormDeathTest, MisuseAndCorruptPartsAssert) {
    // This style runs the test again in a new process for each death check instead of continuing
    // from a plain fork, which is the dependable choice when other threads may exist.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const int32_t defSize[2] = {1, 1};
    const FrameFormControl control = {1, 0, 0, 1, 1, 0, 0, 0};
    EXPECT_DEATH(FrameLoadForms(nullptr), "filename");
    EXPECT_DEATH(FrameApplyForm(0, nullptr), "formName");
    EXPECT_DEATH(FrameRegisterForm(0, nullptr, defSize, 1, &control), "formName");
    EXPECT_DEATH(FrameRegisterForm(0, u"F", defSize, 0, &control), "formControlCount");
    EXPECT_DEATH(FrameRegisterForm(0, u"F", defSize, 1, nullptr), "formControls");

    FrameId frame = Make(0, PROC_A);
    // Writing the part directly is the way to reach these assertions, because applying an unknown
    // name changes nothing.
    FrameGet(frame)->m_form.m_form = 12345;   // a hash no form has
    EXPECT_DEATH(Design(frame), "dlgSpec");
    // The control table is empty here: the registrations above ran only in the child processes
    // that died, so any entry index is out of range.
    FrameGet(frame)->m_form.m_entry = 3;   // past the empty control table
    EXPECT_DEATH(SizeIn(frame, {1, 1}), "s_ctlSpecs");
    EXPECT_DEATH(PosIn(frame, {1, 1}, {1, 1}), "s_ctlSpecs");
    EXPECT_DEATH(Default(frame), "s_ctlSpecs");
    // Puts an unbound part back so that teardown does not meet the corrupt values.
    FrameGet(frame)->m_form = FrameFormPart{};
}
}   // namespace
