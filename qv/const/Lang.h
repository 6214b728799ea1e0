// qv/const/Lang.h: which languages the game offers for its texts and its voices. Any thread; no
// state.
#pragma once
#include <cstdint>

// 1 when the language has spoken dialogue: below 6 or 7.
uint32_t LangIsValid(uint32_t language);
// language when it is valid, else the user's language when that is valid, else English (0).
uint32_t LangGetDefault(uint32_t language);
// 1 when the texts exist in the language: any but 7.
uint32_t LangIsSupported(uint32_t language);
