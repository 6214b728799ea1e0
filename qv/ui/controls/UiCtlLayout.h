// qv/ui/controls/UiCtlLayout.h: a control object whose children one layout builder arranges and
// measures, as the dialogs and option panels are laid out. Call on the frame system's thread.
#pragma once
#include "engine/controls/CtlLayout.h"
#include "qv/ui/controls/UiCtlInstance.h"

// The children fill the margins as m_layout arranges them; the content size is what it measures
// (a layout that measures nothing leaves the query's answer alone).
class UiCtlLayoutInstance : public UiCtlInstance {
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
