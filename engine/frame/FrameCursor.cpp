// engine/frame/FrameCursor.cpp: which picture the cursor shows (six system pictures, a frame's own
// while the mouse is over it), the nesting show counter, the hand-over to a device that shows a
// hardware cursor or the quad drawn for one that does not, the cursor position as the mouse
// reports it, and the drag frame, a popup of the root that follows the cursor while the player
// drags something.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/frame/FrameInt.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"

// Child code of the drag frame under the root.
static constexpr uint32_t FRAME_CODE_DRAG = uint32_t(-2);
// Bit of the adapter's capability flags: the device shows a cursor of its own.
static constexpr uint32_t FRAME_CURSOR_HARDWARE_CAP = 0x40;
static constexpr uint32_t FRAME_CURSOR_MATERIAL_FLAGS = 992;

static void FrameCursorSwPlace();
static void FrameCursorSwApply(struct CFrameCursorArt* art);

static CFrameCursorState& FrameCursorCtx() {
    return FrameCtx().m_cursor;
}

// The drag frame's bottom-left corner for the cursor: the cursor minus where it grabs the frame.
static Vector2 FrameCursorDragPos() {
    CFrameCursorState& cursor = FrameCursorCtx();
    Vector2 screen = FrameGetScreenSize();
    return Vector2{cursor.m_pos.x * screen.x - cursor.m_dragOffset.x,
                   cursor.m_pos.y * screen.y - cursor.m_dragOffset.y};
}

void FrameCursorMove(float x, float y) {
    CFrameCursorState& cursor = FrameCursorCtx();
    cursor.m_pos = Vector2{x, y};
    FrameCursorSwPlace();
    if (cursor.m_dragFrame) {
        Vector2 pos = FrameCursorDragPos();
        FrameSetPos(cursor.m_dragFrame, &pos);
    }
}

// ---- Pictures ----

// The built-in arrow, tip at the top-left pixel: 'b' black, 'w' white, anything else transparent.
// Rows 0 to 10 are the head's right triangle, row 11 its base, rows 12 to 20 the tail: a band two
// white pixels wide edged in black that steps one column right per row.
static char FrameCursorArrowPixel(int32_t x, int32_t y) {
    if (y <= 10) {
        if (x == 0 || x == y)
            return 'b';
        return x < y ? 'w' : ' ';
    }
    if (y == 11) {
        if (x == 0 || (x >= 7 && x <= 11))
            return 'b';
        return x <= 6 ? 'w' : ' ';
    }
    if (y <= 20) {
        int32_t band = y - 12;   // the tail's left white column
        if (x == band || x == band + 1)
            return 'w';
        return x == band - 1 || x == band + 2 ? 'b' : ' ';
    }
    return ' ';
}

// DXT1 with colour 0 below colour 1 keeps index 3 transparent: 0 black, 1 white.
static HGrTexture FrameCursorCreateArrow() {
    constexpr uint32_t BLOCKS = GR_TEXTURE_CURSOR_DIM / 4;
    const Coord2u dims = {GR_TEXTURE_CURSOR_DIM, GR_TEXTURE_CURSOR_DIM};
    uint8_t** image = ImgMemAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    uint8_t* bits = image[0];
    for (uint32_t by = 0; by < BLOCKS; ++by) {
        for (uint32_t bx = 0; bx < BLOCKS; ++bx) {
            uint8_t* block = bits + (by * BLOCKS + bx) * 8;
            const uint16_t colors[2] = {0x0000, 0xffff};
            memcpy(block, colors, sizeof(colors));
            uint32_t indices = 0;
            for (uint32_t i = 0; i < 16; ++i) {
                char pixel =
                    FrameCursorArrowPixel(int32_t(bx * 4 + i % 4), int32_t(by * 4 + i / 4));
                uint32_t index = pixel == 'b' ? 0u : pixel == 'w' ? 1u : 3u;
                indices |= index << (2 * i);
            }
            block[4] = uint8_t(indices);
            block[5] = uint8_t(indices >> 8);
            block[6] = uint8_t(indices >> 16);
            block[7] = uint8_t(indices >> 24);
        }
    }
    GrTextureCreateParams params = {};
    params.bits = image;
    params.format = GR_FORMAT_DXT1;
    params.dims = dims;
    params.levels = 1;
    // Modifiable: later pictures are copied into the copies the arts keep of it.
    params.flags = GR_TEXTURE_CURSOR | GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_BLIT_SOURCE |
                   GR_TEXTURE_ENABLE_MODIFICATION;
    return GrTextureCreate(params);
}

static void FrameCursorArtSet(CFrameCursorArt* art, HGrTexture texture, int32_t hotX,
                              int32_t hotY) {
    if (!texture)
        return;   // a missing file keeps the old picture
    if (!art->m_texture)
        art->m_texture = GrTextureDuplicate(texture);
    else
        GrTextureBltWhole(art->m_texture, {0, 0}, texture, 0);
    art->hotX = hotX;
    art->hotY = hotY;
    art->dirty = 1;
    if (art == FrameCursorCtx().s_activeArt)
        FrameCursorSwApply(art);
}

static void FrameCursorArtFree(CFrameCursorArt* art) {
    if (art->m_material)
        HandleRelease(art->m_material);
    if (art->m_texture)
        HandleRelease(art->m_texture);
    art->m_material = nullptr;
    art->m_texture = nullptr;
}

// The software cursor draws the picture as any frame art: one layer, alpha from the texture.
static HGrMaterial FrameCursorArtMaterial(CFrameCursorArt* art) {
    if (!art->m_material && art->m_texture) {
        const uint32_t texOp = 0;
        const uint32_t layerFlags = 0x192;
        art->m_material = GrMaterialCreate(1, &art->m_texture, &texOp, &layerFlags, nullptr,
                                           nullptr, FRAME_CURSOR_MATERIAL_FLAGS, 0);
        ASSERT_TEXT(art->m_material, "material");
    }
    return art->m_material;
}

// Cursor files are loaded once and shared by every frame that names them.
static HGrTexture FrameCursorLoad(const char16_t* filename) {
    CFrameCursorState& cursor = FrameCursorCtx();
    auto found = cursor.m_textures.find(filename);
    if (found != cursor.m_textures.end())
        return found->second;
    HGrTexture texture = GrTextureCreateFromFile(filename, 68);
    cursor.m_textures.emplace(filename, texture);
    return texture;
}

static void FrameCursorSysInit() {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (cursor.m_sysReady)
        return;
    cursor.m_sysReady = true;
    HGrTexture arrow = FrameCursorCreateArrow();
    for (CFrameCursorArt& art : cursor.s_sysArt)
        FrameCursorArtSet(&art, arrow, 0, 0);
    if (arrow)
        HandleRelease(arrow);
    cursor.s_activeArt = &cursor.s_sysArt[cursor.s_curSysCursor];
    cursor.s_activeArt->dirty = 1;
}

// ---- Software cursor ----

static float FrameCursorSwSize() {
    return float(GR_TEXTURE_CURSOR_DIM) * FrameGetUnitsPerPixel();
}

static void FrameCursorSwPlace() {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (!cursor.s_swCursorModel)
        return;
    Vector2 screen = FrameGetScreenSize();
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD,
                         {cursor.m_pos.x * screen.x + cursor.m_swOffset.x,
                          cursor.m_pos.y * screen.y + cursor.m_swOffset.y, 0.0f});
    GrModelSetTransform(cursor.s_swCursorModel, 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

// The hotspot's pixel centre lands on the cursor point; image rows run downward, y upward.
static void FrameCursorSwApply(CFrameCursorArt* art) {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (!cursor.s_swCursorModel || !art)
        return;
    if (HGrMaterial material = FrameCursorArtMaterial(art))
        GrModelSetMaterialAll(cursor.s_swCursorModel, material);
    const float dim = float(GR_TEXTURE_CURSOR_DIM);
    const float size = FrameCursorSwSize();
    cursor.m_swOffset = {-(float(art->hotX) / dim + 0.5f / dim) * size,
                         -(1.0f - float(art->hotY) / dim - 0.5f / dim) * size};
    FrameCursorSwPlace();
}

static void FrameCursorSwRelease() {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (cursor.s_swCursorModel)
        HandleRelease(cursor.s_swCursorModel);
    cursor.s_swCursorModel = nullptr;
}

static void FrameCursorSwBuild() {
    CFrameCursorState& cursor = FrameCursorCtx();
    FrameCursorSwRelease();
    const float size = FrameCursorSwSize();
    const RectF rect = {0.0f, 0.0f, size, size};
    const Vector2 texA = {0.0f, 0.0f}, texB = {1.0f, 1.0f};
    cursor.s_swCursorModel =
        FrameModelQuad(&rect, &texA, &texB, FrameCursorArtMaterial(&cursor.s_sysArt[0]));
    FrameCursorSwApply(cursor.s_activeArt);
}

// The device is known only once the frame system has one; until then nothing is decided.
static void FrameCursorAskCaps() {
    CFrameCursorState& cursor = FrameCursorCtx();
    HGrDevice device = FrameCtx().m_device;
    if (cursor.m_capsAsked || !device)
        return;
    FrameCursorSysInit();
    cursor.m_capsAsked = true;
    uint32_t flags = 0;
    if (!GrDeviceGetAdapterInfo(GrDeviceGetInterface(device), 0, 0, nullptr, &flags, nullptr))
        flags = 0;   // a device that cannot say is drawn for as one without a hardware cursor
    if (!(flags & FRAME_CURSOR_HARDWARE_CAP))
        FrameCursorSwBuild();
}

// ---- Activation ----

void FrameCursorActivate(Frame* frame) {
    FrameCursorSysInit();
    CFrameCursorState& cursor = FrameCursorCtx();
    CFrameCursorArt* art = &cursor.s_sysArt[cursor.s_curSysCursor];
    if (frame) {
        // A frame without its own picture shows the plain arrow, not the chosen system cursor.
        // So does one whose picture file could not be loaded.
        auto* own = static_cast<CFrameCursorArt*>(frame->m_cursor);
        art = own && own->m_texture ? own : &cursor.s_sysArt[0];
    }
    if (art != cursor.s_activeArt) {
        cursor.s_activeArt = art;
        if (cursor.s_swCursorModel)
            FrameCursorSwApply(art);
        else
            art->dirty = 1;
    }
    cursor.m_inUse = frame ? frame->m_id : 0;
}

static CFrameCursorArt* FrameCursorOwnArt(Frame* frame, bool fromSysArt, bool* created) {
    *created = !frame->m_cursor;
    if (*created) {
        auto* art = new CFrameCursorArt();
        if (fromSysArt) {
            CFrameCursorArt& sys = FrameCursorCtx().s_sysArt[0];
            FrameCursorArtSet(art, sys.m_texture, sys.hotX, sys.hotY);
        }
        frame->m_cursor = art;
    }
    return static_cast<CFrameCursorArt*>(frame->m_cursor);
}

void FrameSetSysCursorArt(uint32_t cursor, const char16_t* filename, int32_t hotX, int32_t hotY) {
    ASSERT(cursor < FRAME_CURSORS);
    ASSERT(filename);
    FrameCursorSysInit();
    FrameCursorArtSet(&FrameCursorCtx().s_sysArt[cursor], FrameCursorLoad(filename), hotX, hotY);
}

void FrameSetSysCursor(FrameId frameId, uint32_t cursor) {
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    FrameCursorSysInit();
    Frame* frame = FrameGet(frameId);
    bool created;
    CFrameCursorArt* art = FrameCursorOwnArt(frame, false, &created);
    CFrameCursorArt& sys = FrameCursorCtx().s_sysArt[cursor];
    FrameCursorArtSet(art, sys.m_texture, sys.hotX, sys.hotY);
    if (created && FrameCursorCtx().m_inUse == frameId)
        FrameCursorActivate(frame);
}

void FrameSetCursor(FrameId frameId, const char16_t* filename, int32_t hotX, int32_t hotY) {
    ASSERT(filename);
    FrameCursorSysInit();
    Frame* frame = FrameGet(frameId);
    bool created;
    CFrameCursorArt* art = FrameCursorOwnArt(frame, false, &created);
    FrameCursorArtSet(art, FrameCursorLoad(filename), hotX, hotY);
    FrameCursorActivate(frame);
}

static void FrameCursorReplacePicture(FrameId frameId, HGrTexture texture) {
    FrameCursorSysInit();
    Frame* frame = FrameGet(frameId);
    bool created;
    CFrameCursorArt* art = FrameCursorOwnArt(frame, true, &created);
    FrameCursorArtSet(art, texture, art->hotX, art->hotY);
    if (created && FrameCursorCtx().m_inUse == frameId)
        FrameCursorActivate(frame);
}

void FrameSetCursorFile(FrameId frameId, const char16_t* filename) {
    ASSERT(frameId);
    ASSERT(filename);
    FrameCursorReplacePicture(frameId, FrameCursorLoad(filename));
}

void FrameSetCursorTexture(FrameId frameId, HGrTexture texture) {
    ASSERT(frameId);
    ASSERT(texture);
    FrameCursorReplacePicture(frameId, texture);
}

static void FrameCursorFreeFrameArt(Frame* frame) {
    auto* art = static_cast<CFrameCursorArt*>(frame->m_cursor);
    if (!art)
        return;
    CFrameCursorState& cursor = FrameCursorCtx();
    if (cursor.s_activeArt == art)
        cursor.s_activeArt = nullptr;
    frame->m_cursor = nullptr;
    FrameCursorArtFree(art);
    delete art;
}

void FrameClearCursor(FrameId frameId) {
    Frame* frame = FrameGet(frameId);
    FrameCursorFreeFrameArt(frame);
    if (FrameCursorCtx().m_inUse == frameId)
        FrameCursorActivate(frame);
}

void FrameSetSysCursorIndex(uint32_t cursor) {
    ASSERT(cursor < FRAME_CURSORS);
    FrameCursorCtx().s_curSysCursor = cursor;
    if (!FrameCursorCtx().m_inUse)
        FrameCursorActivate(nullptr);
}

// ---- Showing and the render steps ----

void FrameShowCursor(uint32_t show) {
    FrameCursorSysInit();
    CFrameCursorState& cursor = FrameCursorCtx();
    int32_t before = cursor.m_showCount;
    cursor.m_showCount += show ? 1 : -1;
    if (!show && before >= 0)
        cursor.m_hidePending = true;
    else if (show && before < 0 && cursor.s_activeArt)
        cursor.s_activeArt->dirty = 1;
}

void FrameCursorShow(bool show) {
    FrameShowCursor(show ? 1 : 0);
}

// The hardware step. The device takes its cursor only outside its frame, so the render cycle
// runs this after the frame has ended; a hide waits for it as well.
void FrameCursorUpdate() {
    FrameCursorAskCaps();
    CFrameCursorState& cursor = FrameCursorCtx();
    HGrDevice device = FrameCtx().m_device;
    if (!device || cursor.s_swCursorModel)
        return;
    if (cursor.m_showCount < 0) {
        if (cursor.m_hidePending)
            GrDeviceSetCursor(device, nullptr, 0, 0);
        cursor.m_hidePending = false;
        return;
    }
    cursor.m_hidePending = false;
    CFrameCursorArt* art = cursor.s_activeArt;
    if (!art || !art->dirty)
        return;
    ASSERT_TEXT(art->m_texture, "m_texture");
    GrDeviceSetCursor(device, art->m_texture, art->hotX, art->hotY);
    art->dirty = 0;
}

// The software step: the quad over everything, in frame units over the whole screen.
void FrameCursorDraw(float) {
    FrameCursorAskCaps();
    CFrameCursorState& cursor = FrameCursorCtx();
    HGrDevice device = FrameCtx().m_device;
    if (!device || !cursor.s_swCursorModel || cursor.m_showCount < 0)
        return;
    GrDeviceSetViewport(device, {0.0f, 0.0f, 1.0f, 1.0f});
    FrameLayerBindOuter(FrameGet(FRAME_ID_ROOT));
    GrModelSetViewState(cursor.s_swCursorModel);
    GrDeviceRenderModels(device, 1, &cursor.s_swCursorModel, 0);
}

// The window was resized: the device recreates its cursor, and the software quad is measured in
// pixels of the new size.
void FrameCursorReset() {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (cursor.s_swCursorModel)
        FrameCursorSwBuild();
    else if (cursor.s_activeArt)
        cursor.s_activeArt->dirty = 1;
}

FrameId FrameDragBegin(uint32_t styles, FFrameProc frameProc, void* createParam,
                       const Vector2* size, const Vector2* grab) {
    CFrameCursorState& cursor = FrameCursorCtx();
    ASSERT_TEXT(frameProc && !cursor.m_dragFrame, "frameProc && !s_dragFrame");
    ASSERT(size && grab);
    FrameId id = FrameCreate(FRAME_ID_ROOT, styles | FRAME_STYLE_POPUP, FRAME_CODE_DRAG, frameProc,
                             createParam, nullptr);
    if (!FrameIsValid(id))
        return 0;   // its own creation messages destroyed it
    cursor.m_dragFrame = id;
    cursor.m_dragOffset = *grab;
    FrameMouseSetFlags(id, 0, 0xffffffffu);   // it never takes the mouse
    Vector2 pos = FrameCursorDragPos();
    FrameSetRectAnchored(id, &pos, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    return id;
}

void FrameDragEnd() {
    CFrameCursorState& cursor = FrameCursorCtx();
    FrameId id = cursor.m_dragFrame;
    if (!id)
        return;
    cursor.m_dragFrame = 0;
    FrameDestroy(id);
}

uint32_t FrameCursorIsDragFrame(FrameId frameId) {
    return frameId && frameId == FrameCursorCtx().m_dragFrame ? 1 : 0;
}

FrameId FrameCursorGetDragFrame() {
    return FrameCursorCtx().m_dragFrame;
}

void FrameCursorOnDestroy(Frame* frame) {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (frame->m_id == cursor.m_dragFrame)
        cursor.m_dragFrame = 0;   // destroyed by someone else: forget it
    if (cursor.m_inUse == frame->m_id)
        FrameCursorActivate(nullptr);
    FrameCursorFreeFrameArt(frame);
    if (frame->m_id != FRAME_ID_ROOT || !cursor.m_sysReady)
        return;
    // The root goes last: the system pictures and the loaded files go with it.
    for (CFrameCursorArt& art : cursor.s_sysArt)
        FrameCursorArtFree(&art);
    for (auto& entry : cursor.m_textures) {
        if (entry.second)
            HandleRelease(entry.second);
    }
    cursor.m_textures.clear();
    FrameCursorSwRelease();
    cursor.m_capsAsked = false;
    cursor.s_activeArt = nullptr;
    cursor.m_inUse = 0;
    cursor.m_sysReady = false;
}
