// qv/ui/char/CharDlg.h: the modal dialogs of the character select that change the character list:
// delete (the name typed again), the rename a server demands before play, and the rename bought
// with a credit. Each is created with styles 0x30 and the address of the selected name, gets the
// product dialog class pushed on top, notifies its owner 6 when done and 7 when cancelled, then
// destroys itself. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/net/cli/GcTransResult.h"

// Notification 6 of the rename dialogs (p1 points to it).
struct CharDlgNames {
    char16_t oldName[GC_NAME_CHARS];
    char16_t newName[GC_NAME_CHARS];
};

enum : uint32_t {
    CHAR_DLG_NOTIFY_DONE = 6,   // delete: p1 the name; rename: p1 const CharDlgNames*
    CHAR_DLG_NOTIFY_CANCELLED = 7,
};

// Children of the dialogs.
enum : uint32_t {
    CHAR_DELETE_TEXT = 0,
    CHAR_DELETE_EDIT = 1,
    CHAR_DELETE_OK = 2,
    CHAR_DELETE_CANCEL = 3,

    CHAR_RENAME_CANCEL = 0,
    CHAR_RENAME_OK = 1,
    CHAR_RENAME_WAIT = 2,
    CHAR_RENAME_ERROR = 3,
    CHAR_RENAME_NAME = 4,   // forced rename: the name creator
    CHAR_RENAME_TEXT = 5,

    CHAR_PAID_CONFIRM_EDIT = 4,
    CHAR_PAID_NAME = 5,
    CHAR_PAID_EXPLAIN = 6,
    CHAR_PAID_CONFIRM_LABEL = 7,
    CHAR_PAID_NAME_LABEL = 8,
    CHAR_PAID_CREDIT_IMAGE = 9,
    CHAR_PAID_CREDIT_TEXT = 10,
    CHAR_PAID_MATCH_IMAGE = 11,
    CHAR_PAID_MATCH_TEXT = 12,
    CHAR_PAID_ASK = 13,
};

// The image list's marks.
enum : uint32_t {
    CHAR_DLG_IMAGE_YES = 1,
    CHAR_DLG_IMAGE_NO = 3,
};

uint32_t CharDeleteDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CharRenameDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CharPaidRenameDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Rename credits bought and not yet spent (never below 0).
uint32_t CharRenameCreditsLeft();
