// The label an outpost shows over each group's leader: a player alone by his name in white, a
// group by its size in cyan beside the group icon. The game view decides who gets one (and never
// the local player); the avoidance pass places it.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/ui/game/GmAgentName.h"
#include "qv/ui/game/agenttext/AtInt.h"
#include "qv/ui/game/agenttext/AtWnd.h"

namespace {

// Builds a label from one text child and, for groups, an icon child, then sizes and places them by
// asking which children exist. AtPartyProc makes the record on the create message and hands it
// every message; Create uses the tag once and does not keep it. Measure and Layout repeat the same
// spacing and must change together. Handle has no update case, so a label keeps the size or name
// it was created with.
enum : uint32_t {
    PARTY_CHILD_COUNT = 4,
    PARTY_CHILD_NAME = 5,
    PARTY_CHILD_ICON = 6,
    PARTY_TEXT_COUNT = 4,   // number 1: the group's size
};

constexpr float PARTY_ICON = 16;   // the icon's side

// The game view's create parameter.
struct AtPartyTag {
    uint32_t player;
    uint32_t members;
    uint32_t colour;
};

// Stores nothing beyond its bases; whether it shows a player or a group is told by its children
// alone.
class CAtParty : public CAtAvoid {
public:
    using CAtAvoid::CAtAvoid;
    uint32_t Handle(const FrameMsgHdr* hdr, void* payload, void* out) override;

private:
    void Create(const AtPartyTag& tag);
    // Create makes just one of the two text children, so the name is tried first and the count is
    // the fallback. The callers still allow for neither being there.
    FrameId Label() const {
        const FrameId name = FrameGetChild(m_frame, PARTY_CHILD_NAME);
        return name ? name : FrameGetChild(m_frame, PARTY_CHILD_COUNT);
    }
    void Layout(const FrameMsgLayout& layout);
    void Measure(const FrameMsgIdealSize& query);
};

// The tag names a player, while placing works by agent, so the agent is looked up here, once.
void CAtParty::Create(const AtPartyTag& tag) {
    m_agent = CharCliGetScreens().CharCliPlayerGetAgent(tag.player);
    uint32_t colour = tag.colour;
    // A count of 0 or 1 takes the name branch; 2 is the smallest group shown by number.
    if (tag.members < 2) {
        // Named as a character, with its name line: the label's whole point is the name.
        const FrameId name = FrameCreate(m_frame, 0x300 | GM_AGENT_NAME_STYLE_CHARACTER,
                                         PARTY_CHILD_NAME, GmAgentNameProc, nullptr, nullptr);
        FrameMsgSend(name, GM_AGENT_NAME_MSG_SET_PLAYER, FrameMsgWord(tag.player), nullptr);
        FrameMsgSend(name, GM_AGENT_NAME_MSG_SET_COLOR, &colour, nullptr);
        FrameMsgSend(name, GM_AGENT_NAME_MSG_SET_EFFECTS, FrameMsgWord(0x10), nullptr);
    } else {
        CtlImageListImage icon = {AtPartyIcons(), 0};
        // Without the art the child is still created, with a null parameter, so Measure and Layout
        // keep the icon's space and the label's size does not depend on the art.
        FrameCreate(m_frame, 0, PARTY_CHILD_ICON, CtlImageListProc,
                    icon.imageList ? &icon : nullptr, nullptr);
        const FrameId count =
            FrameCreate(m_frame, 0xa4000, PARTY_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
        FrameMsgSend(count, CTLTEXT_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(
                         TextEncodeParams(PARTY_TEXT_COUNT, TEXT_PARAM_NUM_FIRST, tag.members, 0)),
                     nullptr);
        FrameMsgSend(count, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
        FrameMsgSend(count, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
    }
    FrameSetTextStyle(m_frame, 0);
    // Stays hidden until a placing pass shows it, as it has no position yet.
    Hide();
    m_flags |= AT_FLAG_BACKGROUND | AT_FLAG_ANCHOR_HEAD | AT_FLAG_CLICKABLE;
}

// For a 12 by 14 count in a frame 20 high, the label sits at (2, 3) and ends at x 14; the icon
// starts at 15, one unit further, and at y 2.
void CAtParty::Layout(const FrameMsgLayout& layout) {
    float x = 2;
    if (const FrameId label = Label()) {
        const Vector2 size = FrameGetIdealSizeUnbounded(label);
        const Vector2 pos = {2, (layout.clientH - size.y) / 2};
        FrameSetRect(label, &pos, &size);
        x = size.x + 3;
    }
    if (const FrameId icon = FrameGetChild(m_frame, PARTY_CHILD_ICON)) {
        const Vector2 pos = {x, (layout.clientH - PARTY_ICON) / 2}, size = {PARTY_ICON, PARTY_ICON};
        FrameSetRect(icon, &pos, &size);
    }
}

// Adds the icon's width and a 1-unit gap, then 2 units of margin on each side. A 12 by 14 count
// with the icon becomes 29 by 16, then 33 by 20; an 80 by 14 name alone becomes 84 by 18.
void CAtParty::Measure(const FrameMsgIdealSize& query) {
    const FrameId label = Label();
    Vector2 size = label ? FrameGetIdealSizeUnbounded(label) : Vector2{0, 0};
    if (FrameGetChild(m_frame, PARTY_CHILD_ICON))
        size = {size.x + PARTY_ICON + 1, std::max(size.y, PARTY_ICON)};
    *query.size = {size.x + 4, size.y + 4};
}

uint32_t CAtParty::Handle(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // The payload points to the create parameter's pointer, hence the double dereference.
            Create(**static_cast<const AtPartyTag**>(payload));
            return 0;
        case FRAME_MSG_LAYOUT:
            Layout(*static_cast<const FrameMsgLayout*>(payload));
            return 0;
        case FRAME_MSG_IDEAL_SIZE:
            Measure(*static_cast<const FrameMsgIdealSize*>(payload));
            return 0;
        default:
            return HandleBase(hdr, payload, out);
    }
}

}   // namespace

uint32_t AtPartyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtClassProc<CAtParty>(hdr, payload, out);
}
