// qv/ui/tests/support/UiFake.h: the UI services as the screens' tests script them. Built, it
// stands in until destroyed; the URLs asked for are recorded.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/UiScreens.h"

class CUiFake : public UiScreens {
public:
    CUiFake() { UiSetScreens(this); }
    virtual ~CUiFake() { UiSetScreens(nullptr); }
    CUiFake(const CUiFake&) = delete;
    CUiFake& operator=(const CUiFake&) = delete;

    void UiOpenUrlA(const char* url) override { urls.emplace_back(url); }

    std::vector<std::string> urls;
};
