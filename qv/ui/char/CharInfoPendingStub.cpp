// Stand-ins for the UI shell functions of CharInfoPending.h: they record their calls until the
// real ones exist.
#include "qv/ui/char/CharInfoPending.h"

#include "platform/stub/Stub.h"

void UiCharModelSetItem(HComposite, HModel, uint32_t* itemSlots, uint32_t slot) {
    StubRecordf("UiCharModelSetItem", "%u,%u", slot, itemSlots[slot]);
}
