// base/os/win32/ime/tests/support/CtfFakeFramework.h: a scripted text framework for tests of the
// input-method module's framework side. While it lives, creating the framework's classes gives
// its objects: a thread manager (with the keystroke manager, message pump, element manager,
// compartments and sink sources), document managers whose context calls the text store and the
// edit sink, candidate list and reading elements, input processor profiles and display
// attributes. It keeps the sinks the module advised, so a test can call them as the framework
// would, and records what the module asked of it. Test thread only; one at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/Win32Tsf.h"

// The base of the fakes.
template <typename... Interfaces>
using CCtfFake = CWin32ComObject<Interfaces...>;

class CCtfFakeRange final : public CCtfFake<ITfRangeACP> {
public:
    CCtfFakeRange(int32_t start, int32_t length) : m_start(start), m_length(length) {}
    HRESULT GetExtent(int32_t* start, int32_t* length) override {
        *start = m_start;
        *length = m_length;
        return S_OK;
    }
    int32_t m_start, m_length;
    int32_t m_atom = 0;   // the attribute property's value over the range

private:
    void* Answer(const Win32Guid& iid) override;
};

class CCtfFakeView final : public CCtfFake<ITfCompositionView> {
public:
    CCtfFakeView(int32_t start, int32_t length) : m_range(new CCtfFakeRange(start, length)) {}
    HRESULT GetRange(ITfRange** range) override {
        (void)m_range->AddRef();
        *range = m_range;
        return S_OK;
    }

private:
    ~CCtfFakeView() override { (void)m_range->Release(); }
    void* Answer(const Win32Guid& iid) override;
    CCtfFakeRange* m_range;
};

struct CtfFakeCandidates {
    std::vector<std::u16string> strings;
    std::vector<uint32_t> pageStarts;
    uint32_t currentPage = 0;
    uint32_t selection = 0;
    uint32_t updatedFlags = 0;
    Win32Guid guid = {};
};

class CCtfFakeCandidateList final : public CCtfFake<ITfCandidateListUIElementBehavior> {
public:
    HRESULT GetGUID(Win32Guid* guid) override;
    HRESULT GetUpdatedFlags(uint32_t* flags) override;
    HRESULT GetCount(uint32_t* count) override;
    HRESULT GetSelection(uint32_t* index) override;
    HRESULT GetString(uint32_t index, BSTR* text) override;
    HRESULT GetPageIndex(uint32_t* starts, uint32_t size, uint32_t* pageCount) override;
    HRESULT SetPageIndex(const uint32_t* starts, uint32_t count) override;
    HRESULT GetCurrentPage(uint32_t* page) override;
    HRESULT SetSelection(uint32_t index) override;
    HRESULT Finalize() override { return S_OK; }
    HRESULT Abort() override;

    CtfFakeCandidates m_script;
    std::vector<uint32_t> m_selected;
    uint32_t m_aborts = 0;

private:
    void* Answer(const Win32Guid& iid) override;
};

class CCtfFakeReading final : public CCtfFake<ITfReadingInformationUIElement> {
public:
    HRESULT GetGUID(Win32Guid* guid) override {
        *guid = {};
        return S_OK;
    }
    HRESULT GetString(BSTR* text) override;
    HRESULT GetErrorIndex(uint32_t* index) override {
        *index = m_error;
        return S_OK;
    }
    HRESULT IsVerticalOrderPreferred(BOOL* vertical) override {
        *vertical = m_vertical;
        return S_OK;
    }
    std::u16string m_text;
    uint32_t m_error = 0xFFFFFFFFu;
    BOOL m_vertical = 0;

private:
    void* Answer(const Win32Guid& iid) override;
};

class CCtfFakeCompartment final : public CCtfFake<ITfCompartment, ITfSource> {
public:
    explicit CCtfFakeCompartment(const Win32Guid& guid) : m_guid(guid) {}
    HRESULT GetValue(VARIANT* value) override;
    HRESULT AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t* cookie) override;
    HRESULT UnadviseSink(uint32_t cookie) override;
    // Sets the value and tells the advised sink.
    void Change(int32_t value);

    Win32Guid m_guid;
    VARIANT m_value = {VT_EMPTY, 0};
    ITfCompartmentEventSink* m_sink = nullptr;

private:
    ~CCtfFakeCompartment() override;
    void* Answer(const Win32Guid& iid) override;
};

class CCtfFakeFramework;

class CCtfFakeContext final
    : public CCtfFake<ITfContext, ITfSource, ITfContextOwnerCompositionServices> {
public:
    CCtfFakeContext(CCtfFakeFramework* framework, IUnknown* owner);
    HRESULT GetProperty(const Win32Guid& guid, ITfProperty** property) override;
    HRESULT AdviseSink(const Win32Guid& riid, IUnknown* sink, uint32_t* cookie) override;
    HRESULT UnadviseSink(uint32_t cookie) override;
    HRESULT TerminateComposition(ITfCompositionView* view) override;

    ITextStoreACP* m_store = nullptr;
    ITfContextOwnerCompositionSink* m_composition = nullptr;
    ITfTextEditSink* m_editSink = nullptr;
    uint32_t m_terminations = 0;

private:
    ~CCtfFakeContext() override;
    void* Answer(const Win32Guid& iid) override;
    CCtfFakeFramework* m_framework;
};

// What the text store's advised sink saw; the test's work under a granted lock.
class CCtfFakeStoreSink final : public CCtfFake<ITextStoreACPSink, ITextStoreACPServices> {
public:
    HRESULT OnLayoutChange(uint32_t code, TsViewCookie view) override;
    HRESULT OnLockGranted(uint32_t flags) override;

    std::function<void(uint32_t flags)> m_underLock;
    std::vector<uint32_t> m_grants;   // the flags of each granted lock
    uint32_t m_layoutChanges = 0;

private:
    void* Answer(const Win32Guid& iid) override;
};

struct CtfFakeActivation {
    uint32_t profileType = TF_PROFILETYPE_INPUTPROCESSOR;
    LANGID language = 0;
    Win32Guid profile = {};
    uint32_t flags = TF_IPSINK_FLAG_ACTIVE;
};

class CCtfFakeFramework {
public:
    CCtfFakeFramework();
    ~CCtfFakeFramework();
    CCtfFakeFramework(const CCtfFakeFramework&) = delete;
    CCtfFakeFramework& operator=(const CCtfFakeFramework&) = delete;

    // The class that fails to be created (null: none), as on a system with a partial framework.
    const Win32Guid* m_missingClass = nullptr;
    // The current language; 0 makes GetCurrentLanguage fail.
    LANGID m_language = 0x0411;

    // The text store the module attached, and the context's edit sink and composition sink.
    ITextStoreACP* Store() const;
    CCtfFakeContext* Context() const { return m_context; }
    // The sinks the module advised on the thread manager.
    ITfUIElementSink* UiElementSink() const { return m_uiElementSink; }
    ITfInputProcessorProfileActivationSink* ProfileSink() const { return m_profileSink; }
    CCtfFakeCompartment* Compartment(const Win32Guid& guid);

    // UI elements by id (the framework holds one reference).
    CCtfFakeCandidateList* AddCandidates(uint32_t id, const CtfFakeCandidates& script);
    CCtfFakeReading* AddReading(uint32_t id, const std::u16string& text);
    // Fires the profile activation as the framework does on a change of input language.
    void Activate(const CtfFakeActivation& activation);
    // The display attribute the GUID atom of a range stands for.
    int32_t AddDisplayAttribute(int32_t bAttr);
    // Ends an edit session: the edit record reports the ranges changed, the attribute property
    // holds ranges (each with its atom).
    void EndEdit(const std::vector<CCtfFakeRange*>& changed,
                 const std::vector<CCtfFakeRange*>& attributeRanges);

    // What the module asked of the framework.
    std::vector<ITfDocumentMgr*> m_focus;   // each SetFocus
    uint32_t m_activations = 0;
    uint32_t m_deactivations = 0;
    uint32_t m_pops = 0;
    std::vector<std::pair<uintptr_t, bool>> m_keys;   // key, down
    bool m_eatKeys = false;
    // Runs when the module pops the text store's document manager, as the framework ends what
    // is open there while the module shuts down.
    std::function<void()> m_onPop;

    // Internal: the fakes' shared state.
    struct CState;
    CState* m_state;
    CCtfFakeContext* m_context = nullptr;
    ITfUIElementSink* m_uiElementSink = nullptr;
    ITfInputProcessorProfileActivationSink* m_profileSink = nullptr;

private:
    FWin32ComCreate m_previous;
};
