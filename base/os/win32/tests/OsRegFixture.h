// base/os/win32/tests/OsRegFixture.h: a registry store of its own per test, removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/Win32Reg.h"

class OsRegTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_osreg_XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        ASSERT_TRUE(mkdtemp(pattern));
        m_regFolder = pattern;
        Win32RegSetStoreFolder(m_regFolder.c_str());
    }
    void TearDown() override {
        // The store lets go of the folder before it is deleted.
        Win32RegSetStoreFolder(nullptr);
        std::filesystem::remove_all(m_regFolder);
    }
    std::string m_regFolder;
};
