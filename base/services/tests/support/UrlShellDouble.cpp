// The recording shell that tests hand to the URL service in place of the platform's.
#include "base/services/tests/support/UrlShellDouble.h"

#include "base/services/Url.h"

static std::vector<std::string> s_urlShellDoubleOpened;   // test thread

static intptr_t UrlShellDoubleOpen(const char16_t* address) {
    std::string narrow;
    for (const char16_t* c = address; *c; ++c)
        narrow.push_back(char(*c));
    s_urlShellDoubleOpened.push_back(narrow);
    return URL_SHELL_DOUBLE_OPENED;
}

void UrlShellDoubleInstall() {
    s_urlShellDoubleOpened.clear();
    UrlSetShellOpen(UrlShellDoubleOpen);
}

void UrlShellDoubleRemove() {
    UrlSetShellOpen(nullptr);
}

const std::vector<std::string>& UrlShellDoubleOpened() {
    return s_urlShellDoubleOpened;
}
