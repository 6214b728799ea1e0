// qv/ui/UiShell.h: starting and stopping the UI, the frame-rate limit and the root frame. Main
// event context thread only: UiInitialize from its create handler, UiCreateRoot once the sound
// device is chosen, UiDestroy from its shut-down handler.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/gr/GrDevice.h"
#include "qv/ui/Ui.h"

// Opens the device, sets the languages, fonts, forms and the start-up options. 1 on success
// (device = the open device, which the UI keeps until UiDestroy); 0 when the UI cannot run: the
// player was told and the quit is posted.
[[nodiscard]] uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings* settings);
// Creates the root frame "Root", placed on the screen by form "SCREEN".
void UiCreateRoot();
// Takes the frame system and the UI context down and closes the device.
void UiDestroy();
// requested 0 asks for no limit of its own (400 fps).
void UiSetFrameRateLimit(uint32_t requested);

// The four calls above as the main context reaches them: the program's implementation forwards,
// the fake of qv/ui/tests/support records them. The installed interface is not owned.
class UiShellServices {
public:
    virtual uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings* settings) = 0;
    virtual void UiCreateRoot() = 0;
    virtual void UiDestroy() = 0;
    virtual void UiSetFrameRateLimit(uint32_t requested) = 0;

protected:
    ~UiShellServices() = default;
};
UiShellServices& UiGetShell();
// Tests install their own; null puts the program's shell back.
void UiSetShell(UiShellServices* shell);

// The root frame's procedure.
uint32_t UiRootProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The root's class for the options and quit keys: it opens the options window (a toggle) and the
// quit dialog, and acts on the dialog's answer.
uint32_t UiOptionsKeysProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The district a character returns to on mission (not MISSIONS): territory and language.
void UiGetPreferredDistrict(uint32_t mission, int32_t* territory, int32_t* language);

// Without a display a run ends once the interface has drawn for a while; false keeps it running
// (an in-process screenshot).
void UiGameSetHeadlessQuit(bool quit);

// The options window, the root's child 0 (qv/ui/options).
uint32_t UiOptionsProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The rating notice, the root's child 6.
uint32_t UiRatingNoticeProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Hands the URL to the browser (minimising a full-screen window first) and tells the frames.
void UiRootOpenUrl(const char* url);

// What the root's options and quit class hears besides its keys.
enum : uint32_t {
    UI_MSG_OPEN_QUIT_DIALOG = 0x1000016c,
    UI_MSG_OPEN_OPTIONS = 0x1000016d,
};
FRAME_BROADCAST_PAYLOAD(UI_MSG_OPEN_QUIT_DIALOG, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_OPEN_OPTIONS, FrameNoPayload);

// Children of the root frame.
enum : uint32_t {
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_QUIT = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_BTN_EXIT = 3,
    UI_ROOT_CHILD_BTN_RESTORE = 4,
    UI_ROOT_CHILD_BTN_MIN = 5,
    UI_ROOT_CHILD_RATING = 6,
    UI_ROOT_CHILD_URL_DIALOG = 8,
    UI_ROOT_CHILD_CHAPTER_DIALOG = 9,
};
