// The observer: in observer mode the client follows an agent or a map marker and orders the
// map's teams by how much of their action is near that focus, again every 5 seconds.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Ranks the map's teams around a focus point and sends the order to the UI. Choosing an agent or a
// marker stores it, clears the other and runs an update at once. The update lists the teams that
// have players, adds a weight for each counted character, sends the tokens heaviest first and arms
// the timer. When the time is due the same update runs again, so the cycle goes on until an update
// finds no focus point or a reset unschedules it. Everything works on the one observer record in
// the client context.
constexpr uint32_t CHAR_OBSERVER_PERIOD_MS = 5000;
constexpr float CHAR_OBSERVER_NEAR_SQ = 1250.0f * 1250.0f;
constexpr float CHAR_OBSERVER_MIDDLE_SQ = 2000.0f * 2000.0f;
constexpr uint32_t CHAR_OBSERVER_COUNTED_FLAGS = CharCliCharacter::FLAG_ALLY_KEPT |
                                                 CharCliCharacter::FLAG_ALLY |
                                                 CharCliCharacter::FLAG_DISPLAYED;

CharCliObserver& Observer() {
    return CharCliCtx().facets.observer;
}

bool ByToken(const CharCliObserver::Weight& a, const CharCliObserver::Weight& b) {
    return a.teamToken < b.teamToken;
}

// The list must be in token order for this search. Token 0 finds nothing, since the update never
// stores it.
CharCliObserver::Weight* FindToken(std::vector<CharCliObserver::Weight>& tokens, uint32_t token) {
    auto it =
        std::lower_bound(tokens.begin(), tokens.end(), CharCliObserver::Weight{0, token}, ByToken);
    return it != tokens.end() && it->teamToken == token ? &*it : nullptr;
}

void Schedule(CharCliObserver& observer) {
    CharCliTimerSchedule(&observer, observer.armed ? 1 : 0, 1, &observer.due);
}

// The point the teams are weighed around; false when there is none.
bool FocusPoint(const CharCliObserver& observer, float* x, float* y) {
    // A valid agent wins over a marker. An agent that is no longer valid falls through to the
    // marker, which the two setters below leave at 0 while an agent is followed.
    if (observer.agent && AgentIsValid(observer.agent)) {
        AgentPoint point;
        AgentGetPosition(&point, observer.agent);
        *x = point.x;
        *y = point.y;
        return true;
    }
    CharCliMarker marker;
    if (observer.marker && CharCliMarkerGet(observer.marker, &marker)) {
        *x = marker.x;
        *y = marker.y;
        return true;
    }
    return false;
}

}   // namespace

void CharCliObserverUpdate() {
    CharCliContext& context = CharCliCtx();
    CharCliObserver& observer = context.facets.observer;
    auto& tokens = observer.tokens;
    tokens.clear();
    for (const CharCliPlayer& player : context.players) {
        if (!player.agent || !AgentIsValid(player.agent))
            continue;
        const uint32_t token = AgentGetTeamToken(player.agent);
        auto it = std::lower_bound(tokens.begin(), tokens.end(), CharCliObserver::Weight{0, token},
                                   ByToken);
        // Inserting at the lower bound keeps the list sorted and free of duplicates: players with
        // tokens 7, 3, 7 give 3, 7.
        if (token && (it == tokens.end() || it->teamToken != token))
            tokens.insert(it, {0, token});
    }
    float focusX, focusY;
    // Without a focus nothing is sent and the timer is not armed again; the tokens stay listed
    // with weight 0.
    if (!FocusPoint(observer, &focusX, &focusY))
        return;
    const uint32_t manual = AvSelectGetManual();
    for (CharCliCharacter* character = context.characters.Head(); character;
         character = context.characters.Next(character)) {
        const uint32_t agent = character->m_agent;
        if (!character->IsPlayer() && !(character->m_flags & CHAR_OBSERVER_COUNTED_FLAGS))
            continue;
        if (!AgentIsValid(agent))
            continue;
        CharCliObserver::Weight* weight = FindToken(tokens, AgentGetTeamToken(agent));
        if (!weight)
            continue;
        // The followed or hand-selected agent counts as much as a hundred characters in the
        // nearest range, so its team normally leads.
        if (agent == observer.agent || (manual && agent == manual)) {
            weight->weight += 100;
            continue;
        }
        AgentPoint point;
        AgentGetPosition(&point, agent);
        const float dx = point.x - focusX, dy = point.y - focusY;
        const float distanceSq = dx * dx + dy * dy;
        // Squared distances avoid a root. With dx = dy = 1000 the sum is 2,000,000, above
        // 1,562,500 but within 4,000,000, so the character adds 0.5.
        weight->weight += distanceSq <= CHAR_OBSERVER_NEAR_SQ     ? 1.0f
                          : distanceSq <= CHAR_OBSERVER_MIDDLE_SQ ? 0.5f
                                                                  : 0.25f;
    }
    // The sort is stable, so teams of equal weight stay in ascending token order and do not swap
    // places between updates.
    if (tokens.size() > 1)
        std::stable_sort(tokens.begin(), tokens.end(),
                         [](const auto& a, const auto& b) { return a.weight > b.weight; });
    std::vector<uint32_t> order;
    for (const CharCliObserver::Weight& weight : tokens)
        order.push_back(weight.teamToken);
    CharCliUi::Send<UI_MSG_OBSERVER_TEAMS>({uint32_t(order.size()), order.data()});
    // Sorting by weight broke the order that FindToken needs; this restores it before the list is
    // left in the observer.
    std::sort(tokens.begin(), tokens.end(), ByToken);
    observer.armed = true;
    observer.due = AgentGetTime() + CHAR_OBSERVER_PERIOD_MS;
    Schedule(observer);
}

void CharCliObserver::Fire() {
    ASSERT(IsLinked());
    // The signed difference survives a wrap of the clock: time 0xFFFFFFF0 against due 0x10 gives
    // -32, which is not yet due.
    if (armed && int32_t(AgentGetTime() - due) >= 0) {
        // Cleared before the update, which sets it again only if it finds a focus; otherwise the
        // cycle ends here.
        armed = false;
        CharCliObserverUpdate();
    }
    // Needed when the timer came early or the update returned without scheduling.
    Schedule(*this);
    ASSERT(!IsLinked() || int32_t(GetTargetMs() - AgentGetTime()) >= 0);
}

void CharCliObserverReset(CharCliObserver& observer) {
    observer.tokens.clear();
    observer.armed = false;
    observer.due = 0;
    observer.agent = 0;
    observer.marker = 0;
    AgentTimerUnschedule(&observer);
}

void CharCliObserveAgent(uint32_t agent) {
    CharCliObserver& observer = Observer();
    // The focus must be stored before the update, which reads it from the observer.
    observer.agent = agent;
    observer.marker = 0;
    AvSetFocus(agent);
    CharCliObserverUpdate();
}

void CharCliObserveMarker(uint32_t marker) {
    CharCliObserver& observer = Observer();
    observer.agent = 0;
    observer.marker = marker;
    AvSetFocusToMarker(marker);
    CharCliObserverUpdate();
}
