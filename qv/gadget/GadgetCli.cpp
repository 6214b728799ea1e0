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
#include "engine/gr/GrTexture.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvScreens.h"
#include "qv/composite/CpsScreens.h"
#include "qv/composite/CpsTexture.h"
#include "qv/const/ConstColor.h"
#include "qv/gadget/GadgetCliInt.h"
#include "qv/mission/MissionCliScreens.h"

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
                AvGetScreens().AvGadgetCreate(gadget->agent, gadget->classIndex);
            break;
        case AGENT_NOTIFY_REMOVED:
            if (GadgetHasView(*gadget))
                AvGetScreens().AvGadgetDestroy(gadget->agent);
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
    MissionCliScreens& mission = MissionCliGetScreens();
    // The token came from the server with message 271.
    const uint32_t partyId = mission.MissionCliTeamGetPartyId(teamToken, 0);
    if (!partyId) {
        LogMsg(2, "GadgetCliPaintTeamTexture: no party of team token %u", teamToken);
        return;
    }
    const uint32_t colorId = mission.MissionCliPartyGetTeamColor(partyId);
    const void* tabard = fromSlot2 ? mission.MissionCliPartyGetTabard(partyId) : nullptr;
    if (tabard) {
        // The mission client's tabard is the guild's, as the server sends it.
        CpsGetScreens().CpsDrawEmblemTexture(texture, 0, colorId,
                                             static_cast<const CpsTabard*>(tabard));
        return;
    }
    if (!colorId)
        return;
    const ConstColorShift& shift = ConstColorGetTeamShift(colorId);
    GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
}
