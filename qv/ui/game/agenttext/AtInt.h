// qv/ui/game/agenttext/AtInt.h: what the kinds of agent text share: the base record every text
// frame keeps in its class slot, the avoiding texts that the per-frame pass stacks, the floating
// texts that push each other sideways as they appear, and the module's resources. Game view
// thread only; a text's record lives from its frame's creation to its destruction.
#pragma once
#include <cstdint>

#include "base/rtl/Hash.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"
#include "base/rtl/Handle.h"
#include "engine/frame/Frame.h"

enum : uint32_t {
    AT_FLAG_BACKGROUND = 0x1,
    AT_FLAG_DARK = 0x2,   // the darker of the two backgrounds
    AT_FLAG_HIDDEN = 0x4,
    AT_FLAG_TRUNCATE = 0x8,
    AT_FLAG_CLICKABLE = 0x10,
    AT_FLAG_ANCHOR_HEAD = 0x20,    // anchored 12 units over the head
    AT_FLAG_ANCHOR_CHEST = 0x40,   // anchored at three quarters of the height, + 12
    AT_FLAG_MARKED = 0x80,         // names: status bit 31 (a marker); balloons: a set display time
};

// The base of every agent text: where its agent stands on the screen and where the text goes.
// Positions, rectangles, offsets and anchors are in the game view's units, y up.
class CAtBase {
public:
    explicit CAtBase(FrameId frame) : m_frame(frame) {}
    CAtBase(const CAtBase&) = delete;
    CAtBase& operator=(const CAtBase&) = delete;
    virtual ~CAtBase() = default;

    // Projects the agent and places the text by its measured size (names, labels, balloons and
    // floating texts; the models measure themselves).
    virtual void UpdatePosition();
    // The kind's own messages; what it does not handle goes to HandleBase.
    virtual uint32_t Handle(const FrameMsgHdr* hdr, void* payload, void* out) {
        return HandleBase(hdr, payload, out);
    }

    // The agent's point on the screen as the anchor: false (and hidden) when the agent has no
    // view or stands off the screen.
    bool Project();
    // The rectangle of `size` centred on the anchor and the offset, kept inside the view's width,
    // and its lower-left corner as the position.
    void PlaceRect(Vector2 size);
    void Hide();
    void Show();
    void SetPosition();
    // Background, hit test, clicks and hovers, shared by all kinds.
    uint32_t HandleBase(const FrameMsgHdr* hdr, void* payload, void* out);

    uint32_t m_agent = 0;
    Vector2 m_position = {};
    RectF m_rect = {};
    Vector2 m_anchor = {};
    uint32_t m_flags = 0;
    FrameId m_frame;
    Vector2 m_offset = {};
    float m_scale = 1.0f;
    uint32_t m_kind = 2;
    int32_t m_value = 0;
    Vector2 m_size = {};   // the frame's own measured size, set with the position
};

// Names, party labels and balloons: registered on creation, stacked every frame by AtAvoidUpdate.
class CAtAvoid : public CAtBase, public THashKeyVal<FrameId> {
public:
    explicit CAtAvoid(FrameId frame);
    ~CAtAvoid() override;

    THashLink m_registryLink;
    TLink m_sortedLink;
};

// Floating texts and models: pushed sideways from those already shown when they join.
class CAtFloating : public CAtBase {
public:
    using CAtBase::CAtBase;
    // Joins the float list, first moving sideways off every floating text it overlaps; `gap` is
    // added beyond the last shift.
    void FloatJoin(float gap);

    uint32_t m_colour = 0;
    uint32_t m_row = 0;
    TLink m_floatLink;
};

// The frame procedure's life of a kind's record: made on creation, handed every message, freed on
// destruction.
template <typename T>
uint32_t AtClassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERT_TEXT(hdr->param && !*hdr->param, "!*hdr.param");
        *hdr->param = new T(hdr->frameId);
    }
    if (!hdr->param || !*hdr->param)
        return FrameMsgCallBase(hdr, payload, out);
    auto* text = static_cast<CAtBase*>(*hdr->param);
    const uint32_t result = text->Handle(hdr, payload, out);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete text;
        *hdr->param = nullptr;
    }
    return result;
}

// The number of avoiding texts alive.
int32_t AtAvoidCount();
// The party labels' group icon, image 0 (borrowed; null when the art could not be had).
HHandle AtPartyIcons();
