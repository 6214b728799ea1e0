// qv/ui/game/templates/tests/support/TempltFake.h: the build templates as the other screens'
// tests script them. Built, it stands in until destroyed; codes listed in `types` have that type,
// any other none.
#pragma once
#include <map>
#include <string>

#include "qv/ui/game/templates/TempltScreens.h"

class CTempltFake : public TempltScreens {
public:
    CTempltFake() { TempltSetScreens(this); }
    virtual ~CTempltFake() { TempltSetScreens(nullptr); }
    CTempltFake(const CTempltFake&) = delete;
    CTempltFake& operator=(const CTempltFake&) = delete;

    uint32_t TempltGetType(const char16_t* code) override {
        auto found = types.find(code);
        return found == types.end() ? ACCOUNT_TEMPLATE_TYPES : found->second;
    }

    std::map<std::u16string, uint32_t> types;
};
