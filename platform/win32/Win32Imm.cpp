// The input method manager over the display's text editing. SDL tells the composition as it
// changes (text, cursor, selected span) and the committed text; the manager keeps the latest
// report for the context and posts the IME messages to the window that has the context. The
// pump reads SDL's events ahead of the window's messages, so each message carries the number of
// the report it was posted for, and dispatching it makes that report the one the exports read.
#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H

#include "platform/win32/Win32Imm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Library.h"

namespace {

constexpr uintptr_t WIN32_HKL_US = 0x04090409;
// The reports messages still wait for; the oldest are dropped past this.
constexpr size_t WIN32_IMM_PENDING = 64;

struct CWin32ImmReport {
    uint32_t number = 0;
    std::u16string composition;
    uint32_t cursor = 0;   // UTF-16 units
    uint32_t targetStart = 0, targetEnd = 0;
    std::u16string result;
};

struct IWin32Imm {
    bool display = false;   // SDL's text input may be started and stopped
    bool registered = false;
    uintptr_t layout = 0;   // 0: the locale's
    Win32Himc nextContext = 1;
    std::vector<Win32Himc> contexts;
    std::map<Win32Hwnd, Win32Himc> associated;
    bool textInput = false;
    // What the pump has read, and what the message being dispatched was posted for.
    CWin32ImmReport latest;
    CWin32ImmReport current;
    std::deque<CWin32ImmReport> pending;
    bool shown = false;   // a composition is on show
    char16_t typed = 0;   // the character the last key typed, until text arrives
};

IWin32Imm& Imm() {
    static IWin32Imm s_imm;
    return s_imm;
}

bool ImmHasContext(Win32Himc context) {
    const std::vector<Win32Himc>& list = Imm().contexts;
    return context && std::find(list.begin(), list.end(), context) != list.end();
}

// Text input runs while some window has a context: the desktop's input method then composes.
void ImmUpdateTextInput() {
    IWin32Imm& imm = Imm();
    bool want = false;
    for (const auto& [window, context] : imm.associated)
        want = want || context != 0;
    if (want == imm.textInput)
        return;
    imm.textInput = want;
    if (!imm.display)
        return;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

uintptr_t ImmLocaleLayout() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* locale = nullptr;
    for (const char* name : names) {
        locale = getenv(name);
        if (locale && locale[0])
            break;
    }
    if (!locale)
        return WIN32_HKL_US;
    if (strncmp(locale, "ja", 2) == 0)
        return 0xE0010411;
    if (strncmp(locale, "ko", 2) == 0)
        return 0xE0010412;
    if (strncmp(locale, "zh_TW", 5) == 0 || strncmp(locale, "zh_HK", 5) == 0)
        return 0xE0010404;
    if (strncmp(locale, "zh", 2) == 0)
        return 0xE0010804;
    return WIN32_HKL_US;
}

// ---- The exports ----

Win32Himc ImmGetContext(Win32Hwnd window) {
    auto it = Imm().associated.find(window);
    return it == Imm().associated.end() ? 0 : it->second;
}

int ImmReleaseContext(Win32Hwnd, Win32Himc) {
    return 1;
}

Win32Himc ImmAssociateContext(Win32Hwnd window, Win32Himc context) {
    if (!window)
        return 0;
    IWin32Imm& imm = Imm();
    Win32Himc previous = ImmGetContext(window);
    Win32Himc now = ImmHasContext(context) ? context : 0;
    imm.associated[window] = now;
    ImmUpdateTextInput();
    // The focused window hears that its context changed (any window, with none focused).
    Win32Hwnd focus = Win32GetFocus();
    if (now != previous && (focus == window || !focus))
        (void)Win32PostMessage(window, WM_IME_SETCONTEXT, now ? 1 : 0, 0);
    return previous;
}

Win32Himc ImmCreateContext() {
    IWin32Imm& imm = Imm();
    imm.contexts.push_back(imm.nextContext);
    return imm.nextContext++;
}

int ImmDestroyContext(Win32Himc context) {
    IWin32Imm& imm = Imm();
    auto it = std::find(imm.contexts.begin(), imm.contexts.end(), context);
    if (!context || it == imm.contexts.end())
        return 0;
    imm.contexts.erase(it);
    for (auto& [window, associated] : imm.associated) {
        if (associated == context)
            associated = 0;
    }
    ImmUpdateTextInput();
    return 1;
}

// The desktop's method converts whenever text input runs.
int ImmGetConversionStatus(Win32Himc context, uint32_t* conversion, uint32_t* sentence) {
    if (!ImmHasContext(context))
        return 0;
    if (conversion)
        *conversion = IME_CMODE_NATIVE;
    if (sentence)
        *sentence = 0;
    return 1;
}

int ImmGetOpenStatus(Win32Himc context) {
    return ImmHasContext(context) && Imm().textInput ? 1 : 0;
}

int32_t ImmCopyOut(const void* data, uint32_t size, void* buffer, uint32_t bytes) {
    if (bytes == 0)
        return int32_t(size);
    size = std::min(size, bytes);
    if (buffer && size)
        memcpy(buffer, data, size);
    return int32_t(size);
}

int32_t ImmGetCompositionStringW(Win32Himc context, uint32_t index, void* buffer, uint32_t bytes) {
    if (!ImmHasContext(context))
        return -1;
    const CWin32ImmReport& report = Imm().current;
    const auto count = uint32_t(report.composition.size());
    switch (index) {
        case GCS_COMPSTR:
            return ImmCopyOut(report.composition.data(), count * 2, buffer, bytes);
        case GCS_RESULTSTR:
            return ImmCopyOut(report.result.data(), uint32_t(report.result.size()) * 2, buffer,
                              bytes);
        case GCS_CURSORPOS:
            return int32_t(report.cursor);
        case GCS_COMPATTR: {
            std::vector<uint8_t> attributes(count, ATTR_INPUT);
            for (uint32_t i = report.targetStart; i < report.targetEnd && i < count; ++i)
                attributes[i] = ATTR_TARGET_CONVERTED;
            return ImmCopyOut(attributes.data(), count, buffer, bytes);
        }
        case GCS_COMPCLAUSE: {
            // The selected span is the target clause between the text before and after it.
            std::vector<uint32_t> offsets = {0};
            for (uint32_t at : {report.targetStart, report.targetEnd, count}) {
                if (at > offsets.back() && at <= count)
                    offsets.push_back(at);
            }
            if (count == 0)
                offsets.clear();
            return ImmCopyOut(offsets.data(), uint32_t(offsets.size() * 4), buffer, bytes);
        }
        default:
            return -1;
    }
}

uint32_t ImmGetCandidateListW(Win32Himc, uint32_t, Win32CandidateList*, uint32_t) {
    return 0;
}

uint32_t ImmGetIMEFileNameA(uintptr_t, char* name, uint32_t chars) {
    if (name && chars)
        name[0] = 0;
    return 0;
}

uint32_t ImmGetVirtualKey(Win32Hwnd) {
    return 0;
}

void ImmPost(uint32_t message, uint32_t lParam);
void ImmEnd();
void ImmCommit(std::u16string result);

// Cancel drops the desktop's composition; complete commits it first.
int ImmNotifyIME(Win32Himc context, uint32_t action, uint32_t index, uint32_t value) {
    (void)value;
    IWin32Imm& imm = Imm();
    if (!ImmHasContext(context) || action != NI_COMPOSITIONSTR)
        return 0;
    if (index != CPS_CANCEL && index != CPS_COMPLETE)
        return 0;
    if (index == CPS_COMPLETE && !imm.latest.composition.empty())
        ImmCommit(imm.latest.composition);
    else
        ImmEnd();
    // The desktop's method forgets its composition as text input restarts.
    if (imm.display && imm.textInput) {
        SDL_StopTextInput();
        SDL_StartTextInput();
    }
    return 1;
}

int ImmDisableTextFrameService(uint32_t) {
    return 1;
}

int ImmSetCompositionWindow(Win32Himc context, const Win32CompositionForm* form) {
    if (!ImmHasContext(context) || !form || form->style != CFS_RECT)
        return 0;
    if (Imm().display) {
        SDL_Rect rect = {form->area.left, form->area.top, form->area.right - form->area.left,
                         form->area.bottom - form->area.top};
        SDL_SetTextInputRect(&rect);
    }
    return 1;
}

struct ImmExport {
    const char* name;
    void* proc;
};

const ImmExport s_exports[] = {
    {"ImmGetContext", reinterpret_cast<void*>(ImmGetContext)},
    {"ImmReleaseContext", reinterpret_cast<void*>(ImmReleaseContext)},
    {"ImmAssociateContext", reinterpret_cast<void*>(ImmAssociateContext)},
    {"ImmCreateContext", reinterpret_cast<void*>(ImmCreateContext)},
    {"ImmDestroyContext", reinterpret_cast<void*>(ImmDestroyContext)},
    {"ImmGetConversionStatus", reinterpret_cast<void*>(ImmGetConversionStatus)},
    {"ImmGetOpenStatus", reinterpret_cast<void*>(ImmGetOpenStatus)},
    {"ImmGetCompositionStringW", reinterpret_cast<void*>(ImmGetCompositionStringW)},
    {"ImmGetCandidateListW", reinterpret_cast<void*>(ImmGetCandidateListW)},
    {"ImmGetIMEFileNameA", reinterpret_cast<void*>(ImmGetIMEFileNameA)},
    {"ImmGetVirtualKey", reinterpret_cast<void*>(ImmGetVirtualKey)},
    {"ImmNotifyIME", reinterpret_cast<void*>(ImmNotifyIME)},
    {"ImmDisableTextFrameService", reinterpret_cast<void*>(ImmDisableTextFrameService)},
    {"ImmSetCompositionWindow", reinterpret_cast<void*>(ImmSetCompositionWindow)},
};

// ---- The display's reports ----

// The window the desktop's method types into: the focus when it has a context; with no window
// focused (no display), the first that has one.
Win32Hwnd ImmTarget() {
    Win32Hwnd focus = Win32GetFocus();
    if (focus)
        return ImmGetContext(focus) ? focus : nullptr;
    for (const auto& [window, context] : Imm().associated) {
        if (context)
            return window;
    }
    return nullptr;
}

void ImmPost(uint32_t message, uint32_t lParam) {
    IWin32Imm& imm = Imm();
    Win32Hwnd target = ImmTarget();
    if (!target)
        return;
    imm.latest.number = imm.latest.number + 1 ? imm.latest.number + 1 : 1;
    imm.pending.push_back(imm.latest);
    if (imm.pending.size() > WIN32_IMM_PENDING)
        imm.pending.pop_front();
    (void)Win32PostMessage(target, message, imm.latest.number, lParam);
}

// The composition on show goes: its text leaves the field, then it ends.
void ImmEnd() {
    IWin32Imm& imm = Imm();
    imm.latest.composition.clear();
    imm.latest.cursor = imm.latest.targetStart = imm.latest.targetEnd = 0;
    if (!imm.shown)
        return;
    imm.shown = false;
    ImmPost(WM_IME_COMPOSITION, GCS_COMPSTR | GCS_CURSORPOS);
    ImmPost(WM_IME_ENDCOMPOSITION, 0);
}

// SDL counts characters; the units of the first count of them.
uint32_t ImmUnits(const std::u16string& text, int32_t chars) {
    uint32_t units = 0;
    for (int32_t c = 0; c < chars && units < text.size(); ++c)
        units += (text[units] >= 0xD800 && text[units] < 0xDC00 && units + 1 < text.size()) ? 2 : 1;
    return units;
}

void ImmEditing(std::u16string composition, int32_t start, int32_t length) {
    IWin32Imm& imm = Imm();
    if (!ImmTarget())
        return;
    if (composition.empty()) {
        ImmEnd();
        return;
    }
    imm.typed = 0;
    imm.latest.composition = std::move(composition);
    const std::u16string& text = imm.latest.composition;
    imm.latest.cursor = ImmUnits(text, std::max(start, 0));
    imm.latest.targetStart = imm.latest.cursor;
    imm.latest.targetEnd = ImmUnits(text, std::max(start, 0) + std::max(length, 0));
    if (!imm.shown) {
        imm.shown = true;
        ImmPost(WM_IME_STARTCOMPOSITION, 0);
    }
    ImmPost(WM_IME_COMPOSITION, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
}

// The result replaces the composition on show, which then ends.
void ImmCommit(std::u16string result) {
    IWin32Imm& imm = Imm();
    if (result.empty() || !ImmTarget())
        return;
    imm.latest.result = std::move(result);
    imm.latest.composition.clear();
    imm.latest.cursor = imm.latest.targetStart = imm.latest.targetEnd = 0;
    ImmPost(WM_IME_COMPOSITION, GCS_RESULTSTR);
    if (imm.shown) {
        imm.shown = false;
        ImmPost(WM_IME_ENDCOMPOSITION, 0);
    }
}

}   // namespace

uintptr_t Win32GetKeyboardLayoutId() {
    uintptr_t layout = Imm().layout;
    return layout ? layout : ImmLocaleLayout();
}

void Win32SetKeyboardLayoutId(uintptr_t layout) {
    uintptr_t before = Win32GetKeyboardLayoutId();
    Imm().layout = layout;
    uintptr_t now = Win32GetKeyboardLayoutId();
    if (now == before)
        return;
    // The window the method types into hears of the new input language.
    if (Win32Hwnd target = ImmTarget())
        (void)Win32PostMessage(target, WM_INPUTLANGCHANGE, 0, intptr_t(now));
}

void* Win32ImmLookup(const char* name) {
    for (const ImmExport& entry : s_exports) {
        if (strcmp(entry.name, name) == 0)
            return entry.proc;
    }
    return nullptr;
}

void Win32ImmRegister() {
    IWin32Imm& imm = Imm();
    imm.display = true;
    if (imm.registered)
        return;
    imm.registered = true;
    // Long compositions come whole rather than cut at SDL's event size.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    Win32RegisterBuiltinLibrary("imm32.dll", Win32ImmLookup);
}

void Win32ImmTranslateEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_TEXTEDITING:
            ImmEditing(Win32FromUtf8(event.edit.text), event.edit.start, event.edit.length);
            break;
        case SDL_TEXTEDITING_EXT:
            if (event.editExt.text) {
                ImmEditing(Win32FromUtf8(event.editExt.text), event.editExt.start,
                           event.editExt.length);
                SDL_free(event.editExt.text);
            }
            break;
        case SDL_TEXTINPUT:
            Win32ImmTextInput(Win32FromUtf8(event.text.text).c_str());
            break;
        default:
            break;
    }
}

void Win32ImmNoteTypedChar(char16_t ch) {
    Imm().typed = ch;
}

void Win32ImmNoteDispatch(const Win32Message& message) {
    if (message.message != WM_IME_STARTCOMPOSITION && message.message != WM_IME_COMPOSITION &&
        message.message != WM_IME_ENDCOMPOSITION)
        return;
    IWin32Imm& imm = Imm();
    while (!imm.pending.empty() && imm.pending.front().number != message.wParam) {
        if (int32_t(imm.pending.front().number - uint32_t(message.wParam)) > 0)
            return;   // not one of ours, or already passed
        imm.pending.pop_front();
    }
    if (imm.pending.empty())
        return;
    imm.current = imm.pending.front();
    imm.pending.pop_front();
}

void Win32ImmComposition(const char16_t* text, uint32_t cursor, uint32_t targetLength) {
    ImmEditing(text ? text : u"", int32_t(cursor), int32_t(targetLength));
}

void Win32ImmTextInput(const char16_t* text) {
    IWin32Imm& imm = Imm();
    std::u16string result = text ? text : u"";
    char16_t typed = imm.typed;
    imm.typed = 0;
    // The key's own message already typed it.
    if (!imm.shown && result.size() == 1 && result[0] == typed)
        return;
    ImmCommit(std::move(result));
}
