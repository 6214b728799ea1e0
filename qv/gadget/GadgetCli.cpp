// The gadget client's context, its class table and the objects behind gadget agents. The
// context lives in slot 14 of the thread's property block; gadget objects belong to their agents,
// so they outlive neither the agent nor need the context when they go.
#include "qv/gadget/GadgetCli.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/agent/Agent.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/Map.h"
#include "qv/agentview/Av.h"
#include "qv/const/ConstColor.h"
#include "qv/gadget/GadgetCliInt.h"

// ---- Where the effects go ----
namespace {
void GadgetBroadcast(uint32_t msgId, void* payload) {
    FrameMsgBroadcast(msgId, payload, nullptr);
}

// The server's prop commands may come while no map is open: there are no props to change.
const GadgetCliProcs s_defaultProcs = {
    GadgetBroadcast,
    AvGadgetCreate,
    AvGadgetDestroy,
    AvGadgetLaunch,
    AvGadgetSetTeamColor,
    AvGadgetSetParty,
    AvGadgetPlayOpen,
    AvGadgetPlayClose,
    AvGadgetSetUntargetable,
    [](uint32_t propId, uint32_t sequence, uint32_t flags) {
        if (MapIsCreated())
            MapPropPlaySequence(propId, sequence, flags);
    },
    [](uint32_t propId, const float adjust[5]) {
        if (MapIsCreated())
            MapPropSetColorAdjust(propId, adjust);
    },
    [](uint32_t propId, uint32_t value, FGadgetTextureCallback callback) {
        if (MapIsCreated())
            MapPropSetTextureCallback(propId, value, callback);
    },
    [](uint32_t propId, uint32_t layer, bool open) {
        if (MapIsCreated())
            MapSetPropLayerOpen(propId, layer, open);
    },
    [](uint32_t propId, uint32_t state) {
        if (MapIsCreated())
            MapSetPropSightState(propId, state);
    },
};
const GadgetCliProcs* s_procs = &s_defaultProcs;   // main context thread only
}   // namespace

void GadgetCliSetProcs(const GadgetCliProcs* procs) {
    s_procs = procs ? procs : &s_defaultProcs;
}

const GadgetCliProcs& GadgetCliOut() {
    return *s_procs;
}

// ---- Gadget objects ----
static bool GadgetHasView(const GadgetCliGadget& gadget) {
    return !(gadget.classFlags & GADGET_CLASS_NO_VIEW);
}

static void GadgetNotify(const AgentNotifyRecord* notify) {
    auto* gadget = reinterpret_cast<GadgetCliGadget*>(notify->ownerValue);
    ASSERT_TEXT(gadget, "gadget");
    switch (notify->kind) {
        case AGENT_NOTIFY_CREATED:
            if (GadgetHasView(*gadget))
                GadgetCliOut().AvGadgetCreate(gadget->agent, gadget->classIndex);
            break;
        case AGENT_NOTIFY_REMOVED:
            if (GadgetHasView(*gadget))
                GadgetCliOut().AvGadgetDestroy(gadget->agent);
            delete gadget;
            break;
        default:
            break;
    }
}

// The class index comes with the agent from the server: one the table does not hold yet gives a
// gadget with the flags of an empty class.
static void GadgetFactory(uint32_t agent, uint32_t classIndex, uint32_t, AgentNotifyFunc* notify,
                          uintptr_t* ownerValue, float[3], uint32_t[3]) {
    auto* gadget = new GadgetCliGadget;
    gadget->agent = agent;
    gadget->classIndex = classIndex;
    const GadgetCliContext& ctx = GadgetCliCtx();
    if (classIndex < ctx.classes.size())
        gadget->classFlags = ctx.classes[classIndex].record.flags;
    *notify = GadgetNotify;
    *ownerValue = reinterpret_cast<uintptr_t>(gadget);
}

// Definition 3 has agents without data.
static void GadgetNullNotify(const AgentNotifyRecord*) {}

static void GadgetNullFactory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* notify,
                              uintptr_t* ownerValue, float[3], uint32_t[3]) {
    *notify = GadgetNullNotify;
    *ownerValue = 0;
}

GadgetCliGadget* GadgetCliFind(uint32_t agent) {
    uint32_t agentDef = 0;
    uintptr_t owner = 0;
    if (!AgentGetDefInfo(agent, &agentDef, &owner) || agentDef != QV_AGENTDEF_GADGET)
        return nullptr;
    return reinterpret_cast<GadgetCliGadget*>(owner);
}

// ---- Context ----
GadgetCliContext& GadgetCliCtx() {
    auto* ctx = static_cast<GadgetCliContext*>(PropGet(PROP_SLOT_GADGET));
    ASSERT(ctx);   // created with the thread's property context
    return *ctx;
}

static void* GadgetCliPropCreate() {
    // The factories run on this context's thread, where slot 14 holds this context.
    AgentDefRegister(QV_AGENTDEF_GADGET, GadgetFactory);
    AgentDefRegister(QV_AGENTDEF_GADGET_2, GadgetNullFactory);
    return new GadgetCliContext;
}

static void GadgetCliPropDestroy(void* context) {
    delete static_cast<GadgetCliContext*>(context);
}

void GadgetCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_GADGET, GadgetCliPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_GADGET, GadgetCliPropDestroy);
}

// ---- Classes ----
GadgetClassEntry* GadgetCliClassAt(uint32_t classIndex, const char* operation) {
    if (classIndex >= GADGET_CLASS_MAX) {
        LogMsg(2, "%s: class %u refused", operation, classIndex);
        return nullptr;
    }
    std::vector<GadgetClassEntry>& classes = GadgetCliCtx().classes;
    if (classIndex >= classes.size())
        classes.resize(classIndex + 1);
    return &classes[classIndex];
}

void GadgetCliClassSetName(GadgetClassEntry& entry, const char16_t* name) {
    const uint32_t chars = StrLen(name);
    entry.name = std::make_unique<char16_t[]>(chars + 1);
    std::copy(name, name + chars + 1, entry.name.get());
    entry.record.name = entry.name.get();
}

const GadgetCliClass& GadgetCliGetClass(uint32_t classIndex) {
    const std::vector<GadgetClassEntry>& classes = GadgetCliCtx().classes;
    ASSERT_TEXT(classIndex < classes.size(), "index < m_count");
    return classes[classIndex].record;
}

uint32_t GadgetCliGetClassCount() {
    return uint32_t(GadgetCliCtx().classes.size());
}

const char16_t* GadgetCliAgentGetName(uint32_t agent) {
    uint32_t agentDef = 0;
    uintptr_t owner = 0;
    ASSERT_TEXT(AgentGetDefInfo(agent, &agentDef, &owner), "result");
    ASSERT_TEXT(agentDef == QV_AGENTDEF_GADGET, "agentDef == QV_AGENTDEF_GADGET");
    const auto* gadget = reinterpret_cast<const GadgetCliGadget*>(owner);
    if (!gadget->name.empty())
        return gadget->name.c_str();
    const std::vector<GadgetClassEntry>& classes = GadgetCliCtx().classes;
    return gadget->classIndex < classes.size() ? classes[gadget->classIndex].record.name : nullptr;
}

uint32_t GadgetCliAgentGetState(uint32_t agent) {
    const GadgetCliGadget* gadget = GadgetCliFind(agent);
    return gadget ? gadget->state : 0;
}

// ---- Team textures ----
void GadgetCliPaintTeamTexture(HHandle texture, uint32_t teamToken, uint32_t fromSlot2) {
    const AvObjectProcs& procs = AvObjects();
    // The token came from the server with message 271.
    const uint32_t partyId = procs.MissionCliTeamGetPartyId(teamToken);
    if (!partyId) {
        LogMsg(2, "GadgetCliPaintTeamTexture: no party of team token %u", teamToken);
        return;
    }
    const uint32_t colorId = procs.MissionCliPartyGetTeamColor(partyId);
    const void* tabard = fromSlot2 ? procs.MissionCliPartyGetTabard(partyId) : nullptr;
    if (tabard) {
        procs.CpsDrawEmblemTexture(texture, tabard, colorId);
        return;
    }
    if (!colorId)
        return;
    const ConstColorShift& shift = ConstColorGetTeamShift(colorId);
    GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
}
