// base/os/win32/OsStr.h: conversion between UTF-16 and the ANSI code page (1252, built in).
// Any thread; no state.
#pragma once
#include <cstdint>

// The Windows 9x family is not a target here: the ANSI mode flag is always 0 and every wrapper
// takes the wide path. Kept so that callers read as the rest of the platform layer.
uint32_t OsIsAnsiMode();

// One character each way; a character that code page 1252 lacks becomes '?'.
char16_t OsAnsiCharToWide(uint8_t ch);
uint8_t OsWideCharToAnsi(char16_t ch);

// Convert NUL-terminated text. Return the characters written without the terminator; text that
// does not fit is cut to destChars - 1 characters and terminated (result destChars - 1); with
// destChars 0 nothing is written and the length the whole text needs (terminator excluded) is
// returned. A surrogate pair becomes one '?'.
unsigned OsWideToAnsi(char* dest, const char16_t* source, unsigned destChars);
unsigned OsAnsiToWide(char16_t* dest, const char* source, unsigned destChars);
