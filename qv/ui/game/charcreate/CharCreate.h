// qv/ui/game/charcreate/CharCreate.h: the character creation frame, the Game frame's child 3,
// created beside the pregame frame whose scene it uses, and the pages it shows one creation state
// at a time. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/ui/game/charcreate/CrLook.h"

struct CrContext;

// The create parameter.
struct UiCharCreateParam {
    uint32_t pvp;   // 1: a PvP character is being made
    FrameId pregame;
};

// Notifications to the Game frame.
enum : uint32_t {
    CHAR_CREATE_NOTIFY_PLAY_FAILED = 6,   // the play request failed
    CHAR_CREATE_NOTIFY_CANCELLED = 7,
    CHAR_CREATE_NOTIFY_CREATED = 8,   // p1: const UiCharCreated*, accepted for play
};

// The record of CHAR_CREATE_NOTIFY_CREATED.
struct UiCharCreated {
    uint32_t summaryWords[4];   // the character id
    char16_t name[20];
    uint32_t mapWord;
    uint32_t summaryBytes;   // at most 64
    uint8_t summary[64];
};

// The frame (CharCreateProc) and the Game frame's name for it.
uint32_t CharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Page children of the creation frame: the child code is the row of its page table.
enum : uint32_t {
    CHAR_CREATE_CHILD_APPEARANCE = 0,
    CHAR_CREATE_CHILD_BODY_SCALE = 1,
    CHAR_CREATE_CHILD_CAMERA_HELP = 2,
    CHAR_CREATE_CHILD_CHAPTER = 3,
    CHAR_CREATE_CHILD_DOLL = 4,
    CHAR_CREATE_CHILD_ITEM_COLOR = 5,
    CHAR_CREATE_CHILD_NAME = 6,
    CHAR_CREATE_CHILD_PROFESSION = 7,
    CHAR_CREATE_CHILD_SEX = 8,
    CHAR_CREATE_CHILD_STATE = 9,
    CHAR_CREATE_CHILD_CANCEL = 10,
    CHAR_CREATE_CHILD_CREATE = 11,
    CHAR_CREATE_CHILD_NEXT = 12,
    CHAR_CREATE_CHILD_PREV = 13,
    CHAR_CREATE_CHILD_TITLE = 14,
    CHAR_CREATE_PAGES = 15,
    CHAR_CREATE_CHILD_PLAY_WAIT = 16,
    CHAR_CREATE_CHILD_REFUSED = 17,
    CHAR_CREATE_CHILD_PLAY_ERROR = 18,
};

// Sounds and art of the creation screen.
enum : uint32_t {
    CHAR_CREATE_SOUND_STEP = 175328,
    CHAR_CREATE_SOUND_HEIGHT = 175332,
    CHAR_CREATE_SOUND_NAME = 175334,
    CHAR_CREATE_ART_CAMERA_HELP = 175120,
};

// The pages' messages and notifications.
enum : uint32_t {
    CR_PAGE_NOTIFY_CHOSEN = 6,      // a page's double click: on to the next state
    CR_NAME_MSG_GET_TEXT = 70,      // UiNameCreatorGetText, passed to the name creator
    CR_STATE_MSG_CURRENT = 70,      // state button: u32 the current state
    CR_BODY_SCALE_MSG_TRACK = 71,   // body scale page: HGrModel of the slider's track
};

// Pages of this screen; each takes the CrContext* as its create parameter.
uint32_t CrStateProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrStateFrameProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrChapterProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrProfessionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrSexProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrNameProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrBodyScaleProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrBodyScaleSliderProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrBodyScaleMarkerProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrCameraHelpProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The creation context of a live creation frame.
CrContext* CharCreateGetContext(FrameId frame);

// "SlotOrder" with a new character of this name placed at the pregame's creation slot: a saved
// order shorter than the account's characters is completed first.
void CharCreateInsertSlotOrder(const char16_t* name, uint32_t creationSlot);
