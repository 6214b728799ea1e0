// platform/win32/Win32Signal.h: the system's requests to end the program (SIGTERM, SIGINT) as
// the program's own quit request. The handler only marks the request (async-signal-safe); the
// message queue of the thread that owns the display takes it as a quit message, so that every
// message loop there, modal boxes included, ends as when the window is closed. Install and
// remove on the entry thread; take the request on any thread.
#pragma once

// Installs the handlers, replacing what a runtime installed before.
void Win32SignalInstallQuit();
// Gives both signals back their default action and forgets a pending request.
void Win32SignalRemoveQuit();
// True once for each pending request (several signals before a take are one request).
bool Win32SignalTakeQuit();
