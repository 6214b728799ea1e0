// engine/sound/SndScript.h: sound scripts, sound files that hold a table of file names (chunk 1,
// UTF-16 strings each ended by a zero) and a byte code (chunk 2) in a chunk file of type 8. The
// opcodes are shared with the tools that write scripts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

constexpr uint8_t SND_SCRIPT_FILE_TYPE = 8;
constexpr uint32_t SND_SCRIPT_CHUNK_NAMES = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;

// One byte each; PUSH_REG and SET_REG take a u8 register, PUSH an i32, the jumps a u16 offset.
// Operands named after the opcode are popped in the order given.
enum : uint8_t {
    SND_OP_PUSH_REG = 0,
    SND_OP_SET_REG = 1,
    SND_OP_PUSH = 2,
    SND_OP_POP = 3,
    SND_OP_ADD = 4,         // a
    SND_OP_SUB = 5,         // a
    SND_OP_LESS = 6,        // a
    SND_OP_JUMP_ZERO = 7,   // v
    SND_OP_JUMP_NONZERO = 8,
    SND_OP_JUMP = 9,
    SND_OP_END = 10,
    SND_OP_WAIT = 11,     // ms
    SND_OP_RANDOM = 12,   // a, b
    SND_OP_PLAY = 13,     // file index
    SND_OP_PAN = 14,
    SND_OP_VOLUME = 15,
    SND_OP_PITCH = 16,
    SND_OP_MODE3D = 17,
    SND_OP_TYPE = 18,
    SND_OP_LOOP = 19,         // ms
    SND_OP_VOLUME_KEY = 20,   // mb, t
    SND_OP_PAN_KEY = 21,
    SND_OP_PITCH_KEY = 22,
    SND_OP_VOLUME_MB = 23,
    SND_OP_CATEGORY = 24,
    SND_OP_MUSIC_MODE = 25,
    SND_OP_MUSIC = 26,   // file index, p1, p2, p3
    SND_OP_WAIT_CHILDREN = 27,
    SND_OP_EQUAL = 28,
    SND_OP_ROOM = 29,
    SND_OP_HAS_MUSIC = 30,
    SND_OP_STOP_MUSIC = 31,
    SND_OP_SET_MUSIC_MODE = 32,
    SND_OP_PRIORITY = 33,
    SND_OP_MUSIC_THEME = 34,
    SND_OP_THEME_BIT = 35,
    SND_OP_AMPLITUDE = 36,
    SND_OP_CALLBACK = 37,
    SND_OP_STOP_MUSIC_FADE = 38,
    SND_OP_RANDOM_OTHER = 39,   // a, b, x
    SND_OP_NOT_EQUAL = 40,
    SND_OP_FADE_TYPE = 41,   // type, scale, ms
    SND_OP_FADE_ROOM = 42,   // level, ms
    SND_OP_RANGE = 43,
    SND_OP_SET_LOCAL = 44,   // key, value
    SND_OP_GET_LOCAL = 45,
    SND_OP_SET_VAR = 46,   // key, value
    SND_OP_GET_VAR = 47,
    SND_OP_COUNT = 48,
};

struct SndScriptCode {
    std::vector<uint8_t> code;   // ends with an appended END
    std::vector<std::u16string> names;
    std::u16string folder;   // joined to every name; empty for archive files
};
using HSndScriptCode = std::shared_ptr<const SndScriptCode>;
struct SndScriptContext;
using HRiff = HHandle;

// The script of a chunk file of type 8; path gives the folder of the names it plays.
HSndScriptCode SndScriptLoad(const char16_t* path, HRiff riff);
SndScriptContext* SndScriptCreate(const HSndScriptCode& code, const Vector3* position,
                                  float rangeScale, uint32_t flags);
void SndScriptDestroy(SndScriptContext* context);
// Runs one step: the ms until the next, or 0 when the script and its children are done.
uint32_t SndScriptStep(SndScriptContext* context);
void SndScriptStop(SndScriptContext* context, uint32_t fadeMs);
void SndScriptReset(SndScriptContext* context);
void SndScriptSetPosition(SndScriptContext* context, const Vector3* position);
void SndScriptSetVolume(SndScriptContext* context, float volume);
float SndScriptGetAmplitude(SndScriptContext* context);
int32_t SndScriptGetRoomIndex(const SndScriptContext* context);
bool SndScriptTakeRoomFlag(SndScriptContext* context);
void SndScriptContextSetLocal(SndScriptContext* context, uint32_t key, int32_t value);
