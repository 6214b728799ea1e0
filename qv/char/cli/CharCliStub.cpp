// Stand-ins for the character client's calls that it does not offer yet.
#include "qv/char/cli/CharCli.h"

uint32_t CharCliGetValue123() {
    return 0;
}
