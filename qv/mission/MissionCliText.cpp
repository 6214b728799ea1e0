// Result texts of a match (s2c 398): which text, with which team name and colour, by the result's
// kind, whether it concerns the player's own team and whether the player only observes. Main
// event context thread only.
#include <iterator>

#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/const/ConstColor.h"
#include "qv/party/cli/PartyCli.h"

namespace {

enum : uint32_t {
    COLOR_GREEN = 0xFF00FF00,
    COLOR_RED = 0xFFFF0000,
    COLOR_WHITE = 0xFFFFFFFF,
};

enum : uint8_t {
    RULE_DEFAULT,
    RULE_RED,
    RULE_WHITE,
    RULE_RED_OWN,       // red for the own team, else the default
    RULE_OWN_OBSERVE,   // red for the own team, else white when observing, else green
};

// A text id of 0 shows nothing; "named" texts take the team's colour name as parameter 10.
struct MissionResultRow {
    uint32_t own;
    uint32_t other;
    bool otherNamed;
    uint32_t observing;
    bool observingNamed;
    uint32_t second;
    uint8_t rule;
};

const MissionResultRow s_missionResultRows[] = {
    {2628, 0, false, 0, false, 0, RULE_RED},                    // 0
    {2629, 0, false, 0, false, 0, RULE_RED},                    // 1
    {2630, 2631, false, 2632, true, 0, RULE_DEFAULT},           // 2
    {37712, 54519, false, 54520, true, 0, RULE_DEFAULT},        // 3
    {2636, 2638, true, 2638, true, 0, RULE_DEFAULT},            // 4: observing the own team, 2636
    {2633, 2634, false, 2635, true, 0, RULE_DEFAULT},           // 5
    {2639, 0, false, 2640, true, 0, RULE_RED_OWN},              // 6
    {2641, 2641, false, 2641, false, 0, RULE_WHITE},            // 7
    {2642, 2642, false, 2642, false, 0, RULE_WHITE},            // 8
    {2643, 2644, false, 2645, true, 0, RULE_DEFAULT},           // 9
    {28139, 28139, false, 28139, false, 0, RULE_DEFAULT},       // 10
    {54746, 54745, false, 54747, true, 0, RULE_OWN_OBSERVE},    // 11
    {58608, 58608, false, 58608, false, 0, RULE_OWN_OBSERVE},   // 12
    {0, 0, false, 0, false, 0, RULE_DEFAULT},                   // 13
    {2646, 2646, false, 2646, false, 2653, RULE_WHITE},         // 14
    {2647, 2647, false, 2647, false, 0, RULE_WHITE},            // 15
    {2648, 0, false, 2649, true, 0, RULE_DEFAULT},              // 16
    {2650, 0, false, 2651, true, 0, RULE_DEFAULT},              // 17
};

}   // namespace

bool MissionResultTextChoose(uint32_t kind, const MissionResultInputs& in, MissionResultText* out) {
    *out = MissionResultText{};
    if (kind >= std::size(s_missionResultRows))
        return false;
    const MissionResultRow& row = s_missionResultRows[kind];
    if (in.observing) {
        out->textId = row.observing;
        out->named = row.observingNamed;
        if (kind == 4 && in.own) {
            out->textId = row.own;
            out->named = false;
        }
    } else if (in.own) {
        out->textId = row.own;
    } else {
        out->textId = row.other;
        out->named = row.otherNamed;
    }
    if (!out->textId)
        return false;
    out->secondId = row.second;
    // Kinds 16 and 17 tell the own team how it did, except on maps without such a score.
    if ((kind == 16 || kind == 17) && in.own && !in.observing && in.mapType != 0 &&
        in.mapType != 3 && in.mapType != 16) {
        out->secondId = 2652;
        out->secondHasValue = true;
    }
    uint32_t byDefault;
    if (in.observing && in.hasTeam)
        byDefault = in.teamLightColor ? in.teamLightColor : COLOR_GREEN;
    else if (in.observing)
        byDefault = COLOR_GREEN;
    else
        byDefault = in.own ? COLOR_GREEN : COLOR_RED;
    switch (row.rule) {
        case RULE_RED:
            out->color = COLOR_RED;
            break;
        case RULE_WHITE:
            out->color = COLOR_WHITE;
            break;
        case RULE_RED_OWN:
            out->color = in.own ? COLOR_RED : byDefault;
            break;
        case RULE_OWN_OBSERVE:
            out->color = in.own ? COLOR_RED : in.observing ? COLOR_WHITE : COLOR_GREEN;
            break;
        default:
            out->color = byDefault;
            break;
    }
    return true;
}

void MissionCliShowResultText(uint32_t kind, uint32_t teamToken) {
    const MissionCliContext& ctx = MissionCliCtx();
    MissionResultInputs in;
    in.observing = (ctx.playerFlags & MISSION_PLAYER_OBSERVER) != 0;
    const MissionTeamParty* team = teamToken ? MissionTeamFindToken(teamToken) : nullptr;
    const MissionTeamParty* ownTeam = MissionTeamFind(PartyCliGetPartyId());
    in.hasTeam = team != nullptr;
    in.own = team && ownTeam && team->token == ownTeam->token;
    in.teamLightColor = 0;
    if (team && team->color)
        ConstColorGetTeamColorLight(&in.teamLightColor, team->color);
    in.mapType = MissionCliGetMapType();
    MissionResultText choice;
    if (!MissionResultTextChoose(kind, in, &choice))
        return;
    // The colour name of a team without a colour (and of no team) is string 3.
    const uint32_t colorName = team && team->color ? ConstColorGetTeamTextId(team->color) : 3;
    const char16_t* text = choice.named ? TextEncodeParams(choice.textId, TEXT_PARAM_CODED_FIRST,
                                                           TextEncode(colorName), 0)
                                        : TextEncode(choice.textId);
    const char16_t* second = nullptr;
    if (choice.secondHasValue)
        second = TextEncodeParams(choice.secondId, TEXT_PARAM_NUM_FIRST, ctx.missionTextValue, 0);
    else if (choice.secondId)
        second = TextEncode(choice.secondId);
    FrameBroadcastSend<UI_MSG_TEXT_LINE>({text, second, 0, -1.0f, choice.color});
}
