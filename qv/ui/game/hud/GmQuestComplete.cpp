// The quest complete frame: on a completed quest or mission it plays a medal, trophy or banner
// model once in a 3D view of its own, shows the completion notes near the bottom and the rewards
// near the top of the screen for 7 seconds each, writes them to the chat log, and destroys itself
// once all three have run out.
//
// The five completion messages carry the character client's records: 0x10000150, 0x10000151 and
// 0x10000154 a reward list without notes, 0x10000152 the notes, the rewards and the medal won,
// 0x10000153 a reward list with the objective flags held before and gained now. What they carry
// comes from the server: a medal, mission kind or flag combination that names no model, or a
// model that lacks the sequence, shows the notes and rewards without a model; a simple reward
// that arrives with siblings shows as a list.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/Model.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/start/GmStartInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// One timer for each thing shown, plus the check that ends the frame. They share the frame, so the
// code tells them apart in QuestCompleteProc.
enum : uint32_t {
    TIMER_MODEL = 0,
    TIMER_NOTES = 1,
    TIMER_REWARDS = 2,
    TIMER_CHECK = 3,
};

enum : uint32_t {
    // Compared with the first word of a reward record. The same word holds the medal kind in list
    // records, so 4 lies just past the medals 1 to 3.
    REWARD_SIMPLE = 4,
    MEDALS = 4,   // 0 none, 1 to 3
    // Bits that can be combined: 3 means both objectives.
    FLAG_PRIMARY = 1,
    FLAG_SECONDARY = 2,
    COMM_NOTICE = 10,
};

constexpr float SHOW_SECONDS = 7;
constexpr float COMPLETE_FADE_SECONDS = 1;
constexpr float NOTES_ABOVE_BAR = 70;
constexpr float REWARDS_BELOW_BAR = 60;
// In radians: 1.3089970 is 75 degrees.
constexpr float VIEW_FOV = 1.3089970f;
constexpr float VIEW_FAR = 1000;
// The camera looks at the origin from 250 along y. Up is negative z, so z = -35 puts the eye 35
// above the origin.
constexpr Vector3 VIEW_EYE = {0, 250, -35};
constexpr Vector3 VIEW_UP = {0, 0, -1};

// State of one frame, created on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. Model and light
// are held together or not at all, and fileId and sequence are 0 while there is no model.
struct CQuestComplete {
    HModel model;
    HGrLight light;
    uint32_t fileId;
    uint32_t sequence;
};

// A completion as the frame reads it from any of the five messages.
struct Completion {
    // Null when there are no notes. This pointer and rewards point into the broadcast's payload,
    // so a Completion must not be kept after the message is handled.
    const char16_t* notes;
    uint32_t count;
    const CharCliRewardItem* rewards;
    QuestCompleteChoice choice;
};

// Clears the result first, so fields a message does not carry stay zero or null. Returns false for
// any message outside the five.
bool ReadCompletion(uint32_t msgId, const void* payload, Completion* out) {
    *out = {};
    out->choice.msgId = msgId;
    switch (msgId) {
        case UI_MSG_QUEST_REWARD:
        case UI_MSG_QUEST_REWARD_2:
        case UI_MSG_MAP_BIT6: {
            // The three carry one record.
            static_assert(
                std::is_same_v<FrameBroadcastType<UI_MSG_QUEST_REWARD_2>, CharCliRewardList> &&
                std::is_same_v<FrameBroadcastType<UI_MSG_MAP_BIT6>, CharCliRewardList>);
            // Reading all three under one id is valid because the assertions above prove that the
            // record types are the same.
            const CharCliRewardList* list = FrameBroadcastRead<UI_MSG_QUEST_REWARD>(payload);
            out->count = list->count;
            out->rewards = list->item;
            return true;
        }
        case UI_MSG_DIALOG_OFFERS: {
            // The notes, the reward records (four words each, as the list's) and the medal.
            const CharCliDialogOffers* medal = FrameBroadcastRead<UI_MSG_DIALOG_OFFERS>(payload);
            // The offers are read through the reward type below. This assertion stops the build if
            // the record sizes ever differ.
            static_assert(sizeof(CharCliDialogOffer) == sizeof(CharCliRewardItem));
            // Empty notes become null, so SetNotes has a single test for "nothing to show".
            out->notes = medal->text && medal->text[0] ? medal->text : nullptr;
            out->count = medal->count;
            out->rewards = reinterpret_cast<const CharCliRewardItem*>(medal->offers);
            out->choice.medal = medal->a;
            return true;
        }
        case UI_MSG_QUEST_REWARD_FLAGS: {
            const CharCliRewardFlags* flags =
                FrameBroadcastRead<UI_MSG_QUEST_REWARD_FLAGS>(payload);
            out->count = flags->count;
            out->rewards = flags->item;
            // Mind the order: f2 holds the flags held before, f1 those gained now. Swapping them
            // would play the wrong sequence and announce old objectives.
            out->choice.flagsHeld = flags->f2;
            out->choice.flagsGained = flags->f1;
            return true;
        }
        default:
            return false;
    }
}

// UI_MSG_QUEST_REWARD shows its rewards on screen without writing them to the chat log. The other
// four write them too.
bool Announces(uint32_t msgId) {
    return msgId != UI_MSG_QUEST_REWARD;
}

// The medal's name as nested coded text; no text for a record that names no medal.
const char16_t* MedalName(uint32_t kind) {
    // Kinds 1 to 3 have a name. Kind 0 and anything from 4 up get the empty text instead of a
    // lookup outside the medals.
    return TextEncode(kind >= 1 && kind < MEDALS ? ConstCharGetMedalTextId(kind) : CONST_TEXT_NONE);
}

const char16_t* MissionName() {
    const uint32_t mapId = MissionCliGetScreens().MissionCliGetMapId();
    // The map id is checked against the table size before the lookup, so an id outside the
    // missions yields no name.
    return TextEncode(mapId < MISSIONS ? ConstMissionGetClientData(mapId)->nameTextId
                                       : CONST_TEXT_NONE);
}

// Reads the first record before it tests the count, so there must be at least one reward.
// SetRewards returns early on an empty list to ensure that.
bool IsSimple(const Completion& completion) {
    return completion.rewards[0].words[0] == REWARD_SIMPLE && completion.count == 1;
}

// Writes either the single simple reward or a headed list. The parameters after a text id are
// pairs of key and value, closed by 0.
void BuildRewardsText(const Completion& completion, TextBuffer* text) {
    if (IsSimple(completion)) {
        const uint32_t* words = completion.rewards[0].words;
        // The text is chosen by which amounts are nonzero, so no zero is shown. Words {4, 500, 0,
        // 20} give a = 500, b = 0 and c = 20 and select text 64899, where c takes key 2 in place
        // of b.
        const uint32_t a = words[1], b = words[2], c = words[3];
        if (a == 0)
            TextEncodeToBuffer(text, 3);
        else if (b && c)
            TextEncodeParamsToBuffer(text, 61803, 1, a, 2, b, 3, c, 0);
        else if (b)
            TextEncodeParamsToBuffer(text, 61802, 1, a, 2, b, 0);
        else if (c)
            TextEncodeParamsToBuffer(text, 64899, 1, a, 2, c, 0);
        else
            TextEncodeParamsToBuffer(text, 1237, 1, a, 0);
        return;
    }
    // The heading comes first, then text 2 and a line for each reward. Two rewards give 33631, 2,
    // 33630, 2, 33630.
    TextEncodeToBuffer(text, 33631);
    for (uint32_t i = 0; i < completion.count; ++i) {
        const uint32_t* words = completion.rewards[i].words;
        TextAppend(text, 2);
        TextAppendParams(text, 33630, 1, words[1], 2, words[2], 3, words[3], TEXT_PARAM_CODED_FIRST,
                         MedalName(words[0]), 0);
    }
}

// Creates a text child with the tooltip look that fades in from 0 to 1 over one second. Both notes
// and rewards are made this way.
FrameId CreateText(FrameId frame, uint32_t code, uint32_t styles, const char16_t* text) {
    const FrameId child =
        FrameCreate(frame, styles, code, CtlTextMlProc, const_cast<char16_t*>(text), nullptr);
    ASSERT(child);
    FramePushClass(child, UiCtlTipProc, 0);
    FrameMouseSetFlags(child, 0, uint32_t(-1));
    FrameFade(child, 0, 1, COMPLETE_FADE_SECONDS, 0);
    return child;
}

void CompleteDestroyChild(FrameId frame, uint32_t code) {
    if (const FrameId child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// May be called with nothing held. It does not touch TIMER_MODEL, so callers stop that timer
// first; left running, it would hit the assertion that a model exists.
void ReleaseModel(CQuestComplete* complete) {
    if (complete->model)
        HandleReleaseAndClear(&complete->model);
    if (complete->light)
        HandleReleaseAndClear(&complete->light);
    complete->fileId = complete->sequence = 0;
}

// Replaces whatever is playing. The old model is released before the new one is tried, so a
// failure leaves the frame without a model rather than with the previous one.
void SetModel(FrameId frame, CQuestComplete* complete, uint32_t fileId, uint32_t sequence) {
    FrameKillTimer(frame, TIMER_MODEL);
    ReleaseModel(complete);
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HModel model = ModelCreate(path, {0, 0, 0}, 0x12, nullptr);
    // The count stays 0 both when the model could not be created and when it lacks the sequence,
    // so one test covers both failures.
    uint32_t count = 0, first = 0;
    if (model)
        ModelSeqFind(model, sequence, &count, &first);
    if (!count) {
        // A model the archive lacks, or one without the sequence: the texts show alone.
        LogMsg(2, "Quest complete model %u has no sequence 0x%08X", fileId, sequence);
        // The model is not yet stored in the state, so it has to be released here or it would
        // leak.
        if (model)
            HandleRelease(model);
        return;
    }
    ModelSeqPlay(model, sequence, MODEL_PLAY_ONCE);
    const uint8_t white[3] = {255, 255, 255};
    HGrLight light = GrLightCreate(0, white, 1);
    const float direction[3] = {1, -1, 1};
    GrLightSetDirection(light, direction, 1);
    GrLightSetColor2(light, white, 0.5f);
    // Left disabled between frames. Draw enables it around its own rendering, so it does not light
    // other scenes.
    GrLightDisable(light);
    ModelSeqInfo info = {};
    ModelSeqQuery(model, first, &info);
    // From here the state owns both handles, and ReleaseModel gives them back.
    complete->model = model;
    complete->light = light;
    complete->fileId = fileId;
    complete->sequence = sequence;
    // Lasts as long as the sequence, so the model is released when its single play ends.
    FrameSetTimer(frame, TIMER_MODEL, info.duration);
}

// New notes replace the old ones, and a completion without notes still clears them. The timer is
// stopped before the child is destroyed because its handler asserts that the child exists.
void SetNotes(FrameId frame, const char16_t* notes) {
    FrameKillTimer(frame, TIMER_NOTES);
    CompleteDestroyChild(frame, QUEST_COMPLETE_CHILD_NOTES);
    if (!notes)
        return;
    CreateText(frame, QUEST_COMPLETE_CHILD_NOTES, 0x80100, notes);
    // After 7 seconds the timer starts a fade of one more second, so the notes are gone about 8
    // seconds after they appear.
    FrameSetTimer(frame, TIMER_NOTES, SHOW_SECONDS);
    CommCliGetScreens().CommCliDisplayText(COMM_NOTICE, notes);
}

// Works like SetNotes: the old timer and text go first, even if the new completion has no rewards.
void SetRewards(FrameId frame, const Completion& completion, bool announce) {
    FrameKillTimer(frame, TIMER_REWARDS);
    CompleteDestroyChild(frame, QUEST_COMPLETE_CHILD_REWARDS);
    if (!completion.count || !completion.rewards)
        return;
    // Only logged. IsSimple is false for more than one reward, so the text below takes the list
    // form.
    if (completion.rewards[0].words[0] == REWARD_SIMPLE && completion.count > 1)
        LogMsg(2, "A simple quest reward came with %u siblings: shown as a list",
               completion.count - 1);
    TextBuffer text;
    BuildRewardsText(completion, &text);
    CreateText(frame, QUEST_COMPLETE_CHILD_REWARDS, 0x100, text.Ptr());
    FrameSetTimer(frame, TIMER_REWARDS, SHOW_SECONDS);
    if (!announce)
        return;
    // A simple reward uses the same text on screen and in the chat. A list is written as one chat
    // line for each reward, in a text of its own that also names the mission.
    if (IsSimple(completion)) {
        CommCliGetScreens().CommCliDisplayText(COMM_NOTICE, text.Ptr());
        return;
    }
    for (uint32_t i = 0; i < completion.count; ++i) {
        const uint32_t* words = completion.rewards[i].words;
        CommCliGetScreens().CommCliDisplayText(
            COMM_NOTICE,
            TextEncodeParams(33632, 1, words[1], 2, words[2], 3, words[3], TEXT_PARAM_CODED_FIRST,
                             MedalName(words[0]), TEXT_PARAM_CODED_FIRST + 1, MissionName(), 0));
    }
}

// Replaces model, notes and rewards in one go. The chat log gets the notes first, then the
// objectives gained, then the rewards.
void OnCompletion(FrameId frame, CQuestComplete* complete, uint32_t msgId, const void* payload) {
    Completion completion;
    if (!payload || !ReadCompletion(msgId, payload, &completion))
        return;
    uint32_t fileId = 0, sequence = 0;
    if (QuestCompleteChooseModel(completion.choice, &fileId, &sequence)) {
        SetModel(frame, complete, fileId, sequence);
    } else {
        LogMsg(2, "Quest complete 0x%08X names no model", msgId);
        // A completion without a model also ends one still playing from an earlier completion, so
        // the picture never belongs to other texts.
        FrameKillTimer(frame, TIMER_MODEL);
        ReleaseModel(complete);
    }
    SetNotes(frame, completion.notes);
    // Only flags gained now are announced. With held 1 and gained 2, just text 1236 is written.
    if (msgId == UI_MSG_QUEST_REWARD_FLAGS) {
        if (completion.choice.flagsGained & FLAG_PRIMARY)
            CommCliGetScreens().CommCliDisplayText(COMM_NOTICE, TextEncode(1235));
        if (completion.choice.flagsGained & FLAG_SECONDARY)
            CommCliGetScreens().CommCliDisplayText(COMM_NOTICE, TextEncode(1236));
    }
    SetRewards(frame, completion, Announces(msgId));
}

// Renders the model into the frame's viewport and advances its animation by dt. Every state it
// changes for drawing, the light, the model view and the fog, is put back before it returns.
void Draw(const CQuestComplete& complete, FrameId frame, float dt) {
    if (!complete.model)
        return;
    ASSERT_TEXT(complete.light, "m_light");
    FrameSetView3d(frame, VIEW_FOV, VIEW_FAR, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, VIEW_EYE, {0, 0, 0}, VIEW_UP);
    // Clears depth but not colour: what is already on the screen stays visible behind the model,
    // and earlier depth values cannot hide it.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    GrLightEnable(complete.light);
    TArray<HGrModel> list;
    ModelViewPush();
    // From the eye towards the origin, here {0, -250, 35}, so it matches the look-at transform set
    // above.
    const Vector3 direction = {-VIEW_EYE.x, -VIEW_EYE.y, -VIEW_EYE.z};
    ModelViewSet(VIEW_EYE, direction);
    // Moves the animation on and fills the list with the parts to render. It runs between the push
    // and the pop so that this view does not stay in force for other models.
    ModelUpdate(complete.model, dt, &list, 0);
    ModelViewPop();
    if (list.Count()) {
        GrModelArraySetViewState(list.Count(), list.Ptr());
        // Fog and haze are set to zero for this rendering alone; the pop restores the scene's
        // values.
        GrDevicePushFogState(nullptr);
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetHazeRange(nullptr, 0, 0);
        GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
        GrDevicePopFogState(nullptr);
    }
    // The list holds references of its own, which must be released after rendering.
    for (HGrModel model : list)
        HandleRelease(model);
    GrLightDisable(complete.light);
}

void CompleteLayout(FrameId frame, float w, float h) {
    RectF bars;
    GmCinematicGetBarMargins(&bars);
    // The lower margin is used for both bars. With h = 768 and a bar of 80, the notes start at y =
    // 150; rewards 100 high start at 768 - 80 - 60 - 100 = 528, so their top is 60 below the upper
    // bar.
    const float bar = bars.y0;
    // y grows upward: the notes sit above the lower bar, the rewards below the upper one.
    if (const FrameId notes = FrameGetChild(frame, QUEST_COMPLETE_CHILD_NOTES)) {
        const Vector2 size = FrameGetIdealSizeUnbounded(notes);
        // Rounded down so that an odd remainder does not put the text on half a pixel.
        const Vector2 pos = {std::floor((w - size.x) / 2), bar + NOTES_ABOVE_BAR};
        FrameSetRect(notes, &pos, &size);
    }
    if (const FrameId rewards = FrameGetChild(frame, QUEST_COMPLETE_CHILD_REWARDS)) {
        const Vector2 size = FrameGetIdealSizeUnbounded(rewards);
        const Vector2 pos = {std::floor((w - size.x) / 2), h - bar - REWARDS_BELOW_BAR - size.y};
        FrameSetRect(rewards, &pos, &size);
    }
}

// The child must exist, which holds because the setters stop the timer whenever they destroy it.
// It removes itself when the fade ends, and TIMER_CHECK waits for that.
void FadeOutChild(FrameId frame, uint32_t code, const char* what) {
    const FrameId child = FrameGetChild(frame, code);
    ASSERT_TEXT(child, what);
    FrameFade(child, 1, 0, COMPLETE_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
}

}   // namespace

// Picks the model file and its sequence from the message, the mission's kind and the party's mode
// flag. On false the outputs mean nothing, as fileId may already be set, so callers must test the
// result.
bool QuestCompleteChooseModel(const QuestCompleteChoice& choice, uint32_t* fileId,
                              uint32_t* sequence) {
    const uint32_t kind = MissionCliGetScreens().MissionCliGetMapWorld();
    const bool alternate = PartyCliGetScreens().PartyCliGetMissionModeFlag();
    *fileId = *sequence = 0;
    switch (choice.msgId) {
        case UI_MSG_QUEST_REWARD:
        case UI_MSG_QUEST_REWARD_2:
            *fileId = choice.msgId == UI_MSG_QUEST_REWARD ? 301094 : 301107;
            *sequence = 0x35E6AE29;
            return true;
        case UI_MSG_MAP_BIT6:
            *fileId = 293044;
            *sequence = 0xD08981E2;
            return true;
        case UI_MSG_DIALOG_OFFERS: {
            // The medal comes from the server and indexes the tables below, so the range is
            // checked first.
            if (choice.medal == 0 || choice.medal >= MEDALS)
                return false;
            const bool medalKind = kind == 2 || kind == 4 || kind == 5;
            if (!medalKind)
                return false;
            // Indexed by medal, with slot 0 unused. The two tables differ only for medal 1.
            static const uint32_t NORMAL[MEDALS] = {0, 0x31E4DA33, 0x36375250, 0x3000A470};
            static const uint32_t ALTERNATE[MEDALS] = {0, 0xEED59343, 0x36375250, 0x3000A470};
            *fileId = alternate ? 293044 : kind == 2 ? 175190 : 229493;
            *sequence = (alternate ? ALTERNATE : NORMAL)[choice.medal];
            return true;
        }
        case UI_MSG_QUEST_REWARD_FLAGS: {
            // Objective flags have models only for kinds 0 and 1, just as medals have them only
            // for 2, 4 and 5.
            if (kind > 1)
                return false;
            const uint32_t held = choice.flagsHeld, gained = choice.flagsGained;
            if (alternate) {
                // In this mode held and gained flags count together, so held 1 with gained 2 plays
                // the sequence for both. A flag held before is enough to name a model even if
                // nothing was gained.
                const uint32_t all = held | gained;
                *fileId = 293044;
                if (all & FLAG_PRIMARY)
                    *sequence = (all & FLAG_SECONDARY) ? 0x36375250 : 0xEED59343;
                else if (all & FLAG_SECONDARY)
                    *sequence = 0xEFFC3528;
                else
                    return false;
                return true;
            }
            *fileId = 9179;
            // Here something must have been gained, and the held flag only picks the variant.
            // Gained 1 with held 2 gives 0xCB8A2E7F, with held 0 it gives 0xEED59343. If both are
            // gained at once, the primary one decides.
            if (gained & FLAG_PRIMARY)
                *sequence = (held & FLAG_SECONDARY) ? 0xCB8A2E7F : 0xEED59343;
            else if (gained & FLAG_SECONDARY)
                *sequence = (held & FLAG_PRIMARY) ? 0xB23844D1 : 0xEFFC3528;
            else
                return false;
            return true;
        }
        default:
            return false;
    }
}

// Asks the frame by message, which QuestCompleteProc answers from its state. The words start at 0,
// so a frame that does not answer reads as having no model.
void QuestCompleteGetModel(FrameId frame, uint32_t* fileId, uint32_t* sequence) {
    uint32_t words[2] = {};
    FrameMsgSend(frame, FRAME_MSG_EX, nullptr, words);
    *fileId = words[0];
    *sequence = words[1];
}

uint32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Null until FRAME_MSG_CREATE has stored the state, and again after FRAME_MSG_DESTROY.
    auto* complete = static_cast<CQuestComplete*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            *static_cast<FrameMsgClassQuery*>(payload)->styles |= 0x40;
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!complete, "!*hdr.param");
            complete = new CQuestComplete{};
            *hdr->param = complete;
            FrameMouseSetFlags(frame, 0, uint32_t(-1));
            // Relies on the five message ids being consecutive, as does the range test in the
            // default case.
            for (uint32_t msg = UI_MSG_QUEST_REWARD; msg <= UI_MSG_MAP_BIT6; ++msg)
                FrameMsgRegister(frame, msg);
            // The first check comes one second after creation, so a frame that has nothing to show
            // by then destroys itself.
            FrameSetTimer(frame, TIMER_CHECK, 1);
            return 0;
        case FRAME_MSG_DESTROY:
            // The timer is stopped before the model goes, and the handles are released before the
            // state that holds them is deleted.
            FrameKillTimer(frame, TIMER_MODEL);
            ReleaseModel(complete);
            delete complete;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CACHE_VIEWPORT:
            Draw(*complete, frame, static_cast<const FrameCacheDrawParams*>(payload)->elapsed);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            CompleteLayout(frame, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_TIMER:
            switch (static_cast<const FrameMsgTimer*>(payload)->code) {
                case TIMER_MODEL:
                    // Stopped on arrival, as for the notes and rewards, so that each ends once.
                    FrameKillTimer(frame, TIMER_MODEL);
                    ASSERT_TEXT(complete->model, "m_model");
                    ASSERT_TEXT(complete->light, "m_light");
                    ReleaseModel(complete);
                    break;
                case TIMER_NOTES:
                    FrameKillTimer(frame, TIMER_NOTES);
                    FadeOutChild(frame, QUEST_COMPLETE_CHILD_NOTES, "completionNotesFrameId");
                    break;
                case TIMER_REWARDS:
                    FrameKillTimer(frame, TIMER_REWARDS);
                    FadeOutChild(frame, QUEST_COMPLETE_CHILD_REWARDS, "rewardsFrameId");
                    break;
                case TIMER_CHECK:
                    // A text that is still fading counts as present, since its child exists until
                    // the fade ends. The frame therefore closes at the first check after the last
                    // item is gone.
                    if (!complete->model && !FrameGetChild(frame, QUEST_COMPLETE_CHILD_NOTES) &&
                        !FrameGetChild(frame, QUEST_COMPLETE_CHILD_REWARDS))
                        FrameDestroy(frame);
                    else
                        FrameSetTimer(frame, TIMER_CHECK, 1);
                    break;
                default:
                    break;
            }
            return 0;
        case FRAME_MSG_EX: {
            auto* words = static_cast<uint32_t*>(out);
            // Both words are 0 while no model is playing, because ReleaseModel clears them.
            words[0] = complete->fileId;
            words[1] = complete->sequence;
            return 0;
        }
        default:
            // The same range as the one registered on creation. Handled here because the ids form
            // a run rather than single cases.
            if (hdr->msgId >= UI_MSG_QUEST_REWARD && hdr->msgId <= UI_MSG_MAP_BIT6) {
                OnCompletion(frame, complete, hdr->msgId, payload);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
