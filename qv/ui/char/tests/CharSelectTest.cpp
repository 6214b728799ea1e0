// The character select frame: the start with and without characters, play, delete and rename
// replies, slot and credit refreshes, the selector's choices and the store offer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/ui/char/CharDlg.h"
#include "qv/ui/char/CharSelect.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOffer.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSelector.h"
#include "qv/ui/char/tests/CharSelTestFixture.h"

using testing::ElementsAre;

namespace {

// Runs the character select frame as a child of the recording parent. Tests fill the account
// first, call Create, then drive the frame by clicks, messages or replies and read the notes it
// sent.
class CharSelectTest : public CharSelTest {
protected:
    void SetUp() override {
        CharSelTest::SetUp();
        // Registered here, before Create can run, so that the notes sent during creation are
        // copied as well.
        m_nameIds = {CHAR_SELECT_NOTIFY_DELETED, CHAR_SELECT_NOTIFY_SELECTION};
        m_recordBytes = {{CHAR_SELECT_NOTIFY_CARD_ADDED, sizeof(CharSelectCardAdded)},
                         {CHAR_SELECT_NOTIFY_PLAY, sizeof(CharSelectPlayRecord)},
                         {CHAR_SELECT_NOTIFY_RENAMED, sizeof(CharDlgNames)}};
    }

    // The frame reads the account and sends its first notes while it is being created. Characters
    // and the current name must therefore be set beforehand.
    FrameId Create() {
        m_frame = FrameCreate(m_parent, 0x80, 1, UiCharSelectProc, nullptr, u"UiCharSelect");
        return m_frame;
    }
    // Gives 0 when there is no such child, which the tests use to check that a dialog is closed.
    FrameId Child(uint32_t code) const { return FrameGetChild(m_frame, code); }
    void Click(uint32_t code) { FrameMsgSend(Child(code), CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    // The carousel reports a card chosen, as a click or double click does.
    void Choose(uint32_t index, uint32_t activate) {
        // The carousel is child 0 of the selector. The note carries activate as p1 and the card's
        // index as p2; activate is 1 for a card that should play or create at once.
        const FrameId carousel = FrameGetChild(Child(CHAR_SELECT_SELECTOR), 0);
        FrameMsgNotify(carousel, UI_CARDSELECT_NOTIFY_SELECT, activate, index);
    }
    // Copies the bytes into a real record. The note's id must be in m_recordBytes, as otherwise
    // its data is empty and the copy would read past it.
    static CharSelectCardAdded CardOf(const CharSelNote& note) {
        CharSelectCardAdded card = {};
        memcpy(&card, note.data.data(), sizeof card);
        return card;
    }
    static CharSelectPlayRecord PlayRecordOf(const CharSelNote& note) {
        CharSelectPlayRecord record = {};
        memcpy(&record, note.data.data(), sizeof record);
        return record;
    }
    // Takes all waiting notes and drops those with another id. Two calls in a row don't search the
    // same notes, so a test that needs several ids must use TakeNotes.
    std::vector<CharSelNote> NotesWith(uint32_t id) {
        std::vector<CharSelNote> found;
        for (CharSelNote& note : TakeNotes())
            if (note.id == id)
                found.push_back(note);
        return found;
    }

    FrameId m_frame = 0;
};

TEST_F(CharSelectTest, AnAccountWithoutCharactersStartsCreationInSlotZero) {
    Create();
    const std::vector<CharSelNote> notes = TakeNotes();
    std::vector<uint32_t> ids;
    for (const CharSelNote& note : notes)
        ids.push_back(note.id);
    // Two empty cards for the two free slots, no selection, then creation in slot 0.
    EXPECT_THAT(ids, ElementsAre(CHAR_SELECT_NOTIFY_REBUILD, CHAR_SELECT_NOTIFY_CARD_ADDED,
                                 CHAR_SELECT_NOTIFY_CARD_ADDED, CHAR_SELECT_NOTIFY_SELECTION,
                                 CHAR_SELECT_NOTIFY_CREATE));
    // An empty slot's card has neither a character entry nor a model.
    EXPECT_EQ(CardOf(notes[1]).entry, nullptr);
    EXPECT_EQ(CardOf(notes[1]).model, nullptr);
    // A selection with p1 of 0 means that no character is selected.
    EXPECT_EQ(notes[3].p1, 0u);
    // For the creation note p1 is the slot itself, not a pointer, so 0 means the first slot.
    EXPECT_EQ(notes.back().p1, 0u);
    // Without a selection the frame swaps in the separate "no character" buttons, and that play
    // button stays disabled.
    EXPECT_TRUE(FrameIsShown(Child(CHAR_SELECT_CREATE_NO_CHAR)));
    EXPECT_FALSE(FrameIsShown(Child(CHAR_SELECT_CREATE)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_PLAY_NO_CHAR)));
}

TEST_F(CharSelectTest, TheCurrentCharacterIsSelectedAndPlaysWithoutARequest) {
    AddCharacter(u"Cal Crane");
    // Ann is added second but comes first by name, so her id of 2 below shows that the play record
    // follows the name and not the card's position.
    AddCharacter(u"Ann Able").summaryBytes = 8;
    SetCurrent(u"Ann Able");
    Create();
    // The cards come in name order, each character with a model of its own.
    std::vector<std::u16string> cards;
    std::vector<CharSelNote> selections;
    for (const CharSelNote& note : TakeNotes()) {
        if (note.id == CHAR_SELECT_NOTIFY_CARD_ADDED) {
            const CharSelectCardAdded card = CardOf(note);
            // Entry and model must come together: both set for a character, both null for an empty
            // slot.
            EXPECT_EQ(card.entry != nullptr, card.model != nullptr);
            cards.push_back(card.entry ? u"character" : u"empty");
        } else if (note.id == CHAR_SELECT_NOTIFY_SELECTION) {
            selections.push_back(note);
        }
    }
    // Two characters fill the two basic slots, so no empty card follows.
    EXPECT_THAT(cards, ElementsAre(u"character", u"character"));
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].name, u"Ann Able");
    EXPECT_TRUE(FrameIsShown(Child(CHAR_SELECT_PLAY)));
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_SELECT_PLAY)));
    // Its panel shows before any card is clicked.
    ASSERT_TRUE(Child(CHAR_SELECT_INFO));
    // Starts at a value the panel would not report, so an unanswered message fails the check.
    int32_t chapter = -1;
    FrameMsgSend(Child(CHAR_SELECT_INFO), CHAR_INFO_MSG_GET_CHAPTER, nullptr, &chapter);
    EXPECT_EQ(chapter, 1);   // the summary of 8 bytes keeps the default chapter

    Click(CHAR_SELECT_PLAY);
    const std::vector<CharSelNote> plays = NotesWith(CHAR_SELECT_NOTIFY_PLAY);
    ASSERT_EQ(plays.size(), 1u);
    const CharSelectPlayRecord record = PlayRecordOf(plays[0]);
    EXPECT_EQ(std::u16string(record.name), u"Ann Able");
    EXPECT_EQ(record.characterId[0], 2);
    EXPECT_EQ(record.summaryBytes, 8u);
    EXPECT_EQ(record.statusOverride, 1u);   // the first status item
    // Playing the selected character goes straight to the parent: no transaction is started, no
    // wait dialog opens and the frame stays enabled.
    EXPECT_EQ(GcTransactionGetCount(), 0u);
    EXPECT_FALSE(Child(CHAR_SELECT_PLAY_WAIT));
    EXPECT_TRUE(FrameIsEnabled(m_frame));
}

TEST_F(CharSelectTest, ThePlayRecordCarriesTheChosenStatus) {
    AddCharacter(u"Ann Able");
    SetCurrent(u"Ann Able");
    Create();
    // The list's order is not the order of the status values: items 0 to 3 stand for 1, 3, 2 and
    // 0.
    const uint32_t statuses[] = {1, 3, 2, 0};
    for (int32_t item = 0; item < 4; ++item) {
        FrameMsgSend(Child(CHAR_SELECT_STATUS), CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(item),
                     nullptr);
        // Clears what changing the status may have sent, so the one play note counted below comes
        // from the click.
        TakeNotes();
        Click(CHAR_SELECT_PLAY);
        const std::vector<CharSelNote> plays = NotesWith(CHAR_SELECT_NOTIFY_PLAY);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(PlayRecordOf(plays[0]).statusOverride, statuses[item]);
    }
}

TEST_F(CharSelectTest, TheButtonsFollowTheSelectionAndTheFramesState) {
    AddCharacter(u"Ann Able");
    Create();
    TakeNotes();
    struct Case {
        const char16_t* selection;
        uint32_t enabled;
    };
    // Goes through a selection, none, and a selection in a disabled frame. Which play button is
    // shown depends on the selection alone, while being enabled also needs the frame to be
    // enabled.
    for (const Case& c : {Case{u"Ann Able", 1}, Case{nullptr, 1}, Case{u"Ann Able", 0}}) {
        FrameEnable(m_frame, c.enabled);
        // A null name clears the selection. The cast is needed because the message takes a
        // non-const pointer; the name is passed in, not filled.
        FrameMsgSend(m_frame, CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(c.selection), nullptr);
        const bool s = c.selection != nullptr;
        const bool e = c.enabled != 0;
        EXPECT_EQ(FrameIsShown(Child(CHAR_SELECT_PLAY)), s);
        EXPECT_EQ(FrameIsShown(Child(CHAR_SELECT_PLAY_NO_CHAR)), !s);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_SELECT_PLAY)), e && s);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_SELECT_DELETE)), e && s);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_SELECT_STATUS)), e && s);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_SELECT_CREATE)), e);   // one of two slots is free
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_SELECT_LOGOUT)), e);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_SELECT_EDIT_ACCOUNT)), e);
    }
    // Selecting by message tells the parent nothing.
    EXPECT_TRUE(NotesWith(CHAR_SELECT_NOTIFY_SELECTION).empty());
}

TEST_F(CharSelectTest, TheSortChoiceIsStoredAndRebuildsTheCards) {
    AddCharacter(u"Ann Able");
    Create();
    TakeNotes();
    StubTakeCalls();
    // Plays the sort list's own note, id 6 with the chosen item 2 as p1. That number is stored in
    // the preference unchanged.
    FrameMsgNotify(Child(CHAR_SELECT_SORT), 6, 2, 0);
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_CHAR_SORT_ORDER), 2u);
    EXPECT_EQ(NotesWith(CHAR_SELECT_NOTIFY_REBUILD).size(), 1u);
}

TEST_F(CharSelectTest, TheDeleteDialogHoldsTheFrameWhileItIsOpen) {
    AddCharacter(u"Ann Able");
    SetCurrent(u"Ann Able");
    Create();
    Click(CHAR_SELECT_DELETE);
    const FrameId dialog = Child(CHAR_SELECT_DELETE_DLG);
    ASSERT_TRUE(dialog);
    // The dialog answers to two classes, its own procedure and the general dialog it is built on.
    EXPECT_TRUE(FrameHasClass(dialog, CharDeleteDlgProc));
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    // An open dialog disables the whole frame, and with it the buttons, until it closes.
    EXPECT_FALSE(FrameIsEnabled(m_frame));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_PLAY)));
    // Cancelling removes the dialog at once and gives the frame back without a reply from the
    // server.
    FrameMsgSend(FrameGetChild(dialog, CHAR_DELETE_CANCEL), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(Child(CHAR_SELECT_DELETE_DLG));
    EXPECT_TRUE(FrameIsEnabled(m_frame));
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_SELECT_PLAY)));
}

TEST_F(CharSelectTest, PlayCodesStopPlayBeforeAnyRequest) {
    // The second argument is the play code kept in the entry. It is checked when play is asked
    // for, before anything is sent.
    AddCharacter(u"Bo Brave", 107);
    AddCharacter(u"Di Dare", 9);
    Create();
    TakeNotes();
    // 107: the forced rename opens for that name and holds the frame.
    FrameMsgSend(m_frame, CHAR_SELECT_MSG_PLAY, const_cast<char16_t*>(u"Bo Brave"), nullptr);
    const FrameId rename = Child(CHAR_SELECT_FORCED_RENAME_DLG);
    ASSERT_TRUE(rename);
    EXPECT_TRUE(FrameHasClass(rename, CharRenameDlgProc));
    EXPECT_FALSE(FrameIsEnabled(m_frame));
    // Closing the dialog without an answer must also release the frame, or it would stay disabled
    // for good.
    FrameDestroy(rename);
    EXPECT_TRUE(FrameIsEnabled(m_frame));
    // Any other code: its error box.
    FrameMsgSend(m_frame, CHAR_SELECT_MSG_PLAY, const_cast<char16_t*>(u"Di Dare"), nullptr);
    EXPECT_TRUE(Child(CHAR_SELECT_ERROR));
    // Neither code lets the player in: the parent gets no play note and no transaction is started.
    EXPECT_TRUE(NotesWith(CHAR_SELECT_NOTIFY_PLAY).empty());
    EXPECT_EQ(GcTransactionGetCount(), 0u);
}

TEST_F(CharSelectTest, PlayRepliesEnterTheGameStayQuietOrShowTheError) {
    AddCharacter(u"Ann Able");
    Create();
    // No current name is set in the account, so a character is selected by message before the
    // replies arrive.
    FrameMsgSend(m_frame, CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Ann Able"), nullptr);
    TakeNotes();
    struct Case {
        uint32_t result;
        size_t plays;
        bool error;
    };
    // Result 1 is quiet, 0 enters the game and 42 opens the error box. The failing case comes last
    // because its box stays open and would upset the check for no error in the others.
    for (const Case& c : {Case{1, 0, false}, Case{0, 1, false}, Case{42, 0, true}}) {
        SCOPED_TRACE(c.result);
        // The result is the first word of the record.
        const uint32_t record[2] = {c.result, 0};
        Reply(m_frame, GC_CODE_CREATE_CHARACTER, record, sizeof record);
        EXPECT_EQ(NotesWith(CHAR_SELECT_NOTIFY_PLAY).size(), c.plays);
        EXPECT_EQ(Child(CHAR_SELECT_ERROR) != 0, c.error);
        EXPECT_TRUE(FrameIsEnabled(m_frame));
    }
    // A reply too short to hold its result is not read.
    Reply(m_frame, GC_CODE_CREATE_CHARACTER, nullptr, 0);
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(CharSelectTest, DeletingTheLastCharacterStartsCreationInSlotZero) {
    AddCharacter(u"Ann Able");
    SetCurrent(u"Ann Able");
    Create();
    TakeNotes();
    StubTakeCalls();
    Account().characters.clear();   // the network layer drops it with the reply
    // Result 0 is success, and the name tells the frame which card to remove.
    GcNameResult reply = {0, u"Ann Able"};
    Reply(m_frame, GC_CODE_DELETE_CHARACTER, &reply, sizeof reply);
    const std::vector<CharSelNote> notes = TakeNotes();
    // Guards the three indexes below. More notes may follow, since the rebuild adds its cards
    // after them.
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0].id, CHAR_SELECT_NOTIFY_DELETED);
    EXPECT_EQ(notes[0].name, u"Ann Able");
    // Creation is announced before the cards are rebuilt: the parent hears of the deletion, then
    // of slot 0, then of the rebuild.
    EXPECT_EQ(notes[1].id, CHAR_SELECT_NOTIFY_CREATE);
    EXPECT_EQ(notes[1].p1, 0u);
    EXPECT_EQ(notes[2].id, CHAR_SELECT_NOTIFY_REBUILD);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_DELETE)));
}

TEST_F(CharSelectTest, AStrayDeleteReplyWithoutCharactersChangesNothing) {
    // With an empty account the frame has already started creation, so a late success for an
    // unknown name must not start it again.
    Create();
    TakeNotes();
    const GcNameResult reply = {0, u"Ann Able"};
    Reply(m_frame, GC_CODE_DELETE_CHARACTER, &reply, sizeof reply);
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(CharSelectTest, PlayWithoutASelectionIsAFault) {
    AddCharacter(u"Ann Able");
    Create();
    // A null name means the selected character, and here none is selected. The second argument is
    // matched against the message of the failed check. The statement runs in a child process, so
    // the test itself goes on.
    EXPECT_DEATH(FrameMsgSend(m_frame, CHAR_SELECT_MSG_PLAY, nullptr, nullptr), "m_selectedChar");
}

TEST_F(CharSelectTest, DeleteRepliesThatFailOrLackTheNameRemoveNothing) {
    AddCharacter(u"Ann Able");
    Create();
    TakeNotes();
    // Result 1 counts as cancelled: nothing is removed and no error box opens.
    const GcNameResult cancelled = {1, u"Ann Able"};
    Reply(m_frame, GC_CODE_DELETE_CHARACTER, &cancelled, sizeof cancelled);
    // Reports success in 4 bytes, with no room for a name. Without the name there is no card to
    // remove, so the reply is ignored.
    const uint32_t shortSuccess = 0;
    Reply(m_frame, GC_CODE_DELETE_CHARACTER, &shortSuccess, sizeof shortSuccess);
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_FALSE(Child(CHAR_SELECT_ERROR));
    // Any other failure shows its error, but the character stays. This case is last because the
    // check above expects no box.
    const GcNameResult refused = {5, u"Ann Able"};
    Reply(m_frame, GC_CODE_DELETE_CHARACTER, &refused, sizeof refused);
    EXPECT_TRUE(Child(CHAR_SELECT_ERROR));
    EXPECT_TRUE(NotesWith(CHAR_SELECT_NOTIFY_DELETED).empty());
}

TEST_F(CharSelectTest, RenameCreditsShowTheRenameButtonAndRefreshesAddEmptySlots) {
    AddCharacter(u"Ann Able");
    SetCurrent(u"Ann Able");
    Create();
    const FrameId rename = Child(CHAR_SELECT_RENAME);
    // In the encoded text the 2 after the first 1 is the number of slots, and the last 1 the
    // number of characters. One more slot turns the 2 into 3 below.
    EXPECT_EQ(CodedTextOf(Child(CHAR_SELECT_SLOT_COUNT)),
              Coded(TextEncodeParams(41843, 1, 2, 2, 1, 0)));
    // Without credits the button is disabled and fully transparent instead of hidden, so both its
    // state and its opacity are checked.
    EXPECT_FALSE(FrameIsEnabled(rename));
    EXPECT_EQ(FrameGetOpacity(rename), 0.0f);
    TakeNotes();
    // A purchase: one rename credit and one more slot.
    SetProduct(89, 1);
    SetProduct(1, 1);
    const uint32_t none = 0;
    Reply(m_frame, 20, &none, sizeof none);
    EXPECT_TRUE(FrameIsEnabled(rename));
    EXPECT_EQ(FrameGetOpacity(rename), 1.0f);
    EXPECT_EQ(CodedTextOf(Child(CHAR_SELECT_SLOT_COUNT)),
              Coded(TextEncodeParams(41843, 1, 3, 2, 1, 0)));
    // Exactly one empty card, and the others stay.
    const std::vector<CharSelNote> notes = TakeNotes();
    // The refresh adds the missing card without a rebuild note, so the existing cards are not
    // created again.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, CHAR_SELECT_NOTIFY_CARD_ADDED);
    EXPECT_EQ(CardOf(notes[0]).entry, nullptr);
    // The same count again adds nothing; spent credits hide the button again.
    Account().renameCount = 1;
    // This reply brings no record at all: it makes the frame read the account again.
    Reply(m_frame, 26, nullptr, 0);
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_FALSE(FrameIsEnabled(rename));
    EXPECT_EQ(FrameGetOpacity(rename), 0.0f);
}

TEST_F(CharSelectTest, ActivatedCardsPlayOrCreateAndChosenCardsSelect) {
    AddCharacter(u"Ann Able");
    SetCurrent(u"Ann Able");
    Create();
    TakeNotes();
    // Cards: Ann, then one empty slot.
    Choose(1, 0);
    std::vector<CharSelNote> selections = NotesWith(CHAR_SELECT_NOTIFY_SELECTION);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].p1, 0u);
    uint32_t slot = 0;
    FrameMsgSend(m_frame, CHAR_SELECT_MSG_GET_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 1u);
    // Activating the same card asks for creation in that slot, so p1 is 1 and not the first slot.
    Choose(1, 1);
    std::vector<CharSelNote> creates = NotesWith(CHAR_SELECT_NOTIFY_CREATE);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].p1, 1u);
    // Activating Ann's card selects and plays her in one step.
    Choose(0, 1);
    EXPECT_EQ(NotesWith(CHAR_SELECT_NOTIFY_PLAY).size(), 1u);
}

TEST_F(CharSelectTest, RenamedCharactersKeepTheirSelectionUnderTheNewName) {
    AddCharacter(u"Bo Brave", 107);
    Create();
    FrameMsgSend(m_frame, CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Bo Brave"), nullptr);
    TakeNotes();
    CharDlgNames names = {u"Bo Brave", u"Bo Bold"};
    // A plain frame stands in for the rename dialog: the frame under test goes by the child code
    // and the note. The names must outlive the call, since their address is what is sent.
    FrameMsgNotify(FrameCreate(m_frame, 0, CHAR_SELECT_FORCED_RENAME_DLG, PROC_B, nullptr, nullptr),
                   CHAR_DLG_NOTIFY_DONE, reinterpret_cast<uintptr_t>(&names), 0);
    const std::vector<CharSelNote> renamed = NotesWith(CHAR_SELECT_NOTIFY_RENAMED);
    ASSERT_EQ(renamed.size(), 1u);
    // The parent receives both names, so it can find its own card by the old one and relabel it.
    CharDlgNames sent = {};
    memcpy(&sent, renamed[0].data.data(), sizeof sent);
    EXPECT_EQ(std::u16string(sent.oldName), u"Bo Brave");
    EXPECT_EQ(std::u16string(sent.newName), u"Bo Bold");
    // The card now answers to the new name.
    FrameMsgSend(Child(CHAR_SELECT_SELECTOR), CHAR_SELECTOR_MSG_SELECT,
                 const_cast<char16_t*>(u"Bo Bold"), nullptr);
    // Starts at -1, so the 0 below shows that the new name was found on the first card.
    int32_t selected = -1;
    FrameMsgSend(Child(CHAR_SELECT_SELECTOR), CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 0);
}

TEST_F(CharSelectTest, TheStoreOfferCreatesThePanelAndAnswersItsFlags) {
    AddCharacter(u"Ann Able");
    Create();
    // The fixture's territory requests no offer, so the panel doesn't exist until a reply brings
    // one.
    EXPECT_FALSE(Child(CHAR_SELECT_PURCHASE));
    // The first word is the result, 0 for success, and the second holds the offer's flags.
    const uint32_t reply[2] = {0, 0x30};
    Reply(m_frame, GC_CODE_PURCHASE_INFO, reply, sizeof reply);
    EXPECT_TRUE(FrameHasClass(Child(CHAR_SELECT_PURCHASE), CharSelectOfferProc));
    // Filled with 9 so that each word the frame writes shows, the zeros included.
    uint32_t answer[3] = {9, 9, 9};
    // The frame answers the broadcast with the flags it kept from the reply, so a listener that
    // asks later still gets them.
    Broadcast(UI_MSG_CHAR_SELECT_OFFER, nullptr, answer);
    EXPECT_THAT(answer, ElementsAre(0u, 0x30u, 0u));
}

}   // namespace
