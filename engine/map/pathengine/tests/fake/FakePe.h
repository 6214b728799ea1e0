// engine/map/pathengine/tests/fake/FakePe.h: a scripted stand-in for the outside path-finding
// library, built as a shared object that the tests copy as "PathEngine.dll" into a scratch program
// folder. Its mesh ("tok" data) is text, one command a line:
//   area X0 Y0 X1 Y1      positions exist only inside this rectangle (default: everywhere)
//   height H              the height at every position (strtof: "nan" too)
//   wall X0 Y0 X1 Y1      a wall; a move collides when it starts strictly left of the wall's line
//                         (seen from X0, Y0 toward X1, Y1), ends on or right of it and meets it
//   via X Y               a corner of every shortest path, between the start and the goal
//   size N                the path's count claims N positions
//   nopositions           the path gives no positions array
//   report TYPE TEXT      the load reports this error to the handler
//   refuse                the load fails
// Every call into it is logged, one line each ("mesh.18(10,20,50000)").
#pragma once
#include <cstdint>

constexpr uint32_t FAKE_PE_LOG_CHARS = 8192;

struct FakePeScript {
    bool failFactory;   // the factory gives no root
};

// Exported as "FakePeControl": op 0 sets the script (arg = const FakePeScript*) and clears the
// log; op 1 copies the log (lines ending in '\n') into arg (FAKE_PE_LOG_CHARS bytes).
extern "C" using FFakePeControl = void(*)(uint32_t op, void* arg);
