// The program's entry on Linux: the initialiser sequence that runs before the Windows entry point
// there, then the entry point itself.
#include "qv/main/UnitInit.h"

int main(int argc, char** argv) {
    return UnitInitRunProgram(argc, argv);
}
