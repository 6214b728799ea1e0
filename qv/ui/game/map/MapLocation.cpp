// The location labels and tags. A tag's look is a list of image tokens worked out afresh from the
// map and the player's progress on every change; only the images whose token changed are set
// again, and image children come and go with the list's length. A pulsing image brightens quickly
// and fades slowly, its two timers alternating; each tag starts at a random point of the cycle so
// that tags do not blink in step.
#include "qv/ui/game/map/MapLocation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Rand.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/const/ConstColor.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/map/MapHelpers.h"
#include "qv/ui/game/map/MapLocationInt.h"

namespace {

// What one token resolves to. The geometry is filled in even when nothing is loaded. The material
// is null unless loading was asked for and succeeded, and whoever asked for it owns that reference
// and must release it.
struct LocationImage {
    HGrMaterial material = nullptr;
    Vector2 texSize = {0, 0}, texPos = {0, 0};
    std::vector<CtlImgTransform> parts;
    // The point of the image, in its own pixels, that LocationTagLayout puts on the tag's centre.
    uint32_t anchorX = 0, anchorY = 0;
    uint32_t width = 0, height = 0;
    uint32_t marginL = 0, marginT = 0, marginR = 0, marginB = 0;
};

constexpr uint32_t LOCATION_TEX_ARGS = 18;
// The entry of s_locationImageLists that supplies both the art and the geometry of the faction
// fill. The token for that fill carries no usable list number of its own.
constexpr uint32_t LOCATION_LIST_FILL = 14;
// Image children of a tag are coded FIRST plus their index in currentImages, so the third image is
// 0x1000002. Layout, pulsing and removal all find a child by this sum; TERM bounds the range.
constexpr uint32_t LOCATION_CHILD_IMAGE_FIRST = 0x1000000;
constexpr uint32_t LOCATION_CHILD_IMAGE_TERM = 0x2000000;
// Codes of the label's two children. They belong to the label's frame, while the image codes above
// belong to the tag's frame.
constexpr uint32_t LOCATION_CHILD_TAG = 0;
constexpr uint32_t LOCATION_CHILD_NAME = 1;
constexpr uint32_t LOCATION_CHILD_STYLES = 0x300;
constexpr int32_t LOCATION_NAME_STYLE_TAGGED = 8, LOCATION_NAME_STYLE_PLAIN = 7;
constexpr uint32_t LOCATION_QUEST_COLOR = 0xff00ff00;
// The label of map 17 is also coloured as the quest map when the active quest's map is 837.
constexpr uint32_t LOCATION_QUEST_ALIAS = 17, LOCATION_QUEST_ALIASED = 837;
// The name above the tag, each centred across the label.
constexpr uint32_t LOCATION_MARGINS =
    FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t LOCATION_ART_CURSOR = 36880;
constexpr uint32_t LOCATION_MATERIAL_FLAGS = 992;
constexpr uint32_t LOCATION_FILL_TEX_OP = 7, LOCATION_FILL_TEX_ARG = 18;
constexpr uint32_t LOCATION_EMBLEM_TEX_OP = 7, LOCATION_EMBLEM_TEX_ARG = 2066;
constexpr uint32_t LOCATION_EMBLEM_TEXTURE_FLAGS = 80;
constexpr uint32_t LOCATION_TABARD_EMBLEM = 5;
constexpr uint32_t LOCATION_PLACEHOLDER_COLOR = 0xffb000b0, LOCATION_PLACEHOLDER_HOVER = 0xffff00ff;
constexpr uint32_t LOCATION_TYPE_PORTAL = 2;
constexpr uint32_t LOCATION_MODE_ALTERNATE = 1;
constexpr float LOCATION_PULSE_LOW = 0.2f, LOCATION_PULSE_HIGH = 0.5f;
constexpr float LOCATION_PULSE_RISE = 0.2f, LOCATION_PULSE_FALL = 1.1f;
// Each timer is named for the fade that starts when it fires, not for the one that has just ended.
constexpr uint32_t LOCATION_TIMER_RISE = 0, LOCATION_TIMER_FALL = 1;
constexpr uint32_t LOCATION_FADE_AT_ONCE = 4;

// Broadcasts a label registers for on creation; each needs a case in LocationLabelProc, or it
// falls through to the default handler.
constexpr uint32_t s_labelMessages[] = {PARTY_UI_MSG_MISSION_MODE, UI_MSG_QUEST_ACTIVE,
                                        UI_MSG_QUEST_CLEARED};
// The same for a tag, handled in LocationTagProc. They announce changes in what LocationCompose or
// the emblem loader reads, since a tag does not poll.
constexpr uint32_t s_tagMessages[] = {GUILD_UI_MSG_TABLE_COMPLETE, PARTY_UI_MSG_MISSION_MODE,
                                      UI_MSG_QUEST_REMOVED, UI_MSG_DIALOG_OFFERS,
                                      UI_MSG_QUEST_REWARD_FLAGS};

// One row of s_locationListRows made ready for use: the image list handle, which this entry owns,
// with the row's geometry copied beside it. There is no destructor, so LocationListsRelease must
// let the handle go.
struct LocationImageList {
    uint32_t anchorX, anchorY;
    uint32_t count;
    uint32_t width, height;
    HFrameImageList imageList;
    uint32_t marginL, marginT, marginR, marginB;
};

// Shared by all tags: built at the tag proc's first use and emptied at its release. A token's list
// number is an index into it, so the order must stay that of s_locationListRows.
std::vector<LocationImageList> s_locationImageLists;

// A label's own state, allocated on its create message and deleted on destroy. MISSIONS stands for
// no map and would fail the check in LocationRow.
struct LocationLabelState {
    FrameId frameId = 0;
    uint32_t mapId = MISSIONS;
};

// The range check comes before the table lookup, so callers can use the result without testing it.
// A map equal to MISSIONS, the value for no map, is refused.
const ConstMissionClientData& LocationRow(uint32_t mapId) {
    ASSERT_TEXT(mapId < MISSIONS, "m_mission < MISSIONS");
    return *ConstMissionGetClientData(mapId);
}

// ---- The image lists ----

void LocationListsBuild() {
    // Building twice would append a second set behind the first and leave its handles unused, so
    // the vector must be empty here.
    ASSERT_TEXT(!s_locationImageLists.size(), "!sm_locationImageLists.Count()");
    for (const LocationListRow& row : s_locationListRows) {
        // The row's number is recovered by pointer difference, which works only because the loop
        // takes each row by reference; a copy would have an unrelated address.
        const LocationArt art = LocationGetArt(uint32_t(&row - s_locationListRows));
        const LocationGeometry& g = s_locationGeometries[row.geometry];
        const uint32_t imgDims[2] = {art.imageWidth, art.imageHeight};
        const uint32_t artDims[2] = {art.artWidth, art.artHeight};
        HFrameImageList list =
            FrameImgListCreate(row.format, row.texOp, LOCATION_TEX_ARGS, imgDims, artDims,
                               UiArtPath(row.file).path, art.imageCount);
        ASSERT_TEXT(list, "m_imageList");
        // Appended in row order, which is what lets a token's list number index the vector
        // directly.
        s_locationImageLists.push_back({g.anchorX, g.anchorY, art.imageCount, g.imageW, g.imageH,
                                        list, g.marginL, g.marginT, g.marginR, g.marginB});
    }
    ASSERT(s_locationImageLists.size() == LOCATION_IMAGE_LISTS);
}

// Clearing the vector only drops the handle values, so each reference is released first. The empty
// vector then satisfies the check in LocationListsBuild should the proc be used again.
void LocationListsRelease() {
    for (LocationImageList& list : s_locationImageLists) {
        ASSERT_TEXT(list.imageList, "m_imageList");
        HandleReleaseAndClear(&list.imageList);
    }
    s_locationImageLists.clear();
}

// Copies geometry only. Material, texture placement and transforms are left for the caller, so
// this serves measuring and loading alike.
void LocationFromList(LocationImage* out, const LocationImageList& list) {
    out->anchorX = list.anchorX;
    out->anchorY = list.anchorY;
    out->width = list.width;
    out->height = list.height;
    out->marginL = list.marginL;
    out->marginT = list.marginT;
    out->marginR = list.marginR;
    out->marginB = list.marginB;
}

// Wraps one texture in a one-stage material. The caller keeps its own texture reference and
// releases it once the material is made.
HGrMaterial LocationMaterial(HGrTexture texture, uint32_t op, uint32_t arg) {
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, LOCATION_MATERIAL_FLAGS, 0);
}

void LocationFillImage(const LocationToken& token, uint32_t mapId, bool load, LocationImage* out) {
    ASSERT_TEXT(token.type == LOCATION_TOKEN_FACTION_FILL,
                "IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND == imageToken.imageTokenType");
    const LocationImageList& list = s_locationImageLists[LOCATION_LIST_FILL];
    // Geometry goes in before the load test, so that layout and ideal size see the same figures as
    // a loaded image without touching a texture.
    LocationFromList(out, list);
    if (!load)
        return;
    // The tint follows the faction that holds the map now. LocationComposeFaction adds this token
    // only for a held map, so MAP_FACTION_NONE does not normally reach this lookup.
    const ConstColorShift& shift =
        ConstColorGetTeamShift(MapFactionColorId(MapGetControllingFaction(mapId)));
    Vector2 dims = {}, pos = {};
    HGrTexture texture = FrameImgListGetImageTexture(list.imageList, token.image, &dims, &pos);
    // Without a texture the image keeps its size and a null material; LocationSetImage copes with
    // that.
    if (!texture)
        return;
    GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
    out->material = LocationMaterial(texture, LOCATION_FILL_TEX_OP, LOCATION_FILL_TEX_ARG);
    out->texSize = {1, 1};
    HandleRelease(texture);
}

void LocationEmblemImage(const LocationToken& token, uint32_t mapId, bool load,
                         LocationImage* out) {
    ASSERT_TEXT(token.type == LOCATION_TOKEN_FACTION_EMBLEM,
                "IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM == imageToken.imageTokenType");
    // A 24-pixel square anchored at its middle, written out here because the emblem comes from a
    // file of its own and has no row among the image lists.
    out->anchorX = out->anchorY = 12;
    out->width = out->height = 24;
    if (!load)
        return;
    const uint32_t* tabard = GuildCliGetScreens().GuildCliFindAllianceTabard(mapId);
    // With no tabard for this map the material stays null while the image keeps its place in the
    // set. When the guild table completes, LocationTagProc makes the images again and this lookup
    // gets another chance.
    if (!tabard)
        return;
    float brightness = 0;
    // The token's image is the hover flag here, so the emblem is drawn at 0.7 and brightens to 0.9
    // under the mouse. Other values are refused.
    switch (token.image) {
        case 0:
            brightness = 0.7f;
            break;
        case 1:
            brightness = 0.9f;
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'imageToken.imageIndex'");
    }
    char16_t path[3];
    BuildArchiveFilePath(ConstGuildGetEmblem(tabard[LOCATION_TABARD_EMBLEM]), path);
    HGrTexture texture = GrTextureCreateFromFile(path, LOCATION_EMBLEM_TEXTURE_FLAGS);
    if (!texture)
        return;
    GrTextureRemoveTopLevel(texture, false);
    GrTextureUnpackAlpha(texture, 1);
    GrTextureAdjustColor(texture, brightness, 1, 0, 0, 1);
    out->material = LocationMaterial(texture, LOCATION_EMBLEM_TEX_OP, LOCATION_EMBLEM_TEX_ARG);
    HandleRelease(texture);
    // The emblem's art lies a quarter turn from the tag's.
    CtlImgTransform part = {0, {{0, -1.0f, 0, 0}, {1.0f, 0, 0, 0}, {0, 0, 1.0f, 0}}};
    // Read as equations, the matrix rows give x' = -y and y' = x, so (1, 0) goes to (0, 1). The
    // emblem is the only kind of image that adds a transform; the others send an empty list.
    out->parts.push_back(part);
    out->texSize = {1, 1};
}

// Turns a token into something to draw or measure. With load false only the geometry is filled,
// which is what layout and ideal size ask for; with load true a material may come back, and the
// caller must release it.
LocationImage LocationImageGet(const LocationToken& token, uint32_t mapId, bool load) {
    LocationImage out;
    switch (token.type) {
        case LOCATION_TOKEN_LIST_IMAGE: {
            ASSERT_TEXT(token.list < LOCATION_IMAGE_LISTS,
                        "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
            const LocationImageList& list = s_locationImageLists[token.list];
            // A token from CLocationSet::List carries the hover flag as its image, so a list used
            // that way must hold at least two images: 0 at rest and 1 under the mouse.
            ASSERT_TEXT(token.image < list.count,
                        "imageToken.imageIndex < imageList.GetImageCount()");
            if (load)
                out.material =
                    FrameImgListGetImage(list.imageList, token.image, &out.texSize, &out.texPos);
            LocationFromList(&out, list);
            break;
        }
        case LOCATION_TOKEN_PLACEHOLDER:
            if (load) {
                const uint32_t argb =
                    token.image == 1 ? LOCATION_PLACEHOLDER_HOVER : LOCATION_PLACEHOLDER_COLOR;
                out.material = GrMaterialCreateSolidEx(&argb, LOCATION_MATERIAL_FLAGS, 0);
            }
            out.texSize = {1, 1};
            // The placeholder is a solid 64-pixel square centred on the tag, so a map without art
            // of its own still has something to see and click.
            out.anchorX = out.anchorY = 32;
            out.width = out.height = 64;
            break;
        case LOCATION_TOKEN_FACTION_FILL:
            LocationFillImage(token, mapId, load, &out);
            break;
        case LOCATION_TOKEN_FACTION_EMBLEM:
            LocationEmblemImage(token, mapId, load, &out);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'imageToken.imageTokenType'");
    }
    return out;
}

// ---- Composing a tag's images ----

struct LocationInputs {
    uint32_t mapId;
    const ConstMissionClientData* row;
    uint32_t flags;       // 1: the alternate mode; 2: a map reached through ports
    uint32_t hover;       // the mouse is over the tag
    uint32_t t;           // the map's display type
    bool hm;              // the party's mission mode
    bool first, second;   // the map's bits in the pair in use
};

// Collects tokens in order. A token's position matters: LocationApply turns index i into both the
// child's code and its depth, so reordering the calls changes how the images stack.
class CLocationSet {
public:
    // Keeps a reference, not a copy. The inputs must outlive the set, and hover must be filled in
    // before the first token is added, because it is read at that moment.
    explicit CLocationSet(const LocationInputs& in) : m_in(in) {}

    void List(uint32_t list) {
        // The hover flag picks the image, so the token changes when the mouse enters or leaves,
        // and that difference makes LocationApply set the image again.
        m_tokens.push_back({LOCATION_TOKEN_LIST_IMAGE, list, m_in.hover, 0});
    }
    void Fixed(uint32_t list, uint32_t image, uint32_t pulse = 0) {
        // The image does not depend on the mouse, so a hover change leaves this token equal to the
        // old one and its child untouched.
        m_tokens.push_back({LOCATION_TOKEN_LIST_IMAGE, list, image, pulse});
    }
    void Placeholder() { m_tokens.push_back({LOCATION_TOKEN_PLACEHOLDER, 0, m_in.hover, 0}); }
    void FactionPair() {
        // LOCATION_IMAGE_LISTS is one past the last valid list and marks that these tokens do not
        // name one. The fill goes first, the emblem after it.
        m_tokens.push_back({LOCATION_TOKEN_FACTION_FILL, LOCATION_IMAGE_LISTS, m_in.hover, 0});
        m_tokens.push_back({LOCATION_TOKEN_FACTION_EMBLEM, LOCATION_IMAGE_LISTS, m_in.hover, 0});
    }
    std::vector<LocationToken> Take() { return std::move(m_tokens); }

private:
    const LocationInputs& m_in;
    std::vector<LocationToken> m_tokens;
};

// The completion value: 2 for the first bit, 1 for the second.
uint32_t LocationCompletion(const LocationInputs& in) {
    // Gives 0 to 3: neither bit 0, the second alone 1, the first alone 2, both 3.
    // LocationComposeMission draws that many marks.
    return (in.first ? 2u : 0u) + (in.second ? 1u : 0u);
}

// Whether the map still calls for attention. World 0 looks at the first bit alone, so the second
// may already be set; worlds 2, 4 and 5 need both bits clear. Maps of other worlds do not pulse.
bool LocationPulses(const LocationInputs& in) {
    const uint32_t world = in.row->world;
    if (world == 0)
        return in.t == 5 && !in.first;
    if (world == 2)
        return (in.t == 5 || in.t == 6) && LocationCompletion(in) == 0;
    if (world == 4 || world == 5)
        return in.t == 5 && LocationCompletion(in) == 0;
    return false;
}

void LocationComposeBasic(const LocationInputs& in, CLocationSet& set) {
    const bool hm = in.hm;
    // Maps reached through ports are settled before anything else, whatever their display type:
    // list 3 in the normal mode, list 4 in the alternate one.
    if (in.flags & 2) {
        set.List(3 + (in.flags & 1));
        return;
    }
    if (in.flags & 1) {
        // The alternate mode picks from a run of images, lo up to but not including hi, that
        // depends on the display type.
        uint32_t lo = 0, hi = 0;
        switch (in.t) {
            case 1:
            case 12:
            case 15:
                lo = 10, hi = 15;
                break;
            case 4:
                lo = 15, hi = 16;
                break;
            case 5:
            case 6:
            case 7:
            case 9:
                lo = 0, hi = 5;
                break;
            case 13:
            case 19:
                lo = 5, hi = 10;
                break;
            default:
                // Other types get no image, which leaves the tag empty and its ideal size zero.
                // Returning here also keeps the remainder below from dividing by hi - lo = 0.
                return;
        }
        // The map id spreads maps over the run, and a map gets the same image each time. Map 23 of
        // type 13 has the run 5 to 10: 5 + 23 % 5 = 8. Type 4 has a run of one, so it always gets
        // 15.
        const uint32_t image = lo + in.mapId % (hi - lo);
        set.Fixed(1, image);
        if (LocationPulses(in))
            set.Fixed(2, image, 1);
        return;
    }
    // The normal mode. Unlike the alternate one, a type without a case gets the placeholder rather
    // than nothing.
    switch (in.t) {
        case 1:
        case 12:
        case 15:
            set.List(11);
            break;
        case 2:
            // A portal shows an image only in the party's mission mode, image 0 when its bit is
            // set and 1 when it is clear. Otherwise the set stays empty.
            if (hm)
                set.Fixed(49,
                          MapBitTest(CharCliGetScreens().CharCliGetBitArray5(), in.mapId) ? 0 : 1);
            break;
        case 4:
            set.List(0);
            break;
        case 5:
            // Marks go in before the base, and the pulsing overlay last. In world 0, with both
            // bits set and the mission mode on, the lists are 53, 52, 55; with neither set and the
            // mode off they are 7, then 8 pulsing.
            if (in.second)
                set.Fixed(hm ? 53 : 10, 0);
            if (in.first)
                set.Fixed(hm ? 52 : 9, 0);
            set.List(hm ? (in.first && in.second ? 55 : 50) : 7);
            if (LocationPulses(in))
                set.Fixed(hm ? 51 : 8, 0, 1);
            break;
        case 10:
            set.List(12);
            break;
        case 11:
            set.List(5);
            break;
        case 13:
            set.List(13);
            break;
        case 17:
            // Here the image tells whether the first bit is set, not whether the mouse is over the
            // tag.
            set.Fixed(hm ? 56 : 47, in.first ? 1 : 0);
            break;
        case 18:
            set.Fixed(hm ? 57 : 48, in.first ? 1 : 0);
            break;
        case 19:
            set.List(6);
            break;
        default:
            set.Placeholder();
    }
}

// A mission map's marks over its base: one more mark for each step of completion.
void LocationComposeMission(const LocationInputs& in, CLocationSet& set, uint32_t base,
                            const uint32_t marks[3], uint32_t pulseList, bool factionPair) {
    // The base goes in first in the normal mode, but in the mission mode its counterpart goes in
    // last, after marks and pulse. With completion 2 the normal order is base, the faction pair if
    // wanted, marks[0], marks[1]; the mission mode gives the pair, 52, 53, 50.
    const bool hm = in.hm;
    const uint32_t d = LocationCompletion(in);
    if (!hm)
        set.List(base);
    if (factionPair)
        set.FactionPair();
    // Marks add up: a completion of 3 shows all three, not just the last.
    for (uint32_t step = 0; step < 3; ++step)
        if (d > step)
            set.Fixed(hm ? 52 + step : marks[step], 0);
    if (LocationPulses(in))
        set.Fixed(hm ? 51 : pulseList, 0, 1);
    // List 50 serves while anything is left to complete, 55 once both bits are set.
    if (hm)
        set.List(d < 3 ? 50 : 55);
}

void LocationComposeFaction(const LocationInputs& in, CLocationSet& set) {
    // Only held maps get the fill and emblem; asking once here keeps the two branches below in
    // agreement.
    const bool held = MapGetControllingFaction(in.mapId) != MAP_FACTION_NONE;
    switch (in.t) {
        case 1:
        case 12:
        case 15:
            set.List(21);
            break;
        case 2:
        case 18:
            // These types look the same as elsewhere. LocationCompose has already sent port maps
            // and the alternate mode to the basic function, so this call reaches its switch on
            // type.
            LocationComposeBasic(in, set);
            break;
        case 5:
        case 6: {
            constexpr uint32_t marks[3] = {18, 19, 20};
            LocationComposeMission(in, set, 16, marks, 17, held);
            break;
        }
        case 7:
        case 9:
        case 10:
        case 13:
            // Type 10 takes list 22 and type 13 list 23, which leaves 15 for types 7 and 9. The
            // faction pair is added after the base.
            set.List(in.t == 10 ? 22 : in.t == 13 ? 23 : 15);
            if (held)
                set.FactionPair();
            break;
        default:
            set.Placeholder();
    }
}

void LocationComposeFourFive(const LocationInputs& in, CLocationSet& set) {
    // LocationCompose calls this for worlds 4 and 5 only, so false means world 5. Another world
    // routed here would be drawn with world 5's art.
    const bool four = in.row->world == 4;
    switch (in.t) {
        case 1:
            if (four)
                set.List(34);
            else
                set.Placeholder();
            break;
        case 2:
            LocationComposeBasic(in, set);
            break;
        case 18:
            if (four)
                LocationComposeBasic(in, set);
            else
                set.Placeholder();
            break;
        case 5: {
            constexpr uint32_t marksFour[3] = {31, 32, 33}, marksFive[3] = {40, 41, 42};
            // Each world has its own base and marks, but both share pulse list 24. Neither shows a
            // holding faction.
            LocationComposeMission(in, set, four ? 30 : 39, four ? marksFour : marksFive, 24,
                                   false);
            break;
        }
        case 8:
            if (four)
                set.Placeholder();
            else
                set.List(37);
            break;
        case 9:
            set.List(four ? 29 : 38);
            break;
        case 10:
            set.List(four ? 35 : 43);
            break;
        case 13:
            set.List(four ? 36 : 44);
            break;
        default:
            set.Placeholder();
    }
}

std::vector<LocationToken> LocationCompose(const LocationTagState& tag) {
    // Zeroed first, because maps with the successor flag return before display type, mission mode
    // and progress are looked up.
    LocationInputs in = {};
    in.mapId = tag.mission;
    in.row = &LocationRow(tag.mission);
    // Bit 0 comes from the tag's mode and bit 1 from the map's row, so a port map in the alternate
    // mode has 3.
    in.flags = (tag.mode == LOCATION_MODE_ALTERNATE ? 1u : 0u) |
               (in.row->flags & CONST_MISSION_FLAG_THROUGH_PORTS ? 2u : 0u);
    in.hover = FrameIsMouseOver(tag.frameId) ? 1 : 0;
    CLocationSet set(in);
    // These maps are told apart by id alone; the player's progress and the party's mode have no
    // effect on their tags.
    if (in.row->flags & CONST_MISSION_FLAG_SUCCESSOR) {
        const uint32_t alt = in.flags & 1;
        if (tag.mission == 374 || tag.mission == 383) {
            // The alternate mode moves both list numbers up by two: 25 and 26 become 27 and 28.
            // The first image ignores the mouse, the second follows it.
            set.Fixed(25 + 2 * alt, 0);
            set.List(26 + 2 * alt);
        } else if (tag.mission >= 756 && tag.mission <= 758) {
            set.List(45 + alt);
        } else {
            set.Placeholder();
        }
        return set.Take();
    }
    in.t = GmGetScreens().GmMapGetDisplayType(tag.mission);
    in.hm = PartyCliGetScreens().PartyCliGetMissionModeFlag();
    CharCliScreens& chars = CharCliGetScreens();
    // The mission mode has a pair of progress arrays of its own, so the same map can be complete
    // in one mode and untouched in the other.
    in.first =
        MapBitTest(in.hm ? chars.CharCliGetMapBitsAlt() : chars.CharCliGetMapBits(), in.mapId);
    in.second =
        MapBitTest(in.hm ? chars.CharCliGetMapBitsAlt2() : chars.CharCliGetMapBits2(), in.mapId);
    const uint32_t world = in.row->world;
    if (world > 5)
        set.Placeholder();
    else if (world == 2 || world == 4 || world == 5) {
        // Ports and the alternate mode are drawn alike in all worlds from 0 to 5, so they go to
        // the basic function before the world's own rules are tried.
        if (in.flags & 3)
            LocationComposeBasic(in, set);
        else if (world == 2)
            LocationComposeFaction(in, set);
        else
            LocationComposeFourFive(in, set);
    } else {
        LocationComposeBasic(in, set);
    }
    return set.Take();
}

// ---- Applying a set to the image children ----

void LocationSetImage(FrameId child, const LocationToken& token, uint32_t mapId) {
    // Loads the token's art and hands it to an image child, whether that child is new or showed
    // something else until now.
    LocationImage properties = LocationImageGet(token, mapId, true);
    CtlImgImage image = {properties.material,     properties.texSize.x, properties.texSize.y,
                         properties.texPos.x,     properties.texPos.y,  float(properties.width),
                         float(properties.height)};
    FrameMsgSend(child, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    // The reference that came with the loaded image ends here, after the message that passes it
    // on. The safe form is needed because a missing texture or tabard leaves the material null.
    HandleReleaseSafe(properties.material);
    // Sent even when empty, so that a child which showed an emblem before does not keep the
    // quarter turn. The pointer is into a local vector and must not be held after the send.
    CtlImgTransforms parts = {uint32_t(properties.parts.size()), properties.parts.data()};
    FrameMsgSend(child, CTL_IMG_MSG_SET_TRANSFORMS, &parts, nullptr);
    // A pulsing image starts at the low opacity, where its first rise begins, so there is no jump.
    // Any other is brought to full opacity, since the child may have been pulsing a moment ago.
    if (token.pulse)
        FrameSetOpacity(child, LOCATION_PULSE_LOW);
    else
        FrameFade(child, 1, 1, 0, LOCATION_FADE_AT_ONCE);
}

// Tells LocationApply whether the tag needs its timers at all.
bool LocationAnyPulse(const std::vector<LocationToken>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const LocationToken& token) { return token.pulse != 0; });
}

void LocationApply(LocationTagState* tag, const std::vector<LocationToken>& set) {
    // Brings the children into line with the new set in three steps: update the common part, add
    // what is missing, destroy what is left over. At the end currentImages equals the set, and
    // child i exists for each index i.
    ASSERT_TEXT(set.size() <= LOCATION_CHILD_IMAGE_TERM - LOCATION_CHILD_IMAGE_FIRST,
                "imageSet.Count() <= (LOCATION_CHILD_IMAGE_TERM - LOCATION_CHILD_IMAGE_FIRST)");
    const FrameId frame = tag->frameId;
    // Both are taken before anything changes, because they are compared with the outcome at the
    // end.
    const bool pulsedBefore = LocationAnyPulse(tag->currentImages);
    const Vector2 idealBefore = FrameGetIdealSizeUnbounded(frame);
    std::vector<LocationToken>& current = tag->currentImages;
    // With 3 current images and a new set of 2, the first two are compared and the third is
    // destroyed; with the sizes the other way round, the third is created.
    const size_t kept = std::min(current.size(), set.size());
    for (size_t i = 0; i < kept; ++i)
        if (!(current[i] == set[i])) {
            LocationSetImage(FrameGetChild(frame, LOCATION_CHILD_IMAGE_FIRST + uint32_t(i)), set[i],
                             tag->mission);
            // Recorded only after the child is set, so that the list states what the children
            // show. Later comparisons, layout and pulsing rely on that.
            current[i] = set[i];
        }
    for (size_t i = kept; i < set.size(); ++i) {
        const uint32_t code = LOCATION_CHILD_IMAGE_FIRST + uint32_t(i);
        ASSERT_TEXT(!FrameGetChild(frame, code), "!FrameGetChild(m_frameId, imageChildCode)");
        const FrameId child =
            FrameCreate(frame, LOCATION_CHILD_STYLES, code, CtlImgProc, nullptr, nullptr);
        FrameSetDepth(child, uint32_t(i));
        LocationSetImage(child, set[i], tag->mission);
        current.push_back(set[i]);
    }
    ASSERT_TEXT(current.size() >= set.size(), "m_currentImages.Count() >= imageSet.Count()");
    for (size_t i = set.size(); i < current.size(); ++i) {
        const FrameId child = FrameGetChild(frame, LOCATION_CHILD_IMAGE_FIRST + uint32_t(i));
        ASSERT_TEXT(child, "imageFrameId");
        FrameDestroy(child);
    }
    // Done after the destroy loop, which needs the old length to know which children to remove.
    current.resize(set.size());
    const bool pulsesNow = LocationAnyPulse(current);
    // Either timer may be the one pending, so both are killed. When the tag pulsed before and
    // still does, the running cycle is left alone, and LocationPulse looks up at each firing which
    // images take part.
    if (pulsedBefore && !pulsesNow) {
        FrameKillTimer(frame, LOCATION_TIMER_RISE);
        FrameKillTimer(frame, LOCATION_TIMER_FALL);
    } else if (!pulsedBefore && pulsesNow) {
        // The first delay is a random share of one whole cycle: a draw of 0.5 gives 0.5 * 1.3 =
        // 0.65.
        FrameSetTimer(frame, LOCATION_TIMER_RISE,
                      RandFloat() * (LOCATION_PULSE_RISE + LOCATION_PULSE_FALL));
    }
    // A new size is asked for only when it really changed, so swapping a normal image for a hover
    // image of the same size does not disturb the label around it.
    const Vector2 idealAfter = FrameGetIdealSizeUnbounded(frame);
    if (std::fabs(idealAfter.x - idealBefore.x) > 0.01f ||
        std::fabs(idealAfter.y - idealBefore.y) > 0.01f)
        FrameInvalidateSize(frame);
}

// The new set is composed in full before any child is touched; calling this when nothing has
// changed sets no image.
void LocationRebuild(LocationTagState* tag) {
    LocationApply(tag, LocationCompose(*tag));
}

void LocationPulse(const LocationTagState& tag, uint32_t timer) {
    // One half of the cycle. The rise timer fades from 0.2 to 0.5 over 0.2, the fall timer from
    // 0.5 back to 0.2 over 1.1.
    const bool rise = timer == LOCATION_TIMER_RISE;
    for (size_t i = 0; i < tag.currentImages.size(); ++i)
        if (tag.currentImages[i].pulse)
            FrameFade(FrameGetChild(tag.frameId, LOCATION_CHILD_IMAGE_FIRST + uint32_t(i)),
                      rise ? LOCATION_PULSE_LOW : LOCATION_PULSE_HIGH,
                      rise ? LOCATION_PULSE_HIGH : LOCATION_PULSE_LOW,
                      rise ? LOCATION_PULSE_RISE : LOCATION_PULSE_FALL, 0);
    // The other timer is armed for exactly as long as the fade just begun, so the next one starts
    // where this one ends.
    FrameSetTimer(tag.frameId, rise ? LOCATION_TIMER_FALL : LOCATION_TIMER_RISE,
                  rise ? LOCATION_PULSE_RISE : LOCATION_PULSE_FALL);
}

void LocationTagLayout(const LocationTagState& tag, float w, float h) {
    // Counts down; testing before the decrement lets an empty list end at once without the
    // unsigned index wrapping.
    for (size_t i = tag.currentImages.size(); i-- > 0;) {
        const LocationImage p = LocationImageGet(tag.currentImages[i], tag.mission, false);
        // The anchor lands on the tag's centre, so images of different sizes line up. In a tag 64
        // wide the placeholder starts at 32 - 32 = 0 and the 24-pixel emblem at 32 - 12 = 20.
        const Vector2 pos = {w / 2 - float(p.anchorX), h / 2 - float(p.anchorY)};
        const Vector2 size = {float(p.width), float(p.height)};
        FrameSetRect(FrameGetChild(tag.frameId, LOCATION_CHILD_IMAGE_FIRST + uint32_t(i)), &pos,
                     &size);
    }
}

Vector2 LocationTagIdealSize(const LocationTagState& tag) {
    // The largest width and the largest height, which may come from different images; an empty tag
    // stays at zero. Margins are left out, so art may reach beyond the tag's own size.
    Vector2 size = {0, 0};
    for (const LocationToken& token : tag.currentImages) {
        const LocationImage p = LocationImageGet(token, tag.mission, false);
        // Converted to float before subtracting: unsigned margins wider than the image would wrap
        // to a huge number, whereas a negative float loses to the running maximum.
        size.x = std::max(size.x, float(p.width) - float(p.marginL) - float(p.marginR));
        size.y = std::max(size.y, float(p.height) - float(p.marginT) - float(p.marginB));
    }
    return size;
}

// ---- The label ----

void LocationLabelUpdateTag(const LocationLabelState& label) {
    const FrameId frame = label.frameId;
    const ConstMissionClientData& row = LocationRow(label.mapId);
    const uint32_t state = MapGetStateFlags(label.mapId, nullptr);
    // A tag is wanted when the map's state says so, or for a portal flagged for the mission mode
    // while the party is in that mode. The second case can change during play, so this runs again
    // on the mode broadcast.
    const bool needed =
        (state & MAP_STATE_TAG) ||
        (row.type == LOCATION_TYPE_PORTAL && (row.flags & CONST_MISSION_FLAG_MISSION_MODE) &&
         PartyCliGetScreens().PartyCliGetMissionModeFlag());
    const FrameId tag = FrameGetChild(frame, LOCATION_CHILD_TAG);
    if (!needed) {
        if (tag)
            FrameDestroy(tag);
        return;
    }
    // An existing tag is kept as it is; it registers for the mode broadcast itself and rebuilds
    // its own images.
    if (tag)
        return;
    // The map id travels inside the pointer-sized creation parameter and is read back by
    // FrameMsgValue in the tag's create case; it does not point to anything.
    const FrameId created =
        FrameCreate(frame, LOCATION_CHILD_STYLES, LOCATION_CHILD_TAG, LocationTagProc,
                    reinterpret_cast<void*>(uintptr_t(label.mapId)), nullptr);
    FrameSetDepth(created, 0);
    // The tip is made when the mouse comes, long after the coded name's scratch buffer is reused:
    // it keeps a copy.
    if ((state & (MAP_STATE_TAG | MAP_STATE_NAME)) == MAP_STATE_TAG) {
        // Only a tag without a name beside it gets the tip, since otherwise the label already
        // shows the name.
        const char16_t* name = TextEncode(row.nameTextId);
        // Counts the terminator too: a coded name of 3 units takes (3 + 1) * 2 = 8 bytes. Leaving
        // it out would cut the end off the copy.
        const auto bytes =
            uint32_t((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
        FrameSetTip(created, 0, UiTipTextProc, const_cast<char16_t*>(name), bytes);
    }
}

void LocationLabelUpdateColor(const LocationLabelState& label) {
    const FrameId name = FrameGetChild(label.frameId, LOCATION_CHILD_NAME);
    if (!name)
        return;
    // MISSIONS when there is no quest, which cannot equal a label's map because creation requires
    // an id below it.
    const uint32_t questMap = MapGetActiveQuestMap();
    const bool quest = label.mapId == questMap ||
                       (label.mapId == LOCATION_QUEST_ALIAS && questMap == LOCATION_QUEST_ALIASED);
    const uint32_t color = quest ? LOCATION_QUEST_COLOR : 0;
    FrameMsgSend(name, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
}

void LocationLabelCreate(LocationLabelState* label) {
    const FrameId frame = label->frameId;
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    const uint32_t state = MapGetStateFlags(label->mapId, nullptr);
    // The name child is made here once and for all, whereas the tag may come and go later.
    if (state & MAP_STATE_NAME) {
        const ConstMissionClientData& row = LocationRow(label->mapId);
        const FrameId name =
            FrameCreate(frame, LOCATION_CHILD_STYLES, LOCATION_CHILD_NAME, CtlTextProc,
                        const_cast<char16_t*>(TextEncode(row.nameTextId)), nullptr);
        FrameSetDepth(name, 1);
        FrameSetTextStyle(
            name, state & MAP_STATE_TAG ? LOCATION_NAME_STYLE_TAGGED : LOCATION_NAME_STYLE_PLAIN);
    }
    // The tag and the colour go through the same functions the broadcasts use. The colour step
    // needs the name child, so it must follow its creation.
    LocationLabelUpdateTag(*label);
    LocationLabelUpdateColor(*label);
    for (uint32_t msg : s_labelMessages)
        FrameMsgRegister(frame, msg);
}

void LocationLabelLayout(FrameId frame, float w, float h) {
    if (w == 0 || h == 0)
        return;
    RectF margins = {0, 0, w, h};
    // The name must come first: placing it uses up its height at the top of the margins, and the
    // tag is then placed in what remains.
    for (uint32_t code : {LOCATION_CHILD_NAME, LOCATION_CHILD_TAG})
        if (const FrameId child = FrameGetChild(frame, code)) {
            FrameMarginsParams params = {};
            FrameMarginsPlace(child, LOCATION_MARGINS, &margins, &params);
        }
}

Vector2 LocationLabelIdealSize(FrameId frame) {
    const FrameId name = FrameGetChild(frame, LOCATION_CHILD_NAME);
    const FrameId tag = FrameGetChild(frame, LOCATION_CHILD_TAG);
    const Vector2 text = name ? FrameGetIdealSizeUnbounded(name) : Vector2{0, 0};
    if (!tag)
        return text;
    const Vector2 image = FrameGetIdealSizeUnbounded(tag);
    // The name's height counts twice, once above the tag and once as blank space below, which
    // keeps the tag's centre on the label's. A name 12 high and a tag 64 high give 88: the tag
    // spans 12 to 76, with its middle at 44.
    return {std::max(text.x, image.x), 2 * text.y + image.y};
}

}   // namespace

uint32_t LocationLabelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The frame's parameter slot holds the state from create to destroy; outside that span label
    // is null, and the cases that use it must not be reached.
    auto* label = hdr->param ? static_cast<LocationLabelState*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t mapId = FrameMsgValue(*static_cast<void**>(payload));
            ASSERT(mapId < MISSIONS);
            label = new LocationLabelState{hdr->frameId, mapId};
            *hdr->param = label;
            LocationLabelCreate(label);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_DESTROY:
            delete label;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Passes the tag's clicks on as the label's own, so whoever holds the label need not
            // know of the tag. Other notifications end here.
            if (notify->childCode == LOCATION_CHILD_TAG &&
                (notify->notifyId == LOCATION_NOTIFY_CLICK ||
                 notify->notifyId == LOCATION_NOTIFY_DOUBLE_CLICK))
                FrameMsgNotify(hdr->frameId, notify->notifyId, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            LocationLabelLayout(hdr->frameId, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size =
                LocationLabelIdealSize(hdr->frameId);
            return 0;
        case LOCATION_MSG_GET_MAP:
            ASSERT_TEXT(out, "mission");
            *static_cast<uint32_t*>(out) = label->mapId;
            return 0;
        case LOCATION_MSG_SET_MODE: {
            const uint32_t mode = *static_cast<const uint32_t*>(payload);
            ASSERT_TEXT(mode <= 1, "No valid case for switch variable 'msg'");
            // The name shows only in mode 0. Either child may be absent, so each is looked up
            // before use, and the tag receives the same payload.
            if (const FrameId name = FrameGetChild(hdr->frameId, LOCATION_CHILD_NAME))
                FrameShow(name, mode == 0 ? 1 : 0);
            if (const FrameId tag = FrameGetChild(hdr->frameId, LOCATION_CHILD_TAG))
                FrameMsgSend(tag, LOCATION_MSG_SET_MODE, payload, nullptr);
            return 0;
        }
        case PARTY_UI_MSG_MISSION_MODE:
            LocationLabelUpdateTag(*label);
            return 0;
        case UI_MSG_QUEST_ACTIVE:
        case UI_MSG_QUEST_CLEARED:
            LocationLabelUpdateColor(*label);
            return 0;
        default:
            return FrameDefProc(hdr, payload, out);
    }
}

uint32_t LocationTagProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* tag = hdr->param ? static_cast<LocationTagState*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            // The image lists belong to the proc, not to one tag, and must stand before the first
            // create, which checks their number.
            LocationListsBuild();
            return 0;
        case FRAME_MSG_PROC_RELEASE:
            LocationListsRelease();
            return 0;
        case FRAME_MSG_CREATE: {
            const uint32_t mapId = FrameMsgValue(*static_cast<void**>(payload));
            ASSERT(s_locationImageLists.size() == LOCATION_IMAGE_LISTS);
            tag = new LocationTagState;
            tag->frameId = hdr->frameId;
            tag->mission = mapId;
            // Called only for its range check; the row itself is not needed yet.
            LocationRow(mapId);
            *hdr->param = tag;
            if (MapGetStateFlags(mapId, nullptr) & MAP_STATE_TRAVEL)
                FrameSetCursor(hdr->frameId, UiArtPath(LOCATION_ART_CURSOR).path, 0, 0);
            // Composing reads the frame id and map set above, so those come first.
            LocationRebuild(tag);
            for (uint32_t msg : s_tagMessages)
                FrameMsgRegister(hdr->frameId, msg);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_DESTROY:
            delete tag;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CLIENT_HIT: {
            const ConstMissionClientData& row = LocationRow(tag->mission);
            const bool plain =
                !(row.flags & (CONST_MISSION_FLAG_THROUGH_PORTS | CONST_MISSION_FLAG_SUCCESSOR));
            // A result of 0 lets the mouse pass over the tag. Tags of portal display type are
            // never hit, and in the alternate mode only port maps and those with the successor
            // flag can be.
            if (GmGetScreens().GmMapGetDisplayType(tag->mission) == LOCATION_TYPE_PORTAL ||
                (tag->mode == LOCATION_MODE_ALTERNATE && plain))
                *static_cast<FrameMsgHitTest*>(payload)->result = 0;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->button == 0)
                FrameMsgNotify(
                    hdr->frameId,
                    mouse->doubleClick & 1 ? LOCATION_NOTIFY_DOUBLE_CLICK : LOCATION_NOTIFY_CLICK,
                    0, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
        case PARTY_UI_MSG_MISSION_MODE:
            // The hover state is not stored; composing asks the frame for it afresh, so entering
            // and leaving share this one path.
            LocationRebuild(tag);
            return FrameDefProc(hdr, payload, out);
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            LocationTagLayout(*tag, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = LocationTagIdealSize(*tag);
            return 0;
        case FRAME_MSG_TIMER:
            LocationPulse(*tag, static_cast<const FrameMsgTimer*>(payload)->code);
            return 0;
        case LOCATION_MSG_GET_MAP:
            ASSERT_TEXT(out, "mission");
            *static_cast<uint32_t*>(out) = tag->mission;
            return 0;
        case LOCATION_MSG_SET_MODE: {
            const uint32_t mode = *static_cast<const uint32_t*>(payload);
            // The same mode again would only repeat the work, so it is ignored.
            if (mode != tag->mode) {
                tag->mode = mode;
                LocationRebuild(tag);
                // LocationApply reacts only to a change of size. Images of another mode may have
                // other anchors at the same ideal size, so their places are worked out again
                // regardless.
                FrameInvalidateLayout(hdr->frameId);
            }
            return 0;
        }
        case GUILD_UI_MSG_TABLE_COMPLETE:
            if (LocationRow(tag->mission).value11) {
                // The tokens stay the same when the guild data arrives, so a plain rebuild would
                // find nothing to change and keep the old emblem. Removing the children and
                // emptying the list forces each image to be loaded again.
                for (size_t i = 0; i < tag->currentImages.size(); ++i) {
                    const FrameId child =
                        FrameGetChild(hdr->frameId, LOCATION_CHILD_IMAGE_FIRST + uint32_t(i));
                    ASSERT_TEXT(child, "imageFrameId");
                    FrameDestroy(child);
                }
                tag->currentImages.clear();
                LocationRebuild(tag);
            }
            return 0;
        case UI_MSG_QUEST_REMOVED: {
            const uint32_t quest = FrameBroadcastRead<UI_MSG_QUEST_REMOVED>(payload)->questId;
            // Only the quest named in this map's row matters, and only if it left the log with its
            // done bit set; one that was merely dropped changes nothing.
            if (quest == LocationRow(tag->mission).value15 &&
                MapBitTest(CharCliGetScreens().CharCliGetQuestDoneBits(), quest))
                LocationRebuild(tag);
            return 0;
        }
        case UI_MSG_DIALOG_OFFERS:
        case UI_MSG_QUEST_REWARD_FLAGS:
            // These two concern the map the player is on, so tags of other maps skip the rebuild.
            if (MissionCliGetScreens().MissionCliGetMapId() == tag->mission)
                LocationRebuild(tag);
            return 0;
        default:
            return FrameDefProc(hdr, payload, out);
    }
}
