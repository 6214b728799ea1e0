// Stand-ins for product controls not built yet: each records its creation and does the least its
// users need.
#include "platform/stub/Stub.h"
#include "qv/ui/controls/UiCtl.h"

void UiCharModelSetItem(HComposite, HModel, uint32_t* itemSlots, uint32_t slot) {
    StubRecordf("UiCharModelSetItem", "%u,%u", slot, itemSlots[slot]);
}
