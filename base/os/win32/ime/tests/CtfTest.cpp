// The input-method module's framework side over a scripted text framework: the text store as the
// framework's text services call it, and what the sinks post reaching the input queue as events.
#include "base/os/win32/ime/Ctf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/Ime.h"
#include "base/os/win32/ime/tests/support/CtfFakeFramework.h"
#include "base/os/win32/ime/tests/support/ImeFakeImm.h"
#include "base/os/win32/ime/tests/support/ImeTestPayload.h"
#include "platform/win32/Win32Imm.h"
#include "base/rtl/Mem.h"
#include "platform/win32/Win32Msg.h"

namespace {

// The cast fixes which base the IUnknown pointer is taken from, so AdviseSink and UnadviseSink are
// handed the same pointer for the same sink.
IUnknown* Unknown(CCtfFakeStoreSink* sink) {
    return static_cast<ITextStoreACPSink*>(sink);
}

// Fixture shared by every test here. A test that wants the scripted framework calls Start; one
// that does not runs with m_framework, m_store and m_sink null, and Stop then has nothing to undo.
// Events drains the input queue, so each check sees what was posted since the previous drain.
class CtfTest : public testing::Test {
protected:
    // The window exists before any test body runs because attaching needs a handle, and the queue
    // is reset first so that nothing left by an earlier test is counted.
    void SetUp() override {
        Win32WindowSetHeadless(true);
        OsInputTestReset();
        (void)Win32RegisterClass(u"CtfTest", Win32DefWindowProc);
        m_window = Win32CreateWindow(u"CtfTest", u"", 0, 0, 0, 200, 100, 0);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        // Must come before the window is destroyed, as the module is still attached to it. After a
        // test that has already shut down, m_framework is null and this returns at once.
        Stop();
        Win32DestroyWindow(m_window);
        OsInputTestReset();
    }

    // The framework set up and attached, input on, the test's sink advised on the store.
    void Start(LANGID language = 0x0411) {
        // The fake must exist before CtfInitialize, which returns 0 when there is no framework,
        // and its language is set before the module can ask for it.
        m_framework = std::make_unique<CCtfFakeFramework>();
        m_framework->m_language = language;
        ASSERT_EQ(CtfInitialize(), 1u);
        CtfAttachWindow(m_window);
        // The store is looked up after the attach, since it is the attach that brings it to the
        // framework.
        ASSERT_NE(m_framework->Store(), nullptr);
        m_store = m_framework->Store();
        m_sink = new CCtfFakeStoreSink;
        // The store grants locks through this sink. Without it RequestLock returns E_UNEXPECTED
        // and UnderLock could not run its work.
        ASSERT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, Unknown(m_sink), 0), S_OK);
        // Whatever enabling posts is thrown away by the drain that follows, so a test's event
        // counts start from an empty queue.
        CtfEnable();
        (void)Events();
    }
    // Undoes Start in reverse: the sink leaves the store, the module lets go of the framework, and
    // the fake is destroyed last because CtfShutdown still calls into it. Safe to repeat, since
    // the reset pointer makes a second call return.
    void Stop() {
        if (!m_framework)
            return;
        if (m_store)
            (void)m_store->UnadviseSink(Unknown(m_sink));
        CtfShutdown();
        Win32ComRelease(&m_sink);
        m_store = nullptr;
        m_framework.reset();
    }

    // Takes all waiting events in order. An event's payload stays attached to its data field, so a
    // caller expecting candidates, a reading or a composition must take or free it.
    std::vector<OsInputEvent> Events() {
        std::vector<OsInputEvent> events;
        OsInputEvent event;
        while (OsInputGetEvent(&event))
            events.push_back(event);
        return events;
    }

    // Runs work under a granted lock of these flags.
    void UnderLock(uint32_t flags, const std::function<void()>& work) {
        // Only the first grant: a queued request granted when this lock ends runs nothing.
        m_sink->m_underLock = [&, done = false](uint32_t) mutable {
            if (!std::exchange(done, true))
                work();
        };
        // Starts as a failure so that S_OK below shows the store wrote the grant. The call's own
        // result and the grant are separate answers: a refused synchronous lock returns S_OK with
        // an error in the grant.
        HRESULT grant = E_FAIL;
        EXPECT_EQ(m_store->RequestLock(flags, &grant), S_OK);
        EXPECT_EQ(grant, S_OK);
        // The callback refers to this call's work argument, so it must not stay installed after
        // the return.
        m_sink->m_underLock = nullptr;
    }

    // The count includes the final 0: "ab" is passed as 3.
    void SetText(const std::u16string& text) {
        CtfSetText(text.c_str(), uint32_t(text.size()) + 1);
    }

    // Reads the store's text under a read lock of its own, so call it outside UnderLock: it
    // installs its own callback and needs its own grant. The buffer takes 64 units, which bounds
    // the texts it can compare whole.
    std::u16string Text() {
        std::u16string text(64, u'\0');
        uint32_t units = 0;
        UnderLock(TS_LF_READ, [&] {
            EXPECT_EQ(
                m_store->GetText(0, -1, text.data(), 64, &units, nullptr, 0, nullptr, nullptr),
                S_OK);
        });
        text.resize(units);
        return text;
    }

    // The candidate list element's update, and the one event it gives.
    ImeTestCandidates Update(uint32_t id, uint32_t type) {
        EXPECT_EQ(m_framework->UiElementSink()->UpdateUIElement(id), S_OK);
        std::vector<OsInputEvent> events = Events();
        EXPECT_EQ(events.size(), 1u);
        // ASSERT_EQ cannot be used in a function that returns a value, so this test keeps
        // events[0] from being read when the update posted nothing.
        if (events.size() != 1)
            return {};
        EXPECT_EQ(events[0].type, type);
        return ImeTestTakeCandidates(events[0]);
    }

    // Distinct strings by index: 0 is "cA", 9 is "cJ", 22 is "cW". A page's first string therefore
    // tells where the page began.
    static std::vector<std::u16string> Numbered(uint32_t count) {
        std::vector<std::u16string> strings;
        for (uint32_t i = 0; i < count; ++i)
            strings.push_back(u"c" + std::u16string(1, char16_t(u'A' + i)));
        return strings;
    }

    Win32Hwnd m_window = nullptr;
    // Null before Start and after Stop; Stop uses it to tell whether there is anything to undo.
    std::unique_ptr<CCtfFakeFramework> m_framework;
    // Borrowed: Start takes no reference, so it is good until CtfShutdown unless a test adds one.
    ITextStoreACP* m_store = nullptr;
    // Holds the reference from new, released in Stop or by a test that shuts down itself.
    CCtfFakeStoreSink* m_sink = nullptr;
};

// After a failed CtfInitialize the other calls must still be harmless, as the module makes them
// without knowing whether a framework exists.
TEST_F(CtfTest, WithoutAFrameworkNothingIsSetUp) {
    EXPECT_EQ(CtfInitialize(), 0u);
    CtfAttachWindow(m_window);
    CtfEnable();
    CtfSetText(u"ab", 3);
    CtfPostState(0x0411);
    EXPECT_TRUE(Events().empty());
    CtfShutdown();

    // A framework without one of its classes is as none; what was made is released again.
    CCtfFakeFramework framework;
    framework.m_missingClass = &CLSID_TF_InputProcessorProfiles;
    EXPECT_EQ(CtfInitialize(), 0u);
    // Set-up got far enough to fail on one class, yet no sink may stay registered with the
    // framework.
    EXPECT_EQ(framework.UiElementSink(), nullptr);
    CtfShutdown();
}

// Counts are compared relative to refs, because the framework may hold references of its own. With
// a starting count of 1, the two queries and AddRef make refs 4, the next AddRef 5, and the four
// releases give 4, 3, 2 and 1.
TEST_F(CtfTest, ObjectsCountReferencesAndAnswerOnlyTheirInterfaces) {
    Start();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(m_store->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ITfContextOwnerCompositionSink* composition = nullptr;
    ASSERT_EQ(m_store->QueryInterface(IID_ITfContextOwnerCompositionSink,
                                      reinterpret_cast<void**>(&composition)),
              S_OK);
    // Starts as a non-null pointer so that the check after the refused query proves the output was
    // cleared.
    void* other = &other;
    EXPECT_EQ(m_store->QueryInterface(IID_ITfUIElementSink, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    uint32_t refs = m_store->AddRef();
    EXPECT_EQ(composition->AddRef(), refs + 1);   // one object behind both interfaces
    EXPECT_EQ(m_store->Release(), refs);
    EXPECT_EQ(composition->Release(), refs - 1);
    EXPECT_EQ(composition->Release(), refs - 2);
    (void)unknown->Release();
    EXPECT_EQ(m_framework->UiElementSink()->QueryInterface(IID_ITextStoreACP, &other),
              E_NOINTERFACE);
}

TEST_F(CtfTest, LockRequestsAreGrantedQueuedOrRefused) {
    Start();
    HRESULT syncGrant = S_OK, asyncWrite = S_OK, asyncRead = S_OK;
    HRESULT asyncReadResult = S_OK;
    UnderLock(TS_LF_READ, [&] {
        // A synchronous lock that conflicts with the one held cannot wait, so the grant says
        // TS_E_SYNCHRONOUS. The same request without the flag is queued and answered TS_S_ASYNC.
        EXPECT_EQ(m_store->RequestLock(TS_LF_READWRITE | TS_LF_SYNC, &syncGrant), S_OK);
        EXPECT_EQ(m_store->RequestLock(TS_LF_READWRITE, &asyncWrite), S_OK);
        // A second read lock is not queued while a read lock is held: here the call itself fails,
        // unlike the synchronous request, whose refusal is in the grant.
        asyncReadResult = m_store->RequestLock(TS_LF_READ, &asyncRead);
    });
    EXPECT_EQ(syncGrant, TS_E_SYNCHRONOUS);
    EXPECT_EQ(asyncWrite, TS_S_ASYNC);
    EXPECT_EQ(asyncReadResult, E_FAIL);
    // The queued write lock was granted as soon as the read lock ended.
    EXPECT_EQ(m_sink->m_grants, (std::vector<uint32_t>{TS_LF_READ, TS_LF_READWRITE}));

    HRESULT grant;
    EXPECT_EQ(m_store->RequestLock(TS_LF_READ, nullptr), E_INVALIDARG);
    // With no sink there is nobody to grant a lock to, hence E_UNEXPECTED, and a second unadvise
    // finds no connection. The sink is advised again so that the limit below is met and Stop has a
    // sink to remove.
    ASSERT_EQ(m_store->UnadviseSink(Unknown(m_sink)), S_OK);
    EXPECT_EQ(m_store->RequestLock(TS_LF_READ, &grant), E_UNEXPECTED);
    EXPECT_EQ(m_store->UnadviseSink(Unknown(m_sink)), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, Unknown(m_sink), 0), S_OK);
    // The store takes one sink at a time. The refused one is still the test's to release.
    CCtfFakeStoreSink* second = new CCtfFakeStoreSink;
    EXPECT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, Unknown(second), 0),
              CONNECT_E_ADVISELIMIT);
    (void)second->Release();
}

TEST_F(CtfTest, TextReadsNeedTheLockAndStopAtTheTextsEnd) {
    Start();
    SetText(u"0123456789");
    // Caret 5 and selection 3 to 5 in a text of 10 units, so that a GetEndACP answer of 5 cannot
    // be mistaken for the text's length.
    CtfSetSelection(5, 3, 5);
    int32_t end = 0;
    EXPECT_EQ(m_store->GetEndACP(&end), TS_E_NOLOCK);
    uint32_t units = 9;
    int32_t next = 0;
    char16_t buffer[16] = {};
    TS_RUNINFO run = {};
    uint32_t runs = 0;
    EXPECT_EQ(m_store->GetText(0, -1, buffer, 16, &units, nullptr, 0, nullptr, nullptr),
              TS_E_NOLOCK);
    UnderLock(TS_LF_READ, [&] {
        EXPECT_EQ(m_store->GetEndACP(&end), S_OK);
        // No buffer: the length only.
        EXPECT_EQ(m_store->GetText(0, -1, nullptr, 0, &units, &run, 1, &runs, &next), S_OK);
        EXPECT_EQ(units, 10u);
        EXPECT_EQ(run.uCount, 10u);
        EXPECT_EQ(runs, 1u);
        EXPECT_EQ(next, 10);
        // Position 10 is the end of the 10 units and a valid start that reads nothing; 11 is past
        // it and an error.
        EXPECT_EQ(m_store->GetText(10, -1, buffer, 16, &units, nullptr, 0, nullptr, &next), S_OK);
        EXPECT_EQ(units, 0u);
        EXPECT_EQ(m_store->GetText(11, -1, buffer, 16, &units, nullptr, 0, nullptr, nullptr),
                  TS_E_INVALIDPOS);
        // An end past the text reads to the text's end.
        EXPECT_EQ(m_store->GetText(7, 40, buffer, 16, &units, nullptr, 0, nullptr, &next), S_OK);
        EXPECT_EQ(std::u16string(buffer, units), u"789");
        // Positions 2 to 6 are four units but the buffer takes three: "234" is returned and next
        // is 2 + 3 = 5, where a following read goes on. The buffer is full, so the text is
        // compared by its count and not by a final 0.
        EXPECT_EQ(m_store->GetText(2, 6, buffer, 3, &units, nullptr, 0, nullptr, &next), S_OK);
        EXPECT_EQ(std::u16string(buffer, units), u"234");
        EXPECT_EQ(next, 5);
    });
    EXPECT_EQ(end, 5);   // the selection's end, not the text's
}

TEST_F(CtfTest, InsertionReplacesTheSelectionUnlessOnlyQueried) {
    Start();
    SetText(u"abcdef");
    // Selects "cd", the range that the query reports and the insertion replaces.
    CtfSetSelection(2, 2, 4);
    int32_t start = -1, end = -1;
    TS_TEXTCHANGE change = {};
    EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_QUERYONLY, u"x", 1, &start, &end, &change),
              TS_E_NOLOCK);
    UnderLock(TS_LF_READWRITE, [&] {
        // The two flags contradict each other, one asking for no range and the other for nothing
        // but the range, so together they are refused. A null text with a count of 1 is refused as
        // well.
        EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_NOQUERY | TS_IAS_QUERYONLY, u"x", 1, &start,
                                                 &end, &change),
                  E_INVALIDARG);
        EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_NOQUERY, nullptr, 1, &start, &end, &change),
                  E_INVALIDARG);
        // Reports the range the insertion would replace, 2 to 4, and leaves the text as it is, so
        // no layout change follows when the lock ends.
        EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_QUERYONLY, u"x", 1, &start, &end, &change),
                  S_OK);
        EXPECT_EQ(start, 2);
        EXPECT_EQ(end, 4);
    });
    EXPECT_EQ(Text(), u"abcdef");
    EXPECT_EQ(m_sink->m_layoutChanges, 0u);

    UnderLock(TS_LF_READWRITE, [&] {
        // Three units replace two: the old range 2 to 4 becomes 2 to 5 and "abcdef" becomes
        // "abXYZef". The change record keeps both ends, from which the caller can tell that the
        // text grew by one.
        EXPECT_EQ(m_store->InsertTextAtSelection(0, u"XYZ", 3, &start, &end, &change), S_OK);
    });
    EXPECT_EQ(Text(), u"abXYZef");
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(change.acpStart, 2);
    EXPECT_EQ(change.acpOldEnd, 4);
    EXPECT_EQ(change.acpNewEnd, 5);
    EXPECT_EQ(m_sink->m_layoutChanges, 1u);   // once, when the lock ended

    // SetText clamps its range to the text; a selection the program left past the text's end
    // replaces only what is there.
    UnderLock(TS_LF_READWRITE,
              [&] { EXPECT_EQ(m_store->SetText(0, 5, 99, u"!", 1, &change), S_OK); });
    EXPECT_EQ(Text(), u"abXYZ!");
    // Shortens the text to two units without touching the selection, which is then cut to 2..2, so
    // "c" is appended.
    SetText(u"ab");
    UnderLock(TS_LF_READWRITE, [&] {
        EXPECT_EQ(m_store->InsertTextAtSelection(0, u"c", 1, &start, &end, &change), S_OK);
    });
    EXPECT_EQ(Text(), u"abc");
}

TEST_F(CtfTest, FormattedTextIsADataObjectOfTheRange) {
    Start();
    SetText(u"hello");
    IDataObject* data = nullptr;
    IDataObject* empty = nullptr;
    UnderLock(TS_LF_READ, [&] {
        // An end before the start is an error, except for -1, which stands for the text's end: 1
        // to -1 in "hello" is "ello".
        EXPECT_EQ(m_store->GetFormattedText(3, 1, &data), E_INVALIDARG);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(m_store->GetFormattedText(1, -1, &data), S_OK);
        EXPECT_EQ(m_store->GetFormattedText(2, 2, &empty), S_OK);
    });
    ASSERT_NE(data, nullptr);
    ASSERT_NE(empty, nullptr);
    // The one form the object offers: Unicode text in a global memory block. The checks below
    // change one field at a time to see it refused.
    FORMATETC format = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&format), S_OK);
    STGMEDIUM medium = {};
    // GetData allocates the block and the caller frees it. The lock has ended by now, so the
    // object must carry the text itself rather than read the store.
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    EXPECT_EQ(medium.tymed, uint32_t(TYMED_HGLOBAL));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(Win32GlobalLock(medium.hGlobal))),
              u"ello");
    Win32GlobalFree(medium.hGlobal);
    // An empty text gives a block holding one 0.
    ASSERT_EQ(empty->GetData(&format, &medium), S_OK);
    EXPECT_EQ(Win32GlobalSize(medium.hGlobal), 2u);
    EXPECT_EQ(*static_cast<const char16_t*>(Win32GlobalLock(medium.hGlobal)), 0);
    Win32GlobalFree(medium.hGlobal);

    // Four bytes hold two units, while "ello" with its final 0 needs ten, so the caller's block is
    // too small and the copy is refused.
    STGMEDIUM small = {TYMED_HGLOBAL, Win32GlobalAlloc(GMEM_FIXED, 4), nullptr};
    EXPECT_EQ(data->GetDataHere(&format, &small), STG_E_MEDIUMFULL);
    Win32GlobalFree(small.hGlobal);
    FORMATETC other = format;
    other.cfFormat = 1;
    // The same unsupported format gives different errors: DV_E_FORMATETC from GetDataHere,
    // E_INVALIDARG from GetData.
    EXPECT_EQ(data->GetDataHere(&other, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(&other, &medium), E_INVALIDARG);
    other = format;
    other.dwAspect = 0;
    EXPECT_EQ(data->QueryGetData(&other), DV_E_DVASPECT);
    EXPECT_EQ(data->GetCanonicalFormatEtc(&format, &other), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(data->SetData(&format, &medium, 0), E_NOTIMPL);
    (void)data->Release();
    (void)empty->Release();
}

TEST_F(CtfTest, SelectionChangesPostOutsideACompositionOnly) {
    Start();
    SetText(u"abcdef");
    // The active end is the start, so the caret is 1: the event carries the caret in x, the start
    // 1 in key and the end 4 in flags.
    TS_SELECTION_ACP selection = {1, 4, {TS_AE_START, 0}};
    UnderLock(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->SetSelection(1, &selection), S_OK); });
    std::vector<OsInputEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_COMP_NOTICE);
    EXPECT_EQ(events[0].x, 1);   // the caret at the start
    EXPECT_EQ(events[0].key, 1u);
    EXPECT_EQ(events[0].flags, 4u);
    TS_SELECTION_ACP read = {};
    uint32_t fetched = 0;
    UnderLock(TS_LF_READ, [&] {
        EXPECT_EQ(m_store->GetSelection(TF_DEFAULT_SELECTION, 1, &read, &fetched), S_OK);
        // There is one selection, reached by index 0 or TF_DEFAULT_SELECTION; any further index is
        // an error.
        EXPECT_EQ(m_store->GetSelection(2, 1, &read, &fetched), E_INVALIDARG);
    });
    EXPECT_EQ(read.style.ase, TS_AE_START);

    BOOL ok = 0;
    // From here the selection belongs to the composition: the store still takes the new one, as
    // GetSelection shows, but posts no notice.
    ASSERT_EQ(m_framework->Context()->m_composition->OnStartComposition(nullptr, &ok), S_OK);
    selection = {2, 40, {TS_AE_END, 0}};
    UnderLock(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->SetSelection(1, &selection), S_OK); });
    EXPECT_TRUE(Events().empty());
    UnderLock(TS_LF_READ, [&] { EXPECT_EQ(m_store->GetSelection(0, 1, &read, &fetched), S_OK); });
    EXPECT_EQ(read.acpEnd, 6);   // clamped to the text
    EXPECT_EQ(read.style.ase, TS_AE_END);
}

TEST_F(CtfTest, EditsPostTheCompositionWithAttributeRuns) {
    Start();
    // The returned atom stands for the attribute. A range carries the atom, and the module must
    // resolve it back to the attribute that ends up in the run.
    int32_t converted = m_framework->AddDisplayAttribute(ATTR_TARGET_CONVERTED);
    int32_t input = m_framework->AddDisplayAttribute(ATTR_INPUT);
    ITfContextOwnerCompositionSink* sink = m_framework->Context()->m_composition;
    BOOL ok = 0;
    ASSERT_EQ(sink->OnStartComposition(nullptr, &ok), S_OK);
    UnderLock(TS_LF_READWRITE, [&] {
        int32_t start, end;
        TS_TEXTCHANGE change;
        EXPECT_EQ(m_store->InsertTextAtSelection(0, u"にほんご", 4, &start, &end, &change), S_OK);
    });
    auto* view = new CCtfFakeView(0, 0);
    // A fake range is a start and a length, so (2, 2) further down covers positions 2 and 3 and
    // gives a run that ends at 4.
    auto* range = new CCtfFakeRange(0, 4);
    EXPECT_EQ(sink->OnUpdateComposition(view, range), S_OK);
    auto* first = new CCtfFakeRange(0, 2);
    first->m_atom = input;
    auto* second = new CCtfFakeRange(2, 2);
    second->m_atom = converted;
    // The start, the insertion, the update and this end of edit together give a single event. It
    // comes with the attribute runs, so the posting has to wait until the edit is complete.
    m_framework->EndEdit({new CCtfFakeRange(0, 4)}, {first, second});
    std::vector<OsInputEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    ImeTestComposition c = ImeTestTakeComposition(events[0]);
    EXPECT_EQ(c.text, u"にほんご");
    EXPECT_EQ(c.info.composing, 1u);
    ASSERT_EQ(c.runs.size(), 2u);
    EXPECT_EQ(c.runs[0].start, 0u);
    EXPECT_EQ(c.runs[0].end, 2u);
    EXPECT_EQ(c.runs[0].attribute, uint32_t(ATTR_INPUT));
    EXPECT_EQ(c.runs[1].end, 4u);
    EXPECT_EQ(c.runs[1].attribute, uint32_t(ATTR_TARGET_CONVERTED));

    // The end of the composition: no runs.
    auto* endView = new CCtfFakeView(0, 4);
    EXPECT_EQ(sink->OnEndComposition(endView), S_OK);
    // No range has changed here, yet the end of the composition must still be posted, with
    // composing 0, so that the edit control stops showing one.
    m_framework->EndEdit({}, {});
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    c = ImeTestTakeComposition(events[0]);
    EXPECT_EQ(c.info.composing, 0u);
    EXPECT_TRUE(c.runs.empty());
    (void)view->Release();
    (void)range->Release();
    (void)endView->Release();
}

TEST_F(CtfTest, CompositionPositionsPastTheAttributeTableGetNoRuns) {
    Start();
    int32_t input = m_framework->AddDisplayAttribute(ATTR_INPUT);
    std::u16string text(300, u'a');
    SetText(text);
    ITfContextOwnerCompositionSink* sink = m_framework->Context()->m_composition;
    BOOL ok = 0;
    ASSERT_EQ(sink->OnStartComposition(nullptr, &ok), S_OK);
    auto* view = new CCtfFakeView(0, 0);
    // Positions 250 to 289 of a 300 unit text. The run is cut at 256, the value of IME_RUNS, and
    // the positions from 256 on go without attributes instead of being written past the table.
    auto* range = new CCtfFakeRange(250, 40);
    EXPECT_EQ(sink->OnUpdateComposition(view, range), S_OK);
    auto* attribute = new CCtfFakeRange(250, 40);
    attribute->m_atom = input;
    m_framework->EndEdit({new CCtfFakeRange(250, 40)}, {attribute});
    std::vector<OsInputEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    ImeTestComposition c = ImeTestTakeComposition(events[0]);
    ASSERT_EQ(c.runs.size(), 1u);
    EXPECT_EQ(c.runs[0].start, 250u);
    EXPECT_EQ(c.runs[0].end, 256u);
    (void)view->Release();
    (void)range->Release();
}

TEST_F(CtfTest, CandidateListsArePagedAndPosted) {
    Start(0x0411);
    CtfFakeCandidates script;
    script.strings = Numbered(23);
    script.pageStarts = {0, 7, 14, 21};
    // The string flag makes the update cut the pages anew. The list's pages of 7 become pages of
    // 9, so 23 strings start pages at 0, 9 and 18; page 1 begins with string 9, "cJ", and
    // selection 13 stays an index into the whole list.
    script.updatedFlags = TF_CLUIE_STRING;
    script.selection = 13;
    script.currentPage = 1;
    CCtfFakeCandidateList* list = m_framework->AddCandidates(4, script);
    BOOL show = 1;
    ASSERT_EQ(m_framework->UiElementSink()->BeginUIElement(4, &show), S_OK);
    // Zero tells the input method not to draw the element, as the program draws it from the posted
    // events.
    EXPECT_EQ(show, 0);
    ImeTestCandidates c = Update(4, OS_INPUT_IME_CAND_OPENED);
    EXPECT_EQ(list->m_script.pageStarts, (std::vector<uint32_t>{0, 9, 18}));
    EXPECT_EQ(c.info.vertical, 1u);   // Japanese
    EXPECT_EQ(c.info.count, 23u);
    EXPECT_EQ(c.info.firstNumber, 1u);
    EXPECT_EQ(c.info.selection, 13u);
    EXPECT_EQ(c.info.pageStart, 9u);
    EXPECT_EQ(c.info.pageSize, 9u);
    EXPECT_EQ(c.info.curPageSize, 9u);
    ASSERT_EQ(c.strings.size(), 9u);
    EXPECT_EQ(c.strings[0], u"cJ");

    // The last page holds 5: pageSize stays 9; later updates are changes.
    list->m_script.updatedFlags = 0;
    list->m_script.currentPage = 2;
    // 23 - 18 = 5 strings are left for the last page. The string flag is off, so the pages set
    // before are kept.
    c = Update(4, OS_INPUT_IME_CAND_CHANGED);
    EXPECT_EQ(c.info.pageStart, 18u);
    EXPECT_EQ(c.info.curPageSize, 5u);
    EXPECT_EQ(c.info.pageSize, 9u);

    // A first page of 12 re-pages by 10, and a page never carries more than 10.
    list->m_script.pageStarts = {0, 12};
    list->m_script.updatedFlags = TF_CLUIE_STRING;
    list->m_script.currentPage = 0;
    c = Update(4, OS_INPUT_IME_CAND_CHANGED);
    EXPECT_EQ(list->m_script.pageStarts, (std::vector<uint32_t>{0, 10, 20}));
    EXPECT_EQ(c.info.curPageSize, 10u);
    // Without the string flag the pages are not cut again and page 0 would hold 12 strings; the
    // payload has room for IME_CANDIDATE_STRINGS, so it is limited to 10.
    list->m_script.pageStarts = {0, 12};
    list->m_script.updatedFlags = 0;
    c = Update(4, OS_INPUT_IME_CAND_CHANGED);
    EXPECT_EQ(c.info.curPageSize, 10u);
    EXPECT_EQ(c.info.pageSize, 10u);

    // A current page outside the index posts nothing.
    list->m_script.currentPage = 7;
    EXPECT_EQ(m_framework->UiElementSink()->UpdateUIElement(4), S_OK);
    EXPECT_TRUE(Events().empty());

    CtfSelectCandidate(5);
    EXPECT_EQ(list->m_selected, (std::vector<uint32_t>{5}));
    // Closing posts the event and makes the module forget the list, so the later choice of
    // candidate 6 no longer reaches it.
    ASSERT_EQ(m_framework->UiElementSink()->EndUIElement(4), S_OK);
    std::vector<OsInputEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_CAND_CLOSED);
    CtfSelectCandidate(6);   // no list shown
    EXPECT_EQ(list->m_selected.size(), 1u);
}

TEST_F(CtfTest, CandidateOrientationFollowsTheLanguage) {
    struct Case {
        LANGID language;
        Win32Guid guid;
        uint32_t vertical;
    };
    // The element's guid matters for Simplified Chinese: the row element gives a horizontal list
    // and another one a vertical list. The other languages are tried with an empty guid.
    const Case cases[] = {
        {0x0411, {}, 1},                          // Japanese
        {0x0412, {}, 0},                          // Korean
        {0x0404, {}, 1},                          // Traditional Chinese
        {0x0804, TSF_ROW_CANDIDATE_ELEMENT, 0},   // Simplified, the row element
        {0x0804, {}, 1},                          // Simplified, another element
        {0x0409, {}, 0},
    };
    for (const Case& test : cases) {
        Start(test.language);
        CtfFakeCandidates script;
        script.strings = Numbered(3);
        script.pageStarts = {0};
        script.guid = test.guid;
        (void)m_framework->AddCandidates(1, script);
        BOOL show = 1;
        ASSERT_EQ(m_framework->UiElementSink()->BeginUIElement(1, &show), S_OK);
        ImeTestCandidates c = Update(1, OS_INPUT_IME_CAND_OPENED);
        EXPECT_EQ(c.info.vertical, test.vertical) << std::hex << test.language;
        // The language is given to the framework at Start, so each case needs a fresh one, and the
        // module must let go of the old fake before the next Start replaces it.
        Stop();
    }
}

TEST_F(CtfTest, ReadingStringsArePostedAndEnded) {
    Start(0x0404);
    CCtfFakeReading* reading = m_framework->AddReading(2, u"ㄅㄆ");
    reading->m_error = 1;
    BOOL show = 1;
    ASSERT_EQ(m_framework->UiElementSink()->BeginUIElement(2, &show), S_OK);
    EXPECT_EQ(show, 0);
    ASSERT_EQ(m_framework->UiElementSink()->UpdateUIElement(2), S_OK);
    ASSERT_EQ(m_framework->UiElementSink()->EndUIElement(2), S_OK);
    // Two events from three calls: beginning the element posts nothing, the update posts the
    // reading and the end closes it.
    std::vector<OsInputEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_READING);
    ImeReadingInfo info;
    // The data field is an address held as an integer, so the header is copied out. The event owns
    // the block, which the test frees once the header is read.
    memcpy(&info, reinterpret_cast<const void*>(events[0].data), sizeof info);
    EXPECT_EQ(info.horizontal, 1u);
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(info.errorIndex, 1u);
    MemFree(reinterpret_cast<void*>(events[0].data));
    EXPECT_EQ(events[1].type, OS_INPUT_IME_READING_CLOSED);

    // The input method drawing its own: shown, nothing posted.
    CtfSetUiLess(0);
    // Preset to the opposite of the expected answer, so that the check sees the value being
    // written.
    show = 0;
    ASSERT_EQ(m_framework->UiElementSink()->BeginUIElement(2, &show), S_OK);
    EXPECT_EQ(show, 1);
    ASSERT_EQ(m_framework->UiElementSink()->UpdateUIElement(2), S_OK);
    EXPECT_TRUE(Events().empty());
}

TEST_F(CtfTest, ProfilesAndCompartmentsPostTheInputState) {
    Start(0x0411);
    // The open state arrives in key and the language in flags. The same change is ignored further
    // down once the language is Korean.
    m_framework->Compartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE)->Change(1);
    std::vector<OsInputEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_STATUS);
    EXPECT_EQ(events[0].x, 1);
    EXPECT_EQ(events[0].key, 1u);
    EXPECT_EQ(events[0].flags, IME_LANG_JPN);

    // The profile that numbers its rows from 0.
    m_framework->Activate({TF_PROFILETYPE_INPUTPROCESSOR, 0x0804, TSF_ZERO_NUMBERED_PROFILE});
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].flags, IME_LANG_CHS);
    CtfFakeCandidates script;
    script.strings = Numbered(2);
    script.pageStarts = {0};
    (void)m_framework->AddCandidates(1, script);
    BOOL show;
    ASSERT_EQ(m_framework->UiElementSink()->BeginUIElement(1, &show), S_OK);
    // The profile makes the numbering start at 0; the Japanese list in the paging test starts at
    // 1.
    EXPECT_EQ(Update(1, OS_INPUT_IME_CAND_OPENED).info.firstNumber, 0u);

    // Korean: only its own compartment counts.
    m_framework->Activate({TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, {}});
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    // Closed although the general compartment was set to 1 above, because Korean reads its own
    // compartment, which has not been set yet.
    EXPECT_EQ(events[0].key, 0u);
    m_framework->Compartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE)->Change(1);
    EXPECT_TRUE(Events().empty());
    m_framework->Compartment(TSF_KOREAN_OPEN_COMPARTMENT)->Change(1);
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 1u);
    EXPECT_EQ(events[0].flags, IME_LANG_KOR);

    // A keyboard layout: closed, no language. Inactive profiles and focus off post nothing.
    m_framework->Activate({0, 0x0409, {}});
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].flags, 0u);
    // The last field 0 marks the profile as inactive. The queue is checked once at the end, for
    // this call and for the compartment change after CtfDisable together.
    m_framework->Activate({TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, {}, 0});
    CtfDisable();
    m_framework->Compartment(TSF_KOREAN_OPEN_COMPARTMENT)->Change(1);
    EXPECT_TRUE(Events().empty());
}

TEST_F(CtfTest, NothingIsPostedOnceShutdownBegan) {
    Start(0x0411);
    CtfFakeCandidates script;
    script.strings = Numbered(3);
    script.pageStarts = {0};
    (void)m_framework->AddCandidates(1, script);
    BOOL show;
    ASSERT_EQ(m_framework->UiElementSink()->BeginUIElement(1, &show), S_OK);
    (void)Update(1, OS_INPUT_IME_CAND_OPENED);
    CCtfFakeFramework* framework = m_framework.get();
    ITextStoreACP* store = m_store;
    CCtfFakeStoreSink* sink = m_sink;
    // Runs from inside CtfShutdown, when the framework pops the context. Each call in it would
    // normally post an event, so an empty queue afterwards shows that posting had stopped before
    // the pop.
    framework->m_onPop = [&] {
        // The framework ends what is open while the module lets go of it.
        (void)framework->UiElementSink()->UpdateUIElement(1);
        (void)framework->UiElementSink()->EndUIElement(1);
        framework->Compartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE)->Change(1);
        framework->Activate({TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, {}});
        TS_SELECTION_ACP selection = {0, 0, {TS_AE_START, 0}};
        // Replaces the sink's callback so that the lock granted below sets a selection, which
        // outside a composition would otherwise post a notice.
        sink->m_underLock = [&](uint32_t) { (void)store->SetSelection(1, &selection); };
        HRESULT grant;
        (void)store->RequestLock(TS_LF_READWRITE, &grant);
    };
    (void)m_store->AddRef();   // kept alive for the pop
    // Called directly and not through Stop, as the checks need the fake alive afterwards. The rest
    // of Stop's work is then done by hand, ending with the reset that makes TearDown's Stop return
    // at once.
    CtfShutdown();
    // Proves the callback above really ran; without it the empty queue would show nothing.
    EXPECT_EQ(framework->m_pops, 1u);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(framework->UiElementSink(), nullptr);
    EXPECT_EQ(framework->ProfileSink(), nullptr);
    EXPECT_EQ(framework->Compartment(TSF_KOREAN_OPEN_COMPARTMENT)->m_sink, nullptr);
    EXPECT_EQ(framework->m_deactivations, 1u);
    (void)m_store->UnadviseSink(Unknown(m_sink));
    (void)m_store->Release();
    m_store = nullptr;
    Win32ComRelease(&m_sink);
    m_framework.reset();
}

TEST_F(CtfTest, TheProgramsCommandsReachTheFramework) {
    Start(0x0411);
    ASSERT_GE(m_framework->m_focus.size(), 1u);
    // The last entry is the document that has the focus. Enabling gives it to one document and
    // disabling to another, and CtfOnSetFocus has to restore whichever belongs to the current
    // state.
    ITfDocumentMgr* documentA = m_framework->m_focus.back();
    CtfDisable();
    ITfDocumentMgr* documentB = m_framework->m_focus.back();
    EXPECT_NE(documentA, documentB);
    CtfOnSetFocus();
    EXPECT_EQ(m_framework->m_focus.back(), documentB);
    CtfEnable();
    CtfOnSetFocus();
    EXPECT_EQ(m_framework->m_focus.back(), documentA);

    CtfEndComposition();
    EXPECT_EQ(m_framework->Context()->m_terminations, 1u);
    CtfSetUiLess(1);   // unchanged: the program already draws
    EXPECT_EQ(m_framework->Context()->m_terminations, 1u);
    // A change in who draws ends the running composition; the repeated value above must not.
    CtfSetUiLess(0);
    EXPECT_EQ(m_framework->Context()->m_terminations, 2u);

    Win32Message message = {m_window, WM_KEYDOWN, 0x41, 0, 0, {}};
    EXPECT_EQ(CtfKeyDown(message), 0u);
    m_framework->m_eatKeys = true;
    EXPECT_EQ(CtfKeyDown(message), 1u);
    EXPECT_EQ(CtfKeyUp(message), 1u);
    // Three key calls but two recorded keys: the first, which the framework did not want, returned
    // 0 and was left to the program.
    EXPECT_EQ(m_framework->m_keys.size(), 2u);

    // The text rectangle, clipped against the client area.
    CtfSetArea(10, 20, 300, 40);
    Win32Rect rect = {};
    BOOL clipped = 0;
    EXPECT_EQ(m_store->GetTextExt(0, 0, 0, &rect, &clipped), TS_E_NOLOCK);
    UnderLock(TS_LF_READ, [&] {
        EXPECT_EQ(m_store->GetTextExt(0, 0, 0, &rect, &clipped), S_OK);
        // The store has a single view, number 0.
        EXPECT_EQ(m_store->GetTextExt(1, 0, 0, &rect, &clipped), E_INVALIDARG);
    });
    EXPECT_EQ(clipped, 1);
    EXPECT_EQ(rect.right - rect.left, 290);
    Win32Hwnd window = nullptr;
    EXPECT_EQ(m_store->GetWnd(0, &window), S_OK);
    EXPECT_EQ(window, m_window);
}

TEST_F(CtfTest, RequestedAttributesAreRetrievedOnce) {
    Start();
    SetText(u"ab");
    const Win32Guid wanted[] = {TSATTRID_Text_VerticalWriting, GUID_PROP_MODEBIAS};
    // "ab" has valid positions 0 to 2, so 3 is refused before any attribute is noted.
    EXPECT_EQ(m_store->RequestAttrsAtPosition(3, 2, wanted, 0), TS_E_INVALIDPOS);
    EXPECT_EQ(m_store->RequestSupportedAttrs(0, 2, wanted), S_OK);
    TS_ATTRVAL values[3] = {};
    uint32_t fetched = 0;
    // There is room for three values and two were requested. They come back in the store's own
    // order, the mode bias first, and not in the order of the request.
    EXPECT_EQ(m_store->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(values[0].idAttr, GUID_PROP_MODEBIAS);
    EXPECT_EQ(values[0].varValue.vt, VT_I4);
    EXPECT_NE(values[0].varValue.lVal, 0);   // the registered atom of no bias
    EXPECT_EQ(values[1].idAttr, TSATTRID_Text_VerticalWriting);
    EXPECT_EQ(values[1].varValue.vt, VT_BOOL);
    // Retrieval uses up the request, so asking again succeeds with nothing.
    EXPECT_EQ(m_store->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
}

}   // namespace

namespace {

TEST_F(CtfTest, TheModuleWorksThroughTheFrameworkUnlessTheLayoutIsTheManagers) {
    // The low word of a layout handle is the language id, 0x0409 or 0x0411. The leading 0xE marks
    // a layout that belongs to an input method of the manager.
    constexpr uintptr_t HKL_US = 0x04090409;
    constexpr uintptr_t HKL_JPN = 0xE0010411;
    CImeFakeImm imm(HKL_US);
    // A local fake and not the fixture's m_framework, so TearDown's Stop does nothing and the test
    // must detach the window itself.
    CCtfFakeFramework framework;
    ImeInitialize();
    ImeAttachWindow(m_window);
    ImeEnable(m_window);
    ASSERT_NE(framework.Context(), nullptr);
    EXPECT_EQ(framework.m_activations, 1u);
    EXPECT_TRUE(imm.m_associations.empty());   // the manager is not loaded
    // The cancel command shows which side is at work: the framework counts a termination, the
    // manager a notification. Each switch below is checked by one counter rising while the other
    // stands still.
    ImeCancelComposition(m_window);
    EXPECT_EQ(framework.Context()->m_terminations, 1u);
    (void)Events();

    // A layout of the manager's input methods: its mode, the own context associated.
    OsInputEvent event;
    EXPECT_EQ(ImeTranslateMessage({m_window, WM_INPUTLANGCHANGE, 0, uint32_t(HKL_JPN), 0}, &event),
              1u);
    EXPECT_EQ(event.type, OS_INPUT_IME_STATUS);
    ASSERT_EQ(imm.m_associations.size(), 2u);   // the default taken, the own one given
    EXPECT_NE(imm.m_associations.back(), 0u);
    ImeCancelComposition(m_window);
    EXPECT_EQ(imm.m_notifications.size(), 1u);
    EXPECT_EQ(framework.Context()->m_terminations, 1u);

    // Back to a plain layout: the framework's mode, no event.
    size_t focus = framework.m_focus.size();
    EXPECT_EQ(ImeTranslateMessage({m_window, WM_INPUTLANGCHANGE, 0, uint32_t(HKL_US), 0}, &event),
              0u);
    ASSERT_EQ(imm.m_associations.size(), 3u);   // the window's default given back
    // Entry 1 is the module's own context and entry 2 the default given back, so the two must
    // differ.
    EXPECT_NE(imm.m_associations[2], imm.m_associations[1]);
    EXPECT_EQ(framework.m_focus.size(), focus + 1);
    ImeCancelComposition(m_window);
    EXPECT_EQ(framework.Context()->m_terminations, 2u);
    EXPECT_EQ(imm.m_notifications.size(), 1u);
    // Balances the single activation from the start of the test.
    ImeDetachWindow(m_window);
    EXPECT_EQ(framework.m_deactivations, 1u);
}

}   // namespace
