// The player's target: the manual target the player chose, else an automatic one picked every
// second frame among nearby agents, and a highlighted agent beside them. The views carry the
// marks; every change goes to the UI, and to the server when what it knows changes.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/Map.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

namespace {
// Exclusive bound on the ring art index: 0, 1 and 2 are accepted.
constexpr uint32_t SELECT_ART = 3;
constexpr uint32_t RING_FILE = 9089;
constexpr uint32_t RING_DASHED_FILE = 9091;
constexpr uint32_t RING_TEXTURE_FLAGS = 32;
constexpr uint32_t CURSOR_FILE = 9097;
// The two searches draw on different sets of agents: this mask feeds the plain distance search,
// SCORED_MASK the scored one.
constexpr uint32_t CLOSEST_MASK = 0x3020000;
constexpr uint32_t SCORED_MASK = 0x1F808;
// Ranges are kept squared so that they compare with squared distances without a root: 200 units
// here, 1250 units for the scored search below.
constexpr float CLOSEST_RANGE_SQ = 40000.0f;
constexpr float SCORED_RANGE_SQ = 1562500.0f;
// How long a fresh automatic target is favoured over its rivals, so that two agents with nearly
// equal scores don't trade places at every evaluation.
constexpr float HOLD_SECONDS = 0.2f;
constexpr uint32_t CHAR_STATUS_GONE = 0x10000;

// Everything the selection remembers between calls. Ids are 0 for none. AvSelectSet is the one
// place that changes autoTarget and manual individually, which keeps them in step with the marks
// on the views; init and shutdown reset the whole struct.
struct SelectState {
    uint32_t autoTarget = 0;
    uint32_t manual = 0;
    // A character that was the manual target when its view went away; AvSelectRestore selects it
    // again if it returns. Choosing another manual target clears it.
    uint32_t remembered = 0;
    uint32_t highlight = 0;
    bool scored = false;
    bool closest = false;
    // Updates left until the next automatic evaluation; 0 evaluates on the very next update.
    uint32_t countdown = 0;
    float hold = 0.0f;
    // Filled by AvSelectStash(false) and emptied by AvSelectStash(true), whether or not the agents
    // could be selected again.
    uint32_t stashedManual = 0;
    uint32_t stashedHighlight = 0;
    HGrTexture ring = nullptr;
    HGrTexture ringDashed = nullptr;
    AvGhost* cursor = nullptr;
};
SelectState s_select;   // main context thread only

// While this holds, AvSelectSet and AvSelectSetHighlight leave the selection as it is.
bool Hidden() {
    return AvOverlayCounter() < 0;
}

// For ids the selection already holds, whose views are expected to exist; ids from elsewhere go
// through ManagerFindAgent and a null check.
AgentView* SelectMustFind(uint32_t agent) {
    AgentView* view = ManagerFindAgent(agent);
    ASSERT_TEXT(view, "ptr");
    return view;
}

// The agent that carries the manual mark: a manual target that is neither the automatic one
// (the player only confirmed it) nor hostile (the ring says enough).
uint32_t MarkOf(uint32_t manual, uint32_t autoTarget) {
    // With manual 7 and automatic 7 the mark is 0; with manual 7 and automatic 9 it is 7, unless 7
    // is a character of allegiance 3.
    if (!manual || manual == autoTarget)
        return 0;
    const CharView* view = AvManagerFindChar(manual);
    return view && view->m_allegiance == 3 ? 0 : manual;
}

// A view worth selecting again after it came back: not a character the client has let go.
bool Returnable(uint32_t agent) {
    const AgentView* view = ManagerFindAgent(agent);
    if (!view)
        return false;
    const CharView* character = AvManagerFindChar(agent);
    // Agents that aren't characters pass with a view alone, and so does a character whose data
    // pointer is null.
    return !(character && character->m_data && (character->m_data->status & CHAR_STATUS_GONE));
}

HGrTexture LoadRingTexture(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, RING_TEXTURE_FLAGS);
}

// Runs when the ghost ends by itself too, so AvSetTargetCursor never destroys a pointer that is
// already dead.
void CursorEnded(AvGhost* ghost) {
    ASSERT_TEXT(ghost == s_select.cursor, "ghost == s_targetCursor");
    s_select.cursor = nullptr;
}

// Picks the automatic target from the modes that are on; with both off the candidate stays 0,
// which clears the current one.
void EvaluateAuto() {
    uint32_t candidate = 0;
    if (!Hidden()) {
        if (s_select.scored)
            candidate = AvSelectBestScored();
        // The distance search is a fallback. It measures in three dimensions, unlike the scored
        // search, which ignores height.
        if (!candidate && s_select.closest) {
            TArray<uint32_t> ids;
            AvManagerFindMatching(CLOSEST_MASK, &ids);
            const Vector3 focus = *AvGetFocusPosition();
            float best = CLOSEST_RANGE_SQ;
            for (uint32_t id : ids) {
                const AgentView* view = ManagerFindAgent(id);
                ASSERT_TEXT(view, "agent");
                const Vector3 d = {view->m_position.x - focus.x, view->m_position.y - focus.y,
                                   view->m_position.z - focus.z};
                const float distance = AvVecLengthSquared(d);
                // The first agent may lie exactly on the 200 unit limit; after that only a
                // strictly nearer one replaces it, so ties keep the earlier id.
                if (distance <= best && (!candidate || distance < best)) {
                    best = distance;
                    candidate = id;
                }
            }
        }
    }
    if (candidate == s_select.autoTarget)
        return;
    // Set only on a change, after the early return above; restarting it at every evaluation would
    // keep the bonus from fading.
    s_select.hold = HOLD_SECONDS;
    AvSelectSet(s_select.manual, candidate);
}

// The id is cleared even while hidden, but the view is touched only when the overlays show.
void HighlightOff() {
    if (s_select.highlight && !Hidden())
        SelectMustFind(s_select.highlight)->SetHighlighted(false);
    s_select.highlight = 0;
}
}   // namespace

// ---- Start-up and shut-down ----
void AvSelectInit() {
    // The ring textures outlive a reset: clearing the handles here would lose the references and
    // load the art again.
    const HGrTexture ring = s_select.ring, dashed = s_select.ringDashed;
    s_select = {};
    s_select.ring = ring;
    s_select.ringDashed = dashed;
}

void AvSelectShutdown() {
    HandleReleaseSafe(s_select.ring);
    HandleReleaseSafe(s_select.ringDashed);
    s_select = {};
}

// ---- Rings ----
HMapOverlay AvSelectCreateRing(float radius, uint32_t art) {
    ASSERT_TEXT(art < SELECT_ART, "art < SELECT_ART");
    // The arts load with the first ring, as the shadows' blob does.
    if (!s_select.ring)
        s_select.ring = LoadRingTexture(RING_FILE);
    if (!s_select.ringDashed)
        s_select.ringDashed = LoadRingTexture(RING_DASHED_FILE);
    ASSERT_TEXT(s_select.ring, "s_texSelect");
    ASSERT_TEXT(s_select.ringDashed, "s_texSelectDashed");
    switch (art) {
        case 0: {
            const uint32_t flags = 18;
            const MapOverlayLayerParam params[] = {{0, 6, 0.7853982f}};
            HMapOverlay ring = MapOverlayCreateCircle(radius, 1, &s_select.ringDashed, &flags);
            MapOverlaySetLayerParams(ring, 1, params);
            return ring;
        }
        case 1: {
            const HHandle textures[2] = {s_select.ring, s_select.ring};
            const uint32_t flags[2] = {6, 6};
            // The counts passed below, 2 layers and 5 parameters, must match these array lengths.
            const MapOverlayLayerParam params[] = {{0, 3, 0.25f},
                                                   {0, 5, 0.33333334f},
                                                   {1, 3, 0.25f},
                                                   {1, 5, 0.33333334f},
                                                   {1, 4, 1.5f}};
            HMapOverlay ring = MapOverlayCreateCircle(radius, 2, textures, flags);
            MapOverlaySetLayerParams(ring, 5, params);
            return ring;
        }
        default: {
            const uint32_t flags = 2;
            return MapOverlayCreateCircle(radius, 1, &s_select.ring, &flags);
        }
    }
}

void AvRingCreate(AgentView* view, const AgentSelectStyle& style) {
    // Drops the earlier ring first, as the assignment below overwrites its handle.
    view->ReleaseRing();
    view->m_ring = AvSelectCreateRing(view->Radius(), style.art);
    // Reorders a packed colour into bytes with the top byte last: 0x80FF4020 becomes FF, 40, 20,
    // 80.
    const uint8_t colour[4] = {uint8_t(style.colour >> 16), uint8_t(style.colour >> 8),
                               uint8_t(style.colour), uint8_t(style.colour >> 24)};
    MapOverlaySetColor(view->m_ring, colour);
    AvRingPlace(view->m_ring, {view->m_position.x, view->m_position.y, view->m_plane, 0.0f},
                view->m_facing);
}

void AvRingRelease(HHandle ring) {
    HandleReleaseSafe(ring);
}

void AvRingPlace(HHandle ring, const AgentPoint& point, const float facing[2]) {
    // The facing is the heading's (cos, sin); the overlay turns by the heading's (sin, cos).
    const float rotation[2] = {facing[1], facing[0]};
    MapOverlaySetPosition(ring, {point.x, point.y, uint32_t(point.plane), 0}, rotation);
}

// ---- The selection ----
void AvSelectSet(uint32_t manual, uint32_t autoTarget) {
    ASSERT_TEXT(!(manual && !ManagerFindAgent(manual)),
                "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT_TEXT(!(autoTarget && !ManagerFindAgent(autoTarget)),
                "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    // Stands before the hidden test, so a manual choice forgets the remembered agent even when the
    // selection itself is then ignored.
    if (manual)
        s_select.remembered = 0;
    if (Hidden())
        return;
    if (autoTarget == s_select.autoTarget && manual == s_select.manual)
        return;
    // A manual target outranks the automatic one. With manual 7, a change of automatic from 3 to 4
    // leaves the target at 7, and no view changes its targeted state.
    const uint32_t oldTarget = s_select.manual ? s_select.manual : s_select.autoTarget;
    const uint32_t newTarget = manual ? manual : autoTarget;
    const bool targetChanged = oldTarget != newTarget;
    if (targetChanged) {
        if (oldTarget)
            SelectMustFind(oldTarget)->SetTargeted(false);
        if (newTarget)
            SelectMustFind(newTarget)->SetTargeted(true);
    }
    // Both marks are worked out before the state is overwritten. An automatic change alone can
    // move the mark: manual 7 loses it when the automatic target also becomes 7.
    const uint32_t oldMark = MarkOf(s_select.manual, s_select.autoTarget);
    const uint32_t newMark = MarkOf(manual, autoTarget);
    if (oldMark != newMark) {
        if (oldMark)
            SelectMustFind(oldMark)->SetManualMark(false);
        if (newMark)
            SelectMustFind(newMark)->SetManualMark(true);
    }
    // A change that moves neither target nor mark goes to the UI only.
    if (oldMark != newMark || targetChanged)
        AvObjects().CharCliSendSelection(newTarget, newMark);
    // The comparisons need the old values, and the new ones are stored before the broadcast, so a
    // handler that calls the getters sees the selection it is told about.
    const bool autoChanged = autoTarget != s_select.autoTarget;
    const bool manualChanged = manual != s_select.manual;
    s_select.autoTarget = autoTarget;
    s_select.manual = manual;
    AvUi::Send<AV_MSG_SELECTION>(
        {newTarget, targetChanged, autoTarget, autoChanged, manual, manualChanged});
}

void AvSelectSetManual(uint32_t agent) {
    // The id may come from the server (an observed agent): one without a view is no target.
    if (agent && !ManagerFindAgent(agent)) {
        AvLogf(2, u"Selection of agent %u without a view ignored", agent);
        return;
    }
    AvSelectSet(agent, s_select.autoTarget);
}

void AvSelectSetHighlight(uint32_t agent) {
    ASSERT_TEXT(!(agent && !ManagerFindAgent(agent)), "!(agentId && !ManagerFindAgent(agentId))");
    if (Hidden() || agent == s_select.highlight)
        return;
    if (s_select.highlight)
        SelectMustFind(s_select.highlight)->SetHighlighted(false);
    if (agent)
        SelectMustFind(agent)->SetHighlighted(true);
    s_select.highlight = agent;
}

uint32_t AvSelectGetTarget() {
    return s_select.manual ? s_select.manual : s_select.autoTarget;
}

uint32_t AvSelectGetAuto() {
    return s_select.autoTarget;
}

uint32_t AvSelectGetManual() {
    return s_select.manual;
}

uint32_t AvSelectGetHighlight() {
    return s_select.highlight;
}

// Evaluates at once so that a key press shows without waiting for the countdown; repeating the
// current value does nothing.
static void SetMode(bool* mode, bool on) {
    if (*mode == on)
        return;
    *mode = on;
    EvaluateAuto();
}

void AvSelectSetAutoNearest(uint32_t on) {
    SetMode(&s_select.scored, on != 0);
}

void AvSelectSetAutoClosest(uint32_t on) {
    SetMode(&s_select.closest, on != 0);
}

// Call this while the manager can still find the view, since AvSelectSet looks it up to take its
// marks off. If the agent was both manual and automatic, both are cleared in one step.
void AvSelectForget(AgentView* view, bool wasChar) {
    const uint32_t agent = view->m_agentId;
    const bool wasManual = agent == s_select.manual;
    if (wasManual || agent == s_select.autoTarget) {
        AvSelectSet(wasManual ? 0 : s_select.manual,
                    agent == s_select.autoTarget ? 0 : s_select.autoTarget);
        if (wasManual && wasChar)
            s_select.remembered = agent;
    }
    if (agent == s_select.highlight && !Hidden()) {
        view->SetHighlighted(false);
        s_select.highlight = 0;
    }
}

void AvSelectRestore(uint32_t agent) {
    ASSERT_TEXT(agent, "agentId");
    if (agent == s_select.remembered && AvMapGetKind() != 0 && Returnable(agent))
        AvSelectSet(agent, s_select.autoTarget);
}

// Clears and sets each role the agent holds, because AvSelectSet returns early on unchanged ids
// and would not apply the marks again. Each step also broadcasts to the UI.
void AvSelectRefresh(uint32_t agent) {
    if (!agent)
        return;
    if (agent == s_select.autoTarget) {
        AvSelectSet(s_select.manual, 0);
        AvSelectSet(s_select.manual, agent);
    }
    if (agent == s_select.manual) {
        AvSelectSet(0, s_select.autoTarget);
        AvSelectSet(agent, s_select.autoTarget);
    }
    if (agent == s_select.highlight && !Hidden()) {
        AgentView* view = SelectMustFind(agent);
        view->SetHighlighted(false);
        view->SetHighlighted(true);
    }
}

void AvSelectStash(bool restore) {
    if (!restore) {
        // Saved before the clearing below, which would otherwise leave only zeros to stash.
        s_select.stashedManual = s_select.manual;
        s_select.stashedHighlight = s_select.highlight;
        AvSelectSet(0, 0);
        HighlightOff();
        return;
    }
    if (AvMapGetKind() != 0) {
        const uint32_t manual = s_select.stashedManual;
        // The automatic target isn't stashed; the next evaluation finds one afresh.
        if (manual && Returnable(manual))
            AvSelectSet(manual, 0);
        const uint32_t highlight = s_select.stashedHighlight;
        if (highlight && Returnable(highlight))
            AvSelectSetHighlight(highlight);
    }
    s_select.stashedManual = 0;
    s_select.stashedHighlight = 0;
}

void AvSelectUpdate(float elapsed) {
    // Clamped at zero because AvSelectBestScored compares with exactly 0 to switch the bonus off.
    s_select.hold = std::max(0.0f, s_select.hold - elapsed);
    // From 2, one update counts down to 1 and returns, the next reaches 0 and evaluates. A fresh
    // state starts at 0 and evaluates immediately.
    if (s_select.countdown && --s_select.countdown)
        return;
    EvaluateAuto();
    s_select.countdown = 2;
}

uint32_t AvSelectBestScored() {
    TArray<uint32_t> ids;
    AvManagerFindMatching(SCORED_MASK, &ids);
    // Falls from 1.1 right after a change to 1.0 once the hold has run out; with 0.1 seconds left
    // it is 1.05.
    const float bonus =
        s_select.hold == 0.0f ? 1.0f : 1.0f + s_select.hold / HOLD_SECONDS * 0.100000024f;
    const Vector3 focus = *AvGetFocusPosition();
    const Vector2 camera = *AvGetCameraDir2D();
    uint32_t bestAgent = 0;
    float bestScore = 0.0f;
    for (uint32_t id : ids) {
        const AgentView* view = ManagerFindAgent(id);
        ASSERT_TEXT(view, "agent");
        const float dx = view->m_position.x - focus.x;
        const float dy = view->m_position.y - focus.y;
        const float squared = dx * dx + dy * dy;
        if (squared > SCORED_RANGE_SQ)
            continue;
        const float h = std::sqrt(squared);
        // Nearness within 168 units: 1 on the focus, 0.5 at 84, 0 from 168 on. The next factor
        // falls far more slowly and is still about 0.9 at 1250.
        const float m = std::max(0.0f, (168.0f - h) / 168.0f);
        const float t = std::max(0.0f, (12499.997f - h) / 12499.997f);
        // One standing on the focus has no direction: it is neither ahead nor behind.
        const float u = h > 0.0f ? (dx / h) * camera.x + (dy / h) * camera.y : 0.0f;
        // With a unit camera direction, only agents within 60 degrees of it count as ahead. The
        // cube sharpens that: u of 0.75 gives 0.5, then 0.125.
        const float ahead = u <= 0.5f ? 0.0f : (u - 0.5f) * 2.0f;
        const float r = ahead * ahead * ahead;
        // Dividing by 1.2 brings the score on the focus to 1. Beyond 168 units only the direction
        // term is left, so an agent there that isn't ahead scores 0 and can't be chosen.
        const float score = ((1.0f - (1.0f - m) * (1.0f - m)) * 0.2f + m + (t - m) * r) / 1.2f;
        float threshold = bestScore;
        // The current target is favoured whichever comes first in the list. At bonus 1.1 it beats
        // a best of 0.52 with 0.50, as the bar drops to about 0.473; once it leads, a rival needs
        // more than 0.55.
        if (id == s_select.autoTarget)
            threshold /= bonus;
        if (bestAgent && bestAgent == s_select.autoTarget)
            threshold *= bonus;
        if (score > threshold) {
            bestAgent = id;
            bestScore = score;
        }
    }
    ASSERT_TEXT((!bestAgent && !bestScore) || (bestAgent && bestScore),
                "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return bestAgent;
}

// ---- The target cursor ----
void AvSetTargetCursor(const AgentPoint& point) {
    if (s_select.cursor) {
        // The pointer is cleared after the destroy call, not before: CursorEnded asserts that the
        // ghost it receives is still the stored one.
        AvGhostDestroy(s_select.cursor);
        s_select.cursor = nullptr;
    }
    if (Hidden())
        return;
    char16_t path[3];
    BuildArchiveFilePath(CURSOR_FILE, path);
    Vector3 ground;
    AvGroundPoint(&ground, point, point.plane);
    s_select.cursor = AvGhostCreateFromFile(path, 0, 0.0f, ground, GHOST_FLAG_NO_PRELOAD);
    // The art comes from the archive: without it there is no cursor, and the walk goes on.
    if (!s_select.cursor) {
        AvLogf(2, u"Target cursor model missing");
        return;
    }
    AvGhostSetDestroyCallback(s_select.cursor, CursorEnded);
}
