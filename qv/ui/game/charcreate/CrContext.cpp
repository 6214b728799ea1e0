// The character creation context. Requests to the game server (a profession, a slot colour) go
// one at a time:
// 1. Idle -> pending: SendProfession or SendColour begin a request; nothing else may.
// 2. Pending -> idle: the server's answer ends it: the character's professions
//    (CrContextSetProfession) or an item change of the item client (CrContextOnItemAdded,
//    CrContextOnItemRemoved).
// 3. A choice made while pending, or too soon after the last send or hold-back (50 ms for a
//    profession, 500 ms for a colour), is held back: one profession (the last) and a mask of
//    slots. CrContextTick sends held-back work once idle, at most one request per step, the
//    profession before the colours and the colours lowest slot first.
// 4. Once the creation is submitted nothing is sent any more.
// Readiness (a valid name, idle, nothing held back) is announced whenever it changes.
#include "qv/ui/game/charcreate/CrContext.h"

#include <iterator>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/RandScreens.h"
#include "engine/event/EventScreens.h"
#include "engine/frame/FrameScreens.h"
#include "engine/sound/SndScreens.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/composite/CpsScreens.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstColor.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/controls/UiIcon.h"

// Holds the choices of a character in creation and passes them on. The setters store a choice,
// broadcast a message when something changed, and for professions and slot colours also start or
// hold back a request. Looks are kept locally as packed words, one per chapter row, sex and
// profession, and the current three pick the word that is read and changed. Helpers turn list
// positions into stored values and back. CrContextInit has to run before the rest, and
// CrContextTick regularly after it, or held-back choices are not sent.
struct CrContext {
    // One word per combination, so going back to an earlier sex, chapter or profession finds its
    // look unchanged.
    uint32_t appearance[CR_CHAPTER_MAX][2][CHAR_PROFESSIONS] = {};
    bool nameValid = false;
    bool submitted = false;
    // One flag for both kinds of request: a pending colour also holds back a profession, and the
    // other way round.
    bool m_netRequestPending = false;
    bool ready = false;   // the readiness last announced
    uint32_t flags = 0;
    uint32_t chapterRow = 0;
    FrameId pregameFrame = 0;
    uint32_t sex = 0;
    // CREATE_STATES stands for no state yet, so the first CrContextSetState differs from it and is
    // broadcast.
    uint32_t state = CREATE_STATES;
    // The item last seen in each slot. A removal names only the item, and this is how its slot is
    // found.
    uint32_t slotItem[EQUIPMENT_SLOTS] = {};
    // The colour chosen, which may be ahead of what has been sent.
    uint32_t slotColour[EQUIPMENT_SLOTS] = {};
    // Slots whose colour was sent and whose item has not been reported since.
    uint32_t awaitingMask = 0;
    // Slots whose colour still has to be sent. Only the slot is noted; the colour is read from
    // slotColour at sending.
    uint32_t deferredMask = 0;
    // Moved on by a send and by a hold-back alike, so each held choice starts the wait again. One
    // clock serves all slots.
    uint32_t lastColourRequestMs = 0;
    int32_t chapter = 0;
    uint32_t profession = 1;
    uint32_t lastProfessionRequestMs = 0;
    uint32_t pendingProfession = CR_PROFESSION_NONE;
};

namespace {

constexpr uint32_t CR_PROFESSION_HOLD_MS = 50;
constexpr uint32_t CR_COLOUR_HOLD_MS = 500;
constexpr uint32_t CR_MUSIC_MODE = 4;
constexpr uint32_t CR_CREATE_COLORS = 8;

// Flag preferences of the creation screen.
enum : uint32_t {
    CR_PREF_13 = 13,
    CR_PREF_PVP = 14,
    CR_PREF_15 = 15,
    CR_PREF_16 = 16,
};

// The item client's equip slot of each creation slot; slots 7 and 8 have none.
constexpr uint32_t s_equipSlot[EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, 9, 9};

// The music theme of each profession (1..10) in the creation screen.
constexpr uint32_t s_professionTheme[CHAR_PROFESSIONS] = {
    0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
    0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D,
};

// Millisecond times wrap: only their difference counts.
uint32_t Since(uint32_t then) {
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, that is 32 ms.
    return EventGetScreens().TimeGetMs() - then;
}

// The reference is to the word of the current row, sex and profession; take it after changing any
// of these, not before.
uint32_t& Word(CrContext* ctx) {
    return ctx->appearance[ctx->chapterRow][ctx->sex][ctx->profession];
}

uint32_t Replace(uint32_t packed, uint32_t slot, uint32_t value) {
    // Packing all ones gives the mask of the slot's field, which clears the old value before the
    // new one goes in.
    return (packed & ~CharDataAppearancePack(slot, ~0u)) | CharDataAppearancePack(slot, value);
}

bool Ready(const CrContext* ctx) {
    return ctx->nameValid && !ctx->m_netRequestPending && !ctx->deferredMask &&
           ctx->pendingProfession == CR_PROFESSION_NONE;
}

void AnnounceReadiness(CrContext* ctx) {
    const bool ready = Ready(ctx);
    if (ready == ctx->ready)
        return;
    // Stored before the broadcast, so a listener that leads back here compares with the new value.
    // The message carries nothing; listeners ask CrContextIsReady.
    ctx->ready = ready;
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_READY, nullptr);
}

// Called before the item or character client is, so an answer arriving within that call already
// finds the request pending.
void BeginRequest(CrContext* ctx) {
    ASSERT_TEXT(!ctx->m_netRequestPending, "!m_netRequestPending");
    ctx->m_netRequestPending = true;
    AnnounceReadiness(ctx);
}

void EndRequest(CrContext* ctx) {
    // Cleared without an assert, unlike BeginRequest: items and professions may also be reported
    // when nothing was asked.
    ctx->m_netRequestPending = false;
    AnnounceReadiness(ctx);
}

void SendProfession(CrContext* ctx, uint32_t profession) {
    // Safe to clear although CrContextTick passes this very field, since the argument is a copy.
    // ctx->profession stays the old one until CrContextSetProfession reports the new.
    ctx->pendingProfession = CR_PROFESSION_NONE;
    ctx->lastProfessionRequestMs = EventGetScreens().TimeGetMs();
    BeginRequest(ctx);
    CharCliGetScreens().CharCliCreateSetProfession(CrContextIsPvp(ctx) ? 0 : uint32_t(ctx->chapter),
                                                   profession);
    // The new profession's starter items take the colours chosen so far.
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (s_equipSlot[slot] != ITEM_EQUIP_SLOT_NONE)
            ItemCliGetScreens().ItemCliSetCreationColor(s_equipSlot[slot], ctx->slotColour[slot]);
}

void SendColour(CrContext* ctx, uint32_t slot) {
    // Marked before BeginRequest broadcasts, so listeners that ask CrContextIsSlotBusy see the
    // slot as busy. Callers must have ruled out slots without an equip slot.
    ctx->awaitingMask |= 1u << slot;
    ctx->lastColourRequestMs = EventGetScreens().TimeGetMs();
    BeginRequest(ctx);
    ItemCliGetScreens().ItemCliSetCreationColor(s_equipSlot[slot], ctx->slotColour[slot]);
}

void PlayProfessionMusic(const CrContext* ctx) {
    SndGetScreens().SndSetMusicVars(CR_MUSIC_MODE, int32_t(s_professionTheme[ctx->profession]));
}

uint32_t ChoiceOf(uint32_t property, uint32_t index, uint32_t row, uint32_t sex,
                  uint32_t profession) {
    // Takes hair colour, hair style and skin colour only; the default is the skin colour, so any
    // other property would be read as one.
    switch (property) {
        case CHAR_APPEARANCE_HAIR_COLOR:
            return ConstCharHairColorChoiceOf(index, row, profession);
        case CHAR_APPEARANCE_HAIR_STYLE:
            return ConstCharHairStyleChoiceOf(index, row, profession, sex);
        default:
            return ConstCharSkinColorChoiceOf(index, row, profession);
    }
}

// The list positions offered at random creation.
template <typename FGetChoices, typename FGetFlags>
std::vector<uint32_t> Offered(FGetChoices getChoices, FGetFlags getFlags, uint32_t row,
                              uint32_t sex, uint32_t profession) {
    uint32_t count = 0;
    (void)getChoices(row, sex, profession, &count);
    std::vector<uint32_t> offered;
    // Keeps the positions whose flags have bit 0 set: flags 1, 0, 1 give positions 0 and 2.
    for (uint32_t position = 0; position < count; ++position)
        if (getFlags(position) & 1)
            offered.push_back(position);
    return offered;
}

// Draws a list position for each property, turns it into its stored value and packs the values
// together with row, profession and sex.
uint32_t RandomAppearance(uint32_t row, uint32_t profession, uint32_t sex) {
    // Profession 0 is none: no character is ever made with it.
    if (!profession)
        return 0;
    const uint32_t faces = CrAppearanceValueCount(CHAR_APPEARANCE_FACE, row, sex, profession);
    const uint32_t styles =
        CrAppearanceValueCount(CHAR_APPEARANCE_HAIR_STYLE, row, sex, profession);
    const std::vector<uint32_t> hair =
        Offered(ConstColorHairGetChoices, ConstColorHairGetFlags, row, sex, profession);
    const std::vector<uint32_t> skin =
        Offered(ConstColorSkinGetChoices, ConstColorSkinGetFlags, row, sex, profession);
    // The draws below take a remainder by these counts, so an empty list would divide by zero.
    // Such a combination gets the word 0.
    if (!faces || !styles || hair.empty() || skin.empty())
        return 0;
    const uint32_t face = RandGetScreens().RandUnsigned() % faces;
    const uint32_t style = RandGetScreens().RandUnsigned() % styles;
    const uint32_t hairColour = hair[RandGetScreens().RandUnsigned() % hair.size()];
    const uint32_t skinColour = skin[RandGetScreens().RandUnsigned() % skin.size()];
    // The low four bits give 0..15, less 8 gives -8..7: a draw of 3 becomes -5.
    const int32_t height = int32_t(RandGetScreens().RandUnsigned() & 15) - 8;
    const auto value = [&](uint32_t property, uint32_t index) {
        return CrAppearanceIndexToValue(property, index, row, sex, profession);
    };
    return CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, uint32_t(height)) |
           CharDataAppearancePack(CHAR_APPEARANCE_SKIN_COLOR,
                                  value(CHAR_APPEARANCE_SKIN_COLOR, skinColour)) |
           CharDataAppearancePack(CHAR_APPEARANCE_HAIR_COLOR,
                                  value(CHAR_APPEARANCE_HAIR_COLOR, hairColour)) |
           CharDataAppearancePack(CHAR_APPEARANCE_HAIR_STYLE,
                                  value(CHAR_APPEARANCE_HAIR_STYLE, style)) |
           CharDataAppearancePack(CHAR_APPEARANCE_FACE, value(CHAR_APPEARANCE_FACE, face)) |
           CharDataAppearancePack(CHAR_APPEARANCE_RACE, row) |
           CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex);
}

}   // namespace

// ---- Appearance values ----
uint32_t CrAppearanceValueCount(uint32_t property, uint32_t row, uint32_t sex,
                                uint32_t profession) {
    // Faces and hair styles are counted from the composite's components, with a different
    // component for each sex. A property that has no list counts 0.
    uint32_t count = 0;
    switch (property) {
        case CHAR_APPEARANCE_FACE:
            return CpsGetScreens().CpsGetComponentChoices(sex ? 10 : 11, row, profession);
        case CHAR_APPEARANCE_HAIR_STYLE:
            return CpsGetScreens().CpsGetComponentChoices(sex ? 12 : 13, row, profession);
        case CHAR_APPEARANCE_HAIR_COLOR:
            (void)ConstColorHairGetChoices(row, sex, profession, &count);
            return count;
        case CHAR_APPEARANCE_SKIN_COLOR:
            (void)ConstColorSkinGetChoices(row, sex, profession, &count);
            return count;
        default:
            return 0;
    }
}

uint32_t CrAppearanceIndexToValue(uint32_t property, uint32_t index, uint32_t row, uint32_t sex,
                                  uint32_t profession) {
    // In row 0 position and value are the same, and without a profession there is no list to look
    // in.
    if (!row || !profession)
        return index;
    switch (property) {
        case CHAR_APPEARANCE_FACE: {
            // Face values run on through the rows, so the limits of the earlier rows are added.
            // With limits 5, 4 and 6, position 3 in row 2 is 5 + 4 + 3 = 12.
            uint32_t value = index;
            for (uint32_t r = 0; r < row; ++r)
                value += ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, r, profession, sex);
            return value;
        }
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_HAIR_STYLE:
        case CHAR_APPEARANCE_SKIN_COLOR:
            return ChoiceOf(property, index, row, sex, profession);
        default:
            return index;
    }
}

uint32_t CrAppearanceValueToIndex(uint32_t property, uint32_t value, uint32_t row, uint32_t sex,
                                  uint32_t profession) {
    if (!profession)
        return value;
    switch (property) {
        case CHAR_APPEARANCE_FACE: {
            const auto limit = [&](uint32_t r) {
                return ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, r, profession, sex);
            };
            // The reverse of the sum above, finding the row from the value itself. With limits 5,
            // 4 and 6, value 12 lies in 9..14 and gives 12 - 9 = 3; a value below 5 is its own
            // position.
            const uint32_t l0 = limit(0), l1 = limit(1), l2 = limit(2);
            if (value >= l0 && value < l0 + l1)
                return value - l0;
            if (value >= l0 + l1 && value < l0 + l1 + l2)
                return value - l0 - l1;
            return value;
        }
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_HAIR_STYLE:
        case CHAR_APPEARANCE_SKIN_COLOR: {
            if (!row && property != CHAR_APPEARANCE_HAIR_STYLE)
                return value;
            const uint32_t limit = ConstCharGetAppearanceLimit(property, row, profession, sex);
            // There is no direct way back, so each position is tried. The first match wins, and a
            // value not in the list is returned as it is.
            for (uint32_t index = 0; index < limit; ++index)
                if (CrAppearanceIndexToValue(property, index, row, sex, profession) == value)
                    return index;
            return value;
        }
        default:
            return value;
    }
}

// ---- Life ----
CrContext* CrContextCreate() {
    // Holds only default values until CrContextInit fills in looks and colours. The caller gives
    // it back through CrContextDestroy.
    return new CrContext;
}

void CrContextDestroy(CrContext* ctx) {
    delete ctx;
}

void CrContextInit(CrContext* ctx, FrameId pregameFrame) {
    *ctx = CrContext{};
    ctx->pregameFrame = pregameFrame;
    PrefGetScreens().PrefSetFlag(CR_PREF_13, 1);
    PrefGetScreens().PrefSetFlag(CR_PREF_15, 0);
    PrefGetScreens().PrefSetFlag(CR_PREF_16, 0);
    ctx->sex = RandGetScreens().RandUnsigned() & 1;
    // The text system keeps its own gender, so it is set wherever ctx->sex is, here and in
    // CrContextSetSex.
    TextSetGender(ctx->sex == 1);
    // Every combination is drawn now, so switching later needs no new draw and shows a finished
    // look.
    for (uint32_t row = 0; row < CR_CHAPTER_MAX; ++row)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
                ctx->appearance[row][sex][profession] = RandomAppearance(row, profession, sex);
    // One colour is drawn and given to all slots, so the starting outfit matches.
    const uint32_t colour =
        ConstItemGetCreateColor(RandGetScreens().RandUnsigned() % CR_CREATE_COLORS);
    for (uint32_t& slotColour : ctx->slotColour)
        slotColour = colour;
}

// The flag is set directly, without CR_MSG_FLAGS, and before the state, so that pages hearing
// CR_MSG_STATE already get the right answer from CrContextIsPvp.
static void CrContextBegin(CrContext* ctx, bool pvp) {
    if (pvp)
        ctx->flags |= CR_FLAG_PVP;
    else
        ctx->flags &= ~uint32_t(CR_FLAG_PVP);
    PrefGetScreens().PrefSetFlag(CR_PREF_PVP, pvp ? 1 : 0);
    CrContextSetState(ctx, 0);
}

void CrContextBeginNormal(CrContext* ctx) {
    CrContextBegin(ctx, false);
}

void CrContextBeginPvp(CrContext* ctx) {
    CrContextBegin(ctx, true);
}

void CrContextTick(CrContext* ctx) {
    if (ctx->submitted || ctx->m_netRequestPending)
        return;
    // When both are due the profession goes and the colours wait for a later step. A profession
    // still inside its 50 ms does not stop a colour that is due.
    if (ctx->pendingProfession != CR_PROFESSION_NONE &&
        Since(ctx->lastProfessionRequestMs) >= CR_PROFESSION_HOLD_MS) {
        SendProfession(ctx, ctx->pendingProfession);
    } else if (ctx->deferredMask && Since(ctx->lastColourRequestMs) >= CR_COLOUR_HOLD_MS) {
        // The lowest set bit: mask 0b10100 gives slot 2 and leaves 0b10000. The builtin is
        // undefined for 0, which the test above rules out.
        const auto slot = uint32_t(__builtin_ctz(ctx->deferredMask));
        ctx->deferredMask &= ~(1u << slot);
        SendColour(ctx, slot);
    }
    AnnounceReadiness(ctx);
}

// ---- State, chapter, profession, sex ----
uint32_t CrContextGetState(const CrContext* ctx) {
    return ctx->state;
}

void CrContextSetState(CrContext* ctx, uint32_t state) {
    // Also keeps out CREATE_STATES itself, the mark for no state yet.
    ASSERT(state < CREATE_STATES);
    if (state == ctx->state)
        return;
    ctx->state = state;
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_STATE, nullptr);
    // A page may have moved the state on during the broadcast.
    if (state == 1 && ctx->state == 1)
        PlayProfessionMusic(ctx);
}

int32_t CrContextGetChapter(const CrContext* ctx) {
    return ctx->chapter;
}

uint32_t CrContextGetChapterRow(const CrContext* ctx) {
    return ctx->chapterRow;
}

// Chapter 0 means none: the row stays as it was, a held-back profession is dropped and nothing is
// sent. Any other chapter sends a profession again, even an unchanged one.
void CrContextSetChapter(CrContext* ctx, int32_t chapter) {
    ctx->chapter = chapter;
    if (chapter) {
        ASSERT_TEXT(chapter != 4, "chapter != CHAPTER_4");
        ASSERT(chapter > 0 && chapter <= int32_t(CR_CHAPTER_MAX));
        // Rows count from 0, so chapter 3 uses row 2. It must be set before Word is called, which
        // picks the word by it. CrContextSetAppearanceIndex later reads the row back from the race
        // field.
        ctx->chapterRow = uint32_t(chapter - 1);
        Word(ctx) = Replace(Word(ctx), CHAR_APPEARANCE_RACE, ctx->chapterRow);
    }
    if (!chapter) {
        ctx->pendingProfession = CR_PROFESSION_NONE;
    } else {
        // Falls back to profession 1 if the current one belongs to another chapter. ctx->chapter
        // is already the new one here, as the check needs.
        const uint32_t keep =
            CrContextIsProfessionAllowed(ctx, ctx->profession) ? ctx->profession : 1;
        // Does not look at the 50 ms wait: when idle, a chapter change sends at once.
        if (ctx->submitted || ctx->m_netRequestPending) {
            ctx->pendingProfession = keep;
            ctx->lastProfessionRequestMs = EventGetScreens().TimeGetMs();
        } else {
            SendProfession(ctx, keep);
        }
    }
    AnnounceReadiness(ctx);
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_CHAPTER, FrameMsgWord(uint32_t(chapter)));
}

uint32_t CrContextGetProfession(const CrContext* ctx) {
    return ctx->profession;
}

bool CrContextIsProfessionAllowed(const CrContext* ctx, uint32_t profession) {
    // A profession without a chapter is allowed in all of them; the others only in their own.
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    return !chapter || int32_t(chapter) == ctx->chapter;
}

void CrContextRequestProfession(CrContext* ctx, uint32_t profession) {
    ASSERT(profession >= 1 && profession < CHAR_PROFESSIONS);
    if (ctx->submitted || ctx->m_netRequestPending ||
        Since(ctx->lastProfessionRequestMs) < CR_PROFESSION_HOLD_MS) {
        ctx->pendingProfession = profession;
        // Each held choice starts the wait again, so quick clicks send only the last. After a send
        // at 0 ms, choices at 30 and 60 ms are both held, and the second is due at 110 ms.
        ctx->lastProfessionRequestMs = EventGetScreens().TimeGetMs();
        AnnounceReadiness(ctx);
        return;
    }
    SendProfession(ctx, profession);
}

// The character's professions as the server reports them end the profession request.
void CrContextSetProfession(CrContext* ctx, uint32_t profession) {
    ASSERT(profession >= 1 && profession < CHAR_PROFESSIONS);
    // Compared before the field is overwritten. The broadcasts below go out even for an unchanged
    // profession, but the music is not started again.
    const bool changed = profession != ctx->profession;
    ctx->profession = profession;
    // Comes after the new profession is stored, since the readiness broadcast may make listeners
    // read it.
    EndRequest(ctx);
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_PROFESSION, nullptr);
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_APPEARANCE,
                                        FrameMsgWord(CHAR_APPEARANCE_PROFESSION));
    if (changed && ctx->state == 1)
        PlayProfessionMusic(ctx);
}

uint32_t CrContextGetSex(const CrContext* ctx) {
    return ctx->sex;
}

void CrContextSetSex(CrContext* ctx, uint32_t sex) {
    ASSERT(sex <= 1);
    if (sex == ctx->sex)
        return;
    // Switches to the other sex's own word; nothing is copied between the two and nothing is sent
    // to the server.
    ctx->sex = sex;
    TextSetGender(sex == 1);
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_SEX, nullptr);
}

bool CrContextIsSexAllowed(const CrContext*, uint32_t) {
    return true;
}

// ---- Appearance ----
uint32_t CrContextGetAppearance(const CrContext* ctx) {
    return ctx->appearance[ctx->chapterRow][ctx->sex][ctx->profession];
}

uint32_t CrContextGetAppearanceForSex(const CrContext* ctx, uint32_t sex) {
    ASSERT(sex <= 1);
    return ctx->appearance[ctx->chapterRow][sex][ctx->profession];
}

uint32_t CrContextGetAppearanceValue(const CrContext* ctx, uint32_t slot) {
    return CharDataAppearanceGet(slot, CrContextGetAppearance(ctx));
}

void CrContextSetAppearanceIndex(CrContext* ctx, uint32_t property, int32_t index) {
    ASSERT(property < CHAR_APPEARANCES);
    // Profession, race and sex are refused because they choose the word; changing them inside it
    // would make it disagree with its place in the table.
    ASSERT(property != CHAR_APPEARANCE_PROFESSION);
    ASSERT(property != CHAR_APPEARANCE_RACE);
    ASSERT(property != CHAR_APPEARANCE_SEX);
    uint32_t& word = Word(ctx);
    const uint32_t row = CharDataAppearanceGet(CHAR_APPEARANCE_RACE, word);
    // The height is its own value, -8..7 in a signed 4-bit field.
    const uint32_t value =
        property == CHAR_APPEARANCE_HEIGHT
            ? uint32_t(index)
            : CrAppearanceIndexToValue(property, uint32_t(index), row, ctx->sex, ctx->profession);
    const uint32_t changed = Replace(word, property, value);
    // An unchanged word ends here without a broadcast, so a control that is set by
    // CR_MSG_APPEARANCE and reports back does not loop.
    if (changed == word)
        return;
    word = changed;
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_APPEARANCE, FrameMsgWord(property));
}

// ---- Readiness ----
void CrContextSetNameValid(CrContext* ctx, bool valid) {
    ctx->nameValid = valid;
    AnnounceReadiness(ctx);
}

bool CrContextIsReady(const CrContext* ctx) {
    return Ready(ctx);
}

void CrContextSetSubmitted(CrContext* ctx) {
    // Nothing but CrContextInit takes this back. Choices made afterwards are still stored, but
    // only held back.
    ctx->submitted = true;
}

// ---- Slots ----
uint32_t CrContextGetEquipSlot(uint32_t slot) {
    ASSERT_TEXT(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return s_equipSlot[slot];
}

uint32_t CrContextGetSlotItem(const CrContext*, uint32_t slot) {
    // Asks the item client for what is worn now and does not use slotItem. Gives 0 without an
    // equip slot, an inventory or an item.
    const uint32_t equipSlot = CrContextGetEquipSlot(slot);
    const uint32_t inventory = ItemCliGetScreens().ItemCliGetInventoryId();
    uint32_t item = 0;
    if (equipSlot == ITEM_EQUIP_SLOT_NONE || !inventory ||
        !ItemCliGetScreens().ItemCliGetEquippedItem(inventory, equipSlot, &item))
        return 0;
    return item;
}

uint32_t CrContextGetSlotColor(const CrContext* ctx, uint32_t slot) {
    ASSERT_TEXT(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return ctx->slotColour[slot];
}

void CrContextSetSlotColor(CrContext* ctx, uint32_t slot, uint32_t colour) {
    ASSERT_TEXT(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    ASSERT(colour < ITEM_COLORS);
    if (colour == ctx->slotColour[slot])
        return;
    // Stored before anything is sent: SendColour and SendProfession read the colour from here.
    ctx->slotColour[slot] = colour;
    const uint32_t bit = 1u << slot;
    // Only the items the server gave the character take a colour: a slot without an equip slot
    // has none, and a PvP character's empty slot stays empty.
    if (s_equipSlot[slot] == ITEM_EQUIP_SLOT_NONE ||
        (CrContextIsPvp(ctx) && !CrContextGetSlotItem(ctx, slot))) {
        // Nothing to send, so a colour held back earlier for this slot is dropped too, or it would
        // keep the context from being ready. The choice itself stays in slotColour.
        ctx->deferredMask &= ~bit;
    } else if (ctx->submitted || ctx->m_netRequestPending ||
               Since(ctx->lastColourRequestMs) < CR_COLOUR_HOLD_MS) {
        ctx->lastColourRequestMs = EventGetScreens().TimeGetMs();
        // Several choices for one slot share the bit, so only the last colour goes out.
        ctx->deferredMask |= bit;
    } else {
        SendColour(ctx, slot);
    }
    AnnounceReadiness(ctx);
}

bool CrContextIsSlotBusy(const CrContext* ctx, uint32_t slot) {
    ASSERT_TEXT(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // Busy from the choice until the item comes back or goes, whether the colour is still held or
    // already sent.
    return ((ctx->deferredMask | ctx->awaitingMask) >> slot) & 1;
}

void CrContextOnItemAdded(CrContext* ctx, uint32_t item) {
    UiIconCacheRemove(item);
    const uint32_t equipSlot = ItemCliGetScreens().ItemCliGetEquipSlot(item);
    // Slots 7 and 8 both carry the value for no equip slot, so without this test an item that is
    // not worn would be taken for slot 7.
    for (uint32_t slot = 0; equipSlot != ITEM_EQUIP_SLOT_NONE && slot < EQUIPMENT_SLOTS; ++slot) {
        if (s_equipSlot[slot] != equipSlot)
            continue;
        ctx->slotItem[slot] = item;
        ctx->awaitingMask &= ~(1u << slot);
        FrameGetScreens().FrameMsgBroadcast(CR_MSG_SLOT_ITEM, FrameMsgWord(slot));
        break;
    }
    // Runs for an item of no slot as well. It comes after the slot is updated, so listeners to the
    // readiness message see the new item and a slot no longer awaited.
    EndRequest(ctx);
}

void CrContextOnItemRemoved(CrContext* ctx, uint32_t item) {
    UiIconCacheRemove(item);
    // Item 0 must not be searched for: it would match the first empty slot.
    for (uint32_t slot = 0; item && slot < EQUIPMENT_SLOTS; ++slot) {
        if (ctx->slotItem[slot] != item)
            continue;
        ctx->slotItem[slot] = 0;
        ctx->awaitingMask &= ~(1u << slot);
        FrameGetScreens().FrameMsgBroadcast(CR_MSG_SLOT_ITEM, FrameMsgWord(slot));
        break;
    }
    EndRequest(ctx);
}

void CrContextOnItemMessage(CrContext* ctx, uint32_t msgId, const void* payload) {
    // The four name the item alone.
    static_assert(std::is_same_v<FrameBroadcastType<ITEM_UI_MSG_ITEM_NEW>, ItemCliMsgItem> &&
                  std::is_same_v<FrameBroadcastType<ITEM_UI_MSG_ITEM_GONE>, ItemCliMsgItem> &&
                  std::is_same_v<FrameBroadcastType<ITEM_UI_MSG_PAIR>, ItemCliMsgItem> &&
                  std::is_same_v<FrameBroadcastType<ITEM_UI_MSG_ITEM_SAME>, ItemCliMsgItem>);
    // Read before the switch, so the payload must have this type whatever msgId is.
    const uint32_t item = FrameBroadcastRead<ITEM_UI_MSG_ITEM_NEW>(payload);
    switch (msgId) {
        case ITEM_UI_MSG_ITEM_NEW:
            CrContextOnItemAdded(ctx, item);
            break;
        case ITEM_UI_MSG_ITEM_GONE:
            CrContextOnItemRemoved(ctx, item);
            break;
        case ITEM_UI_MSG_PAIR:
        case ITEM_UI_MSG_ITEM_SAME:
            // The order matters: removing after adding would wipe the entry just made. Removing
            // first also empties the old slot if the item has moved. A worn item is announced
            // twice, once as gone and once as there.
            CrContextOnItemRemoved(ctx, item);
            CrContextOnItemAdded(ctx, item);
            break;
        default:
            break;
    }
}

// ---- Flags ----
void CrContextSetFlags(CrContext* ctx, uint32_t bits) {
    const uint32_t flags = ctx->flags | bits;
    // Bits that were already set cause no broadcast.
    if (flags == ctx->flags)
        return;
    ctx->flags = flags;
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_FLAGS, nullptr);
}

void CrContextClearFlags(CrContext* ctx, uint32_t bits) {
    const uint32_t flags = ctx->flags & ~bits;
    if (flags == ctx->flags)
        return;
    ctx->flags = flags;
    FrameGetScreens().FrameMsgBroadcast(CR_MSG_FLAGS, nullptr);
}

bool CrContextTestFlags(const CrContext* ctx, uint32_t bits) {
    // One shared bit is enough: flags 0b010 tested with 0b011 give true.
    return (ctx->flags & bits) != 0;
}

bool CrContextIsPvp(const CrContext* ctx) {
    return CrContextTestFlags(ctx, CR_FLAG_PVP);
}

FrameId CrContextGetPregameFrame(const CrContext* ctx) {
    return ctx->pregameFrame;
}
