// The equipment colour group of character creation: one picker per visible starter piece (head,
// torso, legs, hands, feet), each with the piece's icon, a grid of the eight creation colours and,
// for the head, the box that shows the helm on the preview. Only the picker under the mouse is
// bright; the others rest at opacity 0.1.
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/composite/CpsData.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/controls/GmCtlItemImage.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "qv/mission/MissionCli.h"

namespace {

// CrItemColorProc is the group: it owns the context pointer's use, creates five pickers with their
// labels and pushes items and colours down to them by message. A picker knows just its frame and
// slot; a click in its grid or box travels up as a notification, and GroupOnNotify turns it into a
// change of the context. The context's broadcasts then come back to the group, which refreshes the
// affected pickers. Grid positions and colour ids are converted through the list from
// CreateColors, so both directions rely on its order.
constexpr uint32_t COLOR_SLOTS = 5;
constexpr uint32_t COLOR_CLICK_SOUND = 175330;
constexpr uint32_t COLOR_LABEL_COLOR = 0xFFFFEAB8;
constexpr float REST_OPACITY = 0.1f;
constexpr float COLOR_FADE_SECONDS = 0.25f;
// Tested in the item's data flags before its file id is looked up as a composite record.
constexpr uint32_t COMPOSITE_ITEM = 0x4;

// The show-head child exists in the picker of slot 0 alone, so lookups of it must allow for none.
enum : uint32_t {
    PICK_CHILD_SHOW_HEAD = 0,
    PICK_CHILD_ITEM_ICON = 1,
    PICK_CHILD_COLORS = 2,
};
// Sent down from the group to a picker, which holds no context and cannot fetch these values
// itself.
enum : uint32_t {
    PICK_MSG_COLOR = 70,   // FrameMsgWord: colour id
    PICK_MSG_ITEM = 71,    // FrameMsgWord: item id
    PICK_MSG_ICON = 72,    // the icon's content is stale
};
// Sent up from a picker to the group. The colour is given as a grid index, not as a colour id.
enum : uint32_t {
    GROUP_NOTIFY_SHOW_HELM = 6,   // p1: on
    GROUP_NOTIFY_COLOR = 7,       // p1: slot, p2: index
};

struct CSlotRow {
    const char16_t* name;
    const char16_t* label;
    uint32_t labelTextId;
};
// The order is that of creation slots 0 to 4, since the index serves as child id and as slot in
// the context calls.
const CSlotRow s_slots[COLOR_SLOTS] = {
    {u"Head", u"HeadLabel", 385},   {u"Torso", u"TorsoLabel", 386}, {u"Legs", u"LegsLabel", 387},
    {u"Hands", u"HandsLabel", 388}, {u"Feet", u"FeetLabel", 389},
};

// Borrows the context; destroying the group leaves it alone.
struct CColorGroup {
    CrContext* context = nullptr;
};
struct CColorPick {
    FrameId frame = 0;
    uint32_t m_slot = 0;
};

// The creation colours in grid order.
std::vector<uint32_t> CreateColors() {
    std::vector<uint32_t> colors;
    // The list ends at the first 0, so 0 cannot itself be a creation colour.
    for (uint32_t i = 0; const uint32_t color = ConstItemGetCreateColor(i); ++i)
        colors.push_back(color);
    return colors;
}

// For these two professions the head picker hides its colour grid and other forms are applied.
bool NoHelmColor(uint32_t profession) {
    return profession == 6 || profession == 9;
}

// The profession a composite piece is made for; 0 for other items.
uint32_t ItemProfession(uint32_t item) {
    // Item 0, unknown items, non-composites and composites without a record all end up as 0, which
    // NoHelmColor treats as a normal profession.
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data || !(data->flags & COMPOSITE_ITEM))
        return 0;
    const CpsItem* record = CpsDataFindItem(data->fileId);
    return record ? CpsHeaderGetProfession(record->header) : 0;
}

// Until the mouse enters a picker, one of them is bright: the torso for profession 6, otherwise
// the head. For profession 6, slot 1 gets 1.0 and slot 0 gets 0.1.
float RestOpacity(uint32_t slot, uint32_t profession) {
    const uint32_t emphasised = profession == 6 ? 1 : 0;
    return slot == emphasised ? 1.0f : REST_OPACITY;
}

// The noHelm choice matters for slot 0 alone; the other slots share one form.
const char16_t* PickForm(uint32_t slot, bool noHelm) {
    if (slot != 0)
        return u"CharCreate-ItemColorPick";
    return noHelm ? u"CharCreate-ItemColorNoHelmColor" : u"CharCreate-ItemColorPickHead";
}

const char16_t* GroupForm(uint32_t profession) {
    return NoHelmColor(profession) ? u"CharCreate-ItemColorGroupNoHelmColor"
                                   : u"CharCreate-ItemColorGroup";
}

void PlayClick() {
    char16_t sound[3];
    BuildArchiveFilePath(COLOR_CLICK_SOUND, sound);
    UiPlaySound(sound, nullptr);
}

// Turns a colour id into its grid position, the reverse of the lookup in GroupOnNotify. A colour
// not in the list falls back to 0, the first cell.
uint32_t ColorPosition(uint32_t color) {
    const std::vector<uint32_t> colors = CreateColors();
    for (uint32_t i = 0; i < colors.size(); ++i) {
        if (colors[i] == color)
            return i;
    }
    return 0;
}

// Shows the item and adapts the picker to it. Item 0 empties the icon and brings the colour grid
// back, as it belongs to no profession.
void PickSetItem(CColorPick& pick, uint32_t item) {
    uint32_t show[3] = {0, item, 0};
    FrameMsgSend(FrameGetChild(pick.frame, PICK_CHILD_ITEM_ICON), 75, show, nullptr);
    // Judged by the profession the piece is made for, not by the context's, which a picker cannot
    // see.
    const bool noHelm = pick.m_slot == 0 && NoHelmColor(ItemProfession(item));
    FrameShow(FrameGetChild(pick.frame, PICK_CHILD_COLORS), !noHelm);
    FrameApplyForm(pick.frame, PickForm(pick.m_slot, noHelm));
    // Hiding the grid or changing the form can alter the space the picker needs.
    FrameInvalidateSize(pick.frame);
}

void ColorPickCreate(FrameId frame, CColorPick& pick) {
    const uint32_t iconCreate[4] = {2, 0, 0, 0};
    const FrameId icon = FrameCreate(frame, 0, PICK_CHILD_ITEM_ICON, GmCtlItemImageProc,
                                     const_cast<uint32_t*>(iconCreate), u"ItemIcon");
    FrameMouseSetFlags(icon, 0, ~0u);
    const std::vector<uint32_t> colors = CreateColors();
    // Points into the colour list, which therefore has to stay alive through the FrameCreate call
    // below.
    GmCtlColorPickCreate create = {colors.data(), 0, 0, uint32_t(colors.size()), 2, uint32_t(-1)};
    FrameCreate(frame, FRAME_STYLE_SIZE_LAYOUTS_PARENT, PICK_CHILD_COLORS, GmCtlColorPickProc,
                &create, u"Colors");
    if (pick.m_slot == 0) {
        const std::u16string text = TextEncode(409);
        FrameCreate(frame, 0x8000, PICK_CHILD_SHOW_HEAD, CrItemColorShowHeadProc,
                    const_cast<char16_t*>(text.c_str()), u"ShowHead");
    }
    // No item is known yet, so the normal form is used; the item message that GroupCreate sends
    // next corrects it.
    FrameApplyForm(frame, PickForm(pick.m_slot, false));
    FrameMsgRegister(frame, UI_MSG_MISSION_GAME_CLOSED);
}

// Pickers take child ids 0 to 4 and their labels 5 to 9, so the label of slot 2 is child 7.
// Handlers rely on this split to tell the two apart.
void GroupCreate(FrameId frame, CColorGroup& group) {
    const uint32_t profession = CrContextGetProfession(group.context);
    for (uint32_t slot = 0; slot < COLOR_SLOTS; ++slot) {
        const FrameId pick = FrameCreate(frame, 0, slot, CrItemColorPickProc, FrameMsgWord(slot),
                                         s_slots[slot].name);
        FramePushClass(pick, UiCtlTipProc, 0);
        const std::u16string label = TextEncode(s_slots[slot].labelTextId);
        const FrameId labelFrame =
            FrameCreate(frame, CTLTEXT_STYLE_VCENTER, slot + COLOR_SLOTS, CtlTextProc,
                        const_cast<char16_t*>(label.c_str()), s_slots[slot].label);
        // This message takes the address of the colour, unlike the font flags below, which travel
        // as the word itself.
        FrameMsgSend(labelFrame, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&COLOR_LABEL_COLOR),
                     nullptr);
        FrameMsgSend(labelFrame, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
        FramePushClass(labelFrame, CrLabelBackgroundProc, 0);
        // A new picker has neither colour nor item, so both are pushed from the context here.
        FrameMsgSend(pick, PICK_MSG_COLOR, FrameMsgWord(CrContextGetSlotColor(group.context, slot)),
                     nullptr);
        FrameMsgSend(pick, PICK_MSG_ITEM, FrameMsgWord(CrContextGetSlotItem(group.context, slot)),
                     nullptr);
        FrameFade(pick, 0, RestOpacity(slot, profession), COLOR_FADE_SECONDS,
                  FRAME_FADE_FROM_SOURCE);
    }
    for (uint32_t msg : {uint32_t(CR_MSG_SEX), uint32_t(CR_MSG_SLOT_ITEM),
                         uint32_t(CR_MSG_PROFESSION), uint32_t(FRAME_MSG_HOVER_FRAME)})
        FrameMsgRegister(frame, msg);
    // Applied after the loop, when the named pickers and labels exist.
    FrameApplyForm(frame, GroupForm(profession));
}

// Refreshes the pickers for the confirmed profession and returns them to their resting brightness,
// whatever the mouse last lit.
void GroupOnProfession(FrameId frame, CColorGroup& group) {
    const uint32_t profession = CrContextGetProfession(group.context);
    for (uint32_t slot = 0; slot < COLOR_SLOTS; ++slot) {
        const FrameId pick = FrameGetChild(frame, slot);
        ASSERT_TEXT(pick, "slotFrame");
        // An empty slot keeps its old icon and colour for now; its next item arrives with
        // CR_MSG_SLOT_ITEM.
        if (const uint32_t item = CrContextGetSlotItem(group.context, slot)) {
            FrameMsgSend(pick, PICK_MSG_ITEM, FrameMsgWord(item), nullptr);
            FrameMsgSend(pick, PICK_MSG_COLOR,
                         FrameMsgWord(CrContextGetSlotColor(group.context, slot)), nullptr);
        }
        FrameFade(pick, 0, RestOpacity(slot, profession), COLOR_FADE_SECONDS,
                  FRAME_FADE_FROM_SOURCE);
        // Uses the context's profession and comes after the item message, so it overrides the form
        // PickSetItem chose from a piece that may still be the old one.
        FrameApplyForm(pick, PickForm(slot, slot == 0 && NoHelmColor(profession)));
        FrameMsgSend(pick, PICK_MSG_ICON, nullptr, nullptr);
    }
    FrameApplyForm(frame, GroupForm(profession));
}

// Finds the picker that is, or contains, the newly hovered frame, then fades it up and the others
// down.
void GroupOnHover(FrameId frame, const FrameMsgHover& hover) {
    FrameId found = 0;
    for (uint32_t slot = 0; slot < COLOR_SLOTS; ++slot) {
        const FrameId pick = FrameGetChild(frame, slot);
        if (hover.newFocus == pick || FrameIsAncestor(pick, hover.newFocus))
            found = pick;
    }
    // Leaving the pickers changes nothing: the last one lit stays bright, also while the mouse is
    // over a label, which is a sibling and not a child of its picker.
    if (!found)
        return;
    for (uint32_t slot = 0; slot < COLOR_SLOTS; ++slot) {
        const FrameId pick = FrameGetChild(frame, slot);
        if (pick == found)
            FrameFade(pick, REST_OPACITY, 1, COLOR_FADE_SECONDS, 0);
        else
            FrameFade(pick, 1, REST_OPACITY, COLOR_FADE_SECONDS, 0);
    }
}

void GroupOnNotify(CColorGroup& group, const FrameNotify& notify) {
    // Drops notifications from the labels, whose child ids start at 5.
    if (notify.childCode >= COLOR_SLOTS)
        return;
    // Tested before the notification's kind, and silent outside state 4, the equipment state.
    if (CrContextGetState(group.context) == 4)
        PlayClick();
    if (notify.notifyId == GROUP_NOTIFY_SHOW_HELM) {
        // Changes just the context; the preview follows through the flags broadcast.
        if (notify.p1)
            CrContextSetFlags(group.context, CR_FLAG_SHOW_HELM);
        else
            CrContextClearFlags(group.context, CR_FLAG_SHOW_HELM);
    } else if (notify.notifyId == GROUP_NOTIFY_COLOR) {
        const std::vector<uint32_t> colors = CreateColors();
        // The index is checked because it comes from the grid control; one past the end is
        // ignored. The context receives the colour id.
        if (notify.p2 < colors.size())
            CrContextSetSlotColor(group.context, uint32_t(notify.p1), colors[notify.p2]);
    }
}

}   // namespace

uint32_t CrItemColorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* group = static_cast<CColorGroup*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            // The creation argument is the context pointer, and the payload points to that
            // argument.
            auto* context = *static_cast<CrContext**>(payload);
            ASSERT_TEXT(context, "m_context");
            group = new CColorGroup{context};
            *hdr->param = group;
            GroupCreate(frame, *group);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete group;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            GroupOnNotify(*group, *static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_HOVER_FRAME:
            GroupOnHover(frame, *static_cast<const FrameMsgHover*>(payload));
            return 0;
        case CR_MSG_SEX:
            for (uint32_t slot = 0; slot < COLOR_SLOTS; ++slot) {
                const FrameId pick = FrameGetChild(frame, slot);
                ASSERT_TEXT(pick, "slotFrame");
                // The items stay as they are; just their icons have to be drawn again for the
                // other sex.
                FrameMsgSend(pick, PICK_MSG_ICON, nullptr, nullptr);
            }
            return 0;
        case CR_MSG_SLOT_ITEM: {
            const uint32_t slot = FrameMsgValue(payload);
            // The broadcast covers nine creation slots, but just the first five have a picker.
            if (slot >= COLOR_SLOTS)
                return 0;
            const FrameId pick = FrameGetChild(frame, slot);
            // The item goes first because it decides whether the grid shows; the colour and a
            // redraw of the icon follow.
            FrameMsgSend(pick, PICK_MSG_ITEM,
                         FrameMsgWord(CrContextGetSlotItem(group->context, slot)), nullptr);
            FrameMsgSend(pick, PICK_MSG_COLOR,
                         FrameMsgWord(CrContextGetSlotColor(group->context, slot)), nullptr);
            FrameMsgSend(pick, PICK_MSG_ICON, nullptr, nullptr);
            return 0;
        }
        case CR_MSG_PROFESSION:
            GroupOnProfession(frame, *group);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t CrItemColorPickProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* pick = static_cast<CColorPick*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            // On creation the payload points to the argument, so it is dereferenced before the
            // word is read; the picker's other messages carry the word as the payload itself.
            const uint32_t slot = FrameMsgValue(*static_cast<void**>(payload));
            ASSERT_TEXT(slot < EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
            pick = new CColorPick{frame, slot};
            *hdr->param = pick;
            ColorPickCreate(frame, *pick);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete pick;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The box reports 7 when switched on and 8 when switched off, which becomes p1 = 1 or
            // 0 for the group.
            if (notify->childCode == PICK_CHILD_SHOW_HEAD &&
                (notify->notifyId == 7 || notify->notifyId == 8)) {
                PlayClick();
                FrameMsgNotify(frame, GROUP_NOTIFY_SHOW_HELM, notify->notifyId == 7, 0);
            } else if (notify->childCode == PICK_CHILD_COLORS &&
                       notify->notifyId == FRAME_NOTIFY_EX) {
                // Adds the picker's slot to the grid's index, so the group can tell which piece
                // the colour is for.
                FrameMsgNotify(frame, GROUP_NOTIFY_COLOR, pick->m_slot, notify->p1);
                // Only the head picker has the box. This 71 is a message of the box's button
                // class, not PICK_MSG_ITEM, which is meant for pickers.
                if (const FrameId box = FrameGetChild(frame, PICK_CHILD_SHOW_HEAD))
                    FrameMsgSend(box, 71, FrameMsgWord(1), nullptr);
            }
            return 0;
        }
        case PICK_MSG_COLOR:
            // The grid selects by position, so the colour id is converted first.
            FrameMsgSend(FrameGetChild(frame, PICK_CHILD_COLORS), GM_COLOR_PICK_MSG_SET,
                         FrameMsgWord(ColorPosition(FrameMsgValue(payload))), nullptr);
            return 0;
        case PICK_MSG_ITEM:
            PickSetItem(*pick, FrameMsgValue(payload));
            return 0;
        case PICK_MSG_ICON: {
            const FrameId icon = FrameGetChild(frame, PICK_CHILD_ITEM_ICON);
            ASSERT_TEXT(icon, "itemIcon");
            // The item id has not changed, so a redraw of the icon is enough.
            FrameContentInvalidate(icon);
            return 0;
        }
        case UI_MSG_MISSION_GAME_CLOSED:
            // Clears the item when the game it came from closes, so the icon does not go on
            // referring to it.
            PickSetItem(*pick, 0);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// The "ShowHead" check box: a button with the check style.
uint32_t CrItemColorShowHeadProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Answering the class query adds the check style and makes UiCtlBtnProc the base; the other
    // messages are passed on to that base, so the box has no state of its own.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        auto* query = static_cast<FrameMsgClassQuery*>(payload);
        *query->styles |= 0x8000;
        query->baseProc = UiCtlBtnProc;
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
