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
// The column of the embedded texts for an OsGetCodePageId value and an OS_LANGUAGE_*: the
// language's own only when the code page is the one that shows it, else English (0).
uint32_t ConstTxtEmbGetColumn(uint32_t codePageId, uint32_t language);
