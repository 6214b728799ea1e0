// The views' own implementation of what the screens reach: each call forwards.
#include "qv/agentview/AvScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/agentview/Av.h"

namespace {

// Stateless adapter between the AvScreens interface and the global Av functions. Nearly every
// override passes its arguments straight through and returns the answer unchanged. The exceptions
// are the velocity read, which supplies a zero default, the two status reads, which pull one field
// out of a full AvCharStat record, and the log save, which drops its file name. Callers reach the
// object through AvGetScreens, which hands out this implementation until AvSetScreens installs
// another.
class CAvProgram final : public AvScreens {
public:
    // The leading :: is required here and in the overrides below: inside the class the unqualified
    // name finds the member first, so the call would recurse without end.
    uint32_t AvValidate(uint32_t agent) override { return ::AvValidate(agent); }
    // Writes zero before anything else, so `out` holds a defined value on both paths and callers
    // need no check of their own.
    void AvGetVelocity(Vector3* out, uint32_t agent) override {
        *out = {0, 0, 0};
        // The view function is called only for an agent that validates; for others the zero vector
        // written above is the answer.
        if (::AvValidate(agent))
            ::AvGetVelocity(out, agent);
    }
    // Replaces the cursor still standing from an earlier call, so at most one is tracked at a
    // time.
    void AvSetTargetCursor(const AgentPoint& point) override { ::AvSetTargetCursor(point); }
    uint32_t AvSelectGetManual() override { return ::AvSelectGetManual(); }
    // The automatic target is kept beside a manual one, so this can be nonzero while
    // AvSelectGetTarget answers a different agent.
    uint32_t AvSelectGetAuto() override { return ::AvSelectGetAuto(); }
    // Answers the manual target if there is one, else the automatic one, else 0.
    uint32_t AvSelectGetTarget() override { return ::AvSelectGetTarget(); }
    // Passing 0 drops the manual target and lets the automatic one show through. A nonzero id
    // without a view is logged and ignored.
    void AvSelectSetManual(uint32_t agent) override { ::AvSelectSetManual(agent); }
    uint32_t AvSelectGetHighlight() override { return ::AvSelectGetHighlight(); }
    uint32_t AvPick(uint32_t filter, const Vector2& screenPoint) override {
        return ::AvPick(filter, screenPoint);
    }
    bool AvIsCinematic() override { return ::AvIsCinematic(); }
    uint32_t AvGetType(uint32_t agent) override { return ::AvGetType(agent); }
    uint32_t AvGadgetGetFlags(uint32_t agent) override { return ::AvGadgetGetFlags(agent); }
    uint32_t AvCharGetPlayerId(uint32_t agent) override { return ::AvCharGetPlayerId(agent); }
    uint32_t AvCharGetAllegiance(uint32_t agent) override { return ::AvCharGetAllegiance(agent); }
    void AvGetPosition(Vector3* out, uint32_t agent) override { ::AvGetPosition(out, agent); }
    void AvGetFacing(Vector2* out, uint32_t agent) override { ::AvGetFacing(out, agent); }
    float AvGetHeight(uint32_t agent) override { return ::AvGetHeight(agent); }
    // Fetches the whole health record and keeps only its status word; a caller that needs more
    // than the bits saves a second fetch by using AvCharGetStat.
    uint32_t AvCharGetStatus(uint32_t agent) override {
        AvCharStat stat;
        ::AvCharGetStat(agent, &stat);
        return stat.status;
    }
    void AvFindAgents(uint32_t mask, TArray<uint32_t>* out) override { ::AvFindAgents(mask, out); }
    void AvFindAgentsInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out) override {
        ::AvFindAgentsInRect(rect, mask, out);
    }
    uint32_t AvGetFocusAgent() override { return ::AvGetFocusAgent(); }
    uint32_t AvGetFocusMarker() override { return ::AvGetFocusMarker(); }
    // Hands out the views' own pointer, not a copy; the const keeps screens from writing to the
    // grid through it.
    const AvMapGrid* AvGetMapGrid() override { return ::AvGetMapGrid(); }
    void AvSetBaseOpacity(uint32_t agent, uint8_t opacity) override {
        ::AvSetBaseOpacity(agent, opacity);
    }
    uint32_t AvCharGetFlags(uint32_t agent) override { return ::AvCharGetFlags(agent); }
    uint32_t AvCharGetComboState(uint32_t agent) override { return ::AvCharGetComboState(agent); }
    uint32_t AvMatches(uint32_t agent, uint32_t filter) override {
        return ::AvMatches(agent, filter);
    }
    // Takes the same record as AvCharGetStatus and tests one bit of it, so the two answers agree
    // for the same state.
    bool AvCharIsDead(uint32_t agent) override {
        AvCharStat stat;
        ::AvCharGetStat(agent, &stat);
        // The masked value is 0 or 0x10 and turns into a bool on return: status 0x12 gives true,
        // 0x02 gives false.
        return stat.status & 0x10;
    }
    void AvTargetClear() override { ::AvTargetClear(); }
    uint32_t AvTargetSelectNearest(uint32_t filter) override {
        return ::AvTargetSelectNearest(filter);
    }
    uint32_t AvTargetSelectNext(uint32_t filter) override { return ::AvTargetSelectNext(filter); }
    uint32_t AvTargetSelectPrev(uint32_t filter) override { return ::AvTargetSelectPrev(filter); }
    uint32_t AvTargetSelectScreenNext(uint32_t filter) override {
        return ::AvTargetSelectScreenNext(filter);
    }
    uint32_t AvTargetSelectScreenPrev(uint32_t filter) override {
        return ::AvTargetSelectScreenPrev(filter);
    }
    // Stricter than AvSelectSetManual: a nonzero agent must have a view, which the selection code
    // asserts. 0 takes the highlight off.
    void AvSelectSetHighlight(uint32_t agent) override { ::AvSelectSetHighlight(agent); }
    void AvSetNameOption(uint32_t on) override { ::AvSetNameOption(on); }
    // Any nonzero value means on. This drives the scored search, which weighs distance and camera
    // direction, and a change picks a new automatic target at once instead of waiting for the next
    // update.
    void AvSelectSetAutoNearest(uint32_t on) override { ::AvSelectSetAutoNearest(on); }
    // Drives the plain distance search, which is consulted only when the scored one is off or
    // finds nobody.
    void AvSelectSetAutoClosest(uint32_t on) override { ::AvSelectSetAutoClosest(on); }
    void AvOverlaysHide() override { ::AvOverlaysHide(); }
    void AvOverlaysShow() override { ::AvOverlaysShow(); }
    // The views write their log to a file of their own.
    void AvLogSave(const char16_t*) override { ::AvLogSaved(); }
    void AvGadgetCreate(uint32_t agent, uint32_t classIndex) override {
        ::AvGadgetCreate(agent, classIndex);
    }
    void AvGadgetDestroy(uint32_t agent) override { ::AvGadgetDestroy(agent); }
    void AvGadgetLaunch(uint32_t agent) override { ::AvGadgetLaunch(agent); }
    void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) override {
        ::AvGadgetSetTeamColor(agent, colorId);
    }
    void AvGadgetSetParty(uint32_t agent, uint32_t teamToken) override {
        ::AvGadgetSetParty(agent, teamToken);
    }
    void AvGadgetPlayOpen(uint32_t agent, uint32_t flags) override {
        ::AvGadgetPlayOpen(agent, flags);
    }
    void AvGadgetPlayClose(uint32_t agent, uint32_t flags) override {
        ::AvGadgetPlayClose(agent, flags);
    }
    void AvGadgetSetUntargetable(uint32_t agent, bool on) override {
        ::AvGadgetSetUntargetable(agent, on);
    }
    void AvCinematicBegin() override { ::AvCinematicBegin(); }
    void AvCinematicEnd() override { ::AvCinematicEnd(); }
    void AvCharSetFade(uint32_t agent, float target, uint32_t milliseconds) override {
        ::AvCharSetFade(agent, target, milliseconds);
    }
    void AvCharRefreshWeapons(uint32_t agent, bool clear) override {
        ::AvCharRefreshWeapons(agent, clear);
    }
    void AvCharPlayCustomAnim(uint32_t agent, uint32_t animId, bool alternate,
                              uint32_t variant) override {
        ::AvCharPlayCustomAnim(agent, animId, alternate, variant);
    }
    void AvCharEndCustomAnim(uint32_t agent) override { ::AvCharEndCustomAnim(agent); }
    void AvCharModelSeqPlay(uint32_t agent, uint32_t sequenceId, bool dropAtEnd) override {
        ::AvCharModelSeqPlay(agent, sequenceId, dropAtEnd);
    }
    void AvCharModelSeqStop(uint32_t agent, uint32_t sequenceId) override {
        ::AvCharModelSeqStop(agent, sequenceId);
    }
    void AvCharModelSeqSetTime(uint32_t agent, uint32_t sequenceId, float fraction) override {
        ::AvCharModelSeqSetTime(agent, sequenceId, fraction);
    }
    void AvCharSetLipSyncSound(uint32_t agent, HHandle sound) override {
        ::AvCharSetLipSyncSound(agent, sound);
    }
    void AvCharStopLipSync(uint32_t agent) override { ::AvCharStopLipSync(agent); }
    void AvUpdate(float elapsedSeconds) override { ::AvUpdate(elapsedSeconds); }
    void AvSetCamera(const Vector3& eye, const Vector3& target) override {
        ::AvSetCamera(eye, target);
    }
    void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) override {
        ::AvCharGetProfessions(agent, primary, secondary);
    }
    uint32_t AvCharGetLevel(uint32_t agent) override { return ::AvCharGetLevel(agent); }
    void AvCharGetStat(uint32_t agent, AvCharStat* stat) override { ::AvCharGetStat(agent, stat); }
    void AvCharGetEnergy(uint32_t agent, AvCharStat* stat) override {
        ::AvCharGetEnergy(agent, stat);
    }
    uint32_t AvCharExists(uint32_t agent) override { return ::AvCharExists(agent); }
    uint32_t AvCharGetTeamColor(uint32_t agent) override { return ::AvCharGetTeamColor(agent); }
    uint32_t AvCharGetStance(uint32_t agent) override { return ::AvCharGetStance(agent); }
    uint32_t AvCharGetNameColor(uint32_t agent, bool light) override {
        return ::AvCharGetNameColor(agent, light);
    }
    void AvCharCloneModel(uint32_t agent, HHandle* model, HHandle* composite) override {
        ::AvCharCloneModel(agent, model, composite);
    }
    uint32_t AvCharTestClassFlag(uint32_t agent) override { return ::AvCharTestClassFlag(agent); }
};

// Must stay above the slot: objects in one source file are constructed in order of definition, and
// the slot is built from this one. Static storage also fits the interface's protected destructor,
// since nobody deletes it through AvScreens.
CAvProgram s_avProgram;
TInterfaceSlot<AvScreens> s_avScreens{s_avProgram};

}   // namespace

// Looks the slot up on each call. A reference kept across AvSetScreens would still point at the
// implementation installed before.
AvScreens& AvGetScreens() {
    return s_avScreens.Get();
}

// The slot works with the caller's object, so that object has to stay alive while installed; pass
// null before destroying it.
void AvSetScreens(AvScreens* screens) {
    s_avScreens.Set(screens);
}
