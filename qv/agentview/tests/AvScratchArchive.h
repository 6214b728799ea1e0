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
        path = dir.Path("Qv.dat");
        archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(archive, nullptr);
        FileSetDefaultArchive(archive);
    }
    void Close() {
        if (!archive)
            return;
        ASSERT_TRUE(ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(archive))));
        HandleRelease(archive);
        archive = nullptr;
        ASSERT_TRUE(ExeFileTestClosed(path));
    }

    std::u16string path;
    HArchive archive = nullptr;
};
