// atex: writes an image file, or a pattern made in code, as the system's own texture file.
//   atex <input image | pattern:WIDTHxHEIGHT[:SEED[:alpha]]> <output.atex | output.attx>
//        <format: DXT1 .. DXTN> [levels, 0 = full chain]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/atex/AtexTool.h"

// Makes one texture file per run. The pixels come either from an input file read whole into memory
// or from the pattern maker, and the encoder fills a memory buffer; the output is opened only once
// that has succeeded, so a refused conversion leaves an existing file as it was. Exit code 2 marks
// missing arguments or a malformed pattern, 1 a failed read, conversion or write.
static bool AtexReadFile(const char* path, std::vector<uint8_t>* data) {
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    uint8_t buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        data->insert(data->end(), buffer, buffer + got);
    fclose(file);
    return true;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr,
                "usage: atex <image | pattern:WxH[:seed[:alpha]]> <out.atex|out.attx> <format> "
                "[levels]\n");
        return 2;
    }
    std::string output = argv[2];
    std::string extension = output.size() >= 5 ? output.substr(output.size() - 5) : "";
    for (char& c : extension)
        c = char(tolower(c));
    // Every ending but .attx, whatever its case, selects ATEX, and so does a name under five
    // characters.
    uint32_t magic = extension == ".attx" ? ATTX_MAGIC : ATEX_MAGIC;
    // An unknown name is not caught here: it gives GR_FORMATS, which fails later as a conversion.
    uint32_t format = AtexToolFormatByName(argv[3]);
    uint32_t levels = argc > 4 ? uint32_t(strtoul(argv[4], nullptr, 10)) : 0;
    TArray<uint8_t> file;
    bool made;
    if (!strncmp(argv[1], "pattern:", 8)) {
        unsigned width = 0, height = 0, seed = 0;
        char alpha[8] = {};
        // Width and height are enough: 64x32 matches two fields and leaves seed 0 and alpha empty.
        // %7s leaves room for the terminator in alpha[8].
        if (sscanf(argv[1] + 8, "%ux%u:%u:%7s", &width, &height, &seed, alpha) < 2) {
            fprintf(stderr, "atex: bad pattern %s\n", argv[1]);
            return 2;
        }
        std::vector<uint32_t> pixels =
            AtexToolPattern({width, height}, seed, !strcmp(alpha, "alpha"));
        made = AtexToolEncode(pixels.data(), {width, height}, format, levels, magic, &file);
    } else {
        std::vector<uint8_t> data;
        if (!AtexReadFile(argv[1], &data)) {
            fprintf(stderr, "atex: cannot read %s\n", argv[1]);
            return 1;
        }
        made = AtexToolConvert(data.data(), uint32_t(data.size()), format, levels, magic, &file);
    }
    if (!made) {
        fprintf(stderr, "atex: cannot make a %s texture of that image\n", argv[3]);
        return 1;
    }
    FILE* out = fopen(output.c_str(), "wb");
    if (!out || fwrite(file.Ptr(), 1, file.Count(), out) != file.Count()) {
        fprintf(stderr, "atex: cannot write %s\n", output.c_str());
        if (out)
            fclose(out);
        return 1;
    }
    fclose(out);
    return 0;
}
