// The default key bindings: what each physical key triggers until the player binds it otherwise.
#include <array>
#include <utility>

#include "qv/const/ConstKey.h"

namespace {

// Codes with no key of their own on a usual keyboard, and the keys left free, trigger the code of
// the keys the client does not know.
constexpr uint32_t KEY_UNBOUND = 116;

constexpr std::pair<uint32_t, uint32_t> s_commands[] = {
    {0, 137},  {1, 148},  {2, 208},   {3, 160},   {4, 147},   {9, 175},  {10, 158}, {13, 149},
    {14, 195}, {15, 192}, {16, 174},  {17, 161},  {18, 190},  {20, 136}, {21, 128}, {22, 149},
    {28, 172}, {29, 162}, {30, 163},  {31, 173},  {32, 129},  {33, 130}, {34, 131}, {35, 132},
    {36, 178}, {37, 179}, {38, 180},  {39, 181},  {40, 184},  {41, 228}, {42, 141}, {43, 135},
    {49, 164}, {50, 165}, {51, 166},  {52, 167},  {53, 168},  {54, 169}, {55, 170}, {56, 171},
    {65, 162}, {66, 194}, {67, 147},  {68, 163},  {69, 146},  {70, 160}, {71, 186}, {72, 138},
    {73, 139}, {74, 218}, {75, 143},  {76, 142},  {77, 140},  {78, 185}, {79, 189}, {80, 191},
    {81, 145}, {82, 183}, {83, 172},  {84, 159},  {85, 182},  {86, 188}, {87, 173}, {88, 177},
    {89, 253}, {90, 144}, {105, 136}, {113, 187}, {115, 187},
};

constexpr uint32_t s_unbound[] = {44, 45, 46, 47,  58,  59,  60,  61,
                                  62, 63, 64, 107, 108, 109, 112, 114};

constexpr std::array<uint32_t, CONST_KEY_BINDINGS> MakeDefaults() {
    std::array<uint32_t, CONST_KEY_BINDINGS> keys = {};
    for (uint32_t key = 0; key < CONST_KEY_BINDINGS; ++key)
        keys[key] = key;
    for (uint32_t key : s_unbound)
        keys[key] = KEY_UNBOUND;
    for (const auto& [key, command] : s_commands)
        keys[key] = command;
    return keys;
}

constexpr std::array<uint32_t, CONST_KEY_BINDINGS> s_defaults = MakeDefaults();

}   // namespace

const uint32_t* ConstKeyGetDefaultBindings() {
    return s_defaults.data();
}
