// engine/frame/FrameTip.cpp: tooltips. A frame's tooltip record describes the tip frame (proc,
// create parameter, placement); the frame system creates it as the root's popup with code -1
// while the mouse is over the owner, and destroys it when the mouse leaves. There is no show
// delay. Main event context thread.
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

constexpr uint32_t FRAME_TIP_CODE = 0xFFFFFFFFu;

struct CFrameTip {
    Frame* m_owner = nullptr;
    uint32_t m_tipStyles = 0;
    FFrameProc m_proc = nullptr;     // null: no tooltip
    void* m_createParam = nullptr;   // into m_copy when createBytes is non-zero
    uint32_t m_createBytes = 0;
    uint32_t m_placement = 12;
    uint32_t m_alignment = 3;
    Vector2 m_offset = {0.0f, 0.0f};
    std::vector<uint8_t> m_copy;
    std::vector<uint8_t> m_spare;   // the copy before the last, kept for its room
};

static FrameId FrameTipFrame() {
    return FrameGetChild(FRAME_ID_ROOT, FRAME_TIP_CODE);
}

static void FrameTipHide() {
    if (FrameId tip = FrameTipFrame())
        FrameDestroy(tip);
}

static void FrameTipShow(CFrameTip* tip) {
    ASSERT_TEXT(tip == FrameCtx().m_tipActive, "this == s_active");
    if (!tip || !tip->m_proc)
        return;
    FrameId tipId = FrameCreate(FRAME_ID_ROOT, tip->m_tipStyles | FRAME_STYLE_POPUP, FRAME_TIP_CODE,
                                tip->m_proc, tip->m_createParam, nullptr);
    ASSERT_TEXT(tipId, "frame");
    // The mouse passes through the tip to the frames under it.
    FrameMouseSetFlags(tipId, 0, ~0u);
    Vector2 size = FrameGetIdealSizeUnbounded(tipId);
    // Creating the tip runs its procs, which may have destroyed the owner and with it this record.
    if (FrameCtx().m_tipActive != tip)
        return;
    ASSERT_TEXT(tip->m_owner->m_tip, "m_tip");
    RectF owner = FrameGetFrameRect(tip->m_owner->m_id);
    uint32_t placement = tip->m_placement;
    float ax = placement & 0x2 ? owner.x0 : placement & 0x4 ? owner.x1 : (owner.x0 + owner.x1) / 2;
    float ay = placement & 0x1 ? owner.y0 : placement & 0x8 ? owner.y1 : (owner.y0 + owner.y1) / 2;
    uint32_t alignment = tip->m_alignment;
    Vector2 pos;
    pos.x = alignment & 0x2 ? ax : alignment & 0x4 ? ax - size.x : ax - size.x / 2;
    pos.y = alignment & 0x1 ? ay : alignment & 0x8 ? ay - size.y : ay - size.y / 2;
    pos.x += tip->m_offset.x;
    pos.y += tip->m_offset.y;
    // The corner was computed from the ideal size, so the tip takes that size with it.
    if (FrameIsValid(tipId))
        FrameSetRect(tipId, &pos, &size);
}

static void FrameTipRebuildIfActive(CFrameTip* tip) {
    if (FrameCtx().m_tipActive != tip)
        return;
    FrameTipHide();
    FrameTipShow(tip);
}

static void FrameSetTipOwner(CFrameTip* tip) {
    CFrameContext& ctx = FrameCtx();
    if (tip == ctx.m_tipActive)
        return;
    FrameTipHide();
    ctx.m_tipActive = tip;
    if (!tip)
        return;
    ASSERT_TEXT(FrameFind(tip->m_owner->m_id) == tip->m_owner, "CMsg::Validate(id)");
    FrameTipShow(tip);
}

void FrameTipSetOwnerFrame(Frame* frame) {
    CFrameContext& ctx = FrameCtx();
    CFrameTip* tip = frame ? frame->m_tip : nullptr;
    if (tip == ctx.m_tipActive)
        return;
    // The mouse moved onto the tip itself (or a frame inside it): the tip stays.
    FrameId tipId = FrameTipFrame();
    if (frame && tipId && FrameIsAncestor(tipId, frame->m_id))
        return;
    FrameSetTipOwner(tip);
}

static CFrameTip* FrameTipMake(Frame* frame) {
    if (!frame->m_tip) {
        frame->m_tip = new CFrameTip;
        frame->m_tip->m_owner = frame;
    }
    return frame->m_tip;
}

void FrameSetTip(FrameId frameId, uint32_t tipStyles, FFrameProc frameProc, void* createParam,
                 uint32_t createBytes) {
    if (!ASSERT_CHECK(frameId) || !ASSERT_CHECK(frameProc) ||
        !ASSERT_CHECK(!createBytes || createParam))
        return;
    CFrameTip* tip = FrameTipMake(FrameGet(frameId));
    tip->m_tipStyles = tipStyles;
    tip->m_proc = frameProc;
    tip->m_createBytes = createBytes;
    if (createBytes) {
        // The other buffer: the shown tip frame may still hold the old parameter's address until
        // the rebuild below replaces it. Both keep their room, so a tip whose text changes every
        // second takes nothing from the heap once its buffers are large enough.
        tip->m_spare.assign(static_cast<const uint8_t*>(createParam),
                            static_cast<const uint8_t*>(createParam) + createBytes);
        tip->m_copy.swap(tip->m_spare);
        tip->m_createParam = tip->m_copy.data();
    } else {
        tip->m_copy.clear();
        tip->m_createParam = createParam;
    }
    FrameTipRebuildIfActive(tip);
}

void FrameSetTipPlacement(FrameId frameId, uint32_t placement, uint32_t alignment,
                          const Vector2* offset) {
    ASSERT(offset);
    CFrameTip* tip = FrameTipMake(FrameGet(frameId));
    tip->m_placement = placement;
    tip->m_alignment = alignment;
    tip->m_offset = *offset;
    FrameTipRebuildIfActive(tip);
}

void FrameClearTip(FrameId frameId) {
    CFrameTip* tip = FrameGet(frameId)->m_tip;
    if (!tip)
        return;
    tip->m_tipStyles = 0;
    tip->m_proc = nullptr;
    tip->m_createParam = nullptr;
    tip->m_createBytes = 0;
    tip->m_copy.clear();
    // The frame stays the owner, so a new tooltip set while the mouse is still over it shows.
    if (FrameCtx().m_tipActive == tip)
        FrameTipHide();
}

bool FrameHasTip(FrameId frameId) {
    const CFrameTip* tip = FrameGet(frameId)->m_tip;
    return tip && tip->m_proc;
}

void FrameTipOnDestroy(Frame* frame) {
    CFrameTip* tip = frame->m_tip;
    if (!tip)
        return;
    CFrameContext& ctx = FrameCtx();
    if (ctx.m_tipActive == tip) {
        ctx.m_tipActive = nullptr;
        FrameTipHide();
    }
    frame->m_tip = nullptr;
    delete tip;
}
