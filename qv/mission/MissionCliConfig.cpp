// The server's configuration values: named integers and texts the server sets at any time and
// that client code reads by name with a default. Names are kept in 8-bit text, as the readers
// ask for them. A table holds at most MISSION_CONFIG_NAMES_MAX names: a server that names more
// has a new name logged and dropped, a known name still takes its new value. Main event context
// thread only.
#include <string>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "qv/mission/MissionCliInt.h"

namespace {

std::string ConfigName(const char16_t* name) {
    char narrow[MISSION_CONFIG_NAME_CHARS];
    StrToUtf8(narrow, name, sizeof narrow);
    return narrow;
}

// The value's slot for the name: the known one, a new one while the table has room, else null
// (logged).
template <typename Table>
typename Table::mapped_type* ConfigSlot(Table& table, const char16_t* name, const char* operation) {
    std::string key = ConfigName(name);
    auto it = table.find(key);
    if (it != table.end())
        return &it->second;
    if (table.size() >= MISSION_CONFIG_NAMES_MAX) {
        LogMsg(2, "%s: too many names, \"%s\" dropped", operation, key.c_str());
        return nullptr;
    }
    return &table[std::move(key)];
}

}   // namespace

void MissionConfigSetInt(MissionConfigTable table, const char16_t* name, int32_t value) {
    MissionConfig& config = MissionCliCtx().config;
    auto& ints = table == MISSION_CONFIG_INTS ? config.configInts : config.configIntsA;
    if (int32_t* slot = ConfigSlot(ints, name, "MissionConfigSetInt"))
        *slot = value;
}

void MissionConfigSetText(const char16_t* name, const char16_t* value) {
    if (std::u16string* slot =
            ConfigSlot(MissionCliCtx().config.configTexts, name, "MissionConfigSetText"))
        *slot = value;
}

const char16_t* MissionConfigGetText(const char* name) {
    const auto& texts = MissionCliCtx().config.configTexts;
    auto it = texts.find(name);
    return it == texts.end() ? nullptr : it->second.c_str();
}

int32_t MissionCliGetConfigValue(const char* name, int32_t defaultValue) {
    const auto& ints = MissionCliCtx().config.configInts;
    auto it = ints.find(name);
    return it == ints.end() ? defaultValue : it->second;
}
