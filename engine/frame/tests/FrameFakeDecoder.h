// engine/frame/tests/FrameFakeDecoder.h: a stand-in for the text system's decoding of frames'
// coded strings: a coded string decodes to itself, or to the text a test maps it to. Decodes wait
// until Deliver unless they are immediate. Install in SetUp, remove in TearDown.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/frame/FrameTextInt.h"

class CFrameFakeDecoder {
public:
    struct Pending {
        FFrameTextResult result;
        uintptr_t param;
        std::u16string text;
    };

    static void Install();
    static void Remove();

    static std::vector<Pending>& PendingDecodes();
    // The texts of the pending decodes, oldest first; they are dropped undelivered.
    static std::vector<std::u16string> TakeTexts();
    // Texts arrive within FrameDecodeText from now on.
    static void SetImmediate(bool immediate);
    // What `coded` decodes to from now on (itself without an entry).
    static void Map(const std::u16string& coded, const std::u16string& text);
    // Delivers every pending decode, oldest first; decodes started meanwhile wait.
    static void Deliver();
};
