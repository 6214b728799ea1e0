// The back end's entry points while the program is built without it: no device can be created.
// Tests run devices on a recording back end of their own (GrTestSetExecute).
#include "engine/gr/dx9/Ddi.h"

uint32_t DdiExecute(uint32_t device, uint32_t bytes, const void* commands) {
    return DDI_NO_D3D;
}

uint32_t DdiNullExecute(uint32_t device, uint32_t bytes, const void* commands) {
    return DDI_FAILED;
}
