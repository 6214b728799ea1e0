// qv/ui/controls/UiCtlDistrict.h: the district selector ("District" frames): a drop list of the
// districts of the current map that the account may join, with their numbers from the district
// counts, fetched when the list opens; it reports the chosen district to its parent or, in the
// in-game mode (style UI_DISTRICT_STYLE_IN_GAME), confirms and broadcasts a travel request. A
// dialog child offers a free choice of region, language and number. The counts and the language
// come from UiScreens, the territories from GcScreens, the current district from
// MissionCliScreens and the last choice from PrefScreens. Frame system's thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/text/Text.h"
#include "qv/ui/UiDistrict.h"

constexpr uint32_t UI_DISTRICT_STYLE_IN_GAME = 0x2000;

enum : uint32_t {
    // Payload UiDistrict: the current district (selector) or the starting choice (dialog). The
    // selector refuses, with a log line, a district with a none member or no territory.
    UI_DISTRICT_MSG_SET = 70,
    UI_DISTRICT_NOTIFY_CHOSEN = 6,   // p1: const UiDistrict*, valid during the notification
    // The dialog's notifications to the selector.
    UI_DISTRICT_DIALOG_NOTIFY_OK = 70,   // p1: const UiDistrict*
    UI_DISTRICT_DIALOG_NOTIFY_CANCEL = 71,
    UI_DISTRICT_DIALOG_NOTIFY_CHANGED = 72,   // p1: const UiDistrict*
};

// UI broadcasts the selector hears (the party client's, qv/party/cli/PartyCli.h): a party travel
// notice, a refused enter and a travel result (value 0) end its wait for a travel answer.

uint32_t UiCtlDistrictDialogProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The district's name as a coded string: the region alone for the international districts, else
// the region and the (territory's own) language.
const char16_t* UiDistrictGetName(const UiDistrict& district, TextBuffer* buffer);
// No member at its none value, and a territory of 0 to 6 or the international one.
bool UiDistrictIsValid(const UiDistrict& district);
