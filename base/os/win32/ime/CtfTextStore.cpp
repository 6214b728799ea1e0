// The text store the framework's text services edit. The document lock is the store's own state,
// not a thread lock:
// 1. A granted lock (RequestLock, or the program's own updates, which take it for writing) ends
//    with the unlock steps, which grant one pending read-write request at once and then send one
//    layout change.
// 2. Positions from the framework are checked against the text: reads stop at its end and writes
//    replace only what lies within it.
// 3. What the store posts (selection changes, the composition after each edit) stops once the
//    framework is shutting down.
#include <algorithm>
#include <cstring>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/CtfInt.h"

// Holds a copy of the edit's text and serves it to the text services as an ITextStoreACP, with
// positions counted in UTF-16 units. Framework calls arrive inside a lock session started by
// RequestLock; insertions change the copy and mark the layout, and Unlock sends the notice.
// Composition callbacks track which part of the text is being composed, and OnEdit then reads its
// display attributes and posts text, selection and runs to the program as one block. The program's
// own setters go through the same lock state, so they are dropped while a session is open.
CtfTextStore::CtfTextStore(Win32Hwnd window) : m_window(window) {
    m_attributes[0].guid = GUID_PROP_MODEBIAS;
    // Only a starting value: RegisterAttributes replaces it with the registered atom.
    m_attributes[0].byDefault = {VT_I4, 0};
    m_attributes[1].guid = TSATTRID_Text_Orientation;
    m_attributes[1].byDefault = {VT_I4, 0};
    m_attributes[2].guid = TSATTRID_Text_VerticalWriting;
    m_attributes[2].byDefault = {VT_BOOL, 0};
}

CtfTextStore::~CtfTextStore() {
    Win32ComRelease(&m_sinkIdentity);
    Win32ComRelease(&m_sink);
    Win32ComRelease(&m_services);
    // Unadvises and releases the edit sink as well as the context, so a store destroyed with its
    // context still set leaves no connection behind.
    ReleaseContext();
}

// Both base interfaces derive from IUnknown, so the cast has to name one. IUnknown is answered
// through ITextStoreACP each time, because COM compares objects by that pointer and it must not
// vary.
void* CtfTextStore::Answer(const Win32Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_ITextStoreACP)
        return static_cast<ITextStoreACP*>(this);
    if (iid == IID_ITfContextOwnerCompositionSink)
        return static_cast<ITfContextOwnerCompositionSink*>(this);
    return nullptr;
}

void CtfTextStore::RegisterAttributes(ITfCategoryMgr* categories) {
    TfGuidAtom atom = 0;
    // A missing manager or a failed registration leaves atom 0 as the default, so the attribute
    // can still be requested and answered.
    if (!categories || !Win32Succeeded(categories->RegisterGUID(GUID_MODEBIAS_NONE, &atom)))
        atom = 0;
    m_attributes[0].byDefault.lVal = int32_t(atom);
}

// Overwrites the old pointers without releasing them, so call ReleaseContext before setting a
// second context.
void CtfTextStore::SetContext(ITfContext* context, TfClientId clientId, TfEditCookie cookie,
                              CtfTextEditSink* editSink) {
    m_context = context;
    m_clientId = clientId;
    m_editCookie = cookie;
    m_editSink = editSink;
}

void CtfTextStore::ReleaseContext() {
    // The edit sink goes first: it is unadvised while the store still holds its reference to the
    // context, which is released after it.
    if (m_editSink) {
        if (m_editSink->m_pic)
            (void)m_editSink->Unadvise();
        (void)m_editSink->Release();
        m_editSink = nullptr;
    }
    Win32ComRelease(&m_context);
    m_clientId = m_editCookie = 0;
}

// ---- Sink and lock ----

HRESULT CtfTextStore::AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t mask) {
    if (!sink)
        return E_INVALIDARG;
    // The identity pointer is fetched before any decision because the sink argument may be a
    // different interface of an object that is already advised.
    IUnknown* identity = nullptr;
    HRESULT result = sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (!Win32Succeeded(result))
        return result;
    // Advising the same object again only changes the mask. The stored reference stays, so the one
    // just obtained is given back.
    if (identity == m_sinkIdentity) {
        m_mask = mask;
        (void)identity->Release();
        return S_OK;
    }
    // The store has room for one sink; a second object is refused until UnadviseSink has removed
    // the first.
    if (m_sinkIdentity) {
        (void)identity->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    if (!(riid == IID_ITextStoreACPSink)) {
        (void)identity->Release();
        return E_INVALIDARG;
    }
    // The reference obtained by the query above is kept here, which is why this path has no
    // Release; UnadviseSink or the destructor gives it up.
    m_sinkIdentity = identity;
    m_mask = mask;
    (void)sink->QueryInterface(IID_ITextStoreACPSink, reinterpret_cast<void**>(&m_sink));
    (void)sink->QueryInterface(IID_ITextStoreACPServices, reinterpret_cast<void**>(&m_services));
    // The two queries decide nothing about the result, so a sink without the services interface is
    // still accepted.
    return S_OK;
}

// A null sink leaves the identity null, which ends in CONNECT_E_NOCONNECTION like an object that
// was never advised.
HRESULT CtfTextStore::UnadviseSink(IUnknown* sink) {
    IUnknown* identity = nullptr;
    if (sink)
        (void)sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // Compared before the temporary reference is released, and a null identity never matches, even
    // when no sink is advised.
    bool advised = identity && identity == m_sinkIdentity;
    Win32ComRelease(&identity);
    if (!advised)
        return CONNECT_E_NOCONNECTION;
    Win32ComRelease(&m_sinkIdentity);
    Win32ComRelease(&m_sink);
    Win32ComRelease(&m_services);
    m_mask = 0;
    return S_OK;
}

// The return value says whether the request was handled, while grant carries the outcome of the
// session or why it has to wait. With no lock held, the sink's whole edit session runs inside this
// call.
HRESULT CtfTextStore::RequestLock(uint32_t flags, HRESULT* grant) {
    if (!m_sink)
        return E_UNEXPECTED;
    if (!grant)
        return E_INVALIDARG;
    *grant = E_FAIL;
    if (!m_locked) {
        // Set before the sink is called: the session's own calls to GetText and the like test the
        // lock, and a nested RequestLock must find it held.
        m_locked = 1;
        m_lockFlags = flags;
        *grant = m_sink->OnLockGranted(flags);
        // Runs after the grant result is stored. It may run a queued read-write session and send
        // the layout notice before this call returns.
        Unlock();
        return S_OK;
    }
    // A synchronous request can't wait for the current session to end, so it is refused through
    // grant while the call itself succeeds.
    if (flags & TS_LF_SYNC) {
        *grant = TS_E_SYNCHRONOUS;
        return S_OK;
    }
    // Only an upgrade from read to read-write is queued. With TS_LF_READ as 2 and TS_LF_READWRITE
    // as 6, a held 2 and a request for 6 pass both tests; a held 6 fails the first and falls
    // through to E_FAIL.
    if ((m_lockFlags & TS_LF_READWRITE) == TS_LF_READ &&
        (flags & TS_LF_READWRITE) == TS_LF_READWRITE) {
        m_pendingWrite = 1;
        *grant = TS_S_ASYNC;
        return S_OK;
    }
    return E_FAIL;
}

// Marks the store as locked without calling the sink, so a request the framework makes during the
// update is treated as nested.
void CtfTextStore::LockForWriting() {
    m_locked = 1;
    m_lockFlags = TS_LF_READWRITE;
}

void CtfTextStore::Unlock() {
    // The lock is cleared first so that the queued request below finds the store free and is
    // granted at once.
    m_locked = 0;
    m_lockFlags = 0;
    if (m_pendingWrite) {
        // Cleared before the request, because RequestLock ends in Unlock again and would otherwise
        // repeat the grant without end.
        m_pendingWrite = 0;
        HRESULT grant;
        (void)RequestLock(TS_LF_READWRITE, &grant);
    }
    // Comes after the queued session so that both share one notice. If that session's own Unlock
    // has already sent it, the flag is 0 here and nothing more goes out.
    if (m_layoutChanged) {
        // Cleared before the call because the sink may request a lock from inside OnLayoutChange,
        // and that session's Unlock would send the notice again.
        m_layoutChanged = 0;
        if (m_sink)
            (void)m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
    }
}

// Reports no dynamic flags, so the document is never shown as read-only or loading.
HRESULT CtfTextStore::GetStatus(TS_STATUS* status) {
    if (!status)
        return E_INVALIDARG;
    *status = {0, TS_SS_REGIONS};
    return S_OK;
}

// ---- Selection and text ----

HRESULT CtfTextStore::QueryInsert(int32_t start, int32_t end, uint32_t, int32_t* resultStart,
                                  int32_t* resultEnd) {
    // The order matters for the cast: once end is at least start and start is not negative, end
    // can be compared as unsigned. A valid range is returned unchanged, whatever the count.
    if (!resultStart || !resultEnd || end < start || start < 0 || uint32_t(end) > Length())
        return E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return S_OK;
}

HRESULT CtfTextStore::GetSelection(uint32_t index, uint32_t count, TS_SELECTION_ACP* selection,
                                   uint32_t* fetched) {
    if (!selection || !fetched)
        return E_INVALIDARG;
    *fetched = 0;
    if (!HasLock())
        return TS_E_NOLOCK;
    // Asking for zero selections succeeds with fetched left at 0.
    if (!count)
        return S_OK;
    if (index != TF_DEFAULT_SELECTION && index > 1)
        return E_INVALIDARG;
    // An interim character has no active end. Otherwise the caret decides: with selection 3 to 7,
    // caret 3 gives the start and caret 7 the end. An empty selection with the caret on it reports
    // the start.
    TsActiveSelEnd active = m_interim                     ? TS_AE_NONE
                            : m_caret == m_selectionStart ? TS_AE_START
                                                          : TS_AE_END;
    *selection = {int32_t(m_selectionStart), int32_t(m_selectionEnd), {active, BOOL(m_interim)}};
    *fetched = 1;
    return S_OK;
}

HRESULT CtfTextStore::SetSelection(uint32_t count, const TS_SELECTION_ACP* selections) {
    if (!selections || count > 1)
        return E_INVALIDARG;
    if (!HasLock())
        return TS_E_NOLOCK;
    const TS_SELECTION_ACP& selection = selections[0];
    // The cast makes a negative position very large, so it is cut to the text's end: in a text of
    // 10 units, -1 becomes 0xFFFFFFFF and then 10.
    m_selectionStart = std::min(uint32_t(selection.acpStart), Length());
    m_selectionEnd = std::min(uint32_t(selection.acpEnd), Length());
    m_interim = selection.style.fInterimChar ? 1 : 0;
    // The caret goes to the start only when the caller names the start as active and the character
    // is not interim; every other case puts it at the end.
    m_caret = m_interim || selection.style.ase != TS_AE_START ? m_selectionEnd : m_selectionStart;
    // During a composition the selection travels with the block that OnEdit posts, so a separate
    // notice is sent only outside one and while focus is on.
    if (!m_composing && CtfFocusOn()) {
        OsInputEvent event = {};
        event.type = OS_INPUT_IME_COMP_NOTICE;
        // The notice reuses general event fields: x carries the caret, key the selection's start
        // and flags its end.
        event.x = int32_t(m_caret);
        event.key = m_selectionStart;
        event.flags = m_selectionEnd;
        CtfPostEvent(event);
    }
    return S_OK;
}

HRESULT CtfTextStore::GetText(int32_t start, int32_t end, char16_t* text, uint32_t textUnits,
                              uint32_t* units, TS_RUNINFO* runs, uint32_t runCount,
                              uint32_t* runsOut, int32_t* next) {
    if (!HasLock())
        return TS_E_NOLOCK;
    // Outputs are given their empty values before the position is checked, so a caller that gets
    // TS_E_INVALIDPOS still reads zero units and an unmoved next position.
    if (units)
        *units = 0;
    if (runCount && runsOut)
        *runsOut = 0;
    if (next)
        *next = start;
    uint32_t length = Length();
    if (start < 0 || uint32_t(start) > length)
        return TS_E_INVALIDPOS;
    // Reading exactly at the end is a success with no units, not an error, so a caller that
    // follows next can finish its loop.
    if (uint32_t(start) == length)
        return S_OK;
    // The store holds nothing past its text: a later end reads to the text's end.
    uint32_t last = end < start ? length : std::min(uint32_t(end), length);
    // With 10 units of text, start 4 and end -1, last is 10 and n is 6. A buffer of 4 units then
    // cuts n to 4 and next becomes 8.
    uint32_t n = last - uint32_t(start);
    // A buffer size of 0 means nothing is copied and n is not cut, so the call reports the full
    // size. GetFormattedText uses this to measure the text.
    if (textUnits) {
        n = std::min(n, textUnits);
        if (text)
            memcpy(text, m_text.data() + start, size_t(n) * 2);
    }
    if (units)
        *units = n;
    // The text has no hidden or embedded parts, so a single plain run covers all that was read.
    if (runCount && runs) {
        runs[0] = {n, TS_RT_PLAIN};
        if (runsOut)
            *runsOut = 1;
    }
    if (next)
        *next = start + int32_t(n);
    return S_OK;
}

// Works by selecting the range and replacing the selection. In "abcdef", putting "X" over 2 to 4
// gives "abXef", selects 2 to 3 and reports the change as 2, 4, 3.
HRESULT CtfTextStore::SetText(uint32_t, int32_t start, int32_t end, const char16_t* text,
                              uint32_t count, TS_TEXTCHANGE* change) {
    m_selectionStart = std::min(uint32_t(start), Length());
    // An end of -1 becomes a large unsigned value and is cut to the text's end, so it replaces
    // everything from start on.
    m_selectionEnd = std::min(uint32_t(end), Length());
    m_interim = 0;
    // The caller already knows the range, so TS_IAS_NOQUERY is passed and the start and end
    // outputs are null.
    return Insert(TS_IAS_NOQUERY, text, count, nullptr, nullptr, change);
}

HRESULT CtfTextStore::GetFormattedText(int32_t start, int32_t end, IDataObject** data) {
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!HasLock())
        return TS_E_NOLOCK;
    // An end of -1 means up to the end of the text; any other end before the start is an error.
    if (end != -1 && end < start)
        return E_INVALIDARG;
    uint32_t n = 0;
    if (end == -1) {
        // A measuring call: no buffer and size 0, so only the unit count comes back.
        HRESULT result = GetText(start, -1, nullptr, 0, &n, nullptr, 0, nullptr, nullptr);
        if (!Win32Succeeded(result))
            return result;
    } else {
        n = uint32_t(end - start);
    }
    // The range may reach past the text, so the size is cut before it is used to allocate.
    n = std::min(n, Length());
    std::vector<char16_t> buffer(size_t(n) + 1);
    uint32_t units = 0;
    HRESULT result = GetText(start, end, buffer.data(), n, &units, nullptr, 0, nullptr, nullptr);
    if (!Win32Succeeded(result))
        return result;
    // GetText returns at most n units, so the closing 0 falls inside the buffer of n + 1.
    buffer[units] = 0;
    *data = new CtfDataObject(buffer.data(), units);
    // The data object was created with one reference, which now belongs to the caller; it was
    // built from the local buffer, which ends with this call.
    return S_OK;
}

HRESULT CtfTextStore::GetEmbedded(int32_t, const Win32Guid&, const Win32Guid&, IUnknown**) {
    return E_NOTIMPL;
}

// Answers no for every kind of object, in agreement with the insert methods for embedded objects,
// which are not implemented.
HRESULT CtfTextStore::QueryInsertEmbedded(const Win32Guid*, const FORMATETC*, BOOL* insertable) {
    if (!insertable)
        return E_INVALIDARG;
    *insertable = 0;
    return S_OK;
}

HRESULT CtfTextStore::InsertEmbedded(uint32_t, int32_t, int32_t, IDataObject*, TS_TEXTCHANGE*) {
    return E_NOTIMPL;
}

HRESULT CtfTextStore::InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                            int32_t* start, int32_t* end, TS_TEXTCHANGE* change) {
    if ((flags & TS_IAS_NOQUERY) && !text)
        return E_INVALIDARG;
    // The two flags exclude each other: one asks for the insertion without the range, the other
    // for the range without the insertion.
    if ((flags & TS_IAS_NOQUERY) && (flags & TS_IAS_QUERYONLY))
        return E_INVALIDARG;
    return Insert(flags, text, count, start, end, change);
}

// The insertion from its lock test on: the count units replace the selection and are selected.
HRESULT CtfTextStore::Insert(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                             int32_t* end, TS_TEXTCHANGE* change) {
    if (!HasLock())
        return TS_E_NOLOCK;
    // A query reports the selection that would be replaced and leaves the text, the selection and
    // the layout flag untouched.
    if (flags & TS_IAS_QUERYONLY) {
        if (start)
            *start = int32_t(m_selectionStart);
        if (end)
            *end = int32_t(m_selectionEnd);
        return S_OK;
    }
    // Null text with a count of 0 is allowed and simply deletes the selection.
    if (!text && count)
        return E_INVALIDARG;
    // The program's own text may have left the selection past the text's end.
    uint32_t from = std::min(m_selectionStart, Length());
    // The end is raised to at least from and cut to the text. With 4 units of text and a selection
    // left at 6 to 9, both become 4 and the new text is appended.
    uint32_t to = std::min(std::max(m_selectionEnd, from), Length());
    // Since to never exceeds Length(), the closing 0 is never erased and the text keeps its
    // ending.
    m_text.erase(m_text.begin() + from, m_text.begin() + to);
    m_text.insert(m_text.begin() + from, text, text + count);
    uint32_t newEnd = from + count;
    // With TS_IAS_NOQUERY the caller's start and end are left unwritten.
    if (!(flags & TS_IAS_NOQUERY)) {
        if (start)
            *start = int32_t(from);
        if (end)
            *end = int32_t(newEnd);
    }
    if (change)
        *change = {int32_t(from), int32_t(to), int32_t(newEnd)};
    m_selectionStart = from;
    m_selectionEnd = newEnd;
    // The notice waits for Unlock, since the session may make more changes before it gives the
    // lock back.
    m_layoutChanged = 1;
    return S_OK;
}

HRESULT CtfTextStore::InsertEmbeddedAtSelection(uint32_t, IDataObject*, int32_t*, int32_t*,
                                                TS_TEXTCHANGE*) {
    return E_NOTIMPL;
}

// ---- Attributes ----

void CtfTextStore::RequestAttributes(uint32_t flags, uint32_t count, const Win32Guid* attributes) {
    // Every request replaces the one before it: entries not named this time are cleared, even if
    // they were never retrieved.
    for (CAttribute& attribute : m_attributes) {
        Win32VariantClear(&attribute.value);
        attribute.requested = 0;
    }
    for (CAttribute& attribute : m_attributes) {
        // A null list requests nothing and leaves all entries cleared; ids the store doesn't know
        // are ignored without an error.
        if (!attributes || !std::count(attributes, attributes + count, attribute.guid))
            continue;
        // Either way the retrieved value is the default: 5 makes RetrieveRequestedAttrs read it
        // from byDefault, while 1 copies it into value now.
        if (flags & TS_ATTR_FIND_WANT_VALUE) {
            attribute.requested = 5;
        } else {
            attribute.requested = 1;
            attribute.value = attribute.byDefault;
        }
    }
}

HRESULT CtfTextStore::RequestSupportedAttrs(uint32_t flags, uint32_t count,
                                            const Win32Guid* attributes) {
    RequestAttributes(flags, count, attributes);
    return S_OK;
}

HRESULT CtfTextStore::RequestAttrsAtPosition(int32_t position, uint32_t count,
                                             const Win32Guid* attributes, uint32_t flags) {
    // The position is only validated. The attributes don't vary along the text, so the answer is
    // the same everywhere.
    if (position < 0 || uint32_t(position) > Length())
        return TS_E_INVALIDPOS;
    RequestAttributes(flags, count, attributes);
    return S_OK;
}

HRESULT CtfTextStore::RequestAttrsTransitioningAtPosition(int32_t, uint32_t, const Win32Guid*,
                                                          uint32_t) {
    return E_NOTIMPL;
}

HRESULT CtfTextStore::FindNextAttrTransition(int32_t, int32_t, uint32_t, const Win32Guid*, uint32_t,
                                             int32_t*, BOOL*, int32_t*) {
    return E_NOTIMPL;
}

HRESULT CtfTextStore::RetrieveRequestedAttrs(uint32_t count, TS_ATTRVAL* values,
                                             uint32_t* fetched) {
    if (!values || !fetched)
        return E_INVALIDARG;
    uint32_t filled = 0;
    for (CAttribute& attribute : m_attributes) {
        // When the caller's array is full, the remaining entries keep their request and are
        // returned by the next call.
        if (filled == count)
            break;
        if (!attribute.requested)
            continue;
        // The values are VT_I4 or VT_BOOL, which own no memory, so copying the structure is
        // enough.
        values[filled++] = {attribute.guid, 0,
                            attribute.requested == 5 ? attribute.byDefault : attribute.value};
        Win32VariantClear(&attribute.value);
        // Each request is answered once; retrieving again without a new request gives 0 entries.
        attribute.requested = 0;
    }
    *fetched = filled;
    return S_OK;
}

// ---- Views ----

HRESULT CtfTextStore::GetEndACP(int32_t* end) {
    if (!HasLock())
        return TS_E_NOLOCK;
    if (!end)
        return E_INVALIDARG;
    *end = int32_t(m_selectionEnd);
    return S_OK;
}

// The store has one view, with cookie 0; the other view methods that are implemented reject any
// other cookie.
HRESULT CtfTextStore::GetActiveView(TsViewCookie* view) {
    if (!view)
        return E_INVALIDARG;
    *view = 0;
    return S_OK;
}

HRESULT CtfTextStore::GetACPFromPoint(TsViewCookie, const Win32Point*, uint32_t, int32_t*) {
    return E_NOTIMPL;
}

// The requested range is not used: every range gets the rectangle last given to SetArea.
HRESULT CtfTextStore::GetTextExt(TsViewCookie view, int32_t, int32_t, Win32Rect* rect,
                                 BOOL* clipped) {
    if (!rect || !clipped || view)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    if (!HasLock())
        return TS_E_NOLOCK;
    *rect = m_area;
    // Clipping is decided while both rectangles are in client coordinates, so it has to come
    // before the conversion to the screen.
    Win32Rect client = {};
    (void)Win32GetClientRect(m_window, &client);
    *clipped = !(rect->left >= client.left && rect->top >= client.top &&
                 rect->right <= client.right && rect->bottom <= client.bottom);
    // The conversion works on single points, so the two corners are converted separately and put
    // together again.
    Win32Point topLeft = {rect->left, rect->top}, bottomRight = {rect->right, rect->bottom};
    (void)Win32ClientToScreen(m_window, &topLeft);
    (void)Win32ClientToScreen(m_window, &bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return S_OK;
}

HRESULT CtfTextStore::GetScreenExt(TsViewCookie view, Win32Rect* rect) {
    if (!rect)
        return E_INVALIDARG;
    *rect = {};
    // Tested after the output is zeroed, so a caller with a wrong cookie still gets an empty
    // rectangle.
    if (view)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    Win32Rect client = {};
    (void)Win32GetClientRect(m_window, &client);
    Win32Point topLeft = {client.left, client.top}, bottomRight = {client.right, client.bottom};
    (void)Win32ClientToScreen(m_window, &topLeft);
    (void)Win32ClientToScreen(m_window, &bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return S_OK;
}

HRESULT CtfTextStore::GetWnd(TsViewCookie view, Win32Hwnd* window) {
    if (view || !window)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

// ---- Composition ----

HRESULT CtfTextStore::OnStartComposition(ITfCompositionView*, BOOL* ok) {
    // A start during a running composition is accepted but resets nothing, so attributes already
    // read for it stay valid.
    if (!m_composing) {
        m_composing = 1;
        m_attributesValid = 0;
        m_interim = 0;
    }
    if (ok)
        *ok = 1;
    return S_OK;
}

namespace {

// The extent of a range; false when it has none.
bool CtfExtent(ITfRange* range, int32_t* start, int32_t* length) {
    // Text positions are available only through the ACP form of the range, so a range without that
    // interface counts as having no extent.
    ITfRangeACP* acp = nullptr;
    if (!range ||
        !Win32Succeeded(range->QueryInterface(IID_ITfRangeACP, reinterpret_cast<void**>(&acp))))
        return false;
    HRESULT result = acp->GetExtent(start, length);
    (void)acp->Release();
    return Win32Succeeded(result);
}

bool CtfViewExtent(ITfCompositionView* view, int32_t* start, int32_t* length) {
    ITfRange* range = nullptr;
    if (!view || !Win32Succeeded(view->GetRange(&range)) || !range)
        return false;
    bool got = CtfExtent(range, start, length);
    (void)range->Release();
    return got;
}

}   // namespace

// Each early exit returns S_OK and keeps the last known composition, so a range that can't be read
// doesn't disturb the state.
HRESULT CtfTextStore::OnUpdateComposition(ITfCompositionView* view, ITfRange* range) {
    ITfRange* viewRange = nullptr;
    if (!view || !Win32Succeeded(view->GetRange(&viewRange)) || !viewRange)
        return S_OK;
    // The value -1 marks an unknown old extent. No valid length is below -1, so the shrink test
    // further down then fails by itself.
    int32_t oldStart = -1, oldLength = -1;
    if (!CtfExtent(viewRange, &oldStart, &oldLength))
        oldStart = oldLength = -1;
    (void)viewRange->Release();
    int32_t start = 0, length = 0;
    if (!CtfExtent(range, &start, &length) || start < 0 || length < 0)
        return S_OK;
    auto s = uint32_t(start), n = uint32_t(length);
    // The composition's start has moved right and its length has shrunk, so its front part has
    // left it. The selection end is kept from falling before the new start: going from 0 with 6
    // units to 4 with 2 raises a selection end of 3 to 4.
    if (oldStart < start && length < oldLength)
        m_selectionEnd = std::max(m_selectionEnd, s);
    // Only what lies within the text is copied.
    uint32_t available = s < Length() ? Length() - s : 0;
    // Cut to both the text and the buffer: start 3 and length 300 in a text of 400 units leaves
    // 397 available, and n becomes 255.
    n = std::min({n, available, CTF_COMPOSITION_CHARS});
    // The offset is cut to the text's end so the pointer stays inside the vector even when n is 0.
    // Equal length and units mean there is nothing to copy.
    if (n == m_compositionLength &&
        !memcmp(m_composition, m_text.data() + std::min(s, Length()), size_t(n) * 2))
        return S_OK;
    memcpy(m_composition, m_text.data() + std::min(s, Length()), size_t(n) * 2);
    m_composition[n] = 0;
    m_compositionLength = n;
    m_compositionStart = s;
    m_compositionEnd = s + n;
    return S_OK;
}

HRESULT CtfTextStore::OnEndComposition(ITfCompositionView* view) {
    int32_t start = 0, length = 0;
    if (!CtfViewExtent(view, &start, &length))
        start = length = 0;
    // An empty or unreadable extent leaves the caret where it is; otherwise it moves to the end of
    // the selection.
    if (length)
        m_caret = m_selectionEnd;
    m_composing = 0;
    // Both positions collapse to the end of the finished text: start 4 and length 3 give 7 and 7.
    // With no extent they become 0.
    m_compositionStart = m_compositionEnd = uint32_t(start) + uint32_t(length);
    m_compositionLength = 0;
    m_composition[0] = 0;
    m_attributesValid = 0;
    m_interim = 0;
    return S_OK;
}

// ---- The program's updates ----

void CtfTextStore::SetTextUnits(const char16_t* text, uint32_t count) {
    // A session may be reading the text at this moment, and replacing it would invalidate the
    // positions already handed out.
    if (m_locked)
        return;
    LockForWriting();
    m_text.assign(text, text + count);
    // The closing 0 is added only when missing: "ab" with count 2 becomes 3 units, while a count
    // of 3 that includes the 0 stays at 3. Length() is 2 in both cases.
    if (m_text.empty() || m_text.back())
        m_text.push_back(0);
    Unlock();
}

void CtfTextStore::SetSelectionRange(uint32_t caret, uint32_t start, uint32_t end) {
    if (m_locked)
        return;
    // The caret is stored as given, while the ends are sorted. Caret 2 with start 7 and end 2
    // gives the selection 2 to 7 with its start active.
    m_caret = caret;
    LockForWriting();
    m_selectionStart = std::min(start, end);
    m_selectionEnd = std::max(start, end);
    Unlock();
}

void CtfTextStore::SetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Only stores the area; it needs no lock and sends no layout notice.
    m_area = {x0, y0, x1, y1};
}

// ---- The edit handler ----

void CtfTextStore::ReadAttributeRange(ITfProperty* property, ITfRange* range, uint32_t* current) {
    VARIANT value = {};
    int32_t start = 0, length = 0;
    if (!Win32Succeeded(property->GetValue(m_editCookie, range, &value)) ||
        !CtfExtent(range, &start, &length))
        return;
    // The property's value is an atom for a GUID. The category manager turns it into the GUID, the
    // display attribute manager finds that GUID's description, and the description holds the
    // attribute number. If any step fails, current keeps its earlier value.
    if (length > 0 && value.vt == VT_I4) {
        Win32Guid guid = {};
        ITfDisplayAttributeInfo* info = nullptr;
        TF_DISPLAYATTRIBUTE attribute = {};
        ITfCategoryMgr* categories = CtfCategoryMgr();
        ITfDisplayAttributeMgr* display = CtfDisplayAttributeMgr();
        if (categories && display &&
            Win32Succeeded(categories->GetGUID(TfGuidAtom(value.lVal), &guid)) &&
            Win32Succeeded(display->GetDisplayAttributeInfo(guid, &info, nullptr)) && info &&
            Win32Succeeded(info->GetAttributeInfo(&attribute)))
            *current = attribute.bAttr < 0 || attribute.bAttr > 5 ? IME_ATTR_OTHER
                                                                  : uint32_t(attribute.bAttr);
        Win32ComRelease(&info);
    }
    Win32VariantClear(&value);
    // Positions past the table have no attribute.
    if (start < 0 || length <= 0 || uint64_t(start) + uint32_t(length) > m_compositionEnd)
        return;
    // Fills the table by text position, so OnEdit can index it with composition positions
    // directly. The bound on i keeps long texts from writing past the table.
    for (uint32_t i = uint32_t(start); i < uint32_t(start) + uint32_t(length); ++i) {
        if (i < CTF_ATTRIBUTES)
            m_attributeTable[i] = *current;
    }
    m_attributesValid = 1;
}

void CtfTextStore::ReadAttributes(ITfEditRecord* record) {
    // Restricts the record to changes of the display attribute property, so other property updates
    // give no ranges.
    const Win32Guid* properties[] = {&GUID_PROP_ATTRIBUTE};
    IEnumTfRanges* changed = nullptr;
    if (!record || !Win32Succeeded(record->GetTextAndPropertyUpdates(0, properties, 1, &changed)) ||
        !changed)
        return;
    ITfProperty* property = nullptr;
    if (m_context && Win32Succeeded(m_context->GetProperty(GUID_PROP_ATTRIBUTE, &property)) &&
        property) {
        // Shared by all ranges of this edit: pieces before the first resolved attribute get
        // IME_ATTR_OTHER, and later ones inherit the last value found.
        uint32_t current = IME_ATTR_OTHER;
        ITfRange* range = nullptr;
        uint32_t fetched = 0;
        while (changed->Next(1, &range, &fetched) == S_OK && fetched == 1 && range) {
            IEnumTfRanges* ranges = nullptr;
            // A changed range can cover several attribute values, so the property splits it into
            // pieces before each is read.
            if (Win32Succeeded(property->EnumRanges(m_editCookie, &ranges, range)) && ranges) {
                ITfRange* piece = nullptr;
                // The inner loop reuses fetched, which is harmless because the outer Next writes
                // it again before it is tested.
                while (ranges->Next(1, &piece, &fetched) == S_OK && fetched == 1 && piece) {
                    ReadAttributeRange(property, piece, &current);
                    Win32ComRelease(&piece);
                }
                (void)ranges->Release();
            }
            Win32ComRelease(&range);
        }
        (void)property->Release();
    }
    (void)changed->Release();
}

void CtfTextStore::OnEdit(ITfEditRecord* record) {
    // Runs before the shutdown test, so the table and its valid flag are still updated while
    // posting has stopped.
    ReadAttributes(record);
    if (CtfShuttingDown())
        return;
    std::vector<ImeRun> runs;
    if (m_attributesValid) {
        // Positions past the attribute table get no runs.
        uint32_t end = std::min(m_compositionStart + m_compositionLength, CTF_ATTRIBUTES);
        // Joins neighbouring positions with the same attribute into half-open runs. A composition
        // at 2 with 5 units and attributes 1, 1, 0, 0, 1 gives the runs 2 to 4, 4 to 6 and 6 to 7.
        for (uint32_t i = m_compositionStart; i < end; ++i) {
            if (!runs.empty() && runs.back().end == i &&
                runs.back().attribute == m_attributeTable[i])
                ++runs.back().end;
            else
                runs.push_back({i, i + 1, m_attributeTable[i]});
        }
    }
    // The last two fields are sizes in bytes. The text size covers the whole text with its closing
    // 0, not just the composition: 5 units of text give 12 bytes.
    ImeCompositionInfo info = {m_selectionStart,
                               m_selectionEnd,
                               m_caret,
                               m_composing,
                               m_interim,
                               uint32_t(runs.size()),
                               uint32_t(m_text.size() * 2),
                               uint32_t(runs.size() * sizeof(ImeRun))};
    // The runs vector is local, so its contents have to go into the block before this method
    // returns; the queue owns the block from then on.
    CtfPost(OS_MSG_IME_FIRST + 1, ImeCompositionBlock(info, m_text.data(), runs.data()));
}
