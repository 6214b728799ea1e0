// The input-method module's text-framework side: the framework objects it holds, its sinks, and
// the translation of what the framework reports into the module's posted records. Transitions:
// CtfInitialize sets up (a failed step leaves the manager's mode for good), CtfAttachWindow
// attaches the text store, CtfEnable / CtfDisable move the focus, CtfShutdown stops all posting
// first and then releases everything. A framework call that fails inside a sink ends that sink
// call; the sink still answers S_OK.
#include "base/os/win32/ime/Ctf.h"

#include <algorithm>
#include <cstring>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/CtfInt.h"
#include "base/os/win32/ime/ImeInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

namespace {

// Caps how many strings UpdateCandidates copies into one posted block and sizes that block.
// CtfRepage also uses it as the larger of its two page sizes.
constexpr uint32_t CTF_PAGE_STRINGS = IME_CANDIDATE_STRINGS;
constexpr uint32_t CTF_MAX_PAGES = 0x10000;   // a page index longer than this is refused

// The raw pointers here are owned references: there is no destructor, so what CtfSetUp and
// CtfAttachWindow store stays alive until CtfShutdown releases it. A null pointer means the part
// was not made, and the functions below test for that before using it.
struct ICtf {
    ITfThreadMgr* threadMgr = nullptr;
    ITfCategoryMgr* categoryMgr = nullptr;
    ITfKeystrokeMgr* keystrokeMgr = nullptr;
    ITfMessagePump* messagePump = nullptr;
    ITfDisplayAttributeMgr* displayAttributeMgr = nullptr;
    ITfInputProcessorProfiles* profiles = nullptr;
    ITfDocumentMgr* documentA = nullptr;   // holds the text store's context
    ITfDocumentMgr* documentB = nullptr;   // stays empty: its focus switches input off
    CtfTextStore* textStore = nullptr;
    CtfUiElementSink* uiElementSink = nullptr;
    CtfProfileSink* profileSink = nullptr;
    CtfCompartmentSink* compartmentSink = nullptr;
    // Chooses the document manager that CtfOnSetFocus restores, and gates CtfPostState: while it
    // is 0, state changes are not posted.
    uint32_t focusOn = 0;
    // When 1, the UI element sink leaves the elements alone and the text service draws them. It
    // starts at 0, so the program draws until CtfSetUiLess(0) is called.
    uint32_t imeDrawsUi = 0;
    // Set at the start of CtfShutdown and cleared by CtfInitialize. It stays 1 in between, so a
    // late sink call after a shutdown posts nothing.
    uint32_t shuttingDown = 0;
    // The number given to the first candidate of a page, 0 or 1 as set by the profile sink. It is
    // copied into each candidate record.
    uint32_t firstNumber = 1;
    // Records that Win32CoInitialize succeeded, so that CtfShutdown balances it with exactly one
    // Win32CoUninitialize, also after a set-up that failed halfway.
    uint32_t initialised = 0;
};

ICtf& Ctf() {
    static ICtf s_ctf;
    return s_ctf;
}

// Clears *out first and counts a success that delivers a null pointer as a failure, so after true
// the pointer can be used and must be released. A null object gives false, which lets callers pass
// an unset manager or element straight in.
template <typename T>
bool CtfQuery(IUnknown* object, const Win32Guid& iid, T** out) {
    *out = nullptr;
    return object && Win32Succeeded(object->QueryInterface(iid, reinterpret_cast<void**>(out))) &&
           *out;
}

template <typename T>
bool CtfCreate(const Win32Guid& clsid, const Win32Guid& iid, T** out) {
    *out = nullptr;
    return Win32Succeeded(Win32CoCreateInstance(clsid, iid, reinterpret_cast<void**>(out))) && *out;
}

// Calls onList or onReading with the element as what it is; nothing for another element.
template <typename FList, typename FReading>
void CtfElementAs(ITfUIElement* element, FList onList, FReading onReading) {
    // The caller's reference on element is consumed here on each path, so the caller must not
    // release or use it afterwards. The element must not be null. The queried interface is
    // released after the callback, so a callback that wants to keep it needs its own reference.
    ITfCandidateListUIElement* list = nullptr;
    ITfReadingInformationUIElement* reading = nullptr;
    if (CtfQuery(element, IID_ITfCandidateListUIElement, &list)) {
        onList(list);
        (void)list->Release();
    } else if (CtfQuery(element, IID_ITfReadingInformationUIElement, &reading)) {
        onReading(reading);
        (void)reading->Release();
    }
    (void)element->Release();
}

// The low 10 bits of a language id are the primary language, the bits above them the sublanguage:
// 0x0412 & 0x3FF is 0x012, Korean. The id 0, used for a plain keyboard layout, gives false.
bool IsKorean(uint32_t languageId) {
    return (languageId & 0x3FF) == 0x12;
}

// Returns 0 both without a profiles object and after a failed call. Callers that must tell this
// from a real answer look at *got.
LANGID CtfCurrentLanguage(bool* got) {
    LANGID language = 0;
    ICtf& ctf = Ctf();
    *got = ctf.profiles && Win32Succeeded(ctf.profiles->GetCurrentLanguage(&language));
    return *got ? language : 0;
}

// The null argument ends all compositions in the context, not one particular view. It returns
// E_NOINTERFACE when the context is null or does not offer the service.
HRESULT CtfTerminateComposition(ITfContext* context) {
    ITfContextOwnerCompositionServices* services = nullptr;
    if (!CtfQuery(context, IID_ITfContextOwnerCompositionServices, &services))
        return E_NOINTERFACE;
    HRESULT result = services->TerminateComposition(nullptr);
    (void)services->Release();
    return result;
}

// user is the text store that CtfAttachWindow gave the edit sink. It is a plain pointer that holds
// no reference, so the sink has to be disconnected before the store goes away.
void CtfOnEdit(ITfEditRecord* record, void* user) {
    static_cast<CtfTextStore*>(user)->OnEdit(record);
}

// Both compartments report here. Under a Korean language only the Korean one decides the open
// state, so a change of the other is dropped; under other languages a change of either leads to a
// fresh read in CtfPostState.
void CtfOnCompartmentChange(const Win32Guid& compartment, void*) {
    bool got = false;
    LANGID language = CtfCurrentLanguage(&got);
    if (!got)
        return;
    if (IsKorean(language) && !(compartment == TSF_KOREAN_OPEN_COMPARTMENT))
        return;
    CtfPostState(language);
}

// Advises sink on the source of object; the cookie on success.
HRESULT CtfAdvise(IUnknown* object, const Win32Guid& iid, IUnknown* sink, uint32_t* cookie) {
    ITfSource* source = nullptr;
    if (!CtfQuery(object, IID_ITfSource, &source))
        return E_NOINTERFACE;
    HRESULT result = source->AdviseSink(iid, sink, cookie);
    (void)source->Release();
    return result;
}

// A null object ends in E_NOINTERFACE, so unadvising a sink that was never connected changes
// nothing and merely returns a failure.
HRESULT CtfUnadvise(IUnknown* object, uint32_t cookie) {
    ITfSource* source = nullptr;
    if (!CtfQuery(object, IID_ITfSource, &source))
        return E_NOINTERFACE;
    HRESULT result = source->UnadviseSink(cookie);
    (void)source->Release();
    return result;
}

// Gives the candidate list better page starts when its strings changed: pages of 10 when one of
// them already holds 10 or more, else of 9.
HRESULT CtfRepage(ITfCandidateListUIElement* list) {
    // The page index is fetched in two calls: the first, with no array, asks for the number of
    // pages, and the second fills an array of that size.
    uint32_t count = 0, pages = 0;
    HRESULT result = list->GetCount(&count);
    if (Win32Succeeded(result))
        result = list->GetPageIndex(nullptr, 0, &pages);
    if (!Win32Succeeded(result))
        return result;
    // The number comes from the text service and sizes the vector below, so it is bounded before
    // the allocation.
    if (pages > CTF_MAX_PAGES)
        return E_FAIL;
    std::vector<uint32_t> starts(pages);
    if (pages) {
        result = list->GetPageIndex(starts.data(), pages, &pages);
        if (!Win32Succeeded(result))
            return result;
        // The second call may report another number than the first. Clamping keeps the loop inside
        // the array.
        pages = std::min<uint32_t>(pages, uint32_t(starts.size()));
    }
    // With starts 0, 5, 10 and 12 strings the pages hold 5, 5 and 2, so the size stays 9 and the
    // new starts are 0 and 9. With starts 0, 10, 20 and 25 strings the first page already holds
    // 10, so the new starts are 0, 10 and 20.
    uint32_t pageSize = 9, total = 0;
    for (uint32_t page = 0; page < pages && total < count; ++page) {
        // The index holds only starts, so a page ends where the next begins and the last one ends
        // at count. Starts that do not rise give a size of 0 instead of wrapping round below zero.
        uint32_t end = page + 1 < pages ? starts[page + 1] : count;
        uint32_t size = end > starts[page] ? end - starts[page] : 0;
        if (size >= CTF_PAGE_STRINGS) {
            pageSize = CTF_PAGE_STRINGS;
            break;
        }
        total += size;
    }
    // With a count of 0 the list stays empty and SetPageIndex is told of 0 pages.
    std::vector<uint32_t> newStarts;
    for (uint32_t start = 0; start < count; start += pageSize)
        newStarts.push_back(start);
    return list->SetPageIndex(newStarts.data(), uint32_t(newStarts.size()));
}

}   // namespace

// ---- Module state ----

bool CtfShuttingDown() {
    return Ctf().shuttingDown != 0;
}
bool CtfFocusOn() {
    return Ctf().focusOn != 0;
}
bool CtfImeDrawsUi() {
    return Ctf().imeDrawsUi != 0;
}
uint32_t CtfFirstNumber() {
    return Ctf().firstNumber;
}
void CtfSetFirstNumber(uint32_t firstNumber) {
    Ctf().firstNumber = firstNumber;
}
ITfThreadMgr* CtfThreadMgr() {
    return Ctf().threadMgr;
}
ITfCategoryMgr* CtfCategoryMgr() {
    return Ctf().categoryMgr;
}
ITfDisplayAttributeMgr* CtfDisplayAttributeMgr() {
    return Ctf().displayAttributeMgr;
}
ITfInputProcessorProfiles* CtfProfiles() {
    return Ctf().profiles;
}
CtfCompartmentSink* CtfCompartments() {
    return Ctf().compartmentSink;
}

// Takes over data, which is a MemFree-able block or 0: it is either freed here during shutdown or
// handed to the queue. The caller must not touch the block after the call.
void CtfPost(uint32_t message, uintptr_t data) {
    if (CtfShuttingDown()) {
        MemFree(reinterpret_cast<void*>(data));
        return;
    }
    (void)OsInputQueueMessage({nullptr, message, 0, 0, data});
}

// The event usually lives on the caller's stack while the record is read later, so a heap copy is
// posted. The check comes first to avoid an allocation that CtfPost would only free again.
void CtfPostEvent(const OsInputEvent& event) {
    if (CtfShuttingDown())
        return;
    auto* copy = static_cast<OsInputEvent*>(MEMALLOC(sizeof event, MEM_FLAG_ZERO));
    *copy = event;
    CtfPost(OS_MSG_IME_FIRST, reinterpret_cast<uintptr_t>(copy));
}

// *value is 0 unless S_OK is returned. A compartment that holds no value answers S_FALSE, which is
// passed on: a success code with *value still 0, so a caller that tests only for success reads it
// as 0.
HRESULT CtfReadCompartment(ITfThreadMgr* manager, const Win32Guid& guid, bool global,
                           int32_t* value) {
    *value = 0;
    ITfCompartmentMgr* compartments = nullptr;
    ITfCompartment* compartment = nullptr;
    // global chooses the compartments shared by the whole system; otherwise the manager's own,
    // per-thread ones are used.
    bool got = manager && (global ? Win32Succeeded(manager->GetGlobalCompartment(&compartments))
                                  : CtfQuery(manager, IID_ITfCompartmentMgr, &compartments));
    got = got && compartments && Win32Succeeded(compartments->GetCompartment(guid, &compartment)) &&
          compartment;
    Win32ComRelease(&compartments);
    if (!got)
        return E_FAIL;
    VARIANT variant = {};
    HRESULT result = compartment->GetValue(&variant);
    (void)compartment->Release();
    if (result != S_OK)
        return result;
    // Both compartments are 32-bit values; another type comes from a broken text service and is
    // refused rather than read.
    if (variant.vt != VT_I4) {
        // The refused variant may own memory, such as a string, and has to be cleared. A VT_I4
        // value owns nothing, so the path below needs no clearing.
        Win32VariantClear(&variant);
        return E_FAIL;
    }
    *value = variant.lVal;
    return result;
}

// ---- Operations ----

namespace {

// Stops at the first required step that fails and leaves what it made in the state; CtfInitialize
// then cleans up through CtfShutdown. The thread manager comes first because the later queries,
// document managers and sinks depend on it. The keystroke manager and documentA are optional:
// without the first no key is reported as eaten, without the second CtfAttachWindow creates no
// context.
bool CtfSetUp() {
    ICtf& ctf = Ctf();
    if (!Win32Succeeded(Win32CoInitialize()))
        return false;
    // Set before anything else can fail, since from here on the COM initialisation has to be
    // undone.
    ctf.initialised = 1;
    if (!CtfCreate(CLSID_TF_ThreadMgr, IID_ITfThreadMgr, &ctf.threadMgr) ||
        !CtfCreate(CLSID_TF_CategoryMgr, IID_ITfCategoryMgr, &ctf.categoryMgr))
        return false;
    (void)CtfQuery(ctf.threadMgr, IID_ITfKeystrokeMgr, &ctf.keystrokeMgr);
    if (!CtfQuery(ctf.threadMgr, IID_ITfMessagePump, &ctf.messagePump) ||
        !CtfCreate(CLSID_TF_DisplayAttributeMgr, IID_ITfDisplayAttributeMgr,
                   &ctf.displayAttributeMgr))
        return false;
    // This one is required, unlike documentA, because focusing it is how CtfDisable switches input
    // off.
    if (!Win32Succeeded(ctf.threadMgr->CreateDocumentMgr(&ctf.documentB)) || !ctf.documentB)
        return false;
    if (!Win32Succeeded(ctf.threadMgr->CreateDocumentMgr(&ctf.documentA)))
        ctf.documentA = nullptr;
    ctf.uiElementSink = new CtfUiElementSink;
    if (!Win32Succeeded(ctf.uiElementSink->Advise(ctf.threadMgr, IID_ITfUIElementSink)))
        return false;
    if (!CtfCreate(CLSID_TF_InputProcessorProfiles, IID_ITfInputProcessorProfiles, &ctf.profiles))
        return false;
    ctf.profileSink = new CtfProfileSink;
    return Win32Succeeded(
        ctf.profileSink->Advise(ctf.threadMgr, IID_ITfInputProcessorProfileActivationSink));
}

}   // namespace

uint32_t CtfInitialize() {
    // An earlier CtfShutdown leaves the flag at 1. It has to be cleared before set-up, since the
    // sinks connected there could otherwise post nothing.
    Ctf().shuttingDown = 0;
    if (CtfSetUp())
        return 1;
    // What a failed set-up made is released again; the module keeps the manager's mode.
    CtfShutdown();
    return 0;
}

// Can be called again for another window: the old store and compartment sink are disconnected and
// replaced. Without a thread manager, or when activation fails, it returns early and leaves the
// earlier store in place.
void CtfAttachWindow(Win32Hwnd window) {
    ICtf& ctf = Ctf();
    ITfThreadMgrEx* threadMgrEx = nullptr;
    if (!CtfQuery(ctf.threadMgr, IID_ITfThreadMgrEx, &threadMgrEx))
        return;
    TfClientId clientId = 0;
    // The flag asks the framework to activate only text services that can hand their interface
    // over as UI elements, which is what CtfUiElementSink relies on to let the program draw them.
    HRESULT activated = threadMgrEx->ActivateEx(&clientId, TF_TMAE_UIELEMENTENABLEDONLY);
    (void)threadMgrEx->Release();
    if (!Win32Succeeded(activated))
        return;
    if (ctf.textStore) {
        // The store gives up its context before our reference on it goes, because the edit sink on
        // that context points at the store without holding a reference.
        ctf.textStore->ReleaseContext();
        (void)ctf.textStore->Release();
    }
    ctf.textStore = new CtfTextStore(window);
    ctf.textStore->RegisterAttributes(ctf.categoryMgr);
    ITfContext* context = nullptr;
    TfEditCookie cookie = 0;
    // The && chain orders the steps: create the context over the store, then push it onto
    // documentA so that it takes input. When a step fails the store is kept without a context, and
    // CtfEndComposition allows for that.
    if (ctf.documentA &&
        Win32Succeeded(ctf.documentA->CreateContext(
            clientId, 0, static_cast<ITextStoreACP*>(ctf.textStore), &context, &cookie)) &&
        context && Win32Succeeded(ctf.documentA->Push(context))) {
        auto* editSink = new CtfTextEditSink(CtfOnEdit, ctf.textStore);
        (void)editSink->Advise(context);
        // On this path neither context nor editSink is released here; both references go to the
        // store along with the client id and cookie.
        ctf.textStore->SetContext(context, clientId, cookie, editSink);
    } else {
        Win32ComRelease(&context);
    }
    if (ctf.compartmentSink) {
        // The framework holds a reference on an advised sink, so releasing ours alone would leave
        // the old sink connected and calling back.
        ctf.compartmentSink->UnadviseAll();
        Win32ComRelease(&ctf.compartmentSink);
    }
    ctf.compartmentSink = new CtfCompartmentSink(CtfOnCompartmentChange, nullptr);
    (void)ctf.compartmentSink->Add(ctf.threadMgr, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, false);
    (void)ctf.compartmentSink->Add(ctf.threadMgr, TSF_KOREAN_OPEN_COMPARTMENT, false);
}

// Order matters: posting stops first, so sink calls caused by the teardown add nothing to the
// queue; sinks are unadvised before they are released; the thread manager is deactivated once the
// objects made from it are gone; COM is closed last, after the final release. It also serves a
// half-finished set-up, hence the null checks.
void CtfShutdown() {
    ICtf& ctf = Ctf();
    ctf.shuttingDown = 1;
    if (ctf.textStore) {
        ctf.textStore->ReleaseContext();
        (void)ctf.textStore->Release();
        ctf.textStore = nullptr;
    }
    Win32ComRelease(&ctf.displayAttributeMgr);
    Win32ComRelease(&ctf.documentB);
    // Takes all contexts off the document's stack before the document itself is released.
    if (ctf.documentA)
        (void)ctf.documentA->Pop(TF_POPF_ALL);
    Win32ComRelease(&ctf.documentA);
    Win32ComRelease(&ctf.messagePump);
    Win32ComRelease(&ctf.keystrokeMgr);
    Win32ComRelease(&ctf.categoryMgr);
    if (ctf.uiElementSink) {
        (void)ctf.uiElementSink->Unadvise();
        Win32ComRelease(&ctf.uiElementSink);
    }
    if (ctf.profileSink) {
        (void)ctf.profileSink->Unadvise();
        Win32ComRelease(&ctf.profileSink);
    }
    if (ctf.compartmentSink) {
        ctf.compartmentSink->UnadviseAll();
        Win32ComRelease(&ctf.compartmentSink);
    }
    Win32ComRelease(&ctf.profiles);
    if (ctf.threadMgr)
        (void)ctf.threadMgr->Deactivate();
    Win32ComRelease(&ctf.threadMgr);
    if (ctf.initialised)
        Win32CoUninitialize();
    // The modes return to their starting values so that a later CtfInitialize begins afresh;
    // shuttingDown is left at 1 on purpose for the time between.
    ctf.initialised = 0;
    ctf.focusOn = 0;
    ctf.imeDrawsUi = 0;
    ctf.firstNumber = 1;
}

void CtfEnable() {
    ICtf& ctf = Ctf();
    if (!ctf.threadMgr)
        return;
    (void)ctf.threadMgr->SetFocus(ctf.documentA);
    // Must be set before CtfPostState, which posts nothing while the focus is off.
    ctf.focusOn = 1;
    // A failed language query is not an error here: language is then 0 and the state is posted as
    // for a plain keyboard layout.
    bool got = false;
    LANGID language = CtfCurrentLanguage(&got);
    CtfPostState(language);
}

// Posts no state record; it moves the focus to the empty document and closes the gate for later
// ones.
void CtfDisable() {
    ICtf& ctf = Ctf();
    if (!ctf.threadMgr)
        return;
    (void)ctf.threadMgr->SetFocus(ctf.documentB);
    ctf.focusOn = 0;
}

void CtfOnSetFocus() {
    ICtf& ctf = Ctf();
    if (ctf.threadMgr)
        (void)ctf.threadMgr->SetFocus(ctf.focusOn ? ctf.documentA : ctf.documentB);
}

// Messages are fetched through the framework's pump rather than directly from the system, so that
// text services can do their own work around them. The result is that of GetMessage, so 0 also
// stands for a quit message and a -1 arrives as 0xFFFFFFFF.
uint32_t CtfGetMessage(Win32Message* message) {
    ICtf& ctf = Ctf();
    BOOL result = 0;
    if (!ctf.messagePump || ctf.messagePump->GetMessageA(message, nullptr, 0, 0, &result) != S_OK)
        return 0;
    return uint32_t(result);
}

// PM_NOREMOVE leaves the message in the queue, so a following CtfGetMessage still has to take it.
uint32_t CtfPeekMessage(Win32Message* message) {
    ICtf& ctf = Ctf();
    BOOL result = 0;
    if (!ctf.messagePump ||
        ctf.messagePump->PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE, &result) != S_OK)
        return 0;
    return uint32_t(result);
}

namespace {

using FCtfKey = HRESULT (ITfKeystrokeMgr::*)(uintptr_t, intptr_t, BOOL*);

// Asks in two steps: test tells whether a text service wants the key, and only then does key
// deliver it. With no keystroke manager, a failed call or an unwanted key the answer is 0 and the
// key remains for the program's own handling.
uint32_t CtfKey(const Win32Message& message, FCtfKey test, FCtfKey key) {
    ITfKeystrokeMgr* keys = Ctf().keystrokeMgr;
    BOOL eaten = 0;
    if (!keys || (keys->*test)(message.wParam, message.lParam, &eaten) != S_OK || !eaten)
        return 0;
    // Delivery gives its own answer, so the 1 left by the test must not count: a key wanted in the
    // test but declined on delivery returns 0.
    eaten = 0;
    return (keys->*key)(message.wParam, message.lParam, &eaten) == S_OK && eaten ? 1 : 0;
}

}   // namespace

uint32_t CtfKeyDown(const Win32Message& message) {
    return CtfKey(message, &ITfKeystrokeMgr::TestKeyDown, &ITfKeystrokeMgr::KeyDown);
}

uint32_t CtfKeyUp(const Win32Message& message) {
    return CtfKey(message, &ITfKeystrokeMgr::TestKeyUp, &ITfKeystrokeMgr::KeyUp);
}

// Moves the selection without committing it. Does nothing unless a candidate list has been posted,
// since CurrentBehavior returns null before that; otherwise it returns a reference that is
// released here.
void CtfSelectCandidate(uint32_t index) {
    CtfUiElementSink* sink = Ctf().uiElementSink;
    ITfCandidateListUIElementBehavior* behavior = sink ? sink->CurrentBehavior() : nullptr;
    if (!behavior)
        return;
    (void)behavior->SetSelection(index);
    (void)behavior->Release();
}

// Abort closes the list without choosing a candidate. The record that tells the program so is
// posted from EndUIElement, when the framework reports the element's end.
void CtfCloseCandidates() {
    CtfUiElementSink* sink = Ctf().uiElementSink;
    ITfCandidateListUIElementBehavior* behavior = sink ? sink->CurrentBehavior() : nullptr;
    if (!behavior)
        return;
    (void)behavior->Abort();
    (void)behavior->Release();
}

// Works in two parts because the store can exist without a context: the store's own state ends in
// either case, the framework's compositions only when there is a context to ask.
void CtfEndComposition() {
    CtfTextStore* store = Ctf().textStore;
    if (!store)
        return;
    store->EndComposition();
    if (store->Context())
        (void)CtfTerminateComposition(store->Context());
}

// Any non-zero fullScreen means the program draws. Asking for the mode already in force returns
// early, so it does not interrupt the user's composition.
void CtfSetUiLess(uint32_t fullScreen) {
    ICtf& ctf = Ctf();
    uint32_t imeDrawsUi = fullScreen == 0 ? 1 : 0;
    if (imeDrawsUi == ctf.imeDrawsUi)
        return;
    // Done before the mode changes: EndUIElement ignores elements once imeDrawsUi is 1, so ends
    // reported during this call still lower the open count and post the close record under the old
    // mode.
    CtfEndComposition();
    ctf.imeDrawsUi = imeDrawsUi;
}

// A count of 0 is ignored rather than taken as empty. As count includes the final 0, an empty text
// is passed as a count of 1.
void CtfSetText(const char16_t* text, uint32_t count) {
    if (Ctf().textStore && text && count)
        Ctf().textStore->SetTextUnits(text, count);
}

void CtfSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    if (Ctf().textStore)
        Ctf().textStore->SetSelectionRange(caret, start, end);
}

void CtfSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (Ctf().textStore)
        Ctf().textStore->SetArea(x0, y0, x1, y1);
}

// Reads the compartment that fits the language and posts its value with the mapped language. For
// Korean, open is 1 only when the value is exactly 1; for others the value is posted as it was
// read, and a failed read counts as 0. The language 0 takes the second path and is posted with
// flags 0.
void CtfPostState(uint32_t languageId) {
    ICtf& ctf = Ctf();
    int32_t value = 0;
    uint32_t open = 0;
    if (IsKorean(languageId)) {
        open = Win32Succeeded(
                   CtfReadCompartment(ctf.threadMgr, TSF_KOREAN_OPEN_COMPARTMENT, false, &value)) &&
                       value == 1
                   ? 1
                   : 0;
    } else {
        (void)CtfReadCompartment(ctf.threadMgr, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, false, &value);
        open = uint32_t(value);
    }
    // Each caller may call without checking first: without focus or during shutdown the change is
    // dropped here, and CtfEnable posts the current state when the focus returns.
    if (!ctf.focusOn || ctf.shuttingDown)
        return;
    OsInputEvent event = {};
    event.type = OS_INPUT_IME_STATUS;
    event.x = 1;
    event.key = open;
    event.flags = languageId ? ImeLanguageOf(languageId) : 0;
    CtfPostEvent(event);
}

// ---- The edit sink ----

CtfTextEditSink::~CtfTextEditSink() {
    // The sink must be unadvised before its last release. A failed Unadvise keeps m_pic and would
    // show up here.
    ASSERT_TEXT(m_pic == nullptr, "m_pic == NULL");
}

// The casts matter because the result travels as void*: the address has to be that of the
// interface part of the object, which need not be where the object starts.
void* CtfTextEditSink::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfTextEditSink ? static_cast<ITfTextEditSink*>(this)
                                                             : nullptr;
}

HRESULT CtfTextEditSink::OnEndEdit(ITfContext*, TfEditCookie, ITfEditRecord* record) {
    m_callback(record, m_user);
    return S_OK;
}

// The context is referenced only after success, so m_pic being set means connected, and Unadvise
// can reach the same context later.
HRESULT CtfTextEditSink::Advise(ITfContext* context) {
    HRESULT result = CtfAdvise(context, IID_ITfTextEditSink, this, &m_cookie);
    if (Win32Succeeded(result)) {
        m_pic = context;
        (void)context->AddRef();
    }
    return result;
}

HRESULT CtfTextEditSink::Unadvise() {
    HRESULT result = CtfUnadvise(m_pic, m_cookie);
    if (Win32Succeeded(result)) {
        // The reference and cookie are cleared only once the framework has let go; after a failure
        // both stay, so Unadvise can be tried again.
        Win32ComRelease(&m_pic);
        m_cookie = 0xFFFFFFFFu;
    }
    return result;
}

// ---- The thread manager's sinks ----

template <typename Interface>
CtfThreadMgrSink<Interface>::~CtfThreadMgrSink() {
    ASSERT_TEXT(m_ptm == nullptr, "m_ptm == NULL");
}

template <typename Interface>
HRESULT CtfThreadMgrSink<Interface>::Advise(ITfThreadMgr* manager, const Win32Guid& iid) {
    HRESULT result = CtfAdvise(manager, iid, this, &m_cookie);
    if (Win32Succeeded(result)) {
        m_ptm = manager;
        (void)manager->AddRef();
    }
    return result;
}

template <typename Interface>
HRESULT CtfThreadMgrSink<Interface>::Unadvise() {
    HRESULT result = CtfUnadvise(m_ptm, m_cookie);
    if (Win32Succeeded(result)) {
        Win32ComRelease(&m_ptm);
        m_cookie = 0xFFFFFFFFu;
    }
    return result;
}

// The member bodies of the template are defined in this file, so the kinds of sink used elsewhere
// have to be instantiated here. A sink for another interface needs its own line.
template class CtfThreadMgrSink<ITfUIElementSink>;
template class CtfThreadMgrSink<ITfInputProcessorProfileActivationSink>;

// ---- The UI element sink ----

void* CtfUiElementSink::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfUIElementSink ? static_cast<ITfUIElementSink*>(this)
                                                              : nullptr;
}

// Returns a reference that the caller owns, or null when there is no thread manager or the id is
// unknown to the framework. The callers pass it on to CtfElementAs, which releases it, or release
// it themselves.
ITfUIElement* CtfUiElementSink::Element(uint32_t id) const {
    ITfUIElementMgr* elements = nullptr;
    if (!CtfQuery(CtfThreadMgr(), IID_ITfUIElementMgr, &elements))
        return nullptr;
    ITfUIElement* element = nullptr;
    if (!Win32Succeeded(elements->GetUIElement(id, &element)))
        element = nullptr;
    (void)elements->Release();
    return element;
}

// Gives an owned reference to the shown list's behavior interface. The result is null before the
// first candidate record, after the last list closed, and when the current element is not a list
// that can be controlled.
ITfCandidateListUIElementBehavior* CtfUiElementSink::CurrentBehavior() const {
    if (!m_candidateListShown)
        return nullptr;
    ITfUIElement* element = Element(m_currentId);
    ITfCandidateListUIElementBehavior* behavior = nullptr;
    (void)CtfQuery(element, IID_ITfCandidateListUIElementBehavior, &behavior);
    Win32ComRelease(&element);
    return behavior;
}

HRESULT CtfUiElementSink::BeginUIElement(uint32_t id, BOOL* show) {
    // 1 lets the text service draw the element itself. That stays the answer when the IME draws,
    // when the element cannot be found and when it is neither a list nor a reading.
    if (show)
        *show = 1;
    ITfUIElement* element = CtfImeDrawsUi() ? nullptr : Element(id);
    if (!element)
        return S_OK;
    m_currentId = id;
    CtfElementAs(
        element,
        [&](ITfCandidateListUIElement* list) {
            if (show)
                *show = 0;
            Win32Guid guid = {};
            (void)list->GetGUID(&guid);
            bool got = false;
            // Picks the list's direction by language. Japanese (0x0411) is vertical and other
            // non-Chinese languages are not. Chinese with an id outside 0x0800 to 0x0BFF, such as
            // 0x0404 or 0x0C04, is vertical; inside it, such as 0x0804, the list is vertical
            // unless its GUID is the row element's.
            LANGID language = CtfCurrentLanguage(&got);
            if (!got)
                m_vertical = 0;
            else if ((language & 0x3FF) != 0x04)
                m_vertical = (language & 0x3FF) == 0x11 ? 1 : 0;
            else if (language < 0x0800 || language > 0x0BFF)
                m_vertical = 1;
            else
                m_vertical = guid == TSF_ROW_CANDIDATE_ELEMENT ? 0 : 1;
            // Several lists can be open at once; EndUIElement posts the close record only when
            // this count is back at 0.
            ++m_openCandidates;
        },
        [&](ITfReadingInformationUIElement*) {
            if (show)
                *show = 0;
        });
    return S_OK;
}

// Builds one candidate record for the current page and posts it. A failed query before the block
// is made drops the update, except for the selection, which may be absent.
void CtfUiElementSink::UpdateCandidates(ITfCandidateListUIElement* list) {
    uint32_t flags = 0, count = 0, selection = 0, page = 0, pages = 0;
    if (!Win32Succeeded(list->GetUpdatedFlags(&flags)))
        return;
    // Repaging happens before the current page and the index are read, so what follows already
    // sees the new page starts.
    if ((flags & TF_CLUIE_STRING) && !Win32Succeeded(CtfRepage(list)))
        return;
    if (!Win32Succeeded(list->GetCount(&count)))
        return;
    // 0xFFFFFFFF marks a list without a selection; the page is still posted.
    if (!Win32Succeeded(list->GetSelection(&selection)))
        selection = 0xFFFFFFFFu;
    if (!Win32Succeeded(list->GetCurrentPage(&page)) ||
        !Win32Succeeded(list->GetPageIndex(nullptr, 0, &pages)) || pages > CTF_MAX_PAGES)
        return;
    std::vector<uint32_t> starts(pages);
    if (pages && !Win32Succeeded(list->GetPageIndex(starts.data(), pages, &pages)))
        return;
    pages = std::min<uint32_t>(pages, uint32_t(starts.size()));
    // A current page outside the index comes from a broken text service.
    if (page >= pages)
        return;
    // With starts 0, 10, 20, 25 strings and page 2, the range is 20 to 25. The cap after it holds
    // the page to CTF_PAGE_STRINGS, the number of strings the block has room for.
    uint32_t pageStart = starts[page];
    uint32_t pageEnd = page + 1 < pages ? std::min(starts[page + 1], count) : count;
    pageEnd = std::min(pageEnd, pageStart + CTF_PAGE_STRINGS);
    if (!CtfShuttingDown()) {
        // One block carries the header and, straight after it, the strings packed one behind
        // another. The room is reckoned for a full page of strings of IME_CANDIDATE_CHARS units.
        auto* block = static_cast<uint8_t*>(MEMALLOC(
            sizeof(ImeCandidateInfo) + CTF_PAGE_STRINGS * IME_CANDIDATE_CHARS * 2, MEM_FLAG_ZERO));
        auto* strings = reinterpret_cast<char16_t*>(block + sizeof(ImeCandidateInfo));
        uint32_t copied = 0, units = 0;
        for (uint32_t i = pageStart; i < pageEnd; ++i, ++copied) {
            BSTR text = nullptr;
            // A string that cannot be fetched ends the copying; the ones before it are still
            // posted, and copied tells how many there are.
            if (!Win32Succeeded(list->GetString(i, &text)))
                break;
            // The 1 added is the 0 that ends each string. Copies of 2 and 3 units leave units at 3
            // and then 7, which the header reports as 14 bytes.
            units += ImeCopyCandidate(reinterpret_cast<const uint8_t*>(text),
                                      Win32SysStringLen(text) * 2, 0, strings + units) +
                     1;
            Win32SysFreeString(text);
        }
        // Filled in after the loop because copied and units are known only then. The page size
        // given is at least 9: 5 copied strings give 9, 10 give 10.
        ImeCandidateInfo info = {m_vertical, count,     CtfFirstNumber(),
                                 selection,  pageStart, std::max(copied, 9u),
                                 copied,     units * 2};
        memcpy(block, &info, sizeof info);
        // The first update after opening posts the + 2 record and later ones + 3, until
        // EndUIElement clears m_candidateListShown.
        CtfPost(m_candidateListShown ? OS_MSG_IME_FIRST + 3 : OS_MSG_IME_FIRST + 2,
                reinterpret_cast<uintptr_t>(block));
    }
    m_candidateListShown = 1;
}

// Only the string is required. A failed direction query counts as not vertical, and a failed error
// query gives 0xFFFFFFFF. The payload receives the direction inverted: 1 when vertical is not
// preferred.
void CtfUiElementSink::UpdateReading(ITfReadingInformationUIElement* reading) {
    BSTR text = nullptr;
    if (!Win32Succeeded(reading->GetString(&text)))
        return;
    BOOL vertical = 0;
    if (!Win32Succeeded(reading->IsVerticalOrderPreferred(&vertical)))
        vertical = 0;
    uint32_t error = 0;
    if (!Win32Succeeded(reading->GetErrorIndex(&error)))
        error = 0xFFFFFFFFu;
    if (!CtfShuttingDown())
        CtfPost(OS_MSG_IME_FIRST + 5,
                ImeReadingPayload(text, Win32SysStringLen(text), vertical == 0 ? 1 : 0, error));
    Win32SysFreeString(text);
}

HRESULT CtfUiElementSink::UpdateUIElement(uint32_t id) {
    ITfUIElement* element = CtfImeDrawsUi() ? nullptr : Element(id);
    if (!element)
        return S_OK;
    CtfElementAs(
        element,
        [&](ITfCandidateListUIElement* list) {
            // BeginUIElement stores the id of a reading too, so the id is set again here:
            // CurrentBehavior then acts on the list that was updated last.
            m_currentId = id;
            UpdateCandidates(list);
        },
        [&](ITfReadingInformationUIElement* reading) { UpdateReading(reading); });
    return S_OK;
}

HRESULT CtfUiElementSink::EndUIElement(uint32_t id) {
    ITfUIElement* element = CtfImeDrawsUi() ? nullptr : Element(id);
    if (!element)
        return S_OK;
    CtfElementAs(
        element,
        [&](ITfCandidateListUIElement*) {
            // With two lists open, the first end takes the count from 2 to 1 and posts nothing;
            // the second takes it to 0 and posts the close record.
            if (--m_openCandidates == 0) {
                m_candidateListShown = 0;
                CtfPost(OS_MSG_IME_FIRST + 4, 0);
            }
        },
        [&](ITfReadingInformationUIElement*) { CtfPost(OS_MSG_IME_FIRST + 6, 0); });
    return S_OK;
}

// ---- The profile sink ----

void* CtfProfileSink::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfInputProcessorProfileActivationSink
               ? static_cast<ITfInputProcessorProfileActivationSink*>(this)
               : nullptr;
}

HRESULT CtfProfileSink::OnActivated(uint32_t profileType, LANGID language, const Win32Guid&,
                                    const Win32Guid& category, const Win32Guid& profile, uintptr_t,
                                    uint32_t flags) {
    // Other categories and notices of a profile being switched off are ignored; the profile that
    // replaces it sends its own notice.
    if (!(flags & TF_IPSINK_FLAG_ACTIVE) || !(category == GUID_TFCAT_TIP_KEYBOARD))
        return S_OK;
    // A profile that is not an input processor is a plain keyboard layout. It is posted as
    // language 0, and the first number and the compartment sinks stay as they are.
    if (!(profileType & TF_PROFILETYPE_INPUTPROCESSOR)) {
        CtfPostState(0);
        return S_OK;
    }
    CtfPostState(language);
    CtfSetFirstNumber(profile == TSF_ZERO_NUMBERED_PROFILE ? 0 : 1);
    // The sink exists only after CtfAttachWindow; before that there is nothing to reconnect.
    // Readvise fetches both compartments anew and adds an entry that is missing.
    if (CtfCompartmentSink* compartments = CtfCompartments()) {
        (void)compartments->Readvise(m_ptm, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, false);
        (void)compartments->Readvise(m_ptm, TSF_KOREAN_OPEN_COMPARTMENT, false);
    }
    return S_OK;
}

// ---- The compartment sink ----

CtfCompartmentSink::~CtfCompartmentSink() {
    UnadviseAll();
}

void* CtfCompartmentSink::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfCompartmentEventSink
               ? static_cast<ITfCompartmentEventSink*>(this)
               : nullptr;
}

HRESULT CtfCompartmentSink::OnChange(const Win32Guid& compartment) {
    m_callback(compartment, m_user);
    return S_OK;
}

// Fetches the compartment into entry and connects this sink to it. entry.compartment must be empty
// on entry, since it is overwritten. When only the connecting fails, the compartment stays in the
// entry: Add releases it, while Readvise leaves it for the next call or UnadviseAll.
HRESULT CtfCompartmentSink::AdviseEntry(ITfThreadMgr* manager, CEntry& entry, bool global) {
    ITfCompartmentMgr* compartments = nullptr;
    bool got = manager && (global ? Win32Succeeded(manager->GetGlobalCompartment(&compartments))
                                  : CtfQuery(manager, IID_ITfCompartmentMgr, &compartments));
    HRESULT result =
        got && compartments ? compartments->GetCompartment(entry.guid, &entry.compartment) : E_FAIL;
    Win32ComRelease(&compartments);
    if (!Win32Succeeded(result) || !entry.compartment) {
        entry.compartment = nullptr;
        return Win32Succeeded(result) ? E_FAIL : result;
    }
    return CtfAdvise(entry.compartment, IID_ITfCompartmentEventSink, this, &entry.cookie);
}

// Only a connected entry is stored, and its compartment reference moves into m_entries with the
// copy. It does not look for an entry with the same GUID; Readvise does.
HRESULT CtfCompartmentSink::Add(ITfThreadMgr* manager, const Win32Guid& guid, bool global) {
    CEntry entry = {guid, nullptr, 0xFFFFFFFFu};
    HRESULT result = AdviseEntry(manager, entry, global);
    if (!Win32Succeeded(result)) {
        Win32ComRelease(&entry.compartment);
        return result;
    }
    m_entries.push_back(entry);
    return result;
}

HRESULT CtfCompartmentSink::Readvise(ITfThreadMgr* manager, const Win32Guid& guid, bool global) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const CEntry& entry) { return entry.guid == guid; });
    if (found == m_entries.end())
        return Add(manager, guid, global);
    // An entry whose last connecting failed has no cookie to give back, so just its compartment is
    // released.
    if (found->cookie != 0xFFFFFFFFu && found->compartment)
        (void)CtfUnadvise(found->compartment, found->cookie);
    found->cookie = 0xFFFFFFFFu;
    Win32ComRelease(&found->compartment);
    return AdviseEntry(manager, *found, global);
}

// Entries left without a compartment by a failed Readvise are skipped. The compartment is needed
// to disconnect, so it is released after that. Calling this again on the emptied list does
// nothing.
void CtfCompartmentSink::UnadviseAll() {
    for (CEntry& entry : m_entries) {
        if (!entry.compartment)
            continue;
        (void)CtfUnadvise(entry.compartment, entry.cookie);
        Win32ComRelease(&entry.compartment);
    }
    m_entries.clear();
}

// ---- The data object ----

CtfDataObject::CtfDataObject(const char16_t* text, uint32_t count) {
    // count leaves out the final 0, unlike in CtfSetText. Both a count of 0 and a failed
    // allocation leave m_text null, which the rest of the class treats as an empty text.
    if (!count)
        return;
    // 3 units take (3 + 1) * 2 = 8 bytes. With GMEM_FIXED the handle is the pointer itself and has
    // no lock count, so GetDataHere needs no unlock for m_text.
    m_text = Win32GlobalAlloc(GMEM_FIXED, (size_t(count) + 1) * 2);
    if (!m_text)
        return;
    auto* units = static_cast<char16_t*>(Win32GlobalLock(m_text));
    memcpy(units, text, size_t(count) * 2);
    units[count] = 0;
    Win32GlobalUnlock(m_text);
}

CtfDataObject::~CtfDataObject() {
    if (m_text)
        Win32GlobalFree(m_text);
}

void* CtfDataObject::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_IDataObject ? static_cast<IDataObject*>(this)
                                                         : nullptr;
}

namespace {

// The bytes of the object's text with its 0; an object without a block holds an empty text.
size_t CtfDataBytes(HGLOBAL text) {
    // The system may round a block up, so this can exceed the text's length; GetData allocates
    // with the same number, so the copy still fits.
    return text ? Win32GlobalSize(text) : 2;
}

}   // namespace

HRESULT CtfDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium || format->cfFormat != CF_UNICODETEXT)
        return E_INVALIDARG;
    // A null pUnkForRelease makes the receiver free the block itself, so each call hands out a
    // fresh copy and m_text stays with this object.
    medium->pUnkForRelease = nullptr;
    medium->hGlobal =
        Win32GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, CtfDataBytes(m_text));
    if (!medium->hGlobal)
        return E_OUTOFMEMORY;
    // Has to be set before GetDataHere, which refuses a medium that is not marked as global
    // memory.
    medium->tymed = TYMED_HGLOBAL;
    return GetDataHere(format, medium);
}

// Fills a block that the caller supplies, and does the copying for GetData as well. It repeats the
// format check because it can be called directly.
HRESULT CtfDataObject::GetDataHere(const FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium || format->cfFormat != CF_UNICODETEXT)
        return DV_E_FORMATETC;
    if (!(medium->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    void* into = Win32GlobalLock(medium->hGlobal);
    if (!into)
        return E_FAIL;
    size_t bytes = CtfDataBytes(m_text);
    // The caller chose this block's size, so it is compared before the copy, and the lock is
    // undone on the way out.
    if (Win32GlobalSize(medium->hGlobal) < bytes) {
        Win32GlobalUnlock(medium->hGlobal);
        return STG_E_MEDIUMFULL;
    }
    // An empty text is the block holding one 0.
    if (m_text)
        memcpy(into, Win32GlobalLock(m_text), bytes);
    else
        memset(into, 0, bytes);
    Win32GlobalUnlock(medium->hGlobal);
    return S_OK;
}

// The fields are bit masks, so a request that lists several media is accepted as long as global
// memory is among them. A null format is answered with the aspect error.
HRESULT CtfDataObject::QueryGetData(const FORMATETC* format) {
    if (!format || !(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_DVASPECT;
    return format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                                 : DV_E_TYMED;
}

HRESULT CtfDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) {
    if (!out)
        return E_INVALIDARG;
    // The answer says that the format asked about is already the canonical one, with no target
    // device. The other fields of out are left untouched.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

// The text is fixed at construction, so storing data is refused, and the calls for change notices
// below answer the same way.
HRESULT CtfDataObject::SetData(const FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;
}
HRESULT CtfDataObject::EnumFormatEtc(uint32_t, IUnknown**) {
    return E_NOTIMPL;
}
HRESULT CtfDataObject::DAdvise(const FORMATETC*, uint32_t, IUnknown*, uint32_t*) {
    return E_NOTIMPL;
}
HRESULT CtfDataObject::DUnadvise(uint32_t) {
    return E_NOTIMPL;
}
HRESULT CtfDataObject::EnumDAdvise(IUnknown**) {
    return E_NOTIMPL;
}
