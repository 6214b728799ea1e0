// base/os/win32/ime/ImeInt.h: what the input-method module's manager side and framework side
// share; only the module's own sources include it.
#pragma once
#include <cstdint>

#include "base/os/win32/ime/Ime.h"

// The input language value (IME_LANG_*) of a language id.
uint32_t ImeLanguageOf(uint32_t languageId);
// Copies one candidate from offset within the block: up to its first unit of 0x20 or below, at
// most IME_CANDIDATE_CHARS - 1 units, zero-terminated. Returns the units copied.
uint32_t ImeCopyCandidate(const uint8_t* block, uint32_t blockBytes, uint32_t offset,
                          char16_t* out);
// Payload blocks (memory front end, zeroed), owned by the record they are posted with.
uintptr_t ImeCompositionBlock(const ImeCompositionInfo& info, const char16_t* text,
                              const ImeRun* runs);
uintptr_t ImeReadingPayload(const char16_t* text, uint32_t count, uint32_t horizontal,
                            uint32_t errorIndex);
