// qv/download/DnError.h: the modal error box of the program's start-up, shown in a download
// window before any game graphics exist. Runs its own loop on the calling thread.
#pragma once

// Shows the text with an "OK" button; returns when the button was pressed or the window closed.
void DnErrorBox(const char* text);
