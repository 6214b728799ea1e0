// The game view's keys: the key commands it registers and what each does, the held keys whose
// effect ends at their release, and the developer keys of game masters (ctrl and shift exactly).
#include "qv/ui/game/view/GmViewInt.h"

#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameForm.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/DlgDev.h"
#include "qv/ui/game/msg/GmMsgsInt.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

enum : uint32_t {
    KEY_FLAGS_ANY = FRAME_KEY_ANY_MODIFIERS,
    KEY_FLAGS_DEV = FRAME_KEY_PRECEDENCE | FRAME_KEY_CTRL | FRAME_KEY_SHIFT,   // 0x29
    KEY_FLAGS_DEV_RELEASE = FRAME_KEY_PRECEDENCE | FRAME_KEY_ANY_MODIFIERS,    // 5
    CONST_KEY_ACTION_CANCEL = 175,
    CONST_KEY_COMMAND_PARTY_CANCEL = 219,
    KEY_WORLD_MAP = 140,
    KEY_COMMAND_FIRST = 128,
    KEY_COMMAND_LAST = 306,
    AV_FLAGS = 8,
    START_MENU_ITEMS = 17,
    HERO_NONE = 38,
    SCREEN_EFFECTS = 9,
    // Developer key tokens.
    TOKEN_QUICK_TOGGLE = 68,
};

// Frame messages to the HUD children.
enum : uint32_t {
    MSG_WEAPON_SET = 70,
    MSG_WEAPON_FLAG = 71,
    MSG_INVENTORY_BAG = 72,
    MSG_CHAT_CLOSE = 70,
    MSG_CHAT_FOCUS = 71,
    MSG_CHAT_QUERY = 72,
    MSG_CHAT_OPEN = 73,
    MSG_CHAT_START = 74,
    MSG_CHAT_NAME = 75,
    MSG_COMPASS_FLAG = 74,
    MSG_COMPASS_CLEAR = 75,
};

const GmMsgsWorld& KeysW() {
    return GmMsgsGetWorld();
}

bool Shift(const FrameMsgKey* key) {
    return key->modifiers & MODIFIER_SHIFT;
}

bool GameMap() {
    return KeysW().MissionCliGetMap() == 1;
}

uint32_t FoeFilter() {
    return GameMap() ? 0x2008u : 0x2000001u;
}

uint32_t AllyFilter() {
    if (!GameMap())
        return 0xA0;
    return KeysW().MissionCliIsObserver() ? 0x8000093u : 0xA000093u;
}

constexpr uint32_t ITEM_FILTER = 0x1000600;

uint32_t CurrentTarget() {
    if (const uint32_t manual = KeysW().AvSelectGetManual())
        return manual;
    return KeysW().AvSelectGetAuto();
}

void SendChild(FrameId frame, uint32_t code, uint32_t msgId, uintptr_t value) {
    if (FrameId child = FrameGetChild(frame, code))
        FrameMsgSend(child, msgId, FrameMsgWord(value), nullptr);
}

void KeysSendChat(const char16_t* line) {
    KeysW().CommCliSendChat(line);
}

void SelectEntry(uint32_t kind, uint32_t id) {
    UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, id};
    FrameMsgBroadcast(kind == 0 ? GM_MSG_SELECT_PLAYER : GM_MSG_SELECT_AGENT, &select, nullptr);
}

// Key commands 137, 148 and 304 show or hide a group of names while held.
void InvertNames(uint32_t flag, uint32_t pref) {
    if (KeysW().PrefGetFlag(pref))
        GmMsgsFlags() &= ~flag;
    else
        GmMsgsFlags() |= flag;
    KeysW().GmViewSetNameFilter();
}

void RestoreNames(uint32_t flag, uint32_t pref) {
    if (KeysW().PrefGetFlag(pref))
        GmMsgsFlags() |= flag;
    else
        GmMsgsFlags() &= ~flag;
}

void SmartTarget() {
    const uint32_t filter = FoeFilter();
    const uint32_t manual = KeysW().AvSelectGetManual();
    if (manual && KeysW().AvMatches(manual, filter)) {
        KeysW().AvTargetSelectNext(filter);
        return;
    }
    const uint32_t automatic = KeysW().AvSelectGetAuto();
    if (automatic && KeysW().AvMatches(automatic, filter)) {
        KeysW().AvSelectSetManual(automatic);
        return;
    }
    KeysW().AvTargetSelectNearest(filter);
}

// Template keys: close an open window of the kind, then ask for the load, manage or save dialog.
void TemplateKey(uint32_t key) {
    static const uint32_t KINDS[] = {2, 3, 4, 5, 6};
    const uint32_t kind = KINDS[key - 209];
    if ((kind == 2 || kind == 5) && !KeysW().CharCliPlayerTestFlagBit11())
        return;
    uint32_t open = 0;
    FrameMsgBroadcast(GM_MSG_TEMPLATE_QUERY, FrameMsgWord(kind), &open);
    if (open)
        FrameMsgBroadcast(GM_MSG_TEMPLATE_CLOSE, FrameMsgWord(kind), nullptr);
    const uint32_t agent = KeysW().CharCliAgentGetControlled();
    uint32_t words[2] = {0, agent};
    switch (kind) {
        case 2:
        case 3:
            words[0] = kind == 2 ? 1 : 0;
            FrameMsgBroadcast(GM_MSG_TEMPLATE_LOAD, words, nullptr);
            break;
        case 4:
            words[0] = 2;
            FrameMsgBroadcast(GM_MSG_TEMPLATE_MANAGE, words, nullptr);
            break;
        case 5:
        case 6:
            words[0] = kind == 5 ? 1 : 0;
            FrameMsgBroadcast(GM_MSG_TEMPLATE_SAVE, words, nullptr);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable");
    }
}

constexpr uint32_t kPetOwn = 0xffffffff;

// The pet commander of the controlled character's first pet (kPetOwn), or of the first pet of
// the hero whose commander sits in the slot.
void TogglePet(uint32_t slot) {
    const uint32_t controlled = KeysW().CharCliAgentGetControlled();
    uint32_t cursor = 0;
    CharCliPetRecord pet;
    while (KeysW().CharCliPetEnumNext(&cursor, &pet)) {
        bool match;
        if (slot == kPetOwn) {
            match = pet.owner == controlled;
        } else {
            const GmHeroCommanderRecord* commander =
                KeysW().GmHeroCommanderFindByHero(KeysW().CharCliHeroFromAgent(pet.owner));
            match = pet.owner != controlled && commander && commander->slotIndex == slot;
        }
        if (match) {
            FrameMsgBroadcast(GM_MSG_PET_TOGGLE, FrameMsgWord(pet.agent), nullptr);
            return;
        }
    }
}

// Names the prop under the pointer in the log: by its archive file id when its model name is
// an archive pseudo path, else by the name.
void LogPropUnderPointer(const Vector2& pointer) {
    Vector3 nearPoint, farPoint, direction;
    KeysW().GrTransformUnprojectPoint(&nearPoint, pointer.x, pointer.y, false);
    KeysW().GrTransformUnprojectPoint(&farPoint, pointer.x, pointer.y, true);
    MathSub3d(&direction, farPoint, nearPoint);
    MathNormalize3d(&direction);
    float distance = 25000;
    KeysW().MapTerrainIntersectSegment(nearPoint, direction, &distance);
    uint32_t prop = 0;
    if (!KeysW().MapIntersectPropsRender(nearPoint, direction, &distance, &prop)) {
        LogMsg(1, "No prop intersection found");
        return;
    }
    const char16_t* name = KeysW().MapGetPropModelName(prop);
    if (name && name[0] >= 0x100 && name[1] >= 0x100 && !name[2]) {
        const uint32_t fileId = uint32_t(name[0] - 0x100) + uint32_t(name[1] - 0x100) * 0xFF00 + 1;
        LogMsg(1, "Intersection with prop file 0x%x found", fileId);
    } else {
        LogMsgW(1, u"Intersection with prop file \"%s\" found", name ? name : u"");
    }
}

void HeroSkillKeyFor(uint32_t key) {
    static const uint32_t STARTS[] = {229, 237, 245, 262, 270, 278, 286};
    for (uint32_t c = 0; c < std::size(STARTS); ++c) {
        if (key >= STARTS[c] && key < STARTS[c] + 8) {
            GmViewHeroSkillKey(c, key - STARTS[c]);
            return;
        }
    }
}

// The key command table (key commands 128 to 306).
void KeyCommand(FrameId frame, const FrameMsgKey* key) {
    const uint32_t k = key->token;
    const bool shift = Shift(key);
    const uint32_t target = CurrentTarget();
    switch (k) {
        case 128:
            KeysW().GmViewInteract(target, 0, 0);
            return;
        case 129:
        case 130:
        case 131:
        case 132:
            SendChild(frame, CONTROL_WEAPON_BAR, MSG_WEAPON_SET, k - 129);
            return;
        case 133:
            KeysW().DialogCloseAll(frame);
            return;
        case 134:
            SendChild(frame, CONTROL_WEAPON_BAR, MSG_WEAPON_FLAG, shift ? 0 : 1);
            return;
        case 136:
            if (!(key->modifiers & MODIFIER_CTRL)) {
                SendChild(frame, CONTROL_CHAT, MSG_CHAT_START, 0);
                SendChild(frame, CONTROL_CHAT, MSG_CHAT_FOCUS, 0);
            } else if (KeysW().AvValidate(target)) {
                if (const uint32_t player = KeysW().AvCharGetPlayerId(target))
                    if (const char16_t* name = KeysW().CharCliPlayerGetPlainName(player))
                        GmViewChatWhisperTo(frame, name);
            }
            return;
        case 137:
            InvertNames(GM_VIEW_FLAG_NAMES_FIRST, 89);
            return;
        case 148:
            InvertNames(GM_VIEW_FLAG_NAMES_SECOND, 90);
            return;
        case 138:
            KeysW().DialogToggle(frame, GM_DLG_ATTRIBUTES, nullptr);
            return;
        case 139:
            KeysW().DialogToggle(frame, DLG_INVENTORY, nullptr);
            return;
        case 142:
            KeysW().DialogToggle(frame, GM_DLG_QUEST, nullptr);
            return;
        case 143:
            KeysW().DialogToggle(frame, GM_DLG_DECK_BUILDER, nullptr);
            return;
        case 144:
            KeysW().GmCamSetReverse(1);
            return;
        case 147:
            KeysW().AvTargetSelectNearest(FoeFilter());
            return;
        case 149:
            shift ? KeysW().AvTargetSelectPrev(FoeFilter())
                  : KeysW().AvTargetSelectNext(FoeFilter());
            return;
        case 158:
            shift ? KeysW().AvTargetSelectNext(FoeFilter())
                  : KeysW().AvTargetSelectPrev(FoeFilter());
            return;
        case 159: {
            uint32_t kind, id;
            if (KeysW().PartyCliGetEntry(0, &kind, &id) && kind == 0)
                SelectEntry(1, KeysW().CharCliPlayerGetAgent(id));
            return;
        }
        case 160: {
            const uint32_t controlled = KeysW().CharCliAgentGetControlled();
            if (KeysW().AvValidate(controlled))
                KeysW().AvSelectSetManual(controlled);
            return;
        }
        case 161:
            if (FrameId chat = FrameGetChild(frame, CONTROL_CHAT)) {
                const bool open = FrameMsgSend(chat, MSG_CHAT_QUERY, nullptr, nullptr);
                FrameMsgSend(chat, open ? MSG_CHAT_CLOSE : MSG_CHAT_OPEN, nullptr, nullptr);
            }
            return;
        case CONST_KEY_ACTION_CANCEL:
            KeysW().CharCliCancelAction();
            KeysW().CharCliSyncPosition();
            KeysW().WalkStop();
            GmViewHeroFlagCommand(frame, k);
            return;
        case 176:
            KeysW().GmCamSetFreeLook(1);
            return;
        case 178:
        case 179:
        case 180:
        case 181:
            if (DialogGetFrame(frame, DLG_INVENTORY) || KeysW().MissionCliIsSealedDeckMap())
                return;
            if (FrameId inventory = KeysW().DialogShow(frame, DLG_INVENTORY, true, nullptr))
                FrameMsgSend(inventory, MSG_INVENTORY_BAG, FrameMsgWord(k - 178), nullptr);
            return;
        case 182:
            KeysW().DialogToggle(frame, DLG_MAP_WINDOW, nullptr);
            return;
        case 184:
            KeysW().DialogToggle(frame, DLG_INV_AGGREGATE, nullptr);
            return;
        case 185:
            KeysW().DialogToggle(frame, GM_DLG_FRIENDS, nullptr);
            return;
        case 186:
            KeysW().DialogToggle(frame, GM_DLG_GUILD, nullptr);
            return;
        case 188:
            KeysW().AvTargetSelectNearest(AllyFilter());
            return;
        case 189:
            KeysW().DialogToggle(frame, GM_DLG_SCORE_CHART, nullptr);
            return;
        case 190:
            if (const char16_t* name = KeysW().CtChatEditGetLastWhisperName())
                GmViewChatWhisperTo(frame, name);
            else
                SendChild(frame, CONTROL_CHAT, MSG_CHAT_START, 0);
            return;
        case 191:
            if (GameMap())
                KeysW().GmViewTogglePartyWindow(frame);
            else
                KeysW().DialogToggle(frame, GM_DLG_PARTY_SEARCH, nullptr);
            return;
        case 194:
            if (KeysW().MissionCliIsObserver())
                KeysW().GmViewShowLeaveObserver(frame);
            else
                KeysW().DialogToggle(frame, GM_DLG_OBSERVE_SELECT, nullptr);
            return;
        case 195:
            KeysW().AvTargetSelectNearest(ITEM_FILTER);
            return;
        case 196:
        case 197:
            ((k == 196) != shift) ? KeysW().AvTargetSelectNext(ITEM_FILTER)
                                  : KeysW().AvTargetSelectPrev(ITEM_FILTER);
            return;
        case 202:
        case 203:
            GmViewCyclePartyMember((k == 202) != shift);
            return;
        case 204:
            KeysW().GmViewInteract(target, 1, 0);
            return;
        case 205:
            KeysW().CharCliDropBundle();
            return;
        case 206:
            KeysW().GmCamZoom(1);
            return;
        case 207:
            KeysW().GmCamZoom(-1);
            return;
        case 208:
            GmMsgsFlags() |= GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
            return;
        case 218:
            if (!GameMap() && KeysW().CharCliPlayerTestFlagBit11())
                KeysW().DialogToggle(frame, GM_DLG_PVP_ITEM_CREATE, nullptr);
            return;
        case 214:
        case 215:
        case 216:
        case 217:
        case 258:
        case 259:
        case 260:
        case 261:
        case CONST_KEY_COMMAND_PARTY_CANCEL:
            GmViewHeroFlagCommand(frame, k);
            return;
        case 220:
        case 221:
        case 222:
        case 294:
        case 295:
        case 296:
        case 297:
            if (const GmHeroCommanderRecord* commander =
                    KeysW().GmHeroCommanderGetBySlot(k <= 222 ? k - 220 : k - 294 + 3))
                FrameMsgBroadcast(GM_MSG_COMMANDER_TOGGLE, FrameMsgWord(commander->heroId),
                                  nullptr);
            return;
        case 223:
            TogglePet(kPetOwn);
            return;
        case 224:
        case 225:
        case 226:
        case 254:
        case 255:
        case 256:
        case 257:
            TogglePet(k <= 226 ? k - 224 : k - 254 + 3);
            return;
        case 227:
            KeysW().AvSelectSetManual(0);
            return;
        case 228:
            KeysW().DialogToggle(frame, GM_DLG_HELP_GUIDE, nullptr);
            return;
        case 253:
            KeysW().DialogToggle(frame, DLG_PARTY_MINIONS, nullptr);
            return;
        case 300:
            SmartTarget();
            return;
        case 301: {
            uint32_t agent = KeysW().AvSelectGetManual();
            if (!agent) {
                agent = KeysW().AvSelectGetAuto();
                if (agent)
                    KeysW().AvSelectSetManual(agent);
            }
            KeysW().GmCamSetSecondAgent(agent);
            return;
        }
        case 302:
            if (KeysW().AvSelectGetManual())
                KeysW().AvTargetClear();
            else
                KeysW().DialogCloseAll(frame);
            return;
        case 303:
            if (FrameId bar = FrameGetChild(frame, CONTROL_START_MENU_BAR))
                KeysW().StartMenuBarToggle(bar);
            return;
        case 304:
            GmMsgsFlags() |= GM_VIEW_FLAG_NAMES_FIRST | GM_VIEW_FLAG_NAMES_SECOND;
            KeysW().GmViewSetNameFilter();
            return;
        case 305:
            KeysW().AvTargetSelectScreenNext(FoeFilter());
            return;
        case 306:
            KeysW().AvTargetSelectScreenPrev(FoeFilter());
            return;
        default:
            break;
    }
    if (k >= 150 && k <= 157)
        GmViewSelectPartyMember(k - 150);
    else if (k >= 198 && k <= 201)
        GmViewSelectPartyMember(k - 198 + 8);
    else if (k >= 164 && k <= 171)
        KeysW().GmSkillUse(KeysW().CharCliAgentGetControlled(), k - 164);
    else if (k >= 209 && k <= 213)
        TemplateKey(k);
    else if ((k >= 229 && k <= 293) && !(k >= 254 && k <= 261))
        HeroSkillKeyFor(k);
}

// Start menu items bound to the key: when it has some and none of them is available, the key
// does nothing at all.
bool BlockedByStartMenu(uint32_t key) {
    uint32_t cursor = 0;
    bool any = false;
    for (uint32_t item; (item = KeysW().StartMenuFindItemByKey(key, &cursor)) < START_MENU_ITEMS;) {
        any = true;
        if (KeysW().StartMenuIsItemAvailable(item))
            return false;
    }
    return any;
}

void RegisterList(FrameId frame, const uint32_t (*ranges)[2], size_t count) {
    for (size_t i = 0; i < count; ++i)
        for (uint32_t key = ranges[i][0]; key <= ranges[i][1]; ++key)
            FrameKeyRegister(frame, key, KEY_FLAGS_ANY);
}

const uint32_t PLAYER_KEYS[][2] = {
    {175, 175}, {204, 204}, {129, 132}, {178, 181}, {205, 205}, {134, 134}, {143, 143},
    {138, 138}, {139, 139}, {194, 194}, {253, 253}, {142, 142}, {202, 202}, {203, 203},
    {184, 184}, {301, 301}, {164, 171}, {229, 252}, {262, 293},
};
const uint32_t COMMON_KEYS[][2] = {
    {128, 128}, {176, 176}, {206, 206}, {207, 207}, {133, 133}, {140, 140}, {185, 185}, {186, 186},
    {228, 228}, {194, 194}, {191, 191}, {189, 189}, {182, 182}, {302, 302}, {303, 303}, {209, 213},
    {144, 144}, {208, 208}, {218, 218}, {136, 136}, {190, 190}, {161, 161}, {137, 137}, {148, 148},
    {304, 304}, {150, 157}, {198, 201}, {147, 147}, {188, 188}, {195, 195}, {149, 149}, {227, 227},
    {158, 158}, {196, 196}, {197, 197}, {159, 159}, {160, 160}, {300, 300}, {305, 305}, {306, 306},
    {214, 217}, {258, 261}, {219, 219}, {220, 222}, {294, 297}, {223, 226}, {254, 257},
};
const uint32_t DEV_TOKENS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};

}   // namespace

void GmViewRegisterKeys(FrameId frame) {
    if (!KeysW().MissionCliIsObserver()) {
        RegisterList(frame, PLAYER_KEYS, std::size(PLAYER_KEYS));
        WalkRegisterKeys(frame);
    }
    RegisterList(frame, COMMON_KEYS, std::size(COMMON_KEYS));
    if (KeysW().MissionCliIsGameMaster())
        GmViewRegisterDevKeys(frame);
    if (KeysW().GmCamIsModeOn(2))
        KeysW().GmCamFreeFlyRegisterKeys(frame);
}

void GmViewRegisterDevKeys(FrameId frame) {
    for (uint32_t token : DEV_TOKENS)
        FrameKeyRegister(frame, token, KEY_FLAGS_DEV);
}

void GmViewKeyDown(FrameId frame, const FrameMsgKey* key) {
    const uint32_t k = key->token;
    if (KeysW().MissionCliIsGameMaster() && GmViewDevKeyDown(frame, k, key->modifiers))
        return;
    const bool freeFly = KeysW().GmCamIsModeOn(2);
    if (freeFly && KeysW().GmCamFreeFlyKeyDown(k))
        return;
    if (KeysW().AvIsCinematic())
        return;
    if (BlockedByStartMenu(k))
        return;
    if (k == KEY_WORLD_MAP) {
        KeysW().GmViewToggleWorldMap(frame);
        return;
    }
    if (KeysW().GmViewIsWorldMapShown(frame))
        return;
    if (!KeysW().MissionCliIsObserver() && !freeFly) {
        uint32_t handled = 0;
        KeysW().WalkKeyDown(k, &handled);
        if (handled) {
            KeysW().DialogCloseNpcInteract(frame);
            return;
        }
    }
    if (k >= KEY_COMMAND_FIRST && k <= KEY_COMMAND_LAST)
        KeyCommand(frame, key);
}

void GmViewKeyUp(FrameId frame, const FrameMsgKey* key) {
    const uint32_t k = key->token;
    uint32_t& flags = GmMsgsFlags();
    if (k == TOKEN_QUICK_TOGGLE && (flags & GM_VIEW_FLAG_QUICK_TOGGLE) &&
        KeysW().MissionCliIsGameMaster()) {
        LogMsg(1, "Disengaging quick-toggle of concise skill descriptions.");
        KeysW().PrefSetFlag(50, !KeysW().PrefGetFlag(50));
        flags &= ~GM_VIEW_FLAG_QUICK_TOGGLE;
        FrameKeyUnregister(frame, TOKEN_QUICK_TOGGLE, KEY_FLAGS_DEV_RELEASE);
        FrameKeyRegister(frame, TOKEN_QUICK_TOGGLE, KEY_FLAGS_DEV);
    }
    switch (k) {
        case 137:
            RestoreNames(GM_VIEW_FLAG_NAMES_FIRST, 89);
            KeysW().GmViewSetNameFilter();
            break;
        case 148:
            RestoreNames(GM_VIEW_FLAG_NAMES_SECOND, 90);
            KeysW().GmViewSetNameFilter();
            break;
        case 304:
            if (!KeysW().PrefGetFlag(89))
                flags &= ~GM_VIEW_FLAG_NAMES_FIRST;
            if (!KeysW().PrefGetFlag(90))
                flags &= ~GM_VIEW_FLAG_NAMES_SECOND;
            KeysW().GmViewSetNameFilter();
            break;
        case 144:
            KeysW().GmCamSetReverse(0);
            break;
        case 176:
            KeysW().GmCamSetFreeLook(0);
            break;
        case 208:
            flags &= ~GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
            break;
        default:
            break;
    }
    KeysW().GmCamFreeFlyKeyUp(k);
    if (!KeysW().MissionCliIsObserver()) {
        uint32_t handled = 0;
        KeysW().WalkKeyUp(k, &handled);
    }
}

// F5 and F6: the developers' sound and text dialogs, each opened or closed in turn.
static void ToggleDevDialog(FrameId view, uint32_t child) {
    if (const FrameId open = FrameGetChild(view, child)) {
        FrameDestroy(open);
        return;
    }
    if (child == CONTROL_DEV_A) {
        if (const FrameId dialog = FrameCreate(view, 32, child, DlgDevSoundProc, nullptr, nullptr))
            FramePushClass(dialog, UiCtlDlgProc, 65);
    } else if (const FrameId dialog =
                   FrameCreate(view, 0, child, DlgDevTextProc, nullptr, u"DevText")) {
        FrameApplyForm(dialog, u"GmView-Dialog");
    }
}

bool GmViewDevKeyDown(FrameId frame, uint32_t token, uint32_t modifiers) {
    ASSERT_TEXT(KeysW().MissionCliIsGameMaster(), "MissionCliIsGameMaster()");
    if (modifiers != (MODIFIER_CTRL | MODIFIER_SHIFT))
        return false;
    GmViewState* state = GmViewGetState();
    switch (token) {
        case 26:
        case 27: {
            const uint32_t count = KeysW().MapGetPointCount();
            if (!count)
                return true;
            if (token == 26)
                state->devMapPoint = state->devMapPoint ? state->devMapPoint - 1 : count - 1;
            else
                state->devMapPoint = state->devMapPoint + 1 >= count ? 0 : state->devMapPoint + 1;
            KeysW().WalkDevGoToMapPoint(state->devMapPoint);
            return true;
        }
        case 33:
            KeysW().DevTool("MapDevKeyF2");
            return true;
        case 34:
            state->devHighDetail = !state->devHighDetail;
            KeysW().ModelForceHighLod(state->devHighDetail);
            KeysW().ModelDisableImpostors(state->devHighDetail);
            return true;
        case 35:
            KeysW().DevTool("ModelDevKeyF4");
            return true;
        case 36:
        case 37:
            ToggleDevDialog(frame, token == 36 ? CONTROL_DEV_A : CONTROL_DEV_TEXT);
            return true;
        case 38:
            if (state->devEffectPreset + 1 >= int32_t(SCREEN_EFFECTS)) {
                state->devEffectPreset = -1;
                KeysW().PostProcFadeOut(1);
            } else {
                GmViewApplyScreenEffect(uint32_t(++state->devEffectPreset), 1);
            }
            return true;
        case 39:
            KeysW().DevTool("MapDevKeyF8");
            return true;
        case 40:
            state->devRenderer = !state->devRenderer;
            KeysW().DevTool("GrDevSetSwitch");
            return true;
        case 41:
            KeysSendChat(u"/.write");
            return true;
        case 42:
            LogPropUnderPointer(state->pointer);
            return true;
        case 65:
            KeysW().AvLogSave(u"AvError.log");
            return true;
        case TOKEN_QUICK_TOGGLE:
            if (!(state->flags & GM_VIEW_FLAG_QUICK_TOGGLE)) {
                LogMsg(1, "Engaging quick-toggle of concise skill descriptions.");
                KeysW().PrefSetFlag(50, !KeysW().PrefGetFlag(50));
                state->flags |= GM_VIEW_FLAG_QUICK_TOGGLE;
                // Registered again for any modifiers so that the release arrives even when ctrl
                // or shift went up first.
                FrameKeyUnregister(frame, TOKEN_QUICK_TOGGLE, KEY_FLAGS_DEV);
                FrameKeyRegister(frame, TOKEN_QUICK_TOGGLE, KEY_FLAGS_DEV_RELEASE);
            }
            return true;
        case 69:
            return true;
        case 70:
            KeysW().GmCamSetMode(2, !KeysW().GmCamIsModeOn(2));
            FrameKeyUnregisterAll(frame);
            GmViewRegisterKeys(frame);
            return true;
        case 75:
            KeysW().DevTool("MapDevKeyK");
            return true;
        case 76: {
            const bool on = !(state->flags & GM_VIEW_FLAG_SKILL_LOG);
            GmViewSetSkillLog(frame, on);
            state->flags =
                on ? state->flags | GM_VIEW_FLAG_SKILL_LOG : state->flags & ~GM_VIEW_FLAG_SKILL_LOG;
            return true;
        }
        case 79:
            KeysW().DevTool("MapDevKeyO");
            return true;
        case 80:
            KeysW().DevTool("MapDevKeyP");
            return true;
        case 83:
            KeysW().AgentResyncFromServer();
            return true;
        case 84:
            KeysW().WalkDevGoToScreenPoint(state->pointer);
            return true;
        case 86:
            KeysW().MapSetPref(0, KeysW().MapGetPref(0) == 1 ? 0 : 1);
            KeysW().DevTool("MapDevKeyV");
            return true;
        case 90:
            KeysSendChat(u"/.hotkey 1 4");
            return true;
        default:
            return false;   // 82 and unknown tokens go on as ordinary keys
    }
}

void GmViewSelectPartyMember(uint32_t member) {
    uint32_t kind, id;
    if (KeysW().PartyCliGetEntry(member, &kind, &id))
        SelectEntry(kind, id);
}

void GmViewCyclePartyMember(bool forward) {
    const uint32_t controlled = KeysW().CharCliAgentGetControlled();
    const bool alive =
        controlled && KeysW().AvValidate(controlled) && !KeysW().AvCharIsDead(controlled);
    const uint32_t reference = alive ? CurrentTarget() : KeysW().AvGetFocusAgent();
    const uint32_t count = KeysW().PartyCliGetEntryCount();
    if (!count)
        return;
    const uint32_t referencePlayer = reference ? KeysW().AvCharGetPlayerId(reference) : 0;
    uint32_t position = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind, id;
        const bool found = KeysW().PartyCliGetEntry(i, &kind, &id);
        ASSERT_TEXT(found, "slot");
        const bool match = kind == 0 ? (referencePlayer && id == referencePlayer)
                                     : (!referencePlayer && id == reference);
        if (match) {
            position = i;
            break;
        }
    }
    uint32_t start;
    if (forward)
        start = position + 1 >= count ? 0 : position + 1;
    else
        start = position == 0 || position >= count ? count - 1 : position - 1;
    uint32_t at = start;
    do {
        uint32_t kind, id;
        const bool found = KeysW().PartyCliGetEntry(at, &kind, &id);
        ASSERT_TEXT(found, "slot");
        const uint32_t agent = kind == 0 ? KeysW().CharCliPlayerGetAgent(id) : id;
        if (!alive || KeysW().AvValidate(agent)) {
            SelectEntry(kind, id);
            return;
        }
        at = forward ? (at + 1 >= count ? 0 : at + 1) : (at == 0 ? count - 1 : at - 1);
    } while (at != start);
}

void GmViewHeroFlagCommand(FrameId frame, uint32_t key) {
    const FrameId compass = FrameGetChild(frame, CONTROL_COMPASS);
    if (!compass)
        return;
    if (key == CONST_KEY_COMMAND_PARTY_CANCEL) {
        FrameMsgSend(compass, MSG_COMPASS_CLEAR, FrameMsgWord(0), nullptr);
        return;
    }
    uint32_t avFlag = AV_FLAGS;
    if (key >= 214 && key <= 217)
        avFlag = key - 214;
    else if (key >= 258 && key <= 261)
        avFlag = key - 258 + 4;
    else
        ASSERT_TEXT(key == CONST_KEY_ACTION_CANCEL,
                    "key == 175 || key == 214..217 || key == 219 || key == 258..261");
    ASSERT_TEXT(avFlag < AV_FLAGS || key == CONST_KEY_ACTION_CANCEL,
                "avFlag < AV_FLAGS || key == CONST_KEY_ACTION_CANCEL");
    FrameMsgSend(compass, MSG_COMPASS_FLAG, FrameMsgWord(avFlag), nullptr);
}

void GmViewHeroSkillKey(uint32_t commanderSlot, uint32_t skillSlot) {
    uint32_t hero = HERO_NONE;
    uint32_t cursor = 0;
    while (const GmHeroCommanderRecord* commander = KeysW().GmHeroCommanderEnum(&cursor)) {
        if (commander->rosterIndex == commanderSlot) {
            hero = commander->heroId;
            break;
        }
    }
    if (hero == HERO_NONE)
        return;
    const uint32_t agent = KeysW().CharCliHeroGetAgent(hero);
    if (!agent || !KeysW().CharCliSkillBarHas(agent, skillSlot))
        return;
    if (GmMsgsFlags() & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) {
        KeysW().CharCliHeroSkillToggle(agent, skillSlot);
        return;
    }
    if (!GameMap())
        return;
    if (KeysW().CharCliSkillIsCurrent(agent, skillSlot))
        KeysW().CharCliHeroStopSkill(agent, skillSlot);
    else
        KeysW().CharCliHeroUseSkill(agent, skillSlot, CurrentTarget());
}

void GmViewChatWhisperTo(FrameId frame, const char16_t* name) {
    const FrameId chat = FrameGetChild(frame, CONTROL_CHAT);
    if (!chat)
        return;
    FrameMsgSend(chat, MSG_CHAT_START, nullptr, nullptr);
    FrameMsgSend(chat, MSG_CHAT_NAME, const_cast<char16_t*>(name), nullptr);
}
