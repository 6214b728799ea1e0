// qv/ui/UiLangPendingStub.h: stand-ins for what the language and district units call that is
// being built elsewhere at the same time: the UI state (UI start-up), the frame system's language
// change and the account features' name texts (constant tables). Each records its call
// (Stub.h); delete each one when the real one lands. Main event context thread.
#pragma once
#include <cstdint>

// The interface's state; what UiPendingStubSetState set (0 at first).
uint32_t UiGetState();
void UiPendingStubSetState(uint32_t state);

// Sets the frame system's text language (unless flag 1) and tells the frames (flag 2: for now).
void FrameSetLanguage(uint32_t language, uint32_t flags);

// The string id naming an account feature (feature < 132): the real table.
uint32_t ConstAccountGetFeatureTextId(uint32_t feature);
