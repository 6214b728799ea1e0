// constgen [folder]: writes the constant tables' source files into the folder (default: the
// source tree's qv/const).
#include <cstdio>
#include <string>

#include "tools/constgen/ConstGen.h"

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : QV_CONST_DIR;
    for (const auto& [name, text] : ConstGenFiles()) {
        std::string path = folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        if (!file || fwrite(text.data(), 1, text.size(), file) != text.size()) {
            fprintf(stderr, "constgen: cannot write %s\n", path.c_str());
            if (file)
                fclose(file);
            return 1;
        }
        fclose(file);
    }
    return 0;
}
