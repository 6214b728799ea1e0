// qv/const/Lang.h: which languages the game offers for its texts and its voices. Any thread; no
// state. The language list and the voice rules are the language unit's (qv/lang).
#pragma once
#include <cstdint>

#include "qv/lang/LangApi.h"

// 1 when the texts exist in the language: any but 7.
uint32_t LangIsSupported(uint32_t language);
