// engine/controls/CtlList.cpp: the multi-column list. Rows own their items; the scroll bar only
// notifies and the list sets its position back. Geometry follows the last layout pass: row heights
// come from measuring the items within their column's share of the content width.
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlInt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlScroll.h"
#include "engine/event/Event.h"
#include "base/rtl/Log.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"

namespace {

// Set in an item's state once its size is cached. Changing the text, the client size or the
// selection clears it, and CtlListRowHeight then measures the cell again when the height is next
// asked for.
constexpr uint32_t CTL_LIST_ITEM_MEASURED = 0x2;
// Stands in offsetResolved for "not decoded yet"; a real offset counts from the start of the
// item's text.
constexpr uint32_t CTL_LIST_NO_TEXT = uint32_t(-1);
// Height of an item without text: drawn as a thin line.
constexpr float CTL_LIST_LINE_HEIGHT = 3.0f;

// Shared by every list, so that a late decode can never be mistaken for a newer request.
uint32_t s_requestCounter = 0;

// One cell. Rows hold their cells by unique_ptr, so a cell keeps its address while rows are
// inserted, moved or erased around it.
struct CtlListStoredItem {
    // Bottom-left corner in client coordinates. CtlListPlaceRows writes it for the shown rows, so
    // a row out of view keeps whatever an earlier pass left there.
    Vector2 position = {0, 0};
    // The measured size; after CtlListRowHeight has run, y is the height of the whole row, not of
    // this cell alone.
    Vector2 size = {0, 0};
    // The row's height plus the row gap, so that a click in the gap above a row still counts as a
    // hit on that row.
    float hitHeight = 0;
    uint32_t state = 0;
    uint32_t format = 0;
    uint32_t value = 0;
    uint32_t color = 0;
    uint32_t fontFlags = 0;
    // Which fields the last insert or change supplied. Drawing reads it to choose between the
    // item's own colour and the list's text styles, and deletion reads it to decide whether the
    // owner is told.
    uint32_t fieldMask = 0;
    // Number of the newest decode asked for this item; an answer with another number is ignored.
    uint32_t request = 0;
    // The source text with its terminator, then the decoded text with its terminator.
    std::u16string text;
    // Index in text where the decoded part starts. For the source "ab", text holds 3 units with
    // the terminator, so the decoded text starts at 3.
    uint32_t offsetResolved = CTL_LIST_NO_TEXT;
    std::vector<uint32_t> images;
    std::vector<uint8_t> data;
    TArray<HGrModel> models{64};   // owner-drawn content, placed at position

    // Erasing a row therefore also gives back the models its cells hold.
    ~CtlListStoredItem() { ReleaseModels(); }
    // Releases the handles and empties the array. It runs before the owner draws the cell again,
    // when the row goes out of view and when the item dies.
    void ReleaseModels() {
        for (HGrModel model : models)
            HandleRelease(model);
        models.SetCount(0);
    }
    // An empty source string still counts as text, because CtlListSetText stores its terminator
    // and so text is one unit long.
    bool HasText() const { return !text.empty(); }
    bool Decoded() const { return offsetResolved != CTL_LIST_NO_TEXT; }
    // The explicit terminator between the two parts ends the string here, so this gives the source
    // alone even when decoded text follows it.
    const char16_t* Source() const { return text.c_str(); }
    const char16_t* Display() const { return Decoded() ? text.c_str() + offsetResolved : u""; }
};

using CtlListRow = std::vector<std::unique_ptr<CtlListStoredItem>>;

// State of one list frame. A row index counts the header row, while first does not: the first data
// row shown is first plus one when there is a header, else first.
struct CCtlList {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    static constexpr const char* kSlotCheck = "!obj";
    // The create parameter is a CtlListCreate, or null for one column without a header.
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy();

    FrameId m_frame = 0;
    // No real client size is negative, so the first layout sees a change and drops sizes measured
    // before the room was known.
    Vector2 clientSize = {-1, -1};
    // Room for the cells once borders, column gaps and the scroll bar's width are taken off.
    // Column widths are shares of x.
    Vector2 m_dims = {0, 0};
    uint32_t first = 0;
    // Rows that fit on the last page, at least 1. CtlListScrollTo uses it to find the furthest
    // position.
    uint32_t pageRows = 1;
    std::vector<CtlListRow> m_rowArray;
    float scrollWidth = 0;
    // Index into m_rowArray with the header counted, or -1 for none. CtlListRemove sets -2 for a
    // moment to force a change.
    int32_t m_selection = -1;
    CtlListCell hover = {-1, -1};
    // Number of rows shown, header included. Zero also means "not counted yet": scrolling and
    // removing reset it, and hit tests find nothing until the next content rebuild counts again.
    uint32_t visible = 0;
    // One share of the content width per column. The last column gets what the others leave, so
    // the shares add up to 1.
    std::vector<float> m_widths;
    bool ownerDraw = false;
    HFrameImageList imageList = nullptr;   // a duplicate the list releases
};

}   // namespace

static CCtlList* CtlListGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlList>(hdr);
}

// Gives 0 or 1, so the result serves both as a flag and as the index of the first data row.
static uint32_t CtlListHeader(const CCtlList* list) {
    return FrameTestStyles(list->m_frame, CTL_LIST_STYLE_HEADER) ? 1u : 0u;
}

// The min covers a list that has the header style but no rows yet: 0 - min(1, 0) is 0, where a
// plain subtraction of unsigned values would wrap round.
static uint32_t CtlListDataRows(const CCtlList* list) {
    return uint32_t(list->m_rowArray.size()) -
           std::min<uint32_t>(CtlListHeader(list), uint32_t(list->m_rowArray.size()));
}

// A -1 cast to unsigned becomes the largest index and fails this test, so "no selection" needs no
// case of its own.
static bool IsItem(const CCtlList* list, uint32_t index) {
    return index < list->m_rowArray.size();
}

// The first cell's format decides for the whole row. The caller must pass a valid row index; a row
// without cells can't be selected.
static bool CtlListRowSelectable(const CCtlList* list, uint32_t row) {
    const CtlListRow& items = list->m_rowArray[row];
    return !items.empty() && !(items[0]->format & CtlListItem::FORMAT_UNSELECTABLE);
}

// The values come from a message the list sends to its own frame and are not cached. The struct
// starts at zero, so a field nobody fills counts as no border and no gap.
static CtlListMetrics CtlListGetMetrics(const CCtlList* list) {
    CtlListMetrics metrics = {};
    FrameMsgSend(list->m_frame, CTL_LIST_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// An index out of range is ignored.
static void CtlListUnmeasureRow(CCtlList* list, uint32_t row) {
    if (row < list->m_rowArray.size()) {
        for (auto& item : list->m_rowArray[row])
            item->state &= ~CTL_LIST_ITEM_MEASURED;
    }
}

static void CtlListUnmeasureAll(CCtlList* list) {
    for (uint32_t row = 0; row < list->m_rowArray.size(); ++row)
        CtlListUnmeasureRow(list, row);
}

static void CtlListNotify(const CCtlList* list, uint32_t notifyId, uintptr_t p1) {
    FrameMsgNotify(list->m_frame, notifyId, p1, 0);
}

// Child 0 is the scroll bar made in CtlListCreateState. Callers test for 0 before they send it
// anything.
static FrameId CtlListBar(const CCtlList* list) {
    return FrameGetChild(list->m_frame, 0);
}

// Measuring

static Vector2 CtlListMeasureItem(CCtlList* list, uint32_t row, uint32_t column,
                                  const CtlListStoredItem& item, Vector2 max) {
    // The owner writes the size into this struct during the notification, and it is read as soon
    // as the call returns; without an answer the cell measures {0, 0}.
    if (list->ownerDraw) {
        CtlListNotifyMeasure measure = {row, column, max, {0, 0}};
        CtlListNotify(list, CTL_LIST_NOTIFY_MEASURE_ITEM, reinterpret_cast<uintptr_t>(&measure));
        return measure.size;
    }
    // An item without text, or one whose decode is still pending, measures as a thin line.
    // CtlListDecoded clears the measured bit when the text arrives.
    if (!item.Decoded())
        return {0, CTL_LIST_LINE_HEIGHT};
    float fontHeight = FrameGetFontHeight(list->m_frame);
    // Images take a square of the font's height each, ahead of the text. With a font height of 12
    // and two images the text is measured from x = 24, as CtlListDrawItem later draws it.
    RectF rect = {fontHeight * float(item.images.size()), 0, max.x, max.y};
    uint32_t flags = (item.format & CtlListItem::FORMAT_TEXT_FLAG) ? 0x10u : 0u;
    Vector2 size = FrameTextMeasure(list->m_frame, item.Display(), uint32_t(-1), rect, flags,
                                    FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    // Keeps an empty decoded text one line high.
    size.y = std::max(size.y, fontHeight);
    return size;
}

// Measures the cells whose cached size was dropped, takes the tallest as the row's height and
// writes it back to the cells. Counting, placing and drawing go through here, so they agree on the
// height.
static float CtlListRowHeight(CCtlList* list, uint32_t row) {
    ASSERT_TEXT(row < list->m_rowArray.size(), "rowIndex < m_rowArray.Count()");
    CtlListRow& items = list->m_rowArray[row];
    float height = 0;
    for (uint32_t column = 0; column < items.size(); ++column) {
        CtlListStoredItem& item = *items[column];
        if (!(item.state & CTL_LIST_ITEM_MEASURED)) {
            // The cell's share of the content width: a share of 0.25 in a content width of 200
            // gives 50. When m_dims changes, the measured bits must be cleared or old wrapping
            // stays in use.
            Vector2 max = {list->m_widths[column] * list->m_dims.x, list->m_dims.y};
            item.size = CtlListMeasureItem(list, row, column, item, max);
            item.state |= CTL_LIST_ITEM_MEASURED;
        }
        height = std::max(height, item.size.y);
    }
    // Row 0 has no row above it in the reading order, so no gap is added to its hit area. For a
    // later row, a height of 12 and a gap of 2 give a hit height of 14.
    float gap = row ? CtlListGetMetrics(list).rowGap : 0.0f;
    for (auto& item : items) {
        item->size.y = height;
        item->hitHeight = height + gap;
    }
    return height;
}

// Scrolling

static void CtlListSetBarPos(CCtlList* list) {
    // The list's position is the authority: this copies first to the bar after scrolling, layout
    // or a changed row count.
    FrameId bar = CtlListBar(list);
    if (!bar)
        return;
    // From the bottom the bar runs the other way. With 20 rows, a page of 5 and first at 3, the
    // bar goes to 20 - 5 - 3 = 12. The header needs no part in this, because creation forbids it
    // together with the bottom origin.
    int32_t pos = int32_t(list->first);
    if (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM))
        pos = std::max(int32_t(list->m_rowArray.size()) - int32_t(list->pageRows) - pos, 0);
    CtlMsgSet78(bar, pos);
}

static void CtlListSetBarRange(CCtlList* list) {
    if (FrameId bar = CtlListBar(list)) {
        // Positions run over the data rows: 10 of them give 0 to 9. The max keeps an empty list at
        // {0, 0} instead of {0, -1}.
        CtlScrollRange range = {0, std::max(int32_t(CtlListDataRows(list)) - 1, 0)};
        CtlMsgSet79(bar, &range);
    }
}

// Every scroll request ends here. The position counts data rows and is clamped so that the last
// page stays filled: 20 rows with a header and a page of 5 allow at most 20 - 5 - 1 = 14, which
// shows rows 15 to 19.
static void CtlListScrollTo(CCtlList* list, int32_t row) {
    int32_t largest =
        int32_t(list->m_rowArray.size()) - int32_t(list->pageRows) - int32_t(CtlListHeader(list));
    // The lower bound comes last: 3 rows with a page of 5 make the largest position -2, and that
    // has to end as 0.
    row = std::max(std::min(row, largest), 0);
    // An unchanged position causes no redraw and no message to the bar. CtlListClampFirst has to
    // get round this test.
    if (uint32_t(row) == list->first)
        return;
    list->first = uint32_t(row);
    // The rows in view are no longer those that were counted, so hit tests must wait for the next
    // rebuild.
    list->visible = 0;
    FrameContentInvalidate(list->m_frame);
    CtlListSetBarPos(list);
}

// Counts how many rows fit when the list is scrolled to its end, going up from the last row with
// the header's height already taken. With room 50, a header and rows 10 high and a gap of 2, the
// sum runs 10, 22, 34, 46; the next step gives 58, so the page is 3.
static void CtlListUpdatePage(CCtlList* list) {
    const uint32_t header = CtlListHeader(list);
    // The small addition keeps rounding in the sum from rejecting a row that fits exactly.
    const float limit = list->m_dims.y + 0.00001f;
    const float gap = CtlListGetMetrics(list).rowGap;
    float sum = (header && !list->m_rowArray.empty()) ? CtlListRowHeight(list, 0) : 0.0f;
    uint32_t taken = 0;
    // The test compares before it decrements, so the body sees the last row down to the first data
    // row and unsigned wrapping never reaches it.
    for (uint32_t row = uint32_t(list->m_rowArray.size()); row-- > header;) {
        // The row at the top of the view has no gap above it, as in CtlListCountVisible.
        float add = CtlListRowHeight(list, row) + (row != list->first + header ? gap : 0.0f);
        if (sum + add > limit)
            break;
        sum += add;
        ++taken;
    }
    // A row taller than the whole view still makes a page of one; the largest scroll position then
    // reaches the last row.
    taken = std::max(taken, 1u);
    if (taken != list->pageRows) {
        list->pageRows = taken;
        if (FrameId bar = CtlListBar(list))
            CtlMsgSet77(bar, taken);
    }
}

// Counts the whole rows that fit downwards from first, the header included. CtlListPlaceRows and
// the drawing depend on this count, so it has to run before them.
static void CtlListCountVisible(CCtlList* list) {
    const uint32_t header = CtlListHeader(list);
    // Lets a row run over the room by up to a quarter of a unit and still be shown.
    const float limit = list->m_dims.y + 0.25f;
    const float gap = CtlListGetMetrics(list).rowGap;
    list->visible = 0;
    float sum = 0;
    if (header) {
        // If the header alone doesn't fit, nothing is shown, not even the rows below it.
        if (list->m_rowArray.empty() || (sum = CtlListRowHeight(list, 0)) > limit)
            return;
        list->visible = 1;
    }
    for (uint32_t row = list->first + header; row < list->m_rowArray.size(); ++row) {
        float add = CtlListRowHeight(list, row) + (row != list->first + header ? gap : 0.0f);
        if (sum + add > limit)
            break;
        sum += add;
        ++list->visible;
    }
}

// Item positions as drawing places them: bottom-left of each cell in client coordinates.
static void CtlListPlaceRows(CCtlList* list) {
    const uint32_t header = CtlListHeader(list);
    const CtlListMetrics metrics = CtlListGetMetrics(list);
    const bool bottom = FrameTestStyles(list->m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM);
    // The left border comes first; with the scroll bar on the left its width pushes the cells
    // further right.
    float x0 = metrics.leftBorder;
    if (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_SCROLL_ON_LEFT))
        x0 += list->scrollWidth;
    // Distance already used from the edge where the rows start: the top, or the bottom with the
    // bottom origin.
    float offset = 0;
    auto place = [&](uint32_t row) {
        float h = CtlListRowHeight(list, row);
        // y grows upwards. With m_dims.y 100, a bottom border of 4, offset 12 and a row height of
        // 10, the row's lower edge lies at 100 - 12 - 10 + 4 = 82; from the bottom it lies at 12 +
        // 4 = 16.
        float y = (bottom ? offset : list->m_dims.y - offset - h) + metrics.bottomBorder;
        float x = x0;
        for (uint32_t column = 0; column < list->m_rowArray[row].size(); ++column) {
            // The stored position is rounded, but x and offset stay exact, so rounding errors
            // don't add up over columns and rows.
            list->m_rowArray[row][column]->position = {std::round(x), std::round(y)};
            x += metrics.columnGap + list->m_widths[column] * list->m_dims.x;
        }
        offset += h;
    };
    uint32_t shown = list->visible;
    // The header is drawn at the top whatever first is, and it uses up one of the visible rows.
    if (header && shown) {
        place(0);
        --shown;
    }
    // The gap goes between data rows. None is added between the header and the first data row,
    // just as the counting functions reckon.
    for (uint32_t i = 0; i < shown; ++i) {
        if (i)
            offset += metrics.rowGap;
        place(list->first + header + i);
    }
}

// Finds the cell under a client point, or {-1, -1} between columns, outside the rows or while
// visible is 0. The header can be hit too, so callers that want data rows must check the result.
static CtlListCell CtlListHitTest(CCtlList* list, Vector2 point) {
    CtlListCell cell = {-1, -1};
    if (!list->visible)
        return cell;
    const uint32_t header = CtlListHeader(list);
    // first plus visible is the end of the shown rows, header included. If the rows end before it
    // the count is stale; the log gets the child codes from this frame up to the root, which tell
    // which list it was.
    if (list->m_rowArray.size() < list->first + list->visible) {
        std::string codes;
        for (FrameId frame = list->m_frame; frame; frame = FrameGetParent(frame))
            codes.append(",").append(std::to_string(FrameGetChildCode(frame)));
        LogMsg(2, "Field out of bounds %s", codes.c_str());
        ASSERT_TEXT(false, "Field out of bounds");
    }
    // Positions are refreshed here, since first, the rows or the widths may have changed since the
    // last drawing.
    CtlListPlaceRows(list);
    auto test = [&](uint32_t row) {
        const CtlListRow& items = list->m_rowArray[row];
        for (uint32_t column = 0; column < items.size(); ++column) {
            const CtlListStoredItem& item = *items[column];
            float x1 = item.position.x + list->m_widths[column] * list->m_dims.x;
            float y1 = item.position.y + item.hitHeight;
            // The lower bounds belong to the cell and the upper ones don't, so a point on a shared
            // edge hits one cell, not two.
            if (item.position.x <= point.x && point.x < x1 && item.position.y <= point.y &&
                point.y < y1) {
                cell = {int32_t(row), int32_t(column)};
                return true;
            }
        }
        return false;
    };
    if (header && test(0))
        return cell;
    // visible already counts the header, so it isn't added to the end. With a header, first 3 and
    // visible 5, rows 4 to 7 are tested after row 0.
    for (uint32_t row = list->first + header; row < list->first + list->visible; ++row) {
        if (test(row))
            return cell;
    }
    return cell;
}

// Selecting

static void CtlListSelect(CCtlList* list, int32_t index, bool notify) {
    // With this style neither the selection nor the owner hears of the call. CtlListRemove allows
    // for that.
    if (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_NO_SELECTION))
        return;
    ASSERT_TEXT(index == -1 || IsItem(list, uint32_t(index)),
                "index == (unsigned)-1 || IsItem(index)");
    // An unchanged index skips the redraw and scrolling, but the notification further down is
    // still sent when asked for.
    if (index != list->m_selection) {
        // The old and the new row are measured again, so an owner that sizes a selected row
        // differently is asked afresh.
        if (list->m_selection >= 0)
            CtlListUnmeasureRow(list, uint32_t(list->m_selection));
        // A row that can't be selected clears the selection; the old one does not stay.
        if (index >= 0 && !CtlListRowSelectable(list, uint32_t(index)))
            index = -1;
        list->m_selection = index;
        if (index >= 0) {
            uint32_t row = uint32_t(index);
            // Scrolls just far enough to show the row. Without a header, first 0 and visible 5,
            // selecting row 5 scrolls to 5 - 5 + 1 = 1, and rows 1 to 5 show. While visible is 0
            // the lower edge isn't known, so that side is not tried.
            if (row < list->first)
                CtlListScrollTo(list, int32_t(row));
            else if (list->visible && row >= list->first + list->visible - 1)
                CtlListScrollTo(list, int32_t(row - list->visible + 1));
            CtlListUnmeasureRow(list, row);
        }
        FrameContentInvalidate(list->m_frame);
    }
    // The cast through intptr_t extends the sign, so "no selection" reaches the owner as -1 at
    // full pointer width.
    if (notify)
        CtlListNotify(list, CTL_LIST_NOTIFY_SELECT, uintptr_t(intptr_t(list->m_selection)));
}

// Rows

static void CtlListDecode(CCtlList* list, CtlListStoredItem* item) {
    item->request = ++s_requestCounter;
    item->offsetResolved = CTL_LIST_NO_TEXT;
    FrameDecodeText(list->m_frame, item->Source(), item->request);
}

// Replaces source and decoded text together. The second terminator belongs to the contents, so
// that decoded text can be appended behind it. For an item that was decoded before, CtlListDecode
// must follow, or offsetResolved would still point into the old text.
static void CtlListSetText(CtlListStoredItem* item, const char16_t* text) {
    item->text.assign(text);
    item->text.push_back(u'\0');
}

// The text's decode starts once the row is stored: a decode answered at once must find it.
static std::unique_ptr<CtlListStoredItem> CtlListMakeItem(const CtlListItem& record) {
    // Copies the fields named in the mask and leaves the others at their defaults, so unset fields
    // in the record are not read. The item has its own copies of text, images and data, and the
    // caller may drop its buffers afterwards.
    const uint32_t mask = record.fieldMask;
    if (mask & CtlListItem::FIELD_IMAGES)
        ASSERT_TEXT(!record.imageCount || record.images, "!imageCount || images");
    if (mask & CtlListItem::FIELD_DATA)
        ASSERT_TEXT(!record.dataBytes || record.data, "!dataBytes || data");
    auto item = std::make_unique<CtlListStoredItem>();
    item->fieldMask = mask;
    if (mask & CtlListItem::FIELD_DATA) {
        const auto* bytes = static_cast<const uint8_t*>(record.data);
        // The length set here is final: CtlListChange overwrites these bytes in place and can't
        // make room for more. The same goes for the images.
        item->data.assign(bytes, bytes + record.dataBytes);
    }
    if (mask & CtlListItem::FIELD_FORMAT)
        item->format = record.format;
    if (mask & CtlListItem::FIELD_IMAGES)
        item->images.assign(record.images, record.images + record.imageCount);
    if (mask & CtlListItem::FIELD_VALUE)
        item->value = record.value;
    if (mask & CtlListItem::FIELD_COLOR) {
        item->color = record.color;
        item->fontFlags = record.fontFlags;
    }
    // A null text leaves the item without text, which is then drawn as a line.
    if ((mask & CtlListItem::FIELD_TEXT) && record.text)
        CtlListSetText(item.get(), record.text);
    return item;
}

// After rows came or went: the size, the drawing and the scroll bar follow the new count.
static void CtlListRowsChanged(CCtlList* list) {
    FrameInvalidateSize(list->m_frame);
    FrameContentInvalidate(list->m_frame);
    // The page and the scroll bar's need follow the row count, and only layout computes them.
    FrameInvalidateLayout(list->m_frame);
    CtlListSetBarRange(list);
    // From the bottom the bar's position depends on the row count, so it must be sent again even
    // though first has not moved.
    if (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM))
        CtlListSetBarPos(list);
}

// Takes one record per column, so the array must hold as many as the list has columns. The first
// record alone decides the row's place; without a usable index there, the row goes to the end.
static void CtlListInsert(CCtlList* list, const CtlListItem* records) {
    ASSERT_TEXT(records, "ptr");
    const uint32_t count = uint32_t(list->m_rowArray.size());
    uint32_t insert = count;
    if ((records[0].fieldMask & CtlListItem::FIELD_INDEX) && records[0].index >= 0 &&
        uint32_t(records[0].index) <= count)
        insert = uint32_t(records[0].index);
    const bool header = CtlListHeader(list);
    // The header's place can be filled while the list is still empty, which is how creation adds
    // it.
    ASSERT_TEXT(!(header && insert == CTL_LIST_INDEX_HEADER) || !count,
                "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    CtlListRow row;
    for (uint32_t column = 0; column < list->m_widths.size(); ++column) {
        // A copy, so that the caller's records stay as they were.
        CtlListItem record = records[column];
        record.index = int32_t(insert);
        record.column = column;
        row.push_back(CtlListMakeItem(record));
    }
    list->m_rowArray.insert(list->m_rowArray.begin() + insert, std::move(row));
    for (auto& item : list->m_rowArray[insert]) {
        if (item->HasText())
            CtlListDecode(list, item.get());
    }
    // Row indices have shifted, so the remembered cell may name another row. The next mouse move
    // reports the cell under the pointer anew.
    list->hover = {-1, -1};
    // Keeps the same row selected: with row 4 selected, an insert at 2 makes it 5. The owner isn't
    // notified.
    if (list->m_selection >= int32_t(insert))
        ++list->m_selection;
    CtlListRowsChanged(list);
}

// Erases one row and nothing else: the callers must put selection, first, visible and hover right
// afterwards.
static void CtlListDeleteRow(CCtlList* list, uint32_t index) {
    CtlListRow& row = list->m_rowArray[index];
    // A row is announced if one of its cells carries data or a value. The notice goes out before
    // the erase, so the owner can still fetch the item by this index and free what it refers to.
    bool notify = std::any_of(row.begin(), row.end(), [](const auto& item) {
        return item->fieldMask & (CtlListItem::FIELD_DATA | CtlListItem::FIELD_VALUE);
    });
    if (notify)
        CtlListNotify(list, CTL_LIST_NOTIFY_DELETE, index);
    list->m_rowArray.erase(list->m_rowArray.begin() + index);
}

// Applies the scroll limits again after the row count or the page changed. It also resets visible,
// redraws and updates the bar, even if first ends up where it was.
static void CtlListClampFirst(CCtlList* list) {
    uint32_t old = list->first;
    list->first = ~0u;   // force the clamp to take
    CtlListScrollTo(list, int32_t(old));
}

// A request of -1 means the selected row. If nothing is selected the index becomes the largest
// unsigned value, and the call ends at the IsItem test.
static void CtlListRemove(CCtlList* list, int32_t requested) {
    const uint32_t header = CtlListHeader(list);
    uint32_t index = requested == -1 ? uint32_t(list->m_selection) : uint32_t(requested);
    ASSERT_TEXT(!header || index != CTL_LIST_INDEX_HEADER,
                "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != "
                "CTL_LIST_INDEX_HEADER");
    if (!IsItem(list, index))
        return;
    list->hover = {-1, -1};
    CtlListDeleteRow(list, index);
    const uint32_t count = uint32_t(list->m_rowArray.size());
    // Comes before the selection is repaired, because CtlListSelect compares the new row with
    // first.
    CtlListClampFirst(list);
    // The selected row moved up by one place; it is still the same row, so there is no
    // notification.
    if (list->m_selection > int32_t(index)) {
        --list->m_selection;
        ASSERT_TEXT(uint32_t(list->m_selection) <= count, "m_selection <= count");
    } else if (list->m_selection == int32_t(index)) {
        // The row that took its place, else the nearest selectable one before it, else after.
        int32_t found = -1;
        // After the erase, index names the row that followed. Removing row 2 of five tries the
        // former row 3; removing row 4 leaves four rows, so the search starts at 3. An emptied
        // list starts at -1 and finds nothing.
        int32_t start = std::min(int32_t(index), int32_t(count) - 1);
        if (start >= int32_t(header) && CtlListRowSelectable(list, uint32_t(start)))
            found = start;
        for (int32_t row = start - 1; found < 0 && row >= int32_t(header); --row) {
            if (CtlListRowSelectable(list, uint32_t(row)))
                found = row;
        }
        for (int32_t row = start + 1; found < 0 && row < int32_t(count); ++row) {
            if (CtlListRowSelectable(list, uint32_t(row)))
                found = row;
        }
        list->m_selection = -2;   // makes the selection below a change
        CtlListSelect(list, found, true);
        // CtlListSelect returns at once when the style forbids selection and leaves the marker in
        // place; it must not outlive this function.
        if (list->m_selection == -2)
            list->m_selection = found;
    }
    // The old count may reach past the shorter array, which CtlListHitTest asserts against.
    list->visible = 0;
    CtlListRowsChanged(list);
}

// Removes the data rows and keeps the header. Working from the end leaves the indices of the
// remaining rows valid while the owner handles each delete notice.
static void CtlListClear(CCtlList* list) {
    const uint32_t header = CtlListHeader(list);
    while (list->m_rowArray.size() > header)
        CtlListDeleteRow(list, uint32_t(list->m_rowArray.size()) - 1);
    list->m_selection = -1;
    list->visible = 0;
    list->first = 0;
    list->hover = {-1, -1};
    CtlListUnmeasureAll(list);
    FrameInvalidateLayout(list->m_frame);
    FrameContentInvalidate(list->m_frame);
    FrameInvalidateSize(list->m_frame);
    if (FrameId bar = CtlListBar(list)) {
        CtlScrollRange range = {0, 0};
        CtlMsgSet79(bar, &range);
    }
    // With no data rows left this brings the page back to 1, and the bar is told if that is a
    // change.
    CtlListUpdatePage(list);
}

// dstIndex is the row's index after the move. Moving 0 to 2 in A B C D gives B C A D.
static void CtlListMoveRow(CCtlList* list, const CtlListMove& msg) {
    ASSERT_TEXT(IsItem(list, msg.srcIndex), "IsItem(msg.srcIndex)");
    ASSERT_TEXT(IsItem(list, msg.dstIndex), "IsItem(msg.dstIndex)");
    if (CtlListHeader(list)) {
        ASSERT(msg.srcIndex != CTL_LIST_INDEX_HEADER);
        ASSERT(msg.dstIndex != CTL_LIST_INDEX_HEADER);
    }
    if (msg.srcIndex == msg.dstIndex)
        return;
    // Moving the row keeps its items, so a pending decode still finds its item at the new place.
    CtlListRow row = std::move(list->m_rowArray[msg.srcIndex]);
    list->m_rowArray.erase(list->m_rowArray.begin() + msg.srcIndex);
    list->m_rowArray.insert(list->m_rowArray.begin() + msg.dstIndex, std::move(row));
    int32_t sel = list->m_selection;
    int32_t src = int32_t(msg.srcIndex);
    int32_t dst = int32_t(msg.dstIndex);
    // The selection follows its row. After a move from 0 to 2, a selected row 2 becomes 1; after a
    // move from 3 to 1, a selected row 1 becomes 2. Rows outside the span keep their index.
    if (sel == src)
        list->m_selection = dst;
    else if (src < dst && sel > src && sel <= dst)
        --list->m_selection;
    else if (dst < src && sel >= dst && sel < src)
        ++list->m_selection;
    list->hover = {-1, -1};
    FrameContentInvalidate(list->m_frame);
}

// True when all fields named in the mask agree; a mask of 0 matches whatever item it is tried on.
static bool CtlListMatches(const CtlListStoredItem& item, const CtlListItem& record) {
    const uint32_t mask = record.fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        // The comparison uses the source text, not the displayed one, yet an item can't be found
        // by text until its decode has come back.
        if (!item.Decoded() || !record.text || std::u16string_view(item.Source()) != record.text)
            return false;
    }
    if ((mask & CtlListItem::FIELD_FORMAT) && item.format != record.format)
        return false;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // Compares as many images as the record gives, so a record with two matches an item whose
        // first two are the same, even if it has more. Data bytes are compared by the same rule.
        if (record.imageCount > item.images.size() ||
            !std::equal(record.images, record.images + record.imageCount, item.images.begin()))
            return false;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (record.dataBytes > item.data.size() ||
            std::memcmp(record.data, item.data.data(), record.dataBytes) != 0)
            return false;
    }
    if ((mask & CtlListItem::FIELD_VALUE) && item.value != record.value)
        return false;
    if ((mask & CtlListItem::FIELD_COLOR) &&
        (item.color != record.color || item.fontFlags != record.fontFlags))
        return false;
    return true;
}

// In a list with one column the record's column is ignored, so callers can leave it unset there.
static uint32_t CtlListColumnOf(const CCtlList* list, const CtlListItem& record) {
    uint32_t column = list->m_widths.size() == 1 ? 0 : record.column;
    ASSERT_TEXT(column < list->m_widths.size(), "column < m_widths.Count()");
    return column;
}

// Writes the first matching data row to msg->index, or -1 when there is none. The header is
// skipped.
static void CtlListFind(CCtlList* list, CtlListItem* msg) {
    ASSERT_TEXT(msg, "ptr");
    const uint32_t column = CtlListColumnOf(list, *msg);
    msg->index = -1;
    for (uint32_t row = CtlListHeader(list); row < list->m_rowArray.size(); ++row) {
        if (CtlListMatches(*list->m_rowArray[row][column], *msg)) {
            msg->index = int32_t(row);
            return;
        }
    }
}

// Copies the fields named in the mask into buffers the caller provides. An index of -1 asks for
// the selected row; if the row doesn't exist, index is set to -1 and the rest is left alone.
static void CtlListFetch(CCtlList* list, CtlListItem* msg) {
    ASSERT_TEXT(msg, "ptr");
    const uint32_t mask = msg->fieldMask;
    if (!mask)
        return;
    ASSERT_TEXT(!(mask & CtlListItem::FIELD_IMAGES) || msg->images,
                "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
    ASSERT_TEXT(!(mask & CtlListItem::FIELD_DATA) || msg->data,
                "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
    uint32_t row = msg->index == -1 ? uint32_t(list->m_selection) : uint32_t(msg->index);
    if (!IsItem(list, row)) {
        msg->index = -1;
        return;
    }
    const CtlListStoredItem& item = *list->m_rowArray[row][CtlListColumnOf(list, *msg)];
    // Hands out the decoded text, which is empty until the decode has come back. textChars
    // includes the terminator: with 5, "Hello!" is cut to "Hell".
    if ((mask & CtlListItem::FIELD_TEXT) && msg->text && msg->textChars) {
        std::u16string_view text = item.Display();
        size_t n = std::min<size_t>(text.size(), msg->textChars - 1);
        auto* buffer = const_cast<char16_t*>(msg->text);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = u'\0';
    }
    if (mask & CtlListItem::FIELD_FORMAT)
        msg->format = item.format;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // On entry the count is the room in the caller's array, on return the number copied.
        // dataBytes works the same way.
        msg->imageCount = std::min<uint32_t>(msg->imageCount, uint32_t(item.images.size()));
        std::copy_n(item.images.data(), msg->imageCount, const_cast<uint32_t*>(msg->images));
    }
    if (mask & CtlListItem::FIELD_DATA) {
        msg->dataBytes = std::min<uint32_t>(msg->dataBytes, uint32_t(item.data.size()));
        std::memcpy(const_cast<void*>(msg->data), item.data.data(), msg->dataBytes);
    }
    if (mask & CtlListItem::FIELD_VALUE)
        msg->value = item.value;
    if (mask & CtlListItem::FIELD_COLOR) {
        msg->color = item.color;
        msg->fontFlags = item.fontFlags;
    }
}

// Overwrites the fields named in the mask in one existing item; index must name a row. Images and
// data are patched from their start and keep the length they got at insertion, hence the asserts
// on the counts.
static void CtlListChange(CCtlList* list, const CtlListItem* msg) {
    ASSERT_TEXT(msg, "ptr");
    const uint32_t mask = msg->fieldMask;
    if (!mask)
        return;
    ASSERT_TEXT(msg->index >= 0 && uint32_t(msg->index) < list->m_rowArray.size(),
                "msg.index < m_rowArray.Count()");
    CtlListStoredItem* ptr =
        list->m_rowArray[uint32_t(msg->index)][CtlListColumnOf(list, *msg)].get();
    ASSERT_TEXT(!(mask & CtlListItem::FIELD_IMAGES) || msg->imageCount <= ptr->images.size(),
                "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= "
                "ptr->imageCount");
    ASSERT_TEXT(!(mask & CtlListItem::FIELD_DATA) || msg->dataBytes <= ptr->data.size(),
                "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
    ASSERT_TEXT(!(mask & CtlListItem::FIELD_IMAGES) || !msg->imageCount || msg->images,
                "!imageCount || images");
    ASSERT_TEXT(!(mask & CtlListItem::FIELD_DATA) || !msg->dataBytes || msg->data,
                "!dataBytes || data");
    ptr->fieldMask = mask;
    if (mask & CtlListItem::FIELD_TEXT) {
        // A null text takes the text away and the cell becomes a line. An answer still under way
        // is then dropped, because CtlListDecoded skips items without text.
        if (msg->text) {
            CtlListSetText(ptr, msg->text);
            CtlListDecode(list, ptr);
        } else {
            ptr->text.clear();
            ptr->offsetResolved = CTL_LIST_NO_TEXT;
        }
        FrameInvalidateSize(list->m_frame);
    }
    if (mask & CtlListItem::FIELD_FORMAT)
        ptr->format = msg->format;
    if (mask & CtlListItem::FIELD_IMAGES)
        std::copy_n(msg->images, msg->imageCount, ptr->images.begin());
    if (mask & CtlListItem::FIELD_DATA)
        std::memcpy(ptr->data.data(), msg->data, msg->dataBytes);
    if (mask & CtlListItem::FIELD_VALUE)
        ptr->value = msg->value;
    if (mask & CtlListItem::FIELD_COLOR) {
        ptr->color = msg->color;
        ptr->fontFlags = msg->fontFlags;
    }
    // Done whichever field was changed, since text, format and the owner's own measure can all
    // affect the height.
    ptr->state &= ~CTL_LIST_ITEM_MEASURED;
    FrameContentInvalidate(list->m_frame);
}

// Finds the item by its request number. If the item is gone or has asked again since, no number
// matches and the answer is dropped.
static void CtlListDecoded(CCtlList* list, const FrameMsgTextDecoded* msg) {
    for (auto& row : list->m_rowArray) {
        for (auto& item : row) {
            if (!item->HasText() || item->request != msg->param)
                continue;
            ASSERT_TEXT(item->offsetResolved == CTL_LIST_NO_TEXT,
                        "item->offsetResolved == (unsigned)-1");
            // The offset must be taken before the append: for the source "ab" it is 3, and the
            // answer "xyz" then fills units 3 to 5 with its terminator at 6.
            item->offsetResolved = uint32_t(item->text.size());
            // A null answer counts as decoded to an empty text, so the cell gets the height of a
            // text line, not of the thin line.
            item->text.append(msg->text ? msg->text : u"");
            item->text.push_back(u'\0');
            item->state &= ~CTL_LIST_ITEM_MEASURED;
            FrameInvalidateSize(list->m_frame);
            FrameContentInvalidate(list->m_frame);
            return;
        }
    }
}

// Decodes the texts again after a font change. An item still waiting for an answer gets a new
// number, which voids the old request.
static void CtlListFontSet(CCtlList* list) {
    for (auto& row : list->m_rowArray) {
        for (auto& item : row) {
            if (!item->HasText())
                continue;
            // Cuts the decoded part off and keeps the source with its terminator. This needs the
            // old offset, which CtlListDecode clears.
            if (item->Decoded())
                item->text.resize(item->offsetResolved);
            CtlListDecode(list, item.get());
        }
    }
}

// Creation and layout

static void CtlListCreateState(const FrameMsgHdr* hdr, CCtlList* list,
                               const CtlListCreate* create) {
    // Set first, because the helpers called below reach the frame through the list.
    list->m_frame = hdr->frameId;
    FrameId m_frame = hdr->frameId;
    const bool header = FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER);
    if (header)
        ASSERT(!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM));
    list->ownerDraw = FrameTestStyles(m_frame, CTL_LIST_STYLE_OWNER_DRAW);
    FrameMouseSetFlags(m_frame, 0x24, 0);
    // Asks for the message that leads to CtlListFontSet.
    FrameMsgRegister(m_frame, FRAME_MSG_FONT_SET);
    FrameId bar = FrameCreate(m_frame, 0, 0, CtlScrollProc, nullptr, nullptr);
    FrameLayoutAddAnchor(
        bar, 0,
        ANCHOR_PARENT |
            (FrameTestStyles(m_frame, CTL_LIST_STYLE_SCROLL_ON_LEFT) ? ANCHOR_LEFT : ANCHOR_RIGHT),
        uint32_t(-1));
    ASSERT_TEXT(!list->m_widths.size(), "!m_widths.Count()");
    if (create) {
        ASSERT(create->columns);
        // The last width is not read from the caller but computed: three columns with 0.5 and 0.25
        // leave 0.25 for the third.
        float remainingWidth = 1.0f;
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            float colWidth = create->widths[c];
            // Tolerates a width that rounding has pushed just below zero.
            ASSERT(colWidth > -FLT_EPSILON);
            ASSERT(colWidth <= remainingWidth);
            list->m_widths.push_back(colWidth);
            remainingWidth -= colWidth;
        }
        list->m_widths.push_back(remainingWidth);
    } else {
        list->m_widths.push_back(1.0f);
    }
    if (header) {
        ASSERT(create);
        ASSERT(create->headerItems);
        // The header's records, one per column, are edited here, so they are copied first.
        std::vector<CtlListItem> items(create->headerItems,
                                       create->headerItems + list->m_widths.size());
        for (CtlListItem& item : items) {
            item.fieldMask |= CtlListItem::FIELD_INDEX;
            item.index = 0;
            // CtlListMakeItem copies the format only if the mask names it. Without this the flag
            // added below would be lost and the header could be selected.
            if (!(item.fieldMask & CtlListItem::FIELD_FORMAT)) {
                item.fieldMask |= CtlListItem::FIELD_FORMAT;
                item.format = 0;
            }
            item.format |= CtlListItem::FORMAT_UNSELECTABLE;
        }
        // Needs the column widths in place, since CtlListInsert builds one cell per width.
        CtlListInsert(list, items.data());
    }
    CtlListUpdatePage(list);
}

// Works in two steps because the bar's need depends on the page, and the width left for the cells
// depends on the bar: first as if there were no bar, then again with its width taken off.
static void CtlListLayout(CCtlList* list, const FrameMsgLayout* layout) {
    bool marked = false;
    if (layout->clientW != list->clientSize.x || layout->clientH != list->clientSize.y) {
        list->clientSize = {layout->clientW, layout->clientH};
        CtlListUnmeasureAll(list);
        marked = true;
    }
    const CtlListMetrics metrics = CtlListGetMetrics(list);
    list->m_dims.x = layout->clientW - (metrics.leftBorder + metrics.rightBorder +
                                        metrics.columnGap * float(list->m_widths.size()));
    list->m_dims.y = layout->clientH - (metrics.bottomBorder + metrics.topBorder);
    // Gives the bar the page for this size before it is asked whether it is needed.
    CtlListUpdatePage(list);
    FrameId bar = CtlListBar(list);
    bool shown = bar && (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_SCROLL_ALWAYS) ||
                         CtlScrollIsNeeded(bar));
    if (bar)
        FrameShow(bar, shown);
    if (shown) {
        Vector2 max = {layout->clientW, layout->clientH};
        // Leaves a margin of a quarter of the font height beside the bar: an ideal width of 16 and
        // a font height of 12 give 19.
        list->scrollWidth =
            FrameGetIdealSize(bar, &max).x + 0.25f * FrameGetFontHeight(list->m_frame);
        list->m_dims.x -= list->scrollWidth;
        // The columns have become narrower, so texts may wrap differently and the page has to be
        // counted again.
        CtlListUnmeasureAll(list);
        marked = true;
        CtlListUpdatePage(list);
    } else {
        list->scrollWidth = 0;
    }
    // A larger page lowers the furthest position, so first may have to come back.
    CtlListClampFirst(list);
    CtlListSetBarPos(list);
    if (marked)
        FrameContentInvalidate(list->m_frame);
}

// The rows that fit in the room offered, from the first, as measured within it.
static Vector2 CtlListIdealSize(CCtlList* list, float availW, float availH) {
    // Measures directly and leaves the cached sizes alone, since the room offered here may differ
    // from the room of the last layout.
    const CtlListMetrics metrics = CtlListGetMetrics(list);
    const float gaps = metrics.columnGap * float(list->m_widths.size() - 1);
    const float textW = availW - metrics.leftBorder - metrics.rightBorder - gaps;
    const float textH = availH - metrics.bottomBorder - metrics.topBorder;
    float widest = 0;
    float height = 0;
    for (uint32_t row = 0; row < list->m_rowArray.size(); ++row) {
        const CtlListRow& items = list->m_rowArray[row];
        float rowW = 0;
        float rowH = 0;
        for (uint32_t column = 0; column < items.size(); ++column) {
            Vector2 max = {list->m_widths[column] * textW, textH};
            Vector2 size = CtlListMeasureItem(list, row, column, *items[column], max);
            rowW += size.x;
            rowH = std::max(rowH, size.y);
        }
        // Row 0 has no gap. With room for 40, rows of 12 and a gap of 2, the height runs 12, 26,
        // 40, and the fourth row would make 54, so the answer is three rows high.
        if (row)
            rowH += metrics.rowGap;
        // Counting starts at row 0 whatever the scroll position is, and ends at the first row that
        // doesn't fit.
        if (height + rowH > textH + 0.00001f)
            break;
        height += rowH;
        // The widest row counts as a whole; its cells are summed, not compared column by column.
        widest = std::max(widest, rowW);
    }
    return {widest + gaps + metrics.leftBorder + metrics.rightBorder,
            height + metrics.bottomBorder + metrics.topBorder};
}

// Drawing

// Cell texts go to layer 6 and the selection's highlight to layer 4, under them.
constexpr uint32_t CTL_LIST_LAYER_HIGHLIGHT = 4;
constexpr uint32_t CTL_LIST_LAYER_ITEMS = 6;
// Passed as the kind to FrameContentBuild and recognised in CtlListProc when the build message
// comes back.
constexpr uint32_t CTL_LIST_BUILD_HIGHLIGHT = 1;
constexpr uint32_t CTL_LIST_LINE_COLOR = 0xff000000;
constexpr uint32_t CTL_LIST_HIGHLIGHT_COLOR = 0x60ffffff;

static void CtlListAddSolid(FrameId frameId, const RectF& rect, uint32_t color, uint32_t layer) {
    CtlContentAddSolid(frameId, rect, color, layer, nullptr);
}

// Square icons of the font's height from the cell's top-left corner, as many as fit.
static void CtlListDrawIcons(CCtlList* list, const CtlListStoredItem& item, const RectF& cell) {
    // Without an image list no icon is drawn, though the text still starts to the right of the
    // room measured for them.
    if (!list->imageList)
        return;
    const float side = FrameGetFontHeight(list->m_frame);
    if (side <= 0)
        return;
    for (uint32_t i = 0; i < item.images.size(); ++i) {
        // With a side of 12 and the cell starting at 10, the second icon runs from 22 to 34.
        RectF rect = {cell.x0 + side * float(i), cell.y1 - side, cell.x0 + side * float(i + 1),
                      cell.y1};
        // An icon that would be cut off is left out, and so are those after it, which lie further
        // right.
        if (rect.x1 > cell.x1)
            break;
        FrameContentAddImage(list->m_frame, &rect, list->imageList, item.images[i],
                             CTL_LIST_LAYER_ITEMS, nullptr);
    }
}

static void CtlListDrawItem(CCtlList* list, uint32_t row, const CtlListStoredItem& item,
                            const RectF& cell) {
    // A line one unit thick, in the middle of the 3 units that such an item measures. Its icons
    // are not drawn.
    if (!item.Decoded()) {
        RectF line = {cell.x0, cell.y0 + 1, cell.x1, cell.y0 + 2};
        CtlListAddSolid(list->m_frame, line, CTL_LIST_LINE_COLOR, CTL_LIST_LAYER_ITEMS);
        return;
    }
    const uint32_t flags = (item.format & CtlListItem::FORMAT_TEXT_FLAG) ? 0x10u : 0u;
    RectF rect = cell;
    // The same indent as in CtlListMeasureItem; if they differed, text would wrap to another
    // height than was measured.
    rect.x0 += FrameGetFontHeight(list->m_frame) * float(item.images.size());
    // An item with its own colour is drawn directly, so being selected or unselectable doesn't
    // change its text.
    if (item.fieldMask & CtlListItem::FIELD_COLOR) {
        FrameContentAddText(list->m_frame, item.Display(), uint32_t(-1), &rect, flags,
                            FRAME_TEXT_STYLE_DEFAULT, item.fontFlags, item.color, nullptr, nullptr,
                            CTL_LIST_LAYER_ITEMS);
    } else {
        // Other texts go out as a message to the list's own frame, which lets a class pushed on it
        // change the look. Selected wins over unselectable. The header is unselectable, so it
        // takes the disabled message.
        uint32_t msgId = CTL_LIST_MSG_DRAW_TEXT;
        if (int32_t(row) == list->m_selection)
            msgId = CTL_LIST_MSG_DRAW_TEXT_SELECTED;
        else if (item.format & CtlListItem::FORMAT_UNSELECTABLE)
            msgId = CTL_LIST_MSG_DRAW_TEXT_DISABLED;
        FrameContentTextDesc desc = {item.Display(), uint32_t(-1), rect, flags, 0, 0,
                                     nullptr,        nullptr};
        FrameMsgSend(list->m_frame, msgId, &desc, nullptr);
    }
    CtlListDrawIcons(list, item, cell);
}

// The parent builds the cell at the origin; the list moves its models to the cell.
static void CtlListOwnerDraw(CCtlList* list, uint32_t row, uint32_t column, CtlListStoredItem& item,
                             const RectF& cell) {
    // The owner adds to this array, so the models of the previous drawing must go first.
    item.ReleaseModels();
    // The rectangle starts at 0, 0 and has the cell's size; the item's position is passed beside
    // it.
    CtlListNotifyDraw notify = {
        row, column, {0, 0, cell.x1 - cell.x0, cell.y1 - cell.y0}, item.position, &item.models};
    CtlListNotify(list, CTL_LIST_NOTIFY_DRAW_ITEM, reinterpret_cast<uintptr_t>(&notify));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {item.position.x, item.position.y, 0.0f});
    for (HGrModel model : item.models)
        GrModelSetTransform(model, 0);
    // Puts the shared world transform back, so that what is built next isn't shifted by this cell.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    FrameContentAddModels(list->m_frame, item.models.Count(), item.models.Ptr(),
                          CTL_LIST_LAYER_ITEMS);
}

// Counts and places the rows before it fills the layers the frame asks for. Hit tests rely on the
// count made here.
static void CtlListContentUpdate(CCtlList* list, const FrameContentLayersParams* params) {
    const CtlListMetrics metrics = CtlListGetMetrics(list);
    // Layout must have seen this client height already; otherwise the rows would be placed for
    // another size.
    ASSERT_TEXT(std::fabs(params->clientSize.y - list->m_dims.y - metrics.bottomBorder -
                          metrics.topBorder) < 0.001f,
                "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    CtlListCountVisible(list);
    CtlListPlaceRows(list);
    const uint32_t header = CtlListHeader(list);
    // Visits the header and then the data rows in view. With a header, first 3 and visible 4, that
    // is rows 0, 4, 5 and 6.
    auto eachShown = [&](auto&& fn) {
        uint32_t shown = list->visible;
        if (header && shown) {
            fn(0u);
            --shown;
        }
        for (uint32_t i = 0; i < shown; ++i)
            fn(list->first + header + i);
    };
    // Rows out of view hold no content.
    std::vector<bool> shown(list->m_rowArray.size(), false);
    eachShown([&](uint32_t row) { shown[row] = true; });
    for (uint32_t row = 0; row < list->m_rowArray.size(); ++row) {
        if (!shown[row]) {
            for (auto& item : list->m_rowArray[row])
                item->ReleaseModels();
        }
    }
    // layers holds one bit per layer, so a rebuild of the highlight alone leaves the cells as they
    // are.
    if (params->layers & (1u << CTL_LIST_LAYER_ITEMS)) {
        eachShown([&](uint32_t row) {
            const CtlListRow& items = list->m_rowArray[row];
            for (uint32_t column = 0; column < items.size(); ++column) {
                const CtlListStoredItem& item = *items[column];
                // Uses size.y, not hitHeight: the gap belongs to the hit area but nothing is drawn
                // in it.
                RectF cell = {item.position.x, item.position.y,
                              item.position.x + list->m_widths[column] * list->m_dims.x,
                              item.position.y + item.size.y};
                if (list->ownerDraw)
                    CtlListOwnerDraw(list, row, column, *items[column], cell);
                else
                    CtlListDrawItem(list, row, item, cell);
            }
        });
    }
    const int32_t sel = list->m_selection;
    // The selection may be scrolled out of view, and then its stored position is out of date.
    // visible includes the header, so first plus visible is already the end of the data rows.
    if ((params->layers & (1u << CTL_LIST_LAYER_HIGHLIGHT)) && sel >= 0 &&
        uint32_t(sel) >= list->first + header && uint32_t(sel) < list->first + list->visible) {
        const CtlListStoredItem& item = *list->m_rowArray[uint32_t(sel)][0];
        // Runs from the first cell's corner over the content width, so it is one bar for the row
        // and not one per cell.
        RectF rect = {item.position.x, item.position.y, item.position.x + list->m_dims.x,
                      item.position.y + item.size.y};
        FrameContentBuild(list->m_frame, CTL_LIST_BUILD_HIGHLIGHT, 0, &rect,
                          CTL_LIST_LAYER_HIGHLIGHT, nullptr);
    }
}

static void CtlListScrollNotify(CCtlList* list, const FrameNotify* notify) {
    // From the bottom, forward on the bar means towards lower row numbers, so the steps change
    // sign.
    const int32_t g = FrameTestStyles(list->m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
    const int32_t first = int32_t(list->first);
    const int32_t visible = int32_t(list->visible);
    switch (notify->notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            CtlListScrollTo(list, first + g);
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            CtlListScrollTo(list, first - g);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            // One row of overlap: without a header, first 0 and visible 5 go to 4, so the last row
            // shown becomes the first.
            CtlListScrollTo(list, first + g * (visible - 1));
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            CtlListScrollTo(list, first - g * (visible + 1));
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            // Turns the bar's position back into a row, the reverse of CtlListSetBarPos: with 20
            // rows, 5 visible and the bar at 12, first becomes 3.
            if (g < 0)
                CtlListScrollTo(list,
                                int32_t(list->m_rowArray.size()) - visible - int32_t(notify->p1));
            else
                CtlListScrollTo(list, int32_t(notify->p1));
            break;
        default:
            break;
    }
}

// Input

static void CtlListKey(CCtlList* list, uint32_t token) {
    const int32_t count = int32_t(list->m_rowArray.size());
    int32_t sel = list->m_selection;
    if (token == KEY_DOWN || token == KEY_RIGHT) {
        // With nothing selected sel is -1 and the search starts at row 0. Rows that can't be
        // selected are passed over, the header among them.
        for (int32_t row = sel + 1; row < count; ++row) {
            if (CtlListRowSelectable(list, uint32_t(row))) {
                sel = row;
                break;
            }
        }
    } else if (token == KEY_UP || token == KEY_LEFT) {
        // With nothing selected the search starts at the last row. Neither direction wraps round:
        // at the end of the list sel stays as it is.
        for (int32_t row = (sel < 0 ? count : sel) - 1; row >= 0; --row) {
            if (CtlListRowSelectable(list, uint32_t(row))) {
                sel = row;
                break;
            }
        }
    }
    CtlListSelect(list, sel, true);
}

static Vector2 CtlListToParent(const CCtlList* list, Vector2 point) {
    return FrameConvertPoint(list->m_frame, &point, FrameGetParent(list->m_frame));
}

static void CtlListMouseDown(CCtlList* list, const FrameMouseMsg* msg) {
    Vector2 point = {msg->x, msg->y};
    CtlListCell cell = CtlListHitTest(list, point);
    // A press on the header or another unselectable row does nothing, so the current selection
    // stays.
    if (cell.row < 0 || !CtlListRowSelectable(list, uint32_t(cell.row)))
        return;
    CtlListSelect(list, cell.row, true);
    // A double click replaces the press notice; the owner gets one or the other. The row was
    // already selected and reported above.
    if (msg->button == 0 && msg->doubleClick) {
        CtlListNotifyPoint notify = {cell.row, cell.column, CtlListToParent(list, point)};
        CtlListNotify(list, CTL_LIST_NOTIFY_DOUBLE_CLICK, reinterpret_cast<uintptr_t>(&notify));
    } else if (msg->buttonState == FRAME_MOUSE_LEFT) {
        const CtlListStoredItem& item = *list->m_rowArray[cell.row][cell.column];
        // The owner gets the point twice, in its own coordinates and relative to the cell's
        // bottom-left corner, together with the cell's size.
        CtlListNotifyPress notify = {cell.row,
                                     cell.column,
                                     item.value,
                                     CtlListToParent(list, point),
                                     {point.x - item.position.x, point.y - item.position.y},
                                     {list->m_widths[cell.column] * list->m_dims.x, item.hitHeight},
                                     msg->buttonState,
                                     msg->modifiers};
        CtlListNotify(list, CTL_LIST_NOTIFY_PRESS, reinterpret_cast<uintptr_t>(&notify));
    }
}

// Sends a leave for the old cell and an enter for the new one. Moving within a cell sends nothing,
// and a cell with row -1 gets no notice.
static void CtlListHoverTo(CCtlList* list, CtlListCell cell, Vector2 point) {
    if (cell.row == list->hover.row && cell.column == list->hover.column)
        return;
    auto send = [&](uint32_t notifyId, CtlListCell c) {
        // The remembered row is checked against the present rows before its item is read.
        if (c.row < 0 || !IsItem(list, uint32_t(c.row)))
            return;
        const CtlListStoredItem& item = *list->m_rowArray[c.row][c.column];
        CtlListNotifyHover notify = {c.row,
                                     c.column,
                                     item.value,
                                     CtlListToParent(list, point),
                                     {point.x - item.position.x, point.y - item.position.y}};
        CtlListNotify(list, notifyId, reinterpret_cast<uintptr_t>(&notify));
    };
    // hover is updated before the notices go out, so a further move during a handler compares with
    // the new cell.
    CtlListCell old = list->hover;
    list->hover = cell;
    send(CTL_LIST_NOTIFY_LEAVE, old);
    send(CTL_LIST_NOTIFY_ENTER, cell);
}

static void CtlListDrag(CCtlList* list, uint32_t notifyId, const FrameDragMsg* msg) {
    Vector2 point = {msg->x, msg->y};
    CtlListCell cell = CtlListHitTest(list, point);
    // Outside the rows the owner still gets the notice, with row -1 and a value of 0.
    CtlListNotifyDrag notify = {cell.row, 0, CtlListToParent(list, point), {0, 0}, msg};
    if (cell.row >= 0) {
        // The row stands for its first cell here: value and item point come from column 0
        // whichever column the pointer is over.
        const CtlListStoredItem& item = *list->m_rowArray[cell.row][0];
        notify.value = item.value;
        notify.itemPoint = {point.x - item.position.x, point.y - item.position.y};
    }
    CtlListNotify(list, notifyId, reinterpret_cast<uintptr_t>(&notify));
}

// Serves both activation and the context request; the message chooses the notice. A row of -1
// means the selection, and without one nothing is sent.
static void CtlListActivateRow(CCtlList* list, uint32_t notifyId, const CtlListActivate* msg) {
    ASSERT_TEXT(msg, "ptr");
    int32_t row = msg->row == -1 ? list->m_selection : msg->row;
    if (row < 0 || !IsItem(list, uint32_t(row)))
        return;
    CtlListNotifyActivate notify = {row, msg->zero, CtlListToParent(list, {msg->x, msg->y})};
    CtlListNotify(list, notifyId, reinterpret_cast<uintptr_t>(&notify));
}

void CCtlList::Create(const FrameMsgHdr* hdr, void* createParam) {
    CtlListCreateState(hdr, this, static_cast<const CtlListCreate*>(createParam));
}

void CCtlList::Destroy() {
    if (imageList)
        HandleRelease(imageList);
    // The rows go through CtlListDeleteRow, the header too, so the owner gets its delete notices
    // and can free its data.
    while (!m_rowArray.empty())
        CtlListDeleteRow(this, uint32_t(m_rowArray.size()) - 1);
}

// Carries out the list's own messages. Results go to out or into the payload struct; the return
// value is 0 in every case.
static uint32_t CtlListCtlMsg(CCtlList* list, uint32_t msgId, void* payload, void* out) {
    switch (msgId) {
        case CTL_LIST_MSG_INSERT:
            CtlListInsert(list, static_cast<const CtlListItem*>(payload));
            break;
        case CTL_LIST_MSG_CLEAR:
            CtlListClear(list);
            break;
        case CTL_LIST_MSG_REMOVE:
            // The index travels as the payload's value, not as a struct behind a pointer.
            CtlListRemove(list, int32_t(FrameMsgValue(payload)));
            break;
        case CTL_LIST_MSG_REMEASURE: {
            const auto* cell = static_cast<const CtlListCell*>(payload);
            ASSERT_TEXT(cell, "ptr");
            for (uint32_t row = 0; row < list->m_rowArray.size(); ++row) {
                // -1 stands for every row, and in the column field for every column, so {-1, -1}
                // drops the sizes of the whole list.
                if (cell->row != -1 && int32_t(row) != cell->row)
                    continue;
                for (uint32_t c = 0; c < list->m_rowArray[row].size(); ++c) {
                    if (cell->column == -1 || int32_t(c) == cell->column)
                        list->m_rowArray[row][c]->state &= ~CTL_LIST_ITEM_MEASURED;
                }
            }
            FrameContentInvalidate(list->m_frame);
            break;
        }
        case CTL_LIST_MSG_FIND:
            CtlListFind(list, static_cast<CtlListItem*>(payload));
            break;
        case CTL_LIST_MSG_HIT_TEST: {
            auto* hit = static_cast<CtlListHit*>(payload);
            ASSERT_TEXT(hit, "ptr");
            CtlListCell cell = CtlListHitTest(list, {hit->x, hit->y});
            hit->row = cell.row;
            hit->column = cell.column;
            break;
        }
        case CTL_LIST_MSG_GET_ITEM:
            CtlListFetch(list, static_cast<CtlListItem*>(payload));
            break;
        case CTL_LIST_MSG_GET_COUNT:
            // The count includes the header row.
            if (out)
                *static_cast<uint32_t*>(out) = uint32_t(list->m_rowArray.size());
            break;
        case CTL_LIST_MSG_GET_FIRST:
            if (out)
                *static_cast<uint32_t*>(out) = list->first;
            break;
        case CTL_LIST_MSG_GET_SELECTION:
            if (out)
                *static_cast<int32_t*>(out) = list->m_selection;
            break;
        case CTL_LIST_MSG_ACTIVATE:
            CtlListActivateRow(list, CTL_LIST_NOTIFY_ACTIVATE,
                               static_cast<const CtlListActivate*>(payload));
            break;
        case CTL_LIST_MSG_MOVE:
            ASSERT_TEXT(payload, "ptr");
            CtlListMoveRow(list, *static_cast<const CtlListMove*>(payload));
            break;
        case CTL_LIST_MSG_CONTEXT:
            CtlListActivateRow(list, CTL_LIST_NOTIFY_CONTEXT,
                               static_cast<const CtlListActivate*>(payload));
            break;
        case CTL_LIST_MSG_SET_IMAGE_LIST: {
            HFrameImageList imageList = static_cast<HFrameImageList>(payload);
            if (list->imageList)
                HandleRelease(list->imageList);
            // The list holds a duplicate of its own, so the caller keeps its handle and releases
            // it itself. Null removes the images.
            list->imageList = imageList ? HandleDuplicate(imageList) : nullptr;
            FrameContentInvalidate(list->m_frame);
            break;
        }
        case CTL_LIST_MSG_SET_ITEM:
            CtlListChange(list, static_cast<const CtlListItem*>(payload));
            break;
        case CTL_LIST_MSG_SCROLL_TO: {
            uint32_t index = FrameMsgValue(payload);
            ASSERT_TEXT(index < list->m_rowArray.size(), "index < m_rowArray.Count()");
            CtlListScrollTo(list, int32_t(index));
            break;
        }
        case CTL_LIST_MSG_SCROLL_CLASS:
            if (FrameId bar = CtlListBar(list))
                FramePushClass(bar, reinterpret_cast<FFrameProc>(payload), 0);
            break;
        case CTL_LIST_MSG_SELECT: {
            uint32_t index = FrameMsgValue(payload);
            ASSERT_TEXT(index == uint32_t(-1) || index < list->m_rowArray.size(),
                        "index == (unsigned)-1 || index < m_rowArray.Count()");
            // The selection is made without a notice, since the request came from outside and not
            // from the user's input.
            CtlListSelect(list, int32_t(index), false);
            break;
        }
        default:
            break;
    }
    return 0;
}

uint32_t CtlListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The shared class handling goes first; when it gives an answer, nothing below runs.
    if (const auto answer = CtlClassProc<CCtlList>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATED: {
            CCtlList* list = CtlListGet(hdr);
            CtlListMetrics metrics = CtlListGetMetrics(list);
            // The class goes onto the scroll bar, which therefore must exist by now;
            // CtlListCreateState makes it.
            if (metrics.scrollProc)
                FramePushClass(CtlListBar(list), metrics.scrollProc, 0);
            break;
        }
        case FRAME_MSG_CONTENT_REBUILD:
            CtlListContentUpdate(CtlListGet(hdr),
                                 static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            // The answer to the request made in CtlListContentUpdate. Other kinds go on to the
            // base.
            if (params->kind == CTL_LIST_BUILD_HIGHLIGHT) {
                CtlListAddSolid(hdr->frameId, params->rect, CTL_LIST_HIGHLIGHT_COLOR,
                                params->layer);
                return 0;
            }
            break;
        }
        case FRAME_MSG_KEY_DOWN:
            CtlListKey(CtlListGet(hdr), static_cast<const FrameMsgKey*>(payload)->token);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            CtlListMouseDown(CtlListGet(hdr), static_cast<const FrameMouseMsg*>(payload));
            break;
        case FRAME_MSG_MOUSE_OVER:
            // A value of 0 ends the hover, so the last cell gets its leave notice.
            if (!FrameMsgValue(payload))
                CtlListHoverTo(CtlListGet(hdr), {-1, -1}, {0, 0});
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* msg = static_cast<const FrameMouseMsg*>(payload);
            CCtlList* list = CtlListGet(hdr);
            // While a button is held the hover stays where it was, and no enter or leave is sent
            // during a drag.
            if (!msg->buttonState)
                CtlListHoverTo(list, CtlListHitTest(list, {msg->x, msg->y}), {msg->x, msg->y});
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* msg = static_cast<const FrameMouseMsg*>(payload);
            CCtlList* list = CtlListGet(hdr);
            // The release acts on the selected row, not on the cell under the pointer. Button 0
            // activates and button 2 asks for the context; the message comes back to the list
            // through CtlListCtlMsg.
            if (list->m_selection >= 0 && (msg->button == 0 || msg->button == 2)) {
                CtlListActivate activate = {list->m_selection, 0, msg->x, msg->y};
                FrameMsgSend(hdr->frameId,
                             msg->button == 0 ? CTL_LIST_MSG_ACTIVATE : CTL_LIST_MSG_CONTEXT,
                             &activate, nullptr);
            }
            break;
        }
        case FRAME_MSG_MOUSE_WHEEL: {
            CCtlList* list = CtlListGet(hdr);
            const int32_t g = FrameTestStyles(hdr->frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
            // For the wheel, the button field carries the turn. Its size doesn't matter: each
            // message scrolls by one row, forward for values below 1 and back otherwise, reversed
            // with the bottom origin.
            int32_t delta = int32_t(static_cast<const FrameMouseMsg*>(payload)->button);
            CtlListScrollTo(list, int32_t(list->first) + (delta < 1 ? g : -g));
            break;
        }
        case FRAME_MSG_DRAG_END:
        case FRAME_MSG_DRAG_MOVE:
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_OVER: {
            const uint32_t notifyId = hdr->msgId == FRAME_MSG_DRAG_END ? CTL_LIST_NOTIFY_DRAG_END
                                      : hdr->msgId == FRAME_MSG_DRAG_MOVE
                                          ? CTL_LIST_NOTIFY_DRAG_MOVE
                                      : hdr->msgId == FRAME_MSG_DROP ? CTL_LIST_NOTIFY_DROP
                                                                     : CTL_LIST_NOTIFY_DRAG_OVER;
            CtlListDrag(CtlListGet(hdr), notifyId, static_cast<const FrameDragMsg*>(payload));
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Lets through the notices of child 0, the scroll bar, that lie in the controls' own
            // range of ids.
            if (notify->childCode == 0 && notify->notifyId >= FRAME_NOTIFY_EX)
                CtlListScrollNotify(CtlListGet(hdr), notify);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            *query->size = CtlListIdealSize(CtlListGet(hdr), query->availW, query->availH);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            CtlListLayout(CtlListGet(hdr), static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_TEXT_STYLE: {
            CCtlList* list = CtlListGet(hdr);
            // Sizes depend on the text style, so cached heights, layout, drawing and the ideal
            // size all have to be renewed.
            CtlListUnmeasureAll(list);
            FrameInvalidateLayout(hdr->frameId);
            FrameContentInvalidate(hdr->frameId);
            FrameInvalidateSize(hdr->frameId);
            break;
        }
        case FRAME_MSG_TEXT_DECODED:
            CtlListDecoded(CtlListGet(hdr), static_cast<const FrameMsgTextDecoded*>(payload));
            break;
        case FRAME_MSG_FONT_SET:
            CtlListFontSet(CtlListGet(hdr));
            break;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
            // The default look for the three text messages. CtlListDrawItem sends them, and
            // returning 1 here keeps them from the base.
            FrameContentAddTextDesc(hdr->frameId,
                                    static_cast<const FrameContentTextDesc*>(payload));
            return 1;
        default:
            // The upper bound is the last id the list handles; a new message with a higher id
            // would not get through until this test is widened.
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= CTL_LIST_MSG_SELECT)
                CtlListCtlMsg(CtlListGet(hdr), hdr->msgId, payload, out);
            break;
    }
    // Cases that end with break reach the base as well, after the list has done its part.
    return FrameMsgCallBase(hdr, payload, out);
}
