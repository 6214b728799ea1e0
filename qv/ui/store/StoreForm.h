// qv/ui/store/StoreForm.h: what the store's forms share (the checkout's card and address forms,
// the billing account pages): their rows of labels and fields, the edit fields and drop lists read
// and set by child code, and the country and state lists of the address fields. Main event context
// thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/frame/Frame.h"
#include "qv/ui/controls/UiCtlInstance.h"

constexpr uint32_t STORE_NO_CHILD = 0xFFFFFFFFu;

// A row of a form: a label at the left (STORE_NO_CHILD: none) and up to three fields beside it,
// sharing what the label column leaves; a row without a label spans the form. Hidden children
// take no room, nor does a row with nothing shown.
struct CStoreFormRow {
    uint32_t label;
    uint32_t fields[3];
};
constexpr CStoreFormRow StoreFormLine(uint32_t first, uint32_t second = STORE_NO_CHILD) {
    return {STORE_NO_CHILD, {first, second, STORE_NO_CHILD}};
}
constexpr CStoreFormRow StoreFormLabelled(uint32_t label, uint32_t first,
                                          uint32_t second = STORE_NO_CHILD) {
    return {label, {first, second, STORE_NO_CHILD}};
}
// Lays the rows out from the top of a w-wide client area of height h (y runs upwards from its
// bottom) when place is set, the labels in a column as wide as the widest shown one; returns the
// height they take.
float StoreFormArrange(FrameId self, const CStoreFormRow* rows, size_t count, float w, float h,
                       bool place);

// A form: its rows laid out in its client area, its ideal height theirs.
class CStoreForm : public UiCtlInstance {
public:
    CStoreForm(const CStoreFormRow* rows, size_t count) : m_rows(rows), m_count(count) {}
    void OnResize(FrameMsgLayout* layout) override;
    void OnGetContentSize(const FrameMsgIdealSize* query) override;

private:
    const CStoreFormRow* m_rows;
    size_t m_count;
};

// An edit field (StoreCreateField) and a label (UiCtlTextProc) by their descriptions.
struct CStoreFieldDesc {
    uint32_t child, styles, chars, text;
};
struct CStoreLabelDesc {
    uint32_t child, styles, text;
    bool heading;   // in the headings' text style
};
void StoreCreateFields(FrameId self, const CStoreFieldDesc* fields, size_t count);
void StoreCreateLabels(FrameId self, const CStoreLabelDesc* labels, size_t count);

// The text of a child edit field, cut to chars characters with the terminator.
void StoreReadField(FrameId self, uint32_t child, char16_t* out, uint32_t chars);
bool StoreFieldEmpty(FrameId self, uint32_t child);
uint32_t StoreFieldLength(FrameId self, uint32_t child);
void StoreShowChildren(FrameId self, std::initializer_list<uint32_t> children, bool show);

// The forms' drop lists, shown or hidden.
constexpr uint32_t STORE_STYLE_LIST = 0x1300;
constexpr uint32_t STORE_STYLE_LIST_HIDDEN = 0x1301;

// Drop lists: an item selected without a notification (ignored past the last item), the
// selection's item data (STORE_NO_CHILD without a selection).
void StoreSelect(FrameId list, uint32_t item);
// An item showing the number, with the number as its data.
void StoreAddNumberItem(FrameId list, uint32_t value);
uint32_t StoreSelectedData(FrameId list);

// The year of the local calendar.
uint32_t StoreThisYear();

// Country and state codes: none chosen, "other" (a typed name), the US (which has states).
constexpr const char16_t* STORE_CODE_NONE = u"__";
constexpr const char16_t* STORE_CODE_OTHER = u"Ot";
constexpr const char16_t* STORE_CODE_US = u"US";
bool StoreCodeIs(const char16_t* code, const char16_t* wanted);
// The code of a country list item's data: the countries' table index, or the "choose a country"
// item's.
const char16_t* StoreCountryCode(uint32_t data);
// The country list: with withNone the "choose a country" item first; sorted by StoreAddressAfter.
void StoreFillCountries(FrameId list, bool withNone);
// The US states, sorted alike.
void StoreFillStates(FrameId list);
// The codes of the chosen country and state: the state "Ot" outside the US; empty without a choice.
void StoreReadPlace(FrameId countryList, FrameId stateList, char16_t countryCode[4],
                    char16_t stateCode[4]);
// Selects the item whose code (by codeOf of its data) is code; item 1 when none is.
void StoreSelectCode(FrameId list, const char16_t* code, const char16_t* (*codeOf)(uint32_t));
