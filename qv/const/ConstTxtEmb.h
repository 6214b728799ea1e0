// qv/const/ConstTxtEmb.h: the embedded texts, available before any string file is loaded. Any
// thread; the texts are constant.
#pragma once
#include <cstdint>

constexpr uint32_t TEXTEMBS = 72;

enum : uint32_t {
    TEXTEMB_INSTALL_FIRST = 27,   // 15 installer texts
    TEXTEMB_INSTALL_COUNT = 15,
    TEXTEMB_FATAL_FIRST = 42,   // 10 crash-window texts
    TEXTEMB_FATAL_COUNT = 10,
    TEXTEMB_PRODUCT_NAME = 52,
    TEXTEMB_YES = 53,
    TEXTEMB_NO = 54,
    TEXTEMB_OK = 55,
};

// Row textEmb of the embedded text table in the user's language, else English. Asserts that
// textEmb < TEXTEMBS.
const char* ConstTxtEmbGetString(uint32_t textEmb);
// Bit array of the secure string ids, one bit per id, for TextSetSecurityBits.
const uint32_t* ConstTxtEmbGetSecureBits();
