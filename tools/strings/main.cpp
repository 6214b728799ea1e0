// strings: writes the string files of the project's texts.
//   strings <out folder> <language>...     files "<language>-<file>.str", 99 per language
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/strings/StringGen.h"

// Each language's texts are loaded once, and the same list goes to StringGenFile for every file
// number; the returned bytes are written unchanged. Exit code 2 means too few arguments. Exit code
// 1 means a file could not be written: the run stops there and earlier files stay on disk.
int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: strings <out folder> <language>...\n");
        return 2;
    }
    for (int arg = 2; arg < argc; ++arg) {
        uint32_t language = uint32_t(strtoul(argv[arg], nullptr, 10));
        std::vector<StringGenText> texts = StringGenLanguageTexts(language);
        for (uint32_t file = 0; file < STRING_GEN_FILES; ++file) {
            std::string path = std::string(argv[1]) + "/" + std::to_string(language) + "-" +
                               std::to_string(file) + ".str";
            std::vector<uint8_t> data = StringGenFile(file, texts);
            FILE* out = fopen(path.c_str(), "wb");
            bool written = out && fwrite(data.data(), 1, data.size(), out) == data.size();
            // fclose runs even after a short fwrite, and its result counts because buffered bytes
            // may fail only when flushed.
            if (!out || fclose(out) != 0 || !written) {
                fprintf(stderr, "strings: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
