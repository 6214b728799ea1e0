// qv/main/UnitInit.h: the program's initialiser sequence, which prepares every unit's globals
// before the Windows entry point, and the Linux entry that runs both. Entry thread only, before
// any other thread exists; nothing here takes a lock.
#pragma once

// Runs every initialiser once, in a fixed order, on the calling thread; a second call asserts
// ("!s_unitInitDone"). argv is main's (UTF-8), kept only for the command-line capture.
void UnitInitialize(int argc, const char* const* argv);
bool UnitInitIsDone();

// The whole process: the initialiser sequence, then WinMain, then the teardown of the default
// property context. Returns WinMain's result.
int UnitInitRunProgram(int argc, const char* const* argv);

// Hands the character client the one table of its calls into the clients above it (mission,
// party, item, friends list); the members whose module is not here yet keep their stand-ins.
// The FriendTableConstruct step runs it.
void UnitInitCharCliOuter();

// Hands the agent views the one table of their calls into the clients above them (mission,
// character, party, composition); the FriendTableConstruct step runs it.
void UnitInitAvOuter();

// Test hook: called with each initialiser's name just before it runs; null for none.
using FUnitInitTrace = void (*)(const char* name);
void UnitInitSetTraceProc(FUnitInitTrace proc);
