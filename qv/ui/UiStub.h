// qv/ui/UiStub.h: test controls of the UI stand-in.
#pragma once

// What UiInitialize returns from now on (1 until set).
void UiStubSetInitializeResult(int result);
