// The damage monitor: one entry per skill that lately hurt the player's character, with the
// skill's icon, its name and, when it struck again, a hit count. An entry fades out 4.75 s after
// its last hit and is then free for the next skill; when the frame is full the oldest entry makes
// room. Entries stay while the character lies dead and while the mouse rests on their icon.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "base/rtl/Log.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/mission/MissionCliScreens.h"

namespace {

// Turns damage broadcasts into a list of entry frames. GmDamageMonitorProc hands each broadcast to
// MonitorOnDamage, which picks the entry that shows the skill already, else a free one, else a new
// one, else the oldest. The monitor holds no table of entries: it walks the children of its list
// frame and talks to them by the ENTRY_MSG messages, since their state belongs to
// GmDamageEntryProc. Entries age by themselves on render updates, and skill 0 marks one whose
// frame waits to be used again. Reuse needs RESET before SET; a repeated hit sends SET and then
// INCREMENT.
constexpr uint32_t CHILD_LIST = 0;
constexpr uint32_t ENTRY_CHILD_ICON = 0;
constexpr uint32_t ENTRY_CHILD_NAME = 1;
constexpr uint32_t ENTRY_CHILD_COUNT = 2;
constexpr uint32_t ENTRY_COLOUR = 0xFFFF8080;
constexpr uint32_t TEXT_HITS = 55319;
constexpr float ENTRY_ICON = 32;
// With FADE_SECONDS this gives an undisturbed entry about 5 s from its last hit: 4.75 + 0.25.
constexpr float FADE_AFTER = 4.75f;
constexpr float FADE_SECONDS = 0.25f;
// A fading entry counts as gone a little before opacity 0, so the test needs no exact zero.
constexpr float FREE_BELOW = 0.05f;
constexpr uint32_t STATUS_DEAD = 0x10;
// An exclusive bound: skills 1 to 3432 pass MonitorOnDamage.
constexpr uint32_t SKILLS = 3433;

// Entry messages.
enum : uint32_t {
    ENTRY_MSG_RESET = 70,
    ENTRY_MSG_GET_AGE = 71,     // out f32*
    ENTRY_MSG_GET_STATE = 72,   // out u32[2]: damage sum, skill
    ENTRY_MSG_INCREMENT = 73,
    ENTRY_MSG_SET = 74,         // payload GmDamage*
    ENTRY_MSG_GET_COUNT = 75,   // out u32*
};

using GmDamage = AvMsgDamage;

struct CDamageMonitor {
    // MonitorOnDamage compares h with the height its entries need to decide whether another one
    // fits.
    float w, h;   // of the last arrange
    // Gives each new list item a code of its own; it counts up and is not reused when entries are
    // dropped.
    uint32_t nextCode;
};

struct CDamageEntry {
    float age;   // seconds since the entry was last set
    // Hits shown by this entry: 1 from creation or RESET, one more for each INCREMENT. The text is
    // visible from 2 on.
    uint32_t count;
    // A running sum, but the adding is done in MonitorOnDamage; the entry just stores the total it
    // is sent.
    uint32_t damage;
    uint32_t skill;   // 0: the entry is free
};

// Half a text line of space above a 32-unit icon: a font height of 16 gives 8 + 32 = 40. Room
// test, ideal size and arranging must agree on this, so they all pass the monitor's font.
float EntryHeight(FrameId monitor) {
    return FrameGetFontHeight(monitor) / 2 + ENTRY_ICON;
}

// Gives 0 when the list frame does not exist, which ends the callers' loops at once.
FrameId FirstEntry(FrameId monitor) {
    const FrameId list = FrameGetChild(monitor, CHILD_LIST);
    return list ? FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0) : 0;
}

FrameId NextEntry(FrameId entry) {
    return FrameGetRelative(FrameGetParent(entry), FRAME_REL_CHILD_NEXT, entry);
}

void EntryShowCount(FrameId entry, const CDamageEntry& state) {
    const FrameId count = FrameGetChild(entry, ENTRY_CHILD_COUNT);
    if (!count)
        return;
    CtlTextSetCodedText(count, TextEncodeParams(TEXT_HITS, TEXT_PARAM_NUM_FIRST, state.count, 0));
    FrameShow(count, state.count > 1);
}

FrameId EntryCreateText(FrameId entry, uint32_t styles, uint32_t code) {
    const FrameId text = FrameCreate(entry, styles, code, CtlTextProc, nullptr, nullptr);
    ASSERT(text);
    FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&ENTRY_COLOUR), nullptr);
    FrameSetTextStyle(text, 7);
    FrameMsgSend(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
    FrameMouseSetFlags(text, 0, uint32_t(-1));
    return text;
}

// Serves creation, a repeated hit and reuse alike. It leaves the count alone, so the sender must
// have reset it or must raise it afterwards. The icon takes its skill as a creation parameter and
// is therefore made anew, while the name is simply given another text.
void EntrySet(FrameId entry, CDamageEntry* state, const GmDamage& damage) {
    // Replaces a fade-out that may be running, so that an entry hit again late does not vanish
    // with its new damage.
    FrameFade(entry, 1, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    state->age = 0;
    state->damage = damage.damage;
    state->skill = damage.skill;
    if (FrameId icon = FrameGetChild(entry, ENTRY_CHILD_ICON))
        FrameDestroy(icon);
    if (FrameId icon = FrameCreate(entry, 0x100, ENTRY_CHILD_ICON, GmHudSkillIconProc,
                                   FrameMsgWord(damage.skill), nullptr))
        FrameMouseSetFlags(icon, 0x10, ~0x10u);
    if (FrameId name = FrameGetChild(entry, ENTRY_CHILD_NAME)) {
        CtlTextSetCodedText(name, TextEncode(ConstSkillGetData(damage.skill)->nameTextId));
    }
    EntryShowCount(entry, *state);
}

// The entry fades only while the player may see it go: never while his character lies dead
// (unless he observes), never under the mouse.
void EntryAge(FrameId entry, CDamageEntry* state, float seconds) {
    // The age runs on while the entry is held, so one older than 4.75 s starts to fade as soon as
    // the mouse leaves or the character lives again.
    state->age += seconds;
    const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
    const bool mayFade = MissionCliGetScreens().MissionCliIsObserver() ||
                         !(AvGetScreens().AvCharGetStatus(controlled) & STATUS_DEAD);
    const FrameId icon = FrameGetChild(entry, ENTRY_CHILD_ICON);
    if (mayFade && !(icon && FrameIsMouseOver(icon))) {
        // Once the fade has begun the opacity is below 1, which keeps later updates from starting
        // it over. A free entry has skill 0 and is not faded again.
        if (state->age > FADE_AFTER && state->skill && FrameGetOpacity(entry) >= 1)
            FrameFade(entry, 1, 0, FADE_SECONDS, 0);
        // Clearing the skill is all that frees the entry; its frame, icon and texts stay,
        // invisible, until MonitorOnDamage sends the next SET.
        if (FrameGetOpacity(entry) < FREE_BELOW)
            state->skill = 0;
    }
    FrameContentInvalidate(entry);
}

// Icon at the screen-side edge, the count and the name running inward from it.
void EntryArrange(FrameId entry, float w, float h) {
    const RectF rect = FrameGetFrameRect(entry);
    // True when the entry's right edge lies beyond three quarters of the screen: on a screen 1000
    // wide, x0 = 600 and w = 200 give 800 > 750, so the icon goes to the right edge.
    const bool right = 0.75f * FrameGetScreenSize().x < rect.x0 + w;
    const Vector2 offset = {right ? -32.f : 32.f, 0};
    FrameSetTipPlacement(entry, right ? 12 : 10, right ? 12 : 10, &offset);
    const float half = FrameGetFontHeight(entry) / 2;
    RectF margins = {0, 0, w, h};
    // Takes off the half line that EntryHeight added, leaving the icon its 32 units.
    FrameMarginsShrink(half, FRAME_MARGINS_TOP, &margins);
    const uint32_t edge = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
    if (FrameId icon = FrameGetChild(entry, ENTRY_CHILD_ICON)) {
        FrameMarginsParams params = {
            FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT,
            ENTRY_ICON,
            ENTRY_ICON,
            0,
            0,
            0,
            0};
        FrameMarginsPlace(icon, FRAME_MARGINS_TOP | edge, &margins, &params);
    }
    FrameMarginsShrink(half + ENTRY_ICON, edge, &margins);
    if (FrameId count = FrameGetChild(entry, ENTRY_CHILD_COUNT)) {
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MIN, 25, 0, 0, 0, 0, 0};
        FrameMarginsPlace(count, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_CENTER | edge, &margins,
                          &params);
    }
    FrameMarginsShrink(2 * half, edge, &margins);
    if (FrameId name = FrameGetChild(entry, ENTRY_CHILD_NAME)) {
        // The name needs 100 units beside the icon and count. With a font height of 16, an entry
        // 200 wide leaves 200 - 40 - 25 - 16 = 119 if the count takes its minimum, so the name
        // shows; 150 wide leaves 69 and hides it.
        const bool fits = margins.x1 - margins.x0 >= 100;
        FrameShow(name, fits);
        if (fits) {
            FrameMarginsParams params = {};
            FrameMarginsPlace(name, FRAME_MARGINS_CENTER | edge, &margins, &params);
        }
    }
}

void MonitorOnDamage(FrameId monitor, CDamageMonitor* state, const GmDamage& damage) {
    // Zero marks a free entry, so letting it through would match one in the walk below.
    if (!damage.skill)
        return;
    // The skill comes from the server through the character view: one the tables lack is refused.
    if (damage.skill >= SKILLS) {
        LogMsg(2, "Damage from unknown skill %u", damage.skill);
        return;
    }
    HelpGuideRememberSkill(damage.skill);
    FrameId free = 0;
    uint32_t entries = 0;
    // The walk goes on past a free entry, because the same skill may still be shown further down
    // and must not appear twice. Without a match it ends with the first free entry and the number
    // of entries.
    for (FrameId entry = FirstEntry(monitor); entry; entry = NextEntry(entry), ++entries) {
        uint32_t words[2] = {};
        FrameMsgSend(entry, ENTRY_MSG_GET_STATE, nullptr, words);
        if (words[1] == damage.skill) {
            // A skill that did 40 and now does 25 is set to 65, and its count goes from 1 to 2.
            // SET also puts the age back to 0.
            GmDamage sum = {words[0] + damage.damage, damage.skill};
            FrameMsgSend(entry, ENTRY_MSG_SET, &sum, nullptr);
            FrameMsgSend(entry, ENTRY_MSG_INCREMENT, nullptr, nullptr);
            return;
        }
        if (!words[1] && !free)
            free = entry;
    }
    // Asks for room for one entry more: at h = 100 and an entry height of 40, a second entry fits
    // (80) and a third does not (120).
    if (!free && state->h >= float(entries + 1) * EntryHeight(monitor)) {
        CtlFrameListAddItem(FrameGetChild(monitor, CHILD_LIST), 0, state->nextCode++,
                            GmDamageEntryProc, const_cast<GmDamage*>(&damage));
        return;
    }
    if (!free) {
        // Starts below every possible age, so an entry set this very moment can still be chosen;
        // among equal ages the first in the list wins.
        float oldest = -1;
        for (FrameId entry = FirstEntry(monitor); entry; entry = NextEntry(entry)) {
            float age = 0;
            FrameMsgSend(entry, ENTRY_MSG_GET_AGE, nullptr, &age);
            if (age > oldest) {
                oldest = age;
                free = entry;
            }
        }
    }
    ASSERT(free);   // a full frame holds at least one entry
    // SET does not touch the count, so without this the new skill would take over the hits of the
    // old one.
    FrameMsgSend(free, ENTRY_MSG_RESET, nullptr, nullptr);
    FrameMsgSend(free, ENTRY_MSG_SET, const_cast<GmDamage*>(&damage), nullptr);
}

// Keeps n + 1 entries when n fit: the walk stops at item n and drops every item after it.
void MonitorArrange(FrameId monitor, CDamageMonitor* state, float w, float h) {
    state->w = w;
    state->h = h;
    const FrameId list = FrameGetChild(monitor, CHILD_LIST);
    if (!list)
        return;
    const Vector2 pos = {0, 0}, size = {w, h};
    FrameSetRect(list, &pos, &size);
    // The cast cuts the fraction off: h = 100 with entries of 40 gives 2, so entries 0 to 2 stay
    // and those from 3 on are destroyed.
    const uint32_t fit = uint32_t(h / EntryHeight(monitor));
    uint32_t index = 0;
    for (FrameId entry = FirstEntry(monitor); entry; entry = NextEntry(entry), ++index) {
        if (index != fit)
            continue;
        // Destroys from the end backwards, so the entry the walk stands on remains valid.
        while (FrameId last = FrameGetRelative(list, FRAME_REL_CHILD_LAST, 0)) {
            if (last == entry)
                break;
            FrameDestroy(last);
        }
        break;
    }
}

}   // namespace

// The state hangs on the frame's parameter from CREATE to DESTROY; the other messages that use it
// rely on having come in between.
uint32_t GmDamageEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* state = static_cast<CDamageEntry*>(hdr->param ? *hdr->param : nullptr);
    const FrameId entry = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            state = new CDamageEntry{0, 1, 0, 0};
            *hdr->param = state;
            // Both texts must exist before EntrySet, which fills the name and hides the count of
            // 1. The icon is made there too.
            EntryCreateText(entry, 0x8101, ENTRY_CHILD_COUNT);
            EntryCreateText(entry, 0x100, ENTRY_CHILD_NAME);
            // The payload points to the creation parameter, itself a pointer to the damage, hence
            // two dereferences.
            EntrySet(entry, state, **static_cast<const GmDamage* const*>(payload));
            // Render updates carry the elapsed time to EntryAge; without them the entry would
            // neither fade nor become free.
            FrameMsgRegister(entry, FRAME_MSG_RENDER_UPDATE);
            FrameMouseSetFlags(entry, 0, uint32_t(-1));
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete state;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            if (layout->clientW > 0 && layout->clientH > 0)
                EntryArrange(entry, layout->clientW, layout->clientH);
            return 0;
        }
        // The parent is the list and its parent the monitor, whose font sets the height.
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {
                -1, EntryHeight(FrameGetParent(FrameGetParent(entry)))};
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            EntryAge(entry, state, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            return 0;
        // Resets just the count; age, damage and skill are overwritten by the SET that follows.
        case ENTRY_MSG_RESET:
            state->count = 1;
            if (FrameId count = FrameGetChild(entry, ENTRY_CHILD_COUNT))
                FrameShow(count, 0);
            return 0;
        case ENTRY_MSG_GET_AGE:
            *static_cast<float*>(out) = state->age;
            return 0;
        case ENTRY_MSG_GET_STATE:
            static_cast<uint32_t*>(out)[0] = state->damage;
            static_cast<uint32_t*>(out)[1] = state->skill;
            return 0;
        case ENTRY_MSG_INCREMENT:
            ++state->count;
            EntryShowCount(entry, *state);
            return 0;
        case ENTRY_MSG_GET_COUNT:
            *static_cast<uint32_t*>(out) = state->count;
            return 0;
        case ENTRY_MSG_SET:
            EntrySet(entry, state, *static_cast<const GmDamage*>(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* state = static_cast<CDamageMonitor*>(hdr->param ? *hdr->param : nullptr);
    const FrameId monitor = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            state = new CDamageMonitor{};
            *hdr->param = state;
            FrameMsgRegister(monitor, AV_MSG_DAMAGE);
            const FrameId list =
                FrameCreate(monitor, 0, CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
            if (list)
                FrameMouseSetFlags(list, 0, uint32_t(-1));
            FrameMouseSetFlags(monitor, 0, uint32_t(-1));
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete state;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            if (layout->clientW > 0 && layout->clientH > 0)
                MonitorArrange(monitor, state, layout->clientW, layout->clientH);
            return 0;
        }
        case AV_MSG_DAMAGE:
            MonitorOnDamage(monitor, state, *FrameBroadcastRead<AV_MSG_DAMAGE>(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Returns the number of all entries, free ones included, even when it exceeds capacity; entries
// beyond capacity are counted but not written.
uint32_t GmDamageMonitorGetEntries(FrameId monitor, FrameId* entries, uint32_t capacity) {
    uint32_t count = 0;
    for (FrameId entry = FirstEntry(monitor); entry; entry = NextEntry(entry), ++count)
        if (count < capacity)
            entries[count] = entry;
    return count;
}

// A free entry reports skill 0 but still the damage and count of its last use.
GmDamageEntryState GmDamageEntryGetState(FrameId entry) {
    uint32_t words[2] = {};
    FrameMsgSend(entry, ENTRY_MSG_GET_STATE, nullptr, words);
    float age = 0;
    FrameMsgSend(entry, ENTRY_MSG_GET_AGE, nullptr, &age);
    uint32_t count = 0;
    FrameMsgSend(entry, ENTRY_MSG_GET_COUNT, nullptr, &count);
    return {words[0], words[1], count, age};
}
