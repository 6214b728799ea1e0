// The input-method module over the input method manager. Everything the manager and the input
// method hand over comes from another program: counts, string bytes, offsets and runs are checked
// against their blocks before they are used. Where the text framework is set up (Ctf.h) the
// module works through it while the layout is not one of the manager's input methods; this
// platform has none, so the module keeps the manager's mode for good.
#include "base/os/win32/ime/Ime.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/Ctf.h"
#include "base/os/win32/ime/ImeInt.h"
#include "base/rtl/Mem.h"
#include "platform/win32/Win32Display.h"
#include "platform/win32/Win32Imm.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Library.h"

namespace {

// Turns input-method messages into events for the input queue, keeping a copy of the edit text
// with the composition written into it. ImeFilterMessage sees a message first and hangs a payload
// block on its record; ImeTranslateMessage later turns the record into an event that carries the
// same block on. All methods share the one IIme object, and nearly all branch on its tsfMode,
// handing work to the Ctf functions when it is set. ImeInitialize must run before ImeAttachWindow,
// which uses the functions it loaded; ImeDetachWindow undoes both.
constexpr uint32_t IME_STRING_BYTES = 510;   // a composition or result read at most
constexpr uint32_t IME_ATTRIBUTES = 256;
constexpr uint32_t IME_CLAUSE_BYTES = 1024;
constexpr uint32_t IME_FILE_CHARS = 260;
constexpr uint32_t IME_NONE = 0xFFFFFFFFu;

// The edit text and the composition inside it. compositionStart and compositionEnd are unit
// positions in text, and so are the starts and ends of the runs, not offsets from the composition.
// Outside a composition the same range holds the edit control's selection.
struct ImeState {
    uint32_t compositionStart = 0;
    uint32_t compositionEnd = 0;
    uint32_t caret = 0;
    uint32_t composing = 0;
    uint32_t interim = 0;
    uint32_t runCount = 0;
    std::vector<char16_t> text = {0};   // always ends with a 0 unit, counted
    ImeRun runs[IME_RUNS] = {};
};

// Every pointer stays null until ImeLoadImm finds its function, and goes back to null in
// ImeFreeImm. Callers therefore test the pointer they need rather than a mode flag; in the
// framework's mode these tests are what skips the manager's calls.
struct ImeImm {
    Win32Library* library = nullptr;
    FImmGetContext getContext = nullptr;
    FImmReleaseContext releaseContext = nullptr;
    FImmAssociateContext associateContext = nullptr;
    FImmCreateContext createContext = nullptr;
    FImmDestroyContext destroyContext = nullptr;
    FImmGetConversionStatus getConversionStatus = nullptr;
    FImmGetOpenStatus getOpenStatus = nullptr;
    FImmGetCompositionStringW getCompositionString = nullptr;
    FImmGetCandidateListW getCandidateList = nullptr;
    FImmGetIMEFileNameA getImeFileName = nullptr;
    FImmGetVirtualKey getVirtualKey = nullptr;
    FImmNotifyIME notifyIme = nullptr;
    FImmDisableTextFrameService disableTextFrameService = nullptr;
    FCtfImmRestoreToolbarWnd restoreToolbar = nullptr;
    FCtfImmHideToolbarWnd hideToolbar = nullptr;
    FImmSetCompositionWindow setCompositionWindow = nullptr;
};

// id packs the file version and language: major in the top byte, minor in the next, language id in
// the low half. subId is filled for both Chinese languages even when identification fails, and
// several callers use it in just that case.
struct ImeIdentity {
    uint32_t id;
    uint32_t versionLow;
    uint32_t subId;
};

struct IIme {
    uintptr_t layout = 0;
    uint32_t lang = IME_LANG_NONE;
    Win32Hwnd window = nullptr;
    // The context the window had before the module took it away, given back on detach or on
    // entering the framework's mode. ownContext is the module's own and is destroyed by it.
    Win32Himc defaultContext = 0;
    Win32Himc ownContext = 0;
    // Remembers the last ImeEnable or ImeDisable, so that ImeSwitchMode can put the same choice
    // into effect in the mode it enters.
    bool inputEnabled = false;
    bool candidateOpen = false;
    uint32_t vertical = 0;
    uint32_t firstNumber = 1;
    // Set only when hiding the toolbar returned flags with bit 0 set. The focus methods and
    // ImeFreeImm touch the toolbar only then, and give toolbarFlags back when they restore it.
    bool languageBarHidden = false;
    uint32_t toolbarFlags = 0;
    uint32_t fullScreen = 0;
    // The text framework: set up (available), and the mode that works through it.
    bool tsfAvailable = false;
    bool tsfMode = false;
    ImeImm imm;
    Win32Library* imeFile = nullptr;
    FImeGetReadingString getReadingString = nullptr;
    FImeShowReadingWindow showReadingWindow = nullptr;
    // The identity of the input method of cachedLayout.
    uintptr_t cachedLayout = 0;
    // Needed beside cachedLayout because both layouts start at 0: comparing them alone would pass
    // off the empty identity as a looked-up one.
    bool cached = false;
    bool identified = false;
    ImeIdentity identity = {};
    ImeState* state = nullptr;
    const ImeTestObserver* observer = nullptr;
};

IIme& Ime() {
    static IIme s_ime;
    return s_ime;
}

// The low half of a layout is its language id: 0xE0090404 gives 0x0404.
uint32_t LangId(uintptr_t layout) {
    return uint32_t(layout & 0xFFFF);
}

// Takes bits 16 to 28, leaving out the three top bits that IsImeLayout tests: 0xE0090404 gives 9.
uint32_t LayoutSubId(uintptr_t layout) {
    return uint32_t(layout >> 16) & 0x1FFF;
}

// Any one of the three top bits is enough here, while ImeSwitchMode asks for all three.
bool IsImeLayout(uintptr_t layout) {
    return (layout & 0xE0000000u) != 0;
}

// The window's input context for the life of the object; 0 without one (or without the manager).
class CImeContext {
public:
    CImeContext() {
        const IIme& ime = Ime();
        m_context = ime.imm.getContext ? ime.imm.getContext(ime.window) : 0;
    }
    // Releases against the window stored in the module, so that window must not change while one
    // of these objects lives.
    ~CImeContext() {
        const IIme& ime = Ime();
        if (m_context && ime.imm.releaseContext)
            (void)ime.imm.releaseContext(ime.window, m_context);
    }
    // A copy would release the same context twice.
    CImeContext(const CImeContext&) = delete;
    CImeContext& operator=(const CImeContext&) = delete;
    operator Win32Himc() const { return m_context; }

private:
    Win32Himc m_context;
};

// The cast gives the untyped address the signature of the field it is stored in. Nothing checks
// that the two agree, so each name must be paired with its own field by hand.
template <typename F>
void ImeLookup(Win32Library* library, const char* name, F* proc) {
    *proc = reinterpret_cast<F>(Win32GetProcAddress(library, name));
}

// ---- Loading ----

void ImeLoadImm() {
    IIme& ime = Ime();
    ImeImm& imm = ime.imm;
    // Makes repeated calls harmless, since both ImeInitialize and ImeSwitchMode call this. After a
    // failed load library stays null, so a later call tries again.
    if (imm.library)
        return;
    imm.library = Win32LoadLibrary(u"imm32.dll");
    if (!imm.library)
        return;
    ImeLookup(imm.library, "ImmGetContext", &imm.getContext);
    ImeLookup(imm.library, "ImmReleaseContext", &imm.releaseContext);
    ImeLookup(imm.library, "ImmAssociateContext", &imm.associateContext);
    ImeLookup(imm.library, "ImmCreateContext", &imm.createContext);
    ImeLookup(imm.library, "ImmDestroyContext", &imm.destroyContext);
    ImeLookup(imm.library, "ImmGetConversionStatus", &imm.getConversionStatus);
    ImeLookup(imm.library, "ImmGetOpenStatus", &imm.getOpenStatus);
    ImeLookup(imm.library, "ImmGetCompositionStringW", &imm.getCompositionString);
    ImeLookup(imm.library, "ImmGetCandidateListW", &imm.getCandidateList);
    ImeLookup(imm.library, "ImmGetIMEFileNameA", &imm.getImeFileName);
    ImeLookup(imm.library, "ImmGetVirtualKey", &imm.getVirtualKey);
    ImeLookup(imm.library, "ImmNotifyIME", &imm.notifyIme);
    ImeLookup(imm.library, "ImmDisableTextFrameService", &imm.disableTextFrameService);
    ImeLookup(imm.library, "CtfImmRestoreToolbarWnd", &imm.restoreToolbar);
    ImeLookup(imm.library, "CtfImmHideToolbarWnd", &imm.hideToolbar);
    ImeLookup(imm.library, "ImmSetCompositionWindow", &imm.setCompositionWindow);
    // Reads tsfAvailable, so ImeInitialize must have set it before loading. When the framework is
    // in use its service has to stay on, and the call is skipped.
    if (imm.disableTextFrameService && !ime.tsfAvailable)
        (void)imm.disableTextFrameService(0xFFFFFFFFu);
    // Hiding is also how the state is learned, as the flags come back from the hide call. If bit 0
    // is clear, the toolbar is put back at once and left alone from then on. Both functions are
    // required, since a hide without a restore could not be undone.
    if (imm.hideToolbar && imm.restoreToolbar) {
        ime.toolbarFlags = imm.hideToolbar();
        ime.languageBarHidden = (ime.toolbarFlags & 1) != 0;
        if (!ime.languageBarHidden)
            imm.restoreToolbar(ime.toolbarFlags);
    }
}

void ImeFreeImm() {
    IIme& ime = Ime();
    if (!ime.imm.library)
        return;
    // Must come before the library is freed and the table cleared, because the restore function
    // lives in that library.
    if (ime.languageBarHidden && ime.imm.restoreToolbar)
        ime.imm.restoreToolbar(ime.toolbarFlags);
    ime.languageBarHidden = false;
    (void)Win32FreeLibrary(ime.imm.library);
    ime.imm = {};
}

// The file name of the layout's input method; false when it has none.
bool ImeFileName(uintptr_t layout, char (&name)[IME_FILE_CHARS]) {
    // Gives callers an empty string even when there is no function to ask or it writes nothing.
    name[0] = 0;
    const ImeImm& imm = Ime().imm;
    if (!imm.getImeFileName)
        return false;
    uint32_t chars = imm.getImeFileName(layout, name, IME_FILE_CHARS);
    // Ends the string even if the call filled the whole buffer; the result is walked up to its 0
    // by the callers.
    name[IME_FILE_CHARS - 1] = 0;
    return chars > 0 && name[0];
}

void ImeLoadReadingFunctions(uintptr_t layout) {
    IIme& ime = Ime();
    // Cleared before anything else because both pointers lead into imeFile, which may be freed
    // below. Every early return then leaves them null, meaning the layout reads out nothing
    // itself.
    ime.getReadingString = nullptr;
    ime.showReadingWindow = nullptr;
    char name[IME_FILE_CHARS];
    if (!ImeFileName(layout, name))
        return;
    if (ime.imeFile)
        (void)Win32FreeLibrary(ime.imeFile);
    char16_t wide[IME_FILE_CHARS];
    uint32_t i = 0;
    // Each byte is widened through uint8_t so that it is not sign-extended: 0xE9 becomes 0x00E9
    // and not 0xFFE9. The bound keeps one unit free for the closing 0.
    for (; name[i] && i + 1 < IME_FILE_CHARS; ++i)
        wide[i] = char16_t(uint8_t(name[i]));
    wide[i] = 0;
    ime.imeFile = Win32LoadLibrary(wide);
    if (!ime.imeFile)
        return;
    ImeLookup(ime.imeFile, "GetReadingString", &ime.getReadingString);
    ImeLookup(ime.imeFile, "ShowReadingWindow", &ime.showReadingWindow);
}

// ---- Identity and language ----

bool ImeNameStarts(const char* name, const char* prefix, uint32_t chars) {
    // Only name is folded to lower case, so prefix must already be lower case. Two strings that
    // end together before chars units count as a match.
    for (uint32_t i = 0; i < chars; ++i) {
        char a = name[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (a != b)
            return false;
        if (!a)
            return true;
    }
    return true;
}

bool ImeNameIs(const char* name, const char* known) {
    // The added 1 takes in the closing 0, which turns the prefix test into a test for the whole
    // name.
    return ImeNameStarts(name, known, uint32_t(strlen(known)) + 1);
}

bool ImeIdentifyLayout(uintptr_t layout, ImeIdentity* identity) {
    *identity = {};
    uint32_t langId = LangId(layout);
    if (langId != 0x0404 && langId != 0x0804)
        return false;
    // Set before the first step that can fail for a Chinese layout, so a false result still leaves
    // a sub id. ImeModeNumber, ImeCharRule and the close-candidate case rely on it. For other
    // languages the identity stays all zero.
    identity->subId = LayoutSubId(layout);
    char name[IME_FILE_CHARS];
    if (!ImeFileName(layout, name))
        return false;
    // Higher sub ids are replaced by a fixed number chosen by the file's name. Only the first five
    // characters are compared, so a name beginning with "unisp" stops at the first such entry;
    // both entries give 34.
    if (identity->subId > 5) {
        static const struct {
            const char* name;
            uint32_t subId;
        } s_subIds[] = {{"winabc.ime", 16},
                        {"chenhu4.ime", 32},
                        {"pyjj4.ime", 33},
                        {"unispim.ime", 34},
                        {"unispim5.ime", 34}};
        for (const auto& entry : s_subIds) {
            if (ImeNameStarts(name, entry.name, 5)) {
                identity->subId = entry.subId;
                break;
            }
        }
    }
    IIme& ime = Ime();
    // An input method that exports no reading function is accepted only under one of these exact
    // file names, and further down only in one of the listed versions. One that exports it passes
    // with any version.
    if (!ime.getReadingString) {
        static const char* const s_known[] = {"tintlgnt.ime", "cintlgnt.ime", "mstcipha.ime",
                                              "pintlgnt.ime", "msscipya.ime", "imsc40w.ime"};
        bool known = false;
        for (const char* file : s_known)
            known = known || ImeNameIs(name, file);
        if (!known)
            return false;
    }
    // FileVersion is exported data, not a function: two 32-bit words are read from its address.
    // They come from the file ImeLoadReadingFunctions loaded last, so that must have run for this
    // layout first.
    const auto* version =
        ime.imeFile ? static_cast<const uint32_t*>(Win32GetProcAddress(ime.imeFile, "FileVersion"))
                    : nullptr;
    if (!version)
        return false;
    uint32_t major = version[0] >> 16, minor = version[0] & 0xFFFF;
    // With a first word of 0x00050001 and language 0x0404, major is 5 and minor 1, which gives
    // 0x05010404. The lists below then look for 0x501, found for 0x0404 but not for 0x0804. The id
    // stays filled in even when that check fails.
    identity->id = major << 24 | (minor & 0xFF) << 16 | langId;
    identity->versionLow = version[1];
    if (ime.getReadingString)
        return true;
    uint32_t v = major << 8 | (minor & 0xFF);
    static const uint32_t s_cht[] = {0x402, 0x403, 0x404, 0x500, 0x501, 0x502, 0x600};
    static const uint32_t s_chs[] = {0x401, 0x402, 0x503, 0x600};
    if (langId == 0x0404)
        return std::find(std::begin(s_cht), std::end(s_cht), v) != std::end(s_cht);
    return std::find(std::begin(s_chs), std::end(s_chs), v) != std::end(s_chs);
}

bool ImeIdentify(ImeIdentity* identity) {
    IIme& ime = Ime();
    // Failures are cached as well, so the file is examined once for each change of layout. The key
    // is ime.layout, which must already hold the new layout when this is called.
    if (!ime.cached || ime.cachedLayout != ime.layout) {
        ime.identified = ImeIdentifyLayout(ime.layout, &ime.identity);
        ime.cachedLayout = ime.layout;
        ime.cached = true;
    }
    if (identity)
        *identity = ime.identity;
    return ime.identified;
}

void ImeLanguageChange(uintptr_t layout) {
    IIme& ime = Ime();
    // Applying the current layout again is a no-op, so state events can pass it each time without
    // resetting anything.
    if (layout == ime.layout)
        return;
    // Stored before the switch, because ImeIdentify in the Simplified Chinese case works on this
    // field.
    ime.layout = layout;
    ime.firstNumber = 1;
    uint32_t langId = LangId(layout);
    // Splits the language id at bit 10: 0x0404 gives primary 4 and sub 1, 0x0804 gives primary 4
    // and sub 2.
    uint32_t primary = langId & 0x3FF, sub = langId >> 10;
    switch (primary) {
        case 0x12:
            ime.lang = IME_LANG_KOR;
            ime.vertical = 0;
            break;
        case 0x11:
            ime.lang = IME_LANG_JPN;
            ime.vertical = 1;
            break;
        case 0x04:
            ime.vertical = 1;
            if (sub == 1) {
                ime.lang = IME_LANG_CHT;
                ime.firstNumber = LayoutSubId(layout) == 6 ? 0 : 1;
            } else if (sub == 2) {
                ime.lang = IME_LANG_CHS;
                // Candidates are vertical for Simplified Chinese unless the input method is
                // identified, in which case they run across.
                if (ImeIdentify(nullptr))
                    ime.vertical = 0;
            } else {
                ime.lang = IME_LANG_NONE;
            }
            break;
        default:
            // vertical keeps the value of the previous layout here; only the language is cleared.
            ime.lang = IME_LANG_NONE;
            break;
    }
}

uint32_t ImeModeNumber() {
    IIme& ime = Ime();
    if (ime.lang == IME_LANG_CHT) {
        // Traditional Chinese takes the raw sub id from the layout: 1 to 9 stand as they are, 31
        // becomes 10, 32 becomes 11, and the rest give 0.
        uint32_t v = LayoutSubId(ime.layout);
        return v >= 1 && v <= 9 ? v : v == 31 ? 10 : v == 32 ? 11 : 0;
    }
    if (ime.lang == IME_LANG_CHS) {
        ImeIdentity identity;
        (void)ImeIdentify(&identity);
        // Uses the sub id that ImeIdentifyLayout may have replaced by file name. A "winabc.ime"
        // with a raw id above 5 becomes 16 there and mode 4 here, the same mode as a plain sub id
        // of 4. The result of the identification itself does not matter.
        uint32_t s = identity.subId;
        if (s >= 1 && s <= 5)
            return s;
        return s == 14 ? 6 : s == 16 ? 4 : s == 33 ? 7 : s == 34 ? 8 : 0;
    }
    return 0;
}

// Event 8; a nonzero layout is applied first.
void ImeStateEvent(uintptr_t layout, OsInputEvent* event) {
    IIme& ime = Ime();
    const ImeImm& imm = ime.imm;
    *event = OsInputEvent{};
    event->type = OS_INPUT_IME_STATUS;
    // Without a context the event goes out with its type alone, and the layout is not applied.
    CImeContext context;
    if (!context)
        return;
    uint32_t open = imm.getOpenStatus ? uint32_t(imm.getOpenStatus(context)) : 0;
    uint32_t conversion = 0, sentence = 0;
    if (imm.getConversionStatus)
        (void)imm.getConversionStatus(context, &conversion, &sentence);
    // Has to precede the language test below and ImeModeNumber, which both read what it sets.
    if (layout)
        ImeLanguageChange(layout);
    // For Korean and Chinese an open input method in a non-native conversion mode is reported as
    // closed. Japanese is left out, so there the open status alone decides.
    if ((ime.lang == IME_LANG_KOR || ime.lang == IME_LANG_CHT || ime.lang == IME_LANG_CHS) &&
        !(conversion & IME_CMODE_NATIVE))
        open = 0;
    // Bit 0 is the open flag and the mode number starts at bit 16: open with mode 4 gives
    // 0x00040001. A closed input method gives 0 whatever its mode.
    event->key = open ? 1 | ImeModeNumber() << 16 : 0;
    event->flags = ime.lang;
}

// ---- Payloads ----

uint8_t* ImeNewPayload(size_t bytes) {
    // The zero fill is relied on: ImeReadingPayload writes only every second unit and leaves the
    // others as terminators.
    return static_cast<uint8_t*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
}

uintptr_t ImeCompositionPayload(const ImeState& state) {
    // The size counts the closing 0 unit, so an empty text still takes 2 bytes.
    auto textBytes = uint32_t(state.text.size() * 2);
    uint32_t runBytes = state.runCount * uint32_t(sizeof(ImeRun));
    ImeCompositionInfo info = {
        state.compositionStart, state.compositionEnd, state.caret, state.composing,
        state.interim,          state.runCount,       textBytes,   runBytes};
    return ImeCompositionBlock(info, state.text.data(), state.runs);
}

// ---- The composition ----

// Reads a string of the context: its units (at most IME_STRING_BYTES of them, whole units).
uint32_t ImeReadString(Win32Himc context, uint32_t index, char16_t* buffer) {
    // The buffer must have room for IME_STRING_BYTES / 2 units, which is 255. Errors come back
    // negative and give 0 units, the same as an empty string.
    const ImeImm& imm = Ime().imm;
    if (!imm.getCompositionString)
        return 0;
    int32_t bytes = imm.getCompositionString(context, index, buffer, IME_STRING_BYTES);
    if (bytes <= 0)
        return 0;
    // The reported size is held to the buffer's, and the halving drops an odd last byte: 7 bytes
    // are 3 units.
    return std::min<uint32_t>(uint32_t(bytes), IME_STRING_BYTES) / 2;
}

// Replaces the edit text between the composition's start and end (kept within the text).
void ImeReplace(ImeState& state, const char16_t* text, uint32_t count) {
    // Leaves out the closing 0, so that unit can be neither erased nor written past. The positions
    // may come from ImeSetSelection and exceed the text, hence the clamping; an end before the
    // start becomes an empty range. With "abXYc", a range of 2 to 4 and the new text "Z", the text
    // becomes "abZc" and the range 2 to 3, ready for the next update to replace "Z".
    auto length = uint32_t(state.text.size() - 1);
    uint32_t start = std::min(state.compositionStart, length);
    uint32_t end = std::min(std::max(state.compositionEnd, start), length);
    state.text.erase(state.text.begin() + start, state.text.begin() + end);
    state.text.insert(state.text.begin() + start, text, text + count);
    state.compositionStart = start;
    state.compositionEnd = start + count;
}

// The clause runs of a Japanese composition of count units. Offsets that go back, or past the
// composition, end the walk.
void ImeClauseRuns(ImeState& state, Win32Himc context, uint32_t count) {
    // The function pointer is not tested here, as ImeUpdateComposition has already done so. It
    // must also have called ImeReplace first, because the runs are moved by the new
    // compositionStart.
    const ImeImm& imm = Ime().imm;
    uint8_t attributes[IME_ATTRIBUTES] = {};
    uint32_t clauses[IME_CLAUSE_BYTES / 4] = {};
    int32_t attributeBytes =
        imm.getCompositionString(context, GCS_COMPATTR, attributes, sizeof attributes);
    int32_t clauseBytes =
        imm.getCompositionString(context, GCS_COMPCLAUSE, clauses, sizeof clauses);
    if (clauseBytes < 4)
        return;
    auto attributeCount = uint32_t(std::clamp<int32_t>(attributeBytes, 0, IME_ATTRIBUTES));
    uint32_t clauseCount = std::min<uint32_t>(uint32_t(clauseBytes), IME_CLAUSE_BYTES) / 4;
    uint32_t runs = 0;
    // Each clause runs from its offset to the next one. Offsets 0, 2, 5 for 5 units give the runs
    // 0 to 2 and 2 to 5, and the final 5 stops the walk because it is not below count. If the last
    // offset does lie inside the composition, it makes a run to the end with attribute 0.
    for (uint32_t i = 0; i < clauseCount && runs < IME_RUNS; ++i) {
        uint32_t from = clauses[i];
        if (from >= count || from >= attributeCount)
            break;
        ImeRun& run = state.runs[runs];
        if (i + 1 < clauseCount) {
            uint32_t to = clauses[i + 1];
            if (to <= from || to > count)
                break;
            // The attribute of a clause is that of its first unit; values above 5 are all carried
            // as IME_ATTR_OTHER.
            uint32_t attribute = attributes[from];
            run = {from, to, attribute > 5 ? IME_ATTR_OTHER : attribute};
        } else {
            run = {from, count, 0};
        }
        ++runs;
    }
    // Turns offsets within the composition into positions in the edit text: with a composition
    // starting at 10, the run 0 to 2 becomes 10 to 12.
    for (uint32_t i = 0; i < runs; ++i) {
        state.runs[i].start += state.compositionStart;
        state.runs[i].end += state.compositionStart;
    }
    state.runCount = runs;
}

void ImeEndComposition() {
    ImeState* state = Ime().state;
    if (!state)
        return;
    // The composed units stay in the text as ordinary characters; the range shrinks to an empty
    // one behind them, so the next composition is inserted there instead of replacing them.
    state->compositionStart = state->compositionEnd;
    state->caret = state->composing = state->interim = state->runCount = 0;
}

void ImeUpdateComposition(uint32_t flags) {
    IIme& ime = Ime();
    ImeState* state = ime.state;
    const ImeImm& imm = ime.imm;
    if (!state || !(flags & (GCS_RESULTSTR | GCS_COMPSTR)) || !imm.getCompositionString)
        return;
    CImeContext context;
    if (!context)
        return;
    char16_t text[IME_STRING_BYTES / 2];
    // One message can carry both strings, and the result must go first. With "ab" and a
    // composition "ka" at 2 to 4, the result "K" gives "abK" and an empty range at 3; a new
    // composition "s" then gives "abKs" with the range 3 to 4. In the other order the result would
    // overwrite the new composition.
    if (flags & GCS_RESULTSTR) {
        uint32_t count = ImeReadString(context, GCS_RESULTSTR, text);
        ImeReplace(*state, text, count);
        state->compositionStart = state->compositionEnd;
        state->composing = 0;
    }
    if (flags & GCS_COMPSTR) {
        uint32_t count = ImeReadString(context, GCS_COMPSTR, text);
        // For an unidentified Traditional Chinese input method the string is sent on as a
        // horizontal reading with no error position, in a message of its own. The edit text and
        // its range are left untouched.
        if (ime.lang == IME_LANG_CHT && !ImeIdentify(nullptr)) {
            OsInputMsg reading = {nullptr, OS_MSG_IME_READING, 0, 0,
                                  ImeReadingPayload(text, count, 1, IME_NONE)};
            (void)OsInputQueueMessage(reading);
        } else {
            int32_t cursor = imm.getCompositionString(context, GCS_CURSORPOS, nullptr, 0);
            ImeReplace(*state, text, count);
            // A negative cursor, as an error returns, counts as 0, and one beyond the string is
            // held to its end. The caret is a position in the edit text, so this must follow
            // ImeReplace.
            state->caret = state->compositionStart + std::min(uint32_t(std::max(cursor, 0)), count);
            state->interim = ime.lang == IME_LANG_KOR ? 1 : 0;
            state->composing = 1;
            if (ime.lang == IME_LANG_JPN)
                ImeClauseRuns(*state, context, count);
        }
    }
}

// ---- Candidates ----

// A candidate as carried: up to its first character of 0x20 or below, at most 255 characters,
// never past the block.

bool ImeCandidatePayload(OsInputMsg* record) {
    IIme& ime = Ime();
    const ImeImm& imm = ime.imm;
    if (!imm.getCandidateList)
        return false;
    uint32_t size = 0;
    std::vector<uint8_t> list;
    constexpr uint32_t header = offsetof(Win32CandidateList, offset);
    {
        CImeContext context;
        if (!context)
            return false;
        // The first call asks for the size, the second fetches the list. If the second reports
        // another size, the list changed in between and is dropped. The context is released at the
        // end of this scope, since the rest works on the copy.
        size = imm.getCandidateList(context, 0, nullptr, 0);
        list.resize(size);
        if (size < header ||
            imm.getCandidateList(context, 0, reinterpret_cast<Win32CandidateList*>(list.data()),
                                 size) != size)
            return false;
    }
    Win32CandidateList head;
    // Copied out because the bytes are read as a structure and as offsets at places with no
    // promised alignment.
    memcpy(&head, list.data(), header);
    // The count is what the offsets within the block allow.
    uint32_t count = std::min(head.count, (size - header) / 4);
    auto offsetOf = [&](uint32_t i) {
        uint32_t offset;
        memcpy(&offset, list.data() + header + i * 4, 4);
        return offset;
    };
    auto lengthOf = [&](uint32_t i) {
        char16_t scratch[IME_CANDIDATE_CHARS];
        return ImeCopyCandidate(list.data(), size, offsetOf(i), scratch);
    };
    ImeIdentity identity;
    bool identified = ImeIdentify(&identity);
    uint32_t pageStart = 0, pageSize = 0;
    // These input methods fill a page by characters, not by entries: a page takes candidates while
    // their lengths add up to 9 at most. With lengths 4, 4, 3, 2 and selection 2, the sum reaches
    // 11 at index 2, a new page starts there and ends with the list: start 2, size 2. With
    // selection 1 the walk breaks at index 2 and leaves start 0, size 2.
    if (ime.lang == IME_LANG_CHS && (identified || identity.subId == 4)) {
        uint32_t sum = 0, i = 0;
        for (; i < count; ++i) {
            uint32_t length = lengthOf(i);
            sum += length;
            if (sum > 9) {
                if (i > head.selection)
                    break;
                pageStart = i;
                sum = length;
            }
        }
        pageSize = i - pageStart;
    } else {
        pageSize = std::min<uint32_t>(head.pageSize, IME_CANDIDATE_STRINGS);
        pageStart = head.pageStart;
        // A page size of 0 leaves the list's page start.
        if (ime.lang == IME_LANG_JPN && head.selection != head.pageStart && pageSize)
            pageStart = head.selection - head.selection % pageSize;
    }
    // Korean and unidentified Chinese input methods get no selected entry, whatever the list says.
    uint32_t selection = head.selection;
    if (ime.lang == IME_LANG_KOR ||
        ((ime.lang == IME_LANG_CHT || ime.lang == IME_LANG_CHS) && !identified))
        selection = IME_NONE;
    // Sized for the largest page, each string taking at most IME_CANDIDATE_CHARS units with its 0,
    // so the loop below cannot run past it.
    uint8_t* block =
        ImeNewPayload(sizeof(ImeCandidateInfo) + IME_CANDIDATE_STRINGS * IME_CANDIDATE_CHARS * 2);
    auto* strings = reinterpret_cast<char16_t*>(block + sizeof(ImeCandidateInfo));
    uint32_t copied = 0, units = 0;
    // Strings are packed one behind another, each with its 0: "ab" and "c" take 5 units, 10 bytes.
    // A page start at or beyond count copies nothing, and the payload is still made.
    for (uint32_t i = pageStart; i < count && copied < std::min(pageSize, IME_CANDIDATE_STRINGS);
         ++i, ++copied)
        units += ImeCopyCandidate(list.data(), size, offsetOf(i), strings + units) + 1;
    ImeCandidateInfo info = {ime.vertical, count,    ime.firstNumber, selection,
                             pageStart,    pageSize, copied,          units * 2};
    memcpy(block, &info, sizeof info);
    // The record now holds the block; it is not freed here.
    record->data = reinterpret_cast<uintptr_t>(block);
    return true;
}

// The reading string of an input method that reads it out itself (the private data of those
// that do not is not read here).
bool ImeReadingFromIme(OsInputMsg* record) {
    IIme& ime = Ime();
    if (!ime.getReadingString)
        return false;
    CImeContext context;
    if (!context)
        return false;
    // Starts as -1 so that an input method which reports no error position ends up with IME_NONE.
    int32_t error = -1;
    int vertical = 0;
    uint32_t maxReading = 0;
    // A first call without a buffer asks for the length, the second fills the buffer. The length
    // is limited to 1024, and one extra zeroed unit is kept behind it.
    uint32_t length = ime.getReadingString(context, 0, nullptr, &error, &vertical, &maxReading);
    std::vector<char16_t> text(std::min<uint32_t>(length, 1024) + 1);
    uint32_t count = length ? ime.getReadingString(context, uint32_t(text.size() - 1), text.data(),
                                                   &error, &vertical, &maxReading)
                            : 0;
    // The second call may claim more units than the buffer was offered, and the payload copies
    // count units from it.
    count = std::min<uint32_t>(count, uint32_t(text.size() - 1));
    uint32_t errorIndex = error >= 0 && uint32_t(error) < count ? uint32_t(error) : IME_NONE;
    record->data = ImeReadingPayload(text.data(), count, vertical == 0 ? 1 : 0, errorIndex);
    return true;
}

// Whether an identified input method's private notification carries its reading string.
bool ImeReadingNotification(uint32_t code) {
    ImeIdentity identity;
    if (!ImeIdentify(&identity))
        return false;
    // Major and minor version together: 5.1 is 0x0501. The older and the newer versions use
    // different notification codes for their reading string, so the version picks the set to test
    // against.
    uint32_t version = identity.id >> 16;
    uint32_t langId = identity.id & 0xFFFF;
    if ((langId == 0x0804 && (version == 0x0401 || version == 0x0402)) ||
        (langId == 0x0404 && version >= 0x0402 && version <= 0x0404))
        return code == 1 || code == 2;
    if ((langId == 0x0404 && ((version >= 0x0500 && version <= 0x0502) || version == 0x0600)) ||
        (langId == 0x0804 && (version == 0x0503 || version == 0x0600)))
        return code == 16 || code == 17 || (code >= 26 && code <= 28);
    return false;
}

// The Simplified Chinese rule for a typed character.
bool ImeCharRule(uint32_t ch) {
    IIme& ime = Ime();
    ImeIdentity identity;
    // The rule covers only input methods that could not be identified; their sub id is still
    // filled in and drives the cases below.
    if (!IsImeLayout(ime.layout) || ImeIdentify(&identity))
        return false;
    uint32_t subId = identity.subId;
    if (subId == 0x21 || subId == 0x22 || Win32KeyboardIsQueueKeyDown(VK_SHIFT))
        return false;
    static const char s_keypadSigns[] = "*+,-./";
    // Character 0 is excluded because strchr would find the string's own terminator.
    const char* sign = ch < 0x80 && ch ? strchr(s_keypadSigns, int(ch)) : nullptr;
    // The signs stand in the order of the keypad's key codes, so an index leads straight to its
    // key: '-' is at 3, and VK_MULTIPLY + 3 is VK_SUBTRACT. This tells a sign typed on the keypad
    // from the same sign on the main keys.
    if ((subId == 4 || subId == 5) && sign &&
        Win32KeyboardIsAsyncKeyDown(VK_MULTIPLY + uint32_t(sign - s_keypadSigns)))
        return false;
    if (subId == 5 && ch >= '0' && ch <= '9' && Win32KeyboardIsAsyncKeyDown(VK_NUMPAD0 + ch - '0'))
        return false;
    if (subId == 4 && Win32KeyboardIsToggled(VK_CAPITAL))
        return true;
    const ImeImm& imm = ime.imm;
    CImeContext context;
    if (!context)
        return false;
    uint32_t conversion = 0, sentence = 0;
    bool open = imm.getOpenStatus && imm.getOpenStatus(context);
    if (imm.getConversionStatus)
        (void)imm.getConversionStatus(context, &conversion, &sentence);
    return open && conversion != 0x500;
}

// Tells the input method of the module's own context.
void ImeNotify(uint32_t action, uint32_t index, uint32_t value) {
    const IIme& ime = Ime();
    if (ime.imm.notifyIme)
        (void)ime.imm.notifyIme(ime.ownContext, action, index, value);
}

// {ctrl, shift, virtual key} that an input method processing keys passes on.
struct ImePassKey {
    uint8_t ctrl, shift, key;
};
// Both modifiers must match exactly: Ctrl with the space bar (0x20) is listed, so the same key
// with Shift held as well does not match.
const ImePassKey s_passKeys[] = {
    {1, 0, 0x08}, {1, 0, 0x38}, {1, 0, 0x59}, {1, 0, 0x20}, {1, 0, 0x2E},
    {1, 0, 0x76}, {1, 0, 0x78}, {1, 0, 0x79}, {1, 0, 0x7A}, {1, 0, 0x7B},
    {0, 0, 0x5D}, {0, 0, 0x71}, {0, 0, 0x72}, {0, 0, 0x73}, {0, 0, 0x74},
    {0, 1, 0x75}, {0, 1, 0x76}, {0, 1, 0x77}, {1, 1, 0x79},
};

// On an input language change with the framework available: an input method of the manager
// leaves the framework's mode (true: the message is then handled as the manager's); any other
// layout enters it (false: no event).
bool ImeSwitchMode(uintptr_t layout) {
    IIme& ime = Ime();
    if ((layout & 0xE0000000u) == 0xE0000000u) {
        ime.tsfMode = false;
        ImeLoadImm();
        ImeImm& imm = ime.imm;
        // Associating 0 returns the context the window had. This is done only while none is saved,
        // since a second time would save the module's own context as the default.
        if (!ime.defaultContext && imm.associateContext)
            ime.defaultContext = imm.associateContext(ime.window, 0);
        if (!ime.ownContext && imm.createContext)
            ime.ownContext = imm.createContext();
        if (imm.associateContext)
            (void)imm.associateContext(ime.window, ime.inputEnabled ? ime.ownContext : 0);
        return true;
    }
    ime.tsfMode = true;
    // The default context goes back on the window before the module's own is destroyed, and both
    // need the library that ImeFreeImm lets go of afterwards.
    if (ime.imm.associateContext)
        (void)ime.imm.associateContext(ime.window, ime.defaultContext);
    if (ime.ownContext && ime.imm.destroyContext)
        (void)ime.imm.destroyContext(ime.ownContext);
    ime.defaultContext = ime.ownContext = 0;
    ImeFreeImm();
    if (ime.inputEnabled)
        CtfEnable();
    else
        CtfDisable();
    return false;
}

}   // namespace

// ---- Shared with the framework side ----

uint32_t ImeLanguageOf(uint32_t languageId) {
    switch (languageId & 0x3FF) {
        case 0x12:
            return IME_LANG_KOR;
        case 0x11:
            return IME_LANG_JPN;
        case 0x04:
            // The shift is not masked, so this expects a bare 16-bit language id. A whole layout
            // such as 0xE0090404 would match neither 1 nor 2 and give IME_LANG_NONE.
            return languageId >> 10 == 1   ? IME_LANG_CHT
                   : languageId >> 10 == 2 ? IME_LANG_CHS
                                           : IME_LANG_NONE;
        default:
            return IME_LANG_NONE;
    }
}

uint32_t ImeCopyCandidate(const uint8_t* block, uint32_t blockBytes, uint32_t offset,
                          char16_t* out) {
    uint32_t count = 0;
    // The sum is made in 64 bits: an offset of 0xFFFFFFFE plus 2 would wrap to 0 in 32 bits and
    // pass the check. The count limit leaves room for the closing 0, so out must hold
    // IME_CANDIDATE_CHARS units.
    while (count < IME_CANDIDATE_CHARS - 1 && uint64_t(offset) + count * 2 + 2 <= blockBytes) {
        char16_t ch;
        memcpy(&ch, block + offset + count * 2, 2);
        if (ch <= 0x20)
            break;
        out[count++] = ch;
    }
    out[count] = 0;
    return count;
}

uintptr_t ImeCompositionBlock(const ImeCompositionInfo& info, const char16_t* text,
                              const ImeRun* runs) {
    // The block is the header, then the text, then the runs, each part located by the sizes in the
    // header. Without runs the last part is left out and runs is not read. The caller takes over
    // the block.
    uint8_t* block = ImeNewPayload(sizeof info + size_t(info.textBytes) + info.runBytes);
    memcpy(block, &info, sizeof info);
    memcpy(block + sizeof info, text, info.textBytes);
    if (info.runBytes)
        memcpy(block + sizeof info + info.textBytes, runs, info.runBytes);
    return reinterpret_cast<uintptr_t>(block);
}

uintptr_t ImeReadingPayload(const char16_t* text, uint32_t count, uint32_t horizontal,
                            uint32_t errorIndex) {
    // Four bytes for each character: the unit and a 0 behind it, so every character is a string of
    // its own. "ab" is stored as a, 0, b, 0 and takes 8 bytes.
    uint8_t* block = ImeNewPayload(sizeof(ImeReadingInfo) + size_t(count) * 4);
    ImeReadingInfo info = {horizontal, count, errorIndex, count * 4};
    memcpy(block, &info, sizeof info);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof info);
    for (uint32_t i = 0; i < count; ++i)
        chars[i * 2] = text[i];
    return reinterpret_cast<uintptr_t>(block);
}

// ---- Start and window ----

void ImeInitialize() {
    IIme& ime = Ime();
    uintptr_t layout = Win32GetKeyboardLayoutId();
    // Comes before ImeLoadImm, which decides by this flag whether to turn the framework's service
    // off.
    ime.tsfAvailable = CtfInitialize() != 0;
    ime.tsfMode = ime.tsfAvailable && !IsImeLayout(layout);
    if (!ime.tsfMode) {
        ImeLoadImm();
        ImeLoadReadingFunctions(layout);
    }
    // Allows a second call without a detach in between; the text and composition then start
    // afresh.
    delete ime.state;
    ime.state = new ImeState;
}

void ImeAttachWindow(Win32Hwnd window) {
    IIme& ime = Ime();
    ime.window = window;
    if (ime.tsfAvailable)
        CtfAttachWindow(window);
    // Takes the default context off the window, so the input method stays out until ImeEnable
    // associates the module's own. In the framework's mode the pointers are null and both contexts
    // remain 0.
    if (ime.imm.associateContext)
        ime.defaultContext = ime.imm.associateContext(window, 0);
    if (ime.imm.createContext)
        ime.ownContext = ime.imm.createContext();
}

void ImeDetachWindow(Win32Hwnd window) {
    IIme& ime = Ime();
    // The window gets its default context back before the own one is destroyed, and ImeFreeImm
    // comes after both since these calls go through its library. The other fields are then reset
    // so that a new ImeInitialize and ImeAttachWindow start clean.
    if (ime.imm.associateContext)
        (void)ime.imm.associateContext(window, ime.defaultContext);
    if (ime.ownContext && ime.imm.destroyContext)
        (void)ime.imm.destroyContext(ime.ownContext);
    ime.defaultContext = ime.ownContext = 0;
    if (ime.tsfAvailable)
        CtfShutdown();
    ime.tsfAvailable = ime.tsfMode = false;
    delete ime.state;
    ime.state = nullptr;
    if (ime.imeFile)
        (void)Win32FreeLibrary(ime.imeFile);
    ime.imeFile = nullptr;
    ime.getReadingString = nullptr;
    ime.showReadingWindow = nullptr;
    ImeFreeImm();
    ime.window = nullptr;
    ime.inputEnabled = false;
    ime.candidateOpen = false;
    ime.layout = 0;
    ime.lang = IME_LANG_NONE;
    ime.cached = false;
}

// ---- Messages ----

uint32_t ImeFilterMessage(OsInputMsg* record) {
    IIme& ime = Ime();
    if (ime.tsfMode)
        return 0;
    switch (record->message) {
        case WM_CHAR:
            // A matching character is queued again as a message of its own, and the WM_CHAR itself
            // is answered as if nothing had happened.
            if (ime.lang == IME_LANG_CHS && ImeCharRule(record->wParam))
                (void)OsInputQueueMessage(
                    {nullptr, OS_MSG_IME_CHAR, record->wParam, record->lParam, 0});
            return 0;
        case WM_IME_COMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            // The event carries the composition as this message left it: messages queued
            // behind it change the state before the event is read.
            if (record->message == WM_IME_COMPOSITION)
                ImeUpdateComposition(record->lParam);
            else
                ImeEndComposition();
            // A record that already holds a payload keeps it, as overwriting the pointer would
            // lose the block.
            if (ime.state && !record->data)
                record->data = ImeCompositionPayload(*ime.state);
            return 1;
        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
            return 1;
        case WM_IME_SETCONTEXT:
            return (Win32WindowGetStyle(record->window) & WS_POPUP) ? 1 : 0;
        case WM_IME_NOTIFY:
            switch (record->wParam) {
                case IMN_CLOSESTATUSWINDOW:
                case IMN_OPENSTATUSWINDOW:
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    return 0;
                case IMN_CHANGECANDIDATE:
                case IMN_OPENCANDIDATE:
                    // lParam is a set of bits, one for each candidate list, so 1 means the first
                    // list alone.
                    if (record->lParam != 1)
                        return 0;
                    // Set even if the payload cannot be made; while it is set, private
                    // notifications get no reading payload.
                    ime.candidateOpen = true;
                    return ImeCandidatePayload(record) ? 1 : 0;
                case IMN_CLOSECANDIDATE: {
                    if (record->lParam != 1)
                        return 0;
                    ime.candidateOpen = false;
                    ImeIdentity identity;
                    (void)ImeIdentify(&identity);
                    return ime.lang == IME_LANG_CHS && identity.subId == 16 ? 0 : 1;
                }
                case IMN_PRIVATE:
                    if (!ImeReadingNotification(record->lParam))
                        return 0;
                    // With candidates open the message is still answered with 1 but has no
                    // payload, and ImeTranslateMessage then makes no event of it.
                    if (!ime.candidateOpen)
                        (void)ImeReadingFromIme(record);
                    return 1;
                default:
                    return 1;
            }
        default:
            return 0;
    }
}

uint32_t ImeTranslateMessage(const OsInputMsg& record, OsInputEvent* event) {
    IIme& ime = Ime();
    *event = OsInputEvent{};
    if (!ime.state)
        return 0;
    ImeState& state = *ime.state;
    // A layout change is where the mode can flip. If the framework takes over there is no event;
    // otherwise the manager's functions are loaded by now and the message goes on to its case
    // below.
    if (ime.tsfAvailable && record.message == WM_INPUTLANGCHANGE &&
        !ImeSwitchMode(uint32_t(record.lParam)))
        return 0;
    if (ime.tsfMode)
        return 0;
    // For events that mean nothing without their block. The pointer is passed on, not copied, so
    // the block now belongs to whoever reads the event.
    auto withData = [&](uint32_t type) {
        if (!record.data)
            return 0u;
        event->type = type;
        event->data = record.data;
        return 1u;
    };
    switch (record.message) {
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
            // The filter made the payload; a record that bypassed it shows the state now.
            if (!record.data && record.message == WM_IME_ENDCOMPOSITION)
                ImeEndComposition();
            event->type = OS_INPUT_IME_COMP_STRING;
            event->data = record.data ? record.data : ImeCompositionPayload(state);
            return 1;
        case WM_INPUTLANGCHANGE: {
            uintptr_t layout = uint32_t(record.lParam);
            // Must come before ImeStateEvent, which may identify the layout and then reads the
            // version from the file loaded here.
            ImeLoadReadingFunctions(layout);
            if (ime.showReadingWindow) {
                if (CImeContext context; context)
                    (void)ime.showReadingWindow(context, 0);
            }
            ImeStateEvent(layout, event);
            return 1;
        }
        case WM_IME_SETCONTEXT:
            if (!record.wParam)
                return 0;
            ImeStateEvent(Win32GetKeyboardLayoutId(), event);
            return 1;
        case WM_IME_NOTIFY:
            switch (record.wParam) {
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    // A layout of 0 means the language stays as it is and only the status is read
                    // again.
                    ImeStateEvent(0, event);
                    return 1;
                case IMN_CHANGECANDIDATE:
                    return withData(OS_INPUT_IME_CAND_CHANGED);
                case IMN_OPENCANDIDATE:
                    return withData(OS_INPUT_IME_CAND_OPENED);
                case IMN_PRIVATE:
                    return withData(OS_INPUT_IME_READING);
                case IMN_CLOSECANDIDATE:
                    event->type = OS_INPUT_IME_CAND_CLOSED;
                    return 1;
                default:
                    return 0;
            }
        case OS_MSG_IME_READING:
            return withData(OS_INPUT_IME_READING);
        default:
            return 0;
    }
}

uint32_t ImeTranslatePosted(const OsInputMsg& record, OsInputEvent* event) {
    *event = OsInputEvent{};
    static const uint32_t s_types[] = {
        0,                             // 0x8004: an event of its own
        OS_INPUT_IME_COMP_STRING,      // 0x8005
        OS_INPUT_IME_CAND_OPENED,      // 0x8006
        OS_INPUT_IME_CAND_CHANGED,     // 0x8007
        OS_INPUT_IME_CAND_CLOSED,      // 0x8008
        OS_INPUT_IME_READING,          // 0x8009
        OS_INPUT_IME_READING_CLOSED,   // 0x800A
    };
    if (record.message < OS_MSG_IME_FIRST || record.message > OS_MSG_IME_LAST)
        return 0;
    // The table is indexed by the distance from 0x8004, so 0x8009 takes entry 5. OS_MSG_IME_LAST
    // must not go beyond its last entry.
    uint32_t type = s_types[record.message - OS_MSG_IME_FIRST];
    bool payload = record.message <= 0x8007 || record.message == 0x8009;
    if (payload && !record.data)
        return 0;
    if (!payload && record.data)
        MemFree(reinterpret_cast<void*>(record.data));   // nothing reads it
    // The first posted message carries a complete event instead of a payload: it is copied out and
    // its block freed here, while for the others the block goes on with the event.
    if (record.message == OS_MSG_IME_FIRST) {
        memcpy(event, reinterpret_cast<const void*>(record.data), sizeof *event);
        MemFree(reinterpret_cast<void*>(record.data));
        return 1;
    }
    event->type = type;
    event->data = payload ? record.data : 0;
    return 1;
}

uint32_t ImePeekMessage(Win32Message* message) {
    if (Ime().tsfMode)
        return CtfPeekMessage(message);
    return Win32PeekMessage(message, false) ? 1 : 0;
}

bool ImeGetMessage(Win32Message* message, uint32_t* eaten) {
    *eaten = 0;
    if (Ime().tsfMode) {
        bool got = CtfGetMessage(message) != 0;
        // Only key messages are offered to the framework, and its answer becomes eaten; it stays 0
        // for the rest.
        if (got && message->message == WM_KEYDOWN)
            *eaten = CtfKeyDown(*message);
        else if (got && message->message == WM_KEYUP)
            *eaten = CtfKeyUp(*message);
        return got;
    }
    bool got = Win32GetMessage(message);
    // An input method that handles a key has its code replaced by VK_PROCESSKEY. The real key is
    // asked of the manager and looked up with the modifiers: Ctrl with the space bar matches {1,
    // 0, 0x20} and sets eaten to 1. Without the function the key is 0 and matches nothing.
    if (!got || message->wParam != VK_PROCESSKEY ||
        (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return got;
    const ImeImm& imm = Ime().imm;
    uint32_t key = imm.getVirtualKey ? imm.getVirtualKey(message->window) : 0;
    uint8_t ctrl = Win32KeyboardIsQueueKeyDown(VK_CONTROL) ? 1 : 0;
    uint8_t shift = Win32KeyboardIsQueueKeyDown(VK_SHIFT) ? 1 : 0;
    for (const ImePassKey& pass : s_passKeys) {
        if (pass.ctrl == ctrl && pass.shift == shift && pass.key == key)
            *eaten = 1;
    }
    return got;
}

void ImeOnSetFocus() {
    IIme& ime = Ime();
    if (ime.tsfMode) {
        CtfOnSetFocus();
        return;
    }
    if (ime.languageBarHidden && ime.imm.hideToolbar)
        ime.toolbarFlags = ime.imm.hideToolbar();
}

void ImeOnKillFocus() {
    IIme& ime = Ime();
    // No test of the mode is needed, as ImeFreeImm has cleared the flag before the framework's
    // mode is in effect.
    if (ime.languageBarHidden && ime.imm.restoreToolbar)
        ime.imm.restoreToolbar(ime.toolbarFlags);
}

// ---- From the edit controls and the device ----

void ImeTestSetObserver(const ImeTestObserver* observer) {
    // Only the pointer is kept, so the observer must stay valid until another one, or null, is
    // set.
    Ime().observer = observer;
}

void ImeSetText(const char16_t* text, uint32_t count) {
    IIme& ime = Ime();
    if (ime.observer && ime.observer->setText)
        ime.observer->setText(ime.observer->context, text, count);
    if (ime.tsfMode) {
        CtfSetText(text, count);
        return;
    }
    if (!ime.state || !text || !count)
        return;
    // count includes the closing unit, which is forced to 0: "abc" is passed with a count of 4.
    // Empty or null text is turned away above, because the text must keep at least that one unit.
    // The composition range is not adjusted here; ImeReplace clamps it when it is next used.
    ime.state->text.assign(text, text + count);
    ime.state->text.back() = 0;
}

void ImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    IIme& ime = Ime();
    if (ime.observer && ime.observer->setArea)
        ime.observer->setArea(ime.observer->context, x0, y0, x1, y1);
    if (ime.tsfMode)
        CtfSetArea(x0, y0, x1, y1);
    // The desktop's input method puts its popup beside this rectangle.
    if (ime.ownContext && ime.imm.setCompositionWindow) {
        Win32CompositionForm form = {CFS_RECT, {x0, y0}, {x0, y0, x1, y1}};
        (void)ime.imm.setCompositionWindow(ime.ownContext, &form);
    }
}

void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    IIme& ime = Ime();
    if (ime.observer && ime.observer->setSelection)
        ime.observer->setSelection(ime.observer->context, caret, start, end);
    if (ime.tsfMode) {
        CtfSetSelection(caret, start, end);
        return;
    }
    if (!ime.state)
        return;
    ime.state->caret = caret;
    // The two ends may come in either order. The selection becomes the composition range, so the
    // next composition replaces the selected text.
    ime.state->compositionStart = std::min(start, end);
    ime.state->compositionEnd = std::max(start, end);
}

void ImeSetFullScreen(uint32_t fullScreen) {
    Ime().fullScreen = fullScreen ? 1 : 0;
    if (Ime().tsfMode)
        CtfSetUiLess(fullScreen);
}

uint32_t ImeTestFullScreen() {
    return Ime().fullScreen;
}

void ImeDisable(Win32Hwnd window) {
    IIme& ime = Ime();
    ime.inputEnabled = false;
    if (ime.tsfMode)
        CtfDisable();
    else if (ime.imm.associateContext)
        (void)ime.imm.associateContext(window, 0);
}

void ImeEnable(Win32Hwnd window) {
    IIme& ime = Ime();
    ime.inputEnabled = true;
    if (ime.tsfMode)
        CtfEnable();
    else if (ime.imm.associateContext)
        (void)ime.imm.associateContext(window, ime.ownContext);
}

void ImeCloseCandidates(Win32Hwnd, uint32_t list) {
    if (Ime().tsfMode) {
        CtfCloseCandidates();
        return;
    }
    ImeNotify(NI_CLOSECANDIDATE, list, 0);
}

void ImeSelectCandidate(Win32Hwnd, uint32_t list, uint32_t candidate) {
    if (Ime().tsfMode) {
        CtfSelectCandidate(candidate);
        return;
    }
    ImeNotify(NI_SELECTCANDIDATESTR, list, candidate);
}

void ImeSelectCandidatePage(Win32Hwnd, uint32_t list, uint32_t candidate) {
    if (Ime().tsfMode)
        return;
    // The candidate is selected first, then its page is made to start at that same index.
    ImeNotify(NI_SELECTCANDIDATESTR, list, candidate);
    ImeNotify(NI_SETCANDIDATE_PAGESTART, list, candidate);
}

void ImeCancelComposition(Win32Hwnd) {
    if (Ime().tsfMode) {
        CtfEndComposition();
        return;
    }
    // Cancelling and completing differ only here; in the framework's mode both end the composition
    // in the same way.
    ImeNotify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

void ImeCompleteComposition(Win32Hwnd) {
    if (Ime().tsfMode) {
        CtfEndComposition();
        return;
    }
    ImeNotify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}
