// platform/win32/Win32Tsf.h: the text framework's interfaces, class ids and constants as the
// input-method module uses them. This platform has no text framework: its classes are not
// registered (Win32Com.h), so the module stays with the input method manager; a test installs a
// scripted framework through Win32ComSetClassTable. Of the framework's own interfaces only the
// methods the module calls are declared, in the framework's order; the interfaces the program
// implements are declared whole. Thread that owns the client's windows.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Com.h"
#include "platform/win32/Win32Window.h"

using TfClientId = uint32_t;
using TfEditCookie = uint32_t;
using TfGuidAtom = uint32_t;
using TsViewCookie = uint32_t;
using LANGID = uint16_t;

// Class ids.
extern const Win32Guid CLSID_TF_ThreadMgr;
extern const Win32Guid CLSID_TF_CategoryMgr;
extern const Win32Guid CLSID_TF_DisplayAttributeMgr;
extern const Win32Guid CLSID_TF_InputProcessorProfiles;

// Interface ids.
extern const Win32Guid IID_ITfThreadMgr;
extern const Win32Guid IID_ITfThreadMgrEx;
extern const Win32Guid IID_ITfKeystrokeMgr;
extern const Win32Guid IID_ITfMessagePump;
extern const Win32Guid IID_ITfSource;
extern const Win32Guid IID_ITfCategoryMgr;
extern const Win32Guid IID_ITfDisplayAttributeMgr;
extern const Win32Guid IID_ITfDisplayAttributeInfo;
extern const Win32Guid IID_ITfDocumentMgr;
extern const Win32Guid IID_ITfContext;
extern const Win32Guid IID_ITfContextOwnerCompositionServices;
extern const Win32Guid IID_ITfContextOwnerCompositionSink;
extern const Win32Guid IID_ITfCompositionView;
extern const Win32Guid IID_ITfRange;
extern const Win32Guid IID_ITfRangeACP;
extern const Win32Guid IID_IEnumTfRanges;
extern const Win32Guid IID_ITfProperty;
extern const Win32Guid IID_ITfEditRecord;
extern const Win32Guid IID_ITfTextEditSink;
extern const Win32Guid IID_ITfUIElementMgr;
extern const Win32Guid IID_ITfUIElement;
extern const Win32Guid IID_ITfUIElementSink;
extern const Win32Guid IID_ITfCandidateListUIElement;
extern const Win32Guid IID_ITfCandidateListUIElementBehavior;
extern const Win32Guid IID_ITfReadingInformationUIElement;
extern const Win32Guid IID_ITfInputProcessorProfiles;
extern const Win32Guid IID_ITfInputProcessorProfileActivationSink;
extern const Win32Guid IID_ITfCompartmentMgr;
extern const Win32Guid IID_ITfCompartment;
extern const Win32Guid IID_ITfCompartmentEventSink;
extern const Win32Guid IID_ITextStoreACP;
extern const Win32Guid IID_ITextStoreACPSink;
extern const Win32Guid IID_ITextStoreACPServices;
extern const Win32Guid IID_IDataObject;

// Framework GUIDs the module compares with or asks for.
extern const Win32Guid GUID_PROP_ATTRIBUTE;
extern const Win32Guid GUID_PROP_MODEBIAS;
extern const Win32Guid GUID_MODEBIAS_NONE;
extern const Win32Guid GUID_COMPARTMENT_KEYBOARD_OPENCLOSE;
extern const Win32Guid GUID_TFCAT_TIP_KEYBOARD;
extern const Win32Guid TSATTRID_Text_Orientation;
extern const Win32Guid TSATTRID_Text_VerticalWriting;
// Ids that text services define: the Korean input method's open-state compartment, the Simplified
// Chinese candidate element that lists its candidates in a row, and the text service whose
// candidate rows are numbered from 0.
extern const Win32Guid TSF_KOREAN_OPEN_COMPARTMENT;
extern const Win32Guid TSF_ROW_CANDIDATE_ELEMENT;
extern const Win32Guid TSF_ZERO_NUMBERED_PROFILE;

// The top bit marks a failure, as COM defines it, so the 0x8004 and 0x8003 codes are negative once
// cast. TS_S_ASYNC and DATA_S_SAMEFORMATETC have it clear and pass a plain success test, so a
// caller that cares about them must compare for the exact value.
constexpr HRESULT TS_E_INVALIDPOS = HRESULT(0x80040200u);
constexpr HRESULT TS_E_NOLOCK = HRESULT(0x80040201u);
constexpr HRESULT TS_E_NOLAYOUT = HRESULT(0x80040206u);
constexpr HRESULT TS_E_SYNCHRONOUS = HRESULT(0x80040208u);
constexpr HRESULT TS_S_ASYNC = HRESULT(0x00040300u);
constexpr HRESULT DV_E_TYMED = HRESULT(0x80040069u);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x8004006Au);
constexpr HRESULT DV_E_DVASPECT = HRESULT(0x8004006Bu);
constexpr HRESULT DATA_S_SAMEFORMATETC = HRESULT(0x00040130u);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070u);

// Several unrelated sets share this enum and their values repeat: TS_LF_SYNC, TS_IAS_NOQUERY and
// TS_LC_CHANGE are all 1. A constant has meaning just for the parameter or field its set belongs
// to. The enum is unscoped so that the values pass as uint32_t flags without casts.
enum : uint32_t {
    TS_LF_SYNC = 1,
    TS_LF_READ = 2,
    // This value contains the TS_LF_READ bit, 6 being 4 + 2. A test for write access has to
    // compare both bits, (flags & 6) == 6, since a plain read lock also gives a nonzero flags & 6.
    // A synchronous write lock is 7.
    TS_LF_READWRITE = 6,
    TS_IAS_NOQUERY = 1,
    TS_IAS_QUERYONLY = 2,
    TS_SS_REGIONS = 2,
    TS_LC_CHANGE = 1,
    TS_RT_PLAIN = 0,
    TS_ATTR_FIND_WANT_VALUE = 8,
    TF_TMAE_UIELEMENTENABLEDONLY = 4,
    TF_POPF_ALL = 1,
    TF_CLUIE_STRING = 8,
    TF_IPSINK_FLAG_ACTIVE = 1,
    TF_PROFILETYPE_INPUTPROCESSOR = 1,
    // Zero, so there is no bit to test: it means that the removing flag is absent.
    PM_NOREMOVE = 0,
    CF_UNICODETEXT = 13,
    DVASPECT_CONTENT = 1,
    TYMED_HGLOBAL = 1,
};
// The largest 32-bit value, which cannot be taken for a real index. Passed as the index to
// GetSelection, it asks for the default selection.
constexpr uint32_t TF_DEFAULT_SELECTION = 0xFFFFFFFFu;

// Tells which end of a selection moves. The positions beside it are stored in ascending order, so
// a selection's direction is found here alone.
enum TsActiveSelEnd : uint32_t { TS_AE_NONE = 0, TS_AE_START = 1, TS_AE_END = 2 };

struct TS_SELECTIONSTYLE {
    TsActiveSelEnd ase;
    BOOL fInterimChar;
};
// Positions count UTF-16 units and the end is exclusive: selecting "bc" in "abcd" is 1 to 3. Equal
// ends are a bare caret.
struct TS_SELECTION_ACP {
    int32_t acpStart;
    int32_t acpEnd;
    TS_SELECTIONSTYLE style;
};
// The static word takes the TS_SS_ bits, such as TS_SS_REGIONS.
struct TS_STATUS {
    uint32_t dwDynamicFlags;
    uint32_t dwStaticFlags;
};
// Both ends are measured from the same start. Replacing two units at 5 with three gives 5, 7 and
// 8, and the text behind the change moves by new end minus old end, here 1.
struct TS_TEXTCHANGE {
    int32_t acpStart;
    int32_t acpOldEnd;
    int32_t acpNewEnd;
};
// One stretch of text of a single kind. Several runs lie end to end, so their counts add up to the
// length of text they describe.
struct TS_RUNINFO {
    uint32_t uCount;
    uint32_t type;
};
struct TS_ATTRVAL {
    Win32Guid idAttr;
    uint32_t dwOverlapId;
    VARIANT varValue;
};
// Leaves out the colours that the framework's own structure carries, so its layout suits just the
// code built against this header.
struct TF_DISPLAYATTRIBUTE {
    uint32_t lsStyle;
    BOOL fBoldLine;
    int32_t bAttr;   // the run attribute 0 to 5
};
// For plain text a request has CF_UNICODETEXT, DVASPECT_CONTENT, an lindex of -1 for the whole
// content, and TYMED_HGLOBAL. The tymed field is a mask of the media the caller accepts, so it is
// tested with & and not for equality.
struct FORMATETC {
    uint16_t cfFormat;
    void* ptd;
    uint32_t dwAspect;
    int32_t lindex;
    uint32_t tymed;
};
// Ownership follows pUnkForRelease: when it is null the receiver frees the memory itself,
// otherwise the receiver releases that object and leaves the memory to it.
struct STGMEDIUM {
    uint32_t tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};

// The interfaces below name each other in pointers before they are defined; IDataObject, for one,
// is used by ITextStoreACP and defined last.
class ITfRange;
class ITfContext;
class ITfProperty;
class ITfCompartment;
class ITfDocumentMgr;
class ITfUIElement;
class ITfDisplayAttributeInfo;
class IEnumTfRanges;
class IDataObject;

// Virtual methods are reached by their place in the class, and methods left out here would take
// places of their own. Objects behind these classes therefore have to be built against this
// header, and reordering methods means rebuilding both sides.
class ITfSource : public IUnknown {
public:
    // The cookie is the key UnadviseSink needs, so the caller keeps one for each sink it
    // registers. The riid says which sink interface is being offered.
    virtual HRESULT AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT UnadviseSink(uint32_t cookie) = 0;
};

class ITfCompartmentMgr : public IUnknown {
public:
    // By COM's rules an interface handed back through an out pointer carries a reference that the
    // caller must release. The same goes for the other getters in this header.
    virtual HRESULT GetCompartment(const Win32Guid& guid, ITfCompartment** compartment) = 0;
};

class ITfCompartment : public IUnknown {
public:
    virtual HRESULT GetValue(VARIANT* value) = 0;
};

// Setting up runs in a fixed order: ActivateEx yields the client id, CreateDocumentMgr makes the
// document, CreateContext needs that id, and Push has to come before the context can take input.
// Deactivate balances the activation and comes last.
class ITfThreadMgr : public IUnknown {
public:
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT CreateDocumentMgr(ITfDocumentMgr** manager) = 0;
    virtual HRESULT SetFocus(ITfDocumentMgr* manager) = 0;
    virtual HRESULT GetGlobalCompartment(ITfCompartmentMgr** manager) = 0;
};

class ITfThreadMgrEx : public ITfThreadMgr {
public:
    virtual HRESULT ActivateEx(TfClientId* clientId, uint32_t flags) = 0;
};

// The Test methods ask whether a text service wants the key, without acting on it, and KeyDown and
// KeyUp hand it over. The answer is in eaten, not in the HRESULT: a successful call with eaten
// false leaves the key to the program.
class ITfKeystrokeMgr : public IUnknown {
public:
    virtual HRESULT TestKeyDown(uintptr_t wParam, intptr_t lParam, BOOL* eaten) = 0;
    virtual HRESULT TestKeyUp(uintptr_t wParam, intptr_t lParam, BOOL* eaten) = 0;
    virtual HRESULT KeyDown(uintptr_t wParam, intptr_t lParam, BOOL* eaten) = 0;
    virtual HRESULT KeyUp(uintptr_t wParam, intptr_t lParam, BOOL* eaten) = 0;
};

// The HRESULT takes up the return value, so what the plain message functions would return comes
// back in result; for GetMessageA that is false on WM_QUIT.
class ITfMessagePump : public IUnknown {
public:
    virtual HRESULT PeekMessageA(Win32Message* message, Win32Hwnd window, uint32_t first,
                                 uint32_t last, uint32_t remove, BOOL* result) = 0;
    virtual HRESULT GetMessageA(Win32Message* message, Win32Hwnd window, uint32_t first,
                                uint32_t last, BOOL* result) = 0;
};

// One step in reading how composed text should look: a property value holds an atom, GetGUID turns
// it into an id, GetDisplayAttributeInfo finds the object for that id, and GetAttributeInfo fills
// a TF_DISPLAYATTRIBUTE.
class ITfCategoryMgr : public IUnknown {
public:
    virtual HRESULT RegisterGUID(const Win32Guid& guid, TfGuidAtom* atom) = 0;
    virtual HRESULT GetGUID(TfGuidAtom atom, Win32Guid* guid) = 0;
};

class ITfDisplayAttributeMgr : public IUnknown {
public:
    virtual HRESULT GetDisplayAttributeInfo(const Win32Guid& guid, ITfDisplayAttributeInfo** info,
                                            Win32Guid* owner) = 0;
};

class ITfDisplayAttributeInfo : public IUnknown {
public:
    virtual HRESULT GetAttributeInfo(TF_DISPLAYATTRIBUTE* attribute) = 0;
};

// Holds a stack of contexts. A created context has no effect until it is pushed, and Pop with
// TF_POPF_ALL empties the stack. The owner passed to CreateContext is asked for the interfaces the
// program implements, such as ITextStoreACP.
class ITfDocumentMgr : public IUnknown {
public:
    virtual HRESULT CreateContext(TfClientId clientId, uint32_t flags, IUnknown* owner,
                                  ITfContext** context, TfEditCookie* cookie) = 0;
    virtual HRESULT Push(ITfContext* context) = 0;
    virtual HRESULT Pop(uint32_t flags) = 0;
};

class ITfContext : public IUnknown {
public:
    virtual HRESULT GetProperty(const Win32Guid& guid, ITfProperty** property) = 0;
};

class ITfCompositionView : public IUnknown {
public:
    virtual HRESULT GetRange(ITfRange** range) = 0;
};

class ITfContextOwnerCompositionServices : public IUnknown {
public:
    virtual HRESULT TerminateComposition(ITfCompositionView* view) = 0;
};

// Has no methods of its own here; positions are read by querying a range for ITfRangeACP.
class ITfRange : public IUnknown {};

class ITfRangeACP : public ITfRange {
public:
    // Gives a length, not an end: units 4 to 7 come back as start 4 and length 3, so the end has
    // to be added up before it is used as an acpEnd.
    virtual HRESULT GetExtent(int32_t* start, int32_t* length) = 0;
};

class IEnumTfRanges : public IUnknown {
public:
    // Returning fewer ranges than asked for is still a success code, so a loop has to stop on
    // fetched and not on failure. Each fetched range is released by the caller.
    virtual HRESULT Next(uint32_t count, ITfRange** ranges, uint32_t* fetched) = 0;
};

class ITfProperty : public IUnknown {
public:
    virtual HRESULT GetValue(TfEditCookie cookie, ITfRange* range, VARIANT* value) = 0;
    // Splits the target into stretches over which the property keeps one value; GetValue is then
    // called for each with the same cookie.
    virtual HRESULT EnumRanges(TfEditCookie cookie, IEnumTfRanges** ranges, ITfRange* target) = 0;
};

class ITfEditRecord : public IUnknown {
public:
    // Takes an array of pointers to ids, so the property ids are passed by address.
    virtual HRESULT GetTextAndPropertyUpdates(uint32_t flags, const Win32Guid* const* properties,
                                              uint32_t count, IEnumTfRanges** ranges) = 0;
};

class ITfUIElementMgr : public IUnknown {
public:
    // The id is the one ITfUIElementSink receives. Its calls carry no element, so this lookup is
    // how a sink reaches the contents.
    virtual HRESULT GetUIElement(uint32_t id, ITfUIElement** element) = 0;
};

class ITfUIElement : public IUnknown {
public:
    virtual HRESULT GetGUID(Win32Guid* guid) = 0;
};

class ITfCandidateListUIElement : public ITfUIElement {
public:
    virtual HRESULT GetUpdatedFlags(uint32_t* flags) = 0;
    virtual HRESULT GetCount(uint32_t* count) = 0;
    virtual HRESULT GetSelection(uint32_t* index) = 0;
    // The caller owns the returned BSTR and has to free it.
    virtual HRESULT GetString(uint32_t index, BSTR* text) = 0;
    // With null starts: *pageCount only.
    virtual HRESULT GetPageIndex(uint32_t* starts, uint32_t size, uint32_t* pageCount) = 0;
    // The array holds the index of each page's first candidate, in ascending order. Twenty
    // candidates in pages of nine are 0, 9 and 18, and GetCurrentPage then counts within that
    // array.
    virtual HRESULT SetPageIndex(const uint32_t* starts, uint32_t count) = 0;
    virtual HRESULT GetCurrentPage(uint32_t* page) = 0;
};

// A further interface that an element may or may not support, so it is queried for before the
// program picks a candidate itself.
class ITfCandidateListUIElementBehavior : public ITfCandidateListUIElement {
public:
    virtual HRESULT SetSelection(uint32_t index) = 0;
    virtual HRESULT Finalize() = 0;
    virtual HRESULT Abort() = 0;
};

// Derives from ITfUIElement and not from the candidate list, so its GetString takes no index:
// there is one reading string.
class ITfReadingInformationUIElement : public ITfUIElement {
public:
    virtual HRESULT GetString(BSTR* text) = 0;
    virtual HRESULT GetErrorIndex(uint32_t* index) = 0;
    virtual HRESULT IsVerticalOrderPreferred(BOOL* vertical) = 0;
};

class ITfInputProcessorProfiles : public IUnknown {
public:
    // The low ten bits are the primary language and the rest the variant: Korean, 0x0412, gives
    // 0x12 after & 0x3FF.
    virtual HRESULT GetCurrentLanguage(LANGID* language) = 0;
};

class ITextStoreACPSink : public IUnknown {
public:
    virtual HRESULT OnLayoutChange(uint32_t code, TsViewCookie view) = 0;
    // Called by the text store from its handling of RequestLock. The lock lasts just as long as
    // this call, so the framework does its reading and writing inside it.
    virtual HRESULT OnLockGranted(uint32_t flags) = 0;
};

class ITextStoreACPServices : public IUnknown {};

// ---- Implemented by the program ----

class ITfTextEditSink : public IUnknown {
public:
    // The cookie and the record serve for the length of this call; what is needed later has to be
    // copied out.
    virtual HRESULT OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) = 0;
};

class ITfContextOwnerCompositionSink : public IUnknown {
public:
    // Setting ok to false refuses the composition, so an implementation has to write it in either
    // case.
    virtual HRESULT OnStartComposition(ITfCompositionView* view, BOOL* ok) = 0;
    virtual HRESULT OnUpdateComposition(ITfCompositionView* view, ITfRange* range) = 0;
    virtual HRESULT OnEndComposition(ITfCompositionView* view) = 0;
};

class ITfUIElementSink : public IUnknown {
public:
    // Setting show to false tells the text service not to draw its own window, which leaves the
    // drawing to the program.
    virtual HRESULT BeginUIElement(uint32_t id, BOOL* show) = 0;
    virtual HRESULT UpdateUIElement(uint32_t id) = 0;
    virtual HRESULT EndUIElement(uint32_t id) = 0;
};

class ITfInputProcessorProfileActivationSink : public IUnknown {
public:
    // Reports switching off as well as on, and TF_IPSINK_FLAG_ACTIVE in flags tells them apart.
    virtual HRESULT OnActivated(uint32_t profileType, LANGID language, const Win32Guid& service,
                                const Win32Guid& category, const Win32Guid& profile,
                                uintptr_t layout, uint32_t flags) = 0;
};

class ITfCompartmentEventSink : public IUnknown {
public:
    // Brings just the id, so the sink reads the new value through ITfCompartment.
    virtual HRESULT OnChange(const Win32Guid& compartment) = 0;
};

// The framework calls these by their place in the class, so the order and the full set must stay
// as they are. Positions count UTF-16 units. Reading or changing text needs a lock from
// RequestLock, and a call without one is answered with TS_E_NOLOCK.
class ITextStoreACP : public IUnknown {
public:
    virtual HRESULT AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t mask) = 0;
    virtual HRESULT UnadviseSink(IUnknown* sink) = 0;
    // There are two results: the return value says whether the request was handled, and grant says
    // what became of the lock. TS_S_ASYNC there means that it comes later, and TS_E_SYNCHRONOUS
    // that an immediate lock could not be had.
    virtual HRESULT RequestLock(uint32_t flags, HRESULT* grant) = 0;
    virtual HRESULT GetStatus(TS_STATUS* status) = 0;
    virtual HRESULT QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* resultStart,
                                int32_t* resultEnd) = 0;
    virtual HRESULT GetSelection(uint32_t index, uint32_t count, TS_SELECTION_ACP* selection,
                                 uint32_t* fetched) = 0;
    virtual HRESULT SetSelection(uint32_t count, const TS_SELECTION_ACP* selections) = 0;
    // An end of -1 stands for the end of the document. Text and runs have separate capacities, and
    // next tells the caller where to go on when either one ran out.
    virtual HRESULT GetText(int32_t start, int32_t end, char16_t* text, uint32_t textUnits,
                            uint32_t* units, TS_RUNINFO* runs, uint32_t runCount, uint32_t* runsOut,
                            int32_t* next) = 0;
    virtual HRESULT SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text,
                            uint32_t count, TS_TEXTCHANGE* change) = 0;
    virtual HRESULT GetFormattedText(int32_t start, int32_t end, IDataObject** data) = 0;
    virtual HRESULT GetEmbedded(int32_t position, const Win32Guid& service, const Win32Guid& iid,
                                IUnknown** object) = 0;
    virtual HRESULT QueryInsertEmbedded(const Win32Guid* service, const FORMATETC* format,
                                        BOOL* insertable) = 0;
    virtual HRESULT InsertEmbedded(uint32_t flags, int32_t start, int32_t end, IDataObject* data,
                                   TS_TEXTCHANGE* change) = 0;
    // With TS_IAS_QUERYONLY the text stays unchanged and just the range that an insertion would
    // cover is reported.
    virtual HRESULT InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                          int32_t* start, int32_t* end, TS_TEXTCHANGE* change) = 0;
    virtual HRESULT InsertEmbeddedAtSelection(uint32_t flags, IDataObject* data, int32_t* start,
                                              int32_t* end, TS_TEXTCHANGE* change) = 0;
    virtual HRESULT RequestSupportedAttrs(uint32_t flags, uint32_t count,
                                          const Win32Guid* attributes) = 0;
    virtual HRESULT RequestAttrsAtPosition(int32_t position, uint32_t count,
                                           const Win32Guid* attributes, uint32_t flags) = 0;
    virtual HRESULT RequestAttrsTransitioningAtPosition(int32_t position, uint32_t count,
                                                        const Win32Guid* attributes,
                                                        uint32_t flags) = 0;
    virtual HRESULT FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count,
                                           const Win32Guid* attributes, uint32_t flags,
                                           int32_t* next, BOOL* found, int32_t* offset) = 0;
    // Second half of a two-step exchange: the request and find methods above choose the
    // attributes, and the store has to remember them until they are collected here.
    virtual HRESULT RetrieveRequestedAttrs(uint32_t count, TS_ATTRVAL* values,
                                           uint32_t* fetched) = 0;
    virtual HRESULT GetEndACP(int32_t* end) = 0;
    virtual HRESULT GetActiveView(TsViewCookie* view) = 0;
    virtual HRESULT GetACPFromPoint(TsViewCookie view, const Win32Point* point, uint32_t flags,
                                    int32_t* position) = 0;
    // The rectangle is in screen coordinates. TS_E_NOLAYOUT is the answer for text that has not
    // been laid out yet.
    virtual HRESULT GetTextExt(TsViewCookie view, int32_t start, int32_t end, Win32Rect* rect,
                               BOOL* clipped) = 0;
    virtual HRESULT GetScreenExt(TsViewCookie view, Win32Rect* rect) = 0;
    virtual HRESULT GetWnd(TsViewCookie view, Win32Hwnd* window) = 0;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    // Fills a medium the caller has already allocated, whereas GetData allocates one and passes it
    // on.
    virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
    // With release true the object takes over the medium and frees it; with false it stays the
    // caller's.
    virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(uint32_t direction, IUnknown** formats) = 0;
    virtual HRESULT DAdvise(const FORMATETC* format, uint32_t flags, IUnknown* sink,
                            uint32_t* connection) = 0;
    virtual HRESULT DUnadvise(uint32_t connection) = 0;
    virtual HRESULT EnumDAdvise(IUnknown** advises) = 0;
};
