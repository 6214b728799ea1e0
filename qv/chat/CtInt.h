// qv/chat/CtInt.h: what the chat unit's sources share, and the test controls that put its
// process-wide state back to the start. Main event context thread.
#pragma once
#include <cstdint>

constexpr uint32_t CT_PATH_CHARS = 260;

// Edit state hooks of the log's start and reset: both histories emptied, both fragments a lone
// terminator with focus 0, the candidate set rebuilt.
void CtChatEditOnLogStart();
void CtChatEditOnLogReset();
// Puts the whisper name first in the history (the log's whisper reception and command results).
void CtChatEditNoteWhisperName(const char16_t* name);

// Test controls: forget every list, file stamp and check time; drop the log and edit state.
void CtFilterTestReset();
void CtChatTestReset();
// Writes decoded dump text to the next dump file (line feeds become CR LF, one NUL appended,
// UTF-16 little endian without byte-order mark) and tells the player where it went.
void CtChatDumpWrite(const char16_t* text);
void CtChatEditTestReset();
