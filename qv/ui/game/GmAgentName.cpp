// The agent name label: the profession-and-level line on the left, the name after it, both kept
// current from the agent views' broadcasts unless the owner froze them.
#include "qv/ui/game/GmAgentName.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Draws one label from two markup text child lines: the professions and level at the left, the
// name in the width that remains. GmAgentNameProc receives the messages and hands them to the
// CGmAgentName instance, which remembers an agent, a player and a frozen flag. Setting an agent or
// player clears both lines and refills them, and later broadcasts refill them when their agent
// matches. The frozen flag stops only these refills; texts that the owner sends are written
// straight to the lines. A line may not exist, so its users look it up by child code and test the
// result first.
enum : uint32_t {
    LABEL_CHILD_NAME = 0,
    LABEL_CHILD_PROFESSIONS = 1,
    LABEL_AGENT_CHARACTER = 219,   // the agent views' kind of a character
    LABEL_TEXT_EMPTY = 1,
    LABEL_TEXT_LEVEL = 705,         // level 1
    LABEL_TEXT_PROFESSION = 825,    // profession 10, optional level 1
    LABEL_TEXT_PROFESSIONS = 826,   // professions 10 and 11, optional level 1
};

// A profession the tables do not know (from a server) counts as none.
uint32_t KnownProfession(uint32_t profession) {
    // Bounding the number here keeps the abbreviation lookup in GmAgentProfessionText within 0 to
    // CHAR_PROFESSIONS - 1.
    return profession < CHAR_PROFESSIONS ? profession : 0;
}

class CGmAgentName : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frame = ThisFrame();
        const bool named = !FrameTestStyles(frame, GM_AGENT_NAME_STYLE_NO_NAME);
        for (const uint32_t code : {LABEL_CHILD_PROFESSIONS, LABEL_CHILD_NAME}) {
            // Without a name line the child lookup for this code yields 0, which the other methods
            // take as nothing to write, measure or place.
            if (code == LABEL_CHILD_NAME && !named)
                continue;
            const FrameId line = FrameCreate(frame, 0x2300, code, CtlTextMlProc, nullptr, nullptr);
            FrameMsgSend(line, CTLTEXTML_MSG_SET_TEXT_EFFECTS, FrameMsgWord(16), nullptr);
            FrameMouseSetFlags(line, 0, uint32_t(-1));
        }
        if (FrameTestStyles(frame, GM_AGENT_NAME_STYLE_DIM))
            FrameSetOpacity(frame, 0.5f);
        for (const uint32_t msg : {AV_MSG_VIEW_CREATED, AV_MSG_LEVEL, AV_MSG_PROFESSIONS})
            FrameMsgRegister(frame, msg);
        // The name broadcast matters only to RefreshName, which has nothing to fill when the label
        // was created without a name line.
        if (named)
            FrameMsgRegister(frame, UI_MSG_AGENT_NAME);
        FrameMouseSetFlags(frame, 0, uint32_t(-1));
    }
    void OnResize(FrameMsgLayout* layout) override {
        // Both vertical edges move by -1, so the lines shift by one unit and keep the full client
        // height.
        RectF margins = {0, -1, layout->clientW, layout->clientH - 1};
        if (const FrameId professions = Shown(LABEL_CHILD_PROFESSIONS)) {
            FrameMarginsPlace(professions, 0x86, &margins, nullptr);
            // The gap of 6 must equal the one added in OnGetContentSize; otherwise the name gets a
            // different width from the one measured for it.
            FrameMarginsShrink(6, FRAME_MARGINS_LEFT, &margins);
        }
        if (const FrameId name = Shown(LABEL_CHILD_NAME))
            FrameMarginsPlace(name, 0x86, &margins, nullptr);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // The lines are measured in the order in which OnResize places them, the name only against
        // the width left over. With 200 available, professions of 40 by 12 and a name of 80 by 14,
        // the size becomes 46 by 12, the room 154 wide, and the result 126 by 14.
        Vector2 room = {query->availW, query->availH}, size = {0, 0};
        if (const FrameId professions = Shown(LABEL_CHILD_PROFESSIONS)) {
            const Vector2 line = FrameGetIdealSize(professions, &room);
            size = {line.x + 6, line.y};
            // The clamp keeps the name from being measured against a negative width when the
            // professions and the gap already use up the room.
            room.x = std::max(room.x - size.x, 0.0f);
        }
        if (const FrameId name = Shown(LABEL_CHILD_NAME)) {
            const Vector2 line = FrameGetIdealSize(name, &room);
            size = {size.x + line.x, std::max(size.y, line.y)};
        }
        *query->size = size;
    }

    // Forgets the subject and also lifts a freeze. The lines are emptied directly because the
    // refresh methods keep an old name when they find no new one.
    void Reset() {
        m_agent = m_player = 0;
        m_frozen = false;
        for (const uint32_t code : {LABEL_CHILD_NAME, LABEL_CHILD_PROFESSIONS})
            if (const FrameId line = FrameGetChild(ThisFrame(), code))
                CtlTextMlSetCodedText(line, TextEncode(LABEL_TEXT_EMPTY));
    }
    // Starting from Reset means that a name, professions or freeze given by the owner must be sent
    // again after this call. With both ids 0 the label simply stays empty.
    void SetAgent(uint32_t agent, uint32_t player) {
        Reset();
        if (!agent && !player)
            return;
        m_agent = agent;
        m_player = player;
        Refresh();
    }
    // Reaches hidden lines too, since it looks the children up without asking whether they are
    // shown, so a line shown later already has the colour or effects.
    void SendBoth(uint32_t msgId, void* payload) {
        for (const uint32_t code : {LABEL_CHILD_NAME, LABEL_CHILD_PROFESSIONS})
            if (const FrameId line = FrameGetChild(ThisFrame(), code))
                FrameMsgSend(line, msgId, payload, nullptr);
    }
    // Broadcasts that arrive during a freeze are dropped, not queued, so going live has to read
    // both texts afresh.
    void SetLive(bool live) {
        m_frozen = !live;
        if (live)
            Refresh();
    }
    // The tests run from cheapest to dearest: a player is a character by definition, the style
    // decides without a view, and only then is the agent's type looked up.
    bool IsCharacter() const {
        return m_player || FrameTestStyles(ThisFrame(), GM_AGENT_NAME_STYLE_CHARACTER) ||
               AvGetScreens().AvGetType(m_agent) == LABEL_AGENT_CHARACTER;
    }
    // Gadgets and ground items keep the name line their owner gave them.
    void RefreshName() {
        const FrameId line = FrameGetChild(ThisFrame(), LABEL_CHILD_NAME);
        if (m_frozen || !line || (!m_agent && !m_player))
            return;
        CharCliScreens& client = CharCliGetScreens();
        const char16_t* name = nullptr;   // coded, as the client keeps names
        // A player id takes precedence over the agent, so the name can be shown even when the
        // player has no agent and m_agent is 0.
        if (m_player)
            name = client.CharCliPlayerGetName(m_player);
        else if (IsCharacter())
            name = client.CharCliAgentGetName(m_agent);
        // A missing or empty name leaves the line as it is, which is also what preserves the text
        // the owner gave to a gadget or item.
        if (name && *name)
            CtlTextMlSetCodedText(line, name);
    }
    // Unlike RefreshName, this writes the empty text when there is no agent or it is no character,
    // so a live refresh wipes professions that the owner set by hand.
    void RefreshProfessions() {
        const FrameId line = FrameGetChild(ThisFrame(), LABEL_CHILD_PROFESSIONS);
        if (m_frozen || !line)
            return;
        const bool level = !FrameTestStyles(ThisFrame(), GM_AGENT_NAME_STYLE_NO_LEVEL);
        CtlTextMlSetCodedText(line, m_agent && IsCharacter()
                                        ? GmAgentProfessionTextById(m_agent, level)
                                        : TextEncode(LABEL_TEXT_EMPTY));
    }
    void Refresh() {
        RefreshName();
        RefreshProfessions();
    }
    // Gives 0 for a hidden line as well as a missing one, so layout and measuring leave no space
    // for either.
    FrameId Shown(uint32_t code) const {
        const FrameId line = FrameGetChild(ThisFrame(), code);
        return line && FrameIsShown(line) ? line : 0;
    }

    uint32_t m_agent = 0;
    uint32_t m_player = 0;
    bool m_frozen = false;
};

}   // namespace

// Chooses the text form by what is known. Professions 1 and 2 give the two-profession form, 1 and
// 0 the single one, 0 and 0 with level 20 the level alone, and 0 and 0 with -1 the empty text.
// Only -1 suppresses the level; 0 would be printed.
const char16_t* GmAgentProfessionText(uint32_t primary, uint32_t secondary, int32_t level) {
    primary = KnownProfession(primary);
    secondary = KnownProfession(secondary);
    // A code of 0 takes the place of the 0 that closes the parameter list, so with level -1 the
    // list ends before the level.
    const uint32_t levelCode = level == -1 ? 0u : uint32_t(TEXT_PARAM_NUM_FIRST);
    if (secondary) {
        return TextEncodeParams(
            LABEL_TEXT_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
            TextEncode(ConstCharGetProfessionAbbrevTextId(primary)), TEXT_PARAM_CODED_FIRST + 1,
            TextEncode(ConstCharGetProfessionAbbrevTextId(secondary)), levelCode, level, 0);
    }
    if (primary)
        return TextEncodeParams(LABEL_TEXT_PROFESSION, TEXT_PARAM_CODED_FIRST,
                                TextEncode(ConstCharGetProfessionAbbrevTextId(primary)), levelCode,
                                level, 0);
    if (level == -1)
        return TextEncode(LABEL_TEXT_EMPTY);
    return TextEncodeParams(LABEL_TEXT_LEVEL, TEXT_PARAM_NUM_FIRST, level, 0);
}

const char16_t* GmAgentProfessionTextById(uint32_t agent, bool withLevel) {
    AvScreens& views = AvGetScreens();
    uint32_t primary = 0, secondary = 0;
    views.AvCharGetProfessions(agent, &primary, &secondary);
    // Without the level, -1 is passed, which GmAgentProfessionText reads as none.
    return GmAgentProfessionText(primary, secondary,
                                 withLevel ? int32_t(views.AvCharGetLevel(agent)) : -1);
}

uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Until an instance is attached to the frame there is no label to call, so creation and class
    // queries must go to the class procedure first.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY || !hdr->param || !*hdr->param)
        return UiCtlInstanceClassProc<CGmAgentName>(hdr, payload, out);
    CGmAgentName* label = UiCtlInstanceGet<CGmAgentName>(hdr);
    switch (hdr->msgId) {
        case GM_AGENT_NAME_MSG_SET_AGENT:
            label->SetAgent(FrameMsgValue(payload), 0);
            return 0;
        case GM_AGENT_NAME_MSG_SET_COLOR:
            label->SendBoth(CTLTEXTML_MSG_SET_TEXT_COLOR, payload);
            return 0;
        case GM_AGENT_NAME_MSG_SET_LIVE:
            label->SetLive(FrameMsgValue(payload) != 0);
            return 0;
        case GM_AGENT_NAME_MSG_SET_EFFECTS:
            label->SendBoth(CTLTEXTML_MSG_SET_TEXT_EFFECTS, payload);
            return 0;
        case GM_AGENT_NAME_MSG_SET_PLAYER: {
            const uint32_t player = FrameMsgValue(payload);
            // Player 0 must not be looked up; it becomes agent 0 and player 0, which makes
            // SetAgent clear the label.
            label->SetAgent(player ? CharCliGetScreens().CharCliPlayerGetAgent(player) : 0, player);
            return 0;
        }
        case GM_AGENT_NAME_MSG_SET_NAME:
            // Written past the frozen flag. On a live label showing a character, the next matching
            // broadcast replaces this text, so an owner that wants to keep it freezes the label.
            if (const FrameId line = FrameGetChild(hdr->frameId, LABEL_CHILD_NAME))
                CtlTextMlSetCodedText(line, static_cast<const char16_t*>(payload));
            return 0;
        case GM_AGENT_NAME_MSG_SET_PROFESSIONS: {
            const auto* professions = static_cast<const GmAgentProfessions*>(payload);
            if (const FrameId line = FrameGetChild(hdr->frameId, LABEL_CHILD_PROFESSIONS))
                CtlTextMlSetCodedText(
                    line, GmAgentProfessionText(professions->primary, professions->secondary,
                                                professions->level));
            return 0;
        }
        case AV_MSG_VIEW_CREATED:
            // An agent can be set before its view exists; this second refresh then fills in what
            // the first could not read.
            if (FrameBroadcastRead<AV_MSG_VIEW_CREATED>(payload) == label->m_agent)
                label->Refresh();
            return 0;
        case AV_MSG_LEVEL:
            // The test for a nonzero m_agent keeps a label without an agent from matching a
            // broadcast that carries agent 0.
            if (label->m_agent &&
                FrameBroadcastRead<AV_MSG_LEVEL>(payload)->agent == label->m_agent)
                label->RefreshProfessions();
            return 0;
        case AV_MSG_PROFESSIONS:
            if (label->m_agent &&
                FrameBroadcastRead<AV_MSG_PROFESSIONS>(payload)->agent == label->m_agent)
                label->RefreshProfessions();
            return 0;
        case UI_MSG_AGENT_NAME:
            if (label->m_agent &&
                FrameBroadcastRead<UI_MSG_AGENT_NAME>(payload)->agent == label->m_agent)
                label->RefreshName();
            return 0;
        default:
            return UiCtlInstanceClassProc<CGmAgentName>(hdr, payload, out);
    }
}
