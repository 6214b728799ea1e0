// The district selector and its selection dialog.
//
// Wait types of the selector (bit n of m_wait); the list is enabled only while none is set:
//   0 counts: set by BeforeDrop when the counts are missing or stale, ended by their arrival
//     (OnCountsArrived);
//   1 travel: set by SendTravel, ended by the travel answers (OnTravelAnswer);
//   2 dialog: set by OpenDialog, ended by the dialog's OK or Cancel (OnDialogNotify);
//   3 confirmation: set by Choose in the in-game mode, ended by the box's buttons (OnConfirm).
#include "qv/ui/controls/UiCtlDistrict.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/text/Text.h"
#include "net/services/Territory.h"
#include "qv/const/Const.h"
#include "qv/lang/LangApi.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/UiScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Lets the player pick a district from a drop-down list, with a three-list dialog for choices the
// list leaves out, and passes the choice to the parent or sends it as a travel request. The
// procedures at the end route messages to the two classes. SetCurrent gives the selector its
// district, Rebuild fills the list with items that pack a district into 32 bits, and Choose
// unpacks the picked item for Report or OpenDialog. The dialog answers the selector through
// notifications. Both classes take district numbers from the shared counts and request them before
// a drop when they are not fresh.
constexpr uint32_t DISTRICT_REGIONS = 6;
constexpr uint32_t REGION_INTERNATIONAL = 5;
constexpr uint32_t COUNT_LANGUAGES = 11;   // languages the district counts cover
constexpr uint32_t MAP_KIND_INTERNATIONAL_ONLY = 19;
constexpr uint32_t PREF_VALUE_LAST_LANGUAGE = 5;
constexpr uint32_t PREF_VALUE_LAST_TERRITORY = 6;
constexpr float DROP_HEIGHT = 150;

// Entry kinds of the selector's list (bits 12 to 15 of an item's data).
enum : uint32_t {
    ENTRY_DISTRICT = 0,   // the server chooses the number
    ENTRY_DISTRICT_DIALOG = 1,
    ENTRY_CHOOSE_OTHER = 2,
    ENTRY_INSTANCE = 3,
};
// Follows the item layout of EntryData, so EntryKind yields 2, ENTRY_CHOOSE_OTHER. Choose does not
// read the territory and language bits of this kind.
constexpr uint32_t ENTRY_CHOOSE_OTHER_DATA = 0x07122000;

enum : uint32_t {
    WAIT_COUNTS = 0,
    WAIT_TRAVEL = 1,
    WAIT_DIALOG = 2,
    WAIT_CONFIRM = 3,
    WAIT_TYPES = 4,
};

enum : uint32_t {
    CHILD_LIST = 0,
    CHILD_SELECTION_DIALOG = 1,
    CHILD_CONFIRM = 2,
};

// The three list codes must stay consecutive from DIALOG_INSTANCES on: the dialog's
// OnGetContentSize reaches the lists as DIALOG_INSTANCES + i.
enum : uint32_t {
    DIALOG_OK = 0,
    DIALOG_CANCEL = 1,
    DIALOG_INSTANCES = 2,
    DIALOG_LANGUAGES = 3,
    DIALOG_REGIONS = 4,
};

enum : uint32_t {
    TEXT_LIST_ENTRY = 68159,
    TEXT_ANY_INSTANCE = 68155,
    TEXT_INSTANCE = 68157,
    TEXT_DISTRICT_NAME = 68160,
    TEXT_REGION_0 = 68161,
    TEXT_REGION_1_TO_3 = 68162,
    TEXT_REGION_4 = 68163,
    TEXT_REGION_INTERNATIONAL = 68164,
    TEXT_CHOOSE_OTHER = 68165,
    TEXT_INTERNATIONAL_LANGUAGE = 3,
    TEXT_CONFIRM = 1144,
    TEXT_YES = 25,
    TEXT_NO = 26,
    TEXT_OK = 35,
    TEXT_TRAVEL = 687,
    TEXT_CANCEL = 24,
};

// Stands for "nothing set yet". Its mission equals MISSIONS, one past the valid range, and that is
// the field the selector tests before it uses a district.
constexpr UiDistrict NO_DISTRICT = {MISSIONS, UI_DISTRICT_TERRITORIES, UI_DISTRICT_LANGUAGE_NONE,
                                    UI_DISTRICT_INSTANCE_NONE};

// The territories in the order the selector offers them.
constexpr int32_t s_walkOrder[] = {0, 2, 1, 4, 3, 6, 5, UI_DISTRICT_INTERNATIONAL};
// The dialog's regions in their order.
constexpr uint32_t s_regionOrder[] = {0, 4, 3, 1, 2, 5};

uint32_t MissionKind(uint32_t mission) {
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    return row ? row->type : 0;
}

uint32_t TextLanguage() {
    const int32_t language = UiGetScreens().UiLanguageGetEffective(0);
    return language < 0 ? 0 : uint32_t(language);
}

// Territories 1, 3, 4, 5 and 6 have one fixed language each: 1, 6, 8, 7 and 7. For the others, 0
// and 2 among them, the function returns false and leaves *language untouched, which ShownLanguage
// relies on to return its argument unchanged.
bool ForcedLanguage(int32_t territory, uint32_t* language) {
    static constexpr uint32_t s_forced[] = {0, 1, 0, 6, 8, 7, 7};
    if (territory < 1 || territory > 6 || territory == 2)
        return false;
    *language = s_forced[territory];
    return true;
}

uint32_t ShownLanguage(int32_t territory, uint32_t language) {
    ForcedLanguage(territory, &language);
    return language;
}

// Territory goes to bits 24 to 31, language to 16 to 23, kind to 12 to 15 and instance to 0 to 11,
// so an instance keeps its value up to 4095. Territory 2, language 3, kind 3 and instance 5 give
// 0x02033005. FindData compares these words whole, so two districts are the same entry exactly
// when all four packed parts agree.
uint32_t EntryData(int32_t territory, uint32_t language, uint32_t kind, uint32_t instance) {
    return uint32_t(uint8_t(territory)) << 24 | (language & 0xff) << 16 | kind << 12 |
           (instance & 0xfff);
}

int32_t EntryTerritory(uint32_t data) {
    // The step through int8_t restores the sign, because the international territory is negative
    // and was stored as a single byte. Without it the byte would come back as a number of 128 or
    // more.
    return int32_t(int8_t(uint8_t(data >> 24)));
}

uint32_t EntryLanguage(uint32_t data) {
    return (data >> 16) & 0xff;
}

uint32_t EntryKind(uint32_t data) {
    return (data >> 12) & 0xf;
}

uint32_t EntryInstance(uint32_t data) {
    return data & 0xfff;
}

bool HasCounts(uint32_t mission, int32_t territory) {
    return UiGetScreens().DistrictCountsGetState(mission, territory) != DISTRICT_COUNTS_NONE;
}

// The number of districts listed for a language: the known nonzero count, else 1.
uint32_t DistrictCount(uint32_t mission, int32_t territory, uint32_t language) {
    // Both an uncovered language and unknown counts give 1, so the lists offer at least one
    // numbered district. A known count of 0 is raised to 1 as well, and WithInstanceRule makes up
    // for that when the district is used.
    if (language >= COUNT_LANGUAGES || !HasCounts(mission, territory))
        return 1;
    return std::max(1u, UiGetScreens().DistrictCountsGet(mission, territory, language));
}

// A chosen district whose language has no districts at all leaves the number to the server.
UiDistrict WithInstanceRule(UiDistrict district) {
    // With a known count of 0 the list still shows number 1; picking it yields instance 0 here.
    // While the counts are unknown the chosen number is kept, since nothing shows it to be wrong.
    if (district.language < COUNT_LANGUAGES && HasCounts(district.mission, district.territory) &&
        !UiGetScreens().DistrictCountsGet(district.mission, district.territory, district.language))
        district.instance = 0;
    return district;
}

// The district languages of a territory as the lists show them.
void TerritoryLanguages(int32_t territory, uint32_t* languages, uint32_t* count) {
    // A forced language is written straight into languages[0] and replaces the territory's own
    // list. Otherwise the whole list is copied, so the array must have room for it; the callers
    // pass 16 elements.
    if (ForcedLanguage(territory, languages)) {
        *count = 1;
        return;
    }
    const uint32_t* list = TerritoryGetLanguages(territory, count);
    std::copy(list, list + *count, languages);
}

uint32_t FirstLanguage(int32_t territory) {
    uint32_t languages[16], count = 0;
    TerritoryLanguages(territory, languages, &count);
    return languages[0];
}

bool CanJoin(int32_t territory) {
    // The right to join is judged from the account's territory, not from the one the player is in
    // now.
    return TerritoryCanJoin(int32_t(GcGetScreens().GcGetAccountTerritory()), territory);
}

void SetDropHeight(FrameId list) {
    const float height = DROP_HEIGHT;
    FrameMsgSend(list, CTL_DROPLIST_MSG_SET_DROP_HEIGHT, const_cast<float*>(&height), nullptr);
}

// Returns the first item with this data, or -1. Callers use it to find an entry again after a
// rebuild, when its index may have changed.
int32_t FindData(FrameId list, uint32_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemData(list, i) == data)
            return int32_t(i);
    return -1;
}

void SelectIndex(FrameId list, int32_t index) {
    FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(uintptr_t(uint32_t(index))),
                 nullptr);
}

// The region list's answer for a territory, or DISTRICT_REGIONS.
uint32_t RegionOf(int32_t territory) {
    switch (territory) {
        case 0:
            return 0;
        case 1:
        case 3:
        case 4:
            return 3;
        case 2:
            return 4;
        case 5:
            return 2;
        case 6:
            return 1;
        case UI_DISTRICT_INTERNATIONAL:
            return REGION_INTERNATIONAL;
        default:
            return DISTRICT_REGIONS;
    }
}

uint32_t RegionTextId(uint32_t region) {
    static constexpr uint32_t s_texts[] = {TEXT_REGION_0,      TEXT_REGION_1_TO_3,
                                           TEXT_REGION_1_TO_3, TEXT_REGION_1_TO_3,
                                           TEXT_REGION_4,      TEXT_REGION_INTERNATIONAL};
    ASSERT_TEXT(region < DISTRICT_REGIONS, "DISTRICT_REGIONS != selectedRegion");
    return s_texts[region];
}

// The territories of a region, in increasing order.
void RegionTerritories(uint32_t region, int32_t* territories, uint32_t* count) {
    *count = 0;
    // There are eight candidates in all, so the callers' arrays of 8 cannot overflow whatever the
    // region is.
    for (int32_t territory : {UI_DISTRICT_INTERNATIONAL, 0, 1, 2, 3, 4, 5, 6})
        if (RegionOf(territory) == region)
            territories[(*count)++] = territory;
}

}   // namespace

const char16_t* UiDistrictGetName(const UiDistrict& district, TextBuffer* buffer) {
    const uint32_t region = RegionOf(district.territory);
    // The international region is named without a language. All others combine the region's text
    // with the language shown for the territory, which for a forced territory replaces the one
    // stored in the district.
    if (region == REGION_INTERNATIONAL)
        return TextEncodeToBuffer(buffer, RegionTextId(region));
    TextBuffer regionText, languageText;
    TextEncodeToBuffer(&regionText, RegionTextId(region));
    TextEncodeToBuffer(&languageText,
                       LangGetNameTextId(ShownLanguage(district.territory, district.language)));
    return TextEncodeParamsToBuffer(buffer, TEXT_DISTRICT_NAME, TEXT_PARAM_CODED_FIRST,
                                    regionText.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                                    languageText.Ptr(), 0);
}

// Instance 0 is valid and means that the server chooses the number. NO_DISTRICT fails on its
// mission, so SetCurrent cannot be used to clear the selector.
bool UiDistrictIsValid(const UiDistrict& district) {
    return district.mission < MISSIONS && district.territory >= UI_DISTRICT_INTERNATIONAL &&
           district.territory < UI_DISTRICT_TERRITORIES && district.territory != -1 &&
           district.language < UI_DISTRICT_LANGUAGE_NONE &&
           district.instance != UI_DISTRICT_INSTANCE_NONE;
}

namespace {

// A list entry's text: the district's name with "any district" or its number.
const char16_t* EntryText(const UiDistrict& district, bool withInstance, TextBuffer* buffer) {
    TextBuffer name, detail;
    UiDistrictGetName(district, &name);
    if (withInstance)
        TextEncodeParamsToBuffer(&detail, TEXT_INSTANCE, TEXT_PARAM_NUM_FIRST, district.instance,
                                 0);
    else
        TextEncodeToBuffer(&detail, TEXT_ANY_INSTANCE);
    return TextEncodeParamsToBuffer(buffer, TEXT_LIST_ENTRY, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                                    TEXT_PARAM_CODED_FIRST + 1, detail.Ptr(), 0);
}

// The district's instance counts for ENTRY_INSTANCE alone; for other kinds it is dropped from both
// text and data. Rebuild can thus pass the current district, number and all, for its "any
// district" entry.
void AddEntry(FrameId list, const UiDistrict& district, uint32_t kind) {
    ASSERT_TEXT(kind != ENTRY_INSTANCE || district.instance > 0, "instance > 0");
    TextBuffer text;
    EntryText(district, kind == ENTRY_INSTANCE, &text);
    CtlDropListAddItem(list, text.Ptr(),
                       EntryData(district.territory, district.language, kind,
                                 kind == ENTRY_INSTANCE ? district.instance : 0));
}

// Must produce the same word as AddEntry does for this district, or SelectEntry would not find it.
// Instance 0 maps to ENTRY_DISTRICT and any other to ENTRY_INSTANCE.
uint32_t EntryDataOf(const UiDistrict& district) {
    return district.instance
               ? EntryData(district.territory, district.language, ENTRY_INSTANCE, district.instance)
               : EntryData(district.territory, district.language, ENTRY_DISTRICT, 0);
}

// Confirmation of a journey in the in-game mode.
constexpr UiCtlDlgMsgButton s_confirmButtons[] = {{DLG_MSG_MSG_SET_BTN_4, TEXT_NO},
                                                  {DLG_MSG_MSG_SET_BTN_6, TEXT_YES}};

// Button 4 is "no" and button 6 is "yes", and OnConfirm tells them apart by the same numbers.
// Creation is handled completely here and does not reach the base procedure, whereas the class
// query does.
uint32_t UiDistrictConfirmProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiCtlDlgMsgClassQuery(static_cast<FrameMsgClassQuery*>(payload), 0x254000);
            break;
        case FRAME_MSG_CREATE:
            UiCtlDlgMsgCreate(hdr->frameId, s_confirmButtons, std::size(s_confirmButtons),
                              TextEncode(TEXT_CONFIRM));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Keeps two districts apart: the current one, which the owner sets, and the selected one, which
// the list shows and which may still be a mere wish. Picking, confirming and the dialog change the
// selected one, and cancelling puts it back to the current one. Each step that needs an answer
// from elsewhere sets a bit in m_wait, and the handler of the answer clears it.
class CUiDistrictSelector : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId list =
            FrameCreate(ThisFrame(), 0x300, CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
        SetDropHeight(list);
        static constexpr uint32_t s_heard[] = {UI_MSG_TRAVEL_ANSWER, UI_MSG_GAME_ENTER_FAILED,
                                               UI_MSG_TRAVEL_RESULT, UI_MSG_DISTRICT_COUNTS};
        for (uint32_t msg : s_heard)
            FrameMsgRegister(ThisFrame(), msg);
        // The list has to exist by now, because UpdateEnabled looks it up as a child.
        UpdateEnabled();
    }
    void OnEnable(uint32_t) override { UpdateEnabled(); }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // With this style the control claims all the space it is offered, and OnResize gives the
        // list the full height. Without it the control is as tall as the list wants to be.
        if (FrameTestStyles(ThisFrame(), 0x1000)) {
            *query->size = {query->availW, query->availH};
            return;
        }
        const Vector2 max = {query->availW, query->availH};
        const Vector2 ideal = FrameGetIdealSize(List(), &max);
        *query->size = {query->availW, ideal.y};
    }
    void OnResize(FrameMsgLayout* layout) override {
        float height = layout->clientH;
        if (!FrameTestStyles(ThisFrame(), 0x1000)) {
            const Vector2 max = {layout->clientW, layout->clientH};
            height = std::min(height, FrameGetIdealSize(List(), &max).y);
        }
        // The list is placed against the clientH edge. With a client height of 100 and an ideal
        // height of 24 it starts at y = 76 and ends at 100.
        const Vector2 pos = {0, layout->clientH - height}, size = {layout->clientW, height};
        FrameSetRect(List(), &pos, &size);
    }
    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case CHILD_LIST:
                if (notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
                    Choose(int32_t(notify->p1));
                else if (notify->notifyId == CTL_DROPLIST_NOTIFY_OPEN)
                    BeforeDrop();
                break;
            case CHILD_SELECTION_DIALOG:
                OnDialogNotify(notify);
                break;
            case CHILD_CONFIRM:
                OnConfirm(notify->notifyId);
                break;
            default:
                break;
        }
    }

    // Message 70.
    void SetCurrent(const UiDistrict& district) {
        // Checked before anything is stored, since Rebuild and the count lookups use the mission,
        // territory and language without checking them again.
        if (!UiDistrictIsValid(district)) {
            LogMsg(2, "UiCtlDistrict: refused district %u %d %u %u", district.mission,
                   district.territory, district.language, district.instance);
            return;
        }
        if (district == m_current)
            return;
        m_current = district;
        // An open list is closed first, because its items are about to be replaced.
        CtlDropListClose(List());
        Rebuild();
        // While the list is disabled, for instance during a wait, the pending choice stays in
        // m_selected and is not overwritten by the new current district. When it is enabled the
        // selection follows the current one. The equal case needs its own SelectEntry:
        // MakeSelected returns at once then, and Rebuild may have kept a different item selected.
        if (FrameIsEnabled(List())) {
            if (m_selected == m_current)
                SelectEntry(m_current);
            else
                MakeSelected(m_current);
        }
    }

    void OnBroadcast(uint32_t msgId, const void* payload) {
        switch (msgId) {
            case UI_MSG_TRAVEL_ANSWER:
            case UI_MSG_GAME_ENTER_FAILED:
                OnTravelAnswer();
                break;
            case UI_MSG_TRAVEL_RESULT:
                // The result is a record, as the mission status and the game view read it.
                if (!FrameBroadcastRead<UI_MSG_TRAVEL_RESULT>(payload)->value)
                    OnTravelAnswer();
                break;
            case UI_MSG_DISTRICT_COUNTS:
                OnCountsArrived(*FrameBroadcastRead<UI_MSG_DISTRICT_COUNTS>(payload));
                break;
            default:
                break;
        }
    }

private:
    FrameId List() const { return FrameGetChild(ThisFrame(), CHILD_LIST); }
    bool InGame() const { return FrameTestStyles(ThisFrame(), UI_DISTRICT_STYLE_IN_GAME) != 0; }

    // Waits can overlap since each has its own bit. The list comes back when the last bit is
    // cleared, and clearing a bit that is not set changes nothing but still refreshes the enabled
    // state.
    void SetWait(uint32_t type, bool on) {
        ASSERT(type < WAIT_TYPES);
        if (on)
            m_wait |= 1u << type;
        else
            m_wait &= ~(1u << type);
        UpdateEnabled();
    }
    void UpdateEnabled() { FrameEnable(List(), FrameIsEnabled(ThisFrame()) && !m_wait); }

    // Expects the entry to be in the list already, so a Rebuild with matching m_current and
    // m_selected must come first.
    void SelectEntry(const UiDistrict& district) {
        const int32_t index = FindData(List(), EntryDataOf(district));
        ASSERT_TEXT(index >= 0, "entryWasFound");
        SelectIndex(List(), index);
    }

    void MakeSelected(const UiDistrict& district) {
        if (district == m_selected)
            return;
        // Stored before the rebuild because Rebuild adds an entry for m_selected when the regular
        // ones do not cover it. In the reverse order SelectEntry could fail its assertion.
        m_selected = district;
        Rebuild();
        SelectEntry(m_selected);
    }

    // Fills the list in a fixed order: the current district with any number, its numbers, the
    // selected district if it is still missing, other languages of the territory, then the other
    // regions. The selection survives by its item data, because indices shift when entries come
    // and go. If the old item is gone, the current district is selected.
    void Rebuild() {
        const FrameId list = List();
        // Read before the list is cleared, as the item data goes with the items.
        const int32_t selection = CtlDropListGetSelection(list);
        const bool hadSelection = selection >= 0 && uint32_t(selection) < CtlDropListGetCount(list);
        const uint32_t remembered = hadSelection ? CtlDropListGetItemData(list, selection) : 0;
        FrameMsgSend(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        if (m_current.mission == MISSIONS)
            return;

        UiDistrict entry = m_current;
        AddEntry(list, entry, ENTRY_DISTRICT);
        const uint32_t count =
            DistrictCount(m_current.mission, m_current.territory, m_current.language);
        for (uint32_t instance = 1; instance <= count; ++instance) {
            entry.instance = instance;
            AddEntry(list, entry, ENTRY_INSTANCE);
        }
        // The current number can exceed the count, for example when the counts are unknown. With a
        // count of 1 and current number 7 the numbers listed are 1 and 7, so SelectEntry finds the
        // current district.
        if (m_current.instance > count) {
            entry.instance = m_current.instance;
            AddEntry(list, entry, ENTRY_INSTANCE);
        }

        // A district in another territory or language has no entry so far. In the same territory
        // and language it lacks one just when its number is above the count and is not the current
        // number added above. With a count of 3 and current number 7, a selected 5 is added here,
        // while 2 and 7 are not.
        if (m_selected.mission != MISSIONS &&
            (m_selected.territory != m_current.territory ||
             m_selected.language != m_current.language ||
             (m_selected.instance > count && m_selected.instance != m_current.instance)))
            AddEntry(list, m_selected, m_selected.instance ? ENTRY_INSTANCE : ENTRY_DISTRICT);

        uint32_t languages[16], languageCount = 0;
        TerritoryLanguages(m_current.territory, languages, &languageCount);
        for (uint32_t i = 0; i < languageCount; ++i) {
            const uint32_t language = languages[i];
            // Of the other languages, language 0 and the interface language get a direct entry.
            // The rest are left to the dialog, which keeps this list short.
            if (language != m_current.language && (language == 0 || language == TextLanguage()))
                AddEntry(list, {m_current.mission, m_current.territory, language, 0},
                         ENTRY_DISTRICT);
        }

        AddOtherRegions(list);

        // Remembered data of 0 would be a real entry, territory 0 with language 0 and any number,
        // so hadSelection decides whether to search and not the value itself.
        const int32_t again = hadSelection ? FindData(list, remembered) : -1;
        if (again >= 0)
            SelectIndex(list, again);
        else
            SelectEntry(
                {m_current.mission, m_current.territory, m_current.language, m_current.instance});
    }

    // Whether another territory than the current district's may be joined at all, and then the
    // ways there: home from the international districts or to them, and the dialog.
    void AddOtherRegions(FrameId list) {
        const int32_t account = int32_t(GcGetScreens().GcGetAccountTerritory());
        // For this kind of mission the list ends here if the account can join the international
        // districts, without even the dialog entry.
        if (MissionKind(m_current.mission) == MAP_KIND_INTERNATIONAL_ONLY &&
            TerritoryCanJoin(account, UI_DISTRICT_INTERNATIONAL))
            return;
        bool found = false;
        for (int32_t territory : s_walkOrder) {
            if (!TerritoryCanJoin(account, territory))
                continue;
            uint32_t languages[16], count = 0;
            TerritoryLanguages(territory, languages, &count);
            // One joinable pair of territory and language that differs from the current one is
            // enough. If the current pair is territory 0 with language 0, another language of
            // territory 0 already counts, and so does any language of territory 2.
            for (uint32_t i = 0; i < count && !found; ++i)
                found = territory != m_current.territory || languages[i] != m_current.language;
            if (found)
                break;
        }
        if (!found)
            return;
        if (m_current.territory == UI_DISTRICT_INTERNATIONAL) {
            int32_t territory = int32_t(PrefGetScreens().PrefGetValue(PREF_VALUE_LAST_TERRITORY));
            int32_t language = int32_t(PrefGetScreens().PrefGetValue(PREF_VALUE_LAST_LANGUAGE));
            // The stored values are used if they are in range, the territory can be joined and the
            // language is one the territory maps to itself. Otherwise the account's own territory
            // is offered, with the district language that fits the interface language.
            if (territory < 0 || territory > 6 || language < 0 ||
                language >= int32_t(COUNT_LANGUAGES) || !TerritoryCanJoin(account, territory) ||
                TerritoryGetDistrictLanguage(territory, language) != language) {
                territory = account;
                language = TerritoryGetDistrictLanguage(account, int32_t(TextLanguage()));
            }
            AddEntry(list, {m_current.mission, territory, uint32_t(language), 0}, ENTRY_DISTRICT);
        } else if (TerritoryCanJoin(account, UI_DISTRICT_INTERNATIONAL)) {
            // Language 0 is passed in and the lookup's answer goes into the entry, so that the
            // item data holds a language the international districts use.
            AddEntry(list,
                     {m_current.mission, UI_DISTRICT_INTERNATIONAL,
                      uint32_t(TerritoryGetDistrictLanguage(UI_DISTRICT_INTERNATIONAL, 0)), 0},
                     ENTRY_DISTRICT);
        }
        CtlDropListAddItem(list, TextEncode(TEXT_CHOOSE_OTHER), ENTRY_CHOOSE_OTHER_DATA);
    }

    void Choose(int32_t index) {
        if (index < 0 || uint32_t(index) >= CtlDropListGetCount(List()))
            return;
        // Taken out before MakeSelected, which may rebuild the list and make the index point at
        // another item.
        const uint32_t data = CtlDropListGetItemData(List(), uint32_t(index));
        const uint32_t kind = EntryKind(data);
        // Starts from the current district without its number. The "choose other" entry changes
        // nothing more, so the dialog opens on the current territory and language with any number.
        UiDistrict result = m_current;
        result.instance = 0;
        if (kind == ENTRY_DISTRICT || kind == ENTRY_DISTRICT_DIALOG) {
            result.territory = EntryTerritory(data);
            result.language = EntryLanguage(data);
        } else if (kind == ENTRY_INSTANCE) {
            result.territory = EntryTerritory(data);
            result.language = EntryLanguage(data);
            result.instance = EntryInstance(data);
        }
        // Selecting comes before the dialog or the report, because the confirmation box carries no
        // district of its own: OnConfirm later travels to m_selected.
        MakeSelected(result);
        if (kind == ENTRY_DISTRICT_DIALOG || kind == ENTRY_CHOOSE_OTHER) {
            OpenDialog(result);
            return;
        }
        Report(result, true);
    }

    // The chosen district goes to the parent, or in the in-game mode to a confirmation and then
    // to the travel request.
    void Report(const UiDistrict& chosen, bool confirm) {
        // The number is corrected on this copy, so the selection in the list keeps what the player
        // picked.
        UiDistrict district = WithInstanceRule(chosen);
        if (!InGame()) {
            // The parent gets a pointer to a local variable and has to copy the district during
            // the notification.
            FrameMsgNotify(ThisFrame(), UI_DISTRICT_NOTIFY_CHOSEN, uintptr_t(&district), 0);
            return;
        }
        // The dialog's OK passes false, so a choice made there travels at once. A pick from the
        // list passes true and asks first.
        if (!confirm) {
            SendTravel(district);
            return;
        }
        MissionCliScreens& mission = MissionCliGetScreens();
        const UiDistrict here = {mission.MissionCliGetMapId(), GcGetScreens().GcGetTerritory(),
                                 mission.MissionCliGetDistrictLanguage(),
                                 mission.MissionCliGetDistrict()};
        // Picking the district the player is already in needs neither a question nor a journey.
        // The number is compared too, so "any district" still differs from the numbered one the
        // player is in.
        if (chosen == here)
            return;
        FrameCreate(ThisFrame(), 0x254000, CHILD_CONFIRM, UiDistrictConfirmProc, nullptr, nullptr);
        SetWait(WAIT_CONFIRM, true);
    }

    void SendTravel(UiDistrict district) {
        // Set before the broadcast, so an answer that comes while it is being sent finds the bit
        // to clear.
        SetWait(WAIT_TRAVEL, true);
        FrameBroadcastSend<UI_MSG_TRAVEL_DISTRICT>(
            {district.mission, district.territory, int32_t(district.language), district.instance});
    }

    void OpenDialog(const UiDistrict& district) {
        // A second dialog cannot be asked for from the list, because WAIT_DIALOG keeps the list
        // disabled while one is open.
        ASSERT(!FrameGetChild(ThisFrame(), CHILD_SELECTION_DIALOG));
        const FrameId dialog =
            FrameCreate(ThisFrame(), InGame() ? 0x1010 : 0x10, CHILD_SELECTION_DIALOG,
                        UiCtlDistrictDialogProc, nullptr, nullptr);
        UiDistrict copy = district;
        // The dialog's lists are empty until this message arrives, and its lookups assert on a
        // missing region, so it is filled right after creation.
        FrameMsgSend(dialog, UI_DISTRICT_MSG_SET, &copy, nullptr);
        SetWait(WAIT_DIALOG, true);
    }

    void OnDialogNotify(const FrameNotify* notify) {
        switch (notify->notifyId) {
            case UI_DISTRICT_DIALOG_NOTIFY_OK: {
                // The pointer refers to a local of the dialog's handler, so the district is copied
                // before the dialog is destroyed.
                const UiDistrict chosen = *reinterpret_cast<const UiDistrict*>(notify->p1);
                FrameDestroy(notify->childId);
                // This wait ends before Report, which in the in-game mode starts the travel wait.
                // The list then stays disabled until the travel answer.
                SetWait(WAIT_DIALOG, false);
                MakeSelected(chosen);
                Report(chosen, false);
                break;
            }
            case UI_DISTRICT_DIALOG_NOTIFY_CANCEL:
                FrameDestroy(notify->childId);
                SetWait(WAIT_DIALOG, false);
                MakeSelected(m_current);
                break;
            case UI_DISTRICT_DIALOG_NOTIFY_CHANGED:
                // The selector behind the dialog follows each change made there. Nothing is
                // reported yet, and cancelling goes back to m_current.
                MakeSelected(*reinterpret_cast<const UiDistrict*>(notify->p1));
                break;
            default:
                break;
        }
    }

    void OnConfirm(uint32_t notifyId) {
        // The box may send other notifications, and those must not end the wait.
        if (notifyId != DLG_MSG_NOTIFY_BTN_4 && notifyId != DLG_MSG_NOTIFY_BTN_6)
            return;
        SetWait(WAIT_CONFIRM, false);
        if (notifyId == DLG_MSG_NOTIFY_BTN_4)
            MakeSelected(m_current);
        else
            SendTravel(WithInstanceRule(m_selected));
    }

    // Serves success and failure alike: it frees the list and shows the selected district again. A
    // new current district arrives separately through SetCurrent.
    void OnTravelAnswer() {
        SetWait(WAIT_TRAVEL, false);
        if (m_selected.mission != MISSIONS)
            SelectEntry(m_selected);
    }

    // The list is about to drop: counts missing or stale are fetched first, and the list drops
    // when they arrive.
    void BeforeDrop() {
        // Closed at once so that old numbers are not shown during the request. With fresh counts
        // the list is rebuilt and opened again within the same call.
        CtlDropListClose(List());
        if (UiGetScreens().DistrictCountsGetState(m_current.mission, m_current.territory) !=
            DISTRICT_COUNTS_FRESH) {
            UiGetScreens().DistrictCountsRequest(m_current.mission, m_current.territory);
            SetWait(WAIT_COUNTS, true);
            return;
        }
        Rebuild();
        CtlDropListOpen(List());
    }

    void OnCountsArrived(const UiDistrictCountsMsg& counts) {
        // The broadcast also brings counts that others asked for. Those of another mission or
        // territory are ignored, and the wait bit below keeps a list from opening when this
        // selector did not ask.
        if (counts.mission != m_current.mission || counts.territory != m_current.territory)
            return;
        if (!(m_wait & 1u << WAIT_COUNTS))
            return;
        // Ends the wait first, because the list must be enabled again before it is opened.
        SetWait(WAIT_COUNTS, false);
        Rebuild();
        CtlDropListOpen(List());
    }

    uint32_t m_wait = 0;
    // The district the owner set last. It is the base of the list's contents and the place that
    // cancelling returns to.
    UiDistrict m_current = NO_DISTRICT;
    // The district shown as selected. It can run ahead of m_current while a dialog, a confirmation
    // or a journey is pending.
    UiDistrict m_selected = NO_DISTRICT;
};

// The three lists depend on each other in one direction: the region decides which languages are
// offered, and region and language together decide the territory and thus the numbers. A change
// refills the lists after it, keeping their former choice where it is still offered. The dialog
// keeps no district of its own besides the mission; Selected reads the rest from the lists
// whenever it is needed.
class CUiDistrictDialog : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        const uint32_t okText = FrameTestStyles(self, 0x1000) ? TEXT_TRAVEL : TEXT_OK;
        FrameCreate(self, 0x24300, DIALOG_OK, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(okText)), nullptr);
        FrameCreate(self, 0x22300, DIALOG_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_CANCEL)), nullptr);
        for (uint32_t code : {DIALOG_INSTANCES, DIALOG_LANGUAGES, DIALOG_REGIONS})
            SetDropHeight(FrameCreate(self, 0x300, code, UiCtlDropListProc, nullptr, nullptr));
        FrameMsgRegister(self, UI_MSG_DISTRICT_COUNTS);
    }

    void Set(const UiDistrict& district) {
        m_mission = district.mission;
        // The order matters: FillLanguages reads the chosen region, and FillInstances reads region
        // and language to find the territory. Each of the steps leaves a selection for the next.
        FillRegions(district.territory);
        FillLanguages(ShownLanguage(district.territory, district.language));
        FillInstances(district.instance);
        ShowLanguages();
    }

    void OnCountsArrived(const UiDistrictCountsMsg& counts) {
        // m_waiting is tested first, so a broadcast that comes before the lists are filled does
        // not reach SelectedTerritory and its assertion about the region.
        if (!m_waiting || counts.mission != m_mission || counts.territory != SelectedTerritory())
            return;
        // Cleared before FillInstances, which ends in UpdateEnabled. That enables the list again
        // in time for it to open.
        m_waiting = false;
        FillInstances(SelectedInstance());
        CtlDropListOpen(Child(DIALOG_INSTANCES));
    }

    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case DIALOG_OK:
            case DIALOG_CANCEL:
                if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
                    return;
                if (notify->childCode == DIALOG_OK) {
                    UiDistrict district = Selected();
                    // The district lives in this block, so the selector has to copy it before the
                    // call returns. After the call no member may be touched.
                    FrameMsgNotify(ThisFrame(), UI_DISTRICT_DIALOG_NOTIFY_OK, uintptr_t(&district),
                                   0);
                } else {
                    FrameMsgNotify(ThisFrame(), UI_DISTRICT_DIALOG_NOTIFY_CANCEL, 0, 0);
                }
                return;   // the selector has destroyed the dialog
            case DIALOG_REGIONS:
                if (notify->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
                    return;
                // The former language and number are read as arguments before their lists are
                // cleared. If the new region lacks the language, the first one offered is taken.
                FillLanguages(SelectedLanguage());
                FillInstances(SelectedInstance());
                ShowLanguages();
                NotifyChanged();
                break;
            case DIALOG_LANGUAGES:
                if (notify->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
                    return;
                FillInstances(SelectedInstance());
                NotifyChanged();
                break;
            case DIALOG_INSTANCES:
                if (notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
                    NotifyChanged();
                else if (notify->notifyId == CTL_DROPLIST_NOTIFY_OPEN)
                    BeforeDrop();
                break;
            default:
                break;
        }
    }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const float font = FrameGetFontHeight(ThisFrame());
        float width = 0, height = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const Vector2 ideal = FrameGetIdealSizeUnbounded(Child(DIALOG_INSTANCES + i));
            // Keeps the largest width seen for each list, so the dialog does not get narrower when
            // a refill leaves shorter texts.
            m_widths[i] = std::max(m_widths[i], ideal.x);
            width = std::max(width, m_widths[i]);
            // The hidden language list is counted as well, so the requested height has room for it
            // when it is shown again.
            height += ideal.y + font / 2;
        }
        const Vector2 button = ButtonSize();
        *query->size = {std::max(width, 2 * button.x + font), height + button.y};
    }

    void OnResize(FrameMsgLayout* layout) override {
        const float font = FrameGetFontHeight(ThisFrame());
        float y = layout->clientH;
        // Stacks the lists from clientH towards 0, regions first. A hidden list is skipped and
        // takes no space, so the lists after it close the gap.
        for (uint32_t code : {DIALOG_REGIONS, DIALOG_LANGUAGES, DIALOG_INSTANCES}) {
            const FrameId list = Child(code);
            const float h = FrameGetIdealSizeUnbounded(list).y;
            if (!FrameIsShown(list))
                continue;
            y -= h;
            const Vector2 pos = {0, y}, size = {layout->clientW, h};
            FrameSetRect(list, &pos, &size);
            y -= font / 2;
        }
        const Vector2 button = ButtonSize();
        // The buttons sit at the right edge, half a font height apart. With width 300, buttons of
        // 80 and font height 12, OK covers 134 to 214 and Cancel 220 to 300.
        const Vector2 okPos = {layout->clientW - 2 * button.x - font / 2, 0};
        const Vector2 cancelPos = {layout->clientW - button.x, 0};
        FrameSetRect(Child(DIALOG_OK), &okPos, &button);
        FrameSetRect(Child(DIALOG_CANCEL), &cancelPos, &button);
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Both buttons take the wider one's width.
    Vector2 ButtonSize() const {
        const Vector2 ok = FrameGetIdealSizeUnbounded(Child(DIALOG_OK));
        const Vector2 cancel = FrameGetIdealSizeUnbounded(Child(DIALOG_CANCEL));
        return {std::max(ok.x, cancel.x), std::max(ok.y, cancel.y)};
    }

    // Returns the value for "none" when the list is empty or has no usable selection. The wrappers
    // below choose values that cannot be mistaken for a choice, or 0 for instances, where it means
    // any number.
    uint32_t SelectedData(uint32_t code, uint32_t none) const {
        const FrameId list = Child(code);
        const int32_t selection = CtlDropListGetSelection(list);
        if (selection < 0 || uint32_t(selection) >= CtlDropListGetCount(list))
            return none;
        return CtlDropListGetItemData(list, uint32_t(selection));
    }
    uint32_t SelectedRegion() const { return SelectedData(DIALOG_REGIONS, DISTRICT_REGIONS); }
    uint32_t SelectedLanguage() const {
        return SelectedData(DIALOG_LANGUAGES, UI_DISTRICT_LANGUAGE_NONE);
    }
    uint32_t SelectedInstance() const { return SelectedData(DIALOG_INSTANCES, 0); }

    // The joinable territory of the selected region whose language is the selected one.
    int32_t SelectedTerritory() const {
        const uint32_t region = SelectedRegion();
        ASSERT_TEXT(region != DISTRICT_REGIONS, "DISTRICT_REGIONS != selectedRegion");
        int32_t territories[8];
        uint32_t count = 0;
        RegionTerritories(region, territories, &count);
        const uint32_t language = SelectedLanguage();
        // Remembers the first joinable territory for the case that none has the selected language.
        // It stays UI_DISTRICT_TERRITORIES if the region has no joinable territory at all.
        int32_t first = UI_DISTRICT_TERRITORIES;
        for (uint32_t i = 0; i < count; ++i) {
            if (!CanJoin(territories[i]))
                continue;
            if (first == UI_DISTRICT_TERRITORIES)
                first = territories[i];
            uint32_t languages[16], languageCount = 0;
            TerritoryLanguages(territories[i], languages, &languageCount);
            // In region 3 the territories 1, 3 and 4 have the languages 1, 6 and 8. Language 8
            // therefore picks territory 4, provided it can be joined.
            if (std::find(languages, languages + languageCount, language) !=
                languages + languageCount)
                return territories[i];
        }
        return first;
    }

    UiDistrict Selected() const {
        const int32_t territory = SelectedTerritory();
        uint32_t language = SelectedLanguage();
        // The language list is hidden for this region, so the language comes from the territory
        // and not from what the list holds.
        if (SelectedRegion() == REGION_INTERNATIONAL)
            language = FirstLanguage(UI_DISTRICT_INTERNATIONAL);
        return {m_mission, territory, language, SelectedInstance()};
    }

    void NotifyChanged() {
        UiDistrict district = Selected();
        FrameMsgNotify(ThisFrame(), UI_DISTRICT_DIALOG_NOTIFY_CHANGED, uintptr_t(&district), 0);
    }

    void FillRegions(int32_t territory) {
        const FrameId list = Child(DIALOG_REGIONS);
        FrameMsgSend(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t region : s_regionOrder) {
            int32_t territories[8];
            uint32_t count = 0;
            RegionTerritories(region, territories, &count);
            // A region is offered when at least one of its territories can be joined.
            // SelectedTerritory thus finds a territory for each region the player can pick.
            if (std::any_of(territories, territories + count, CanJoin))
                CtlDropListAddItem(list, TextEncode(RegionTextId(region)), region);
        }
        int32_t index = FindData(list, RegionOf(territory));
        // If the wanted region is not offered, the region of the territory the player is in is
        // tried. The assertion expects one of the two to be there, as all later lookups need a
        // region.
        if (index < 0)
            index = FindData(list, RegionOf(GcGetScreens().GcGetTerritory()));
        ASSERT_TEXT(index >= 0, "DISTRICT_REGIONS != selectedRegion");
        SelectIndex(list, index);
        UpdateEnabled();
    }

    void FillLanguages(uint32_t previous) {
        const FrameId list = Child(DIALOG_LANGUAGES);
        FrameMsgSend(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        const uint32_t region = SelectedRegion();
        if (region == REGION_INTERNATIONAL) {
            CtlDropListAddItem(list, TextEncode(TEXT_INTERNATIONAL_LANGUAGE),
                               FirstLanguage(UI_DISTRICT_INTERNATIONAL));
        } else {
            int32_t territories[8];
            uint32_t count = 0;
            RegionTerritories(region, territories, &count);
            // Flags merge languages that several territories share and put them in increasing
            // order. With all its territories joinable, region 3 lists 1, 6 and 8.
            bool offered[UI_DISTRICT_LANGUAGE_NONE] = {};
            for (uint32_t i = 0; i < count; ++i) {
                if (!CanJoin(territories[i]))
                    continue;
                uint32_t languages[16], languageCount = 0;
                TerritoryLanguages(territories[i], languages, &languageCount);
                for (uint32_t j = 0; j < languageCount; ++j)
                    offered[languages[j]] = true;
            }
            for (uint32_t language = 0; language < UI_DISTRICT_LANGUAGE_NONE; ++language)
                if (offered[language])
                    CtlDropListAddItem(list, TextEncode(LangGetNameTextId(language)), language);
        }
        const int32_t index = FindData(list, previous);
        // An empty list gets no selection, and SelectedLanguage then returns
        // UI_DISTRICT_LANGUAGE_NONE.
        if (CtlDropListGetCount(list))
            SelectIndex(list, index >= 0 ? index : 0);
        UpdateEnabled();
    }

    void FillInstances(uint32_t previous) {
        const FrameId list = Child(DIALOG_INSTANCES);
        FrameMsgSend(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // Data 0 is the "any district" choice. It is always the first item, so index 0 below is a
        // valid fallback.
        CtlDropListAddItem(list, TextEncode(TEXT_ANY_INSTANCE), 0);
        const uint32_t count = DistrictCount(m_mission, SelectedTerritory(), SelectedLanguage());
        TextBuffer text;
        for (uint32_t instance = 1; instance <= count; ++instance)
            CtlDropListAddItem(
                list,
                TextEncodeParamsToBuffer(&text, TEXT_INSTANCE, TEXT_PARAM_NUM_FIRST, instance, 0),
                instance);
        // A number above the count is kept as an extra item. With a count of 3 and a previous 7
        // the list reads any, 1, 2, 3, 7, and 7 stays selected.
        if (previous > count && previous != UI_DISTRICT_INSTANCE_NONE)
            CtlDropListAddItem(
                list,
                TextEncodeParamsToBuffer(&text, TEXT_INSTANCE, TEXT_PARAM_NUM_FIRST, previous, 0),
                previous);
        const int32_t index = FindData(list, previous);
        SelectIndex(list, index >= 0 ? index : 0);
        UpdateEnabled();
    }

    void ShowLanguages() {
        // The list is hidden but still filled, so FillInstances can read its language for the
        // count.
        FrameShow(Child(DIALOG_LANGUAGES), SelectedRegion() != REGION_INTERNATIONAL);
    }

    // Works like the selector's method of this name, but for the territory chosen in the dialog,
    // and it locks all three lists during the wait. That keeps the player from changing the
    // territory the answer must match.
    void BeforeDrop() {
        const FrameId list = Child(DIALOG_INSTANCES);
        CtlDropListClose(list);
        const int32_t territory = SelectedTerritory();
        if (UiGetScreens().DistrictCountsGetState(m_mission, territory) != DISTRICT_COUNTS_FRESH) {
            UiGetScreens().DistrictCountsRequest(m_mission, territory);
            m_waiting = true;
            UpdateEnabled();
            return;
        }
        FillInstances(SelectedInstance());
        CtlDropListOpen(list);
    }

    void UpdateEnabled() {
        for (uint32_t code : {DIALOG_INSTANCES, DIALOG_LANGUAGES, DIALOG_REGIONS}) {
            const FrameId list = Child(code);
            // A list with fewer than two items offers no choice and stays disabled. The instance
            // list has at least "any" and number 1 once filled, so just the wait disables it.
            FrameEnable(list, !m_waiting && CtlDropListGetCount(list) >= 2);
        }
    }

    float m_widths[3] = {};
    uint32_t m_mission = MISSIONS;
    bool m_waiting = false;   // m_waitingForDistrictCountUpdate
};

}   // namespace

// The set message and the four broadcasts that OnCreate registers for are consumed here with 0.
// Everything else, the class query included once it has its base procedure, goes on to the
// instance code. A broadcast added to OnCreate needs a case here and one in OnBroadcast.
uint32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = FrameDefProc;
            break;
        case UI_DISTRICT_MSG_SET:
            UiCtlInstanceGet<CUiDistrictSelector>(hdr)->SetCurrent(
                *static_cast<const UiDistrict*>(payload));
            return 0;
        case UI_MSG_TRAVEL_ANSWER:
        case UI_MSG_GAME_ENTER_FAILED:
        case UI_MSG_TRAVEL_RESULT:
        case UI_MSG_DISTRICT_COUNTS:
            UiCtlInstanceGet<CUiDistrictSelector>(hdr)->OnBroadcast(hdr->msgId, payload);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiDistrictSelector>(hdr, payload, out);
}

// Shares the set message with the selector but hands it to Set, which does not validate the
// district; the selector is expected to pass one with a usable mission. The counts broadcast
// reaches the dialog and the selector separately, and each reacts according to its own wait state.
uint32_t UiCtlDistrictDialogProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlDlgProc;
            break;
        case UI_DISTRICT_MSG_SET:
            UiCtlInstanceGet<CUiDistrictDialog>(hdr)->Set(*static_cast<const UiDistrict*>(payload));
            return 0;
        case UI_MSG_DISTRICT_COUNTS:
            UiCtlInstanceGet<CUiDistrictDialog>(hdr)->OnCountsArrived(
                *FrameBroadcastRead<UI_MSG_DISTRICT_COUNTS>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiDistrictDialog>(hdr, payload, out);
}
