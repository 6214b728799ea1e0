// qv/pref/tests/support/PrefFake.h: the preferences as the screens' tests script them. Built, it
// stands in for the store until destroyed; each flag is an entry of `flags` (0 when absent), each
// value one of `values` (0xFFFFFFFF, none, when absent), each change is recorded in `calls`
// ("flag 50 1"). A test that needs more derives and overrides.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "qv/pref/PrefScreens.h"

class CPrefFake : public PrefScreens {
public:
    CPrefFake() { PrefSetScreens(this); }
    virtual ~CPrefFake() { PrefSetScreens(nullptr); }
    CPrefFake(const CPrefFake&) = delete;
    CPrefFake& operator=(const CPrefFake&) = delete;

    uint32_t PrefGetFlag(uint32_t pref) override {
        auto found = flags.find(pref);
        return found == flags.end() ? 0 : found->second;
    }
    void PrefSetFlag(uint32_t pref, uint32_t value) override {
        flags[pref] = value;
        calls.push_back("flag " + std::to_string(pref) + " " + std::to_string(value));
    }
    void PrefSetWindowVisible(uint32_t pref, uint32_t shown) override {
        calls.push_back("window " + std::to_string(pref) + " " + std::to_string(shown));
    }
    uint32_t PrefGetValue(uint32_t pref) override {
        auto found = values.find(pref);
        return found == values.end() ? 0xFFFFFFFF : found->second;
    }

    std::map<uint32_t, uint32_t> flags;
    std::map<uint32_t, uint32_t> values;
    std::vector<std::string> calls;
};
