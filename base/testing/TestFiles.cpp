/*
 * Serves files from memory to the file layer through a FileDouble. An open creates a CTestOpen
 * that holds only the path; polls and locks look the file up again under that path, so the one map
 * of files is shared by every open. The file layer passes the CTestOpen back as an opaque pointer
 * until Close deletes it.
 */
#include "base/testing/TestFiles.h"

#include <map>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"

namespace {

struct CTestFile {
    std::vector<uint8_t> content;
    uint32_t pollsUntilReady = 0;
};

// One open of a file; the file layer's object holds it until its handle is released.
struct CTestOpen {
    std::u16string path;
    uint32_t polls = 0;
    bool locked = false;
};

struct CTestFiles {
    std::map<std::u16string, CTestFile> files;
    std::map<std::u16string, uint32_t> opens;
    uint32_t openNow = 0;
};

}   // namespace

static CTestFiles& TestFiles() {
    static CTestFiles* s_files = new CTestFiles;   // never freed: tests end with the process
    return *s_files;
}

namespace {

// The test files behind the file layer's double.
class CTestFileDouble final : public FileDouble {
public:
    void* Open(const char16_t* path) override {
        CTestFiles& files = TestFiles();
        // Counted before the lookup, so that an open of a missing path counts too.
        ++files.opens[path];
        if (!files.files.count(path))
            return nullptr;
        ++files.openNow;
        return new CTestOpen{path};
    }
    int IsReady(void* file) override {
        auto* open = static_cast<CTestOpen*>(file);
        // The count is compared before it grows: with pollsUntilReady at 2, the first two polls
        // answer 0 and the third answers 1.
        return open->polls++ >= TestFiles().files[open->path].pollsUntilReady ? 1 : 0;
    }
    void* Lock(void* file, uint32_t* bytes) override {
        auto* open = static_cast<CTestOpen*>(file);
        std::vector<uint8_t>& content = TestFiles().files[open->path].content;
        open->locked = true;
        *bytes = uint32_t(content.size());
        // These are the stored bytes themselves, so the file must not be replaced or deleted while
        // it is locked.
        return content.data();
    }
    void Unlock(void* file) override { static_cast<CTestOpen*>(file)->locked = false; }
    void Close(void* file) override {
        auto* open = static_cast<CTestOpen*>(file);
        ASSERT(!open->locked);
        --TestFiles().openNow;
        delete open;
    }
};

CTestFileDouble s_testFileDouble;

}   // namespace

void TestFilesInstall() {
    // openNow is left alone: an object opened before the install still subtracts itself when it
    // closes.
    TestFiles().files.clear();
    TestFiles().opens.clear();
    FileSetDouble(&s_testFileDouble);
}

void TestFilesRemove() {
    FileSetDouble(nullptr);
}

void TestFilesAdd(const std::u16string& path, std::vector<uint8_t> content,
                  uint32_t pollsUntilReady) {
    TestFiles().files[path] = {std::move(content), pollsUntilReady};
}

void TestFilesDelete(const std::u16string& path) {
    TestFiles().files.erase(path);
}

uint32_t TestFilesOpenCount(const std::u16string& path) {
    // A path that was never opened gets a new entry of 0 here, which is the right answer.
    return TestFiles().opens[path];
}

uint32_t TestFilesOpenNow() {
    return TestFiles().openNow;
}
