// net/services/GmName.h: the client's copy of the server's rules for character, guild and tag
// names, e-mail addresses and chat text, so that the player sees at once what would be refused.
// Pure functions of their arguments; any thread. Every checker writes a marked copy of its input
// with each refused character replaced by '#'.
#pragma once
#include <cstdint>

constexpr unsigned NAME_MODES =
    5;   // 0 simp. Chinese, 1 trad. Chinese, 2 English, 3 Japanese, 4 Korean
constexpr unsigned NAME_CREATOR_TYPES = 3;   // character, guild, guild tag

constexpr uint32_t NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
constexpr uint32_t NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
constexpr uint32_t NAME_RULE_FLAG_NATIVE_CHARS = 0x04;
constexpr uint32_t NAME_RULE_FLAG_WORDS = 0x08;
constexpr uint32_t NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10;
constexpr uint32_t NAME_RULE_FLAG_NO_DIGITS = 0x20;
constexpr uint32_t NAME_RULE_FLAG_NO_SPACES = 0x40;

constexpr uint32_t NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr uint32_t NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_JPN_FORCE = 0x73;

// Result codes shared with the server's replies.
constexpr int NAME_RESULT_INCOMPLETE = 27;   // incomplete or too short
constexpr int NAME_RESULT_INVALID_CHAR = 28;
constexpr int NAME_RESULT_TOO_LONG = 30;
constexpr int CHAT_RESULT_REFUSED = 138;

// Name checks of kind 0, 1 and 2. dst receives at most cchMaxDst characters with terminator.
// failedRuleFlags gets the NAME_RULE_FLAG_* bits that failed (0 = acceptable);
// vacantEnglishCount the characters still free, wide characters taking two.
void GmNameCheckCharacter(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                          uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);
void GmNameCheckGuild(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                      uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);
void GmNameCheckTag(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                    uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);

uint32_t GmNameGetRules(unsigned nameMode);   // kinds 0 and 1; 0 for an unknown mode
uint32_t GmNameGetTagRules(unsigned nameMode);
// Limits in characters (wide ones counting twice); an unknown mode gives 0 and 0.
void GmNameGetCharacterLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
void GmNameGetGuildLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
void GmNameGetTagLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);

// Modes offered by a territory (an id of 7 or more counts as 0), most native first.
const unsigned* GmNameGetModes(unsigned territory, unsigned* nameModeCount);
const unsigned* GmNameGetTagModes(unsigned territory, unsigned* nameModeCount);

// In place: trims and collapses white space, capitalises each word (ASCII letters only).
// Returns 0, or 27 when fewer than 2 non-space characters remain.
int GmNameNormalize(char16_t* name);

constexpr uint32_t EMAIL_FLAG_NO_DOMAIN_DOT = 0x02;
constexpr uint32_t EMAIL_FLAG_ESCAPES = 0x04;   // ';' accepted, '\' stands for the at sign

// Lowers ASCII letters into dst and checks the address: 0, 27, 28 or 30.
int GmNameCheckEmail(char16_t* dst, const char16_t* src, unsigned cchMaxDst, uint32_t flags);
int ValidateEmailChar(char16_t ch, uint32_t flags);
int GmNameIsEmailChar(char16_t ch, uint32_t flags);

constexpr uint32_t CHAT_FAIL_TOO_LONG = 0x01;
constexpr uint32_t CHAT_FAIL_CONTROL = 0x02;   // control character or unknown script
constexpr uint32_t CHAT_FAIL_SCRIPT = 0x08;    // script not allowed in the territory

// Script class of a character for the chat rules: 0..16, -1 for none.
int CharGetScript(char16_t ch);
// Copies chat text into dst marking refused characters; returns 0 or 138.
int GmChatTextClean(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned territory,
                    int unrestricted, uint32_t* failureFlags);
