// The store's forms: rows of labels and fields, their fields and lists by child code, and the
// address fields' country and state lists.
#include "qv/ui/store/StoreForm.h"

#include <algorithm>
#include <iterator>

#include "base/os/win32/OsTime.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"

namespace {

// Lays out and fills the store's forms. One layout routine both measures and places rows of labels
// and fields, so a form's ideal height and its final layout come from the same arithmetic. Fields
// are reached through their parent frame and child code, and drop list items carry table indexes
// as their data, which the code lookups turn into country or state codes. Filling a list sets its
// sort callback before adding items, and both callbacks end in one shared ordering rule. Reading
// an address goes the other way, from selection to data to code.
constexpr uint32_t FORM_HEADING_TEXT_STYLE = 7;
constexpr uint32_t FORM_TEXT_CHOOSE_COUNTRY = 79;
constexpr uint32_t FORM_COUNTRY_NONE = 0xFFFF;   // the data of the "choose a country" item

uint32_t StoreCountryAfter(const char16_t* textA, uint32_t dataA, const char16_t* textB,
                           uint32_t dataB) {
    return StoreAddressAfter(StoreCountryCode(dataA), textA, StoreCountryCode(dataB), textB);
}

uint32_t StoreStateAfter(const char16_t* textA, uint32_t dataA, const char16_t* textB,
                         uint32_t dataB) {
    return StoreAddressAfter(ConstStateGetCode(dataA), textA, ConstStateGetCode(dataB), textB);
}

// Both fill functions call this before adding items, so no item from an earlier fill remains and
// the order is known before the first new one arrives.
void StoreClearSorted(FrameId list, FCtlDropListSort sort) {
    FrameMsgSend(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<void*>(sort), nullptr);
}

}   // namespace

float StoreFormArrange(FrameId self, const CStoreFormRow* rows, size_t count, float w, float h,
                       bool place) {
    const float gap = FrameGetFontHeight(self) / 4;
    // STORE_NO_CHILD is tested first, so the placeholder is never looked up as a child.
    auto shown = [&](uint32_t child) {
        return child != STORE_NO_CHILD && FrameIsShown(FrameGetChild(self, child));
    };
    // The widest label must be known before any row is measured, because it fixes where the fields
    // of every labelled row begin.
    float labelWidth = 0;
    for (size_t r = 0; r < count; ++r)
        if (shown(rows[r].label))
            labelWidth = std::max(labelWidth,
                                  FrameGetIdealSizeUnbounded(FrameGetChild(self, rows[r].label)).x);
    float used = 0;
    for (size_t r = 0; r < count; ++r) {
        const CStoreFormRow& row = rows[r];
        uint32_t fields = 0;
        for (uint32_t field : row.fields)
            fields += shown(field) ? 1 : 0;
        if (!fields && !shown(row.label))
            continue;
        // The indent depends on the row having a label code, not on that label being shown, so
        // hiding a label leaves its fields aligned with the other rows.
        const float x0 = row.label == STORE_NO_CHILD ? 0 : labelWidth + gap;
        // With w 300, labelWidth 80, gap 4 and two shown fields, x0 is 84 and each is (300 - 84 -
        // 4) / 2 = 106. The zero-field case is split off because fields - 1 would wrap and the
        // division would be by zero; a form too narrow for its gaps gives width 0, not a negative
        // one.
        const float each =
            fields ? std::max(0.0f, (w - x0 - gap * float(fields - 1)) / float(fields)) : 0;
        const Vector2 bounds = {each, h};
        float height = 0;
        for (uint32_t field : row.fields)
            if (shown(field))
                height = std::max(height, FrameGetIdealSize(FrameGetChild(self, field), &bounds).y);
        if (shown(row.label))
            height = std::max(height, FrameGetIdealSizeUnbounded(FrameGetChild(self, row.label)).y);
        // The gap goes between rows only, so nothing is added before the first row that has a
        // height.
        used += (used > 0 ? gap : 0) + height;
        if (!place)
            continue;
        // used already includes this row, so y is its bottom edge. With h 100, gap 4 and rows 20
        // and 30 high, the first lies at y 80 and the second at 100 - 54 = 46, its top 4 below the
        // first.
        const float y = h - used;
        if (shown(row.label)) {
            const Vector2 pos = {0, y}, size = {labelWidth, height};
            FrameSetRect(FrameGetChild(self, row.label), &pos, &size);
        }
        float x = x0;
        for (uint32_t field : row.fields) {
            if (!shown(field))
                continue;
            const Vector2 pos = {x, y}, size = {each, height};
            FrameSetRect(FrameGetChild(self, field), &pos, &size);
            x += each + gap;
        }
    }
    return used;
}

void CStoreForm::OnResize(FrameMsgLayout* layout) {
    StoreFormArrange(ThisFrame(), m_rows, m_count, layout->clientW, layout->clientH, true);
}

// Takes the whole width on offer and measures without moving any child.
void CStoreForm::OnGetContentSize(const FrameMsgIdealSize* query) {
    *query->size = {query->availW,
                    StoreFormArrange(ThisFrame(), m_rows, m_count, query->availW, 0, false)};
}

void StoreCreateFields(FrameId self, const CStoreFieldDesc* fields, size_t count) {
    for (size_t i = 0; i < count; ++i)
        StoreCreateField(self, fields[i].child, fields[i].styles, fields[i].chars,
                         TextEncode(fields[i].text));
}

void StoreCreateLabels(FrameId self, const CStoreLabelDesc* labels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const CStoreLabelDesc& desc = labels[i];
        const FrameId label = FrameCreate(self, desc.styles, desc.child, UiCtlTextProc,
                                          const_cast<char16_t*>(TextEncode(desc.text)), nullptr);
        if (desc.heading)
            FrameSetTextStyle(label, FORM_HEADING_TEXT_STYLE);
    }
}

// out needs room for at least one character: it is ended first, so it holds an empty string if the
// edit writes nothing.
void StoreReadField(FrameId self, uint32_t child, char16_t* out, uint32_t chars) {
    out[0] = 0;
    CtlEditGetText(FrameGetChild(self, child), out, chars);
}

bool StoreFieldEmpty(FrameId self, uint32_t child) {
    // One character and the terminator are enough to tell empty from filled.
    char16_t first[2];
    StoreReadField(self, child, first, 2);
    return first[0] == 0;
}

uint32_t StoreFieldLength(FrameId self, uint32_t child) {
    uint32_t length = 0;
    CtlMsgSendOut(FrameGetChild(self, child), CTL_EDIT_MSG_GET_LENGTH, &length);
    return length;
}

void StoreShowChildren(FrameId self, std::initializer_list<uint32_t> children, bool show) {
    for (uint32_t child : children)
        FrameShow(FrameGetChild(self, child), show);
}

void StoreSelect(FrameId list, uint32_t item) {
    if (item < CtlDropListGetCount(list))
        FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(item), nullptr);
}

void StoreAddNumberItem(FrameId list, uint32_t value) {
    // The largest 32-bit value, 4294967295, has 10 digits, so 12 characters hold it with its
    // terminator.
    char16_t digits[12];
    StrPrintf(digits, 12, u"%u", unsigned(value));
    CtlDropListAddItem(list, TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, digits, 0),
                       value);
}

uint32_t StoreSelectedData(FrameId list) {
    const int32_t selection = CtlDropListGetSelection(list);
    return selection < 0 ? STORE_NO_CHILD : CtlDropListGetItemData(list, uint32_t(selection));
}

uint32_t StoreThisYear() {
    OsTimeDesc now = {};
    OsTimeGetLocalDesc(ExeTimeGetFileTime(), &now);
    return now.year;
}

// A null code matches nothing, so callers can pass a failed lookup's result straight in.
bool StoreCodeIs(const char16_t* code, const char16_t* wanted) {
    return code && StrCmp(code, wanted) == 0;
}

// The "choose a country" data is no table index and has to be caught before the table is asked.
const char16_t* StoreCountryCode(uint32_t data) {
    return data == FORM_COUNTRY_NONE ? STORE_CODE_NONE : ConstCountryGetCode(data);
}

void StoreFillCountries(FrameId list, bool withNone) {
    StoreClearSorted(list, StoreCountryAfter);
    if (withNone)
        CtlDropListAddItem(list, TextEncode(FORM_TEXT_CHOOSE_COUNTRY), FORM_COUNTRY_NONE);
    // The first index without a code ends the table. The index is kept as item data because
    // sorting makes an item's position differ from it.
    for (uint32_t i = 0; ConstCountryGetCode(i); ++i)
        CtlDropListAddItem(list, TextEncode(ConstCountryGetNameText(i)), i);
}

void StoreFillStates(FrameId list) {
    StoreClearSorted(list, StoreStateAfter);
    for (uint32_t i = 0; ConstStateGetCode(i); ++i)
        CtlDropListAddItem(list, TextEncode(ConstStateGetNameText(i)), i);
}

// Having no selection differs from having "choose a country" selected: the first gives an empty
// country code, the second "__". The state list is read only for the US; in all other cases, even
// without a country, the state is "Ot".
void StoreReadPlace(FrameId countryList, FrameId stateList, char16_t countryCode[4],
                    char16_t stateCode[4]) {
    const uint32_t country = StoreSelectedData(countryList);
    const char16_t* countryText = country == STORE_NO_CHILD ? nullptr : StoreCountryCode(country);
    StrCopy(countryCode, countryText ? countryText : u"", 4);
    const char16_t* stateText = STORE_CODE_OTHER;
    if (StoreCodeIs(countryText, STORE_CODE_US)) {
        const uint32_t state = StoreSelectedData(stateList);
        stateText = state == STORE_NO_CHILD ? nullptr : ConstStateGetCode(state);
    }
    StrCopy(stateCode, stateText ? stateText : u"", 4);
}

void StoreSelectCode(FrameId list, const char16_t* code, const char16_t* (*codeOf)(uint32_t)) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (StoreCodeIs(codeOf(CtlDropListGetItemData(list, i)), code)) {
            StoreSelect(list, i);
            return;
        }
    }
    // The fallback counts positions in the sorted list; where "choose a country" is item 0, this
    // is the first country after it. A list of fewer than two items keeps its selection.
    StoreSelect(list, 1);
}

// Nonzero when A belongs after B. Listed codes come first, in the table's order: US (7) against FR
// (2) gives 1, so the US follows France. Unlisted codes share rank 8, come after all listed ones
// and are ordered by name, ignoring case. Countries and states both use this table, so changing it
// reorders both lists.
uint32_t StoreAddressAfter(const char16_t* codeA, const char16_t* nameA, const char16_t* codeB,
                           const char16_t* nameB) {
    static const char16_t* const s_first[] = {u"__", u"CA", u"FR", u"DE",
                                              u"IT", u"ES", u"GB", u"US"};
    auto rank = [](const char16_t* code) {
        size_t r = 0;
        while (r < std::size(s_first) && !StoreCodeIs(code, s_first[r]))
            ++r;
        return r;
    };
    const size_t a = rank(codeA), b = rank(codeB);
    if (a != b)
        return a > b;
    // Equal ranks within the table mean the same code, so neither goes after the other.
    if (a < std::size(s_first))
        return 0;
    return StrCmpI(nameA ? nameA : u"", nameB ? nameB : u"") > 0;
}
