// Stand-ins for the character client's calls that it does not offer yet.
#include "qv/char/cli/CharCli.h"

uint32_t CharCliTestVisibility(uint32_t) {
    return 0;
}
