// qv/ui/game/social/tests/support/GmSocialFake.h: the social dialogs as the view's tests see
// them. Built, it stands in for them until destroyed; each recent player is recorded in `recent`
// with its kind. A test that needs more derives and overrides.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qv/ui/game/social/GmSocialScreens.h"

class CGmSocialFake : public GmSocialScreens {
public:
    CGmSocialFake() { GmSocialSetScreens(this); }
    virtual ~CGmSocialFake() { GmSocialSetScreens(nullptr); }
    CGmSocialFake(const CGmSocialFake&) = delete;
    CGmSocialFake& operator=(const CGmSocialFake&) = delete;

    void GmFriendAddRecent(uint32_t kind, const char16_t* name) override {
        recent.emplace_back(kind, name ? name : u"");
    }

    std::vector<std::pair<uint32_t, std::u16string>> recent;
};
