// base/rtl/Path.h: path composing helpers over the platform layer's split and make (OsPath.h).
// Any thread; no state. Paths are Windows-form UTF-16 text of at most MAX_PATH units; dest may be
// the same buffer as a source.
#pragma once

void PathJoin(char16_t* dest, const char16_t* dir, const char16_t* name, unsigned destChars);
void PathSetDefaultExt(char16_t* dest, const char16_t* src, const char16_t* ext,
                       unsigned destChars);
void PathReplaceExt(char16_t* dest, const char16_t* src, const char16_t* ext, unsigned destChars);
void PathRemoveExt(char16_t* dest, const char16_t* src, unsigned destChars);
void PathRemoveFileName(char16_t* dest, const char16_t* src, unsigned destChars);
void PathExtractFileName(char16_t* dest, const char16_t* src, unsigned destChars);
// The program's folder, ending in a backslash; empty when the program's path is unknown.
void PathGetExeDir(char16_t* dest, unsigned destChars);
