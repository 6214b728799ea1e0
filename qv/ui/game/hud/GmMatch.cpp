// The match frame of a competitive map: the competing teams on a circle round the view's centre,
// each with its name, territory, rank and rating beside its tabard. The best-ranked team stands
// straight below the centre, the others follow counter-clockwise. The teams fade in one after the
// other, leave ten seconds later, and the match frame goes with the last of them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/ConstColor.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/GmWnd.h"

namespace {

constexpr uint32_t MAP_TYPE_ARENA = 3;
constexpr uint32_t MAP_TYPE_TOURNAMENT = 12;
constexpr uint32_t MAP_TYPE_LADDER = 16;
constexpr uint32_t MATCH_STYLES = 0xa0;
constexpr uint32_t TEAM_STYLES = 0x100;
// Seconds from the creation of the match frame until the first team begins to fade in.
constexpr float TEAM_FIRST_DELAY = 2;
// Applied from three teams up: four teams start at 2, 2.2, 2.4 and 2.6 seconds, while two teams
// start together at 2.
constexpr float TEAM_DELAY_STEP = 0.2f;
// Counted from the start of the fade in, which itself takes one second, so a team is fully opaque
// for about nine of the ten seconds.
constexpr float TEAM_SHOWN = 10;
constexpr float TEAM_FADE_OUT = 0.5f;
// With TABARD_SIDE this is the fixed ideal size a team reports; less TEXT_LEFT it leaves 200 units
// for the texts.
constexpr float TEAM_W = 300;
constexpr float TABARD_SIDE = 96;
constexpr float TEXT_LEFT = 100;   // the tabard and 4 units apart
constexpr float TEXT_GAP = 4;
constexpr uint32_t RATING_UNRATED = 1000;

// MatchTeamLayout and the tick handler find the children again by these codes.
enum : uint32_t {
    TEAM_CHILD_NAME = 0,
    TEAM_CHILD_TERRITORY = 1,
    TEAM_CHILD_RANK = 2,
    TEAM_CHILD_TABARD = 3,
};

// Messages of the figure control the tabard is drawn by.
enum : uint32_t {
    DOLL_MSG_BACKGROUND = 72,   // {ARGB, at once}
    DOLL_MSG_PART_MASK = 73,
    DOLL_MSG_OPACITY = 78,   // f32
    DOLL_MSG_TABARD = 79,
    DOLL_MSG_TEAM_COLOR = 80,
    DOLL_MSG_VIEW = 82,   // {u32, u32}
};

// Made by MatchProc on create and deleted by it on destroy; the pointer lives in the frame's param
// slot. MatchSetUp fills it from the team count and MatchLayout reads it.
struct CMatch {
    float angleStep;
    float radius;
};

// The tokens a match frame is made for; only MatchCreate builds one.
struct CMatchTokens {
    // Borrowed from an array local to MatchCreate, so the tokens must be read while the frame is
    // being created and the pointer must not be kept.
    const uint32_t* tokens;
    uint32_t teamCount;
};

// No rank comes back as 0, which would sort ahead of rank 1, so it is turned into the largest
// value. Ranks 3, 0 and 1 thus sort as 1, 3, unranked.
uint32_t MatchTeamRank(uint32_t token) {
    MissionCliScreens& mission = MissionCliGetScreens();
    const uint32_t rank =
        mission.MissionCliPartyGetRank(mission.MissionCliTeamGetPartyId(token, 0));
    return rank ? rank : 0xffffffff;   // unranked teams come last
}

// The order of creation carries the ranking: the best team is created first, and MatchLayout hands
// out the places on the circle by walking the children. The token doubles as the child code, from
// which MatchTeamSetUp gets back to the party.
void MatchSetUp(FrameId frame, CMatch* match, const CMatchTokens* data) {
    ASSERT_TEXT(data, "data.createParam");
    ASSERT_TEXT(data->teamCount, "teamCount");
    TArray<uint32_t> order;
    for (uint32_t i = 0; i < data->teamCount; ++i)
        order.Add(data->tokens[i]);
    // Stable, so teams of equal rank, several unranked ones included, keep the order in which
    // their tokens came in.
    std::stable_sort(order.Ptr(), order.Ptr() + order.Count(),
                     [](uint32_t a, uint32_t b) { return MatchTeamRank(a) < MatchTeamRank(b); });
    const uint32_t n = order.Count();
    const float step = n >= 3 ? TEAM_DELAY_STEP : 0;
    float delay = TEAM_FIRST_DELAY;
    for (uint32_t token : order) {
        // The team gets the address of the running delay, and MatchTeamProc reads it while
        // handling the create message, before the next line raises it for the following team.
        FrameCreate(frame, TEAM_STYLES, token, MatchTeamProc, &delay, nullptr);
        delay += step;
    }
    // In radians, and n is not zero after the assertion above. Two teams get a step of pi and face
    // each other 200 units apart; four get a quarter turn at radius 200.
    match->angleStep = 2 * std::numbers::pi_v<float> / float(n);
    match->radius = n == 2 ? 100.f : n <= 4 ? 200.f : 240.f;
}

// Each team centred on the circle at its ideal size, the first straight below the centre
// (y grows upward).
void MatchLayout(FrameId frame, const CMatch& match, float w, float h) {
    uint32_t i = 0;
    for (FrameId team = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); team;
         team = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, team), ++i) {
        const Vector2 size = FrameGetIdealSizeUnbounded(team);
        const float angle = float(i) * match.angleStep;
        // With four teams at radius 200 the centres lie at (0, -200), (200, 0), (0, 200) and
        // (-200, 0) from the middle: below, right, above, left. Taking off half the size turns a
        // centre into the lower left corner that FrameSetRect is given.
        const Vector2 pos = {w / 2 + match.radius * std::sin(angle) - size.x / 2,
                             h / 2 - match.radius * std::cos(angle) - size.y / 2};
        FrameSetRect(team, &pos, &size);
    }
}

// The coded text is handed over as the create parameter of the text control, so no later message
// has to set it.
FrameId TeamText(FrameId frame, uint32_t styles, uint32_t code, const char16_t* coded,
                 int32_t textStyle) {
    const FrameId text =
        FrameCreate(frame, styles, code, CtlTextProc, const_cast<char16_t*>(coded), nullptr);
    ASSERT(text);
    FrameSetTextStyle(text, textStyle);
    return text;
}

// Builds the children from the party's data, then leaves the team invisible until timer 0 starts
// its fade in.
void MatchTeamSetUp(FrameId frame, float delay) {
    MissionCliScreens& mission = MissionCliGetScreens();
    // The child code is the team token that MatchSetUp created this frame with.
    const uint32_t party = mission.MissionCliTeamGetPartyId(FrameGetChildCode(frame), 0);
    ASSERT_TEXT(party, "partyId");   // MatchCreate leaves out tokens without a party
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    TeamText(frame, 0x100, TEAM_CHILD_NAME, mission.MissionCliPartyGetName(party), 8);
    TeamText(frame, 0x80100, TEAM_CHILD_TERRITORY,
             TextEncode(UiTerritoryGetTextId(int32_t(mission.MissionCliPartyGetValue(party)))), 7);
    const uint32_t rank = mission.MissionCliPartyGetRank(party);
    const char16_t* rankText =
        rank ? TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, rank, 0) : TextEncode(537);
    // The finished rank text is nested as a coded parameter beside the rating number. A rating of
    // 0 is shown as 1000.
    const uint32_t rating = mission.MissionCliPartyGetInfoFlags(party);
    TeamText(frame, 0x100, TEAM_CHILD_RANK,
             TextEncodeParams(mission.MissionCliGetMapType() == MAP_TYPE_LADDER ? 61746 : 531,
                              TEXT_PARAM_CODED_FIRST, rankText, TEXT_PARAM_NUM_FIRST,
                              rating ? rating : RATING_UNRATED, 0),
             0);

    const FrameId tabard =
        FrameCreate(frame, 0xf100, TEAM_CHILD_TABARD, GmDollProc, nullptr, nullptr);
    ASSERT(tabard);
    FramePushClass(tabard, UiCtlFrameArtProc, UI_FRAME_ART_NO_INSETS);
    FrameMouseSetFlags(tabard, 0, uint32_t(-1));
    const Vector2 pos = {0, 0}, size = {TABARD_SIDE, TABARD_SIDE};
    FrameSetRect(tabard, &pos, &size);
    const uint32_t colorIndex = mission.MissionCliPartyGetTeamColor(party);
    uint32_t background[2] = {0, 1};
    if (colorIndex)   // a party without a team colour keeps a clear background
        ConstColorGetTeamColor(&background[0], colorIndex);
    FrameMsgSend(tabard, DOLL_MSG_PART_MASK, FrameMsgWord(0xffffff7f), nullptr);
    FrameMsgSend(tabard, DOLL_MSG_BACKGROUND, background, nullptr);
    FrameMsgSend(tabard, DOLL_MSG_TABARD,
                 const_cast<void*>(mission.MissionCliPartyGetTabard(party)), nullptr);
    FrameMsgSend(tabard, DOLL_MSG_TEAM_COLOR, FrameMsgWord(colorIndex), nullptr);
    uint32_t view[2] = {1, 1};
    FrameMsgSend(tabard, DOLL_MSG_VIEW, view, nullptr);
    // The figure is sent an opacity of its own, which must start at 0 as the team frame's does;
    // the tick handler keeps the two equal from then on.
    float opacity = 0;
    FrameMsgSend(tabard, DOLL_MSG_OPACITY, &opacity, nullptr);

    FrameSetOpacity(frame, 0);
    FrameMsgRegister(frame, FRAME_MSG_TICK);
    FrameSetTimer(frame, 0, delay);
}

// The texts stack upward from the tabard's bottom edge, at its right; the name takes at most two
// lines.
void MatchTeamLayout(FrameId frame, float w, float h) {
    // The height of 10000 lets the texts wrap freely while they are measured; the maximum keeps
    // the width from turning negative in a frame narrower than 100 units.
    const Vector2 room = {std::max(0.f, w - TEXT_LEFT), 10000};
    const float bottom = h - TABARD_SIDE;   // y grows upward: the tabard's bottom edge
    if (const FrameId tabard = FrameGetChild(frame, TEAM_CHILD_TABARD)) {
        const Vector2 pos = {0, bottom}, size = {TABARD_SIDE, TABARD_SIDE};
        FrameSetRect(tabard, &pos, &size);
    }
    float y = bottom;
    for (uint32_t code : {TEAM_CHILD_NAME, TEAM_CHILD_TERRITORY, TEAM_CHILD_RANK}) {
        const FrameId text = FrameGetChild(frame, code);
        if (!text)
            continue;
        Vector2 size = FrameGetIdealSize(text, &room);
        // Cutting the measured height also limits how far a long name pushes the territory and the
        // rank upward.
        if (code == TEAM_CHILD_NAME)
            size.y = std::min(size.y, 2 * FrameGetFontHeight(text));
        const Vector2 pos = {TEXT_LEFT, y};
        FrameSetRect(text, &pos, &size);
        y += size.y + TEXT_GAP;
    }
}

}   // namespace

void MatchCreate(FrameId view) {
    MissionCliScreens& mission = MissionCliGetScreens();
    if (mission.MissionCliGetMap() != 1)
        return;
    const uint32_t type = mission.MissionCliGetMapType();
    if (type != MAP_TYPE_ARENA && type != MAP_TYPE_TOURNAMENT && type != MAP_TYPE_LADDER)
        return;
    TArray<uint32_t> tokens;
    mission.MissionCliEnumTeamTokens(&tokens);
    // The tokens come from the server: one whose party the client does not know has nothing to
    // show and is left out.
    TArray<uint32_t> teams;
    for (uint32_t token : tokens) {
        if (mission.MissionCliTeamGetPartyId(token, 0))
            teams.Add(token);
        else
            LogMsg(2, "Match: team %08x has no party", token);
    }
    // Counted after the filtering: three tokens of which two have no party leave one team, and no
    // match frame is made.
    if (teams.Count() <= 1)
        return;
    CMatchTokens data = {teams.Ptr(), teams.Count()};
    FrameCreate(view, MATCH_STYLES, 0, MatchProc, &data, nullptr);
}

uint32_t MatchProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The slot holds nothing until the create case has filled it, so match can be null here; the
    // layout case relies on create having run.
    auto* match = static_cast<CMatch*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            match = new CMatch{};
            *hdr->param = match;
            // The payload points at the create parameter, so one dereference gives the address of
            // MatchCreate's CMatchTokens.
            MatchSetUp(frame, match, *static_cast<const CMatchTokens* const*>(payload));
            return 0;
        case FRAME_MSG_DESTROY:
            delete match;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The departing child is still in the list at this notice, so being first without a
            // successor means it is the last team. The fade of zero length then destroys the match
            // frame.
            if (notify->notifyId == FRAME_NOTIFY_DESTROYING &&
                FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0) == notify->childId &&
                !FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, notify->childId))
                FrameFade(frame, 0, 0, 0, FRAME_FADE_DESTROY_AT_END);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            MatchLayout(frame, *match, layout->clientW, layout->clientH);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t MatchTeamProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            // Messages that this procedure passes to FrameMsgCallBase go on to UiCtlTipProc.
            query->baseProc = UiCtlTipProc;
            query->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const auto* delay = *static_cast<const float* const*>(payload);
            ASSERT(delay);
            MatchTeamSetUp(frame, *delay);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            FrameMsgCallBase(hdr, payload, out);
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            MatchTeamLayout(frame, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {TEAM_W, TABARD_SIDE};
            return 0;
        case FRAME_MSG_TIMER:
            // Timer 0 opens and timer 1 closes. The first team starts at 2 seconds, is opaque at
            // 3, starts to leave at 12 and is destroyed at 12.5, which MatchProc learns through
            // its child notice.
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0) {
                FrameFade(frame, 0, 1, 1, 0);
                FrameSetTimer(frame, 1, TEAM_SHOWN);
            } else if (static_cast<const FrameMsgTimer*>(payload)->code == 1) {
                FrameFade(frame, 1, 0, TEAM_FADE_OUT, FRAME_FADE_DESTROY_AT_END);
            }
            return 0;
        case FRAME_MSG_TICK:
            // Copies the opacity of the running fade to the figure, so the tabard comes and goes
            // with the texts. The message still goes on to the base afterwards.
            if (const FrameId tabard = FrameGetChild(frame, TEAM_CHILD_TABARD)) {
                float opacity = FrameGetOpacity(frame);
                FrameMsgSend(tabard, DOLL_MSG_OPACITY, &opacity, nullptr);
            }
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
