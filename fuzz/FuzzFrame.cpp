/*
 * Builds the frame system's surroundings once per process and hands out one window for targets to
 * create their frames under. The first call opens a scratch archive, makes a property context
 * current, then registers a font and two text styles before creating the window. Later calls do
 * none of this, so whatever a target leaves under the window or changes in the context carries
 * over to the next input.
 */
#include "fuzz/FuzzFrame.h"

#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Prop.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/FrameTextInt.h"
#include "fuzz/FuzzUtil.h"

namespace {

// Answers before returning and passes the coded words on as the text, so no string files are
// needed.
void FuzzFrameDecode(const char16_t* coded, FFrameTextResult result, uintptr_t param) {
    result(param, coded);
}
// Nothing is ever pending here, because each decode has already delivered its result.
void FuzzFrameCancel(FFrameTextResult, uintptr_t) {}
const FrameTextDecoder s_decoder = {FuzzFrameDecode, FuzzFrameCancel};

uint32_t FuzzFrameWindowProc(const FrameMsgHdr*, void*, void*) {
    return 0;
}

}   // namespace

FrameId FuzzFrameSetUp() {
    static const FrameId s_window = [] {
        const std::u16string& scratch = FuzzSetUp();
        HArchive archive = FileOpenArchive((scratch + u"Qv.dat").c_str(),
                                           FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT(archive);
        HFile file = FileOpenIdEx(archive, FUZZ_FRAME_NOT_A_PICTURE, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT(file);
        // Ten bytes of plain text, written without the NUL, give this id a file that exists but
        // holds no image.
        const char text[] = "no picture";
        ASSERT(FileWrite(file, text, uint32_t(strlen(text))));
        HandleRelease(file);
        FileSetDefaultArchive(archive);   // it keeps the archive for the process

        PropContextSet(PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS));
        FrameCtxBegin();
        const uint32_t extents[2] = {10, 10};
        FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
        FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
        FrameTextStyleRegister(1, 0, 0, 0xFFFFFF00, u"Title");
        FrameRectSetScreen(800, 600, 1);
        FrameTextSetDecoder(&s_decoder);
        FrameId window = FrameCreate(0, 0, 0, FuzzFrameWindowProc, nullptr, nullptr);
        const Vector2 pos = {0, 0};
        const Vector2 size = {400, 300};
        FrameSetRect(window, &pos, &size);
        return window;
    }();
    return s_window;
}
