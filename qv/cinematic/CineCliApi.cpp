// The cinematic client: its context in property slot 12, the cinematic agent, the game channel's
// messages 253 to 260 and 97, and the per-frame update the game view calls.
//
// Transitions (each by the function named):
//   no script -> collecting: CineCliData appends non-empty chunks;
//   collecting -> loaded: CineCliData with an empty chunk creates the script;
//   no script -> begun: CineCliBeginEmpty (256) creates an empty script and begins it;
//   loaded -> begun: CineCliBegin (258);
//   begun -> end requested: CineCliSkip (253) or CineCliEnd (260);
//   end requested -> no script: CineCliUpdate, once no statement event is pending;
//   any script -> no script: CineCliData or CineCliBeginEmpty (a new cinematic ends the old one,
//   logged) and CineCliReset (no end broadcast).
// Messages that need a script (255, 257, 258, 260) are logged and dropped without one: they come
// from the server.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "engine/agent/Agent.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliInt.h"

namespace {

struct CineCliContext {
    uint32_t agent = 0;
    std::unique_ptr<CineScript> script;
    std::vector<uint8_t> data;
    bool overflow =
        false;   // the collected bytes passed the cap: the rest of the script is dropped
};

CineCliContext& CineCtx() {
    auto* context = static_cast<CineCliContext*>(PropGet(PROP_SLOT_CINEMATIC));
    ASSERT(context);   // created with the thread's property context
    return *context;
}

void CineAgentNotify(const AgentNotifyRecord* record) {
    if (record->kind == AGENT_NOTIFY_CREATED)
        CineCtx().agent = record->agent;
    else if (record->kind == AGENT_NOTIFY_REMOVED)
        CineCtx().agent = 0;
}

void CineAgentCreate(uint32_t agent, uint32_t, uint32_t serverData, AgentNotifyFunc* notifyFunc,
                     uintptr_t*, float[3], uint32_t[3]) {
    // The cinematic agent carries no server data; a server that sends some is not trusted with it.
    if (serverData)
        LogMsg(2, "CineAgentCreate: server data %u ignored", serverData);
    CineCtx().agent = agent;
    *notifyFunc = CineAgentNotify;
}

void* CineCliPropCreate() {
    AgentDefRegister(QV_AGENTDEF_CINEMATIC, CineAgentCreate);
    return new CineCliContext;
}

void CineCliPropDestroy(void* object) {
    delete static_cast<CineCliContext*>(object);
}

// Ends the script: what beginning it changed is handed back. The end broadcast is left out when
// the mission client resets the module, and a script that never began changed nothing.
void CineCliEndScript(CineCliContext& context, bool broadcast) {
    ASSERT(context.script);
    CineScript& script = *context.script;
    const bool begun = script.Flags() & CINE_SCRIPT_BEGUN;
    script.Skip();
    script.RestoreVolumes();
    if (begun) {
        MapGetScreens().MapCinematicEnd();
        AvGetScreens().AvCinematicEnd();
    }
    context.script.reset();
    if (begun) {
        if (broadcast)
            CineSend<UI_MSG_CINE_END>();
        DownloadGetScreens().DnSetCinematicMode(0);
    }
}

void CineCliEndRunning(CineCliContext& context) {
    LogMsgW(0, u"Cinematic already running (map #%d)", int(MapGetScreens().MapGetId()));
    CineCliEndScript(context, true);
}

void CineCliBeginScript(CineCliContext& context, uint32_t value) {
    context.script->Begin();
    MapGetScreens().MapCinematicBegin();
    AvGetScreens().AvCinematicBegin();
    CineSend<UI_MSG_CINE_BEGIN>(value);
    DownloadGetScreens().DnSetCinematicMode(1);
}

// Messages 255, 257, 258 and 260 need a script; the server's word is not trusted on it.
CineScript* CineScriptFor(const char* handler) {
    CineScript* script = CineCtx().script.get();
    if (!script)
        LogMsg(2, "%s: no cinematic script", handler);
    return script;
}

int CineCliSkip(const void*, void*) {
    if (CineScript* script = CineCtx().script.get())
        script->Skip();
    return 1;
}

int CineCliNotify(const void* record, void*) {
    struct Msg {
        uint32_t id, a, b;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CineScript* script = CineCtx().script.get();
    if (script && script->Flags() & CINE_SCRIPT_BEGUN) {
        CineSend<UI_MSG_CINE_NOTIFY>({msg.a, msg.b});
    }
    return 1;
}

int CineCliPlayTrack(const void* record, void*) {
    const uint32_t track = static_cast<const uint32_t*>(record)[1];
    if (CineScript* script = CineScriptFor("CineCliPlayTrack"))
        script->PlayTrack(track);
    return 1;
}

int CineCliBeginEmpty(const void* record, void*) {
    const uint32_t flag = static_cast<const uint32_t*>(record)[1];
    CineCliContext& context = CineCtx();
    if (context.script)
        CineCliEndRunning(context);
    context.data.clear();
    context.overflow = false;
    context.script = std::make_unique<CineScript>(0, nullptr);
    CineCliBeginScript(context, 0);
    if (flag)
        CineSend<UI_MSG_CINE_EMPTY_FLAG>();
    return 1;
}

int CineCliAddToken(const void* record, void*) {
    struct Msg {
        uint32_t id, token, agent;
        char16_t name[CINE_TOKEN_NAME_UNITS];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    if (CineScript* script = CineScriptFor("CineCliAddToken")) {
        char16_t name[CINE_TOKEN_NAME_UNITS];
        memcpy(name, msg.name, sizeof name);
        name[CINE_TOKEN_NAME_UNITS - 1] = 0;   // the unpacker ends it; the copy is ours to trust
        script->AddCharToken(msg.token, msg.agent, name);
    }
    return 1;
}

int CineCliBegin(const void*, void*) {
    CineCliContext& context = CineCtx();
    if (!CineScriptFor("CineCliBegin"))
        return 1;
    if (context.script->Flags() & CINE_SCRIPT_BEGUN) {
        LogMsg(2, "CineCliBegin: the cinematic has already begun");
        return 1;
    }
    CineCliBeginScript(context, 1);
    return 1;
}

int CineCliData(const void* record, void*) {
    struct Msg {
        uint32_t id, count;
        uint8_t bytes[CINE_CHUNK_MAX_BYTES];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CineCliContext& context = CineCtx();
    if (context.script)
        CineCliEndRunning(context);
    const uint32_t count = msg.count;
    if (count > CINE_CHUNK_MAX_BYTES) {
        LogMsg(2, "CineCliData: chunk of %u bytes refused", count);
        return 1;
    }
    if (count) {
        if (context.overflow)
            return 1;
        if (context.data.size() + count > CINE_SCRIPT_MAX_BYTES) {
            LogMsg(2, "CineCliData: script longer than %u bytes dropped", CINE_SCRIPT_MAX_BYTES);
            context.data = {};
            context.overflow = true;
            return 1;
        }
        context.data.insert(context.data.end(), msg.bytes, msg.bytes + count);
        return 1;
    }
    if (context.overflow) {
        context.overflow = false;
        return 1;
    }
    context.script =
        std::make_unique<CineScript>(uint32_t(context.data.size()), context.data.data());
    context.data = {};
    return 1;
}

int CineCliEnd(const void*, void*) {
    if (CineScript* script = CineScriptFor("CineCliEnd"))
        script->RequestEnd();
    return 1;
}

#define C(def) \
    { def, uint32_t(std::size(def)) }
#define S(def, stub) \
    { def, uint32_t(std::size(def)), stub }
const MsgSendEntry s_cmds[] = {C(CINE_CMD_SKIP_DEF)};
const MsgRecvEntry s_msgs[] = {
    S(CINE_MSG_SKIP_DEF, CineCliSkip),
    S(CINE_MSG_NOTIFY_DEF, CineCliNotify),
    S(CINE_MSG_PLAY_TRACK_DEF, CineCliPlayTrack),
    S(CINE_MSG_BEGIN_EMPTY_DEF, CineCliBeginEmpty),
    S(CINE_MSG_ADD_TOKEN_DEF, CineCliAddToken),
    S(CINE_MSG_BEGIN_DEF, CineCliBegin),
    S(CINE_MSG_DATA_DEF, CineCliData),
    S(CINE_MSG_END_DEF, CineCliEnd),
};
#undef C
#undef S

}   // namespace

void CinematicRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_CINEMATIC, CineCliPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_CINEMATIC, CineCliPropDestroy);
}

void CineCliRegisterMessages() {
    MsgChannelRegister(0, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

CineScript* CineCliGetScript() {
    auto* context = static_cast<CineCliContext*>(PropGet(PROP_SLOT_CINEMATIC));
    return context ? context->script.get() : nullptr;
}

uint32_t CineCliIsRunning() {
    return CineCtx().script ? 1 : 0;
}

uint32_t CineCliGetAgent() {
    return CineCtx().agent;
}

void CineCliUpdate(float elapsed, Vector3* position, Vector3* lookAt, float* fov, uint32_t* flags) {
    CineCliContext& context = CineCtx();
    *flags = 0;
    // A reset ends a cinematic without telling the game view: its camera hears it here.
    if (!context.script) {
        *position = {1, 1, 1};
        *lookAt = {0, 0, 0};
        *flags = CINE_UPDATE_ENDED;
        return;
    }
    CineScript& script = *context.script;
    script.Advance(elapsed);
    script.Output(position, lookAt, fov, flags);
    if (script.Flags() & CINE_SCRIPT_END && !script.HasPendingEvents()) {
        *flags |= CINE_UPDATE_ENDED;
        CineCliEndScript(context, true);
    }
}

void CineCliRequestSkip() {
    if (!CineCtx().script)
        return;
    const uint32_t record = CINE_CMD_SKIP;
    GcGetScreens().GcSendGame(&record, sizeof record);
}

void CineCliReset() {
    // The leave sequence also runs on threads whose property block has no cinematic context.
    auto* found = static_cast<CineCliContext*>(PropGet(PROP_SLOT_CINEMATIC));
    if (!found)
        return;
    CineCliContext& context = *found;
    if (context.script)
        CineCliEndScript(context, false);
    context.data = {};
    context.overflow = false;
    context.agent = 0;
}
