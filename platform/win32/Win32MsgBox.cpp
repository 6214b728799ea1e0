/*
 * Answers message boxes for the program and keeps a record of each call. A call takes the next
 * scripted answer if there is one; otherwise it goes through the window's own dialog, then SDL's
 * box, or straight to the default button when headless. The script and the record sit in one
 * shared object behind a mutex, which is free while a box is waiting for its answer. Tests queue
 * answers before the calls, read the record afterwards and reset both.
 */
#include "platform/win32/Win32MsgBox.h"

#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H

#include <cstdio>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Window.h"

struct IWin32MsgBox {
    std::mutex lock;   // guards the script and the record
    std::deque<int32_t> script;
    std::vector<Win32MessageBoxCall> calls;
};

static IWin32MsgBox& Win32MsgBox() {
    static IWin32MsgBox s_box;
    return s_box;
}

// Parallel arrays in display order. Slots at or past count are zero or null, so loops must stop at
// count.
struct CWin32MsgButtons {
    int32_t ids[3];
    const char* names[3];
    uint32_t count;
};

// The low four bits are one number, not flags. Zero and values outside the table both give a
// single OK button.
static CWin32MsgButtons Win32MsgBoxButtons(uint32_t type) {
    switch (type & 0xF) {
        case MB_OKCANCEL:
            return {{IDOK, IDCANCEL}, {"OK", "Cancel"}, 2};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, 3};
        case MB_YESNOCANCEL:
            return {{IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, 3};
        case MB_YESNO:
            return {{IDYES, IDNO}, {"Yes", "No"}, 2};
        case MB_RETRYCANCEL:
            return {{IDRETRY, IDCANCEL}, {"Retry", "Cancel"}, 2};
        default:
            return {{IDOK}, {"OK"}, 1};
    }
}

// MB_DEFBUTTON2 (0x100) gives index 1. An index the box does not have falls back to the first
// button: MB_DEFBUTTON3 on an OK/Cancel box gives 2, which is not below 2, so 0.
static uint32_t Win32MsgBoxDefault(uint32_t type, uint32_t count) {
    uint32_t index = (type >> 8) & 0xF;
    return index < count ? index : 0;
}

// Needs chars of at least 1, since the terminator is written in any case. A null src gives an
// empty string.
static void Win32MsgBoxCopy(char16_t* dest, uint32_t chars, const char16_t* src) {
    uint32_t at = 0;
    for (; src && src[at] && at + 1 < chars; ++at)
        dest[at] = src[at];
    dest[at] = 0;
}

void Win32WriteErrorLine(const char* caption, const char* text) {
    std::string title = caption ? caption : "", body = text ? text : "";
    std::string line = title.empty() ? std::string() : title + ": ";
    bool blank = false;
    for (char c : body) {
        if (c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        // A run of line breaks becomes a blank only once another character follows, so breaks at
        // the end vanish. The check on the last character avoids a second blank after the caption:
        // "Err" with "\nA\r\n\r\nB\n" gives "Err: A B".
        if (blank && !line.empty() && line.back() != ' ')
            line += ' ';
        blank = false;
        line += c;
    }
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
}

static int32_t Win32MsgBoxShow(const char16_t* text, const char16_t* caption, uint32_t type) {
    CWin32MsgButtons buttons = Win32MsgBoxButtons(type);
    uint32_t preferred = Win32MsgBoxDefault(type, buttons.count);
    std::string body = Win32ToUtf8(text), title = Win32ToUtf8(caption);
    // The icon is compared as a whole digit, because MB_ICONWARNING (0x30) shares a bit with
    // MB_ICONERROR (0x10).
    if (Win32WindowIsHeadless() || (type & 0xF0) == MB_ICONERROR)
        Win32WriteErrorLine(title.c_str(), body.c_str());
    if (Win32WindowIsHeadless())
        return buttons.ids[preferred];
    // Drawn by the window stand-in with its dialog fonts; the display's own box only when those
    // are missing.
    Win32DialogSpec spec;
    spec.caption = caption ? caption : u"";
    spec.text = text ? text : u"";
    for (uint32_t i = 0; i < buttons.count; ++i) {
        spec.buttons.push_back(Win32FromUtf8(buttons.names[i]));
        spec.ids.push_back(buttons.ids[i]);
    }
    spec.defaultButton = preferred;
    // Starts from the last button, so a Yes/No box gets IDNO and a plain OK box IDOK. The loop
    // then prefers Cancel wherever the table lists it.
    spec.cancelId = buttons.ids[buttons.count - 1];
    for (uint32_t i = 0; i < buttons.count; ++i) {
        if (buttons.ids[i] == IDCANCEL)
            spec.cancelId = IDCANCEL;
    }
    if (int32_t chosen = Win32DialogRun(&spec); chosen >= 0)
        return chosen;
    SDL_MessageBoxButtonData data[3] = {};
    for (uint32_t i = 0; i < buttons.count; ++i) {
        data[i].buttonid = buttons.ids[i];
        data[i].text = buttons.names[i];
        if (i == preferred)
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    // The box borrows the title and body pointers, so both strings must outlive the SDL call.
    SDL_MessageBoxData box = {flags, nullptr, title.c_str(), body.c_str(), (int)buttons.count,
                              data,  nullptr};
    int chosen = -1;
    // SDL leaves a negative id when the box is closed without a button. That, like a failure to
    // show it, counts as the last button.
    if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0)
        return buttons.count > 1 ? buttons.ids[buttons.count - 1] : buttons.ids[0];
    return chosen;
}

int32_t Win32MessageBox(Win32Hwnd owner, const char16_t* text, const char16_t* caption,
                        uint32_t type) {
    (void)owner;
    IWin32MsgBox& box = Win32MsgBox();
    // A separate flag is needed because any number, 0 included, may be a scripted answer.
    bool scripted = false;
    int32_t answer = 0;
    {
        std::lock_guard<std::mutex> hold(box.lock);
        if (!box.script.empty()) {
            answer = box.script.front();
            box.script.pop_front();
            scripted = true;
        }
    }
    // Runs with the lock released, so other threads can script, read or show boxes meanwhile. A
    // scripted call skips this whole step, including the line on standard error.
    if (!scripted)
        answer = Win32MsgBoxShow(text, caption, type);
    Win32MessageBoxCall call = {};
    Win32MsgBoxCopy(call.text, std::size(call.text), text);
    Win32MsgBoxCopy(call.caption, std::size(call.caption), caption);
    call.type = type;
    call.answer = answer;
    // Recorded after the answer, so overlapping calls are listed in the order they were answered,
    // not opened.
    std::lock_guard<std::mutex> hold(box.lock);
    box.calls.push_back(call);
    return answer;
}

void Win32MessageBoxScript(int32_t answer) {
    IWin32MsgBox& box = Win32MsgBox();
    std::lock_guard<std::mutex> hold(box.lock);
    box.script.push_back(answer);
}

uint32_t Win32MessageBoxCallCount() {
    IWin32MsgBox& box = Win32MsgBox();
    std::lock_guard<std::mutex> hold(box.lock);
    return (uint32_t)box.calls.size();
}

bool Win32MessageBoxGetCall(uint32_t index, Win32MessageBoxCall* call) {
    IWin32MsgBox& box = Win32MsgBox();
    std::lock_guard<std::mutex> hold(box.lock);
    // A failed lookup leaves *call untouched; a successful one hands out a copy that a later reset
    // cannot change.
    if (index >= box.calls.size())
        return false;
    *call = box.calls[index];
    return true;
}

void Win32MessageBoxReset() {
    IWin32MsgBox& box = Win32MsgBox();
    std::lock_guard<std::mutex> hold(box.lock);
    box.script.clear();
    box.calls.clear();
}
