// engine/model/amet/AmetInt.h: the effect tables' private records: a table as read from its file
// and checked whole, with every array copied out of the file's bytes and converted. Only the
// amet module includes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/amet/Amet.h"

// A table's content once checked: the public records point into the vectors beside them.
struct CAmetParsed {
    uint32_t flags = 0;
    std::vector<uint32_t> keys;
    std::vector<AmetEffect> effects;
    std::vector<AmetLayer> layers;
    std::vector<uint32_t> sourceIds;
    std::vector<std::u16string> sourcePaths;
    std::vector<AmetReplacement> replacements;   // one per entry of the file, shared by slots
    std::vector<AmetTexRef> texRefs;
    std::vector<AmetConstant> constants;
    std::vector<std::u16string> replacementPaths;
    std::vector<std::string> constantNames;   // by the name table's index
    std::vector<float> constantValues;        // four per value index in use
    std::vector<uint32_t> textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<uint32_t> colors;
    std::vector<uint32_t> slots;   // the replacement of key k and source s: slots[k * S + s]
};

// What a table may expand into beyond one element per byte of its file (elements: layers, key and
// source pairs, replacement textures and constants, characters of texts). A file that shares its
// arrays between records could otherwise ask for work and memory quadratic in its length; one
// that shares nothing never comes near.
constexpr uint64_t AMET_MAX_ELEMENTS = 1u << 20;

// Reads the bytes of a table file; false, with *out in no defined state, when anything in it does
// not hold: the header, an offset or count that leaves the file, unsorted keys or sources, a
// layer's texture type, index or coordinate source, a replacement's texture or constant, a
// texture or source id of 0.
[[nodiscard]] bool AmetParse(const uint8_t* bytes, uint32_t length, CAmetParsed* out);
