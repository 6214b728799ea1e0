// qv/ui/UiLangPendingStub.h: a stand-in for what the language and district units call that is
// not built yet: the account features' name texts (constant tables). Delete it when the real one
// lands. Any thread.
#pragma once
#include <cstdint>

// The string id naming an account feature (feature < 132): the real table.
uint32_t ConstAccountGetFeatureTextId(uint32_t feature);
