// net/services/ConstFilterChat.h: the built-in chat word filter. Any thread; the word trie is
// built on first use and read-only afterwards.
#pragma once

constexpr unsigned CHAT_FILTER_LEVELS = 3;   // 1 strictest .. 3 mildest

// Censors text in place: every letter of a matched word becomes '-'. Levels outside 1..3 leave
// the text alone.
void ConstFilterChat(char16_t* text, unsigned level);
