// ini: writes the development realm's INI files.
//   ini forms PATH      the form file (archive file 96337)
//   ini phrases PATH    the shipped chat phrase list (archive file 10)
#include <cstdio>
#include <cstring>

#include "tools/ini/IniWriter.h"

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "forms") && strcmp(argv[1], "phrases"))) {
        fprintf(stderr, "usage: ini forms|phrases PATH\n");
        return 2;
    }
    std::vector<uint8_t> bytes = strcmp(argv[1], "forms") ? IniPhraseListFile() : IniFormsFile();
    FILE* file = fopen(argv[2], "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        fprintf(stderr, "ini: cannot write %s\n", argv[2]);
        if (file)
            fclose(file);
        return 1;
    }
    return fclose(file) == 0 ? 0 : 1;
}
