// qv/param/ParamInt.h: the parameter store's inner entry points, for its own tests only.
#pragma once

// As ParamParseCommandLine, but parses `args` (the arguments without the program path); null
// means the process's own command line.
void ParamParseText(const char16_t* args);
// Empties the store and forgets that it was parsed.
void ParamReset();
