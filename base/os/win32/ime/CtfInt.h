// base/os/win32/ime/CtfInt.h: the text-framework side's objects and shared state; only the
// module's own sources include it. Each object is reference counted from 1 at creation and freed
// by its final Release.
#pragma once
#include <cstdint>
#include <vector>

#include "base/os/win32/ime/Ime.h"
#include "platform/win32/Win32Tsf.h"

// Declares the COM objects that join the focused edit's text to the Windows Text Services
// Framework, with accessors for the module state they share. The framework edits the text store
// under a lock; the store keeps its own copy of the text, selection, caret and composition, and
// sends changes to the program through CtfPost. The sinks declared beside it receive edit, user
// interface, profile and compartment events. Advising and releasing are separate steps:
// CtfTextStore::ReleaseContext unadvises its edit sink before giving up its reference to it.
constexpr uint32_t CTF_COMPOSITION_CHARS = 255;
// The attribute table is indexed by position in the whole text, not by offset into the
// composition. A composition at positions 250 to 259 therefore has attributes for 250 to 255 and
// none for the last four.
constexpr uint32_t CTF_ATTRIBUTES = 256;

// Declared ahead because the store keeps a pointer to the sink, whose class follows further down.
class CtfTextEditSink;

// The text store over the focused edit's text; its second interface is the context owner's
// composition sink.
class CtfTextStore final : public CWin32ComObject<ITextStoreACP, ITfContextOwnerCompositionSink> {
public:
    explicit CtfTextStore(Win32Hwnd window);

    HRESULT AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t mask) override;
    HRESULT UnadviseSink(IUnknown* sink) override;
    HRESULT RequestLock(uint32_t flags, HRESULT* grant) override;
    HRESULT GetStatus(TS_STATUS* status) override;
    HRESULT QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* resultStart,
                        int32_t* resultEnd) override;
    HRESULT GetSelection(uint32_t index, uint32_t count, TS_SELECTION_ACP* selection,
                         uint32_t* fetched) override;
    HRESULT SetSelection(uint32_t count, const TS_SELECTION_ACP* selections) override;
    HRESULT GetText(int32_t start, int32_t end, char16_t* text, uint32_t textUnits, uint32_t* units,
                    TS_RUNINFO* runs, uint32_t runCount, uint32_t* runsOut, int32_t* next) override;
    HRESULT SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text,
                    uint32_t count, TS_TEXTCHANGE* change) override;
    HRESULT GetFormattedText(int32_t start, int32_t end, IDataObject** data) override;
    HRESULT GetEmbedded(int32_t position, const Win32Guid& service, const Win32Guid& iid,
                        IUnknown** object) override;
    HRESULT QueryInsertEmbedded(const Win32Guid* service, const FORMATETC* format,
                                BOOL* insertable) override;
    HRESULT InsertEmbedded(uint32_t flags, int32_t start, int32_t end, IDataObject* data,
                           TS_TEXTCHANGE* change) override;
    HRESULT InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                  int32_t* start, int32_t* end, TS_TEXTCHANGE* change) override;
    HRESULT InsertEmbeddedAtSelection(uint32_t flags, IDataObject* data, int32_t* start,
                                      int32_t* end, TS_TEXTCHANGE* change) override;
    HRESULT RequestSupportedAttrs(uint32_t flags, uint32_t count,
                                  const Win32Guid* attributes) override;
    HRESULT RequestAttrsAtPosition(int32_t position, uint32_t count, const Win32Guid* attributes,
                                   uint32_t flags) override;
    HRESULT RequestAttrsTransitioningAtPosition(int32_t position, uint32_t count,
                                                const Win32Guid* attributes,
                                                uint32_t flags) override;
    HRESULT FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count,
                                   const Win32Guid* attributes, uint32_t flags, int32_t* next,
                                   BOOL* found, int32_t* offset) override;
    HRESULT RetrieveRequestedAttrs(uint32_t count, TS_ATTRVAL* values, uint32_t* fetched) override;
    HRESULT GetEndACP(int32_t* end) override;
    HRESULT GetActiveView(TsViewCookie* view) override;
    HRESULT GetACPFromPoint(TsViewCookie view, const Win32Point* point, uint32_t flags,
                            int32_t* position) override;
    HRESULT GetTextExt(TsViewCookie view, int32_t start, int32_t end, Win32Rect* rect,
                       BOOL* clipped) override;
    HRESULT GetScreenExt(TsViewCookie view, Win32Rect* rect) override;
    HRESULT GetWnd(TsViewCookie view, Win32Hwnd* window) override;

    HRESULT OnStartComposition(ITfCompositionView* view, BOOL* ok) override;
    HRESULT OnUpdateComposition(ITfCompositionView* view, ITfRange* range) override;
    HRESULT OnEndComposition(ITfCompositionView* view) override;

    // The program's side.
    void RegisterAttributes(ITfCategoryMgr* categories);
    // Takes over the caller's references to the context and the edit sink: neither gets another
    // reference here, and ReleaseContext releases both. The cookie is the one later used to read
    // the context's properties.
    void SetContext(ITfContext* context, TfClientId clientId, TfEditCookie cookie,
                    CtfTextEditSink* editSink);
    // May be called when nothing is set, and the destructor calls it too, so each reference is
    // given up once.
    void ReleaseContext();
    // A borrowed pointer: the caller gets no reference of its own, and it is null once
    // ReleaseContext has run.
    ITfContext* Context() const { return m_context; }
    // Clears the composing flag alone, which lets SetSelection post its notices again. The copied
    // composition, its positions and the attributes stay as they are until OnStartComposition or
    // OnEndComposition resets them.
    void EndComposition() { m_composing = 0; }
    // Replaces the whole text, but does nothing while a lock is held, so a call made from inside a
    // lock session is dropped, not queued.
    void SetTextUnits(const char16_t* text, uint32_t count);
    // Accepts start and end in either order and stores them sorted; like SetTextUnits, it does
    // nothing while a lock is held.
    void SetSelectionRange(uint32_t caret, uint32_t start, uint32_t end);
    // The rectangle is in client coordinates of the window; GetTextExt turns it into screen
    // coordinates on each query.
    void SetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The edit handler: reads the changed attributes and posts the composition.
    void OnEdit(ITfEditRecord* record);

private:
    // Private, so an object can't be put on the stack or deleted directly by a user; its life ends
    // through Release.
    ~CtfTextStore() override;
    void* Answer(const Win32Guid& iid) override;
    // Counts the units before the closing 0. It relies on m_text never being empty: with size 0
    // the subtraction would wrap to 0xFFFFFFFF and every range check would pass.
    uint32_t Length() const { return uint32_t(m_text.size() - 1); }
    // TS_LF_READWRITE includes the TS_LF_READ bit, so this one test accepts both a read lock and a
    // read-write lock.
    bool HasLock() const { return m_locked && (m_lockFlags & TS_LF_READ); }
    // Must be paired with Unlock, and called only after m_locked has been found 0, because it
    // overwrites the current lock flags without a test.
    void LockForWriting();
    void Unlock();
    // The common path of SetText and InsertTextAtSelection. The start and end outputs may be null,
    // as SetText passes them.
    HRESULT Insert(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                   int32_t* end, TS_TEXTCHANGE* change);
    void RequestAttributes(uint32_t flags, uint32_t count, const Win32Guid* attributes);
    void ReadAttributes(ITfEditRecord* record);
    // The current value is both input and output: a piece whose attribute can't be resolved takes
    // the value left by the piece before it.
    void ReadAttributeRange(ITfProperty* property, ITfRange* range, uint32_t* current);

    // One attribute the store can report. The array has a fixed order set in the constructor, and
    // RegisterAttributes relies on entry 0 being the mode bias.
    struct CAttribute {
        uint32_t requested;   // 0 none, 1 requested, 5 requested with the default returned
        Win32Guid guid;
        VARIANT value;
        VARIANT byDefault;
    };

    Win32Hwnd m_window;
    // The sink's IUnknown, kept because COM guarantees that pointer is the same for one object
    // whichever interface it is reached through; AdviseSink and UnadviseSink compare it.
    IUnknown* m_sinkIdentity = nullptr;
    ITextStoreACPSink* m_sink = nullptr;
    ITextStoreACPServices* m_services = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_locked = 0;
    uint32_t m_lockFlags = 0;
    // A flag, not a queue: several upgrade requests during one read lock lead to a single
    // read-write grant.
    uint32_t m_pendingWrite = 0;
    // Set by Insert and sent as one notice when the lock ends, however many insertions the session
    // made.
    uint32_t m_layoutChanged = 0;
    CAttribute m_attributes[3] = {};
    ITfContext* m_context = nullptr;
    TfClientId m_clientId = 0;
    TfEditCookie m_editCookie = 0;
    CtfTextEditSink* m_editSink = nullptr;
    // While this is set, SetSelection posts no notice of its own; the selection reaches the
    // program with the block that OnEdit posts.
    uint32_t m_composing = 0;
    // Copy of the composition's units, used to tell whether an update changed it; the extra
    // element holds the closing 0.
    char16_t m_composition[CTF_COMPOSITION_CHARS + 1] = {};
    uint32_t m_compositionLength = 0;
    // Start and end are positions in the whole text, with the end one past the last unit.
    // ReadAttributeRange ignores ranges that reach beyond the end.
    uint32_t m_compositionStart = 0;
    uint32_t m_compositionEnd = 0;
    // Cleared when a composition starts or ends and set once a range has been read, so OnEdit
    // makes no runs from entries left by an earlier composition.
    uint32_t m_attributesValid = 0;
    uint32_t m_attributeTable[CTF_ATTRIBUTES] = {};
    std::vector<char16_t> m_text = {0};   // always ends with a 0 unit, counted
    uint32_t m_selectionStart = 0;
    uint32_t m_selectionEnd = 0;
    // Tells which end of the selection is active: GetSelection reports the start as active when
    // the two are equal.
    uint32_t m_caret = 0;
    uint32_t m_interim = 0;
    Win32Rect m_area = {};
};

using FCtfEdit = void (*)(ITfEditRecord* record, void* user);

// Carries a callback and an opaque user pointer, so the class needs no knowledge of the store that
// holds it.
class CtfTextEditSink final : public CWin32ComObject<ITfTextEditSink> {
public:
    CtfTextEditSink(FCtfEdit callback, void* user) : m_callback(callback), m_user(user) {}
    HRESULT OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) override;

    HRESULT Advise(ITfContext* context);
    HRESULT Unadvise();

    // ReleaseContext reads this to decide whether the sink still has to be unadvised before it is
    // released.
    ITfContext* m_pic = nullptr;

private:
    ~CtfTextEditSink() override;
    void* Answer(const Win32Guid& iid) override;
    uint32_t m_cookie = 0xFFFFFFFFu;
    FCtfEdit m_callback;
    void* m_user;
};

// A sink advised on the thread manager's source; it holds the manager while advised, and must be
// unadvised before its final release.
template <typename Interface>
class CtfThreadMgrSink : public CWin32ComObject<Interface> {
public:
    HRESULT Advise(ITfThreadMgr* manager, const Win32Guid& iid);
    HRESULT Unadvise();

    ITfThreadMgr* m_ptm = nullptr;

protected:
    ~CtfThreadMgrSink() override;

private:
    uint32_t m_cookie = 0xFFFFFFFFu;
};

class CtfUiElementSink final : public CtfThreadMgrSink<ITfUIElementSink> {
public:
    HRESULT BeginUIElement(uint32_t id, BOOL* show) override;
    HRESULT UpdateUIElement(uint32_t id) override;
    HRESULT EndUIElement(uint32_t id) override;

    // The element of the current id as the candidate list behaviour; null when it has none.
    ITfCandidateListUIElementBehavior* CurrentBehavior() const;
    uint32_t m_candidateListShown = 0;

private:
    void* Answer(const Win32Guid& iid) override;
    ITfUIElement* Element(uint32_t id) const;
    void UpdateCandidates(ITfCandidateListUIElement* list);
    void UpdateReading(ITfReadingInformationUIElement* reading);

    uint32_t m_currentId = 0;
    int32_t m_openCandidates = 0;
    uint32_t m_vertical = 0;
};

class CtfProfileSink final : public CtfThreadMgrSink<ITfInputProcessorProfileActivationSink> {
public:
    HRESULT OnActivated(uint32_t profileType, LANGID language, const Win32Guid& service,
                        const Win32Guid& category, const Win32Guid& profile, uintptr_t layout,
                        uint32_t flags) override;

private:
    void* Answer(const Win32Guid& iid) override;
};

using FCtfCompartmentChange = void (*)(const Win32Guid& compartment, void* user);

// One sink object serves several compartments. OnChange receives the compartment's id, so a single
// callback can tell them apart.
class CtfCompartmentSink final : public CWin32ComObject<ITfCompartmentEventSink> {
public:
    CtfCompartmentSink(FCtfCompartmentChange callback, void* user)
        : m_callback(callback), m_user(user) {}
    HRESULT OnChange(const Win32Guid& compartment) override;

    HRESULT Add(ITfThreadMgr* manager, const Win32Guid& guid, bool global);
    HRESULT Readvise(ITfThreadMgr* manager, const Win32Guid& guid, bool global);
    void UnadviseAll();

private:
    // Ties a compartment to the cookie of its own advise, which is needed to end that one
    // connection. The pointer is a plain one, so removing an entry from the vector does not
    // release it.
    struct CEntry {
        Win32Guid guid;
        ITfCompartment* compartment;
        uint32_t cookie;
    };
    ~CtfCompartmentSink() override;
    void* Answer(const Win32Guid& iid) override;
    HRESULT AdviseEntry(ITfThreadMgr* manager, CEntry& entry, bool global);

    FCtfCompartmentChange m_callback;
    void* m_user;
    std::vector<CEntry> m_entries;
};

// The formatted text handed to the framework: the units and their 0, or no block for an empty
// text.
class CtfDataObject final : public CWin32ComObject<IDataObject> {
public:
    // Takes a count of UTF-16 units, not bytes, and the count leaves out the closing 0.
    CtfDataObject(const char16_t* text, uint32_t count);
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(uint32_t direction, IUnknown** formats) override;
    HRESULT DAdvise(const FORMATETC* format, uint32_t flags, IUnknown* sink,
                    uint32_t* connection) override;
    HRESULT DUnadvise(uint32_t connection) override;
    HRESULT EnumDAdvise(IUnknown** advises) override;

private:
    ~CtfDataObject() override;
    void* Answer(const Win32Guid& iid) override;
    // Unicode text in a global memory block, with -1 as the index, which stands for the whole
    // content.
    FORMATETC m_format = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    HGLOBAL m_text = 0;
};

// Read a compartment's 32-bit value: the GetValue result (S_FALSE: no value, 0).
HRESULT CtfReadCompartment(ITfThreadMgr* manager, const Win32Guid& guid, bool global,
                           int32_t* value);

// The module's state that its objects read.
bool CtfShuttingDown();
// CtfTextStore::SetSelection posts its selection notice only while this is true.
bool CtfFocusOn();
bool CtfImeDrawsUi();
uint32_t CtfFirstNumber();
void CtfSetFirstNumber(uint32_t firstNumber);
ITfThreadMgr* CtfThreadMgr();
// Can be null: CtfTextStore tests this and the display attribute manager before resolving an
// attribute.
ITfCategoryMgr* CtfCategoryMgr();
ITfDisplayAttributeMgr* CtfDisplayAttributeMgr();
ITfInputProcessorProfiles* CtfProfiles();
CtfCompartmentSink* CtfCompartments();
// Posts one of the module's records 0x8004 .. 0x800A (unless shutting down); the queue owns data.
void CtfPost(uint32_t message, uintptr_t data);
// Posts an input event of its own as 0x8004.
void CtfPostEvent(const OsInputEvent& event);
