// A character view's animation rows: which row plays, how long its sequence lasts, the flags
// rows leave behind, what follows when a row ends, the combat stance, fidgets, scripted
// sequences and poses, and the movement row chosen every frame.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;

namespace {
// Indexed by row number, 63 entries, so the order is binding: the rows written as plain numbers in
// this file and in the stat effects depend on it. The first number is the priority that decides
// which row may replace which: idles lie at 0 and 1, movement at 0x40, the fall at 0x201 and dying
// at 0x500. Rows 3 and 7, the combat idles, are the ones marked true.
const CharRowInfo s_rowInfo[CHAR_ANIMATIONS] = {
    {0x0, 0, false, 0},       {0x0, 0, false, 0},       {0x0, 0, false, 0},
    {0x1, 0, true, 0},        {0x10, 0, false, 4},      {0x10, 0, false, 4},
    {0x10, 0, false, 4},      {0x11, 0, true, 4},       {0x18, 0, false, 4},
    {0x18, 0, false, 4},      {0x18, 0, false, 4},      {0x18, 0, false, 4},
    {0x20, 0x2, false, 4},    {0x20, 0x2, false, 0},    {0x30, 0, false, 4},
    {0x30, 0, false, 4},      {0x30, 0, false, 4},      {0x40, 0x8, false, 0},
    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},
    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},
    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},
    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},
    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},    {0x40, 0x8, false, 0},
    {0x50, 0, false, 4},      {0x50, 0x400, false, 4},  {0x110, 0x20, false, 0},
    {0x110, 0x1, false, 0},   {0x110, 0x1, false, 0},   {0x110, 0x1, false, 0},
    {0x110, 0x1, false, 0},   {0x110, 0, false, 0},     {0x120, 0x20, false, 4},
    {0x120, 0x20, false, 4},  {0x120, 0x20, false, 4},  {0x120, 0x20, false, 4},
    {0x120, 0, false, 4},     {0x120, 0x1, false, 4},   {0x120, 0x1, false, 4},
    {0x120, 0x1, false, 4},   {0x120, 0x1, false, 4},   {0x120, 0x1, false, 4},
    {0x120, 0x1, false, 4},   {0x120, 0x1, false, 4},   {0x180, 0, false, 4},
    {0x180, 0, false, 4},     {0x200, 0x410, false, 4}, {0x201, 0x410, false, 4},
    {0x200, 0x410, false, 0}, {0x201, 0x410, false, 4}, {0x300, 0, false, 4},
    {0x300, 0, false, 0},     {0x500, 0, false, 7},     {0x500, 0x400, false, 4},
};

// Index: the direction of motion against the facing, 0 ahead, 4 behind.
const uint8_t s_moveRows[5][8] = {
    {29, 29, 29, 20, 18, 19, 29, 29},   // status 0x8
    {30, 30, 26, 20, 18, 19, 25, 30},   // a player at full speed
    {21, 23, 26, 20, 18, 19, 25, 22},   // running in combat stance
    {24, 28, 26, 20, 18, 19, 25, 27},   // running
    {17, 17, 17, 20, 18, 19, 17, 17},   // walking
};

// Poses count from 1, so pose 1 takes the first entry; 0 stands for no variant.
const uint32_t s_poseVariants[5] = {0xb0c99972, 0xd5aa4667, 0x592f606e, 0x3597dd74, 0x34eebc0b};

// Speeds are compared squared, which spares the root: 315 * 315 = 99225, and 150 * 150 = 22500
// below.
constexpr float PLAYER_FULL_SPEED2 = 99225.0f;   // 315 units per second
constexpr float RUN_SPEED2 = 22500.0f;           // 150
// The two cosines bound eight sectors of 45 degrees, each centred on its direction: ahead reaches
// 22.5 degrees to either side, the diagonals from there to 67.5.
constexpr float COS_22_5 = 0.92388f;
constexpr float COS_67_5 = 0.382683f;
constexpr float MAX_ANIM_SPEED = 50.0f;
constexpr float COMBAT_STANCE_SECONDS = 4.0f;

// True once in n calls on average. The modulo needs n above 0.
bool OneIn(uint32_t n) {
    return RandUnsigned() % n == 0;
}

// The combat idle: row 7 five times in eight, else 3.
uint32_t CombatIdle() {
    return RandUnsigned() % 8 < 5 ? 7 : 3;
}
}   // namespace

// A number past the table gets an empty entry with priority 0 and no flags, so a view that has no
// valid row yet can be given any row.
const CharRowInfo& AvCharRowInfo(uint32_t row) {
    static const CharRowInfo none{};
    return row < CHAR_ANIMATIONS ? s_rowInfo[row] : none;
}

// The flags of the old row go and those of the new one come. A flag both rows have is in both
// masks, so the caller must clear first and set afterwards, as SetRow does. An invalid old row has
// no flags to take away.
void AvCharAnimRowMasks(uint32_t from, uint32_t to, uint32_t* set, uint32_t* clear) {
    ASSERT(to < CHAR_ANIMATIONS);
    // The attack flag lasts through the combat idles, whichever row set it.
    const uint32_t keep = s_rowInfo[to].keeps20 ? uint32_t(CHAR_ANIM_ATTACK) : 0u;
    *set = s_rowInfo[to].setMask;
    *clear = ((from < CHAR_ANIMATIONS ? s_rowInfo[from].setMask : 0u) | CHAR_ANIM_ATTACK) & ~keep;
}

// An infinite time asks for the sequence's own speed.
void CharView::PlayRow(uint32_t row) {
    PlayRowTimed(row, INFINITY);
}

// The sequence is looked up by weapon set and row, so the same row can look different with another
// weapon in hand.
void CharView::PlayRowTimed(uint32_t row, float seconds) {
    uint32_t id = AV_SEQ_NONE;
    uint32_t index = 0;
    if (CharAnimSet* set = AnimSet())
        set->Find(m_weaponSet, row, &id, &index);
    SetRow(row, id, int32_t(index), seconds);
}

void CharView::SetRow(uint32_t row, uint32_t sequenceId, int32_t sequenceIndex, float targetTime) {
    ASSERT(row < CHAR_ANIMATIONS && "animation < CHAR_ANIMATIONS");
    uint32_t set = 0, clear = 0;
    // Must run before m_animRow changes, because the masks depend on the row being left.
    AvCharAnimRowMasks(m_animRow, row, &set, &clear);
    m_animFlags = (m_animFlags & ~clear) | set;
    m_animRow = row;
    PlaySequence(sequenceId, sequenceIndex, targetTime);
}

// Notes what is to play and at which speed; the model and the triggers are not touched until
// StartSequence acts on the two view flags. Several calls before that simply leave the last
// sequence standing.
void CharView::PlaySequence(uint32_t sequenceId, int32_t sequenceIndex, float targetTime) {
    m_viewFlags |= CHAR_VIEW_SEQ_START;
    // A looping row asked for again goes on without starting over.
    if (sequenceIndex != m_sequenceIndex || !(m_animFlags & CHAR_ANIM_LOOPING))
        m_viewFlags |= CHAR_VIEW_SEQ_RESTART;
    // Without a sequence or a model the row counts as one second long, so its end still comes and
    // the next row follows.
    const float duration =
        sequenceIndex < 0 || !m_model ? 1.0f : AvSeqDuration(m_model, sequenceIndex);
    // A 2 s sequence that must fit in 0.5 s plays at speed 4.
    float speed = std::isfinite(targetTime) ? duration / targetTime : 1.0f;
    // The target times come from the server's attack and cast timings.
    if (!(speed > 0.0f && speed <= MAX_ANIM_SPEED)) {
        // The test is negated so that a NaN fails it too. A 1 s sequence asked to fit in 0.01 s
        // would need speed 100, is over the limit and plays at its own speed.
        AvLogAgentf(2, m_agentId, u"Animation scale limit exceeded");
        speed = 1.0f;
    }
    m_sequenceDuration = duration;
    m_animSpeed = speed;
    m_sequenceId = sequenceId;
    m_sequenceIndex = sequenceIndex;
}

// Carries out what PlaySequence noted. The restart flag concerns the model and the start flag the
// triggers, so a loop that goes on gets fresh triggers while the model plays through undisturbed.
void CharView::StartSequence() {
    const uint32_t playFlags = AvCharRowInfo(m_animRow).playFlags;
    if ((m_viewFlags & CHAR_VIEW_SEQ_RESTART) && m_sequenceIndex != -1 && m_model)
        ModelSeqPlayIndex(
            m_model, uint32_t(m_sequenceIndex),
            playFlags | (m_flags & AV_VIEW_DRAWN ? 0u : uint32_t(MODEL_PLAY_NO_FADE)));
    if (m_viewFlags & CHAR_VIEW_SEQ_START) {
        if (playFlags & MODEL_PLAY_ONCE)
            m_animFlags &= ~CHAR_ANIM_LOOPING;
        else
            m_animFlags |= CHAR_ANIM_LOOPING;
        // Triggers left from the sequence before must go first. If the same row was started again,
        // OnRowEnd could not tell the old end from the new one.
        if (m_animFlags & CHAR_ANIM_ROW_PENDING)
            RemoveTriggers(CHAR_TRIGGER_ROW_END);
        if (m_animFlags & CHAR_ANIM_STEP_PENDING)
            RemoveTriggers(CHAR_TRIGGER_FOOTSTEP);
        const bool gameMap = AvMapGetKind() == 1;
        // On a map of kind 1 the whole party makes footsteps, elsewhere just the player's own
        // character.
        const bool steps =
            gameMap ? (m_viewFlags & CHAR_VIEW_PARTY) != 0 : (m_viewFlags & CHAR_VIEW_OWN) != 0;
        if (steps && m_model && m_sequenceIndex >= 0) {
            const uint32_t events[2] = {2, 6};   // left foot, right foot
            for (uint32_t foot = 0; foot < 2; ++foot) {
                const float at = AvSeqTriggerTime(m_model, m_sequenceIndex, events[foot]);
                // A time that is not finite means there is no such foot event to schedule. Event
                // times are in sequence time, so they are divided by the speed: a step at 0.5 s
                // comes after 0.25 s at speed 2.
                if (std::isfinite(at))
                    AddTrigger(at / m_animSpeed, CHAR_TRIGGER_FOOTSTEP, foot, 0);
            }
        }
        // The row number goes along so that OnRowEnd can recognise the end of a row that has been
        // replaced meanwhile. Looping rows get this trigger as well, once per round.
        AddTrigger(m_sequenceDuration / m_animSpeed, CHAR_TRIGGER_ROW_END, m_animRow, 0);
    }
    m_viewFlags &= ~(CHAR_VIEW_SEQ_RESTART | CHAR_VIEW_SEQ_START);
}

// Gives the row for the present motion, or CHAR_ANIMATIONS when the character neither moves nor
// turns; callers must test for that before using it as a row.
uint32_t CharView::GetMovementRow() const {
    const float vx = m_velocity.x, vy = m_velocity.y;
    const float s2 = vx * vx + vy * vy;
    // Turning rows are for standing characters. Leaving here also keeps the division by the speed
    // below from dividing by zero.
    if (s2 == 0.0f) {
        if (m_flags & AV_VIEW_TURN_LEFT)
            return 31;
        if (m_flags & AV_VIEW_TURN_RIGHT)
            return 32;
        return CHAR_ANIMATIONS;
    }
    const float s = std::sqrt(s2);
    // The cosine of the angle between motion and facing, as long as the facing has length 1. The
    // next value gives the side: facing (1, 0) and moving (0, 100) make d = 0 and c = 100, hence
    // direction 6, while moving (0, -100) gives 2.
    const float d = (vx * m_facing[0] + vy * m_facing[1]) / s;
    const float c = vy * m_facing[0] - vx * m_facing[1];
    uint32_t direction = 0;
    if (d > COS_22_5)
        direction = 0;
    else if (d < -COS_22_5)
        direction = 4;
    else if (d > COS_67_5)
        direction = c > 0.0f ? 7 : 1;
    else if (d > -COS_67_5)
        direction = c > 0.0f ? 6 : 2;
    else
        direction = c > 0.0f ? 5 : 3;
    // Walking unless something below says otherwise; the first match wins, so status 0x8 outranks
    // speed. A player at 320 has 102400 and takes table 1, while at 200, with 40000, the combat
    // stance decides between 2 and 3.
    uint32_t table = 4;
    if (m_dataVisible.status & 0x8)
        table = 0;
    else if (m_playerId && s2 >= PLAYER_FULL_SPEED2)
        table = 1;
    else if (s2 >= RUN_SPEED2)
        table = (m_viewFlags & CHAR_VIEW_COMBAT) ? 2 : 3;
    return s_moveRows[table][direction];
}

// Death comes before the status bits and these before the combat stance, so a dead character keeps
// row 61 whatever else is set.
uint32_t CharView::GetIdleRow() const {
    if (m_viewFlags & CHAR_VIEW_DEAD)
        return 61;
    if (m_dataVisible.status & 0x4000)
        return 0;
    if (m_dataVisible.status & 0x2000)
        return 1;
    // Classes with flag 0x8000 take a combat idle one time in four even outside combat.
    if ((m_viewFlags & CHAR_VIEW_COMBAT) ||
        ((AvCharClassInfo(m_classId).flags & 0x8000) && OneIn(4)))
        return CombatIdle();
    return 2;
}

// Death is tested ahead of movement, so a velocity left over from before does not make a dead
// character walk.
uint32_t CharView::GetRestRow() const {
    if (m_viewFlags & CHAR_VIEW_DEAD)
        return 61;
    const uint32_t row = GetMovementRow();
    return row == CHAR_ANIMATIONS ? GetIdleRow() : row;
}

void CharView::OnRowEnd(uint32_t row) {
    // A row replaced in the same trigger pass has ended already: its trigger only waits for the
    // next sequence start to be removed.
    if (row != m_animRow)
        return;
    switch (row) {
        case 0:
        case 1:
        case 2:
        case 57:
            PlayRow(row);
            break;
        case 3:
            PlayRow((m_viewFlags & CHAR_VIEW_COMBAT) ? CombatIdle() : GetIdleRow());
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            // Each of these is played once over the idle four rows below it: 6 returns to 2, and 7
            // to 3.
            PlayRow(row - 4);
            break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 33:
        case 34:
        case 55:
            PlayRow(GetRestRow());
            break;
        case 12:
        case 58:
        case 59:
            PlayRow(GetIdleRow());
            break;
        case 13:
        case 60:
            // The row may hold a scripted sequence that PlayRow's lookup would replace with
            // another, so the current sequence is kept. Row 60 goes on this way until EndScripted.
            SetRow(row, m_sequenceId, m_sequenceIndex, INFINITY);
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
            // Same row and same sequence: the loop is not restarted, but its end and footstep
            // triggers are set again for the next round.
            PlaySequence(m_sequenceId, m_sequenceIndex, INFINITY);
            break;
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
            PlayRow(m_animRow);
            break;
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
            // The stance must be on before the rest row is chosen, or a standing attacker would
            // drop to the plain idle between blows.
            EnterCombat();
            PlayRow(GetRestRow());
            break;
        case 56:   // the fall: lying follows
            PlayRow(57);
            break;
        case 62: {
            // The loop relies on DiscardAction taking the head off the queue.
            while (ActionChar* action = m_actionQueue.Head())
                DiscardAction(action);
            if (m_viewFlags & CHAR_VIEW_FOCUS)
                AvUi::Send<AV_MSG_DYING_SHOWN>(m_agentId);
            AvCharShadowFadeOut(this, 5.0f);
            break;
        }
        default:
            // Row 61, the rest of the dead, ends up here: nothing follows it.
            break;
    }
}

// Starts the stance or prolongs it: the old end trigger is dropped and a new one set, so the
// stance lasts 4 s from the latest call.
void CharView::EnterCombat() {
    if (m_viewFlags & CHAR_VIEW_COMBAT) {
        RemoveTrigger(CHAR_TRIGGER_COMBAT_END);
    } else {
        // Counted just when the stance begins, and given back in LeaveCombat, so repeated blows
        // add one reference. The party flag must be the same at both ends for the count to
        // balance.
        if (m_viewFlags & CHAR_VIEW_PARTY)
            AvAlertAddRef();
        m_viewFlags |= CHAR_VIEW_COMBAT;
        // The plain idle and its fidget change to the combat idle at once; other rows finish
        // first.
        if (m_animRow == 2 || m_animRow == 6)
            PlayRow(3);
    }
    AddTrigger(COMBAT_STANCE_SECONDS, CHAR_TRIGGER_COMBAT_END, 0, 0);
}

// Does nothing outside combat, so the alert reference is not given back twice. keepTrigger leaves
// a pending end trigger in place.
void CharView::LeaveCombat(bool keepTrigger) {
    if (!(m_viewFlags & CHAR_VIEW_COMBAT))
        return;
    m_viewFlags &= ~CHAR_VIEW_COMBAT;
    if (!keepTrigger)
        RemoveTriggers(CHAR_TRIGGER_COMBAT_END);
    if (m_viewFlags & CHAR_VIEW_PARTY)
        AvAlertRelease();
    if (m_animRow == 3 || m_animRow == 7)
        PlayRow(2);
}

// Keeps at most one fidget pending. The delay is 5 to 15 s, for players 5 to 20 s, and for other
// classes with flag 0x200 60 to 400 s. During a cinematic the old trigger goes and no new one is
// set.
void CharView::ScheduleFidget() {
    RemoveTrigger(CHAR_TRIGGER_FIDGET);
    if (AvIsCinematic())
        return;
    const float r = RandFloat();
    float delay = 5.0f + 10.0f * r;
    if (m_playerId)
        delay = 5.0f + 15.0f * r;
    else if (AvCharClassInfo(m_classId).flags & 0x200)
        delay = 60.0f + 340.0f * r;
    AddTrigger(delay, CHAR_TRIGGER_FIDGET, 0, 0);
}

void CharView::Fidget() {
    if (!AvIsCinematic()) {
        // Rows 0, 1 and 2 have fidgets; in other rows this turn is skipped and just the next one
        // scheduled.
        if (m_animRow == 1) {
            PlayRow(5);
        } else if (m_animRow == 0) {
            PlayRow(4);
        } else if (m_animRow == 2) {
            const int32_t idle = (AvCharClassInfo(m_classId).flags & 0x200) && AnimSet() && m_model
                                     ? AnimSet()->PickIdle()
                                     : -1;
            // The variations come from the model's own file; one it lacks after all (another
            // body's set) fidgets plainly rather than ending the program.
            const int32_t index = idle >= 0 ? AvSeqPick(m_model, uint32_t(idle), 0) : -1;
            if (index >= 0)
                SetRow(12, uint32_t(idle), index, INFINITY);
            else
                PlayRow(6);
        }
    }
    ScheduleFidget();
}

// A result other than 0 is the priority of the row that refused the script, which happens for rows
// 61 and 62 at 0x500. A sequence the model lacks also gives 0, with nothing played.
uint32_t CharView::PlayScripted(uint32_t animId, bool alternate, uint32_t variant) {
    const uint32_t priority = AvCharRowInfo(m_animRow).priority;
    if (priority > 0x300)
        return priority;
    const int32_t index = m_model ? AvSeqPick(m_model, animId, variant) : -1;
    if (index < 0)
        return 0;
    // Row 60 repeats until EndScripted; row 59 plays once and returns to an idle.
    SetRow(alternate ? 60 : 59, animId, index, INFINITY);
    return 0;
}

void CharView::EndScripted() {
    if (m_animRow != 60)
        return;
    PlayRow(GetRestRow());
}

// The flag is raised even if no variant is found, because PlayStatus reads it to decide whether
// row 16 still has to be played.
void CharView::SetPose() {
    m_viewFlags |= CHAR_VIEW_POSE;
    const uint32_t pose = m_dataVisible.poseVariant;
    // The pose byte comes from the server: one past the variants is taken as none.
    if (pose > std::size(s_poseVariants))
        AvLogAgentf(2, m_agentId, u"pose %u refused", pose);
    // Pose 3 takes entry 2. Pose 0, a refused pose or a variant the model lacks falls through to
    // the plain row 16.
    if (pose >= 1 && pose <= std::size(s_poseVariants) && m_model) {
        const uint32_t id = s_poseVariants[pose - 1];
        const int32_t index = AvSeqPick(m_model, id, 0);
        if (index >= 0) {
            SetRow(16, id, index, INFINITY);
            return;
        }
    }
    PlayRow(16);
}

void CharView::UpdateLocomotion() {
    // The map view shows where the player has walked; a spectator's camera walks nowhere.
    if ((m_viewFlags & CHAR_VIEW_OWN) && (m_velocity.x != 0.0f || m_velocity.y != 0.0f) &&
        !AvIsSpectating())
        AvMarkVisited(m_position.x, m_position.y);
    const uint32_t row = GetMovementRow();
    if (row == CHAR_ANIMATIONS) {
        // A character that stands still leaves its row just when that was a movement row; other
        // rows run to their own end.
        if (m_animFlags & CHAR_ANIM_MOVING) {
            if (m_playerId)
                ScheduleFidget();
            PlayRow(GetIdleRow());
        }
        return;
    }
    // Equal priorities may replace each other, so a run can change direction at once (0x40 against
    // 0x40), while an attack row at 0x120 is not cut off by walking.
    if (row != m_animRow && AvCharRowInfo(m_animRow).priority <= AvCharRowInfo(row).priority)
        PlayRow(row);
}

// Row 16 has to go through SetPose, or the pose variant would be ignored.
void AvCharRowPlay(CharView* view, uint32_t row) {
    if (row == 16)
        view->SetPose();
    else
        view->PlayRow(row);
}

uint32_t AvCharPlayCustomAnim(uint32_t agent, uint32_t animId, bool alternate, uint32_t variant) {
    CharView* view = AvManagerFindChar(agent);
    return view ? view->PlayScripted(animId, alternate, variant) : 0;
}

void AvCharEndCustomAnim(uint32_t agent) {
    if (CharView* view = AvManagerFindChar(agent))
        view->EndScripted();
}

void AvCharRowPlaySequence(CharView* view, uint32_t row, uint32_t sequenceId, int32_t sequenceIndex,
                           float targetSeconds) {
    // Zero, a negative time and a NaN all fail the comparison and mean the sequence's own speed.
    view->SetRow(row, sequenceId, sequenceIndex, targetSeconds > 0.0f ? targetSeconds : INFINITY);
}
