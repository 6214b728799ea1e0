// qv/ui/UiStub.h: test controls of the UI stand-in.
#pragma once

// What UiInitialize returns from now on (1 until set).
void UiStubSetInitializeResult(int result);
// While set, UiStart leaves the run going instead of ending it (off until set).
void UiStubSetStayOpen(bool stayOpen);
