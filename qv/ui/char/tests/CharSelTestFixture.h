// qv/ui/char/tests/CharSelTestFixture.h: the character select's test fixture: the product controls'
// fixture with preferences, the network layer's account state filled in code, and a parent window
// that records what its children notify.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

// The product controls' fixture with the network layer's account state, for a panel that reads it.
class CharAccountTest : public UiCtlTest {
protected:
    // The account state is created after the base fixture is ready and before a test can fill it
    // or create a panel.
    void SetUp() override {
        UiCtlTest::SetUp();
        GcAuthMsgInitialize();
    }
    void TearDown() override {
        // The base fixture closes first, while the account state still exists.
        UiCtlTest::TearDown();
        GcAuthMsgShutdown();
        TextRecycleBuffers();
    }
};

// A notification kept for later checks. p1 may point to memory that the sender holds just for the
// call, so name and data are copies made while it is handled. They stay empty for ids that are not
// registered.
struct CharSelNote {
    uint32_t id;
    uintptr_t p1;
    uintptr_t p2;
    std::u16string name;         // p1 read as a name, for the ids in m_nameIds
    std::vector<uint8_t> data;   // the record p1 points to, for the ids in m_recordBytes
};

// Records what the parent window is told, in order of arrival, and offers helpers to fill the
// account and to play the server's replies.
class CharSelTest : public CharAccountTest {
protected:
    void SetUp() override {
        CharAccountTest::SetUp();
        PrefInitialize();
        Account().accountTerritory = 4;   // no store offer request
        // Drops the platform calls made during setup, so a test sees its own.
        StubTakeCalls();
        OnChildNote(PROC_A, [this](const FrameNotify& notify) { m_notes.push_back(Note(notify)); });
    }
    void TearDown() override {
        CharAccountTest::TearDown();
        StubTakeCalls();
    }

    static GcAccount& Account() { return GcAuthGetAccount(); }

    // Returns a reference into the account's vector. Use it at once: the next AddCharacter may
    // move the entries.
    static GcCharacterEntry& AddCharacter(const char16_t* name, uint32_t playCode = 0) {
        GcCharacterEntry entry = {};
        StrCopy(entry.name, name, GC_NAME_CHARS);
        // Ids count from 1 in the order of adding, so the second character gets 2.
        entry.characterId[0] = uint8_t(Account().characters.size() + 1);
        entry.value = playCode;
        Account().characters.push_back(entry);
        return Account().characters.back();
    }
    static void SetCurrent(const char16_t* name) {
        StrCopy(Account().characterName, name, GC_NAME_CHARS);
    }
    // Replaces the product's entry instead of adding to its count, then restores the list's order.
    static void SetProduct(uint32_t product, uint32_t count) {
        std::vector<uint32_t>& products = Account().products;
        std::erase_if(products, [=](uint32_t entry) { return (entry & 0xFFFF) == product; });
        products.push_back(count << 16 | product);
        GcAuthSortProducts();
    }

    // Hands over the notes and leaves the list empty, so each call returns what came since the
    // last one.
    std::vector<CharSelNote> TakeNotes() {
        std::vector<CharSelNote> notes;
        notes.swap(m_notes);
        return notes;
    }
    std::vector<uint32_t> TakeNoteIds() {
        std::vector<uint32_t> ids;
        for (const CharSelNote& note : TakeNotes())
            ids.push_back(note.id);
        return ids;
    }

    static std::u16string Coded(const char16_t* coded) {
        return std::u16string(coded, TextCodedWords(coded));
    }
    // Gives an empty string when the control returns no text, since there is nothing to measure
    // then.
    static std::u16string CodedTextOf(FrameId text) {
        TArray<char16_t> coded;
        FrameMsgSend(text, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? Coded(coded.begin()) : std::u16string();
    }

    // Delivers a server reply straight to the frame. The record is passed by pointer with its
    // length, and a null record with 0 bytes stands for a reply without data.
    static void Reply(FrameId frame, uint32_t code, const void* record, uint32_t bytes) {
        FrameMsgAppEvent event = {code, 0, bytes, record};
        Send(frame, FRAME_MSG_APP_EVENT, &event);
    }

    CharSelNote Note(const FrameNotify& notify) const {
        CharSelNote note = {notify.notifyId, notify.p1, notify.p2, {}, {}};
        const auto* p1 = reinterpret_cast<const uint8_t*>(notify.p1);
        // A null p1 is a valid message, such as a selection without a character, and leaves the
        // name empty.
        if (p1 && m_nameIds.count(notify.notifyId))
            note.name = reinterpret_cast<const char16_t*>(p1);
        if (p1 && m_recordBytes.count(notify.notifyId))
            note.data.assign(p1, p1 + m_recordBytes.at(notify.notifyId));
        return note;
    }

    std::vector<CharSelNote> m_notes;
    // Both tables must be filled before the frame under test is created, because creation already
    // notifies the parent.
    std::set<uint32_t> m_nameIds;
    // Maps an id to the size of its record. That many bytes are read from p1, so the size must
    // match what the sender passes.
    std::map<uint32_t, size_t> m_recordBytes;
};
