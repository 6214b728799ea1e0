// The gadget client's messages on the game channel: the definitions of s2c 262 to 276 and the
// stubs that read a received record and act on it. Every stub consumes its message. Messages that
// name an agent that does not exist or is no gadget change nothing; server data that would break
// an invariant of ours (a class index past the cap, an animation past the table, a team without a
// party, a dialog past its cap) is logged with the operation's name and dropped. The prop commands
// may come while no map is open: there are no props to change then.
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "net/msg/Msg.h"
#include "engine/frame/FrameScreens.h"
#include "engine/map/MapScreens.h"
#include "engine/text/Text.h"
#include "net/msg/MsgChannel.h"
#include "qv/agentview/AvScreens.h"
#include "qv/const/ConstColor.h"
#include "qv/gadget/GadgetCliInt.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Sends a broadcast with its declared payload where the gadget client sends it.
template <uint32_t Id>
void GadgetSend(const FrameBroadcastType<Id>& payload) {
    FrameGetScreens().FrameMsgBroadcast(Id, FrameBroadcastPack<Id>(payload));
}

// A received native record: every integer field in a u32 slot, texts in their whole slots (the
// unpacker ends each within it).
class CGadgetRecord {
public:
    explicit CGadgetRecord(const void* record) : m_bytes(static_cast<const uint8_t*>(record)) {}
    uint32_t U32(uint32_t offset) const {
        uint32_t value;
        memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    // A prop id is an i16 of the wire.
    uint32_t Prop(uint32_t offset) const { return U32(offset) & 0xFFFF; }
    const char16_t* Text(uint32_t offset) const {
        return reinterpret_cast<const char16_t*>(m_bytes + offset);
    }

private:
    const uint8_t* m_bytes;
};

constexpr uint32_t NAME_BYTES = GADGET_NAME_CHARS * 2;
constexpr uint32_t TEXT_BYTES = GADGET_TEXT_CHARS * 2;

// Animation ids of the props' model files by index; 14 and 15 are the same animation.
constexpr uint32_t s_propAnims[GADGET_PROP_ANIMS] = {
    0,          0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

// The identity colour adjustment: a prop's team colour taken off again.
constexpr float s_identityAdjust[5] = {0, 1, 0, 1, 1};

// A gadget agent with a view, else null.
GadgetCliGadget* FindWithView(uint32_t agent) {
    GadgetCliGadget* gadget = GadgetCliFind(agent);
    return gadget && !(gadget->classFlags & GADGET_CLASS_NO_VIEW) ? gadget : nullptr;
}

// ---- Classes and names ----
// A name is shown as coded text (the name over the gadget): one that is not is refused.
bool CheckName(const char16_t* name, const char* operation) {
    if (TextValidateCoded(name))
        return true;
    LogMsg(2, "%s: a name that is no coded text refused", operation);
    return false;
}

int GadgetOnClass(const void* record, void*) {
    const CGadgetRecord msg(record);
    GadgetClassEntry* entry = GadgetCliClassAt(msg.U32(4), "GadgetOnClass");
    if (!entry)
        return 1;
    entry->record.modelFileId = msg.U32(8);
    entry->record.flags = msg.U32(12);
    entry->record.scalePercent = msg.U32(16) & 0xFF;
    if (const char16_t* name = msg.Text(20); name[0] && CheckName(name, "GadgetOnClass"))
        GadgetCliClassSetName(*entry, name);
    return 1;
}

int GadgetOnClassHidden(const void* record, void*) {
    if (GadgetClassEntry* entry =
            GadgetCliClassAt(CGadgetRecord(record).U32(4), "GadgetOnClassHidden"))
        entry->record.flags = GADGET_CLASS_NO_VIEW;
    return 1;
}

int GadgetOnName(const void* record, void*) {
    const CGadgetRecord msg(record);
    GadgetCliGadget* gadget = GadgetCliFind(msg.U32(4));
    if (gadget && msg.Text(8)[0] && CheckName(msg.Text(8), "GadgetOnName"))
        gadget->name = msg.Text(8);
    return 1;
}

// ---- Texts ----
int GadgetOnText(const void* record, void*) {
    const CGadgetRecord msg(record);
    GadgetCliSpeech text = {GADGET_SPEAKER, msg.U32(4), msg.Text(8)};
    GadgetSend<GADGET_UI_MSG_TEXT>(text);
    return 1;
}

int GadgetOnTextValues(const void* record, void*) {
    const CGadgetRecord msg(record);
    const CharCliTextValues text = {msg.U32(4) & 0xFF, msg.Text(8), msg.U32(8 + TEXT_BYTES),
                                    msg.U32(12 + TEXT_BYTES) & 0xFFFF};
    GadgetSend<UI_MSG_SERVER_TEXT_VALUES>(text);
    return 1;
}

// Consecutive pieces join into one text; a piece that would take the dialog past its cap is
// dropped and the text so far kept.
int GadgetOnDialogPiece(const void* record, void*) {
    const char16_t* piece = CGadgetRecord(record).Text(4);
    std::optional<std::u16string>& dialog = GadgetCliCtx().dialog;
    const size_t chars = (dialog ? dialog->size() : 0) + StrLen(piece) + 1;
    if (chars * sizeof(char16_t) > GADGET_DIALOG_MAX_BYTES) {
        LogMsg(2, "GadgetOnDialogPiece: dialog past %u bytes dropped", GADGET_DIALOG_MAX_BYTES);
        return 1;
    }
    if (!dialog)
        dialog.emplace();
    dialog->append(piece);
    return 1;
}

int GadgetOnDialog(const void* record, void*) {
    GadgetCliContext& ctx = GadgetCliCtx();
    // The text goes out of the context first: a receiver may start the next dialog.
    const std::optional<std::u16string> dialog = std::move(ctx.dialog);
    ctx.dialog.reset();
    const CharCliSpeech speech = {GADGET_SPEAKER, CGadgetRecord(record).U32(4),
                                  dialog ? dialog->c_str() : nullptr};
    GadgetSend<UI_MSG_SPEECH>(speech);
    return 1;
}

// ---- Views ----
int GadgetOnTrigger(const void* record, void*) {
    if (GadgetCliGadget* gadget = FindWithView(CGadgetRecord(record).U32(4))) {
        AvGetScreens().AvGadgetLaunch(gadget->agent);
        gadget->state &= ~GADGET_STATE_ON;
    }
    return 1;
}

int GadgetOnValue(const void* record, void*) {
    const CGadgetRecord msg(record);
    if (GadgetCliGadget* gadget = FindWithView(msg.U32(4)))
        AvGetScreens().AvGadgetSetTeamColor(gadget->agent, msg.U32(8) & 0xFF);
    return 1;
}

int GadgetOnTeam(const void* record, void*) {
    const CGadgetRecord msg(record);
    const uint32_t teamToken = msg.U32(8);
    if (!MissionCliGetScreens().MissionCliTeamGetPartyId(teamToken, 0)) {
        LogMsg(2, "GadgetOnTeam: no party of team token %u", teamToken);
        return 1;
    }
    if (GadgetCliGadget* gadget = FindWithView(msg.U32(4)))
        AvGetScreens().AvGadgetSetParty(gadget->agent, teamToken);
    return 1;
}

int GadgetOnState(const void* record, void*) {
    const CGadgetRecord msg(record);
    GadgetCliGadget* gadget = GadgetCliFind(msg.U32(4));
    if (!gadget)
        return 1;
    const uint32_t state = msg.U32(8);
    const uint32_t changed = gadget->state ^ state;
    gadget->state = state;
    if (gadget->classFlags & GADGET_CLASS_NO_VIEW)
        return 1;
    AvScreens& views = AvGetScreens();
    if (state & GADGET_STATE_ON)
        views.AvGadgetPlayOpen(gadget->agent, state);
    else
        views.AvGadgetPlayClose(gadget->agent, state);
    if (changed & GADGET_STATE_UNTARGETABLE)
        views.AvGadgetSetUntargetable(gadget->agent, (state & GADGET_STATE_UNTARGETABLE) != 0);
    return 1;
}

// ---- Props ----
// Flag bit 0 plays with mode 3, bit 1 adds 4.
int GadgetOnPropAnim(const void* record, void*) {
    const CGadgetRecord msg(record);
    const uint32_t index = msg.U32(8) & 0xFF;
    if (index >= GADGET_PROP_ANIMS) {
        LogMsg(2, "GadgetOnPropAnim: animation %u refused", index);
        return 1;
    }
    const uint32_t flags = msg.U32(12);
    const uint32_t mode = ((flags & 1) ? 3u : 0u) + ((flags & 2) ? 4u : 0u);
    if (MapScreens& map = MapGetScreens(); map.MapIsCreated())
        map.MapPropPlaySequence(msg.Prop(4), s_propAnims[index], mode);
    return 1;
}

// Team colours 1 to 7 shift the prop's colours, 0 takes the shift off; no other id is a colour.
int GadgetOnPropColor(const void* record, void*) {
    const CGadgetRecord msg(record);
    const uint32_t colorId = msg.U32(8) & 0xFF;
    if (colorId >= COLOR_IDS) {
        LogMsg(2, "GadgetOnPropColor: colour %u refused", colorId);
        return 1;
    }
    MapScreens& map = MapGetScreens();
    if (!map.MapIsCreated())
        return 1;
    if (!colorId) {
        map.MapPropSetColorAdjust(msg.Prop(4), s_identityAdjust);
        return 1;
    }
    const ConstColorShift& shift = ConstColorGetTeamShift(colorId);
    const float adjust[5] = {shift.brightness, shift.contrast, shift.hue, shift.saturation,
                             shift.lightness};
    map.MapPropSetColorAdjust(msg.Prop(4), adjust);
    return 1;
}

int GadgetOnPropPainter(const void* record, void*) {
    const CGadgetRecord msg(record);
    const uint32_t teamToken = msg.U32(8);
    if (MapScreens& map = MapGetScreens(); map.MapIsCreated())
        map.MapPropSetTextureCallback(msg.Prop(4), teamToken,
                                      teamToken ? GadgetCliPaintTeamTexture : nullptr);
    return 1;
}

// Blocker k of the mask, lowest first: a set state bit opens the prop's layer k (its blocker
// switched with 0), a clear one closes it (switched with 1). The sight state follows each bit as
// well, 2 for a set bit and 1 for a clear one, though the map takes 2 for closed: a gate that
// opens to walkers stays closed to lines of sight until a clear bit comes.
int GadgetOnPropBlockers(const void* record, void*) {
    const CGadgetRecord msg(record);
    const uint32_t propId = msg.Prop(4);
    const uint32_t states = msg.U32(8);
    const uint32_t mask = msg.U32(12);
    MapScreens& map = MapGetScreens();
    if (!map.MapIsCreated())
        return 1;
    for (uint32_t k = 0; k < 32; ++k) {
        if (!(mask & (1u << k)))
            continue;
        const bool set = (states & (1u << k)) != 0;
        const uint32_t blocker = set ? 0 : 1;
        map.MapSetPropLayerOpen(propId, k, !blocker);
        map.MapSetPropSightState(propId, set ? 2 : 1);
    }
    return 1;
}

static_assert(NAME_BYTES % 4 == 0 && TEXT_BYTES % 4 == 0, "texts keep the next slot aligned");

const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(GADGET_MSG_CLASS, GadgetOnClass),
    MSG_RECV_ENTRY(GADGET_MSG_CLASS_HIDDEN, GadgetOnClassHidden),
    MSG_RECV_ENTRY(GADGET_MSG_TEXT, GadgetOnText),
    MSG_RECV_ENTRY(GADGET_MSG_TEXT_VALUES, GadgetOnTextValues),
    MSG_RECV_ENTRY(GADGET_MSG_DIALOG_PIECE, GadgetOnDialogPiece),
    MSG_RECV_ENTRY(GADGET_MSG_DIALOG, GadgetOnDialog),
    MSG_RECV_ENTRY(GADGET_MSG_TRIGGER, GadgetOnTrigger),
    MSG_RECV_ENTRY(GADGET_MSG_PROP_ANIM, GadgetOnPropAnim),
    MSG_RECV_ENTRY(GADGET_MSG_PROP_COLOR, GadgetOnPropColor),
    MSG_RECV_ENTRY(GADGET_MSG_PROP_PAINTER, GadgetOnPropPainter),
    MSG_RECV_ENTRY(GADGET_MSG_PROP_BLOCKERS, GadgetOnPropBlockers),
    MSG_RECV_ENTRY(GADGET_MSG_VALUE, GadgetOnValue),
    MSG_RECV_ENTRY(GADGET_MSG_NAME, GadgetOnName),
    MSG_RECV_ENTRY(GADGET_MSG_TEAM, GadgetOnTeam),
    MSG_RECV_ENTRY(GADGET_MSG_STATE, GadgetOnState),
};

}   // namespace

void GadgetCliRegisterMessages() {
    MsgChannelRegister(0, 0, nullptr, 0, s_msgs, uint32_t(std::size(s_msgs)));
}
