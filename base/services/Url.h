// base/services/Url.h: the language of the web-page addresses. Any thread; set once at start-up.
#pragma once
#include <cstdint>

// Stores language when it is 0 to 10, else 0.
void UrlSetLanguage(int32_t language);
