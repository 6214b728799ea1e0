// The committed tables are what the generator writes: a table edited by hand, or a generator
// changed without running it, shows here.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "tools/constgen/ConstGen.h"

TEST(ConstGen, CommittedTablesEqualARegeneration) {
    for (const auto& [name, text] : ConstGenFiles()) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(QV_CONST_DIR) + "/" + name, std::ios::binary);
        ASSERT_TRUE(file.good());
        std::stringstream committed;
        committed << file.rdbuf();
        EXPECT_TRUE(committed.str() == text) << "run constgen and commit its output";
    }
}
