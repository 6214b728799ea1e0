// qv/agentview/AvScreens.h: the agent views as the game's screens reach them. One interface: its
// program implementation forwards to the views, the fake of qv/agentview/tests/support scripts the
// answers and records the calls. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct AgentPoint;
struct AvMapGrid;
struct AvCharStat;

class AvScreens {
public:
    virtual uint32_t AvValidate(uint32_t agent) = 0;
    // The view's movement; an agent without a view stands still.
    virtual void AvGetVelocity(Vector3* out, uint32_t agent) = 0;
    virtual void AvSetTargetCursor(const AgentPoint& point) = 0;
    // The selections.
    virtual uint32_t AvSelectGetManual() = 0;
    virtual uint32_t AvSelectGetAuto() = 0;
    virtual uint32_t AvSelectGetTarget() = 0;
    virtual void AvSelectSetManual(uint32_t agent) = 0;
    // The agent under the pointer highlighted by the views.
    virtual uint32_t AvSelectGetHighlight() = 0;
    // The agent whose kind is in `filter` under a point of the screen, 0 when none is.
    virtual uint32_t AvPick(uint32_t filter, const Vector2& screenPoint) = 0;
    // A cinematic plays: the views take no pointer input.
    virtual bool AvIsCinematic() = 0;
    // An agent's kind, its gadget's flags and its character's player, allegiance and flags.
    virtual uint32_t AvGetType(uint32_t agent) = 0;
    virtual uint32_t AvGadgetGetFlags(uint32_t agent) = 0;
    virtual uint32_t AvCharGetPlayerId(uint32_t agent) = 0;
    virtual uint32_t AvCharGetAllegiance(uint32_t agent) = 0;
    virtual uint32_t AvCharGetFlags(uint32_t agent) = 0;
    // A character view's combo state (0 to 3; 0 without a view), broadcast as AV_MSG_STANCE.
    virtual uint32_t AvCharGetComboState(uint32_t agent) = 0;
    // The camera's reads: where a view stands and looks, its height, its character's status
    // bits, the views of a kind mask (in a rectangle), the focus agent, and the fade of the
    // agent the camera sits in.
    virtual void AvGetPosition(Vector3* out, uint32_t agent) = 0;
    virtual void AvGetFacing(Vector2* out, uint32_t agent) = 0;
    virtual float AvGetHeight(uint32_t agent) = 0;
    virtual uint32_t AvCharGetStatus(uint32_t agent) = 0;
    virtual void AvFindAgents(uint32_t mask, TArray<uint32_t>* out) = 0;
    virtual void AvFindAgentsInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out) = 0;
    virtual uint32_t AvGetFocusAgent() = 0;
    // The map marker the view is focused on, 0 for none.
    virtual uint32_t AvGetFocusMarker() = 0;
    // The walked trail's grid of the current map.
    virtual const AvMapGrid* AvGetMapGrid() = 0;
    virtual void AvSetBaseOpacity(uint32_t agent, uint8_t opacity) = 0;
    virtual uint32_t AvMatches(uint32_t agent, uint32_t filter) = 0;
    virtual bool AvCharIsDead(uint32_t agent) = 0;
    // The target keys: each selects among the agents that pass the filter and answers the agent.
    virtual void AvTargetClear() = 0;
    virtual uint32_t AvTargetSelectNearest(uint32_t filter) = 0;
    virtual uint32_t AvTargetSelectNext(uint32_t filter) = 0;
    virtual uint32_t AvTargetSelectPrev(uint32_t filter) = 0;
    virtual uint32_t AvTargetSelectScreenNext(uint32_t filter) = 0;
    virtual uint32_t AvTargetSelectScreenPrev(uint32_t filter) = 0;
    virtual void AvSelectSetHighlight(uint32_t agent) = 0;
    // The options the preferences and held keys set, the overlays a cinematic hides.
    virtual void AvSetNameOption(uint32_t on) = 0;
    virtual void AvSelectSetAutoNearest(uint32_t on) = 0;
    virtual void AvSelectSetAutoClosest(uint32_t on) = 0;
    virtual void AvOverlaysHide() = 0;
    virtual void AvOverlaysShow() = 0;
    // The developer's agent log written out.
    virtual void AvLogSave(const char16_t* fileName) = 0;
    // The gadget client's views: made and dropped with their agents, launched, coloured by a team
    // colour or by a team token's party, opened and closed with the state flags, untargetable.
    virtual void AvGadgetCreate(uint32_t agent, uint32_t classIndex) = 0;
    virtual void AvGadgetDestroy(uint32_t agent) = 0;
    virtual void AvGadgetLaunch(uint32_t agent) = 0;
    virtual void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) = 0;
    virtual void AvGadgetSetParty(uint32_t agent, uint32_t teamToken) = 0;
    virtual void AvGadgetPlayOpen(uint32_t agent, uint32_t flags) = 0;
    virtual void AvGadgetPlayClose(uint32_t agent, uint32_t flags) = 0;
    virtual void AvGadgetSetUntargetable(uint32_t agent, bool on) = 0;
    // The cinematic client's: a cinematic's start and end, and its statements on a character's
    // view (Av.h says what each does; an agent without a character view is left alone).
    virtual void AvCinematicBegin() = 0;
    virtual void AvCinematicEnd() = 0;
    virtual void AvCharSetFade(uint32_t agent, float target, uint32_t milliseconds) = 0;
    virtual void AvCharRefreshWeapons(uint32_t agent, bool clear) = 0;
    virtual void AvCharPlayCustomAnim(uint32_t agent, uint32_t animId, bool alternate,
                                      uint32_t variant) = 0;
    virtual void AvCharEndCustomAnim(uint32_t agent) = 0;
    virtual void AvCharModelSeqPlay(uint32_t agent, uint32_t sequenceId, bool dropAtEnd) = 0;
    virtual void AvCharModelSeqStop(uint32_t agent, uint32_t sequenceId) = 0;
    virtual void AvCharModelSeqSetTime(uint32_t agent, uint32_t sequenceId, float fraction) = 0;
    virtual void AvCharSetLipSyncSound(uint32_t agent, HHandle sound) = 0;
    virtual void AvCharStopLipSync(uint32_t agent) = 0;
    // The game view's frame: the views move on by the tick's seconds and take the camera that
    // draws them.
    virtual void AvUpdate(float elapsedSeconds) = 0;
    virtual void AvSetCamera(const Vector3& eye, const Vector3& target) = 0;
    // The name labels' profession line: a character's professions and level, from its view or
    // from its stored data.
    virtual void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) = 0;
    virtual uint32_t AvCharGetLevel(uint32_t agent) = 0;
    // The status bars' reads: a character's health and energy records, whether anything is known
    // of it, its team colour id, its combo stance and its name colour (both only with a view).
    virtual void AvCharGetStat(uint32_t agent, AvCharStat* stat) = 0;
    virtual void AvCharGetEnergy(uint32_t agent, AvCharStat* stat) = 0;
    virtual uint32_t AvCharExists(uint32_t agent) = 0;
    virtual uint32_t AvCharGetTeamColor(uint32_t agent) = 0;
    virtual uint32_t AvCharGetStance(uint32_t agent) = 0;
    virtual uint32_t AvCharGetNameColor(uint32_t agent, bool light) = 0;
    // The dolls' copy of a character's body and its model (both null without a view; the caller
    // releases both).
    virtual void AvCharCloneModel(uint32_t agent, HHandle* model, HHandle* composite) = 0;
    // Bit 0x10 of a character's class flags (0 without a view).
    virtual uint32_t AvCharTestClassFlag(uint32_t agent) = 0;

protected:
    ~AvScreens() = default;
};

AvScreens& AvGetScreens();
// Tests install their fake; null puts the program's views back.
void AvSetScreens(AvScreens* screens);
