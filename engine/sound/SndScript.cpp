// Sound scripts: the loader of a script file's names and byte code, and the interpreter that runs
// a scripted sound's code in steps. Main event context thread only.
#include "engine/sound/SndScript.h"

#include <algorithm>
#include <unordered_map>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/services/Chunk.h"
#include "engine/sound/SndInt.h"

// Loads sound scripts and runs each as a small stack machine whose whole state sits in this
// context, so that a script can pause at a wait and go on in a later step. SndScriptStep drops
// sounds that have ended, then feeds instructions to Execute until one asks for a wait or the
// script ends. Instructions build up the info piece by piece; Play starts a sound from it and
// clears its flags and envelopes for the next. The loaded code is shared between contexts and is
// not changed by running.
struct SndScriptContext {
    HSndScriptCode code;
    SndInfo info = {};
    // The context owns these handles and releases each one when its sound ends or the script is
    // stopped, reset or destroyed.
    std::vector<HSound> children;
    HMusic music = nullptr;
    // Set by each room instruction and cleared by SndScriptTakeRoomFlag, so the caller learns of a
    // named room once.
    bool roomFlag = false;
    // -1 until the script names a room; SndRoomBlend treats a negative index as no room.
    int32_t roomIndex = -1;
    // The flags that every sound of the script starts from; ResetInfo returns to them after each
    // play.
    uint32_t creationFlags = 0;
    // 3 means that the category has not been asked yet; the first ordinary sound replaces it with
    // the category's mode.
    uint32_t mode3d = 3;
    // Byte offset into the code. A value at or past the end of the code means that the script has
    // ended.
    uint32_t pc = 0;
    uint32_t stackCount = 0;
    int32_t stack[32] = {};
    int32_t registers[32] = {};
    // Unlike the stack and the registers, these survive SndScriptReset.
    std::unordered_map<uint32_t, int32_t> locals;
};

namespace {

constexpr uint32_t ENDED = 0xffffffff;
// Limits one step, so a loop without a wait cannot hang the caller: the 499th instruction of a
// step ends the script.
constexpr uint32_t MAX_INSTRUCTIONS = 499;
constexpr uint32_t MAX_LOCALS = 1024;

uint32_t Mode3dFlags(uint32_t mode) {
    switch (mode) {
        case 1:
            return SND_FLAG_3D | SND_FLAG_RANGE;
        case 2:
            return SND_FLAG_3D | SND_FLAG_RANGE | SND_FLAG_MOVING;
        default:
            return 0;   // a category's mode beyond 2 places nothing
    }
}

// Must agree with the operand bytes Execute reads, because SndScriptStep uses these sizes to check
// that an instruction lies wholly inside the code.
uint32_t OperandBytes(uint8_t op) {
    switch (op) {
        case SND_OP_PUSH_REG:
        case SND_OP_SET_REG:
            return 1;
        case SND_OP_PUSH:
            return 4;
        case SND_OP_JUMP_ZERO:
        case SND_OP_JUMP_NONZERO:
        case SND_OP_JUMP:
            return 2;
        default:
            return 0;
    }
}

// One step's machine: errors mark the script to end after the current instruction.
struct CMachine {
    SndScriptContext* ctx;
    // Stays set for the rest of the step. The instruction at hand still runs to its end with
    // substitute values, which is why the helpers below return something usable.
    bool fault = false;

    // On an empty stack this yields slot 0 and leaves the count at 0, so the index cannot wrap
    // below zero.
    int32_t Pop() {
        if (!ctx->stackCount) {
            fault = true;
            return ctx->stack[0];
        }
        return ctx->stack[--ctx->stackCount];
    }
    int32_t& Top() {
        if (!ctx->stackCount) {
            fault = true;
            return ctx->stack[0];
        }
        return ctx->stack[ctx->stackCount - 1];
    }
    void Push(int32_t v) {
        if (ctx->stackCount >= 32) {
            fault = true;
            return;
        }
        ctx->stack[ctx->stackCount++] = v;
    }
    // A value out of range is not clamped to the nearer limit: lo is returned and the script ends.
    int32_t PopIn(int32_t lo, int32_t hi) {
        int32_t v = Pop();
        if (v < lo || v > hi) {
            fault = true;
            return lo;
        }
        return v;
    }
    int32_t& Register(uint8_t r) {
        if (r >= 32) {
            fault = true;
            return ctx->registers[0];
        }
        return ctx->registers[r];
    }
};

int32_t Random(int32_t a, int32_t b) {
    int32_t lo = std::min(a, b);
    int32_t hi = std::max(a, b);
    // Flipping the top bit maps signed order onto unsigned order, -1 to 0x7fffffff and 0 to
    // 0x80000000, so ranges that span zero work. The second flip maps the result back.
    return int32_t(SndGetRandom()->Range(uint32_t(lo) ^ 0x80000000u, uint32_t(hi) ^ 0x80000000u) ^
                   0x80000000u);
}

// The name of file i; false when i is beyond the names (the table's last entry is the empty one
// after the last name, and is no name).
bool FileName(const SndScriptCode* code, int32_t i, std::u16string* name) {
    if (i < 0 || uint32_t(i) >= code->names.size())
        return false;
    *name = code->folder + code->names[uint32_t(i)];
    return true;
}

template <typename T>
void AddKey(SndEnvelope<T>* envelope, T value, uint32_t time) {
    auto& keys = envelope->m_keys;
    // Keys have to stay in time order: an earlier one is dropped, one at the same time is kept.
    if (!keys.empty() && time < keys.back().time)
        return;
    // A first key later than 0 gets a twin at 0, which holds its value until then: 50 at 200 ms
    // becomes 50 at 0 and 50 at 200.
    if (keys.empty() && time != 0)
        keys.push_back({value, 0});
    keys.push_back({value, time});
}

void PlayMusic(SndScriptContext* ctx, int32_t index, int32_t p1, int32_t p2, int32_t p3) {
    std::u16string name;
    bool known = FileName(ctx->code.get(), index, &name);
    ctx->info.flags = (ctx->info.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_MUSIC;
    SndMusicSetParams(p1, p2, p3);
    // Releasing the handle stops the previous piece if this was the last reference. That happens
    // even when the new index turns out to be unknown.
    if (ctx->music)
        HandleRelease(ctx->music);
    ctx->music = known ? SndMusicPlay(name.c_str(), &ctx->info) : nullptr;
}

// Pan, pitch, volume and category keep their numbers in the info; what goes is the flags that say
// they were set, and the envelopes.
void ResetInfo(SndScriptContext* ctx) {
    ctx->info.flags = ctx->creationFlags;
    ctx->info.volumeEnvelope = {};
    ctx->info.pitchEnvelope = {};
    ctx->info.panEnvelope = {};
}

// False when the index is beyond the names: the script ends after it.
bool Play(SndScriptContext* ctx, int32_t index) {
    bool known = true;
    if ((ctx->info.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        // Makes the music code open the named file directly instead of trying the outside library
        // first.
        ctx->info.flags |= SND_FLAG_FILE_MUSIC;
        known = index >= 0 && uint32_t(index) < ctx->code->names.size();
        PlayMusic(ctx, index, 0, 0, 0);
    } else {
        if (ctx->mode3d == 3) {
            ctx->mode3d = SndCategoryLookup(ctx->info.categoryId)->Get3DMode();
            ctx->info.flags |= Mode3dFlags(ctx->mode3d);
        }
        std::u16string name;
        known = FileName(ctx->code.get(), index, &name);
        if (known) {
            // The player gets a copy, so nothing it writes there can leak into the script's next
            // sound.
            SndInfo info = ctx->info;
            if (HSound child = SndPlayEx(name.c_str(), &info))
                ctx->children.push_back(child);
        }
    }
    ResetInfo(ctx);
    return known;
}

void SetLocal(SndScriptContext* ctx, uint32_t key, int32_t value) {
    // At the limit new keys are ignored, but keys already present can still be changed.
    if (ctx->locals.size() >= MAX_LOCALS && !ctx->locals.contains(key))
        return;
    ctx->locals[key] = value;
}

// Runs one instruction at pc; returns a wait in ms, or 0 to go on.
uint32_t Execute(SndScriptContext* ctx, CMachine& m, const uint8_t* at, uint32_t next) {
    SndInfo& info = ctx->info;
    uint8_t op = at[0];
    // Moved on before the instruction runs, so that jumps, the end and the wait for children can
    // override it.
    ctx->pc = next;
    switch (op) {
        case SND_OP_PUSH_REG:
            m.Push(m.Register(at[1]));
            break;
        case SND_OP_SET_REG: {
            int32_t& r = m.Register(at[1]);
            // Copies the top of the stack and leaves it there.
            r = m.Top();
            break;
        }
        case SND_OP_PUSH:
            // The operand is little-endian: the bytes 2c 01 00 00 push 300.
            m.Push(int32_t(uint32_t(at[1]) | uint32_t(at[2]) << 8 | uint32_t(at[3]) << 16 |
                           uint32_t(at[4]) << 24));
            break;
        case SND_OP_POP:
            m.Pop();
            break;
        case SND_OP_ADD: {
            int32_t a = m.Pop();
            // Added as unsigned numbers so that an overflow wraps; signed overflow would be
            // undefined.
            m.Top() = int32_t(uint32_t(m.Top()) + uint32_t(a));
            break;
        }
        case SND_OP_SUB: {
            int32_t a = m.Pop();
            // The right-hand operand is on top: 7 pushed before 3 gives 4. The comparisons take
            // their operands in the same order.
            m.Top() = int32_t(uint32_t(m.Top()) - uint32_t(a));
            break;
        }
        case SND_OP_LESS: {
            int32_t a = m.Pop();
            m.Top() = m.Top() < a ? 1 : 0;
            break;
        }
        case SND_OP_JUMP_ZERO:
        case SND_OP_JUMP_NONZERO:
        case SND_OP_JUMP: {
            // Targets are absolute offsets from the start of the code. One past the end simply
            // ends the script.
            uint32_t target = uint32_t(at[1]) | uint32_t(at[2]) << 8;
            // The plain jump is tested first and pops nothing; the conditional ones consume their
            // value whether or not they jump.
            bool jump = op == SND_OP_JUMP || ((m.Pop() == 0) == (op == SND_OP_JUMP_ZERO));
            if (jump)
                ctx->pc = target;
            break;
        }
        case SND_OP_END:
            ctx->pc = ENDED;
            break;
        case SND_OP_WAIT:
            // Up to five minutes. A value outside the range ends the script, and the fallback of 1
            // ms brings the next step quickly.
            return uint32_t(m.PopIn(1, 300000));
        case SND_OP_RANDOM: {
            int32_t a = m.Pop();
            int32_t b = m.Pop();
            m.Push(Random(a, b));
            break;
        }
        case SND_OP_PLAY:
            if (!Play(ctx, m.Pop()))
                m.fault = true;
            break;
        case SND_OP_PAN:
            info.pan = float(m.PopIn(-100, 100)) / 100;
            info.flags |= SND_FLAG_PAN;
            break;
        case SND_OP_VOLUME:
            info.volumeOffset = SndVolumeToMb(float(m.PopIn(0, 100)) / 100);
            info.flags |= SND_FLAG_VOLUME;
            break;
        case SND_OP_PITCH:
            info.pitch = float(m.PopIn(20, 200)) / 100;
            info.flags |= SND_FLAG_PITCH;
            break;
        case SND_OP_MODE3D: {
            int32_t mode = m.Pop();
            // A panned sound cannot be placed in 3D as well. Unlike most operands, an unusable
            // mode is ignored without ending the script.
            if (mode >= 0 && mode < 3 && (mode == 0 || !(info.flags & SND_FLAG_PAN)))
                info.flags |= Mode3dFlags(uint32_t(mode));
            break;
        }
        case SND_OP_TYPE:
            // The value is checked and then dropped, so its one effect is to end the script when
            // it is outside 0 to 4.
            m.PopIn(0, 4);
            break;
        case SND_OP_LOOP: {
            // A duration of 0 asks for an endless loop, which a script created with the detached
            // flag does not get.
            int32_t ms = m.Pop();
            info.loopDuration = uint32_t(ms);
            if (ms)
                info.flags |= SND_FLAG_TIMED_LOOP;
            else if (!(ctx->creationFlags & SND_FLAG_DETACHED))
                info.flags |= SND_FLAG_LOOPING;
            break;
        }
        case SND_OP_VOLUME_KEY: {
            // The value is on top and the time below it, so a script pushes the time first; the
            // pan and pitch keys work alike.
            int32_t mb = m.PopIn(-10000, 0);
            auto t = uint32_t(m.Pop());
            AddKey(&info.volumeEnvelope, mb, t);
            info.flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENV;
            break;
        }
        case SND_OP_PAN_KEY: {
            float pan = float(m.PopIn(-100, 100)) / 100;
            auto t = uint32_t(m.Pop());
            AddKey(&info.panEnvelope, pan, t);
            info.flags |= SND_FLAG_PAN | SND_FLAG_PAN_ENV;
            break;
        }
        case SND_OP_PITCH_KEY: {
            float pitch = float(m.PopIn(20, 200)) / 100;
            auto t = uint32_t(m.Pop());
            AddKey(&info.pitchEnvelope, pitch, t);
            info.flags |= SND_FLAG_PITCH | SND_FLAG_PITCH_ENV;
            break;
        }
        case SND_OP_VOLUME_MB:
            info.volumeOffset = m.PopIn(-10000, 0);
            info.flags |= SND_FLAG_VOLUME;
            break;
        case SND_OP_CATEGORY: {
            info.categoryId = uint32_t(m.Pop());
            // The category's sound type replaces the old type bits. Play reads them to choose
            // between music and an ordinary sound.
            info.flags = (info.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY |
                         SndCategoryLookup(info.categoryId)->GetSoundType();
            break;
        }
        case SND_OP_MUSIC_MODE:
            m.Push(SndGetMusicMode());
            break;
        case SND_OP_MUSIC: {
            // The index is on top, so scripts push the third parameter first.
            int32_t index = m.Pop();
            int32_t p1 = m.Pop();
            int32_t p2 = m.Pop();
            int32_t p3 = m.Pop();
            PlayMusic(ctx, index, p1, p2, p3);
            break;
        }
        case SND_OP_WAIT_CHILDREN:
            if (!ctx->children.empty() || ctx->music) {
                // Points back at this same instruction, so the test repeats after 500 ms.
                // SndScriptStep removes ended sounds before it runs code, which is what lets the
                // wait finish.
                ctx->pc = uint32_t(at - ctx->code->code.data());
                return 500;
            }
            break;
        case SND_OP_EQUAL: {
            int32_t a = m.Pop();
            m.Top() = m.Top() == a ? 1 : 0;
            break;
        }
        case SND_OP_ROOM:
            ctx->roomIndex = m.Pop();
            ctx->roomFlag = true;
            break;
        case SND_OP_HAS_MUSIC:
            m.Push(ctx->music && SndMusicIsAlive(ctx->music) ? 1 : 0);
            break;
        case SND_OP_STOP_MUSIC:
            SndMusicStopAll();
            break;
        case SND_OP_SET_MUSIC_MODE:
            SndSetMusicVars(m.Pop(), 0);
            break;
        case SND_OP_PRIORITY:
            // Pushes the flag's own bit, not 1, so scripts should test the result against zero.
            m.Push(int32_t(info.flags & SND_FLAG_PRIORITY));
            break;
        case SND_OP_MUSIC_THEME:
            m.Push(SndGetMusicTheme());
            break;
        case SND_OP_THEME_BIT: {
            int32_t n = m.Pop();
            // The result is the bit's value: for n = 3 it is 8 or 0. Masking with 31 keeps the
            // shift within the width of the type.
            m.Push(int32_t((1u << (uint32_t(n) & 31)) & uint32_t(SndGetMusicTheme())));
            break;
        }
        case SND_OP_AMPLITUDE:
            info.flags |= SND_FLAG_AMPLITUDE;
            break;
        case SND_OP_CALLBACK:
            SndInvokeCallback(uint32_t(m.Pop()));
            break;
        case SND_OP_STOP_MUSIC_FADE:
            SndMusicStopAllFade(uint32_t(m.Pop()));
            break;
        // Draws a number other than x by moving on from a hit and wrapping round. Between 1 and 4
        // with x = 3, a draw of 3 plus 1 gives 4, while plus 2 gives 5, which wraps to 1. If both
        // bounds equal x, the wrap leads back to x. The sum is 64 bits wide so that it cannot
        // overflow near the integer limits.
        case SND_OP_RANDOM_OTHER: {
            int32_t a = m.Pop();
            int32_t b = m.Pop();
            int32_t x = m.Pop();
            int32_t lo = std::min(a, b);
            int32_t hi = std::max(a, b);
            int64_t r = Random(lo, hi);
            if (r == x) {
                r += Random(1, int32_t(std::max<int64_t>(int64_t(hi) - lo - 1, 1)));
                if (r > hi)
                    r += int64_t(lo) - hi - 1;
            }
            m.Push(int32_t(r));
            break;
        }
        case SND_OP_NOT_EQUAL: {
            int32_t a = m.Pop();
            m.Top() = m.Top() != a ? 1 : 0;
            break;
        }
        case SND_OP_FADE_TYPE: {
            int32_t type = m.PopIn(0, int32_t(SND_NUM_TYPES) - 1);
            int32_t scale = m.PopIn(0, 100);
            int32_t ms = m.Pop();
            SndFadeType(uint32_t(type), float(scale) / 100, uint32_t(ms));
            break;
        }
        case SND_OP_FADE_ROOM: {
            int32_t level = m.PopIn(0, 100);
            int32_t ms = m.Pop();
            SndRoomFade(float(level) / 100, uint32_t(ms));
            break;
        }
        case SND_OP_RANGE:
            // Scripts count in units of twelve: 10 becomes a range scale of 120.
            info.rangeScale = float(m.Pop()) * 12.0f;
            break;
        case SND_OP_SET_LOCAL: {
            auto key = uint32_t(m.Pop());
            SetLocal(ctx, key, m.Pop());
            break;
        }
        case SND_OP_GET_LOCAL: {
            auto found = ctx->locals.find(uint32_t(m.Pop()));
            // A local that was never set reads as 0.
            m.Push(found == ctx->locals.end() ? 0 : found->second);
            break;
        }
        case SND_OP_SET_VAR: {
            auto key = uint32_t(m.Pop());
            SndSetVariable(key, m.Pop());
            break;
        }
        case SND_OP_GET_VAR:
            m.Push(SndGetVariable(uint32_t(m.Pop())));
            break;
        // An opcode within the valid range but without a case is skipped as an instruction without
        // operands.
        default:
            break;
    }
    return 0;
}

// Children are let go without an explicit stop; SndScriptStop is the variant that fades them.
void ReleaseAll(SndScriptContext* ctx) {
    for (HSound child : ctx->children)
        HandleRelease(child);
    ctx->children.clear();
    if (ctx->music)
        HandleRelease(ctx->music);
    ctx->music = nullptr;
}

}   // namespace

HSndScriptCode SndScriptLoad(const char16_t* path, HRiff riff) {
    auto code = std::make_shared<SndScriptCode>();
    std::u16string chars;
    uint32_t bytes = 0;
    if (const void* data = RiffChunkLock(riff, SND_SCRIPT_CHUNK_NAMES, &bytes)) {
        const auto* p = static_cast<const uint8_t*>(data);
        // Characters are 16-bit little-endian; an odd last byte is ignored.
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            chars.push_back(char16_t(p[i] | p[i + 1] << 8));
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
    }
    // Every zero ends a name; the characters after the last zero, if any, make one more.
    size_t start = 0;
    for (size_t i = 0; i <= chars.size(); ++i)
        if (i == chars.size() || chars[i] == 0) {
            // An empty name between two zeros still takes an entry, because scripts address names
            // by position. The end of the text adds one just when characters are left over: a,
            // zero, b gives two names, and so does a, zero, b, zero.
            if (i < chars.size() || i > start)
                code->names.push_back(chars.substr(start, i - start));
            start = i + 1;
        }
    if (const void* data = RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &bytes)) {
        const auto* p = static_cast<const uint8_t*>(data);
        code->code.assign(p, p + bytes);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    // Code that runs off its end meets this instruction, and a file without a code chunk becomes a
    // script that ends at once.
    code->code.push_back(SND_OP_END);
    uint8_t stream = 0;
    // Names are relative to the script's folder, slash included. An archive id has no folder, so
    // its names are used as they stand.
    if (path && !ExtractArchiveFileId(path, &stream)) {
        std::u16string full(path);
        size_t slash = full.find_last_of(u"\\/");
        if (slash != std::u16string::npos)
            code->folder = full.substr(0, slash + 1);
    }
    return code;
}

SndScriptContext* SndScriptCreate(const HSndScriptCode& code, const Vector3* position,
                                  float rangeScale, uint32_t flags) {
    auto* ctx = new SndScriptContext;
    ctx->code = code;
    // The mask decides which of the caller's flags reach the script's sounds; bit 0 is set
    // regardless of what the caller passed.
    ctx->creationFlags = (flags & 0x8001a000) | 1;
    ctx->info.flags = ctx->creationFlags;
    ctx->info.position = *position;
    ctx->info.rangeScale = rangeScale;
    ctx->info.categoryId = SND_CATEGORY_DEFAULT;
    return ctx;
}

void SndScriptDestroy(SndScriptContext* ctx) {
    ReleaseAll(ctx);
    delete ctx;
}

// Returns the milliseconds to wait before the next step, or 0 when the code has ended and no child
// or music is left.
uint32_t SndScriptStep(SndScriptContext* ctx) {
    ASSERT_TEXT(ctx, "context");
    for (size_t i = 0; i < ctx->children.size();) {
        if (SndSoundOf(ctx->children[i])) {
            ++i;
            continue;
        }
        HandleRelease(ctx->children[i]);
        // The last child fills the gap and i stays put, so the moved one is checked too. The order
        // of the children is not kept.
        ctx->children[i] = ctx->children.back();
        ctx->children.pop_back();
    }
    if (ctx->music && !SndMusicIsAlive(ctx->music)) {
        HandleRelease(ctx->music);
        ctx->music = nullptr;
    }
    const std::vector<uint8_t>& code = ctx->code->code;
    CMachine machine{ctx};
    for (uint32_t count = 0; ctx->pc < code.size();) {
        uint8_t op = code[ctx->pc];
        uint32_t next = ctx->pc + 1 + OperandBytes(op);
        // Checked before Execute, which reads its operand bytes without looking at the size of the
        // code.
        if (op >= SND_OP_COUNT || next > code.size()) {
            ctx->pc = ENDED;
            break;
        }
        uint32_t wait = Execute(ctx, machine, &code[ctx->pc], next);
        // An instruction that faults and also asks for a wait still returns that wait; the step
        // after it finds the script ended.
        if (machine.fault || ++count >= MAX_INSTRUCTIONS)
            ctx->pc = ENDED;
        if (wait)
            return wait;
    }
    // While sounds are still running the caller is asked back every 100 ms, so their end gets
    // noticed.
    return ctx->children.empty() && !ctx->music ? 0 : 100;
}

// The fade length applies to the children. Music is stopped by releasing its handle and fades by
// its own length. With both gone, the next step returns 0.
void SndScriptStop(SndScriptContext* ctx, uint32_t fadeMs) {
    ctx->pc = ENDED;
    for (HSound child : ctx->children) {
        SndStop(child, fadeMs);
        HandleRelease(child);
    }
    ctx->children.clear();
    if (ctx->music)
        HandleRelease(ctx->music);
    ctx->music = nullptr;
}

// Restarts the script from its first instruction, as if newly created but with its locals and the
// room it named kept.
void SndScriptReset(SndScriptContext* ctx) {
    ReleaseAll(ctx);
    ctx->pc = 0;
    ctx->stackCount = 0;
    std::fill(std::begin(ctx->stack), std::end(ctx->stack), 0);
    std::fill(std::begin(ctx->registers), std::end(ctx->registers), 0);
}

void SndScriptSetPosition(SndScriptContext* ctx, const Vector3* position) {
    // Stored as well as passed on, so that sounds the script starts later are placed there too.
    ctx->info.position = *position;
    for (HSound child : ctx->children)
        SndSetSoundPosition(child, position);
}

// Reaches what is playing now; the volume is not stored, so sounds started later do not take it.
void SndScriptSetVolume(SndScriptContext* ctx, float volume) {
    for (HSound child : ctx->children)
        SndSetSoundVolume(child, volume);
    if (ctx->music)
        SndMusicSetVolume(ctx->music, volume);
}

// The first child with a non-zero amplitude answers for the whole script.
float SndScriptGetAmplitude(SndScriptContext* ctx) {
    for (HSound child : ctx->children)
        if (float amplitude = SndGetAmplitude(child))
            return amplitude;
    return 0;
}

int32_t SndScriptGetRoomIndex(const SndScriptContext* ctx) {
    return ctx->roomIndex;
}

bool SndScriptTakeRoomFlag(SndScriptContext* ctx) {
    bool flag = ctx->roomFlag;
    ctx->roomFlag = false;
    return flag;
}

void SndScriptContextSetLocal(SndScriptContext* ctx, uint32_t key, int32_t value) {
    ASSERT_TEXT(ctx, "context");
    SetLocal(ctx, key, value);
}
