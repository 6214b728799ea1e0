// Character stats, damage, status and death: the stat records' arithmetic, the API's stat and
// status operations (on the stored data at once, on the shown data through queued effects), and
// the effects that show damage numbers, hit flashes, deaths, resurrections and knock-downs.
#include <bit>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;
using IAgentView::CCharData;
using IAgentView::CCharStat;

namespace {
// The status bits the interface is told about. A change outside the mask, such as 0x200, is still
// played on the character but not broadcast.
constexpr uint32_t STATUS_REPORTED = 0x80008892;
// These are row numbers into the row table, whose priorities KnockDown and AvCharKnockDownEnd
// compare against.
constexpr uint32_t ROW_FALL = 56;
constexpr uint32_t ROW_DOWN = 57;
constexpr uint32_t ROW_GET_UP = 58;
constexpr uint32_t ROW_DYING = 62;
constexpr uint32_t ROW_RISE = 34;
constexpr uint32_t GHOST_ENERGY = 9185;
constexpr uint32_t GHOST_HEAL = 9185;
constexpr uint32_t GHOST_HURT = 9182;
constexpr uint32_t FILE_STATUS_MARKER = 195371;

// Undoes the bit_cast with which the API functions pack floats into effect words.
float Float(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
// The lower of the two fractions counts: 0.8 and 0.6 show as 0.6.
float Shown(const CCharStat& stat) {
    return std::fmin(stat.value, stat.value2);
}

// Gives 0 while there is no player, so a caller must test for that before comparing ids.
uint32_t OwnAgent() {
    const uint32_t player = AvOuter().MissionCliGetPlayerId();
    return player ? AvOuter().CharCliPlayerGetAgent(player) : 0;
}

// Takes a null view. The id is tested as well, so that a view with id 0 does not match when
// nothing has the focus.
bool IsStatsFocus(const CharView* view) {
    return view && view->m_agentId && view->m_agentId == AvManagerGetFocusAgent();
}

// The server names the stat and its numbers: only energy and health exist, and a number that
// is not finite would stay in the fractions for good.
bool StatOk(uint32_t stat, const char* operation, float a, float b = 0.0f) {
    if (stat <= AV_CHAR_STAT_HEALTH && std::isfinite(a) && std::isfinite(b))
        return true;
    LogMsg(2, "Agentview %s: stat %u with %g, %g refused", operation, stat, double(a), double(b));
    return false;
}

// A damage amount heals nothing: a positive one from the server is shown as 0.
float DamageAmount(float amount) {
    // The finite test is needed beside the comparison because negative infinity would pass as an
    // ordinary loss.
    if (amount <= 0.0f && std::isfinite(amount))
        return amount;
    LogMsg(2, "Agentview damage amount %g is positive or not finite; shown as 0", double(amount));
    return 0.0f;
}

void BroadcastStatus(uint32_t agent, uint32_t status, uint32_t changed) {
    AvUi::Send<AV_MSG_STATUS>({agent, status & STATUS_REPORTED, changed & STATUS_REPORTED});
}

// Clears the second fraction and its rate. Shown takes the lower of the two, so this is enough to
// bring a full stat to 0 without touching the first pair.
void ZeroDead(CCharData* data) {
    for (CCharStat& stat : data->stats) {
        stat.value2 = 0.0f;
        stat.rate2 = 0.0f;
    }
}

// Asks the shown data, which can lag behind the stored status until the queued effect plays.
bool DeadShown(const CharView* view) {
    return (view->m_dataVisible.status & AV_CHAR_STATUS_DEAD) != 0;
}
}   // namespace

// ---- What is played, for tests ----
static FAvCharPlayObserver s_playObserver;   // main context thread only

void AvCharSetPlayObserver(FAvCharPlayObserver observer) {
    s_playObserver = observer;
}

// The words live just as long as the call, so an observer that wants to keep them has to copy
// them.
void AvCharNotePlay(const char* call, std::initializer_list<uint32_t> words) {
    if (s_playObserver)
        s_playObserver(call, words.begin(), uint32_t(words.size()));
}

// ---- Stat records ----
void CharStatAdd(float start, float amount, float* result, float* applied) {
    // The caller also gets the part that took effect. From 0.3 a loss of 0.5 ends at 0 with -0.3
    // applied; from -0.1 the same loss changes nothing, while a gain of 0.5 leads to 0.4.
    float r = start + amount;
    // A fraction at or below 0 never falls further; above 0 it stops at 0.
    const float floor = start > 0.0f ? 0.0f : start;
    if (r > 1.0f)
        r = 1.0f;
    if (r < floor)
        r = floor;
    *result = r;
    *applied = r - start;
}

// Starts from the lower fraction but writes the second one: with 0.5 and 0.8 a loss of 0.1 sets
// the second to 0.4, and the first stays at 0.5.
void CharStatAdjust(CCharStat* stat, float amount) {
    float applied;
    CharStatAdd(Shown(*stat), amount, &stat->value2, &applied);
}

// The two fractions move independently, each by its own rate times the elapsed time.
void CharStatTick(CCharStat* stat, float dt) {
    float applied;
    if (stat->rate2 != 0.0f)
        CharStatAdd(stat->value2, stat->rate2 * dt, &stat->value2, &applied);
    if (stat->rate != 0.0f)
        CharStatAdd(stat->value, stat->rate * dt, &stat->value, &applied);
}

// Converts a fraction and rate from maximum M to m, which must not be 0. The change of the maximum
// is added to the absolute points: half of 100 is 50, and with 150 it becomes 100 of 150. Going
// from 150 to 100, half is 75 less 50, or 0.25. A low fraction can end below 0, which CharStatAdd
// accepts.
void CharStatRescale(uint32_t m, uint32_t M, float* fraction, float* rate) {
    const float absolute = float(M) * *fraction;
    // Subtracted as floats, since the unsigned difference would wrap when the maximum falls.
    float growth = float(m) - float(M);
    // Growth stops at the new maximum, so a raise does not bring the fraction above 1.
    if (growth > 0.0f)
        growth = std::fmin(growth, float(m) - absolute);
    *fraction = (absolute + growth) / float(m);
    *rate = *rate * float(M) / float(m);
}

void CharStatSetMax(CCharStat* stat, uint32_t maximum) {
    // A maximum of 0 must not reach the division in CharStatRescale.
    if (!maximum) {
        *stat = {0.0f, 0.0f, 1.0f, 1.0f, 0};
        return;
    }
    // With the first maximum there is nothing to scale from, so the fractions stay as they are.
    if (stat->maximum) {
        CharStatRescale(maximum, stat->maximum, &stat->value2, &stat->rate2);
        CharStatRescale(maximum, stat->maximum, &stat->value, &stat->rate);
    }
    stat->maximum = maximum;
}

void AvCharStatTick(CCharData* data, float dt) {
    for (CCharStat& stat : data->stats)
        CharStatTick(&stat, dt);
}

// ---- The API ----
void AvCharDamage(uint32_t agent, uint32_t source, float amount, uint32_t skillId, uint32_t flags) {
    ASSERT(agent && "agent");
    amount = DamageAmount(amount);
    CCharData* data = AvCharDataGet(agent);
    CCharStat& health = data->stats[AV_CHAR_STAT_HEALTH];
    CharView* view = AvManagerFindChar(agent);
    // Without a view there is nothing to show, so the stored record is all that changes.
    if (!view) {
        if (!(flags & 0x2))
            CharStatAdjust(&health, amount);
        return;
    }
    float applied = 0.0f;
    // The part that took effect is worked out now and travels with the effect. The shown health
    // later moves by that amount, not by the full damage. With flag 0x2 it stays 0.
    if (!(flags & 0x2))
        CharStatAdd(Shown(health), amount, &health.value2, &applied);
    AvCharQueueEffect(agent, CHAR_EFFECT_DAMAGE,
                      {source, std::bit_cast<uint32_t>(amount), std::bit_cast<uint32_t>(applied),
                       skillId, flags});
}

// The counterpart of AvCharDamage for either stat and for gains as well as losses.
void AvCharStatChange(uint32_t agent, uint32_t source, uint32_t stat, float amount,
                      uint32_t skillId, uint32_t flags) {
    ASSERT(agent && "agent");
    // Must come before the record is fetched, as the stat number is used as an index.
    if (!StatOk(stat, "stat change", amount))
        return;
    CCharStat& record = AvCharDataGet(agent)->stats[stat];
    if (!AvManagerFindChar(agent)) {
        if (!(flags & 0x1))
            CharStatAdjust(&record, amount);
        return;
    }
    float applied;
    CharStatAdd(Shown(record), amount, &record.value2, &applied);
    AvCharQueueEffect(agent, CHAR_EFFECT_STAT_CHANGE,
                      {source, stat, std::bit_cast<uint32_t>(amount),
                       std::bit_cast<uint32_t>(applied), skillId, flags});
}

// Sets the first fraction and rate; the second pair, which losses and gains move, is left alone.
// The shown data follows when the effect plays, in order with the effects queued before it.
void AvCharSetStatValueRate(uint32_t agent, uint32_t stat, float value, float rate) {
    ASSERT(agent && "agent");
    if (!StatOk(stat, "stat value", value, rate))
        return;
    CCharStat& record = AvCharDataGet(agent)->stats[stat];
    record.value = value;
    record.rate = rate;
    if (AvManagerFindChar(agent))
        AvCharQueueEffect(agent, CHAR_EFFECT_STAT_VALUE,
                          {stat, std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(rate)});
}

// Here the shown data is written at once beside the stored data, without waiting in the effect
// queue.
void AvCharSetStatValue2(uint32_t agent, uint32_t stat, float value) {
    ASSERT(agent && "agent");
    if (!StatOk(stat, "stat value2", value))
        return;
    AvCharDataGet(agent)->stats[stat].value2 = value;
    if (CharView* view = AvManagerFindChar(agent))
        view->m_dataVisible.stats[stat].value2 = value;
}

void AvCharSetStatMax(uint32_t agent, uint32_t stat, uint32_t maximum) {
    ASSERT(agent && "agent");
    if (!StatOk(stat, "stat maximum", 0.0f))
        return;
    CCharData* data = AvCharDataGet(agent);
    CCharStat& record = data->stats[stat];
    CharView* view = AvManagerFindChar(agent);
    if (!view) {
        record.maximum = maximum;
        return;
    }
    // The dead get the bare number. Rescaling adds the growth as points, so a raise from 100 to
    // 150 would lift a health of 0 to a third.
    if (data->status & AV_CHAR_STATUS_DEAD)
        record.maximum = maximum;
    else
        CharStatSetMax(&record, maximum);
    // A view that has no maximum yet takes it now instead of waiting. When the queued effect then
    // sets the same number, the rescaling leaves the fractions as they were.
    if (!view->m_dataVisible.stats[stat].maximum)
        view->m_dataVisible.stats[stat].maximum = maximum;
    if (AvMapGetKind() == 0)
        record.value2 = 1.0f;
    AvCharQueueEffect(agent, CHAR_EFFECT_STAT_MAX, {stat, maximum});
}

void AvCharSetStatRate2(uint32_t agent, uint32_t stat, float rate) {
    ASSERT(agent && "agent");
    if (!StatOk(stat, "stat rate", rate))
        return;
    // The rate works on the stored record from the next tick; the shown one keeps its old rate
    // until the effect plays.
    AvCharDataGet(agent)->stats[stat].rate2 = rate;
    if (AvManagerFindChar(agent))
        AvCharQueueEffect(agent, CHAR_EFFECT_STAT_RATE2, {stat, std::bit_cast<uint32_t>(rate)});
}

// Energy is the one stat allowed, and it changes without a source, ghost or number.
void AvCharAdjustEnergy(uint32_t agent, uint32_t stat, float amount) {
    ASSERT(stat == AV_CHAR_STAT_ENERGY && "stat == AV_CHAR_STAT_ENERGY");
    if (!StatOk(stat, "energy adjustment", amount))
        return;
    CharStatAdjust(&AvCharDataGet(agent)->stats[AV_CHAR_STAT_ENERGY], amount);
    if (AvManagerFindChar(agent))
        AvCharQueueEffect(agent, CHAR_EFFECT_STAT_ADJUST, {stat, std::bit_cast<uint32_t>(amount)});
}

// Sets the status with the view's dead flag and ground alignment at once. What the change looks
// like waits for the queued effect.
void AvCharSetStatus(uint32_t agent, uint32_t status) {
    ASSERT(agent && "agent");
    CCharData* data = AvCharDataGet(agent);
    data->status = status;
    const bool dead = (status & AV_CHAR_STATUS_DEAD) != 0;
    if (dead)
        ZeroDead(data);
    CharView* view = AvManagerFindChar(agent);
    if (!view) {
        // Nothing is compared here, so all reported bits are sent as changed.
        BroadcastStatus(agent, status, STATUS_REPORTED);
        return;
    }
    // From now on GetRestRow gives the dead row, so a row that ends before the effect plays does
    // not lead back to standing.
    view->m_viewFlags =
        dead ? view->m_viewFlags | CHAR_VIEW_DEAD : view->m_viewFlags & ~CHAR_VIEW_DEAD;
    view->SetAlignToGround(dead);
    AvCharQueueEffect(agent, CHAR_EFFECT_STATUS, {status});
}

// Unlike AvCharSetStatus this leaves the view's dead flag and alignment until the effect plays,
// and without a view it broadcasts just the reported bits that differ.
void AvCharSetStatusLater(uint32_t agent, uint32_t status) {
    ASSERT(agent && "agent");
    CCharData* data = AvCharDataGet(agent);
    const uint32_t old = data->status;
    // Zeroed when death begins, not again when the status of a dead character changes.
    if ((status & AV_CHAR_STATUS_DEAD) && !(old & AV_CHAR_STATUS_DEAD))
        ZeroDead(data);
    data->status = status;
    if (AvManagerFindChar(agent)) {
        AvCharQueueEffect(agent, CHAR_EFFECT_STATUS_LATER, {status});
        return;
    }
    if ((status ^ old) & STATUS_REPORTED)
        BroadcastStatus(agent, status, status ^ old);
}

void AvCharKnockDown(uint32_t agent, float seconds) {
    // The form of the test also refuses a NaN. Accepted times reach KnockDown, which divides and
    // schedules with them.
    if (!(std::isfinite(seconds) && seconds >= 0.0f)) {
        LogMsg(2, "Agentview knock-down of %g s refused", double(seconds));
        return;
    }
    // A knock-down is purely something to see: without a view nothing is kept of it.
    if (AvManagerFindChar(agent))
        AvCharQueueEffect(agent, CHAR_EFFECT_KNOCK_DOWN, {std::bit_cast<uint32_t>(seconds)});
}

// ---- Hit flash ----
void AvCharHitFlash(CharView* view) {
    // One flash at a time: a second hit within its 0.15 s neither adds the model effect again nor
    // prolongs it.
    if (!AvOverlaysShown() || (view->m_viewFlags & CHAR_VIEW_HIT_FLASH))
        return;
    view->m_viewFlags |= CHAR_VIEW_HIT_FLASH;
    if (view->m_model)
        ModelAddEffect(view->m_model, 8);
    view->AddTrigger(0.15f, CHAR_TRIGGER_HIT_FLASH_END, 0, 0);
}

// Reached when the flash is to end and also from AvCharSetDead; the flag makes a second call do
// nothing.
void AvCharHitFlashEnd(CharView* view) {
    if (!(view->m_viewFlags & CHAR_VIEW_HIT_FLASH))
        return;
    view->m_viewFlags &= ~CHAR_VIEW_HIT_FLASH;
    if (view->m_model)
        ModelRemoveEffect(view->m_model, 8);
}

// ---- Effects ----
void AvCharShowDamage(CharView* view, uint32_t source, float fraction, float change,
                      uint32_t skillId, uint32_t flags) {
    CCharStat& health = view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    const bool observing = AvOuter().MissionCliIsObserver();
    const uint32_t own = OwnAgent();
    // Numbers appear when the player's character is hit or is the source, or when an observer has
    // the focus on the victim. Without an own agent the 0 must not match a source of 0.
    const bool shown =
        (own && (view->m_agentId == own || source == own)) || (observing && IsStatsFocus(view));
    if (!shown) {
        // Damage nobody is shown still has to move the shown health. The dead are left at 0.
        if (!DeadShown(view))
            CharStatAdjust(&health, change);
        return;
    }
    // A loss is negative: -0.25 of a maximum of 480 gives -120 points.
    const int32_t points = int32_t(std::lround(fraction * float(health.maximum)));
    // The colour also steers the messages below. Flag 0x2 marks a gain; otherwise an observer, or
    // a victim whose allegiance is not 3, gets the second colour.
    uint32_t colour = 0xffffff00;
    if (flags & 0x2)
        colour = 0xff00ffff;
    else if (observing || view->m_allegiance != 3)
        colour = 0xffff8080;
    // Losses are sent as positive points, -120 as 120. A gain does not get here, and neither does
    // one that rounds to 0 points.
    if ((observing || colour == 0xffff8080) && !(points > 0 || (points >= 0 && (flags & 0x2)))) {
        AvUi::Send<AV_MSG_DAMAGE>({uint32_t(-points), skillId});
    }
    // A number needs a visible character to stand at. For an invisible one a message goes out
    // instead, except for a non-observer with the colour 0xffff8080.
    if (view->m_opacity) {
        if (skillId)
            view->SkillNumberAt(skillId, points, source, 0);
        else
            view->NumberAt(points, source, 0);
    } else if (!(!observing && colour == 0xffff8080)) {
        AvUi::Send<AV_MSG_HIDDEN_NUMBER>({colour, 1});
    }
    if (!DeadShown(view))
        CharStatAdjust(&health, change);
}

// The words are in the order AvCharDamage queues them: source, amount, applied part, skill, flags.
// waitedFor is the action the damage was tied to and may be null.
static void PlayDamage(CharView* view, const uint32_t* p, const ActionChar* waitedFor) {
    const uint32_t source = p[0];
    const float amount = DamageAmount(Float(p[1]));
    const float applied = Float(p[2]);
    const uint32_t flags = p[4];
    // Just bit 0 is passed on, because 0x2 would mean a gain to AvCharShowDamage.
    if (!(flags & 0x2))
        AvCharShowDamage(view, source, amount, applied, p[3], flags & 1);
    AvCharHitFlash(view);
    view->EnterCombat();
    // The chance of a cry is twice the loss: a tenth of the health gives 20 per cent, and half
    // brings the limit to 1. The sound itself changes at a quarter and at a half.
    if (amount != 0.0f && RandFloat() < -2.0f * amount)
        AvSoundPlayModelSound(view->m_model,
                              amount <= -0.5f    ? 4
                              : amount <= -0.25f ? 3
                                                 : 2,
                              view->m_position, IsStatsFocus(view) ? 1 : 0);
    // The attacker is the agent of the action that was waited for. Without such an action, or once
    // its view is gone, there is no one to react.
    CharView* attacker = waitedFor ? AvManagerFindChar(waitedFor->agent) : nullptr;
    if (!attacker)
        return;
    attacker->EnterCombat();
    // The exclusive or is true when just one of the two belongs to the party.
    if (((attacker->m_viewFlags ^ view->m_viewFlags) & CHAR_VIEW_PARTY) != 0)
        AvMusicCombatEvent();   // a fight between the party and someone else
    uint32_t reaction = flags;
    if (waitedFor->code == 22)
        reaction |= 0x40000;
    else if (waitedFor->code == 12)
        reaction |= 0x80000;
    if (!(flags & 0x20000))
        AvCharPlayHitReaction(attacker, view->m_agentId, reaction);
}

// Words as queued by AvCharStatChange: source, stat, amount, applied part, skill, flags. The
// source may have no view, which IsStatsFocus accepts.
static void PlayStatChange(CharView* view, const uint32_t* p) {
    const uint32_t source = p[0], stat = p[1], skillId = p[4], flags = p[5];
    const float amount = Float(p[2]), applied = Float(p[3]);
    CharView* sourceView = AvManagerFindChar(source);
    const uint32_t ghostFlags = IsStatsFocus(view) || IsStatsFocus(sourceView) ? 4 : 0;
    // Energy ends here: it shows a ghost but no number, and does not bring the character into
    // combat.
    if (stat == AV_CHAR_STAT_ENERGY) {
        if (!(flags & 0x1))
            CharStatAdjust(&view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY], applied);
        AvCharGhostFile(GHOST_ENERGY, view->m_agentId, 0, nullptr, 0, IsStatsFocus(view) ? 4 : 0);
        return;
    }
    uint32_t numberFlags = 0;
    if (amount > 0.0f) {
        AvCharGhostFile(GHOST_HEAL, view->m_agentId, 0, nullptr, 0, ghostFlags);
        numberFlags = 2;
    } else if (amount < 0.0f) {
        AvCharGhostFile(GHOST_HURT, view->m_agentId, 0, nullptr, 0, ghostFlags);
        view->EnterCombat();
        AvCharHitFlash(view);
    }
    if (!(flags & 0x1))
        AvCharShowDamage(view, source, amount, applied, skillId, numberFlags);
}

// Works from the difference to the shown status, so a status that is already shown starts no row
// and sends nothing.
static void PlayStatus(CharView* view, uint32_t status) {
    const uint32_t old = view->m_dataVisible.status;
    if (status == old)
        return;
    const uint32_t changed = status ^ old;
    if ((changed & 0x4) && view->m_model) {
        if (status & 0x4)
            ModelAddEffect(view->m_model, 3);
        else
            ModelRemoveEffect(view->m_model, 3);
    }
    // Has to come before the new status is stored, since AvCharSetDead asserts that the shown dead
    // bit still differs.
    if (changed & AV_CHAR_STATUS_DEAD)
        AvCharSetDead(view, status);
    // What follows reads the new flags.
    view->m_dataVisible.status = status;
    if (changed & 0x1000) {
        if (status & 0x1000)
            AvCharRowPlay(view, 14);
        else if (!(view->m_viewFlags & CHAR_VIEW_POSE))
            AvCharRowPlay(view, 16);
    }
    // Rows 8 to 11 are the transitions. When one ends, GetRestRow reads the shown status and
    // settles on idle 0, 1 or another, which is why the status is stored first.
    if (changed & 0x2000)
        AvCharRowPlay(view, status & 0x2000 ? 10 : 11);
    if (changed & 0x4000)
        AvCharRowPlay(view, status & 0x4000 ? 8 : 9);
    if (changed & 0x7fff0000)
        AvCharApplyCostumeWeapons(view);
    // This mask also holds bit 0x8000, so a change of that bit alone updates the holstered weapon
    // without the costume weapons.
    if (changed & 0x7fff8000)
        AvCharApplyHolsteredWeapon(view);
    if (changed & 0x200) {
        if (status & 0x200)
            AvCharAttachLinkObject(view, 6, 0, FILE_STATUS_MARKER, 1.0f, 3);
        else
            AvCharRemoveLinkObjects(view, 6, 0, false);
    }
    if (changed & STATUS_REPORTED)
        BroadcastStatus(view->m_agentId, status, changed);
}

static void KnockDown(CharView* view, float seconds) {
    // The limit lets a new knock-down through during the fall, lying and getting up (0x200 and
    // 0x201), but not during a scripted sequence at 0x300 or dying at 0x500.
    if (AvCharRowInfo(view->m_animRow).priority >= 0x202)
        return;
    CharAnimSet* set = view->AnimSet();
    uint32_t fallId = 0, fallIndex = 0, upId = 0, upIndex = 0;
    const bool both = set && view->m_model &&
                      set->Find(view->m_weaponSet, ROW_FALL, &fallId, &fallIndex) &&
                      set->Find(view->m_weaponSet, ROW_GET_UP, &upId, &upIndex);
    // Without both sequences there are no lengths to time, so the get-up row is played at once and
    // the duration is not used.
    if (!both) {
        AvCharRowPlay(view, ROW_GET_UP);
        return;
    }
    float fall = AvSeqDuration(view->m_model, int32_t(fallIndex));
    float up = AvSeqDuration(view->m_model, int32_t(upIndex));
    // A time too short for both is shared in proportion: 1 s for a fall and a get-up of 1 s each
    // gives half a second to either.
    if (seconds < fall + up) {
        const float scale = seconds / (fall + up);
        fall *= scale;
        up *= scale;
    }
    // A character already falling or lying stays down: just the end moves, and the fall is not
    // played again.
    if ((view->m_animFlags & CHAR_ANIM_KNOCKED_DOWN) &&
        (view->m_animRow == ROW_FALL || view->m_animRow == ROW_DOWN))
        view->RemoveTrigger(CHAR_TRIGGER_KNOCKDOWN_END);
    else
        AvCharRowPlaySequence(view, ROW_FALL, fallId, int32_t(fallIndex), fall);
    // Getting up starts early enough to finish on time: 3 s with a get-up of 1 s triggers at 2 s.
    // The scaling above keeps this from going negative. The get-up time travels in the trigger as
    // bits.
    view->AddTrigger(seconds - up, CHAR_TRIGGER_KNOCKDOWN_END, std::bit_cast<uint32_t>(up), 0);
}

void AvCharKnockDownEnd(CharView* view, uint32_t getUpTime) {
    const float getUpSeconds = Float(getUpTime);
    // The character may have passed to another row since the trigger was set; getting up must not
    // cut that one off.
    if (!(view->m_animFlags & CHAR_ANIM_KNOCKED_DOWN) ||
        AvCharRowInfo(view->m_animRow).priority > 0x201)
        return;
    CharAnimSet* set = view->AnimSet();
    uint32_t id = 0, index = 0;
    if (set && set->Find(view->m_weaponSet, ROW_GET_UP, &id, &index))
        AvCharRowPlaySequence(view, ROW_GET_UP, id, int32_t(index), getUpSeconds);
    else
        AvCharRowPlay(view, view->GetIdleRow());
}

// The note below reads five words whatever the type, so p must point to at least that many.
void AvCharPlayStatEffect(CharView* view, uint32_t type, const uint32_t* p,
                          const ActionChar* waitedFor) {
    AvCharNotePlay("AvCharPlayStatEffect", {view->m_agentId, type, p[0], p[1], p[2], p[3], p[4]});
    CCharData& shown = view->m_dataVisible;
    switch (type) {
        case CHAR_EFFECT_DAMAGE:
            PlayDamage(view, p, waitedFor);
            return;
        case CHAR_EFFECT_STAT_CHANGE:
            PlayStatChange(view, p);
            return;
        case CHAR_EFFECT_STAT_VALUE:
            // The mask keeps the index within the two stats.
            shown.stats[p[0] & 1].value = Float(p[1]);
            shown.stats[p[0] & 1].rate = Float(p[2]);
            return;
        case CHAR_EFFECT_STAT_MAX: {
            CCharStat& stat = shown.stats[p[0] & 1];
            // The same rule as for the stored record: rescaling a dead character would give it
            // health again.
            if (DeadShown(view))
                stat.maximum = p[1];
            else
                CharStatSetMax(&stat, p[1]);
            if (AvMapGetKind() == 0)
                stat.value2 = 1.0f;
            return;
        }
        case CHAR_EFFECT_STAT_RATE2:
            shown.stats[p[0] & 1].rate2 = Float(p[1]);
            return;
        case CHAR_EFFECT_STAT_ADJUST:
            CharStatAdjust(&shown.stats[p[0] & 1], Float(p[1]));
            return;
        case CHAR_EFFECT_STATUS:
        case CHAR_EFFECT_STATUS_LATER:
            PlayStatus(view, p[0]);
            return;
        case CHAR_EFFECT_KNOCK_DOWN:
            KnockDown(view, Float(p[0]));
            return;
        default:
            ASSERT(!"stat effect type");
    }
}

// ---- Death and resurrection ----
void AvCharSetDead(CharView* view, uint32_t status) {
    const bool dead = (status & AV_CHAR_STATUS_DEAD) != 0;
    ASSERT(dead != DeadShown(view) &&
           "(status & AV_CHAR_STATUS_DEAD) != m_dataVisible.TestStatus(AV_CHAR_STATUS_DEAD)");
    CCharData& shown = view->m_dataVisible;
    // Just the dead bit is taken over here; PlayStatus stores the rest when this returns.
    shown.status = (shown.status & ~AV_CHAR_STATUS_DEAD) | (status & AV_CHAR_STATUS_DEAD);
    if (dead) {
        ZeroDead(&shown);
        if (view->m_allegiance != 1)
            AvSelectForget(view, true);
        AvCharRemoveAllLinkObjects(view, false, 1);
        AvCharHitFlashEnd(view);
        // Equipment is dropped for characters without a player; the resurrection branch below puts
        // their held items back slot by slot.
        if (!view->m_playerId)
            AvCharSetEquipment(view, 0, 0);
        view->m_animFlags &= ~CHAR_ANIM_BLOCKED;
        // Death is merely noted here. The dying row, the name and the end of combat follow in
        // AvCharShowDeath.
        view->m_viewFlags |= CHAR_VIEW_SHOW_DEATH;
        AvCharApplyCostumeWeapons(view);
        return;
    }
    // ZeroDead left the health at 0 when death was shown, so anything else means it changed
    // meanwhile. It is logged and the character rises all the same.
    if (Shown(shown.stats[AV_CHAR_STAT_HEALTH]) != 0.0f)
        AvLogAgentf(2, view->m_agentId, u"Health non-zero on resurrect");
    if (!view->m_playerId)
        for (uint32_t slot = 0; slot < 2; ++slot)
            AvCharEquip(view, slot, AvOuter().CharCliAgentGetHeldItem(view->m_agentId, slot));
    AvCharMarkPlayer(view);
    // Both flags go, so a death still waiting to be shown is dropped. With the dead flag left on,
    // GetRestRow would send the character back to row 61 when the rising row ends.
    view->m_viewFlags &= ~(CHAR_VIEW_DEAD | CHAR_VIEW_SHOW_DEATH);
    view->SetAlignToGround(false);
    AvRefreshNameMasks(view);
    AvCharRowPlay(view, ROW_RISE);
    if (IsStatsFocus(view))
        AvUi::Send<AV_MSG_RISEN>();
    view->UpdateTag(view->m_flags, view->m_flags, true);
    AvSelectRefresh(view->m_agentId);
    AvCharApplyCostumeWeapons(view);
}

void AvCharShowDeath(CharView* view) {
    view->m_animFlags &= ~CHAR_ANIM_BLOCKED;
    view->m_viewFlags &= ~CHAR_VIEW_SHOW_DEATH;
    // Comes before the dying row, because leaving combat can itself play row 2.
    view->LeaveCombat(false);
    // AvCharSetStatus has raised this flag early, but after AvCharSetStatusLater it is first set
    // here.
    view->m_viewFlags |= CHAR_VIEW_DEAD;
    AvRefreshNameMasks(view);
    view->FlushPending();
    view->SetAlignToGround(true);
    // The priority of 0x500 keeps movement rows from replacing it, and its end empties the action
    // queue in OnRowEnd.
    AvCharRowPlay(view, ROW_DYING);
    view->UpdateTag(view->m_flags, view->m_flags, true);
    AvSelectRefresh(view->m_agentId);
}
