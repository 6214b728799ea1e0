/*
 * Returns compiled-in constants; the strings are literals, so callers must not free or modify
 * them.
 */
#include "base/rtl/Product.h"

const char16_t* ProductGetName() {
    return u"Quelvane";
}

const char16_t* ProductGetAbbrev() {
    return u"Qv";
}

const char16_t* ProductGetCode() {
    return u"qv1";
}

uint32_t ProductGetProgramId() {
    return 1;
}

uint32_t ProductGetBuildId() {
    return 37112;
}
