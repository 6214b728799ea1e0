// The base of the texts over agents: projecting the agent, placing the text, the shared
// background, clicks and hovers; the module's resources; and the two ways texts keep out of each
// other's way.
//
// 1. Names, party labels and balloons (CAtAvoid) are placed once a frame, by AtAvoidUpdate, in
//    order of their vertical centres: a text that overlaps one lower on the screen moves up onto
//    its top, so texts only ever move up and the result depends on this frame's rectangles alone.
// 2. Two sorted lists take turns: this frame's pass links every shown text into the other list,
//    which takes it out of last frame's, so the list a pass starts with is always empty.
// 3. Floating texts and models (CAtFloating) place themselves; each new one moves sideways off the
//    ones already floating, to the right and left by turns (FloatJoin).
#include "qv/ui/game/agenttext/AtInt.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameImgList.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "qv/agentview/AvScreens.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

using CAvoidRegistry = THashTable<CAtAvoid, THashKeyVal<FrameId>>;

struct CAtModule {
    HGrMaterial background[2] = {};   // light and dark
    bool ready = false;               // between AtInitialize and AtDestroy
    bool registryReady = false;
    CAvoidRegistry registry;   // every avoiding text, in creation order
    TList<CAtAvoid> sorted[2];
    TList<CAtAvoid>* current = &sorted[0];
    TList<CAtFloating> floats;
    bool floatLeft = false;   // the side the next floating text moves to
    int32_t avoidCount = 0;
    HFrameImageList partyIcons = nullptr;
};

constexpr const char16_t* AT_PARTY_ICON_ART = u"265572";   // the group icon, 16 x 16

CAtModule s_at;   // the game view's thread only

bool Overlap(const RectF& a, const RectF& b) {
    return std::fmax(a.x0, b.x0) < std::fmin(a.x1, b.x1) &&
           std::fmax(a.y0, b.y0) < std::fmin(a.y1, b.y1);
}

float CentreY(const RectF& rect) {
    return rect.y0 + (rect.y1 - rect.y0) / 2;
}

}   // namespace

// ---- Base ----

bool CAtBase::Project() {
    AvScreens& views = AvGetScreens();
    if (!views.AvValidate(m_agent)) {
        Hide();
        return false;
    }
    Vector3 point;
    views.AvGetPosition(&point, m_agent);
    const float height = views.AvGetHeight(m_agent);
    // The world's vertical axis grows downward.
    if (m_flags & AT_FLAG_ANCHOR_HEAD)
        point.z -= height + 12;
    else if (m_flags & AT_FLAG_ANCHOR_CHEST)
        point.z -= 0.75f * height + 12;
    else
        point.z += 2;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &point);
    const float w = point.z;   // the projection leaves w in the third place
    const Vector2 ndc = {point.x / w, point.y / w};
    if (!(w > 0.0f) || !(std::fabs(ndc.x) <= 1.0f) || !(std::fabs(ndc.y) <= 1.0f)) {
        if (!(m_flags & AT_FLAG_HIDDEN))
            Hide();
        return false;
    }
    if (m_flags & AT_FLAG_HIDDEN)
        Show();
    m_anchor = FrameConvertFromNdc(FrameGetParent(m_frame), &ndc);
    return true;
}

void CAtBase::PlaceRect(Vector2 size) {
    m_rect = {m_offset.x + m_anchor.x - size.x / 2, m_offset.y + m_anchor.y - size.y / 2,
              m_offset.x + m_anchor.x + size.x / 2, m_offset.y + m_anchor.y + size.y / 2};
    Vector2 view;
    FrameGetPosSize(m_frame, nullptr, nullptr, &view, nullptr);
    float shift = 0.0f;
    if (m_rect.x1 > view.x - 1)
        shift = view.x - 1 - m_rect.x1;
    else if (m_rect.x0 < 1)
        shift = 1 - m_rect.x0;
    m_rect.x0 += shift;
    m_rect.x1 += shift;
    m_position = {m_rect.x0, m_rect.y0};
}

void CAtBase::UpdatePosition() {
    if (!Project())
        return;
    // The first line (child 0) sits centred on the anchor, the rest of the frame below it.
    const FrameId line = FrameGetChild(m_frame, 0);
    m_size = FrameGetIdealSizeUnbounded(m_frame);
    const Vector2 measured = line ? FrameGetIdealSizeUnbounded(line) : m_size;
    PlaceRect({measured.x + 3, measured.y + 3});
    if (line)
        m_position.y -= m_size.y - measured.y;
}

void CAtBase::Hide() {
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frame, 0);
}

void CAtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frame, 1);
}

void CAtBase::SetPosition() {
    FrameSetRect(m_frame, &m_position, &m_size);
}

uint32_t CAtBase::HandleBase(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if ((m_flags & AT_FLAG_BACKGROUND) && (params->layers & 1)) {
                const HGrMaterial material = s_at.background[(m_flags & AT_FLAG_DARK) ? 1 : 0];
                const Vector2 dims = {1, 1}, pos = {0, 0};
                if (material)
                    FrameContentAddMaterial(m_frame, &params->clientRect, material, &dims, &pos, 0,
                                            nullptr);
            }
            break;
        }
        case FRAME_MSG_CLIENT_HIT: {
            const auto* hit = static_cast<const FrameMsgHitTest*>(payload);
            if (!(m_flags & AT_FLAG_CLICKABLE)) {
                *hit->result = 0;
                return 0;
            }
            // Under a shown description only the name line takes the mouse.
            const FrameId description = FrameGetChild(m_frame, 1);
            const FrameId name = FrameGetChild(m_frame, 0);
            if (!description || !name || !FrameIsShown(description)) {
                *hit->result = 1;
                return 0;
            }
            const Vector2 line = FrameGetIdealSizeUnbounded(name);
            *hit->result = hit->y > hit->h - (line.y + 10) && hit->x < line.x + 10 ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if ((m_flags & AT_FLAG_CLICKABLE) && AvGetScreens().AvValidate(m_agent)) {
                UiMsgGameSelect select = {UiMsgGameSelect::FLAG_DUE_TO_CLICK, m_agent};
                if (mouse->doubleClick)
                    select.flags |= UiMsgGameSelect::FLAG_DBL_CLICK;
                FrameBroadcastSend<GM_MSG_SELECT_AGENT>(select);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
            if ((m_flags & AT_FLAG_CLICKABLE) && AvGetScreens().AvValidate(m_agent))
                FrameBroadcastSend<GM_MSG_HOVER_NAME>(FrameMsgValue(payload) ? m_agent : 0);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- Avoiding texts ----

CAtAvoid::CAtAvoid(FrameId frame) : CAtBase(frame), THashKeyVal<FrameId>(frame) {
    ASSERT(s_at.registryReady);   // the game view initialises the texts before it makes any
    s_at.registry.Add(this);
    ++s_at.avoidCount;
}

CAtAvoid::~CAtAvoid() {
    s_at.registry.Unlink(this);
    m_sortedLink.Unlink();
    --s_at.avoidCount;
    ASSERT(s_at.avoidCount >= 0);
}

int32_t AtAvoidCount() {
    return s_at.avoidCount;
}

void AtAvoidUpdate() {
    s_at.current = s_at.current == &s_at.sorted[0] ? &s_at.sorted[1] : &s_at.sorted[0];
    TList<CAtAvoid>& sorted = *s_at.current;
    ASSERT_TEXT(!sorted.Head(), "!s_sortedList->Head()");

    for (CAtAvoid* text = s_at.registry.Head(); text; text = s_at.registry.Next(text)) {
        text->UpdatePosition();
        if (text->m_flags & AT_FLAG_HIDDEN) {
            text->m_sortedLink.Unlink();
            continue;
        }
        // Equal centres keep creation order.
        const float centre = CentreY(text->m_rect);
        CAtAvoid* above = sorted.Head();
        while (above && !(CentreY(above->m_rect) > centre))
            above = sorted.Next(above);
        sorted.Link(text, LIST_LINK_BEFORE, above);
    }

    for (CAtAvoid* text = sorted.Head(); text; text = sorted.Next(text)) {
        // Each overlap lifts the text onto the top of the one below; then every lower text is
        // checked again, nearest first.
        for (CAtAvoid* lower = sorted.Prev(text); lower;) {
            if (!Overlap(lower->m_rect, text->m_rect)) {
                lower = sorted.Prev(lower);
                continue;
            }
            // Set, not added: the text's bottom lands exactly on the top, so the two no
            // longer overlap whatever the rounding.
            const float lift = lower->m_rect.y1 - text->m_rect.y0;
            text->m_rect.y0 = lower->m_rect.y1;
            text->m_rect.y1 += lift;
            text->m_position.y += lift;
            lower = sorted.Prev(text);
        }
        text->SetPosition();
    }
}

// ---- Floating texts ----

void CAtFloating::FloatJoin(float gap) {
    s_at.floatLeft = !s_at.floatLeft;
    const float side = s_at.floatLeft ? -1.0f : 1.0f;
    bool shifted = false;
    for (CAtFloating* other = s_at.floats.Head(); other;) {
        if (!Overlap(other->m_rect, m_rect)) {
            other = s_at.floats.Next(other);
            continue;
        }
        const float d = side * (m_rect.x1 - other->m_rect.x0);
        m_rect.x0 += d;
        m_rect.x1 += d;
        m_offset.x += d;
        shifted = true;
        other = s_at.floats.Head();
    }
    if (shifted)
        m_offset.x += side * gap;
    s_at.floats.LinkTail(this);
}

// ---- Module ----

void AtInitialize() {
    ASSERT(!s_at.ready);
    s_at.ready = true;
    const uint32_t colours[2] = {0x40000000, 0x80000000};
    for (uint32_t i = 0; i < 2; ++i)
        s_at.background[i] = GrMaterialCreateSolidEx(&colours[i], 0x3e0, 0);
    if (!s_at.registryReady) {
        ASSERT(s_at.avoidCount == 0);
        s_at.registry.Init(HASH_LINK_OFFSET(CAtAvoid, m_registryLink), 8);
        for (TList<CAtAvoid>& list : s_at.sorted)
            list.SetLinkOffset(LIST_LINK_OFFSET(CAtAvoid, m_sortedLink));
        s_at.floats.SetLinkOffset(LIST_LINK_OFFSET(CAtFloating, m_floatLink));
        s_at.registryReady = true;
    }
    s_at.floatLeft = false;
    const uint32_t iconDims[2] = {16, 16};
    s_at.partyIcons = FrameImgListCreate(2, 7, 0, iconDims, iconDims, AT_PARTY_ICON_ART, 1);
}

HHandle AtPartyIcons() {
    return s_at.partyIcons;
}

void AtDestroy() {
    ASSERT(s_at.ready);
    s_at.ready = false;
    for (HGrMaterial& material : s_at.background)
        HandleReleaseAndClear(&material);
    HandleReleaseAndClear(&s_at.partyIcons);
    // The texts die with the game view's children; any left over go now, frames and all.
    while (CAtAvoid* text = s_at.registry.Head()) {
        FrameDestroy(text->m_frame);
        ASSERT(s_at.registry.Head() != text);
    }
}
