// Agent values: the generic {kind, agent, source, value} by which the server tells most visible
// changes of a character. The client keeps what it needs (appearance, equipment looks, level,
// the value pools), hands the value to the character object and then routes it to the character
// view's effect for its kind. Also the agent status, the second pool's run and the sounds.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/sound/Snd.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Turns server records about one agent into changes of its pools, its character object and its
// view, in that order for values and floats. Both handlers stop before the view when the synth
// flag is set. Kind 10 and kinds 23 to 27 draw nothing themselves: they leave words in the context
// that a later kind takes and clears, so they must arrive before the kind that uses them. View
// calls go out as a handler name with a list of numbers. Positioned sounds keep their handles in
// the context until they finish or CharCliStopSounds releases them.
static constexpr uint32_t CHAR_VALUE_KIND_LAST = 66;
static constexpr uint32_t CHAR_SOUND_FADE_MS = 500;

// Ranges come from the server: a zero range is refused rather than asserted.
static bool CharSetRanges(CharCliAgentPools& pools, uint32_t first, uint32_t last, uint32_t value,
                          const char* operation) {
    if (!CharCliServerCheck(value > 0, operation, "range > 0"))
        return false;
    const uint32_t now = AgentGetTime();
    // CharCliOnAgentStatus has emptied the pools of an agent with the dead bit, so a new range
    // comes to them with the adjust flag off.
    const bool adjust = !(pools.status & CHAR_STATUS_DEAD);
    // Both ends are included: kind 41 passes 0 and 1, so pools 0 and 1 get the same range, while
    // kind 42 passes 2 and 2 for pool 2 alone.
    for (uint32_t i = first; i <= last; ++i)
        CharPoolSetRange(pools.pool[i], now, value, adjust);
    return true;
}

// The "appearance" route passes on only the agent, so the value sent here reaches just the view
// observer. Callers store the new look first.
static void CharRefreshAppearance(uint32_t agent, uint32_t value) {
    CharCliViewHandler("appearance", agent, {double(value)});
}

// Takes the pending effect arguments, leaving them 0.
static void CharTakePending(uint32_t out[5]) {
    // Index i holds the word of kind 23 + i. All five are cleared even when the taker uses one, so
    // nothing left over changes the next effect.
    uint32_t* pending = CharCliCtx().pendingArgs;
    std::copy(pending, pending + 5, out);
    std::fill(pending, pending + 5, 0);
}

// Picks the view call for a kind once the pools and the character are up to date. A kind without a
// case, such as 10 or 64, ends here with no effect.
static void CharValueEffect(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    const double v = double(value);
    uint32_t p[5];   // kinds 23 to 27
    switch (kind) {
        case 0:
            if (CharCliAgentInfo* info = CharCliAgentInfoGrow(agent, "CharCliAgentValue"))
                info->appearance = value;
            CharRefreshAppearance(agent, value);
            return;
        case 1:
        case 2:
        case 3:
        case 9:
        case 12:
        case 13:
        case 19:
        case 46:
        case 47:
        case 49:
        case 58:
        case 59:
            // The temporary string lives until the call returns, so the name may not be kept
            // beyond it.
            CharCliViewHandler(std::to_string(kind).c_str(), agent, {});
            return;
        case 4:
            CharCliViewHandler("4", agent, {double(source), 0});
            return;
        case 6:
        case 7:
            // One handler serves both kinds; the second value tells them apart, 1 for kind 6 and 0
            // for kind 7.
            CharCliViewHandler("aura", agent, {v, kind == 6 ? 1.0 : 0.0});
            return;
        case 11:
        case 29:
        case 30:
        case 31:
        case 39:
        case 65:
        case 66:
            CharCliViewHandler(std::to_string(kind).c_str(), agent, {v});
            return;
        case 14:
        case 15:
            // The source is the equipment slot here. CharCliOnAgentValue has already checked it
            // against CHAR_EQUIP_LOOKS, which keeps this index inside the arrays. Without an info
            // record the look is not stored, but the refresh still goes out.
            if (CharCliAgentInfo* info = CharCliAgentInfoGrow(agent, "CharCliAgentValue"))
                (kind == 14 ? info->equipFile : info->equipColor)[source] = value;
            CharRefreshAppearance(agent, value);
            return;
        case 20:
        case 21:
            // Kind 21 carries no other agent, so the agent stands as its own source.
            CharCliViewHandler("20", agent, {double(kind == 20 ? source : agent), v});
            return;
        case 22:
            CharTakePending(p);
            // The first word found set decides the variant, in the order kind 26, 27, 25. Only
            // when all three are 0 do the words of kinds 24 and 23 go out, and they may be 0 as
            // well.
            if (p[3])
                CharCliViewHandler("22c", agent, {v, double(p[3])});
            else if (p[4])
                CharCliViewHandler("22d", agent, {v, double(p[4])});
            else if (p[2])
                CharCliViewHandler("22b", agent, {v, double(p[2])});
            else
                CharCliViewHandler("22a", agent, {v, double(p[1]), double(p[0])});
            return;
        case 28:
            CharTakePending(p);
            // Kind 28 always uses the "22a" form. The words of kinds 25 to 27 are dropped by the
            // take, and a missing kind 23 word becomes 0x10.
            CharCliViewHandler("22a", agent, {v, double(p[1]), double(p[0] ? p[0] : 0x10)});
            return;
        case 32:
            // Index 1 in these view calls stands for pool 2, as with float kinds 34 and 44. The
            // pair repeats for the view what CharCliOnAgentValue did to the pool: rate 0, then
            // fraction 1.
            CharCliViewHandler("43", agent, {1, 0});
            CharCliViewHandler("33", agent, {1, 1});
            return;
        case 35:
            // Kind 35 has a fixed value, where float kind 63 sends its own to the same handler.
            // Widening 0.4f lets the route cast it back without a change.
            CharCliViewHandler("35", agent, {double(0.4f)});
            return;
        case 36:
        case 37:
            if (CharCliAgentInfo* info = CharCliAgentInfoGrow(agent, "CharCliAgentValue"))
                info->level = value;
            if (kind == 37)
                CharCliHeroSetLevel(agent, value);
            CharCliViewHandler(kind == 36 ? "36" : "37", agent, {v});
            return;
        case 38:
        case 50:
        case 60:
            CharCliViewHandler(std::to_string(kind).c_str(), agent, {double(source), v});
            return;
        case 41:
        case 42:
            CharCliViewHandler("41", agent, {kind == 41 ? 0.0 : 1.0, v});
            return;
        case 48: {
            CharCliUi::Send<UI_MSG_AGENT_VALUE_48>({agent, value});
            return;
        }
        case 54:
            CharCliViewHandler("54", agent, {0, v});
            return;
        default:
            return;
    }
}

void CharCliOnAgentValue(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    static const char* const s_op = "CharCliAgentValue";
    // This comes before CharCliPoolsGrow so that a record with a bad slot changes nothing at all.
    if ((kind == 14 || kind == 15) &&
        !CharCliServerCheck(source < CHAR_EQUIP_LOOKS, s_op, "sourceAgent < 5"))
        return;
    CharCliAgentPools* pools = CharCliPoolsGrow(agent, s_op);
    if (!pools)
        return;
    if (kind == 32) {
        const uint32_t now = AgentGetTime();
        CharPoolSetFraction(pools->pool[2], now, 1.0f);
        CharPoolSetRate(pools->pool[2], now, 0.0f);
    } else if (kind == 41 && !CharSetRanges(*pools, 0, 1, value, s_op)) {
        return;
    } else if (kind == 42 && !CharSetRanges(*pools, 2, 2, value, s_op)) {
        return;
    }
    // An agent may have no character object yet. Its pools are kept and its view effect still
    // runs.
    CharCliCharacter* character = CharCliCharacterFind(agent);
    if (character)
        CharCliCharacterSetValue(character, kind, source, value);
    // For these three kinds the source is the target of the action, and 0 means there is none to
    // turn to.
    if ((kind == 4 || kind == 50 || kind == 60) && source && character)
        CharCliFaceAgent(character, source);
    CharCliContext& context = CharCliCtx();
    // These two are stored before the synth test, so they are kept with that flag as well; the
    // words of kinds 23 to 27 are not.
    if (kind == 10)
        context.pendingKind10 = value;
    else if (kind == 64)
        context.lastAgent64 = agent;
    if ((context.clientFlags & CHAR_CLIENT_FLAG_SYNTH) || kind > CHAR_VALUE_KIND_LAST)
        return;
    if (kind >= 23 && kind <= 27) {
        // Kind 25 with value 7 sets pendingArgs[2] to 7. A following kind 22 then calls "22b" with
        // 7, unless kind 26 or 27 also left a word.
        context.pendingArgs[kind - 23] = value;
        return;
    }
    CharValueEffect(kind, agent, source, value);
}

// Reading clears the word, so it serves one float of kind 16, 17, 18, 55 or 56 and the next one
// gets 0. A second kind 10 before that replaces the first.
static uint32_t CharTakeKind10() {
    CharCliContext& context = CharCliCtx();
    const uint32_t value = context.pendingKind10;
    context.pendingKind10 = 0;
    return value;
}

// What the server may send as a fraction or a pool change: fractions at most 1, no NaN.
static bool CharFloatAcceptable(uint32_t kind, float value) {
    static const char* const s_op = "CharCliAgentFloat";
    switch (kind) {
        case 33:
        case 34:
            // A NaN fails this comparison too, so it needs no test of its own.
            return CharCliServerCheck(value <= 1.0f, s_op, "fraction <= 1.0f");
        case 16:
        case 43:
        case 44:
        case 52:
        case 55:
        case 62:
            return CharCliServerCheck(!std::isnan(value), s_op, "value is a number");
        default:
            return true;
    }
}

// The float counterpart of CharCliOnAgentValue. The test comes first so that a refused number
// reaches no pool, character or view. Kinds such as 17, 53 or 61 leave the pools alone and matter
// only to the character and the view.
void CharCliOnAgentFloat(uint32_t kind, uint32_t agent, uint32_t source, float value) {
    if (!CharFloatAcceptable(kind, value))
        return;
    CharCliAgentPools* pools = CharCliPoolsGrow(agent, "CharCliAgentFloat");
    if (!pools)
        return;
    const uint32_t now = AgentGetTime();
    CharPool* pool = pools->pool;
    switch (kind) {
        case 16:
        case 55:
            // The server sends changes as a fraction of the range: -0.25 with a range of 400 is a
            // change of -100 from the value at this moment.
            CharPoolAdd(pool[2], now, CharPoolGetValue(pool[2], now), value * pool[2].range, true);
            break;
        case 33:
            CharPoolSetFraction(pool[0], now, value);
            break;
        case 34:
            CharPoolSetFraction(pool[2], now, value);
            break;
        case 43:
            // Rates are fractions of the range as well: 0.02 with a range of 500 gives 10.
            CharPoolSetRate(pool[0], now, value * pool[0].range);
            break;
        case 44:
            CharPoolSetRate(pool[2], now, value * pool[2].range);
            break;
        case 52:
        case 62:
            // The change starts from the lower of pools 0 and 1. With 300 and 250, a range of 400
            // and a value of 0.1, it adds 40 to 250 and not to 300.
            CharPoolAdd(pool[0], now,
                        std::min(CharPoolGetValue(pool[0], now), CharPoolGetValue(pool[1], now)),
                        value * pool[0].range, true);
            break;
        default:
            break;
    }
    if (CharCliCharacter* character = CharCliCharacterFind(agent))
        CharCliCharacterSetFloat(character, kind, value);
    if (CharCliCtx().clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return;
    const double v = value, src = source;
    switch (kind) {
        case 16:
        case 17:
        case 18:
            // The last number is 0, 1 or 2 for kinds 16, 17 and 18, so one handler can tell the
            // three apart.
            CharCliViewHandler("16", agent, {src, v, double(CharTakeKind10()), double(kind - 16)});
            return;
        case 33:
        case 34:
            CharCliViewHandler("33", agent, {double(kind - 33), v});
            return;
        case 43:
        case 44:
            CharCliViewHandler("43", agent, {double(kind - 43), v});
            return;
        case 52:
        case 53:
            // The second number selects the pool for the view, 0 here and 1 for kinds 55 and 56.
            // This pair passes 0 in place of the kind 10 word and so leaves a pending one
            // untouched.
            CharCliViewHandler("52", agent, {src, 0, v, 0, double(kind - 52)});
            return;
        case 55:
        case 56:
            CharCliViewHandler("52", agent,
                               {src, 1, v, double(CharTakeKind10()), double(kind - 55)});
            return;
        case 61:
            CharCliViewHandler("61", agent, {v});
            return;
        case 62:
            CharCliViewHandler("62", agent, {0, v});
            return;
        case 63:
            CharCliViewHandler("35", agent, {v});
            return;
        default:
            return;
    }
}

void CharCliOnAgentStatus(uint32_t agent, uint32_t status, uint32_t which) {
    CharCliAgentPools* pools = CharCliPoolsGrow(agent, "CharCliAgentStatus");
    if (!pools)
        return;
    pools->status = status;
    if (status & CHAR_STATUS_DEAD) {
        const uint32_t now = AgentGetTime();
        // Fraction and rate are both cleared, since a rate left running would move the pool away
        // from 0 again.
        for (uint32_t i : {2u, 0u, 1u}) {
            CharPoolSetFraction(pools->pool[i], now, 0.0f);
            CharPoolSetRate(pools->pool[i], now, 0.0f);
        }
    }
    // Any value of which other than 1 takes the later form. The view is told before the character
    // object here, the reverse of the value and float handlers.
    CharCliViewHandler(which == 1 ? "status1" : "status2", agent, {double(status)});
    if (CharCliCharacter* character = CharCliCharacterFind(agent))
        CharCliCharacterSetStatus(character, status);
}

void CharCliOnPoolRun(uint32_t agent, float a, float b) {
    if (!CharCliServerCheck(!std::isnan(a) && !std::isnan(b), "CharCliPoolRun",
                            "value is a number"))
        return;
    CharCliAgentPools* pools = CharCliPoolsGrow(agent, "CharCliPoolRun");
    if (!pools)
        return;
    CharPool& pool = pools->pool[1];
    const uint32_t now = AgentGetTime();
    // Both numbers are fractions, so the pool gets them scaled by its range while the view gets
    // them as sent. One time serves both calls, so the rate starts exactly where the value was
    // set.
    CharPoolSetValue(pool, now, a * pool.range);
    CharPoolSetRate(pool, now, b * pool.range);
    CharCliViewHandler("156", agent, {0, a, b});
}

// The pseudo path of a file id from the server: 0 names no file, and an id past what two path
// characters hold would name another.
static bool CharArchivePath(uint32_t fileId, char16_t path[3], const char* operation) {
    // Valid ids run from 1 to 65280 * 65280 = 4261478400, a product that still fits 32 bits.
    if (!CharCliServerCheck(fileId && fileId - 1 < 0xFF00u * 0xFF00u, operation,
                            "file id out of range"))
        return false;
    BuildArchiveFilePath(fileId, path);
    return true;
}

void CharCliOnViewRecord(uint32_t msgId, uint32_t agent, std::initializer_list<double> args) {
    // Preset so that the comparison below has a defined value if the lookup writes nothing.
    uint32_t agentDef = 0;
    uintptr_t owner;
    (void)AgentGetDefInfo(agent, &agentDef, &owner);
    // Only these two messages have a gadget form, such as "gadget163". The others keep the plain
    // number whatever the agent is.
    const bool gadget = (msgId == 163 || msgId == 166) && agentDef != QV_AGENTDEF_CHAR;
    const std::string handler = (gadget ? "gadget" : "") + std::to_string(msgId);
    CharCliViewHandler(handler.c_str(), agent, args);
}

void CharCliOnAppearanceRefresh(uint32_t agent) {
    if (!agent)
        return;
    CharCliViewHandler("appearance", agent, {});
    if (agent == CharCliAgentGetControlled())
        CharCliUi::Send<AV_MSG_VIEW_CREATED>(agent);
}

// Releases the positioned sounds that have finished: their handles no longer have a sound to move.
static void CharReleaseFinishedSounds(CharCliContext& context) {
    // Setting the position again doubles as the test for a live sound. The predicate runs once for
    // each entry, so each finished handle is released once, just before its entry goes.
    std::erase_if(context.sounds, [](const CharCliContext::Sound& sound) {
        if (SndSetSoundPosition(sound.handle, &sound.position))
            return false;
        HandleRelease(sound.handle);
        return true;
    });
}

void CharCliOnSound3d(float x, float y, uint32_t plane, uint32_t fileId) {
    CharCliContext& context = CharCliCtx();
    // Done on each new sound, even one that is then refused, which keeps the list from filling
    // with finished handles.
    CharReleaseFinishedSounds(context);
    char16_t path[3];
    if (!CharArchivePath(fileId, path, "CharCliPlaySound3d"))
        return;
    // The server may place a sound before the map is open: it then plays at level 0.
    const float z = MapIsCreated() ? MapGetAltitude(PathPoint{x, y, plane, 0}, 0.0f) : 0.0f;
    const Vector3 position = {x, y, z};
    // A sound that did not start has no handle and gets no entry. The position is stored because
    // the finished-sound test needs it.
    if (HSound sound = SndPlay3d(path, 1, &position, 0.0f))
        context.sounds.push_back({sound, position});
}

// No handle is kept, so CharCliStopSounds does not reach these sounds.
void CharCliOnCharSound(uint32_t agent, uint32_t fileId) {
    char16_t path[3];
    if (CharArchivePath(fileId, path, "CharCliPlayCharSound"))
        AvCharPlaySound(agent, path, 4);
}

void CharCliStopSounds(CharCliContext& context) {
    for (const CharCliContext::Sound& sound : context.sounds) {
        SndStop(sound.handle, CHAR_SOUND_FADE_MS);
        HandleRelease(sound.handle);
    }
    // The handles were just released, so the entries must go too, or a later pass would use them
    // again.
    context.sounds.clear();
}
