// qv/alert/Alert.h: the alert box, a small stand-alone window that needs nothing but the
// window layer, for telling the player something while the game's own interface cannot be drawn.
// Runs its own message loop on the calling thread until the player answers.
#pragma once
#include <cstdint>

// What the alert box and the download windows need from the layers above them, handed in at
// start-up (the windows sit below the constant tables and the renderer).
struct AlertServices {
    const char* (*getText)(uint32_t textEmb);   // embedded text of the user's language
    uint32_t (*getCodePage)();                  // null: the system's
    uint32_t (*getUserLanguage)();              // null: the system's
    bool (*deviceExists)();                     // the graphics device; null: none
    void (*minimizeDevice)();                   // minimises the graphics device's window
};
// The table must live until the program ends; null restores the program's embedded texts
// (ConstTxtEmbGetString) and no graphics device.
void AlertSetServices(const AlertServices* services);
// The embedded text textEmb through the services (the program's embedded texts without them).
const char* AlertGetText(uint32_t textEmb);

// The system's code page and user language through the services (the system's without them).
uint32_t AlertGetCodePage();
uint32_t AlertGetUserLanguage();

// Embedded text rows of the alert box.
enum : uint32_t {
    ALERT_TEXT_TITLE = 52,
    ALERT_TEXT_YES = 53,
    ALERT_TEXT_NO = 54,
    ALERT_TEXT_OK = 55,
};

class AlertWindow;
// Called by the alert box whenever its message loop runs out of messages, before it repaints,
// with the number of earlier calls: lets a test answer the box. Null for none.
using FAlertIdleHook = void (*)(AlertWindow* window, uint32_t idleCount);
void AlertSetIdleHook(FAlertIdleHook hook);

// Answers the boxes in place of the player, without a window: called with the box's texts (the
// second null for the one-button box) and its page; its answer is the question's (ignored for
// the one-button box). Null (the default): the boxes open their windows. For tests.
using FAlertScript = uint32_t (*)(const char* firstText, const char* secondText, uint32_t urlId);
void AlertSetScript(FAlertScript script);

// The one-button box with the message and a link to the web page urlId.
void AlertShow(const char* text, uint32_t urlId);
// 1 when "Yes" was chosen; 0 for "No" or when the window was closed.
uint32_t AlertAskYesNo(const char* firstText, const char* secondText, uint32_t urlId);
