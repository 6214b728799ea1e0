// Stand-in for the book reader: it records its creation and the messages it gets.
#include "qv/ui/game/book/BookWnd.h"

#include "qv/ui/Ui.h"

uint32_t BookReaderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("BookReaderProc", hdr, payload, out);
}
