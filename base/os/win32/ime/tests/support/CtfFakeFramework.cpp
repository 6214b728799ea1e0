/*
 * Stands in for the text framework's classes by replacing the COM class table while a
 * CCtfFakeFramework lives. Creation requests arrive at CtfFakeCreate, which builds small COM
 * objects that keep their shared data in the one framework object, reached through s_framework.
 * The first context created takes the text store and composition sink from its owner. A test then
 * drives the module through Activate, EndEdit and Compartment()->Change, which call the advised
 * sinks, and reads back the recorded calls. The framework must exist before the module creates a
 * class, and outlive calls to the fakes that use s_framework.
 */
#include "base/os/win32/ime/tests/support/CtfFakeFramework.h"

#include <algorithm>

namespace {

// Does not own the framework. The creation callback has no parameter for it, so the constructor
// sets this pointer and the destructor clears it. The fakes use it without a null check.
CCtfFakeFramework* s_framework = nullptr;

// Converts to the interface's base subobject before the type is lost to void*. For an object with
// several interface bases these addresses differ, and a caller that casts the void* back needs the
// one matching the interface it asked for.
template <typename T>
void* CtfFakeAs(T* object) {
    return object;
}

// Holds its own reference on each range, so an enumerator the module keeps stays valid after
// EndEdit has released the ranges.
class CCtfFakeEnumRanges final : public CCtfFake<IEnumTfRanges> {
public:
    explicit CCtfFakeEnumRanges(std::vector<CCtfFakeRange*> ranges) : m_ranges(std::move(ranges)) {
        for (CCtfFakeRange* range : m_ranges)
            (void)range->AddRef();
    }
    // Hands out at most one range a call, whatever count asks for, and still returns S_OK. With
    // two ranges and a count of 8, the calls give S_OK with 1, S_OK with 1, then S_FALSE with 0.
    // fetched must not be null, as it is written first.
    HRESULT Next(uint32_t count, ITfRange** ranges, uint32_t* fetched) override {
        *fetched = 0;
        if (!count || m_next >= m_ranges.size())
            return S_FALSE;
        (void)m_ranges[m_next]->AddRef();
        ranges[0] = m_ranges[m_next++];
        *fetched = 1;
        return S_OK;
    }

private:
    ~CCtfFakeEnumRanges() override {
        for (CCtfFakeRange* range : m_ranges)
            (void)range->Release();
    }
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_IEnumTfRanges ? CtfFakeAs<IEnumTfRanges>(this)
                                                               : nullptr;
    }
    std::vector<CCtfFakeRange*> m_ranges;
    size_t m_next = 0;
};

// A snapshot of the attribute ranges taken when GetProperty was called. The pointers are borrowed:
// the references belong to the framework's attributeRanges list.
class CCtfFakeProperty final : public CCtfFake<ITfProperty> {
public:
    explicit CCtfFakeProperty(std::vector<CCtfFakeRange*> ranges) : m_ranges(std::move(ranges)) {}
    // The casts are unchecked, so the range must be a CCtfFakeRange. The value is its GUID atom,
    // which the module turns into a GUID through the category manager.
    HRESULT GetValue(TfEditCookie, ITfRange* range, VARIANT* value) override {
        *value = {VT_I4, static_cast<CCtfFakeRange*>(static_cast<ITfRangeACP*>(range))->m_atom};
        return S_OK;
    }
    // The range to limit the search to is ignored: the enumerator covers the whole snapshot.
    HRESULT EnumRanges(TfEditCookie, IEnumTfRanges** ranges, ITfRange*) override {
        *ranges = new CCtfFakeEnumRanges(m_ranges);
        return S_OK;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfProperty ? CtfFakeAs<ITfProperty>(this)
                                                             : nullptr;
    }
    std::vector<CCtfFakeRange*> m_ranges;
};

// Lives for one EndEdit call unless the sink keeps a reference. It borrows the changed ranges, and
// the enumerators it creates add references of their own.
class CCtfFakeEditRecord final : public CCtfFake<ITfEditRecord> {
public:
    explicit CCtfFakeEditRecord(std::vector<CCtfFakeRange*> changed)
        : m_changed(std::move(changed)) {}
    // The flags and the property list do not filter anything; the caller gets the full list of
    // changed ranges.
    HRESULT GetTextAndPropertyUpdates(uint32_t, const Win32Guid* const*, uint32_t,
                                      IEnumTfRanges** ranges) override {
        *ranges = new CCtfFakeEnumRanges(m_changed);
        return S_OK;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfEditRecord ? CtfFakeAs<ITfEditRecord>(this)
                                                               : nullptr;
    }
    std::vector<CCtfFakeRange*> m_changed;
};

class CCtfFakeDisplayAttributeInfo final : public CCtfFake<ITfDisplayAttributeInfo> {
public:
    explicit CCtfFakeDisplayAttributeInfo(int32_t bAttr) : m_bAttr(bAttr) {}
    HRESULT GetAttributeInfo(TF_DISPLAYATTRIBUTE* attribute) override {
        *attribute = {0, 0, m_bAttr};
        return S_OK;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfDisplayAttributeInfo
                   ? CtfFakeAs<ITfDisplayAttributeInfo>(this)
                   : nullptr;
    }
    int32_t m_bAttr;
};

class CCtfFakeDocumentMgr final : public CCtfFake<ITfDocumentMgr> {
public:
    // The new context's first reference goes to the caller. The framework adds one more for the
    // first context only, so Store() and EndEdit keep working on that one if others are created
    // later. The cookie 7 is the same one EndEdit passes to the edit sink.
    HRESULT CreateContext(TfClientId, uint32_t, IUnknown* owner, ITfContext** context,
                          TfEditCookie* cookie) override {
        auto* created = new CCtfFakeContext(s_framework, owner);
        if (!s_framework->m_context) {
            s_framework->m_context = created;
            (void)created->AddRef();
        }
        *context = created;
        *cookie = 7;
        return S_OK;
    }
    HRESULT Push(ITfContext*) override { return S_OK; }
    // The count goes up before the callback runs, so m_onPop already sees this pop in m_pops. No
    // context is released here.
    HRESULT Pop(uint32_t) override {
        ++s_framework->m_pops;
        if (s_framework->m_onPop)
            s_framework->m_onPop();
        return S_OK;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfDocumentMgr ? CtfFakeAs<ITfDocumentMgr>(this)
                                                                : nullptr;
    }
};

}   // namespace

// Defined here, ahead of the managers that read its members. The pointers in elements,
// compartments and attributeRanges each stand for one reference, which the framework's destructor
// gives back.
struct CCtfFakeFramework::CState {
    std::vector<std::pair<uint32_t, ITfUIElement*>> elements;
    std::vector<CCtfFakeCompartment*> compartments;
    std::vector<Win32Guid> atoms;   // atom n - 1
    std::vector<int32_t> displayAttributes;
    std::vector<CCtfFakeRange*> attributeRanges;
};

namespace {

// Derives a distinct GUID from an index into displayAttributes, so the GUID need not be stored
// beside the attribute: index 0 gives a first field of 0xA77B0000, index 2 gives 0xA77B0002.
Win32Guid CtfFakeAttributeGuid(int32_t index) {
    return {0xA77B0000u + uint32_t(index), 0, 0, {}};
}

class CCtfFakeCategoryMgr final : public CCtfFake<ITfCategoryMgr> {
public:
    // Registering a GUID again returns its earlier atom. Atoms are positions plus one, so the
    // first GUID gets 1 and 0 is never handed out.
    HRESULT RegisterGUID(const Win32Guid& guid, TfGuidAtom* atom) override {
        auto& atoms = s_framework->m_state->atoms;
        auto found = std::find(atoms.begin(), atoms.end(), guid);
        if (found == atoms.end())
            found = atoms.insert(atoms.end(), guid);
        *atom = TfGuidAtom(found - atoms.begin() + 1);
        return S_OK;
    }
    // Atom 0, the default of a range without an attribute, is refused here. Without that check,
    // atom - 1 would wrap round to a huge index.
    HRESULT GetGUID(TfGuidAtom atom, Win32Guid* guid) override {
        const auto& atoms = s_framework->m_state->atoms;
        if (!atom || atom > atoms.size())
            return E_INVALIDARG;
        *guid = atoms[atom - 1];
        return S_OK;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfCategoryMgr ? CtfFakeAs<ITfCategoryMgr>(this)
                                                                : nullptr;
    }
};

class CCtfFakeDisplayAttributeMgr final : public CCtfFake<ITfDisplayAttributeMgr> {
public:
    // Finds the attribute by building the GUID of each index and comparing. On failure info is
    // left unwritten, and the last out parameter is not written in either case.
    HRESULT GetDisplayAttributeInfo(const Win32Guid& guid, ITfDisplayAttributeInfo** info,
                                    Win32Guid*) override {
        const auto& attributes = s_framework->m_state->displayAttributes;
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (CtfFakeAttributeGuid(int32_t(i)) == guid) {
                *info = new CCtfFakeDisplayAttributeInfo(attributes[i]);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfDisplayAttributeMgr
                   ? CtfFakeAs<ITfDisplayAttributeMgr>(this)
                   : nullptr;
    }
};

class CCtfFakeProfiles final : public CCtfFake<ITfInputProcessorProfiles> {
public:
    // The language is written even when the call fails, in which case it is 0.
    HRESULT GetCurrentLanguage(LANGID* language) override {
        *language = s_framework->m_language;
        return s_framework->m_language ? S_OK : E_FAIL;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        return iid == IID_IUnknown || iid == IID_ITfInputProcessorProfiles
                   ? CtfFakeAs<ITfInputProcessorProfiles>(this)
                   : nullptr;
    }
};

// Has no data members: the sinks, counters and keys live in the framework. Two thread managers
// created in one test therefore share the same sinks and compartments.
class CCtfFakeThreadMgr final
    : public CCtfFake<ITfThreadMgrEx, ITfSource, ITfKeystrokeMgr, ITfMessagePump, ITfUIElementMgr,
                      ITfCompartmentMgr> {
public:
    HRESULT Deactivate() override {
        ++s_framework->m_deactivations;
        return S_OK;
    }
    HRESULT CreateDocumentMgr(ITfDocumentMgr** manager) override {
        *manager = new CCtfFakeDocumentMgr;
        return S_OK;
    }
    // The pointer is recorded without a reference, so entries in m_focus are good for comparing,
    // not for calling once the module has released the manager.
    HRESULT SetFocus(ITfDocumentMgr* manager) override {
        s_framework->m_focus.push_back(manager);
        return S_OK;
    }
    // Answers with this same object, so global compartments and the thread's own come from one
    // list. QueryInterface also adds the reference the caller must release.
    HRESULT GetGlobalCompartment(ITfCompartmentMgr** manager) override {
        return QueryInterface(IID_ITfCompartmentMgr, reinterpret_cast<void**>(manager));
    }
    HRESULT ActivateEx(TfClientId* clientId, uint32_t) override {
        ++s_framework->m_activations;
        *clientId = 3;
        return S_OK;
    }
    // There is one slot for each of the two sink kinds. The reference taken by QueryInterface is
    // held until UnadviseSink or the framework's destructor. A second sink of a kind already
    // advised gets E_INVALIDARG, as does an unknown kind.
    HRESULT AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t* cookie) override {
        if (riid == IID_ITfUIElementSink && !s_framework->m_uiElementSink) {
            (void)sink->QueryInterface(riid,
                                       reinterpret_cast<void**>(&s_framework->m_uiElementSink));
            *cookie = 1;
            return S_OK;
        }
        if (riid == IID_ITfInputProcessorProfileActivationSink && !s_framework->m_profileSink) {
            (void)sink->QueryInterface(riid, reinterpret_cast<void**>(&s_framework->m_profileSink));
            *cookie = 2;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    // The cookie picks the slot: 1 for the UI element sink, 2 for the profile sink. A cookie whose
    // slot is empty fails, so a repeated unadvise shows up as an error.
    HRESULT UnadviseSink(uint32_t cookie) override {
        if (cookie == 1 && s_framework->m_uiElementSink) {
            Win32ComRelease(&s_framework->m_uiElementSink);
            return S_OK;
        }
        if (cookie == 2 && s_framework->m_profileSink) {
            Win32ComRelease(&s_framework->m_profileSink);
            return S_OK;
        }
        return CONNECT_E_NOCONNECTION;
    }
    // Only the test calls follow m_eatKeys, and they record nothing. m_keys thus lists just the
    // keys the module really passed on.
    HRESULT TestKeyDown(uintptr_t, intptr_t, BOOL* eaten) override {
        *eaten = s_framework->m_eatKeys;
        return S_OK;
    }
    HRESULT TestKeyUp(uintptr_t, intptr_t, BOOL* eaten) override {
        *eaten = s_framework->m_eatKeys;
        return S_OK;
    }
    // Reports the key as eaten whatever m_eatKeys says.
    HRESULT KeyDown(uintptr_t key, intptr_t, BOOL* eaten) override {
        s_framework->m_keys.emplace_back(key, true);
        *eaten = 1;
        return S_OK;
    }
    HRESULT KeyUp(uintptr_t key, intptr_t, BOOL* eaten) override {
        s_framework->m_keys.emplace_back(key, false);
        *eaten = 1;
        return S_OK;
    }
    // The window, message filter and remove arguments are ignored. Whether there was a message
    // goes out through result, not through the return code.
    HRESULT PeekMessageA(Win32Message* message, Win32Hwnd, uint32_t, uint32_t, uint32_t,
                         BOOL* result) override {
        *result = Win32PeekMessage(message, false) ? 1 : 0;
        return S_OK;
    }
    HRESULT GetMessageA(Win32Message* message, Win32Hwnd, uint32_t, uint32_t,
                        BOOL* result) override {
        *result = Win32GetMessage(message) ? 1 : 0;
        return S_OK;
    }
    // The first element added under an id wins, so adding another with the same id does not
    // replace it.
    HRESULT GetUIElement(uint32_t id, ITfUIElement** element) override {
        for (auto& [elementId, object] : s_framework->m_state->elements) {
            if (elementId == id) {
                (void)object->AddRef();
                *element = object;
                return S_OK;
            }
        }
        *element = nullptr;
        return E_INVALIDARG;
    }
    // Does not fail for an unknown GUID, because Compartment creates the entry on first use. The
    // added reference is the caller's; the framework keeps its own.
    HRESULT GetCompartment(const Win32Guid& guid, ITfCompartment** compartment) override {
        CCtfFakeCompartment* found = s_framework->Compartment(guid);
        (void)found->AddRef();
        *compartment = found;
        return S_OK;
    }

private:
    void* Answer(const Win32Guid& iid) override {
        // IUnknown must give the same pointer on every query, since COM callers compare it for
        // identity. This object has several IUnknown bases, so one of them is fixed as the answer.
        if (iid == IID_IUnknown || iid == IID_ITfThreadMgr || iid == IID_ITfThreadMgrEx)
            return CtfFakeAs<ITfThreadMgrEx>(this);
        if (iid == IID_ITfSource)
            return CtfFakeAs<ITfSource>(this);
        if (iid == IID_ITfKeystrokeMgr)
            return CtfFakeAs<ITfKeystrokeMgr>(this);
        if (iid == IID_ITfMessagePump)
            return CtfFakeAs<ITfMessagePump>(this);
        if (iid == IID_ITfUIElementMgr)
            return CtfFakeAs<ITfUIElementMgr>(this);
        if (iid == IID_ITfCompartmentMgr)
            return CtfFakeAs<ITfCompartmentMgr>(this);
        return nullptr;
    }
};

// Called through the COM class table. m_missingClass is tested first, so a test can make even a
// supported class fail. It is a pointer, so the GUID it names must stay alive while classes are
// being created.
HRESULT CtfFakeCreate(const Win32Guid& clsid, const Win32Guid& iid, void** out) {
    *out = nullptr;
    if (s_framework->m_missingClass && clsid == *s_framework->m_missingClass)
        return REGDB_E_CLASSNOTREG;
    IUnknown* object = nullptr;
    // The cast chooses one interface base, because a direct conversion to IUnknown would be
    // ambiguous for an object with several.
    if (clsid == CLSID_TF_ThreadMgr)
        object = static_cast<ITfThreadMgrEx*>(new CCtfFakeThreadMgr);
    else if (clsid == CLSID_TF_CategoryMgr)
        object = new CCtfFakeCategoryMgr;
    else if (clsid == CLSID_TF_DisplayAttributeMgr)
        object = new CCtfFakeDisplayAttributeMgr;
    else if (clsid == CLSID_TF_InputProcessorProfiles)
        object = new CCtfFakeProfiles;
    else
        return REGDB_E_CLASSNOTREG;
    // QueryInterface takes the caller's reference and the Release drops the one from creation. If
    // the interface is not supported, that Release destroys the object and the error is returned.
    HRESULT result = object->QueryInterface(iid, out);
    (void)object->Release();
    return result;
}

}   // namespace

// ---- Small fakes ----

void* CCtfFakeRange::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfRange || iid == IID_ITfRangeACP
               ? CtfFakeAs<ITfRangeACP>(this)
               : nullptr;
}

void* CCtfFakeView::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfCompositionView
               ? CtfFakeAs<ITfCompositionView>(this)
               : nullptr;
}

void* CCtfFakeCandidateList::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfUIElement || iid == IID_ITfCandidateListUIElement ||
                   iid == IID_ITfCandidateListUIElementBehavior
               ? CtfFakeAs<ITfCandidateListUIElementBehavior>(this)
               : nullptr;
}

HRESULT CCtfFakeCandidateList::GetGUID(Win32Guid* guid) {
    *guid = m_script.guid;
    return S_OK;
}
HRESULT CCtfFakeCandidateList::GetUpdatedFlags(uint32_t* flags) {
    *flags = m_script.updatedFlags;
    return S_OK;
}
HRESULT CCtfFakeCandidateList::GetCount(uint32_t* count) {
    *count = uint32_t(m_script.strings.size());
    return S_OK;
}
HRESULT CCtfFakeCandidateList::GetSelection(uint32_t* index) {
    *index = m_script.selection;
    return S_OK;
}
// The string is a fresh BSTR that the caller must free. An index past the end leaves text
// unwritten.
HRESULT CCtfFakeCandidateList::GetString(uint32_t index, BSTR* text) {
    if (index >= m_script.strings.size())
        return E_INVALIDARG;
    const std::u16string& string = m_script.strings[index];
    *text = Win32SysAllocString(string.data(), uint32_t(string.size()));
    return S_OK;
}
// pageCount is the full number of pages, even if the buffer is smaller, so a caller can first pass
// null to learn the size. With page starts 0, 5, 10 and a size of 2, it copies 0 and 5 and reports
// 3.
HRESULT CCtfFakeCandidateList::GetPageIndex(uint32_t* starts, uint32_t size, uint32_t* pageCount) {
    *pageCount = uint32_t(m_script.pageStarts.size());
    if (starts)
        std::copy_n(m_script.pageStarts.begin(), std::min<size_t>(size, *pageCount), starts);
    return S_OK;
}
// Overwrites the scripted page starts, so the next GetPageIndex returns what the module set. The
// current page stays as it was.
HRESULT CCtfFakeCandidateList::SetPageIndex(const uint32_t* starts, uint32_t count) {
    m_script.pageStarts.assign(starts, starts + count);
    return S_OK;
}
HRESULT CCtfFakeCandidateList::GetCurrentPage(uint32_t* page) {
    *page = m_script.currentPage;
    return S_OK;
}
// Only records the request. GetSelection keeps returning the scripted selection until the test
// changes m_script.
HRESULT CCtfFakeCandidateList::SetSelection(uint32_t index) {
    m_selected.push_back(index);
    return S_OK;
}
HRESULT CCtfFakeCandidateList::Abort() {
    ++m_aborts;
    return S_OK;
}

void* CCtfFakeReading::Answer(const Win32Guid& iid) {
    return iid == IID_IUnknown || iid == IID_ITfUIElement ||
                   iid == IID_ITfReadingInformationUIElement
               ? CtfFakeAs<ITfReadingInformationUIElement>(this)
               : nullptr;
}

HRESULT CCtfFakeReading::GetString(BSTR* text) {
    *text = Win32SysAllocString(m_text.data(), uint32_t(m_text.size()));
    return S_OK;
}

// Drops a sink that is still advised when the compartment goes away.
CCtfFakeCompartment::~CCtfFakeCompartment() {
    Win32ComRelease(&m_sink);
}

void* CCtfFakeCompartment::Answer(const Win32Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_ITfCompartment)
        return CtfFakeAs<ITfCompartment>(this);
    return iid == IID_ITfSource ? CtfFakeAs<ITfSource>(this) : nullptr;
}

// S_FALSE marks a compartment that has had no value yet; the empty variant is still written.
HRESULT CCtfFakeCompartment::GetValue(VARIANT* value) {
    *value = m_value;
    return m_value.vt == VT_EMPTY ? S_FALSE : S_OK;
}

// Takes one sink at a time, which is why a constant cookie is enough. An interface other than the
// compartment event sink gets the same error as a taken slot.
HRESULT CCtfFakeCompartment::AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t* cookie) {
    if (m_sink || !(riid == IID_ITfCompartmentEventSink))
        return CONNECT_E_ADVISELIMIT;
    (void)sink->QueryInterface(riid, reinterpret_cast<void**>(&m_sink));
    *cookie = 9;
    return S_OK;
}

HRESULT CCtfFakeCompartment::UnadviseSink(uint32_t cookie) {
    if (!m_sink || cookie != 9)
        return CONNECT_E_NOCONNECTION;
    Win32ComRelease(&m_sink);
    return S_OK;
}

// The value is stored before the sink is told, so a sink that calls GetValue from OnChange reads
// the new one. The sink is called even if the value is unchanged.
void CCtfFakeCompartment::Change(int32_t value) {
    m_value = {VT_I4, value};
    if (m_sink)
        (void)m_sink->OnChange(m_guid);
}

// Takes both interfaces from the one owner object. The references last as long as the context, so
// the text store cannot go away before the module and the framework have both released the
// context.
CCtfFakeContext::CCtfFakeContext(CCtfFakeFramework* framework, IUnknown* owner)
    : m_framework(framework) {
    (void)owner->QueryInterface(IID_ITextStoreACP, reinterpret_cast<void**>(&m_store));
    (void)owner->QueryInterface(IID_ITfContextOwnerCompositionSink,
                                reinterpret_cast<void**>(&m_composition));
}

CCtfFakeContext::~CCtfFakeContext() {
    Win32ComRelease(&m_editSink);
    Win32ComRelease(&m_composition);
    Win32ComRelease(&m_store);
}

void* CCtfFakeContext::Answer(const Win32Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_ITfContext)
        return CtfFakeAs<ITfContext>(this);
    if (iid == IID_ITfSource)
        return CtfFakeAs<ITfSource>(this);
    return iid == IID_ITfContextOwnerCompositionServices
               ? CtfFakeAs<ITfContextOwnerCompositionServices>(this)
               : nullptr;
}

// Serves the attribute property only. It copies the list as it is now, so a property fetched
// before an EndEdit does not show the ranges set by it.
HRESULT CCtfFakeContext::GetProperty(const Win32Guid& guid, ITfProperty** property) {
    if (!(guid == GUID_PROP_ATTRIBUTE))
        return E_INVALIDARG;
    *property = new CCtfFakeProperty(m_framework->m_state->attributeRanges);
    return S_OK;
}

HRESULT CCtfFakeContext::AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t* cookie) {
    if (m_editSink || !(riid == IID_ITfTextEditSink))
        return CONNECT_E_ADVISELIMIT;
    (void)sink->QueryInterface(riid, reinterpret_cast<void**>(&m_editSink));
    *cookie = 5;
    return S_OK;
}

HRESULT CCtfFakeContext::UnadviseSink(uint32_t cookie) {
    if (!m_editSink || cookie != 5)
        return CONNECT_E_NOCONNECTION;
    Win32ComRelease(&m_editSink);
    return S_OK;
}

// Counts the request without calling the composition sink. A test that needs the end of the
// composition reported must do so itself through m_composition.
HRESULT CCtfFakeContext::TerminateComposition(ITfCompositionView*) {
    ++m_terminations;
    return S_OK;
}

void* CCtfFakeStoreSink::Answer(const Win32Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_ITextStoreACPSink)
        return CtfFakeAs<ITextStoreACPSink>(this);
    return iid == IID_ITextStoreACPServices ? CtfFakeAs<ITextStoreACPServices>(this) : nullptr;
}

HRESULT CCtfFakeStoreSink::OnLayoutChange(uint32_t, TsViewCookie) {
    ++m_layoutChanges;
    return S_OK;
}

// The flags are recorded before the callback runs, so m_underLock finds its own grant last in
// m_grants. The test's reads and edits of the store belong in that callback, while the lock is
// held.
HRESULT CCtfFakeStoreSink::OnLockGranted(uint32_t flags) {
    m_grants.push_back(flags);
    if (m_underLock)
        m_underLock(flags);
    return S_OK;
}

// ---- The framework ----

CCtfFakeFramework::CCtfFakeFramework() : m_state(new CState) {
    // Set before the class table is switched, because CtfFakeCreate dereferences it at once.
    s_framework = this;
    m_previous = Win32ComSetClassTable(CtfFakeCreate);
}

// The class table goes back first, so that nothing released below can create another fake.
// s_framework is cleared last, because those releases may run module code that calls into the
// fakes.
CCtfFakeFramework::~CCtfFakeFramework() {
    (void)Win32ComSetClassTable(m_previous);
    Win32ComRelease(&m_context);
    Win32ComRelease(&m_uiElementSink);
    Win32ComRelease(&m_profileSink);
    for (auto& [id, element] : m_state->elements)
        (void)element->Release();
    for (CCtfFakeCompartment* compartment : m_state->compartments)
        (void)compartment->Release();
    for (CCtfFakeRange* range : m_state->attributeRanges)
        (void)range->Release();
    delete m_state;
    s_framework = nullptr;
}

// Null until the module has created a context. No reference is added for the caller.
ITextStoreACP* CCtfFakeFramework::Store() const {
    return m_context ? m_context->m_store : nullptr;
}

// Finds or creates, so a test can set a value before the module asks for the compartment, and both
// get the same object. The pointer is borrowed from the list, which keeps the creation reference.
CCtfFakeCompartment* CCtfFakeFramework::Compartment(const Win32Guid& guid) {
    for (CCtfFakeCompartment* compartment : m_state->compartments) {
        if (compartment->m_guid == guid)
            return compartment;
    }
    m_state->compartments.push_back(new CCtfFakeCompartment(guid));
    return m_state->compartments.back();
}

// The script is copied, so later changes must go through m_script of the returned list. That
// pointer is borrowed: the reference from creation belongs to elements.
CCtfFakeCandidateList* CCtfFakeFramework::AddCandidates(uint32_t id,
                                                        const CtfFakeCandidates& script) {
    auto* list = new CCtfFakeCandidateList;
    list->m_script = script;
    m_state->elements.emplace_back(id, static_cast<ITfCandidateListUIElementBehavior*>(list));
    return list;
}

CCtfFakeReading* CCtfFakeFramework::AddReading(uint32_t id, const std::u16string& text) {
    auto* reading = new CCtfFakeReading;
    reading->m_text = text;
    m_state->elements.emplace_back(id, reading);
    return reading;
}

// The language is updated first, so a sink that asks for the current language inside OnActivated
// gets the new one. With no sink advised, only the language changes.
void CCtfFakeFramework::Activate(const CtfFakeActivation& activation) {
    m_language = activation.language;
    if (m_profileSink)
        (void)m_profileSink->OnActivated(activation.profileType, activation.language, GUID_NULL,
                                         GUID_TFCAT_TIP_KEYBOARD, activation.profile, 0,
                                         activation.flags);
}

// Returns the atom to put in a range's m_atom. If the module has already registered one GUID, the
// first attribute gets index 0 and atom 2. GetValue then reports 2, GetGUID(2) reads atoms[1], and
// GetDisplayAttributeInfo matches that GUID at index 0 and returns bAttr.
int32_t CCtfFakeFramework::AddDisplayAttribute(int32_t bAttr) {
    auto index = int32_t(m_state->displayAttributes.size());
    m_state->displayAttributes.push_back(bAttr);
    Win32Guid guid = CtfFakeAttributeGuid(index);
    auto& atoms = m_state->atoms;
    atoms.push_back(guid);
    return int32_t(atoms.size());
}

// Takes over one reference for each entry in both lists, so a range that appears in both needs
// two. The changed ranges are released before returning; the attribute ranges are kept until the
// next EndEdit or the destructor.
void CCtfFakeFramework::EndEdit(const std::vector<CCtfFakeRange*>& changed,
                                const std::vector<CCtfFakeRange*>& attributeRanges) {
    // The old references go before the new list is stored, so a range passed again must come with
    // a new reference of its own.
    for (CCtfFakeRange* range : m_state->attributeRanges)
        (void)range->Release();
    // Must be in place before OnEndEdit, as the sink reads the attribute property from inside that
    // call.
    m_state->attributeRanges = attributeRanges;
    auto* record = new CCtfFakeEditRecord(changed);
    if (m_context && m_context->m_editSink)
        (void)m_context->m_editSink->OnEndEdit(m_context, 7, record);
    (void)record->Release();
    // Runs even if no edit sink was called, and after the record is released, since the record
    // only borrows these ranges.
    for (CCtfFakeRange* range : changed)
        (void)range->Release();
}
