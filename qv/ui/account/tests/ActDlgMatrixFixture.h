// qv/ui/account/tests/ActDlgMatrixFixture.h: the account dialogs under a test owner: the product
// controls' fixture, the owner's notifications recorded (with the text a notification points at
// when the test says it carries one), and a stand-in client that records what the dialogs ask.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/File.h"
#include "base/testing/Testing.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

struct ActNote {
    uint32_t childCode;
    uint32_t notifyId;
    std::u16string text;   // what p1 points at, for the notifications the test names
    uintptr_t value = 0;   // p1 itself, for the notification the test names
    bool operator==(const ActNote&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ActNote& note) {
    return os << "{" << note.childCode << ", " << note.notifyId << ", "
              << std::string(note.text.begin(), note.text.end()) << ", " << note.value << "}";
}

// What the dialogs asked of the client, one line each.
struct ActClientLog {
    static inline std::vector<std::u16string> calls;
    static inline std::vector<std::u16string> accounts;
    static inline std::u16string held;
    static inline bool hasHeld = false;
    static inline std::u16string email = u"old@example.test";
    static inline int32_t territoryStatus = 0;
    static inline int32_t territory = 0;

    static void Reset() {
        calls.clear();
        accounts.clear();
        held.clear();
        hasHeld = false;
        email = u"old@example.test";
        territoryStatus = 0;
        territory = 0;
    }
    static std::u16string Number(uint32_t value) {
        std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    static std::vector<std::u16string> Take() {
        std::vector<std::u16string> taken;
        taken.swap(calls);
        return taken;
    }

    static int SecondaryAuth(const char16_t* code, uint32_t remember) {
        calls.push_back(u"secondary " + std::u16string(code) + u" " + Number(remember));
        return 0;
    }
    static void GetGameAccountList(GcGameAccountList* out) {
        static std::vector<char16_t> slots;
        slots.assign(accounts.size() * GC_GAME_ACCOUNT_NAME_CHARS, 0);
        for (size_t i = 0; i < accounts.size(); ++i)
            accounts[i].copy(&slots[i * GC_GAME_ACCOUNT_NAME_CHARS],
                             GC_GAME_ACCOUNT_NAME_CHARS - 1);
        out->count = uint32_t(accounts.size());
        out->names = slots.empty() ? nullptr : slots.data();
    }
    static const char16_t* HeldAccountName() { return hasHeld ? held.c_str() : nullptr; }
    static void RequestEmailValidation() { calls.push_back(u"validation mail"); }
    static void ChangeEmail(const char16_t* newEmail, const char16_t* password) {
        calls.push_back(u"change " + std::u16string(newEmail) + u" " + password);
    }
    static void CancelRequest(uint32_t kind) { calls.push_back(u"cancel " + Number(kind)); }
    static void GetAccountEmail(char16_t* buffer, uint32_t chars) {
        email.copy(buffer, chars - 1);
        buffer[std::min<size_t>(email.size(), chars - 1)] = 0;
    }
    static int32_t GetServerTerritory(int32_t* out) {
        *out = territory;
        return territoryStatus;
    }
};

class ActDlgTest : public UiCtlTest {
protected:
    // The keypad draws on the property block's random numbers: every slot is made.
    ActDlgTest() { m_propFlags = PROP_CREATE_INTERACTIVE; }
    void SetUp() override {
        UiCtlTest::SetUp();
        ActClientLog::Reset();
        const ActDlgClient client = {
            ActClientLog::SecondaryAuth,   ActClientLog::GetGameAccountList,
            ActClientLog::HeldAccountName, ActClientLog::RequestEmailValidation,
            ActClientLog::ChangeEmail,     ActClientLog::CancelRequest,
            ActClientLog::GetAccountEmail, ActClientLog::GetServerTerritory,
        };
        ActDlgSetClient(&client);
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;
            ActNote note = {notify->childCode, notify->notifyId, {}};
            if (notify->notifyId == m_textNote && notify->p1)
                note.text = reinterpret_cast<const char16_t*>(notify->p1 + m_textOffset);
            if (notify->notifyId == m_valueNote)
                note.value = notify->p1;
            m_notes.push_back(note);
            return 0u;
        });
    }
    void TearDown() override {
        ActDlgSetClient(nullptr);
        UiCtlTest::TearDown();
        TextRecycleBuffers();
    }

    // Opened as the login screen opens its dialogs: the dialog frame's skin on top, laid out.
    FrameId Open(FFrameProc proc, void* createParam, uint32_t code = 1) {
        const FrameId dialog = FrameCreate(m_parent, 0, code, proc, createParam, nullptr);
        FramePushClass(dialog, UiCtlDlgProc, 0);
        const Vector2 pos = {100, 50}, size = {600, 500};
        FrameSetRect(dialog, &pos, &size);
        FrameLayoutUpdate();
        return dialog;
    }
    // A network result as the frame system hands it to the frames registered for it.
    static void Reply(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgAppEvent event = {code, 0, bytes, data};
        Broadcast(FRAME_MSG_APP_EVENT, &event);
    }
    // Characters as the focus hands them to the edit.
    static void TypeText(FrameId edit, const std::u16string& text) {
        for (char16_t ch : text) {
            FrameMsgChar msg = {ch, 0, 0, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
    }
    static void Press(FrameId button) {
        ASSERT_TRUE(button);
        CtlMsg70(button);
    }
    static std::u16string EditText(FrameId edit) {
        char16_t text[128] = {};
        CtlEditGetText(edit, text, 128);
        return text;
    }
    static std::u16string ShownText(FrameId text) {
        TArray<char16_t> decoded;
        CtlTextGetDecodedText(text, &decoded);
        return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
    }
    // The coded texts of every text and markup text under the frame (texts decode to their coded
    // form here).
    static void CollectTexts(FrameId frame, std::vector<std::u16string>* texts) {
        std::u16string text;
        if (FrameHasClass(frame, CtlTextMlProc)) {
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(frame, &coded);
            if (coded.Count())
                text = coded.Ptr();
        } else if (FrameHasClass(frame, CtlTextProc)) {
            text = ShownText(frame);
        }
        if (!text.empty())
            texts->push_back(text);
        for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child))
            CollectTexts(child, texts);
    }
    static std::vector<std::u16string> TextsUnder(FrameId frame) {
        std::vector<std::u16string> texts;
        CollectTexts(frame, &texts);
        return texts;
    }
    std::vector<ActNote> TakeNotes() {
        std::vector<ActNote> notes;
        notes.swap(m_notes);
        return notes;
    }

    uint32_t m_textNote = 0;      // the notification whose p1 is (or holds) a text
    uintptr_t m_textOffset = 0;   // where in what p1 points at the text starts
    uint32_t m_valueNote = 0;     // the notification whose p1 is a value
    std::vector<ActNote> m_notes;
};

// With a scratch data archive as the default one, for the dialogs that read archive files.
class ActDlgArchiveTest : public ActDlgTest {
protected:
    void SetUp() override { ActDlgTest::SetUp(); }
    void TearDown() override { ActDlgTest::TearDown(); }
    // A UTF-16 text file as the tools write them: the byte-order mark, then the text.
    static void WriteText(uint32_t fileId, const std::u16string& text) {
        const std::u16string file = u"\xFEFF" + text;
        HFile handle = FileOpenIdEx(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(FileWrite(handle, file.data(), uint32_t(file.size() * sizeof(char16_t))));
        HandleRelease(handle);
    }

    CTestDefaultArchive m_archive;
};
