// engine/controls/tests/CtlTextBtnTestSupport.h: tests of the small controls (text button,
// selectable text, progress bar): a drawing frame context with a 10-unit font, the fake decoder, a
// parent window that records its children's notifications, and input delivered as the frame
// system delivers it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/controls/Ctl.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/gr/GrMatInt.h"

inline void ExpectVector2(const Vector2& got, const Vector2& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
}

// A notification as the parent heard it.
struct CtlNote {
    uint32_t id;
    uintptr_t p1;
    uintptr_t p2;
    bool operator==(const CtlNote&) const = default;
};

inline void PrintTo(const CtlNote& note, std::ostream* os) {
    *os << "{" << note.id << ", " << note.p1 << ", " << note.p2 << "}";
}

class CtlSmallTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        m_parent = Window(0, PROC_A, {0, 0}, {400, 300});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* note = static_cast<const FrameNotify*>(payload);
            if (note->notifyId < FRAME_NOTIFY_EX)
                return 0u;   // the frame system's own: created, destroying, size changed
            m_notes.push_back({note->notifyId, note->p1, note->p2});
            if (m_onNote)
                m_onNote(note->childId, note->notifyId);
            return 0u;
        });
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    // A control of the parent, placed at the origin with the given size.
    FrameId Control(FFrameProc proc, uint32_t styles, const char16_t* create,
                    Vector2 size = {100, 20}) {
        FrameId id = FrameCreate(m_parent, styles, 0, proc, const_cast<char16_t*>(create), nullptr);
        const Vector2 pos = {0, 0};
        FrameSetRect(id, &pos, &size);
        return id;
    }

    // The model is a solid rectangle of the colour: its texture's one block is the colour's.
    // Compare models alive together: the recording device keeps what it pulled by texture id.
    static void ExpectSolid(HGrModel model, uint32_t argb) {
        CIGrMaterial* material = Model(model)->Submodel(0).material;
        ASSERT_TRUE(material && material->m_collage);
        const GrFakeTexture* texture =
            GrFakeDdiPullTexture(GrDeviceGetCurrentId(), material->m_collage->m_textureIds[0]);
        ASSERT_TRUE(texture);
        uint32_t block[4] = {};
        GrTextureSolidBlock(argb, block);
        ASSERT_GE(texture->bits[0].size(), 8u);
        EXPECT_EQ(memcmp(texture->bits[0].data(), block, 8), 0);
    }

    std::vector<CtlNote> TakeNotes() {
        std::vector<CtlNote> notes;
        notes.swap(m_notes);
        return notes;
    }

    // value: 1 when the pointer is over the control (releases and held moves).
    static void Mouse(FrameId frame, uint32_t msgId, uint32_t button, uint32_t value,
                      uint32_t buttonState, uint32_t doubleClick = 0) {
        FrameMouseMsg msg = {button, doubleClick, 5, 5, value, buttonState, 0};
        Send(frame, msgId, &msg);
    }
    static void Key(FrameId frame, uint32_t msgId, uint32_t token, uint32_t repeat = 0) {
        FrameMsgKey key = {token, repeat, 0};
        Send(frame, msgId, &key);
    }
    static Vector2 IdealSize(FrameId frame, float availW, float availH) {
        Vector2 size = {-1, -1};
        FrameMsgIdealSize ideal = {availW, availH, &size};
        Send(frame, FRAME_MSG_IDEAL_SIZE, &ideal);
        return size;
    }

    FrameId m_parent = 0;
    std::vector<CtlNote> m_notes;
    std::function<void(FrameId child, uint32_t notifyId)> m_onNote;
};
