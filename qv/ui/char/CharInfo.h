// qv/ui/char/CharInfo.h: the info panel of the character select ("Info"), a column of text lines
// describing the selected character's summary. Main event context thread; the frame owns its
// instance.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Creation parameter: the character name (or null). Messages: 70 out chapter (i32, -1 unknown),
// 71 out PvP flag, 72 out primary profession, 73 out secondary profession (CHAR_PROFESSIONS
// unknown), 74 out summary valid; 75 with a character name shows that character.
uint32_t CharSelectInfoProc(const FrameMsgHdr* hdr, void* payload, void* out);

enum : uint32_t {
    CHAR_INFO_MSG_GET_CHAPTER = 70,
    CHAR_INFO_MSG_GET_PVP = 71,
    CHAR_INFO_MSG_GET_PRIMARY = 72,
    CHAR_INFO_MSG_GET_SECONDARY = 73,
    CHAR_INFO_MSG_GET_VALID = 74,
    CHAR_INFO_MSG_SHOW = 75,
};

// The class the character select pushes on the panel: the panel's background art.
uint32_t CharSelectInfoArtProc(const FrameMsgHdr* hdr, void* payload, void* out);
