// qv/agentview/tests/AvScratchArchive.h: an empty archive in a scratch folder as the process's
// default archive, for tests whose content names archive files (the streak classes' textures).
// Opened before the interactive context is made and closed after it is gone.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/File.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/testing/Testing.h"

struct AvScratchArchive {
    void Open(CTestScratch& dir) {
        archive = ExeFileTestOpenDefaultArchive(dir, &path);
        ASSERT_NE(archive, nullptr);
    }
    void Close() {
        if (!archive)
            return;
        ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
        HandleRelease(archive);
        archive = nullptr;
        ASSERT_TRUE(ExeFileTestClosed(path));
    }

    std::u16string path;
    HArchive archive = nullptr;
};
