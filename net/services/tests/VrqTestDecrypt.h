// net/services/tests/VrqTestDecrypt.h: decrypts a text-pair block with the command-line tool and
// the private half of the program's test key, independently of the program's own code.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "net/services/VrqEncrypt.h"

// The plain text of one VRQ_BLOCK_BYTES block; "<openssl failed>" when the tool refuses it.
inline std::string VrqTestDecrypt(const uint8_t* block) {
    static int s_serial = 0;
    const std::string path = testing::TempDir() + "vrq-block-" +
                             std::to_string(std::random_device{}()) + "-" +
                             std::to_string(++s_serial);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(block), VRQ_BLOCK_BYTES);
        if (!out)
            return {};
    }
    const std::string command = std::string("openssl pkeyutl -decrypt -inkey '") +
                                VRQ_TEST_KEY_PEM + "' -in '" + path +
                                "' -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1"
                                " -pkeyopt rsa_mgf1_md:sha1 2>/dev/null";
    std::string plain;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[512];
        size_t got;
        while ((got = fread(buf, 1, sizeof(buf), pipe)) > 0)
            plain.append(buf, got);
        if (pclose(pipe) != 0)
            plain = "<openssl failed>";
    }
    std::remove(path.c_str());
    return plain;
}
