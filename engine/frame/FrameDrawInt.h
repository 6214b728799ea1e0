// engine/frame/FrameDrawInt.h: the drawing side of the frame record (cache and content parts) and
// the state of the render cycle, the content layers and the render cache. Private to
// engine/frame; everything here belongs to the main event context's thread.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/List.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"

struct Frame;

// The frame's entry in the render cache.
struct FrameCachePart {
    int32_t m_drawLevel = 0;
};

// The dimmed backdrop of a modal frame; it ages until it has faded in.
struct FrameModalBackdrop {
    float m_age = 0.0f;
    HGrModel m_model = nullptr;
    TLink m_link;   // in the list of backdrops still fading in
};

enum : uint8_t {
    FRAME_FADE_NONE = 0,
    FRAME_FADE_RUNNING = 1,   // m_fadeLink is in the fade list
    FRAME_FADE_DESTROY = 2,   // m_fadeLink is in the pending-destroy list
};

struct FrameContentPart {
    float m_fadeSeconds = 0.0f;
    float m_fadeElapsed = 0.0f;
    uint32_t m_fadeFlags = 0;
    float m_fadeFrom = 0.0f;
    float m_fadeTo = 0.0f;
    uint32_t m_invalidLayers = 0x3ff;
    FrameModalBackdrop* m_modal = nullptr;         // owned
    std::vector<std::vector<HGrModel>> m_layers;   // the layer owns each handle
    float m_opacity = 1.0f;
    TLink m_fadeLink;
    TLink m_rebuildLink;   // in the rebuild queue, or in the update's deferred list
    uint8_t m_fadeState = FRAME_FADE_NONE;
    // Guards one update against a proc that keeps invalidating its own layers.
    uint32_t m_rebuildStamp = 0;
    uint32_t m_rebuildCount = 0;
};

// Frame-time smoothing, the usable window, the screen and the screen capture.
struct CFrameTickState {
    float m_rawDt = 0.0f;
    float m_average = 0.03f;
    float m_carry = 0.0f;   // what the smoothed time still owes the raw time
    float m_dt = 0.0f;
    bool m_usable = false;
    bool m_resized = false;
    float m_skipped = 0.0f;   // render time that passed while the window had no size
    uint32_t m_lastSize[2] = {};
    uint32_t m_inputMode = 0;
    uint32_t m_captureCounter = 0;
    std::u16string m_captureFolder;
    uint8_t** m_captureBits = nullptr;   // ARGB 8888, 640 x 480
    uint8_t** m_bufferBits = nullptr;    // RGB 888, 640 x 480
};

struct CFrameContentState {
    TList<Frame> m_rebuildQueue;
    TList<Frame> m_deferred;   // waits for the next update (shares m_rebuildLink)
    TList<Frame> m_fadeList;
    TList<Frame> m_pendingDestroy;   // shares m_fadeLink with the fade list
    TList<FrameModalBackdrop> m_backdrops;
    uint32_t m_layerInvalid = 0;   // layers that may receive models right now
    uint32_t m_updateStamp = 0;
    float m_blinkTime = 0.0f;
    bool m_blinkOn = false;
    Frame* m_blinkOwner = nullptr;
    HGrMaterial m_backdropMaterial = nullptr;
    uint32_t m_backdropCount = 0;
    HGrTexture m_layerColor[10] = {};   // the default background of each layer, made on first use

    CFrameContentState();
};

// A command of the render cache: op 0 draw models, 1 custom drawing, 2 client viewport, 3 frame
// viewport.
struct FrameCacheCommand {
    uint32_t op;
    uint32_t a;
    uint32_t b;
};
static_assert(sizeof(FrameCacheCommand) == 12);

struct CFrameArtEntry {
    std::u16string m_name;
    HGrTexture m_texture = nullptr;
};

struct CFrameCacheState {
    uint32_t m_cacheCount = 0;
    std::vector<Frame*> m_drawList;              // empty: the draw order must be built
    std::vector<FrameCacheCommand> m_commands;   // empty: the commands must be built
    std::vector<HGrModel> m_modelBuffer;         // each held (cached) while listed here
    // By id: a proc of FRAME_MSG_CACHE_VIEWPORT may destroy frames.
    std::vector<FrameId> m_frameTable;
    std::vector<std::vector<HGrModel>> m_buckets;
    uint32_t m_commandStamp = 0;   // grows whenever the commands are dropped
    std::unordered_map<uint32_t, std::vector<CFrameArtEntry>> m_art;   // by StrHashI of the name
};
