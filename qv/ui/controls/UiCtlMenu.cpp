// Drop menus, their entries and the icon slots their buttons derive from; the art box
// (separators and tab boxes) that separates entries.
//
// A drop menu's list, as its button drives it:
//   closed -> open: the button is pressed while not marked just-closed (OpenList); the parent
//     hears 6 and fills it;
//   open -> closed: the button is released, an entry is chosen (the parent hears 7), a click
//     outside closes it, or the menu is disabled; the list's end (notification 3) marks the button
//     just-closed until the next render, so the click that closed the list does not reopen it.
#include <algorithm>
#include <cstddef>

#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

// Icon slot

namespace {

// Drives drop menus from the button press to the chosen entry, and draws the slots, entries and
// separators they are made of. The menu frame keeps no object: its state lies in its children,
// child 0 being the button and child 1 the list, which exists just while the menu is open, and in
// the button's user data, which is nonzero just after a close. Button and list notifications
// arrive at UiCtlDropMenuProc, which passes them to MenuOnButton or MenuOnList. The parent fills
// the list inside the opened notification, since adding needs a list and measuring follows at
// once.
enum : uint32_t {
    SLOT_HIGHLIGHTED = 0x1,
    SLOT_PRESSED = 0x2,
};
constexpr uint32_t SLOT_STYLE_NO_BACKGROUND = 0x1000;   // and lets the mouse through
constexpr float SLOT_SIDE = 24;

// A toggle with an icon. m_flags holds the SLOT_ bits and SetFlag is the one place that changes
// them, so a change of look and the redraw it needs stay together.
class CUiIconSlot : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The create parameter is the icon number itself, not a pointer to one.
        m_icon = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        if (FrameTestStyles(ThisFrame(), SLOT_STYLE_NO_BACKGROUND))
            FramePushClass(ThisFrame(), UiCtlNoHitProc, 0);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        const FrameId self = ThisFrame();
        const bool pressed = m_flags & SLOT_PRESSED;
        const RectF rect = params->clientRect;
        // Each part is added just when its bit is set in the layers mask: 1 for the background, 2
        // for the icon, 4 for the highlight. A pressed slot uses 1 and 4 where a released one uses
        // 2 and 5.
        if ((params->layers & 1) && !FrameTestStyles(self, SLOT_STYLE_NO_BACKGROUND))
            FrameContentBuild(self, pressed ? 1 : 2, 0, &rect, 0, nullptr);
        if (params->layers & 2)
            FrameContentBuild(self, pressed ? 4 : 5, m_icon, &rect, 1, nullptr);
        // A pressed slot shows no highlight. For a released one either source is enough: the flag,
        // which a message can set without the mouse, or the mouse being over the slot.
        if ((params->layers & 4) && !pressed &&
            ((m_flags & SLOT_HIGHLIGHTED) || FrameIsMouseOver(self)))
            FrameContentBuild(self, 3, 0, &rect, 2, nullptr);
    }
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // The flag flips before the notification goes out, so the parent is told the new state: a
        // press on a released slot sends pressed, the next press sends released. Letting go of the
        // mouse button plays no part.
        SetFlag(SLOT_PRESSED, !(m_flags & SLOT_PRESSED));
        FrameMsgNotify(
            ThisFrame(),
            (m_flags & SLOT_PRESSED) ? UI_ICONSLOT_NOTIFY_PRESSED : UI_ICONSLOT_NOTIFY_RELEASED, 0,
            0);
    }
    // Hover and UI_ICONSLOT_MSG_SET_HIGHLIGHT write the same bit, so the later of the two wins: a
    // highlight set by message goes when the mouse leaves.
    void OnMouseHover(uint32_t over) override { SetFlag(SLOT_HIGHLIGHTED, over != 0); }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // The slot stays square and no larger than 24: with 100 by 18 available it asks for 18 by
        // 18, with 100 by 60 for 24 by 24.
        const float side = std::min({query->availW, query->availH, SLOT_SIDE});
        *query->size = {side, side};
    }

    void SetFlag(uint32_t flag, bool on) {
        const uint32_t flags = on ? m_flags | flag : m_flags & ~flag;
        // Setting a bit to the value it already has costs no redraw.
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameContentInvalidate(ThisFrame());
    }
    void SetIcon(uint32_t icon) {
        if (icon == m_icon)
            return;
        m_icon = icon;
        FrameContentInvalidate(ThisFrame());
    }
    bool IsPressed() const { return m_flags & SLOT_PRESSED; }

private:
    uint32_t m_flags = 0;
    uint32_t m_icon = 0;
};

}   // namespace

uint32_t UiCtlIconSlotProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        // The three set messages need the slot's object, which exists between create and destroy.
        // They return without calling the class below.
        case UI_ICONSLOT_MSG_SET_HIGHLIGHT:
            UiCtlInstanceGet<CUiIconSlot>(hdr)->SetFlag(SLOT_HIGHLIGHTED,
                                                        FrameMsgValue(payload) != 0);
            return 0;
        case UI_ICONSLOT_MSG_SET_ICON:
            UiCtlInstanceGet<CUiIconSlot>(hdr)->SetIcon(FrameMsgValue(payload));
            return 0;
        // Sets the state without notifying, unlike a mouse press. The drop menu relies on this: it
        // resets its button from inside the button's own notification, and a released notification
        // sent from here would come back into MenuOnButton.
        case UI_ICONSLOT_MSG_SET_PRESSED:
            UiCtlInstanceGet<CUiIconSlot>(hdr)->SetFlag(SLOT_PRESSED, FrameMsgValue(payload) != 0);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiIconSlot>(hdr, payload, out);
}

// Drop menu

namespace {

enum : uint32_t {
    MENU_CHILD_BUTTON = 0,
    CTL_LIST_ENTRIES = 1,
};
constexpr uint32_t MENU_LIST_STYLES = 0x4028;
constexpr uint32_t ENTRY_CHILD_IMAGE = 0;
constexpr uint32_t ENTRY_CHILD_TEXT = 1;

FrameId MenuButton(FrameId menu) {
    return FrameGetChild(menu, MENU_CHILD_BUTTON);
}

// Zero while the menu is closed; callers use that as the test for open.
FrameId MenuList(FrameId menu) {
    return FrameGetChild(menu, CTL_LIST_ENTRIES);
}

void MenuShowReleased(FrameId menu) {
    FrameMsgSend(MenuButton(menu), UI_ICONSLOT_MSG_SET_PRESSED, FrameMsgWord(0), nullptr);
}

void MenuAddItem(FrameId menu, const UiDropMenuEntry* entry, uint32_t styles, FFrameProc proc,
                 void* createParam) {
    const FrameId list = MenuList(menu);
    ASSERT_TEXT(list, "listFrame");
    // The new child's code is the number of children the list has, so entries and separators added
    // in turn get 0, 1, 2. This gives unique codes as long as the list is emptied as a whole and
    // not item by item.
    uint32_t code = 0;
    for (FrameId child = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, child))
        ++code;
    const FrameId item = CtlFrameListAddItem(list, styles, code, proc, createParam);
    // The value travels in the item's user data, where MenuOnList reads it when the item is
    // chosen. A separator has no record and gets 0.
    FrameSetUserData(item, entry ? entry->value : 0);
}

void MenuOnButton(FrameId menu, uint32_t notifyId) {
    const FrameId button = MenuButton(menu);
    if (notifyId == UI_ICONSLOT_NOTIFY_PRESSED) {
        // The button is marked just-closed. Take a click on the button that first closes the open
        // list: the end of the list sets the button released and marks it, then the same click
        // toggles it to pressed and arrives here. Putting it back to released leaves the menu
        // closed.
        if (FrameGetUserData(button)) {
            MenuShowReleased(menu);
            return;
        }
        ASSERT(!MenuList(menu));
        const FrameId list = FrameCreate(menu, MENU_LIST_STYLES, CTL_LIST_ENTRIES, CtlFrameListProc,
                                         nullptr, nullptr);
        FramePushClass(list, UiCtlTipProc, 0);
        // The parent adds its entries during this call, so the size can be taken only after it.
        // The parent may also close the menu from here, which is why the list is checked before it
        // is used again.
        FrameMsgNotify(menu, UI_DROPMENU_NOTIFY_OPENED, 0, 0);
        // Below the button, as tall as the entries the parent added.
        if (!FrameIsValid(list))
            return;
        const RectF rect = FrameGetFrameRect(button);
        const Vector2 ideal = FrameGetIdealSizeUnbounded(list);
        // At least as wide as the button: entries 80 wide under a button 120 wide give a list 120
        // wide.
        const Vector2 size = {std::max(ideal.x, rect.x1 - rect.x0), ideal.y};
        // y grows upward from the menu's lower edge, so a list 60 high starts at -60 and its top
        // meets the menu.
        const Vector2 pos = {0, -size.y};
        FrameSetRect(list, &pos, &size);
    } else if (notifyId == UI_ICONSLOT_NOTIFY_RELEASED) {
        // The list's end brings its own notification to MenuOnList, which sets the mark, so
        // nothing more is done here.
        if (const FrameId list = MenuList(menu))
            FrameDestroy(list);
    }
}

void MenuOnList(FrameId menu, const FrameNotify* notify) {
    // The closing work hangs on the list's end and not on its cause, so a choice, a released
    // button and a disabled menu share it. The render message registered here is what clears the
    // mark again.
    if (notify->notifyId == FRAME_NOTIFY_DESTROYING) {
        FrameSetUserData(MenuButton(menu), 1);
        FrameMsgRegister(menu, FRAME_MSG_RENDER_BEGIN);
        MenuShowReleased(menu);
        return;
    }
    if (notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    // The list wraps an item's own notification: p1 points to it, and its childId is the item,
    // whereas notify->childId is the list.
    const auto* item = reinterpret_cast<const FrameNotify*>(notify->p1);
    // An entry reports a mouse release without asking whether it is enabled, so the check is made
    // here.
    if (item->notifyId != UI_DROPMENU_ENTRY_NOTIFY_CHOSEN || !FrameIsEnabled(item->childId))
        return;
    // Read before the list is destroyed, since the item and its user data go with it. The parent
    // is told last, after the list has been destroyed.
    const uint32_t value = uint32_t(FrameGetUserData(item->childId));
    FrameDestroy(notify->childId);
    FrameMsgNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, value, 0);
}

}   // namespace

// Works without an instance object. Cases that return 0 stop the message here; those that break
// let it go on to the class below as well.
uint32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId menu = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_CREATE: {
            // The payload of a create message points to the create parameter, hence the double
            // pointer. The record must name a button class, as the rest of the procedure counts on
            // child 0.
            const auto* create =
                payload ? *static_cast<const UiDropMenuCreate* const*>(payload) : nullptr;
            ASSERT(create && create->buttonProc);
            FrameCreate(menu, FRAME_STYLE_FILL_PARENT, MENU_CHILD_BUTTON, create->buttonProc,
                        create->buttonParam, nullptr);
            break;
        }
        case UI_DROPMENU_MSG_ADD:
        case UI_DROPMENU_MSG_ADD_DISABLED: {
            auto* entry = static_cast<UiDropMenuEntry*>(payload);
            // Valid only while the list is open, which MenuAddItem asserts. The create parameter
            // points at the record's entryProc field and not at its start, so an entry class
            // supplied by the parent gets that same pointer and has to step back from it to reach
            // the value.
            MenuAddItem(
                menu, entry,
                hdr->msgId == UI_DROPMENU_MSG_ADD_DISABLED ? uint32_t(FRAME_STYLE_DISABLED) : 0u,
                entry->entryProc ? entry->entryProc : UiCtlDropMenuEntryProc, &entry->entryProc);
            return 0;
        }
        case UI_DROPMENU_MSG_ADD_SEPARATOR: {
            // Here the payload is the class procedure itself, and null picks the art box. The item
            // is created disabled, so MenuOnList would not accept it as a choice.
            const auto proc = reinterpret_cast<FFrameProc>(payload);
            MenuAddItem(menu, nullptr, FRAME_STYLE_DISABLED, proc ? proc : UiCtlArtBoxProc,
                        nullptr);
            return 0;
        }
        case UI_DROPMENU_MSG_GET_BUTTON:
            ASSERT_TEXT(out, "buttonFrameId");
            *static_cast<FrameId*>(out) = MenuButton(menu);
            return 0;
        case UI_DROPMENU_MSG_REFILL:
            if (const FrameId list = MenuList(menu)) {
                // Empties the list but keeps its frame, then asks the parent for entries through
                // the same notification as on opening. A closed menu ignores the message.
                FrameDestroyChildren(list);
                FrameMsgNotify(menu, UI_DROPMENU_NOTIFY_OPENED, 0, 0);
            }
            return 0;
        case UI_DROPMENU_MSG_BUTTON_71:
            FrameMsgSend(MenuButton(menu), 71, payload, out);
            return 0;
        case FRAME_MSG_ENABLE:
            // A disabled menu must not keep its list open, so the list goes before the button is
            // disabled.
            if (!FrameMsgValue(payload))
                if (const FrameId list = MenuList(menu))
                    FrameDestroy(list);
            FrameEnable(MenuButton(menu), FrameMsgValue(payload));
            break;
        // The menu asks for its button's size alone, so an open list does not change the room the
        // menu takes in a layout.
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 max = {query->availW, query->availH};
            *query->size = FrameGetIdealSize(MenuButton(menu), &max);
            return 0;
        }
        case FRAME_MSG_RENDER_BEGIN:
            // A render has begun since the list ended, so the next press may open the menu again.
            // Unregistering makes this run once per close.
            FrameSetUserData(MenuButton(menu), 0);
            FrameMsgUnregister(menu, FRAME_MSG_RENDER_BEGIN);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode == MENU_CHILD_BUTTON)
                MenuOnButton(menu, notify->notifyId);
            else if (notify->childCode == CTL_LIST_ENTRIES)
                MenuOnList(menu, notify);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Drop-menu entry

namespace {

// An entry with a text and, if the record names an image class, an image. Because the image child
// may be absent, the methods look it up and test it each time.
class CUiDropMenuEntry : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // Points at the entry record's second word: {entry proc, image proc, image param, text}.
        const auto* words = static_cast<const UiDropMenuEntry*>(static_cast<const void*>(
            static_cast<const uint8_t*>(createParam) - offsetof(UiDropMenuEntry, entryProc)));
        const FrameId self = ThisFrame();
        if (words->imageProc)
            FrameCreate(self, 0x1300, ENTRY_CHILD_IMAGE, words->imageProc, words->imageParam,
                        nullptr);
        const FrameId text = FrameCreate(self, 0xa0200, ENTRY_CHILD_TEXT, CtlTextProc,
                                         const_cast<char16_t*>(words->codedText), nullptr);
        CtlMsgSet75(text, 64);
        // Comes last because it sends the colour to the text child, which must exist by then.
        UpdateLook();
    }
    // The argument is ignored: UpdateLook asks the frame for both states, so enabling and hovering
    // share one path.
    void OnEnable(uint32_t) override { UpdateLook(); }
    void OnMouseHover(uint32_t) override { UpdateLook(); }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (params->layers & 1)
            UiArtDrawSelection(ThisFrame(), &params->clientRect, 0,
                               FrameIsMouseOver(ThisFrame()) && FrameIsEnabled(ThisFrame()), 0,
                               nullptr);
    }
    void OnGetInsets(RectF* insets) override { *insets = {0, 2, 0, 2}; }
    void OnMouseUp(const FrameMouseMsg* mouse) override {
        // A choice is made on release, not on press. The list receives this and passes it up to
        // the menu inside its own notification.
        if (mouse->button == 0)
            FrameMsgNotify(ThisFrame(), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
    }
    void OnResize(FrameMsgLayout* layout) override {
        // Two units are added to the margin on each side. With no margins, a client area of 100 by
        // 20 and an image of 16 by 16, the image sits at 2, 2, x moves to 18 and then to 22, and
        // the text gets 100 - 22 - 2 = 76. Without the image the text starts at 6 and gets 92.
        RectF margins = layout->margins;
        margins.x0 += 2;
        margins.x1 += 2;
        float x = margins.x0;
        if (const FrameId image = FrameGetChild(ThisFrame(), ENTRY_CHILD_IMAGE)) {
            const Vector2 max = {layout->clientW, layout->clientH};
            const Vector2 size = FrameGetIdealSize(image, &max);
            const Vector2 pos = {x, (layout->clientH - size.y) / 2};
            FrameSetRect(image, &pos, &size);
            x += size.x;
        }
        x += 4;
        // The clamp keeps the text from a negative width in an entry narrower than its image and
        // margins.
        const Vector2 pos = {x, 0},
                      size = {std::max(0.0f, layout->clientW - x - margins.x1), layout->clientH};
        FrameSetRect(FrameGetChild(ThisFrame(), ENTRY_CHILD_TEXT), &pos, &size);
    }

private:
    void UpdateLook() {
        const FrameId self = ThisFrame();
        const bool enabled = FrameIsEnabled(self), over = FrameIsMouseOver(self);
        // Disabled outranks hovered, so the mouse over a disabled entry does not change the text
        // colour.
        uint32_t color = UI_COLOR_TEXT_SELECTABLE;
        if (!enabled)
            color = UI_COLOR_TEXT_DISABLED;
        else if (over)
            color = UI_COLOR_TEXT_HIGHLIGHT;
        FrameMsgSend(FrameGetChild(self, ENTRY_CHILD_TEXT), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        // The image's class must take 70 as an on or off value. It gets 1 just when the text gets
        // the highlight colour.
        if (const FrameId image = FrameGetChild(self, ENTRY_CHILD_IMAGE))
            FrameMsgSend(image, 70, FrameMsgWord(enabled && over), nullptr);
        // The selection behind the text depends on the same two states, so the entry's own content
        // is rebuilt too.
        FrameContentInvalidate(self);
    }
};

}   // namespace

uint32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CUiDropMenuEntry>(hdr, payload, out);
}

// Art box: a separator, or with UI_ARTBOX_STYLE_TAB a tab box around its rect.

uint32_t UiCtlArtBoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The box keeps no state: the style bits in the message header decide what is drawn and
    // measured.
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = FrameDefProc;
            break;
        case FRAME_MSG_FRAME_HIT:
            *static_cast<FrameMsgHitTest*>(payload)->result = 0;
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            // The art is all it shows: the plain frame's background would lie in the same layer
            // as the art, above or below it as the renderer happened to sort them.
            if (static_cast<const FrameContentBuildParams*>(payload)->kind == 0)
                return 0;
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (!(params->layers & 1))
                break;
            const FrameId self = hdr->frameId;
            RectF rect = params->clientRect;
            if (hdr->styles & UI_ARTBOX_STYLE_TAB) {
                // The tab box reaches past its own rect: a frame from 0 to 100 is drawn from -7 to
                // 108.
                rect.x0 -= 7;
                rect.x1 += 8;
                const RectF slices = {5, 5, 5, 5};
                const uint32_t dims[2] = {16, 16};
                FrameContentAddArtGrid(self, &rect, &slices, UiArtPath(UI_ART_TAB_BOX).path, dims,
                                       7, 18, 0, nullptr);
                break;
            }
            const uint32_t art =
                (hdr->styles & UI_ARTBOX_STYLE_SECOND) ? UI_ART_SEPARATOR_2 : UI_ART_SEPARATOR;
            // FIXME: a vertical separator stretches the art across its rect instead of turning it.
            const uint32_t dims[2] = {64, 4}, pos[2] = {0, 0};
            FrameContentAddArt(self, &rect, UiArtPath(art).path, dims, pos, dims, 7, 18, 0,
                               nullptr);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            // A separator is one pixel thick whatever the interface scale, a tab box 12 units. The
            // other direction takes what is available, so a horizontal tab box offered 200 by 50
            // asks for 200 by 12.
            const float thick = (hdr->styles & UI_ARTBOX_STYLE_TAB) ? 12 : FrameGetUnitsPerPixel();
            *query->size = (hdr->styles & UI_ARTBOX_STYLE_VERTICAL) ? Vector2{thick, query->availH}
                                                                    : Vector2{query->availW, thick};
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
