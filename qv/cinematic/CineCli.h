// qv/cinematic/CineCli.h: the cinematic client. It collects the cut-scene scripts the game server
// sends, runs them on their timelines and hands the game view the cinematic camera while one
// runs. Main event context thread; the context lives in property slot 12.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "base/rtl/Math.h"

// The longest chunk of message 259, and the most script bytes collected before the closing empty
// chunk: more is refused (logged) and the collected bytes are dropped.
constexpr uint32_t CINE_CHUNK_MAX_BYTES = 1024;
constexpr uint32_t CINE_SCRIPT_MAX_BYTES = 1u << 20;
// The name slot of message 257: up to 80 units and the terminator, in whole words.
constexpr uint32_t CINE_TOKEN_NAME_UNITS = 82;

// UI broadcasts of the cinematic client and its statements.
enum : uint32_t {
    UI_MSG_CINE_CAMERA_QUERY = 0x1000006e,   // {Vector3*, Vector3*, float*}, the game view fills
    UI_MSG_CINE_SHAKE_SMOOTH = 0x10000071,   // {f32, f32, f32}
    UI_MSG_CINE_NOTIFY = 0x10000074,         // {u32 a, u32 b}
    UI_MSG_CINE_BEGIN = 0x10000075,          // value: 0 empty, 1 loaded script
    UI_MSG_CINE_TEXT = 0x10000076,           // {const char16_t* text, u32 ms}
    UI_MSG_CINE_CAPTION = 0x10000077,        // {const char16_t*, const char16_t*, u32}
    UI_MSG_CINE_END = 0x10000079,            // none
    UI_MSG_CINE_EMPTY_FLAG = 0x1000007a,     // none
    UI_MSG_CINE_FADE_IN = 0x1000007b,        // {f32 seconds}
    UI_MSG_CINE_FADE_OUT = 0x1000007c,       // {f32 seconds, u32 colour, u32 mode}
    UI_MSG_CINE_SHOW_BARS = 0x10000078,
};

// CineCliUpdate's output flags.
enum : uint32_t {
    CINE_UPDATE_ENDED = 1,         // the cinematic ended during this call
    CINE_UPDATE_LOOK_MOVING = 2,   // the look-at point moves toward its next key
};

// Registered by the unit initialiser: the context's create and destroy procedures, and the
// module's message tables on the game channel.
void CinematicRegisterProps();
void CineCliRegisterMessages();

// 1 while a script exists (from its last chunk until the cinematic ends).
uint32_t CineCliIsRunning();
// The game view's per-frame call while a cinematic runs; without a script it reports the end.
void CineCliUpdate(float elapsed, Vector3* position, Vector3* lookAt, float* fov, uint32_t* flags);
// Sends the skip request (message 97) while a script exists.
void CineCliRequestSkip();
// The mission client's leave sequence: ends a cinematic without the end broadcast and forgets
// the collected bytes and the cinematic agent.
void CineCliReset();
// The agent of definition 5 while it exists, else 0.
uint32_t CineCliGetAgent();
