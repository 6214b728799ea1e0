// tools/constgen/ConstGen.h: writes the game's constant tables as the source files of qv/const.
// The rows the game fixes are written as they are; the content rows are made up, deterministic
// and within each column's range, so a regeneration gives the same text. Not part of the client.
#pragma once
#include <string>
#include <utility>
#include <vector>

// {file name within qv/const, its text}, in a fixed order.
std::vector<std::pair<std::string, std::string>> ConstGenFiles();
