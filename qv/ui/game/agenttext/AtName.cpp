// The name over an agent, with an optional description line under it, as the agent views ask for
// it. The avoidance pass places it; on its own it only fades with the camera's distance (unless
// the player turned fading off) and marks agents whose status carries bit 31.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/pref/Pref.h"
#include "qv/ui/game/agenttext/AtInt.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/camera/GmCamScreens.h"

namespace {

// Keeps one record per name frame and splits its work between two child text lines, found by code
// whenever they are needed. AtNameProc makes the record on the create message and passes it every
// message; Handle deals with the name's own and leaves the rest to HandleBase. Apply turns a tag
// into texts, depth and flags, both at creation and on each marker update. Those flags and the
// description's visibility then steer Measure, Layout and Draw, so they must be set before the
// frame is measured or drawn.
enum : uint32_t {
    NAME_CHILD_LINE = 0,
    NAME_CHILD_DESCRIPTION = 1,
    NAME_PREF_NO_FADE = 60,   // the flag preference that keeps names fully opaque
    NAME_WRAP = 400,          // names wrap within this width
    NAME_TEXT_EMPTY = 1,
};

// The marker right of a marked agent's name and the frame behind a name with a description.
constexpr const char16_t* NAME_MARKER_ART = u"265570";
constexpr const char16_t* NAME_FRAME_ART = u"265571";
constexpr uint32_t NAME_ART_DIMS[2] = {32, 32};

// Adds no fields: the agent, flags and frame live in CAtBase, and the two lines are reached
// through the frame's children.
class CAtName : public CAtAvoid {
public:
    using CAtAvoid::CAtAvoid;
    uint32_t Handle(const FrameMsgHdr* hdr, void* payload, void* out) override;

private:
    void Create(const AgentTagMsg& tag);
    void Apply(const AgentTagMsg& tag);
    void ApplyFadeChoice();
    void Fade();
    void Layout(const FrameMsgLayout& layout);
    void Measure(const FrameMsgIdealSize& query);
    void Draw(const FrameContentLayersParams& params);
    FrameId Line() const { return FrameGetChild(m_frame, NAME_CHILD_LINE); }
    FrameId Description() const { return FrameGetChild(m_frame, NAME_CHILD_DESCRIPTION); }
};

// An agent whose name the server has not told yet has an empty one.
void SetLine(FrameId line, const char16_t* text, uint32_t colour, uint32_t style,
             uint32_t effects) {
    // An empty text is replaced by an encoded one before it is sent, so the line gets a coded
    // string in either case.
    CtlTextMlSetCodedText(line, *text ? text : TextEncode(NAME_TEXT_EMPTY));
    // A colour whose top byte is zero means "leave the colour alone": 0x00FFFFFF is not sent,
    // 0xFFFFFFFF is.
    if (colour >> 24)
        FrameMsgSend(line, CTLTEXTML_MSG_SET_TEXT_COLOR, &colour, nullptr);
    FrameMsgSend(line, CTLTEXTML_MSG_SET_TEXT_EFFECTS, FrameMsgWord(effects), nullptr);
    FrameSetTextStyle(line, int32_t(style));
}

// Both lines must exist before Apply, which fills them through Line and Description, and m_agent
// must be set before ApplyFadeChoice, whose Fade asks for that agent's position.
void CAtName::Create(const AgentTagMsg& tag) {
    for (const uint32_t code : {NAME_CHILD_LINE, NAME_CHILD_DESCRIPTION}) {
        const FrameId line = FrameCreate(m_frame, 0x300, code, CtlTextMlProc, nullptr, nullptr);
        FrameMouseSetFlags(line, 0, uint32_t(-1));
    }
    m_agent = tag.agent;
    Apply(tag);
    // The sign test reads bit 31. This only gives the starting state; AV_MSG_STATUS keeps it
    // current afterwards.
    if (int32_t(AvGetScreens().AvCharGetFlags(m_agent)) < 0)
        m_flags |= AT_FLAG_MARKED;
    Hide();   // until the next avoidance pass places it
    ApplyFadeChoice();
    FrameMsgRegister(m_frame, AV_MSG_MARKER_UPDATE);
    FrameMsgRegister(m_frame, UI_MSG_PREF_FLAG);
}

// The texts, colours, styles, depth and the background and click flags of a create or update.
void CAtName::Apply(const AgentTagMsg& tag) {
    ASSERT_TEXT(tag.text, "msg.name");
    SetLine(Line(), tag.text, tag.colour, tag.extra, tag.highlighted | 0x10);
    const bool described = tag.secondText && *tag.secondText;
    if (described)
        SetLine(Description(), tag.secondText, tag.secondColour, tag.secondExtra, 0x10);
    // Visibility doubles as the record of whether there is a description. Measure, Layout and Draw
    // test it, so a hidden line takes no room even if it still holds an earlier text.
    FrameShow(Description(), described ? 1 : 0);
    FrameSetDepth(m_frame, tag.style);
    // Cleared first so that an update can take these away as well as grant them. AT_FLAG_MARKED is
    // left out because it comes from the agent's status, not from the tag.
    m_flags &= ~(AT_FLAG_BACKGROUND | AT_FLAG_DARK | AT_FLAG_CLICKABLE);
    // The value that sets the depth also chooses the background: -2 and above get the darker one,
    // -3 does not.
    if (tag.style >= -2)
        m_flags |= AT_FLAG_DARK;
    if (tag.full[0])
        m_flags |= AT_FLAG_BACKGROUND;
    if (tag.full[1])
        m_flags |= AT_FLAG_CLICKABLE;
}

// Runs at creation and whenever the preference changes. Turning fading off must also restore full
// opacity, or the name would stay at its last faded value; turning it on fades at once instead of
// waiting for the first tick.
void CAtName::ApplyFadeChoice() {
    if (PrefGetFlag(NAME_PREF_NO_FADE)) {
        FrameMsgUnregister(m_frame, FRAME_MSG_TICK);
        FrameSetOpacity(m_frame, 1.0f);
        return;
    }
    FrameMsgRegister(m_frame, FRAME_MSG_TICK);
    Fade();
}

// Opaque up to 1000 units from the camera, then linear in the squared distance down to 0.55 at
// 3000 units and beyond.
void CAtName::Fade() {
    Vector3 eye, target, at;
    float fov = 0;
    GmCamGetScreens().GmCamGetView(&eye, &target, &fov);
    AvGetScreens().AvGetPosition(&at, m_agent);
    const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    // The constants are 1000 squared and the span from there to 3000 squared. At 2000 units, t is
    // (4000000 - 1000000) / 8000000 = 0.375, which gives an opacity of 0.625 * 0.45 + 0.55, about
    // 0.83.
    const float t = std::clamp((squared - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
    FrameSetOpacity(m_frame, (1 - t) * 0.45f + 0.55f);
}

// Must agree with Measure. With y up, the name goes to the top and the description fills what is
// left from the bottom. For a 100 by 20 name over a 150 by 30 description the frame is 152 by 56:
// the name starts at y 35, the description covers 1 to 31, and 4 units stay between them.
void CAtName::Layout(const FrameMsgLayout& layout) {
    const float w = layout.clientW, h = layout.clientH;
    // Measure added 2 to the width, so taking it off offers the name the same width again and it
    // wraps the same way.
    const Vector2 room = {std::min(w - 2, float(NAME_WRAP)), h - 1};
    const Vector2 name = FrameGetIdealSize(Line(), &room);
    const Vector2 namePos = {1, h - name.y - 1};
    FrameSetRect(Line(), &namePos, &name);
    if (FrameIsShown(Description())) {
        const Vector2 pos = {1, 1}, size = {w - 2, h - name.y - 6};
        FrameSetRect(Description(), &pos, &size);
    }
}

void CAtName::Measure(const FrameMsgIdealSize& query) {
    const FrameId line = Line(), description = Description();
    // Both lines are needed to measure. The codes of the children that do exist are logged before
    // the assert, and query.size is not written on this path.
    if (!line || !description) {
        LogMsg(2, "AtName with no name or desc; child codes:");
        for (FrameId child = FrameGetRelative(m_frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frame, FRAME_REL_CHILD_NEXT, child))
            LogMsg(2, "%u", FrameGetChildCode(child));
        ASSERT_TEXT(false, "AtName with no name or desc");
        return;
    }
    const Vector2 room = {std::min(query.availW, float(NAME_WRAP)), query.availH};
    const Vector2 name = FrameGetIdealSize(line, &room);
    Vector2 below = {0, 0};
    if (FrameIsShown(description))
        below = FrameGetIdealSize(description, &room);
    *query.size = {std::max(name.x, below.x) + 2, name.y + below.y + (below.y ? 5 : 0) + 1};
}

void CAtName::Draw(const FrameContentLayersParams& params) {
    const RectF& r = params.clientRect;
    if ((m_flags & AT_FLAG_MARKED) && (params.layers & 0x20)) {
        // A square 10 units larger than the client height, starting 2 units inside the right edge:
        // a height of 21 gives 31 by 31. It reaches outside the client rectangle and so adds
        // nothing to the measured size.
        const RectF marker = {r.x1 - 2, r.y0 - 3, r.x1 + 8 + (r.y1 - r.y0), r.y1 + 7};
        const uint32_t pos[2] = {0, 0};
        FrameContentAddArt(m_frame, &marker, NAME_MARKER_ART, NAME_ART_DIMS, pos, NAME_ART_DIMS, 0,
                           0, 5, nullptr);
    }
    if ((m_flags & AT_FLAG_BACKGROUND) && FrameIsShown(Description()) && (params.layers & 1)) {
        const RectF frame = {r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9};
        FrameContentAddArtFrame(m_frame, &frame, NAME_FRAME_ART, NAME_ART_DIMS, 0, 0, 0, nullptr);
    }
}

uint32_t CAtName::Handle(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            Create(**static_cast<const AgentTagMsg**>(payload));
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            Draw(*params);
            // Holds even when AT_FLAG_BACKGROUND is off: Draw then adds no frame and the base is
            // still skipped.
            if (FrameIsShown(Description()))
                return 0;   // the framed background replaces the plain one
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            // The lines may go only together with the name itself, since later messages look them
            // up by code.
            if (static_cast<const FrameNotify*>(payload)->notifyId == FRAME_NOTIFY_DESTROYING)
                ASSERT_TEXT(FrameIsDestroying(hdr->frameId), "FrameIsDestroying(hdr.frameId)");
            break;
        case FRAME_MSG_LAYOUT:
            Layout(*static_cast<const FrameMsgLayout*>(payload));
            return 0;
        case FRAME_MSG_IDEAL_SIZE:
            Measure(*static_cast<const FrameMsgIdealSize*>(payload));
            return 0;
        case FRAME_MSG_TICK:
            Fade();
            return 0;
        case AV_MSG_STATUS: {
            const AvMsgStatus* status = FrameBroadcastRead<AV_MSG_STATUS>(payload);
            ASSERT_TEXT(status->agent == m_agent, "msg.agentId == m_agent");
            // Only the marker bit changes, so just layer 0x20, where Draw puts the marker, is
            // rebuilt.
            m_flags =
                int32_t(status->status) < 0 ? m_flags | AT_FLAG_MARKED : m_flags & ~AT_FLAG_MARKED;
            FrameContentInvalidateLayers(m_frame, 0x20);
            return 0;
        }
        case AV_MSG_MARKER_UPDATE:
            Apply(*FrameBroadcastRead<AV_MSG_MARKER_UPDATE>(payload));
            // Layer 1 holds the background that Apply may have switched. The marker's layer is
            // added when there is a marker, because its place follows the client rectangle, which
            // a new text can resize.
            FrameContentInvalidateLayers(m_frame, (m_flags & AT_FLAG_MARKED) ? 0x21 : 1);
            return 0;
        case UI_MSG_PREF_FLAG:
            if (FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload)->pref == NAME_PREF_NO_FADE)
                ApplyFadeChoice();
            return 0;
        default:
            break;
    }
    return HandleBase(hdr, payload, out);
}

}   // namespace

uint32_t AtNameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtClassProc<CAtName>(hdr, payload, out);
}
