// qv/ui/loading/Ld.h: the loading screen, the Game frame's child 0 while a map is entered: the
// map's name and picture (or, entering the map already loaded, a rendering of it), the banner,
// the download progress with its status line and files left, and the game server's address once
// known. Frame LD_MSG_DONE tells it that the map is ready: it fades out and stops updating. One
// lives at a time. Main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"

enum : uint32_t {
    LD_MSG_DONE = 70,
};

// The create parameter.
struct LdParam {
    uint32_t mapId;
    uint32_t sameMap;   // the map entered is the one already loaded
    uint32_t display;   // handed to the download tracker
};

// Children by child code.
enum : uint32_t {
    LD_CHILD_STRIP = 0,
    LD_CHILD_SERVER = 1,
    LD_CHILD_PROGRESS = 2,
    LD_CHILD_MAP_NAME = 3,
    LD_CHILD_STATUS = 4,
    LD_CHILD_FILES_LEFT = 5,
    LD_CHILD_BACKGROUND = 6,
    LD_CHILD_BANNER = 8,
};

// The map that never gets a rendered background.
constexpr uint32_t LD_MAP_NO_RENDER = 855;

uint32_t LdFrameProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The archive file of a map's loading picture index (any index without a picture of its own
// gives the default picture).
uint32_t LdPictureFileId(uint32_t pictureIndex);
// The texture a captured screen of `captured` pixels becomes: each side the next power of two,
// at most 1024.
Coord2u LdCaptureTextureDims(Coord2u captured);
