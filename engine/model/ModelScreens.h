// engine/model/ModelScreens.h: the models' detail switches as the game's screens reach them. One
// interface: its program implementation forwards to the models, the fake of
// engine/model/tests/support records the calls. Main context thread; the installed interface is
// not owned.
#pragma once
#include <cstdint>

class ModelScreens {
public:
    // Counted switches: each non-zero flag adds one request, each 0 takes one back. Disabling the
    // impostors answers the step it made (+1 or -1).
    virtual void ModelForceHighLod(uint32_t flag) = 0;
    virtual int32_t ModelDisableImpostors(uint32_t flag) = 0;

protected:
    ~ModelScreens() = default;
};

ModelScreens& ModelGetScreens();
// Tests install their fake; null puts the program's models back.
void ModelSetScreens(ModelScreens* screens);
