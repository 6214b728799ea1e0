// qv/gadget/GadgetCli.h: the gadget client: the gadget classes the server defines, the object
// behind each gadget agent (definition 2), the server's gadget commands passed on to the gadget
// views and to the current map's props, and the dialog texts relayed to the interface. Main event
// context thread; nothing is locked. It sends no messages.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

#include "base/rtl/Handle.h"

// The game channel's gadget messages (GADGET_MSG_*) are rows of net/game/GcGameChannel.h.
constexpr uint32_t GADGET_NAME_CHARS = 32;    // a name's slot, its terminator included
constexpr uint32_t GADGET_TEXT_CHARS = 122;   // a text's slot
// Class indexes the server may name: a class table stays below a few hundred kilobytes.
constexpr uint32_t GADGET_CLASS_MAX = 8192;
// The dialog collected between 266 and 267, its terminator included.
constexpr uint32_t GADGET_DIALOG_MAX_BYTES = 1u << 20;
// The prop animation table: index 0 plays none.
constexpr uint32_t GADGET_PROP_ANIMS = 26;

// A class's flags: bit 0, its gadgets have no view. The rest is the views' class word (0x6:
// selectable).
constexpr uint32_t GADGET_CLASS_NO_VIEW = 1;
// A gadget's state flags: bit 0 on (open), bit 5 untargetable.
constexpr uint32_t GADGET_STATE_ON = 1;
constexpr uint32_t GADGET_STATE_UNTARGETABLE = 0x20;

// The interface's broadcasts, the same ids the character client sends for characters: the first
// word 0 marks a gadget as the speaker, where the character client puts 1.
enum : uint32_t {
    GADGET_UI_MSG_TEXT = 0x100000A2,
};
constexpr uint32_t GADGET_SPEAKER = 0;
// Payloads, valid during the broadcast only.
struct GadgetCliSpeech {
    uint32_t speakerKind;   // GADGET_SPEAKER
    uint32_t value;
    const char16_t* text;
};
struct GadgetCliTextValues {
    uint32_t kind;
    const char16_t* text;
    uint32_t a, b;
};
static_assert(sizeof(GadgetCliSpeech) == 2 * sizeof(void*));
FRAME_BROADCAST_PAYLOAD(GADGET_UI_MSG_TEXT, GadgetCliSpeech);

// A gadget class. The name belongs to the client (null: none).
struct GadgetCliClass {
    uint32_t modelFileId;
    uint32_t flags;
    uint32_t scalePercent;   // 100 unscaled
    const char16_t* name;
};

// Registers the create and destroy procedures of the client's property slot: the context
// registers the factories of agent definitions 2 and 3.
void GadgetCliRegisterProps();
// Registers the gadget table of the game channel (s2c 262 to 276).
void GadgetCliRegisterMessages();

// The class of an index below GadgetCliGetClassCount (asserts "index < m_count").
const GadgetCliClass& GadgetCliGetClass(uint32_t classIndex);
uint32_t GadgetCliGetClassCount();
// A gadget agent's own name, else its class's (null: none). The agent must exist ("result") and
// be a gadget ("agentDef == QV_AGENTDEF_GADGET").
const char16_t* GadgetCliAgentGetName(uint32_t agent);
// The gadget's state flags; 0 for an agent that is no gadget.
uint32_t GadgetCliAgentGetState(uint32_t agent);

// The client's effects go through their owners' interfaces: the broadcasts to FrameScreens, the
// gadget views to AvScreens, the props to MapScreens (without a map they are left alone), the
// teams to MissionCliScreens and the emblems to CpsScreens; tests install those owners' fakes.
// The gadget views are those of Av.h: the trigger launches, the value is a team colour, the team
// a party, the on and off states open and close, and state bit 5 makes the gadget untargetable.

// The procedure that paints a prop's team textures (message 271): the emblem of the team's first
// party when fromSlot2 is set and the party has a tabard, else the party's team colour. A team
// token without a party is logged and paints nothing.
void GadgetCliPaintTeamTexture(HHandle texture, uint32_t teamToken, uint32_t fromSlot2);
