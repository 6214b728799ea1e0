// qv/ui/char/CharSelectSort.h: the character select's sort control ("Sort"): a drop list of the
// three sort orders with its label. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Child 0 the drop list (selected at the "CharSortOrder" preference), child 1 its label. The
// drop list's notifications above 5 reach the control's parent unchanged (6: p1 the new order).
uint32_t CharSelectSortProc(const FrameMsgHdr* hdr, void* payload, void* out);
