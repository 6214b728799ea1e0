// engine/services/tests/support/PostProcFake.h: the post-processing's faded effects as the
// screens' tests see them. Built, it stands in for the post-processing until destroyed, running
// while `running` is set; each call is recorded in `calls` by name with its arguments
// ("PostProcFadeIn 4"). A test that needs more derives and overrides.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/services/PostProcScreens.h"

class CPostProcFake : public PostProcScreens {
public:
    CPostProcFake() { PostProcSetScreens(this); }
    virtual ~CPostProcFake() { PostProcSetScreens(nullptr); }
    CPostProcFake(const CPostProcFake&) = delete;
    CPostProcFake& operator=(const CPostProcFake&) = delete;

    uint32_t PostProcGetSetting() override { return running ? 1 : 0; }
    void PostProcFadeIn(float smoothTime) override { Record("PostProcFadeIn", {smoothTime}); }
    void PostProcFadeOut(float smoothTime) override { Record("PostProcFadeOut", {smoothTime}); }
    void PostProcSetEffectA(float alpha, float zoom) override {
        Record("PostProcSetEffectA", {alpha, zoom});
    }
    void PostProcSetEffectColor(float tintAmount, uint32_t colour, float saturation) override {
        char word[16];
        snprintf(word, sizeof(word), " %u", colour);
        calls.push_back("PostProcSetEffectColor " + Number(tintAmount) + word + " " +
                        Number(saturation));
    }
    void PostProcSetDistortion(float amplitude, float frequency, float speed) override {
        Record("PostProcSetDistortion", {amplitude, frequency, speed});
    }
    void PostProcAnimateBloom(float amount) override { Record("PostProcAnimateBloom", {amount}); }

    // Four significant digits, as the tests write their expectations.
    static std::string Number(float value) {
        char text[32];
        snprintf(text, sizeof(text), "%.4g", value);
        return text;
    }

    bool running = true;
    std::vector<std::string> calls;

private:
    void Record(const char* name, std::initializer_list<float> values) {
        std::string call = name;
        for (float value : values)
            call += " " + Number(value);
        calls.push_back(call);
    }
};
