// Character attacks, skills and emotes: swings timed to the attack interval so that the blow in
// the model's sequence lands when the server's result shows, casts timed to the skill's
// activation, emotes with their props, and the hit reaction of the target.
#include <bit>
#include <cmath>

#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {
// Event numbers asked of a model's sequence. A sequence without the event yields a time that is
// not finite, which the callers test for.
constexpr uint32_t EVENT_BLOW = 1;
constexpr uint32_t EVENT_RELEASE = 19;
constexpr uint32_t EVENT_SECOND_BLOW = 21;
constexpr uint32_t ROW_WIND_UP = 35;
constexpr uint32_t ROW_SKILL_SWING = 45;
constexpr uint32_t ROW_EMOTE = 12;
constexpr uint32_t ROW_EMOTE_RESTART = 13;
constexpr uint32_t DANCE = 0x43394f1d;
constexpr uint32_t DANCE_PLAIN = 0x31939cbb;
// The same value that ending an action stores. Infinity compares equal to itself, so a plain
// comparison can detect it.
constexpr float NO_CAST_OVERRIDE = INFINITY;

// The skill's record; an id from the server past the table names none.
const ConstSkillData* SkillData(uint32_t skill) {
    return skill < CONST_SKILLS ? ConstSkillGetData(skill) : nullptr;
}

struct SwingTimes {
    float target;   // the row's length as played
    float done;     // T6, the completion
};

uint32_t CostumeBit(const CharView* view) {
    return view->m_costume ? 1 : 0;
}

// The server sets the attack interval and modifier before the first swing; a swing that comes
// first takes one second at speed 1 rather than a zero-length or endless row.
void SwingTiming(CharView* view, float* interval, float* modifier) {
    *interval = view->m_attackInterval;
    *modifier = view->m_attackModifier;
    // Written so that NaN fails as well. One bad value replaces both, so a good interval is not
    // combined with a made-up modifier.
    if (*interval > 0.0f && *modifier > 0.0f)
        return;
    LogMsg(2, "Agentview attack of agent %u before its timing: 1 s and 1 used", view->m_agentId);
    *interval = 1.0f;
    *modifier = 1.0f;
}

void BroadcastSkillTimes(CharView* view, uint32_t skill, float done, float target) {
    AvUi::Send<AV_MSG_SKILL_TIMES>({view->m_agentId, skill, done, target});
}

void TargetStance(uint32_t target) {
    if (CharView* view = AvManagerFindChar(target))
        view->EnterCombat();
}

// Times computed backwards from the blow can fall below zero; those are due at once. With done at
// 0.04, the sound at done - 0.1 becomes 0. fmax also turns NaN into 0.
void AddTriggerAt(CharView* view, float seconds, uint32_t kind, uint32_t a = 0, uint32_t b = 0) {
    view->AddTrigger(std::fmax(seconds, 0.0f), kind, a, b);
}

// projectileWord: the action's projectile streak word, which bows and staffs take up.
SwingTimes Swing(CharView* view, uint32_t* projectileWord, uint32_t row, uint32_t sequenceId,
                 int32_t sequenceIndex, bool alternate, float interval, uint32_t streak,
                 uint32_t projectileStreak) {
    HModel model = view->m_model;
    // A missing or zero blow time becomes a tiny positive one, because the scaling branch divides
    // by it.
    float blow = AvSeqTriggerTime(model, sequenceIndex, EVENT_BLOW);
    if (!std::isfinite(blow) || blow <= 0.0f)
        blow = 0.001f;
    const uint32_t kind0 = view->m_fight.itemKind[0];
    if (kind0 == 5 || kind0 == 28)
        *projectileWord = projectileStreak;
    // Infinity stands for no release event. It survives both the shift and the scaling below, so
    // the test before the trigger is added still recognises it.
    float release = kind0 == 5 ? AvSeqTriggerTime(model, sequenceIndex, EVENT_RELEASE) : INFINITY;
    // Callers stretch an alternate swing's interval by 1.25, and 1.25 * 0.4 = 0.5, so its blow
    // lands at the same moment as a plain swing's. A base of 2.0 s gives done = 1.0 either way.
    const float f = alternate ? 0.4f : 0.5f;
    const float done = interval * f;
    float second = AvSeqTriggerTime(model, sequenceIndex, EVENT_SECOND_BLOW);
    if (!std::isfinite(second) && alternate)
        second = done + 0.3f * interval;
    float target;
    // With interval 2.0 and a blow 0.4 into the sequence, done is 1.0: the wind-up row runs for
    // 0.6 and the swing trigger then starts the sequence, whose blow falls at 1.0. A gap of 0.05
    // or less is closed by scaling instead.
    if (blow + 0.05f < done) {
        // The blow would land too early: wind up first, then play the row at its own speed.
        const float delay = done - blow;
        AvCharRowPlay(view, ROW_WIND_UP);
        // Packed for AvCharOnSwingTrigger: row in bits 24 to 31, costume in bit 23, streak in bits
        // 16 to 22, sequence index in the low 16. Row 41, no costume, streak 1 and index 7 give
        // 0x29010007. Changing the layout means changing the unpacking too.
        const uint32_t word = row << 24 | CostumeBit(view) << 23 | (streak & 0x7f) << 16 |
                              (uint32_t(sequenceIndex) & 0xffff);
        view->AddTrigger(delay, CHAR_TRIGGER_SWING, sequenceId, word);
        // Event times count from the start of the sequence, which now begins later by the delay.
        release += delay;
        second += delay;
        target = AvSeqDuration(model, sequenceIndex);
    } else {
        // Playing the sequence over a different length moves its blow onto done. With done 0.5,
        // blow 0.8 and a duration of 1.6, the scale is 0.625 and the row lasts 1.0 s. The other
        // event times shrink or stretch by the same factor.
        const float scale = done / blow;
        target = scale * AvSeqDuration(model, sequenceIndex);
        AvCharRowPlaySequence(view, row, sequenceId, sequenceIndex, target);
        release *= scale;
        second *= scale;
        // The swing begins now, so its streak does too. After a wind-up the streak is left to
        // AvCharOnSwingTrigger.
        if (view->m_opacity)
            AvCharStartStreak(view, streak, done);
    }
    // With done at 1.0 the sound is due at 0.9, the blow at 0.95 and the completion at 1.0. These
    // must be pending before the queue plays on, since the results that follow look for them by
    // kind and would otherwise get new triggers due at once.
    AddTriggerAt(view, done - 0.1f, CHAR_TRIGGER_SWING_SOUND);
    AddTriggerAt(view, done - 0.05f, CHAR_TRIGGER_BLOW);
    AddTriggerAt(view, done, CHAR_TRIGGER_DONE);
    if (std::isfinite(release))
        AddTriggerAt(view, release, CHAR_TRIGGER_RELEASE);
    if (std::isfinite(second)) {
        AddTriggerAt(view, second - 0.05f, CHAR_TRIGGER_SWING_SOUND);
        AddTriggerAt(view, second, CHAR_TRIGGER_SECOND_BLOW);
    }
    return {target, done};
}

// The row's sequence in the view's animation set, or none.
bool FindRow(CharView* view, uint32_t row, uint32_t* id, int32_t* index) {
    // Callers go by the index, which is -1 on a miss. The id is no guide: it stays 0 without an
    // animation set, but Find overwrites it with 0xFFFFFFFF when the set lacks the row.
    CharAnimSet* set = view->AnimSet();
    uint32_t sequenceIndex = 0;
    *id = 0;
    *index = -1;
    if (!set || !set->Find(view->m_weaponSet, row, id, &sequenceIndex))
        return false;
    *index = int32_t(sequenceIndex);
    return true;
}

// What the view shows as primary profession wins over the class's; 0 means it shows none.
uint32_t Profession(const CharView* view, const AvClassInfo& info) {
    return view->m_dataVisible.primary ? view->m_dataVisible.primary : info.profession;
}

void NotePlay(const char* call, const CharView* view, const ActionChar* action) {
    const uint32_t* p = action->params;
    AvCharNotePlay(call, {view->m_agentId, p[0], p[1], p[2], p[3]});
}

// A ghost of an effect's model on the character.
void EffectGhost(CharView* view, uint32_t effect) {
    // Effect 0 and ids past the table show nothing, so callers can pass a skill's fields
    // unchecked.
    if (!effect || effect >= CONST_EFFECTS)
        return;
    if (const uint32_t file = ConstEffectGetData(effect)->fileId) {
        const bool focus = view->m_agentId == AvManagerGetFocusAgent();
        AvCharGhostFile(file, view->m_agentId, 0, nullptr, 0, focus ? 8 : 0);
    }
}

// What every use of a skill shows on its user: the readying glow of its type and its own
// activation effect.
void SkillGhosts(CharView* view, const ConstSkillData* data) {
    if (!data)
        return;
    // The glow is limited to type 27 skills of players and of classes with either flag bit; an
    // activation of exactly 1.5 takes the second effect.
    if (data->type == 27 && (view->m_playerId || (AvCharClassInfo(view->m_classId).flags & 0x30)))
        EffectGhost(view, data->activation < 1.5f ? 1587 : 1588);
    EffectGhost(view, data->effects[0]);
}
}   // namespace

void AvCharAttack(CharView* view, const ActionChar* action) {
    NotePlay("AvCharAttack", view, action);
    const bool alternate = action->params[3] != 0;
    // The order of the tests is the priority: an alternate swing takes 42 even if params[2] is
    // set, and 43 beats 44, the row for a character already attacking.
    uint32_t row = 41;
    if (alternate)
        row = 42;
    else if (action->params[2])
        row = 43;
    else if (view->m_animFlags & CHAR_ANIM_ATTACK)
        row = 44;
    uint32_t id;
    int32_t index;
    // The result is not tested. On a miss index -1 travels on, and Swing still adds its timing
    // triggers, so the results waiting for the blow have something to join.
    FindRow(view, row, &id, &index);
    float interval, modifier;
    SwingTiming(view, &interval, &modifier);
    // For example 2.0 s at modifier 0.75 gives 1.5, or 1.875 for an alternate swing; Swing takes
    // 0.5 of the first and 0.4 of the second, 0.75 in both cases.
    interval *= modifier * (alternate ? 1.25f : 1.0f);
    uint32_t streak = 1, projectileStreak = 2;
    uint32_t projectileWord = action->params[1];
    // The item kind selects special streaks only while this 7-bit field of the status is 2;
    // otherwise the plain 1 and 2 apply.
    if (((view->m_dataVisible.status >> 24) & 0x7f) == 2) {
        switch (view->m_fight.itemKind[0]) {
            case 35:
                streak = 9;
                break;
            case 27:
                streak = 10;
                break;
            case 15:
                streak = 11;
                break;
            // Swing rewrites the projectile word for kinds 5 and 28 only, so kind 36 has to set it
            // here.
            case 36:
                streak = 10;
                projectileStreak = 10;
                projectileWord = projectileStreak;
                break;
            default:
                break;
        }
    }
    Swing(view, &projectileWord, row, id, index, alternate, interval, streak, projectileStreak);
    // Read after Swing, which may have replaced the word. The low byte is what
    // AvCharLaunchProjectile later gives its projectile, until the end of the action clears it.
    view->m_streakClass = uint8_t(projectileWord);
    TargetStance(action->params[0]);
}

void AvCharUseSkill(CharView* view, const ActionChar* action) {
    NotePlay("AvCharUseSkill", view, action);
    const uint32_t skill = action->params[2];
    const bool alternate = action->params[3] != 0;
    view->m_currentSkill = uint16_t(skill);
    const ConstSkillData* data = SkillData(skill);
    const float activation = data ? data->activation : 0.0f;
    SkillGhosts(view, data);
    // Only type 14 is played as a swing. Any other skill, or an unknown one, shows its ghosts and
    // reports its times, and adds no trigger here.
    if (!data || data->type != 14) {
        BroadcastSkillTimes(view, skill, activation, activation);
        return;
    }
    EffectGhost(view, 620);
    uint32_t row = alternate ? 42 : 41, id = 0;
    int32_t index = -1;
    CharAnimSet* set = view->AnimSet();
    uint32_t skillIndex = 0;
    const uint32_t base = data->agentView[alternate ? 1 : 0];
    // A skill may bring its own sequence base, one for plain and one for alternate use. If the
    // model has it, the swing goes under row 45; otherwise the ordinary attack row is looked up.
    if (set && base && (id = set->FindSkill(view->m_weaponSet, base, &skillIndex)) != 0) {
        row = ROW_SKILL_SWING;
        index = int32_t(skillIndex);
    } else {
        FindRow(view, row, &id, &index);
    }
    // The skill's activation takes the place of the attack interval. If it or the modifier is not
    // positive, SwingTiming replaces both, so a skill with activation 0 swings at the weapon's
    // pace.
    float interval = activation, modifier = view->m_attackModifier;
    if (!(interval > 0.0f && modifier > 0.0f))
        SwingTiming(view, &interval, &modifier);
    interval *= modifier * (alternate ? 1.25f : 1.0f);
    uint32_t projectileWord = action->params[1];
    const SwingTimes times =
        Swing(view, &projectileWord, row, id, index, alternate, interval, 2, 2);
    TargetStance(action->params[0]);
    BroadcastSkillTimes(view, skill, times.done, times.target);
}

void AvCharCastSkill(CharView* view, const ActionChar* action) {
    NotePlay("AvCharCastSkill", view, action);
    const uint32_t target = action->params[0];
    const uint32_t skill = action->params[1];
    view->m_currentSkill = uint16_t(skill);
    const ConstSkillData* data = SkillData(skill);
    float cast = data ? data->activation : 0.0f;
    // The override holds for one cast: action 24 sets it, and it is cleared as it is used so that
    // the next cast returns to the skill's own activation.
    if (view->m_nextCastOverride != NO_CAST_OVERRIDE) {
        cast = view->m_nextCastOverride;
        view->m_nextCastOverride = NO_CAST_OVERRIDE;
    }
    SkillGhosts(view, data);
    // A cast under 0.1 s, or NaN, plays no row. It still adds a completion trigger, so results
    // that follow have one to join.
    if (!(cast >= 0.1f)) {
        AddTriggerAt(view, std::isfinite(cast) ? cast : 0.0f, CHAR_TRIGGER_DONE);
        BroadcastSkillTimes(view, skill, cast, cast);
        return;
    }
    const bool self = !target || target == view->m_agentId;
    uint32_t castRow, activationRow;
    // Flagged skills have fixed rows by type, whatever the cast time or target.
    if (data && (data->flags & 0x100)) {
        castRow = data->type == 22 ? 46 : 47;
        activationRow = data->type == 22 ? 38 : 39;
    } else {
        // The length picks the row: 0.667 lets in a cast of 2/3 s as short, 1.0 s on oneself takes
        // 50, and 2.0 s on another takes 49.
        if (cast <= 0.667f)
            castRow = 52;
        else if (cast <= 1.5f)
            castRow = self ? 50 : 51;
        else
            castRow = self ? 48 : 49;
        activationRow = self ? 36 : 37;
    }
    uint32_t id = 0;
    int32_t index = -1;
    CharAnimSet* set = view->AnimSet();
    uint32_t skillIndex = 0;
    // A sequence of the skill's own replaces the one found for the row, but is still played under
    // castRow.
    if (set && data && data->agentView[0] &&
        (id = set->FindSkill(view->m_weaponSet, data->agentView[0], &skillIndex)) != 0)
        index = int32_t(skillIndex);
    else
        FindRow(view, castRow, &id, &index);
    // Without a blow event the whole sequence counts as coming after the cast.
    float blow = AvSeqTriggerTime(view->m_model, index, EVENT_BLOW);
    if (!std::isfinite(blow))
        blow = 0.0f;
    // A cast of 2.0 s with the blow at 0.5 shows the activation row for 1.5 s, then the cast row,
    // whose blow falls as the cast ends.
    if (cast - blow > 0.1f) {
        AvCharRowPlay(view, activationRow);
        // Not the swing's layout: costume is bit 24, the row is bits 16 to 23 and the index is the
        // low 16, so row 50 with index 7 is 0x00320007.
        const uint32_t word = CostumeBit(view) << 24 | castRow << 16 | (uint32_t(index) & 0xffff);
        view->AddTrigger(cast - blow, CHAR_TRIGGER_CAST, id, word);
    } else {
        // Squeezes the sequence so that its blow meets the end of the cast: cast 0.5, blow 1.0 and
        // duration 2.0 give 1.0 s. A blow at 0 cannot be divided by, so the row then lasts as long
        // as the cast.
        const float target = blow > 0.0f ? cast / blow * AvSeqDuration(view->m_model, index) : cast;
        AvCharRowPlaySequence(view, castRow, id, index, target);
    }
    view->AddTrigger(cast, CHAR_TRIGGER_DONE, 0, 0);
    BroadcastSkillTimes(view, skill, cast, cast);
}

// Serves both the swing after a wind-up and the cast row after an activation row; the trigger's
// type decides how its word is unpacked.
void AvCharOnSwingTrigger(CharView* view, CTrigger* trigger) {
    const bool windUp = trigger->GetType() == CHAR_TRIGGER_SWING;
    const uint32_t word = trigger->extra;
    const uint32_t row = windUp ? word >> 24 : (word >> 16) & 0xff;
    const uint32_t costume = windUp ? (word >> 23) & 1 : (word >> 24) & 1;
    uint32_t id = trigger->value;
    // A row the model lacks went in as index -1, its low bits all set: no sequence index is
    // that high (an animation set keeps fewer entries).
    const uint32_t packed = word & 0xffff;
    int32_t index = id && packed != 0xffff ? int32_t(packed) : -1;
    // The costume was put on or taken off while the trigger was pending, so the stored sequence is
    // dropped and the row looked up afresh.
    if (costume != CostumeBit(view))
        FindRow(view, row, &id, &index);
    AvCharRowPlaySequence(view, row, id, index, 0.0f);
    // In a cast's word these bits belong to the row, which is why the test below lets only a swing
    // use them.
    const uint32_t streak = (word >> 16) & 0x7f;
    if (!windUp || !streak)
        return;
    // The streak lasts as long as the completion is still away: a swing started at 0.6 with
    // completion at 1.0 gets 0.4 s. If the completion has gone or is already due, there is no
    // streak.
    if (CTrigger* done = view->FindPendingTrigger(CHAR_TRIGGER_DONE)) {
        const float left = done->GetTime() - float(AvTriggerGetTime());
        if (left > 0.0f && view->m_opacity)
            AvCharStartStreak(view, streak, left);
    }
}

// ---- Emotes ----
void AvCharPlayEmote(CharView* view, const ActionChar* action) {
    NotePlay("AvCharPlayEmote", view, action);
    uint32_t id = action->params[0];
    const uint32_t flags = action->params[1];
    const uint32_t variant = action->params[2];
    // An emote gives way to any row above this priority, before it has changed flags or props.
    if (AvCharRowInfo(view->m_animRow).priority > 0x20)
        return;
    const uint32_t row = (flags & 0x10) ? ROW_EMOTE_RESTART : ROW_EMOTE;
    // With both flags set, a repeat of the animation already playing is left to run on instead of
    // starting again.
    if ((flags & 0x10) && (flags & 0x8) && view->m_model && view->m_sequenceIndex >= 0) {
        ModelSeqInfo info{};
        ModelSeqQuery(view->m_model, uint32_t(view->m_sequenceIndex), &info);
        if (info.animationId == id)
            return;
    }
    // The mark keeps a continued dance (flag 0x8) from adding a second ghost. An emote without
    // that flag clears it, so a later dance can show its ghost again.
    if (!(flags & 0x8))
        view->m_viewFlags &= ~CHAR_VIEW_DANCE_GHOST;
    const AvClassInfo info = AvCharClassInfo(view->m_classId);
    const bool plain = !view->m_costume;
    // This dance is kept only if one of its extras is shown by this call: a ghost for professions
    // 7 and 8, or a linked object for 9 and 10. Otherwise the plain dance takes its place.
    if (id == DANCE) {
        const uint32_t p = Profession(view, info);
        bool shown = false;
        if ((flags & 0x2) && (p == 7 || p == 8) && plain &&
            !(view->m_viewFlags & CHAR_VIEW_DANCE_GHOST)) {
            uint32_t file = p == 7 ? 193187 : 193193;
            if (info.appearance6 == 1)
                file = p == 7 ? 193192 : 193194;
            AvCharGhostFile(file, view->m_agentId, 0, nullptr, 0, 0);
            view->m_viewFlags |= CHAR_VIEW_DANCE_GHOST;
            shown = true;
        }
        if ((flags & 0x4) && (p == 9 || p == 10) && plain && !AvCharCountLinkObjects(view, 1)) {
            AvCharAttachLinkObject(view, 1, 0, p == 9 ? 272500 : 272495, 1.0f, 3);
            shown = true;
        }
        if (!shown)
            id = DANCE_PLAIN;
    }
    // Tests the id as it stands now, so a dance that has just turned plain can still get a prop.
    // The count keeps a second one from being attached.
    if ((flags & 0x1) && id != DANCE && plain && !AvCharCountLinkObjects(view, 5)) {
        static const uint32_t props[] = {144780, 144781, 144782, 144780, 144779, 144776,
                                         175338, 175337, 175343, 275022, 275021};
        // Goes by the class's profession, not the visible one used for the dance; a value past the
        // table takes entry 0.
        const uint32_t p = info.profession;
        AvCharAttachLinkObject(view, 5, 0, props[p < 11 ? p : 0], 1.0f, 3);
        view->m_viewFlags |= CHAR_VIEW_EMOTE_PROP;
    }
    // A model without the animation goes to its rest row, whatever props were attached above.
    const int32_t index = view->m_model ? AvSeqPick(view->m_model, id, variant) : -1;
    if (index < 0)
        AvCharRowPlay(view, view->GetRestRow());
    else
        AvCharRowPlaySequence(view, row, id, index, 0.0f);
}

void AvCharPlayProfessionEmote(CharView* view, const ActionChar* action) {
    NotePlay("AvCharPlayProfessionEmote", view, action);
    // {appearance value 6 = 1, otherwise} by profession; row 0 for others.
    static const uint32_t ids[11][2] = {
        {0x3730e023, 0x3730e023}, {0x3730e013, 0x3730e023}, {0x3730e013, 0x3730e013},
        {0x4ef90442, 0x51a96ba6}, {0x352ab742, 0x3730e013}, {0x4fa342d5, 0x352ab742},
        {0x51a96bb6, 0x3730e013}, {0x3730e015, 0x352ab742}, {0x3730e015, 0x3730e015},
        {0xd18c4b39, 0xd18c4b3a}, {0xd559e6f2, 0xd559e6f2},
    };
    const AvClassInfo info = AvCharClassInfo(view->m_classId);
    const uint32_t p = info.profession < 11 ? info.profession : 0;
    const uint32_t id = ids[p][info.appearance6 == 1 ? 0 : 1];
    const int32_t index = view->m_model ? AvSeqPick(view->m_model, id, 0) : -1;
    // Unlike AvCharPlayEmote, a missing sequence leaves the current row alone and also suppresses
    // the ghost.
    if (index < 0)
        return;
    AvCharRowPlaySequence(view, ROW_EMOTE, id, index, 0.0f);
    if (const uint32_t level = action->params[1])
        AvCharGhostFile(level == 1 ? 352171 : 352174, view->m_agentId, 0, nullptr, 0, 0);
}

void AvCharPlayLevelAnim(CharView* view, const ActionChar* action) {
    NotePlay("AvCharPlayLevelAnim", view, action);
    const uint32_t id = action->params[0];
    const uint32_t level = action->params[1];
    // The sequence is optional here: the level's ghost shows even when the model lacks the
    // animation.
    const int32_t index = view->m_model ? AvSeqPick(view->m_model, id, 0) : -1;
    if (index >= 0)
        AvCharRowPlaySequence(view, ROW_EMOTE, id, index, 0.0f);
    if (action->code == CHAR_ACTION_LEVEL_EMOTE) {
        static const uint32_t files[] = {143808, 143811, 151825, 157995, 345363};
        // Three levels share a file: 3 to 5 give step 0, 6 gives 1, and 15 and up end at 4. The
        // signed cast lets level 0 come out as -1, to be clamped, instead of wrapping.
        const int32_t step = (int32_t(level) - 3) / 3;
        AvCharGhostFile(files[step < 0   ? 0
                              : step > 4 ? 4
                                         : step],
                        view->m_agentId, 0, nullptr, 0, 0);
        return;
    }
    // Levels 1 to 12 have a file each, higher ones use the last, and level 0 shows none.
    static const uint32_t files[] = {344776, 344787, 344798, 344801, 344804, 344807,
                                     344810, 344813, 344816, 344819, 344822, 344825};
    if (level)
        AvCharGhostFile(files[(level > 12 ? 12 : level) - 1], view->m_agentId, 0, nullptr, 0, 0);
}

// ---- Hit reactions ----
void AvCharOnHit(CharView* view, CTrigger* trigger) {
    AvCharNotePlay("AvCharOnHit", {view->m_agentId});
    if (!trigger->actions || !trigger->actions->Head())
        return;
    // Only the display depends on being drawn; the waiting actions move on below in either case.
    if (view->m_flags & AV_VIEW_DRAWN) {
        // The blow shows on its target now: the last damage among the results, without the
        // reaction when the target falls or dies with it.
        IAgentView::EffectChar* damage = nullptr;
        bool fells = false;
        for (ActionChar* action = trigger->actions->Head(); action;
             action = trigger->actions->Next(action))
            for (IAgentView::EffectChar* effect = action->effects.Head(); effect;
                 effect = action->effects.Next(effect)) {
                if (effect->code == CHAR_EFFECT_DAMAGE)
                    damage = effect;
                fells |= effect->code == CHAR_EFFECT_KNOCK_DOWN ||
                         (effect->code == CHAR_EFFECT_STATUS_LATER &&
                          (effect->params[0] & AV_CHAR_STATUS_DEAD));
            }
        if (damage) {
            // Set before the call, since AvCharPlayHitReaction reads this bit to leave out the
            // target's flinch.
            if (fells)
                damage->params[4] |= 0x10000;
            AvCharPlayHitReaction(view, damage->agent, damage->params[4]);
            // Passes the target on to the second blow's trigger, which is still pending.
            if (CTrigger* second = view->FindPendingTrigger(CHAR_TRIGGER_SECOND_BLOW))
                second->value = damage->agent;
            damage->params[4] |= 0x20000;   // shown: not again when the damage plays
        }
    }
    // The results play at the completion, so the blow hands them over in their order. If no
    // completion is pending, one due now takes them, as they would otherwise wait on a trigger
    // that has already fired.
    CTrigger* done = view->FindPendingTrigger(CHAR_TRIGGER_DONE);
    if (!done)
        done = view->AddTrigger(0.0f, CHAR_TRIGGER_DONE, 0, 0);
    while (ActionChar* action = trigger->actions->Head()) {
        action->triggerLink.Unlink();
        done->Actions().LinkTail(action);
    }
}

uint32_t AvCharAttackSoundKind(CharView* view) {
    return view->m_fight.attackSoundKind;
}

// Bit 1 of the flags makes the hit heavy, 0x10000 leaves out the target's animation and 0x40000
// leaves out the sound. The ghost appears whichever of these is set.
void AvCharPlayHitReaction(CharView* view, uint32_t targetAgent, uint32_t flags) {
    CharView* target = AvManagerFindChar(targetAgent);
    if (!target)
        return;
    const uint32_t focus = AvManagerGetFocusAgent();
    const bool attackerFocus = focus && focus == view->m_agentId;
    const bool either = attackerFocus || (focus && focus == targetAgent);
    if (!(flags & 0x40000)) {
        // Repeated entries weight the draw towards slot 2, with three of the eight, and slot 3,
        // with two; 4, 5 and 6 have one each.
        static const uint32_t slots[] = {2, 2, 2, 3, 3, 4, 5, 6};
        const uint32_t slot = slots[RandRange(0, 8)];
        const uint32_t set = view->m_weaponSet;
        const float range = attackerFocus && (set == 4 || set == 7 || set == 8) ? 2000.0f : 0.0f;
        AvSoundPlayImpact(view->m_model, AvCharAttackSoundKind(view),
                          AvCharArmourBits(target, slot), target->m_position, range, flags & 1,
                          false, either);
    }
    AvCharSpawnHitGhost(view, targetAgent, flags & 1 ? 2 : 0);
    // A target that is falling with this blow, already dead, without a model or with this
    // animation flag set keeps its current pose.
    if ((flags & 0x10000) || (target->m_animFlags & 0x10) ||
        (target->m_dataVisible.status & AV_CHAR_STATUS_DEAD) || !target->m_model)
        return;
    uint32_t id;
    int32_t index;
    if (!FindRow(target, target->m_dataVisible.status & 0x4000 ? 54 : 53, &id, &index))
        return;
    const bool heavy = flags & 1;
    // Blended through the model directly instead of played as a row, so this function leaves the
    // target's row and pending triggers alone. A heavy hit gets the larger values.
    ModelSeqPlayBlend(target->m_model, uint32_t(index), 0.0f, heavy ? 0.4f : 0.25f,
                      heavy ? 0.1f : 0.05f, heavy ? 0.3f : 0.2f, heavy ? 0.8f : 0.5f);
}

void AvCharSpawnHitGhost(CharView* view, uint32_t targetAgent, uint32_t kind) {
    static const uint32_t files[] = {9172, 284021, 80843};
    CharView* target = AvManagerFindChar(targetAgent);
    if (!target || kind >= std::size(files))
        return;
    // Half the target's radius towards the attacker, at 0.45 of its height (z grows downward).
    float dx = view->m_position.x - target->m_position.x;
    float dy = view->m_position.y - target->m_position.y;
    // Makes the direction a unit vector. With both at the same spot there is no direction and a
    // division by zero would follow, so +x is used. A radius of 40 and height of 80 put the ghost
    // 20 out and 36 up.
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1.0f;
        dy = 0.0f;
    }
    const float half = target->Radius() * 0.5f;
    const Vector3 at = {target->m_position.x + dx * half, target->m_position.y + dy * half,
                        target->m_position.z - 0.45f * target->Height()};
    const uint32_t focus = AvManagerGetFocusAgent();
    const uint32_t flags = (focus && (focus == view->m_agentId || focus == targetAgent)) ? 4 : 0;
    AvCharGhostFile(files[kind], targetAgent, 0, &at, 0, flags);
}

void AvCharStartStreak(CharView* view, uint32_t streakClass, float seconds) {
    // The negated test also turns NaN away.
    if (!(seconds > 0.0f) || !(view->m_flags & AV_VIEW_DRAWN) || !view->m_model)
        return;
    // The weapon is drawn as part of the body, whose model carries its streak points.
    AvStreakCreate(streakClass, view->m_model, seconds, STREAK_CREATE_DETACHED);
}

bool AvCharProjectileEnds(CharView* view, const ActionChar* action, Vector3* start, Vector3* end) {
    const uint32_t* p = action->params;
    // The action's words carry floats bit for bit: x, y and the flight time; params[2] is a plain
    // integer, the plane.
    const float flight = std::bit_cast<float>(p[3]);
    const AgentPoint target = {std::bit_cast<float>(p[0]), std::bit_cast<float>(p[1]),
                               int32_t(p[2]), 0.0f};
    // Checked before either output is written, so on false the caller has no usable ends. One bad
    // value would spread through all the positions derived from it.
    if (!(std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(flight))) {
        LogMsg(2, "Agentview projectile of agent %u to %g, %g in %g s refused", view->m_agentId,
               double(target.x), double(target.y), double(flight));
        return false;
    }
    *start = view->m_position;
    CharAnimSet* set = view->AnimSet();
    // Models differ in which launch point they carry. If neither can be read, the character's own
    // position remains the start.
    const uint32_t point = set && set->HasLinkPoint(0xaff10225) ? 0xaff10225 : 0x5f19ea9b;
    Vector3 linked;
    if (view->m_model && AvGetActionPoint(view->m_model, point, &linked))
        *start = linked;
    Vector3 ground;
    AvGroundPoint(&ground, {start->x, start->y, view->m_plane, 0.0f}, view->m_plane);
    // Z grows downward, so a larger value is lower; the start is lifted to at least 1 above the
    // ground.
    if (start->z > ground.z - 1.0f)
        start->z = ground.z - 1.0f;   // never from below the ground
    AvGroundPoint(end, target, target.plane);
    end->z -= 24.0f;
    return true;
}

void AvCharLaunchProjectile(CharView* view, const ActionChar* action) {
    NotePlay("AvCharLaunchProjectile", view, action);
    const float flight = std::bit_cast<float>(action->params[3]);
    // The target agent is also the key of the impact trigger: action 12 finds the trigger by
    // comparing it with its own params[0].
    const uint32_t effect = action->params[4], targetAgent = action->params[5];
    // The impact releases what waits for it even when nothing can fly.
    view->AddTrigger(std::isfinite(flight) ? std::fmax(flight, 0.0f) : 0.0f, CHAR_TRIGGER_IMPACT,
                     targetAgent, 0);
    Vector3 start, end;
    if (!AvCharProjectileEnds(view, action, &start, &end))
        return;
    AvCharRemoveLinkObjects(view, 0, 0, true);
    uint32_t fileId = 0;
    // For item kind 36 with effect 143 the projectile looks like the item itself; if the item has
    // no data, the effect's file is used.
    const ItemData* item = view->m_fight.itemKind[0] == 36 && effect == 143
                               ? ItemCliGetData(view->m_fight.items[0])
                               : nullptr;
    if (item)
        fileId = item->fileId;
    else if (effect < CONST_EFFECTS)
        fileId = ConstEffectGetData(effect)->fileId;
    if (!fileId)
        return;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    // The streak is the class that AvCharAttack stored for this attack.
    if (AvProjectile* projectile = AvProjCreate(path, start, end, flight, 0))
        AvProjSetStreak(projectile, view->m_streakClass);
    const uint32_t focus = AvManagerGetFocusAgent();
    // Limited to weapon set 4 and to flights longer than a quarter of a second.
    if (view->m_weaponSet == 4 && flight > 0.25f)
        AvSoundPlayIncoming(flight, start, end, focus && focus == view->m_agentId);
}
