/*
 * Covers the mapping between Windows paths and the Linux tree, the folder and file calls built on
 * it, and the named locks that let one instance of a program detect another. The path tests are
 * mostly pure text work, while the folder test builds a small tree, lists it and takes it down in
 * an order that meets the expected errors on the way. The lock tests compete for a name within one
 * process and across a fork. Current folder and last error are shared by the whole process, so the
 * order of calls matters.
 */
#include "platform/win32/Win32Fs.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Instance.h"
#include "platform/win32/tests/support/Win32HostFake.h"

TEST(Win32Path, MapsDriveZToTheLinuxRoot) {
    struct Case {
        const char16_t* path;
        bool ok;
        std::string posix;
    };
    // Z: and a leading backslash both mean the Linux root, and a relative path stays relative.
    // Other drives, network shares, a second colon, a wildcard and an unpaired surrogate are
    // refused. The emoji is a surrogate pair in UTF-16 and must come out as one four-byte UTF-8
    // sequence, not two halves.
    for (const Case& c :
         {Case{u"Z:\\home\\a\\Qv.exe", true, "/home/a/Qv.exe"}, Case{u"z:/home/a", true, "/home/a"},
          Case{u"Z:", true, "/"}, Case{u"Z:\\", true, "/"}, Case{u"\\tmp\\x", true, "/tmp/x"},
          Case{u"sub\\f.txt", true, "sub/f.txt"},
          Case{u"Z:\\caf\u00E9\\\U0001F600", true, "/caf\xC3\xA9/\xF0\x9F\x98\x80"},
          Case{u"C:\\Windows", false, ""}, Case{u"\\\\server\\share\\f", false, ""},
          Case{u"Z:\\a:b", false, ""}, Case{u"Z:\\a?", false, ""},
          Case{u"Z:\\bad\xD800", false, ""}}) {
        SCOPED_TRACE(c.posix);
        std::string posix;
        EXPECT_EQ(Win32PathToPosix(c.path, &posix), c.ok);
        // On failure the output text is left unchecked; only the return value counts.
        if (c.ok) {
            EXPECT_EQ(posix, c.posix);
        }
    }
    char16_t back[64];
    ASSERT_TRUE(Win32PathFromPosix("/home/a/caf\xC3\xA9", back, 64));
    EXPECT_EQ(std::u16string(back), u"Z:\\home\\a\\caf\u00E9");
    // The result Z:\home\a\long takes 14 characters and a NUL, more than the 8 given.
    EXPECT_FALSE(Win32PathFromPosix("/home/a/long", back, 8));   // does not fit
    EXPECT_FALSE(Win32PathFromPosix("relative", back, 64));
}

TEST(Win32Path, FullPathIsTextualAndFollowsTheLengthConvention) {
    char16_t dest[64];
    char16_t* filePart = nullptr;
    // The second ".." is already at the root and stays there, giving Z:\b\c.txt: 10 characters,
    // with the file part at index 5. None of these folders has to exist.
    EXPECT_EQ(Win32GetFullPathName(u"Z:\\a\\..\\..\\b\\.\\c.txt", 64, dest, &filePart), 10u);
    EXPECT_EQ(std::u16string(dest), u"Z:\\b\\c.txt");
    EXPECT_EQ(filePart, dest + 5);
    // A trailing backslash means there is no file part, so the pointer must be cleared from the
    // value the call before left in it.
    EXPECT_EQ(Win32GetFullPathName(u"Z:\\dir\\", 64, dest, &filePart), 7u);
    EXPECT_EQ(filePart, nullptr);
    // On success the length leaves out the NUL, but when the buffer is too small the needed size
    // includes it: 6 + 1 = 7. A caller tells the two apart by comparing with its buffer size.
    EXPECT_EQ(Win32GetFullPathName(u"Z:\\a\\b", 4, dest, nullptr), 7u);   // size with the NUL
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof(saved)));
    // The current folder belongs to the whole process. Between here and the change back there are
    // only EXPECT checks, which do not leave the test, so a failure cannot strand later tests in
    // /tmp.
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(Win32GetFullPathName(u"x/y", 64, dest, nullptr), 10u);
    EXPECT_EQ(std::u16string(dest), u"Z:\\tmp\\x\\y");
    char16_t cwd[64];
    EXPECT_EQ(Win32GetCurrentDirectory(64, cwd), 6u);
    EXPECT_EQ(std::u16string(cwd), u"Z:\\tmp");
    EXPECT_EQ(Win32GetCurrentDirectory(3, cwd), 7u);
    ASSERT_EQ(chdir(saved), 0);
}

TEST(Win32Path, ModuleFileNameIsTheRunningProgram) {
    char16_t path[WIN32_MAX_PATH];
    uint32_t length = Win32GetModuleFileName(nullptr, path, WIN32_MAX_PATH);
    ASSERT_GT(length, 3u);
    std::u16string text(path);
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text.substr(0, 3), u"Z:\\");
    EXPECT_TRUE(text.ends_with(u"platform_win32_tests") ||
                text.find(u"t_") != std::u16string::npos);
    char16_t cut[5];
    // Unlike the full path call, this one cuts the text: 4 characters and a NUL fill the buffer,
    // the buffer size comes back, and only the last error tells that something was lost.
    EXPECT_EQ(Win32GetModuleFileName(nullptr, cut, 5), 5u);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(cut), text.substr(0, 4));
    // The address of a local variable serves as a handle that belongs to no module.
    int dummy = 0;
    EXPECT_EQ(Win32GetModuleFileName(&dummy, path, WIN32_MAX_PATH), 0u);

    // A test that runs the program inside its own process gives it a path in a scratch folder.
    {
        // The override lasts as long as this object; the checks after the block show the real path
        // is back.
        CWin32HostFake host;
        host.moduleFile = "/tmp/shot/Qv.exe";
        EXPECT_EQ(Win32GetModuleFileName(nullptr, path, WIN32_MAX_PATH), 18u);
        EXPECT_EQ(std::u16string(path), u"Z:\\tmp\\shot\\Qv.exe");
    }
    EXPECT_EQ(Win32GetModuleFileName(nullptr, path, WIN32_MAX_PATH), length);
    EXPECT_EQ(std::u16string(path), text);
}

TEST(Win32Fs, FoldersFilesAndTheirErrors) {
    // One folder in two spellings: the POSIX one lets plain stdio create files, the other goes to
    // the calls under test. The process id keeps concurrent runs apart.
    std::string posix = "/tmp/qv-win32fs-" + std::to_string(getpid());
    std::u16string root = u"Z:\\tmp\\qv-win32fs-";
    for (char ch : std::to_string(getpid()))
        root.push_back(static_cast<char16_t>(ch));
    // Must come before the root is created, as it relies on the parent being absent.
    EXPECT_EQ(Win32CreateDirectory((root + u"\\a\\b").c_str()), 0);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(Win32CreateDirectory(root.c_str()), 1);
    EXPECT_EQ(Win32CreateDirectory(root.c_str()), 0);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_ALREADY_EXISTS);
    ASSERT_EQ(Win32CreateDirectory((root + u"\\sub").c_str()), 1);
    FILE* file = fopen((posix + "/File.TXT").c_str(), "w");
    ASSERT_TRUE(file);
    fputs("abc", file);
    fclose(file);
    fclose(fopen((posix + "/.hidden").c_str(), "w"));

    EXPECT_EQ(Win32GetFileAttributes((root + u"\\sub").c_str()), WIN32_FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(Win32GetFileAttributes((root + u"\\File.TXT").c_str()), WIN32_FILE_ATTRIBUTE_NORMAL);
    // Compared for equality, so a dot file reports hidden alone, without the normal attribute.
    EXPECT_EQ(Win32GetFileAttributes((root + u"\\.hidden").c_str()), WIN32_FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Win32GetFileAttributes((root + u"\\none").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Win32GetFileAttributes((root + u"\\no\\none").c_str()),
              WIN32_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_PATH_NOT_FOUND);

    Win32FindData data;
    std::set<std::u16string> names;
    // "*.*" has to match names without a dot too, such as "sub".
    Win32Find* find = Win32FindFirstFile((root + u"\\*.*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    // The first call has already filled in data, so the body runs before asking for the next
    // entry.
    do {
        names.insert(data.name);
        if (std::u16string(data.name) == u"File.TXT") {
            EXPECT_EQ(data.size, 3u);
        }
    } while (Win32FindNextFile(find, &data));
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_NO_MORE_FILES);
    Win32FindClose(find);
    // Collected in a set because the listing order is not fixed.
    EXPECT_EQ(names, (std::set<std::u16string>{u".", u"..", u"sub", u"File.TXT", u".hidden"}));
    find = Win32FindFirstFile((root + u"\\f?le.txt").c_str(), &data);   // wildcards ignore case
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(std::u16string(data.name), u"File.TXT");
    Win32FindClose(find);
    EXPECT_EQ(Win32FindFirstFile((root + u"\\*.none").c_str(), &data), nullptr);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Win32FindFirstFile((root + u"\\missing\\*").c_str(), &data), nullptr);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_PATH_NOT_FOUND);

    // The refusals come first, while the folder still has content. The deletions after them go
    // from the inside out, since a folder must be empty to be removed, and leave /tmp as it was.
    EXPECT_EQ(Win32RemoveDirectory(root.c_str()), 0);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(Win32DeleteFile((root + u"\\sub").c_str()), 0);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32DeleteFile((root + u"\\File.TXT").c_str()), 1);
    EXPECT_EQ(Win32DeleteFile((root + u"\\.hidden").c_str()), 1);
    EXPECT_EQ(Win32RemoveDirectory((root + u"\\sub").c_str()), 1);
    EXPECT_EQ(Win32RemoveDirectory(root.c_str()), 1);
    EXPECT_EQ(Win32GetFileAttributes(root.c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Instance, SecondLockFailsWhileTheFirstHoldsIt) {
    // The last digit of the process id makes a clash with another run at the same time less
    // likely.
    std::u16string name =
        u"qv test lock/with \u00E9 odd:chars " + std::u16string(1, u'0' + getpid() % 10);
    Win32InstanceLock* first = nullptr;
    ASSERT_EQ(Win32InstanceTryLock(name.c_str(), u"first \u4E00", &first, nullptr),
              EWin32InstanceResult::Acquired);
    Win32InstanceLock* second = nullptr;
    Win32InstanceOwner owner;
    // Refused although the same process asks, so a kind of lock that a process may simply take
    // again would not pass.
    EXPECT_EQ(Win32InstanceTryLock(name.c_str(), u"second", &second, &owner),
              EWin32InstanceResult::HeldByOther);
    EXPECT_EQ(second, nullptr);
    // The loser learns who holds the lock: the process id and the text the holder passed in.
    EXPECT_EQ(owner.pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(std::u16string(owner.text), u"first \u4E00");
    // A name differing only in a character the file name cannot hold is another lock.
    std::u16string other = name;
    other[13] = u'_';
    Win32InstanceLock* third = nullptr;
    EXPECT_EQ(Win32InstanceTryLock(other.c_str(), u"x", &third, nullptr),
              EWin32InstanceResult::Acquired);
    Win32InstanceUnlock(third);
    Win32InstanceUnlock(first);
    EXPECT_EQ(Win32InstanceTryLock(name.c_str(), u"second", &second, &owner),
              EWin32InstanceResult::Acquired);
    Win32InstanceUnlock(second);
}

TEST(Win32Instance, LockOfAnEndedHolderIsFreeAgain) {
    std::u16string name = u"qv abandoned lock " + std::u16string(1, u'0' + getpid() % 10);
    // ready carries the child's result to the parent; finish keeps the child alive, and with it
    // the lock, until the parent has seen the lock refused.
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Win32InstanceLock* lock = nullptr;
        char ok = Win32InstanceTryLock(name.c_str(), u"child", &lock, nullptr) ==
                          EWin32InstanceResult::Acquired
                      ? 1
                      : 0;
        (void)!write(ready[1], &ok, 1);
        char wait;
        (void)!read(finish[0], &wait, 1);
        // Also skips the exit handlers and static destructors copied from the parent, so the child
        // does not act as a second test run.
        _exit(0);   // ends without releasing the lock
    }
    char ok = 0;
    // Blocks until the child has tried the lock; without this the parent could get there first.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    Win32InstanceLock* lock = nullptr;
    Win32InstanceOwner owner;
    EXPECT_EQ(Win32InstanceTryLock(name.c_str(), u"parent", &lock, &owner),
              EWin32InstanceResult::HeldByOther);
    EXPECT_EQ(owner.pid, static_cast<uint32_t>(child));
    EXPECT_EQ(write(finish[1], "x", 1), 1);
    int status = 0;
    // Waits for the child to be gone before the retry, which could otherwise still find the lock
    // held.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Win32InstanceTryLock(name.c_str(), u"parent", &lock, &owner),
              EWin32InstanceResult::Acquired);
    Win32InstanceUnlock(lock);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]})
        close(fd);
}

TEST(Win32Instance, LongNamesStillMakeDistinctLocks) {
    // In UTF-8 this is 600 bytes, beyond the 255 that common Linux file systems allow for a name.
    // The two names differ only in the last character, so plain cutting would make them one lock.
    std::u16string base(300, u'\u00E9');
    std::u16string a = base + u"a", b = base + u"b";
    Win32InstanceLock* first = nullptr;
    Win32InstanceLock* second = nullptr;
    ASSERT_EQ(Win32InstanceTryLock(a.c_str(), u"a", &first, nullptr),
              EWin32InstanceResult::Acquired);
    EXPECT_EQ(Win32InstanceTryLock(b.c_str(), u"b", &second, nullptr),
              EWin32InstanceResult::Acquired);
    Win32InstanceLock* third = nullptr;
    // Shortening must also be repeatable: the same long name has to lead to the same lock.
    EXPECT_EQ(Win32InstanceTryLock(a.c_str(), u"a", &third, nullptr),
              EWin32InstanceResult::HeldByOther);
    Win32InstanceUnlock(second);
    Win32InstanceUnlock(first);
}
