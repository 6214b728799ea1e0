// qv/gadget/GadgetCliInt.h: the gadget client's context and objects, shared by its units only.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qv/gadget/GadgetCli.h"

// A class with the name its record points at (a heap block, so that growing the table leaves
// the pointer good).
struct GadgetClassEntry {
    GadgetCliClass record = {};
    std::unique_ptr<char16_t[]> name;
};

// The context of slot 14: the classes by index, and the dialog text collected between messages
// 266 and 267 (none until a piece came).
struct GadgetCliContext {
    std::vector<GadgetClassEntry> classes;
    std::optional<std::u16string> dialog;
};

// The object behind a gadget agent, owned by the agent from its creation to its removal. The
// class flags are copied when the agent is created.
struct GadgetCliGadget {
    uint32_t agent = 0;
    uint32_t classFlags = 0;
    uint32_t classIndex = 0;
    uint32_t state = 0;
    std::u16string name;   // empty: none
};

GadgetCliContext& GadgetCliCtx();
// The class of an index the server names, the table grown to it with empty classes; null (and
// logged with the operation's name) past GADGET_CLASS_MAX.
GadgetClassEntry* GadgetCliClassAt(uint32_t classIndex, const char* operation);
void GadgetCliClassSetName(GadgetClassEntry& entry, const char16_t* name);
// The gadget object of an agent, null when the agent does not exist or is no gadget.
GadgetCliGadget* GadgetCliFind(uint32_t agent);
