// qv/ui/game/msg/GmMsgsInt.h: what the game view's answers to the UI broadcasts and its keys
// share: the dialog rows they open, the view's flags and the calls between them; the modules and
// the engine around the view are reached through their owners' interfaces. Main event context
// thread; the view is the only caller, between its creation and its destruction.
#pragma once
#include <cstdint>

#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmViewInt.h"

// Floating dialog rows the handlers open beyond those GmViewInt.h names.
enum : uint32_t {
    GM_DLG_ANNOUNCEMENT = 7,
    GM_DLG_ATTRIBUTES = 8,
    GM_DLG_AUTO_TOURN = 9,
    GM_DLG_DECK_BUILDER = 10,
    GM_DLG_DYE = 11,
    GM_DLG_FEAT_BOARD = 12,
    GM_DLG_FRIENDS = 13,
    GM_DLG_GUILD = 14,
    GM_DLG_HAIR_STYLE = 15,
    GM_DLG_HELP_GUIDE = 16,
    GM_DLG_INV_ACCOUNT = 18,
    GM_DLG_INV_UPGRADE = 22,
    GM_DLG_MERCENARY_ROSTER = 24,
    GM_DLG_OBSERVE_SELECT = 26,
    GM_DLG_PARTY_BATTLE = 27,
    GM_DLG_PARTY_SEARCH = 29,
    GM_DLG_PVP_ITEM_CREATE = 38,
    GM_DLG_QUEST = 39,
    GM_DLG_SALVAGE = 40,
    GM_DLG_SCORE_CHART = 41,
    GM_DLG_SKILL_CAPTURE = 43,
    GM_DLG_SKILL_PLACE = 44,
    GM_DLG_SKILL_TOME = 45,
    GM_DLG_VOTE = 56,
};

// The view's flags (GM_VIEW_FLAG_*), which the handlers read and change.
uint32_t& GmMsgsFlags();

// Joining hero: a reminder of many unspent attribute points (also at the view's creation).
void GmViewHeroActivated(uint32_t hero, uint32_t agent);
// The developer skill log: the skill activity messages reach the view only while it is on.
void GmViewSetSkillLog(FrameId frame, bool on);
// Screen effect preset index (< 9) at a strength: effect, colour and blend, then a fade-in.
void GmViewApplyScreenEffect(uint32_t index, float strength);
// Salvage of an item with the tool the inventory chose (UI message 0x100000fb).
void GmViewSalvage(FrameId frame, uint32_t item);
