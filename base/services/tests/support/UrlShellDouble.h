// base/services/tests/support/UrlShellDouble.h: a shell for the tests of what opens web pages. It
// opens nothing and keeps the addresses it was asked to open, in order. While it is handed in the
// program can open pages (UrlCanOpen); removed, the URL service has no shell. Test thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the double answers an open with: above 32, the shell's "opened".
constexpr intptr_t URL_SHELL_DOUBLE_OPENED = 33;

// Hands the double in as the URL service's shell and forgets what was opened before.
void UrlShellDoubleInstall();
// Leaves the URL service without a shell: nothing can be opened.
void UrlShellDoubleRemove();
// The addresses opened since the last install, oldest first (the program's addresses are ASCII).
const std::vector<std::string>& UrlShellDoubleOpened();
