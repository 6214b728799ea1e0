/*
 * Readies frames, text decoding, forms and a creation context so that a look page can be drawn in
 * a test, and takes them down again. SetUp runs on top of the base fixture's, because the forms
 * file goes through its archive, and makes the context last. TearDown destroys the frames first
 * and the context at the end, so pages that were given the context are gone before it is.
 */
#include "qv/ui/game/charcreate/tests/e2e/CrLookSoft.h"

#include <initializer_list>
#include <utility>

#include "engine/frame/FrameForm.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "tools/ini/IniWriter.h"

void CrLookSoftTest::SetUp() {
    CharSoftTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this test
    // the steps below would run on a half-made fixture.
    if (HasFatalFailure())
        return;
    CFrameFakeDecoder::Install();
    CFrameFakeDecoder::SetImmediate(true);
    UseBuiltInFontAtCell();
    // The realm's forms place the pages' children; they are read from disk, past the test
    // files, whose files cannot be read as text.
    m_archive->Dir().Write("forms.ini", IniFormsFile());
    FileDouble* testFiles = FileSetDouble(nullptr);
    FrameLoadForms(m_archive->Dir().Path("forms.ini").c_str());
    FileSetDouble(testFiles);
    // The texts the pages show.
    for (auto [id, text] :
         std::initializer_list<std::pair<uint32_t, const char16_t*>>{{385, u"Head"},
                                                                     {386, u"Torso"},
                                                                     {387, u"Legs"},
                                                                     {388, u"Hands"},
                                                                     {389, u"Feet"},
                                                                     {409, u"Show helm"},
                                                                     {415, u"Hair Style"},
                                                                     {416, u"Hair Colour"},
                                                                     {417, u"Skin Colour"},
                                                                     {419, u"Face"},
                                                                     {684, u"Loading..."}})
        CFrameFakeDecoder::Map(TextEncode(id), text);
    m_ctx = CrContextCreate();
    CrContextInit(m_ctx, 0);
    CrContextBeginNormal(m_ctx);
    CrContextSetChapter(m_ctx, 1);
    CrContextSetProfession(m_ctx, 2);
}

void CrLookSoftTest::TearDown() {
    FrameDestroyChildren(FRAME_ID_ROOT);
    CFrameFakeDecoder::Remove();
    CharSoftTest::TearDown();
    // Null when SetUp returned early; TearDown still runs then.
    if (m_ctx)
        CrContextDestroy(m_ctx);
    m_ctx = nullptr;
}

uint32_t CrLookSoftTest::ShowWholeCells(FrameId group) {
    uint32_t cells = 0;
    // Dolls sit at child codes from 3 up within each pick, so cell 0 is child 3; a missing one is
    // skipped and not counted.
    for (uint32_t pick = 0; pick < 4; ++pick)
        for (uint32_t cell = 0; cell < CR_APPEARANCE_CELLS; ++cell)
            if (const FrameId doll = FrameGetChild(FrameGetChild(group, pick), 3 + cell)) {
                FrameMsgSend(doll, GM_DOLL_MSG_HIDE_PARTS, FrameMsgWord(0), nullptr);
                ++cells;
            }
    return cells;
}
