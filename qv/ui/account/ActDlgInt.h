// qv/ui/account/ActDlgInt.h: what the dialogs after a login share: a dialog laid out by one layout
// builder, and the class procedure of a dialog on the standard dialog base. Main event context
// thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"
#include "engine/controls/CtlLayout.h"
#include "qv/ui/controls/UiCtlInstance.h"

// A dialog whose children the layout builder m_layout arranges and measures.
class CActLayoutDlg : public UiCtlInstance {
public:
    void OnResize(FrameMsgLayout* layout) override {
        RectF rect = layout->margins;
        m_layout.Arrange(&rect);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const Vector2 max = {query->availW, query->availH};
        Vector2 size;
        m_layout.Measure(&size, &max);
        if (size.x != 0 || size.y != 0)
            *query->size = size;
    }

protected:
    Ui::CLayout m_layout;
};

// The procedure of a dialog class T on the standard dialog base.
template <typename T>
uint32_t ActDlgClassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
        static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
    }
    return UiCtlInstanceClassProc<T>(hdr, payload, out);
}
