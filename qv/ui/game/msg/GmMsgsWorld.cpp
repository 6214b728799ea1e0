// The game view's message and key handling as it reaches the program's modules.
#include "qv/ui/game/msg/GmMsgsInt.h"

#include "base/rtl/Log.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/chat/Ct.h"
#include "qv/comm/CommCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/Pref.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiDistrict.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/vendor/VendorWnd.h"

namespace {

// Each entry is bound by name to the program function of the same name, so the order of the
// entries has to follow the declaration of GmMsgsWorld.
const GmMsgsWorld MSGS_PROGRAM_WORLD = {
    .UiIconCacheRemove = UiIconCacheRemove,
    .UiIconItemChanged = UiIconItemChanged,
    .GmFriendAddRecent = GmFriendAddRecent,
    .CtChatEditGetLastWhisperName = CtChatEditGetLastWhisperName,
    .VnBagGetPrefFlag = VnBagGetPrefFlag,
};

// Starts at the program's table and is never null, which lets GmMsgsGetWorld dereference it
// without a check.
const GmMsgsWorld* s_msgsWorld = &MSGS_PROGRAM_WORLD;

}   // namespace

const GmMsgsWorld& GmMsgsGetWorld() {
    return *s_msgsWorld;
}

// Keeps the pointer and not a copy, so the table passed in must outlive its use here. Null puts
// the program's table back.
void GmMsgsSetWorld(const GmMsgsWorld* world) {
    s_msgsWorld = world ? world : &MSGS_PROGRAM_WORLD;
}
