// Which agent-view operation each of the character client's view handlers is. The client routes
// an agent value, a status or a view message by a handler name and its values (the value kind,
// "22a" to "22d", "aura", "appearance", "status1", "status2", "equip", "unequip" or the message
// id); this is where the
// name becomes an action or effect of the character's view. Values arrive as doubles, floats
// and words exactly.
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "engine/agent/Agent.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"

namespace {
FCharCliViewObserver s_observer;   // tests only

uint32_t Word(double value) {
    // Server words are 32-bit; a float that is no word (negative, fractional) gives 0.
    return value >= 0.0 && value <= 4294967295.0 ? uint32_t(value) : 0u;
}

float Float(double value) {
    return float(value);
}

AgentPoint At(double x, double y, double plane) {
    return {Float(x), Float(y), int32_t(Word(plane)), 0.0f};
}

bool HasCharView(uint32_t agent) {
    return AvGetType(agent) == AGENTVIEW_KIND_CHAR;
}

// Message 166 and the player's own equipment show an item in a slot alike.
void Equip(uint32_t agent, const double* v) {
    if (HasCharView(agent))
        AvCharAction9(agent, Word(v[0]), Word(v[1]));
}

using Route = void (*)(uint32_t agent, const double* v);
struct RouteEntry {
    const char* handler;
    uint32_t values;   // how many the handler takes; fewer refuse the route
    Route route;
};

// The attack sequence: a swing at a target (4), the result that waits for its blow (1), a second
// blow (2) and its end (3); skills cast (50) and used (60) at their target, the attack result on
// the target (38). The other no-value kinds end casts and pick-ups or show small effects.
const RouteEntry s_routes[] = {
    {"appearance", 0, [](uint32_t agent, const double*) { AvCharAction15(agent); }},
    {"1", 0, [](uint32_t agent, const double*) { AvCharAction0(agent); }},
    {"2", 0, [](uint32_t agent, const double*) { AvCharAction1(agent); }},
    {"3", 0, [](uint32_t agent, const double*) { AvCharAction2(agent); }},
    {"4", 2, [](uint32_t agent, const double* v) { AvCharAction3(agent, Word(v[0]), Word(v[1])); }},
    {"9", 0, [](uint32_t agent, const double*) { AvCharAction13(agent); }},
    {"11", 1, [](uint32_t agent, const double* v) { AvCharEffect3(agent, Word(v[0])); }},
    {"12", 0, [](uint32_t agent, const double*) { AvCharAction17(agent); }},
    {"13", 0, [](uint32_t agent, const double*) { AvCharAction22(agent); }},
    {"16", 4,
     [](uint32_t agent, const double* v) {
         AvCharDamage(agent, Word(v[0]), Float(v[1]), Word(v[2]), Word(v[3]));
     }},
    {"19", 0, [](uint32_t agent, const double*) { AvCharAction19(agent); }},
    {"20", 2,
     [](uint32_t agent, const double* v) { AvCharEffect9(agent, Word(v[0]), Word(v[1])); }},
    {"22a", 3,
     [](uint32_t agent, const double* v) {
         AvCharAction5(agent, Word(v[0]), Word(v[1]), Word(v[2]));
     }},
    {"22b", 2,
     [](uint32_t agent, const double* v) { AvCharAction6(agent, Word(v[0]), Word(v[1])); }},
    {"22c", 2,
     [](uint32_t agent, const double* v) { AvCharAction7(agent, Word(v[0]), Word(v[1])); }},
    {"22d", 2,
     [](uint32_t agent, const double* v) { AvCharAction8(agent, Word(v[0]), Word(v[1])); }},
    {"29", 1, [](uint32_t agent, const double* v) { AvCharEffect4(agent, Word(v[0])); }},
    {"30", 1, [](uint32_t agent, const double* v) { AvCharEffect8(agent, Word(v[0])); }},
    {"31", 1, [](uint32_t agent, const double* v) { AvCharSetGlow(agent, Word(v[0])); }},
    {"33", 2,
     [](uint32_t agent, const double* v) { AvCharSetStatValue2(agent, Word(v[0]), Float(v[1])); }},
    {"35", 1, [](uint32_t agent, const double* v) { AvCharKnockDown(agent, Float(v[0])); }},
    {"36", 1, [](uint32_t agent, const double* v) { AvCharSetLevel(agent, uint8_t(Word(v[0]))); }},
    {"37", 1,
     [](uint32_t agent, const double* v) { AvCharQueueLevel(agent, uint8_t(Word(v[0]))); }},
    {"38", 2,
     [](uint32_t agent, const double* v) { AvCharEffect7(agent, Word(v[0]), Word(v[1])); }},
    {"39", 1, [](uint32_t agent, const double* v) { AvCharShowNpcIcon(agent, Word(v[0])); }},
    {"41", 2,
     [](uint32_t agent, const double* v) { AvCharSetStatMax(agent, Word(v[0]), Word(v[1])); }},
    {"43", 2,
     [](uint32_t agent, const double* v) { AvCharSetStatRate2(agent, Word(v[0]), Float(v[1])); }},
    {"46", 0, [](uint32_t agent, const double*) { AvCharAction23(agent); }},
    {"47", 0, [](uint32_t agent, const double*) { AvCharAction18(agent); }},
    {"49", 0, [](uint32_t agent, const double*) { AvCharEffect1(agent); }},
    {"50", 2,
     [](uint32_t agent, const double* v) { AvCharAction25(agent, Word(v[0]), Word(v[1])); }},
    {"52", 5,
     [](uint32_t agent, const double* v) {
         AvCharStatChange(agent, Word(v[0]), Word(v[1]), Float(v[2]), Word(v[3]), Word(v[4]));
     }},
    {"53", 2,
     [](uint32_t agent, const double* v) {
         // The timing belongs to a view: an agent without one has none to set.
         if (HasCharView(agent))
             AvCharSetAttackTiming(agent, Float(v[0]), Float(v[1]));
     }},
    {"54", 2,
     [](uint32_t agent, const double* v) { AvCharEffect5(agent, Word(v[0]), Word(v[1])); }},
    {"58", 0, [](uint32_t agent, const double*) { AvCharHideNpcIcon(agent); }},
    {"59", 0, [](uint32_t agent, const double*) { AvCharEndCustomAnim(agent); }},
    {"60", 2,
     [](uint32_t agent, const double* v) { AvCharAction21(agent, Word(v[0]), 0, Word(v[1])); }},
    {"61", 1, [](uint32_t agent, const double* v) { AvCharAction24(agent, Float(v[0])); }},
    {"62", 2,
     [](uint32_t agent, const double* v) {
         // Only the energy adjusts this way.
         if (Word(v[0]) == 0)
             AvCharAdjustEnergy(agent, 0, Float(v[1]));
     }},
    {"65", 1, [](uint32_t agent, const double* v) { AvCharSetCostume(agent, Word(v[0])); }},
    {"66", 1,
     [](uint32_t agent, const double* v) { AvCharSetTeamColor(agent, uint8_t(Word(v[0]))); }},
    {"71", 1,
     [](uint32_t agent, const double* v) { AvCharSetPoseVariant(agent, uint8_t(Word(v[0]))); }},
    {"91", 1, [](uint32_t agent, const double* v) { AvCharEffect13(agent, 0, Word(v[0])); }},
    {"156", 3,
     [](uint32_t agent, const double* v) {
         AvCharSetStatValueRate(agent, Word(v[0]), Float(v[1]), Float(v[2]));
     }},
    {"160", 6,
     [](uint32_t agent, const double* v) {
         AvQueueGlobalEffect(At(v[0], v[1], v[2]), agent, Word(v[3]), Word(v[4]), Word(v[5]));
     }},
    {"163", 6,
     [](uint32_t agent, const double* v) {
         // A projectile: action 9 and 27 aside, the view entries ignore an agent without a view.
         AvCharAction11(agent, At(v[0], v[1], v[2]), Float(v[3]), Word(v[4]), Word(v[5]));
     }},
    {"gadget163", 6,
     [](uint32_t agent, const double* v) {
         AvGadgetQueueHit(agent, {Float(v[0]), Float(v[1]), float(Word(v[2]))}, Float(v[3]),
                          Word(v[4]), Word(v[5]));
     }},
    {"166", 2, Equip},
    {"equip", 2, Equip},
    {"unequip", 1,
     [](uint32_t agent, const double* v) {
         if (HasCharView(agent))
             AvCharAction27(agent, Word(v[0]));
     }},
    {"gadget166", 2,
     [](uint32_t agent, const double* v) { AvGadgetQueueEffect(agent, Word(v[0]), Word(v[1])); }},
    {"aura", 2,
     [](uint32_t agent, const double* v) { AvCharEffect0(agent, Word(v[0]), Word(v[1])); }},
    {"status1", 1, [](uint32_t agent, const double* v) { AvCharSetStatus(agent, Word(v[0])); }},
    {"status2", 1,
     [](uint32_t agent, const double* v) { AvCharSetStatusLater(agent, Word(v[0])); }},
};
}   // namespace

void CharCliSetViewObserver(FCharCliViewObserver observer) {
    s_observer = observer;
}

void CharCliViewHandler(const char* handler, uint32_t agent, std::initializer_list<double> args) {
    if (s_observer)
        s_observer(handler, agent, args);
    // Agent 0 has no view; message 160's agent is a word the ghost does not read.
    if (!agent && strcmp(handler, "160") != 0)
        return;
    for (const RouteEntry& entry : s_routes) {
        if (strcmp(entry.handler, handler) != 0)
            continue;
        if (args.size() < entry.values) {
            LogMsg(2, "CharCliViewHandler: %s with %u values refused", handler,
                   uint32_t(args.size()));
            return;
        }
        entry.route(agent, args.begin());
        return;
    }
}
