// net/diaglib/Diag.h: the network diagnostic of the start-up's "diag" mode. Entry thread.
#pragma once
#include <cstdint>

// The diagnostic log's file name ("NetworkDiag.log"), cut to chars - 1 and terminated.
void DiagGetLogFileName(char16_t* dest, uint32_t chars);
// Runs the diagnostic dialog and writes its log to path; returns the dialog's result.
int DiagRun(const char16_t* path);
