// qv/agentview/tests/support/AvFake.h: the agent views as the screens' tests script them. Built,
// it stands in for the views until destroyed; each answer is a field, each change is recorded in
// `calls` ("manual 41", "gadget open 10 33"). A test that needs more derives and overrides.
#pragma once
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/agent/Agent.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvScreens.h"

// Answers come from three places: the view-wide fields, the per-agent records read through
// AgentOf, and the sets valid, matching and dead. The three are independent, so an agent added
// only to `agents` still fails AvValidate until its id is in `valid` too.
class CAvFake : public AvScreens {
public:
    // Registers this object's own address, so the fake must stay where it was built until it is
    // destroyed.
    CAvFake() { AvSetScreens(this); }
    // Passes null rather than whatever was registered before, so two fakes must not overlap:
    // destroying the inner one would not bring the outer one back.
    virtual ~CAvFake() { AvSetScreens(nullptr); }
    // A copy's destructor would clear the registration while the first fake was still in use.
    CAvFake(const CAvFake&) = delete;
    CAvFake& operator=(const CAvFake&) = delete;

    uint32_t AvValidate(uint32_t agent) override { return valid.count(agent) ? 1 : 0; }
    // One velocity serves all agents; the id is ignored.
    void AvGetVelocity(Vector3* out, uint32_t) override { *out = velocity; }
    void AvSetTargetCursor(const AgentPoint& point) override { cursors.push_back(point); }
    uint32_t AvSelectGetManual() override { return manual; }
    uint32_t AvSelectGetAuto() override { return automatic; }
    uint32_t AvSelectGetTarget() override { return target; }
    // Stores the agent as well as logging it, so a later AvSelectGetManual returns the new
    // selection.
    void AvSelectSetManual(uint32_t agent) override {
        manual = agent;
        calls.push_back("manual " + std::to_string(agent));
    }
    uint32_t AvSelectGetHighlight() override { return highlight; }
    // Answers the scripted agent whatever the point, so a test needs no scene or camera.
    uint32_t AvPick(uint32_t, const Vector2&) override { return picked; }
    bool AvIsCinematic() override { return cinematic; }
    uint32_t AvGetType(uint32_t agent) override { return AgentOf(agent).type; }
    uint32_t AvGadgetGetFlags(uint32_t agent) override { return AgentOf(agent).gadgetFlags; }
    uint32_t AvCharGetPlayerId(uint32_t agent) override { return AgentOf(agent).player; }
    uint32_t AvCharGetAllegiance(uint32_t agent) override { return AgentOf(agent).allegiance; }
    uint32_t AvCharGetFlags(uint32_t agent) override { return AgentOf(agent).flags; }
    uint32_t AvCharGetComboState(uint32_t agent) override { return AgentOf(agent).stance; }
    void AvGetPosition(Vector3* out, uint32_t agent) override { *out = AgentOf(agent).position; }
    void AvGetFacing(Vector2* out, uint32_t agent) override { *out = AgentOf(agent).facing; }
    float AvGetHeight(uint32_t agent) override { return AgentOf(agent).height; }
    uint32_t AvCharGetStatus(uint32_t agent) override { return AgentOf(agent).status; }
    // Every agent the views know, whatever the mask.
    void AvFindAgents(uint32_t, TArray<uint32_t>* out) override {
        // The map iterates in ascending id order, so the result does not depend on the order in
        // which a test added its agents. Ids are added to `out` without clearing it first.
        for (const auto& [id, agent] : agents)
            out->Add(id);
    }
    void AvFindAgentsInRect(const RectF& rect, uint32_t, TArray<uint32_t>* out) override {
        // All four edges count as inside: with x0 = 0 and x1 = 10, an agent at x = 10 is found.
        // Height is not compared, and the mask is ignored as in AvFindAgents.
        for (const auto& [id, agent] : agents)
            if (agent.position.x >= rect.x0 && agent.position.x <= rect.x1 &&
                agent.position.y >= rect.y0 && agent.position.y <= rect.y1)
                out->Add(id);
    }
    uint32_t AvGetFocusAgent() override { return focus; }
    uint32_t AvGetFocusMarker() override { return focusMarker; }
    // Points at the fake's own grid, so a test's later edits show through a pointer already handed
    // out, which is good only while the fake lives.
    const AvMapGrid* AvGetMapGrid() override { return &mapGrid; }
    void AvSetBaseOpacity(uint32_t agent, uint8_t opacity) override {
        // Only logged: no field of the agent's record changes. The uint8_t is promoted to int, so
        // it prints as a number, as in "opacity 7 128".
        calls.push_back("opacity " + std::to_string(agent) + " " + std::to_string(opacity));
    }
    // The filter is ignored; an agent outside `matching` fails all filters alike.
    uint32_t AvMatches(uint32_t agent, uint32_t) override { return matching.count(agent) ? 1 : 0; }
    bool AvCharIsDead(uint32_t agent) override { return dead.count(agent) != 0; }
    void AvTargetClear() override { calls.push_back("clear target"); }
    uint32_t AvTargetSelectNearest(uint32_t filter) override { return Select("nearest", filter); }
    uint32_t AvTargetSelectNext(uint32_t filter) override { return Select("next", filter); }
    uint32_t AvTargetSelectPrev(uint32_t filter) override { return Select("prev", filter); }
    uint32_t AvTargetSelectScreenNext(uint32_t filter) override {
        return Select("screen next", filter);
    }
    uint32_t AvTargetSelectScreenPrev(uint32_t filter) override {
        return Select("screen prev", filter);
    }
    // Unlike the manual selection, this leaves the `highlight` field alone, so
    // AvSelectGetHighlight keeps answering what the test scripted.
    void AvSelectSetHighlight(uint32_t agent) override {
        calls.push_back("highlight " + std::to_string(agent));
    }
    void AvSetNameOption(uint32_t on) override { calls.push_back("names " + std::to_string(on)); }
    void AvSelectSetAutoNearest(uint32_t on) override {
        calls.push_back("auto nearest " + std::to_string(on));
    }
    void AvSelectSetAutoClosest(uint32_t on) override {
        calls.push_back("auto closest " + std::to_string(on));
    }
    void AvOverlaysHide() override { calls.push_back("overlays hidden"); }
    void AvOverlaysShow() override { calls.push_back("overlays shown"); }
    void AvLogSave(const char16_t*) override { calls.push_back("log saved"); }
    void AvGadgetCreate(uint32_t agent, uint32_t classIndex) override {
        Gadget("create", agent, classIndex);
    }
    void AvGadgetDestroy(uint32_t agent) override { Gadget("destroy", agent); }
    void AvGadgetLaunch(uint32_t agent) override { Gadget("launch", agent); }
    void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) override {
        Gadget("color", agent, colorId);
    }
    void AvGadgetSetParty(uint32_t agent, uint32_t teamToken) override {
        Gadget("party", agent, teamToken);
    }
    void AvGadgetPlayOpen(uint32_t agent, uint32_t flags) override { Gadget("open", agent, flags); }
    void AvGadgetPlayClose(uint32_t agent, uint32_t flags) override {
        Gadget("close", agent, flags);
    }
    // The bool becomes a number on its way into Gadget: "gadget untargetable 10 1".
    void AvGadgetSetUntargetable(uint32_t agent, bool on) override {
        Gadget("untargetable", agent, on);
    }
    void AvCinematicBegin() override { calls.push_back("cinematic begin"); }
    void AvCinematicEnd() override { calls.push_back("cinematic end"); }
    void AvCharSetFade(uint32_t agent, float target, uint32_t ms) override {
        // std::to_string writes a float with six decimals, so a fade to 0.5 over 250 ms reads
        // "fade 4 0.500000 250".
        calls.push_back("fade " + std::to_string(agent) + " " + std::to_string(target) + " " +
                        std::to_string(ms));
    }
    void AvCharRefreshWeapons(uint32_t agent, bool clear) override {
        Char("weapons", agent, {clear});
    }
    void AvCharPlayCustomAnim(uint32_t agent, uint32_t animId, bool alternate,
                              uint32_t variant) override {
        // Flags are logged as 0 or 1 in argument order: "anim 4 1365 0 2" is animation 1365, not
        // alternate, variant 2.
        Char("anim", agent, {animId, alternate, variant});
    }
    void AvCharEndCustomAnim(uint32_t agent) override { Char("anim end", agent, {}); }
    void AvCharModelSeqPlay(uint32_t agent, uint32_t sequenceId, bool dropAtEnd) override {
        Char("seq play", agent, {sequenceId, dropAtEnd});
    }
    void AvCharModelSeqStop(uint32_t agent, uint32_t sequenceId) override {
        Char("seq stop", agent, {sequenceId});
    }
    void AvCharModelSeqSetTime(uint32_t agent, uint32_t sequenceId, float fraction) override {
        // The log holds whole numbers only, so the fraction is kept as a percentage cut toward
        // zero: 0.25 gives 25 and 0.999 gives 99. The fraction must not be negative.
        Char("seq time", agent, {sequenceId, uint32_t(fraction * 100)});
    }
    // The sound handle is neither logged nor released here.
    void AvCharSetLipSyncSound(uint32_t agent, HHandle) override { Char("lip sync", agent, {}); }
    void AvCharStopLipSync(uint32_t agent) override { Char("lip sync end", agent, {}); }
    // Kept apart from `calls`, so per-frame updates do not get in among the logged changes.
    void AvUpdate(float elapsedSeconds) override { updates.push_back(elapsedSeconds); }
    void AvSetCamera(const Vector3& eye, const Vector3& target) override {
        // Only the latest camera is kept; earlier ones are overwritten and nothing is logged.
        cameraEye = eye;
        cameraTarget = target;
    }
    void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) override {
        *primary = AgentOf(agent).professions[0];
        *secondary = AgentOf(agent).professions[1];
    }
    uint32_t AvCharGetLevel(uint32_t agent) override { return AgentOf(agent).level; }
    void AvCharGetStat(uint32_t agent, AvCharStat* stat) override { *stat = AgentOf(agent).health; }
    void AvCharGetEnergy(uint32_t agent, AvCharStat* stat) override {
        *stat = AgentOf(agent).energy;
    }
    // Read from the record, not from its presence: an agent in `agents` still answers 0 until its
    // `exists` is set.
    uint32_t AvCharExists(uint32_t agent) override { return AgentOf(agent).exists; }
    uint32_t AvCharGetTeamColor(uint32_t agent) override { return AgentOf(agent).teamColor; }
    uint32_t AvCharGetStance(uint32_t agent) override { return AgentOf(agent).stance; }
    uint32_t AvCharGetNameColor(uint32_t agent, bool) override { return AgentOf(agent).nameColor; }
    // An agent with `body` gets two fresh handles of an empty object, which the caller releases.
    void AvCharCloneModel(uint32_t agent, HHandle* model, HHandle* composite) override {
        // An unknown agent has no body, so both handles come back null. Each call with a body
        // makes new objects, so handles from separate calls are released separately.
        const bool body = AgentOf(agent).body;
        *model = body ? HandleCreate(new CRefObject, "HModel", 0) : nullptr;
        *composite = body ? HandleCreate(new CRefObject, "HComposite", 0) : nullptr;
    }
    uint32_t AvCharTestClassFlag(uint32_t agent) override { return AgentOf(agent).classFlag; }

    // A gadget view's change: "gadget open 10 33".
    void Gadget(const char* what, uint32_t agent) {
        // The inner parentheses make a std::string first; joining "gadget " directly to `what`
        // would add two pointers and not compile.
        calls.push_back("gadget " + (what + (" " + std::to_string(agent))));
    }
    void Gadget(const char* what, uint32_t agent, uint32_t value) {
        Gadget(what, agent);
        // Extends the entry the shorter overload has just pushed, so one change stays one entry.
        calls.back() += " " + std::to_string(value);
    }
    // A character view's change: "seq play 4 1365 1".
    void Char(const char* what, uint32_t agent, std::initializer_list<uint32_t> words) {
        std::string text = what + (" " + std::to_string(agent));
        // An empty list leaves just the name and agent, as in "lip sync 4".
        for (uint32_t word : words)
            text += " " + std::to_string(word);
        calls.push_back(text);
    }
    uint32_t Select(const char* how, uint32_t filter) {
        // Logs the key and its filter, as in "screen next 3", then answers the scripted agent.
        // `target` stays as it was, so a test that expects AvSelectGetTarget to follow must set it
        // itself.
        calls.push_back(how + (" " + std::to_string(filter)));
        return selected;
    }

    // What the views know of an agent; an unknown one answers zeros.
    struct Agent {
        uint32_t type = 0;
        uint32_t allegiance = 0;
        uint32_t flags = 0;
        uint32_t player = 0;
        uint32_t gadgetFlags = 0;
        Vector3 position = {0, 0, 0};
        // The one default that is not zero: an agent without a scripted facing still has a unit
        // direction, along +x.
        Vector2 facing = {1, 0};
        float height = 0;
        uint32_t status = 0;
        uint32_t professions[2] = {0, 0};
        uint32_t level = 0;
        AvCharStat health = {0, 0, 0, 0, 0};
        AvCharStat energy = {0, 0, 0, 0, 0};
        uint32_t exists = 0;
        uint32_t teamColor = 0;
        uint32_t stance = 0;   // the view's one byte, its combo state too
        uint32_t nameColor = 0;
        bool body = false;   // the view has a body to copy
        uint32_t classFlag = 0;
    };
    Agent AgentOf(uint32_t agent) const {
        // Looks up without inserting, so merely asking about an unknown agent does not make
        // AvFindAgents list it. The record is returned by value; a test changes an agent through
        // `agents`.
        auto found = agents.find(agent);
        return found == agents.end() ? Agent() : found->second;
    }

    std::set<uint32_t> valid;
    Vector3 velocity = {0, 0, 0};
    std::vector<AgentPoint> cursors;
    uint32_t manual = 0, automatic = 0, target = 0;
    uint32_t highlight = 0, picked = 0;
    bool cinematic = false;
    uint32_t focus = 0;
    uint32_t focusMarker = 0;
    AvMapGrid mapGrid;
    std::map<uint32_t, Agent> agents;
    std::set<uint32_t> matching, dead;   // the agents every filter passes, the dead ones
    uint32_t selected = 0;               // what the target keys select
    std::vector<float> updates;          // the seconds of each update
    Vector3 cameraEye = {0, 0, 0}, cameraTarget = {0, 0, 0};
    // One log shared by selection, gadget, character and overlay changes, in the order they were
    // made, so a test can check order across them. Target cursors, updates and camera moves go to
    // their own fields instead.
    std::vector<std::string> calls;
};
