/*
 * Exercises reference-counted objects reached through handles, where a handle holds one reference
 * to its object and carries a type name and an access key. A probe object counts destructions, so
 * the tests can tell which release was the last. The handle and chunk counts are shared by the
 * whole process, so each test has to release all its handles or the counts checked in later tests
 * would be wrong.
 */
#include "base/rtl/Handle.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Counts destructions so a test sees exactly when the last reference went.
class CProbe : public CRefObject {
public:
    explicit CProbe(int* destroyed) : m_destroyed(destroyed) {}
    ~CProbe() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

constexpr uint32_t KEY_FILE = HandleKey("file");
constexpr uint32_t KEY_CMD = HandleKey("cmd");

}   // namespace

TEST(Handle, KeysFromCharacters) {
    static_assert(KEY_FILE == 0x66696C65u);
    // Characters shift in from the right, so three of them leave the top byte zero. The space in
    // the next key is a character like the others and becomes the low byte 0x20.
    static_assert(KEY_CMD == 0x00636D64u);
    static_assert(HandleKey("mdl ") == 0x6D646C20u);
}

TEST(Handle, AccessKeysAndTheWrongKeyText) {
    int destroyed = 0;
    // A new probe has no references; HandleCreate takes the first one, and the probe is then
    // destroyed by the last release, not by the test.
    auto* archive = new CProbe(&destroyed);
    auto* parser = new CProbe(&destroyed);
    auto* profile = new CProbe(&destroyed);
    HHandle hArchive = HandleCreate(archive, "HArchive", KEY_FILE);
    HHandle hParser = HandleCreate(parser, "HCmdParser", KEY_CMD);
    HHandle hProfile = HandleCreate(profile, "HProfile", 0);

    EXPECT_EQ(HandleGet(hArchive, KEY_FILE), archive);   // files and archives share the key
    EXPECT_EQ(HandleGet(hProfile, KEY_FILE), profile);   // key 0 accepts any key
    EXPECT_EQ(HandleGet(hProfile, 0x12345678), profile);
    EXPECT_EQ(HandleGet(nullptr, KEY_FILE), nullptr);
    EXPECT_STREQ(HandleGetTypeName(hParser), "HCmdParser");
    // The expected text is a regular expression, so its parentheses are escaped. It includes the
    // object's address, which is why it is built at run time.
    char want[128];
    snprintf(want, sizeof(want),
             "accessKey \\(0x66696c65\\) != rec->accessKey \\(0x636d64\\),  recObject \\(0x%llx\\)",
             static_cast<unsigned long long>(uintptr_t(parser)));
    EXPECT_DEATH(HandleGet(hParser, KEY_FILE), want);

    for (HHandle handle : {hArchive, hParser, hProfile})
        HandleRelease(handle);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(HandleGetAllocCount(), 0u);
}

TEST(Handle, DuplicateHoldsItsOwnReference) {
    // A static needs no capture, so the callback can be a captureless lambda. It outlives one run
    // of the test, hence the reset on the next line.
    static int s_duplicates;
    s_duplicates = 0;
    int destroyed = 0;
    auto* object = new CProbe(&destroyed);
    HHandle first =
        HandleCreate(object, "HFile", KEY_FILE, nullptr, [](HHandle, HHandle) { ++s_duplicates; });
    HHandle second = HandleDuplicate(first);
    EXPECT_NE(first, second);
    EXPECT_EQ(s_duplicates, 1);
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(HandleGet(second, KEY_FILE), object);
    HandleRelease(first);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(HandleGet(second, KEY_FILE), object);
    // The safe release reports whether there was a handle to release: true here, false for null,
    // where HandleRelease asserts.
    EXPECT_TRUE(HandleReleaseSafe(second));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(HandleReleaseSafe(nullptr));
}

TEST(Handle, ChunksComeAndGoAndReleasedRecordsAreReusedLate) {
    int destroyed = 0;
    auto* object = new CProbe(&destroyed);
    object->AddRef();   // the test's own reference keeps it alive throughout
    std::vector<HHandle> handles;
    for (uint32_t i = 0; i < 257; ++i)
        handles.push_back(HandleCreate(object, "HFile", KEY_FILE));
    EXPECT_EQ(HandleGetChunkCount(), 2u);
    EXPECT_EQ(HandleGetAllocCount(), 257u);
    EXPECT_EQ(std::set<HHandle>(handles.begin(), handles.end()).size(), 257u);

    HHandle released = handles[100];
    HandleRelease(released);
    // Taken out of the vector so that the loop at the end does not release the same handle twice,
    // which would assert.
    handles.erase(handles.begin() + 100);
    for (uint32_t i = 0; i < 200; ++i) {   // other free records exist: the released one waits
        handles.push_back(HandleCreate(object, "HFile", KEY_FILE));
        ASSERT_NE(handles.back(), released);
    }
    // The 256 handles left after the release and the 200 new ones make 456, still held by two
    // chunks.
    EXPECT_EQ(HandleGetChunkCount(), 2u);
    for (HHandle handle : handles)
        HandleRelease(handle);
    EXPECT_EQ(HandleGetChunkCount(), 0u);
    EXPECT_EQ(HandleGetAllocCount(), 0u);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->DecRef();
    EXPECT_EQ(destroyed, 1);
}

TEST(Handle, ThreadsShareOneObjectAndDestroyItOnce) {
    int destroyed = 0;
    auto* object = new CProbe(&destroyed);
    HHandle root = HandleCreate(object, "HFile", KEY_FILE);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        // The main thread keeps root open until all threads have joined, so the count stays at 1
        // or more and each copy is made from a live handle.
        threads.emplace_back([root] {
            for (uint32_t i = 0; i < 2000; ++i) {
                HHandle copy = HandleDuplicate(root);
                ASSERT_NE(HandleGet(copy, KEY_FILE), nullptr);
                HandleRelease(copy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    HandleRelease(root);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(HandleGetAllocCount(), 0u);
}

TEST(Handle, AssertionTexts) {
    int destroyed = 0;
    auto* object = new CProbe(&destroyed);
    HHandle handle = HandleCreate(object, "HFile", KEY_FILE);
    HHandle stale = HandleDuplicate(handle);
    HandleRelease(stale);
    EXPECT_DEATH(HandleGet(stale, KEY_FILE), "rec->object");
    EXPECT_DEATH(HandleRelease(stale), "rec->object");
    EXPECT_DEATH(HandleDuplicate(stale), "rec->object");
    EXPECT_DEATH(HandleRelease(nullptr), "handle");
    EXPECT_DEATH(HandleCreate(nullptr, "HFile", KEY_FILE), "object");
    int loneDestroyed = 0;
    auto* lone = new CProbe(&loneDestroyed);
    EXPECT_DEATH(lone->DecRef(), "prevCount");   // no reference to drop
    // No handle ever held this probe, so its count is 0 and deleting it directly is allowed.
    delete lone;
    // The death statement runs in a child process, so this process still has the object, and the
    // release below takes destroyed from 0 to 1.
    EXPECT_DEATH(delete object, "!m_refCount");
    HandleRelease(handle);
    EXPECT_EQ(destroyed, 1);
}
