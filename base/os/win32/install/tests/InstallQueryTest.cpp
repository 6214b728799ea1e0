/*
 * Checks what the installer reads from and writes to the product's registry key, and what it
 * derives from the system version and the user's rights. Tests put values into the user or machine
 * root, call the installer and compare its answer, the root it used, or the recorded shell calls
 * and message boxes. Most cases sit in tables whose rows run in one test against the same
 * registry, so a row has to clear or overwrite what the row before it left.
 */
#include "base/os/win32/install/tests/InstallFixture.h"

#include "base/os/win32/OsPath.h"
#include "base/rtl/Path.h"

// Has to equal the key InstallSetIdentity builds from ProductGetName. The product name decides it,
// not the title among the fixture's texts.
static const char16_t* const PRODUCT_KEY = u"Software\\Tolmarch\\Quelvane";

// Writes one text value below the product's key in the given root, creating the key if needed.
static void PutText(OsRegKey root, const char16_t* name, const char16_t* text) {
    OsRegKey key = OsRegCreateKey(root, PRODUCT_KEY, OS_REG_KEY_ALL_ACCESS);
    OsRegSetString(key, name, text);
    OsRegCloseKey(key);
}

// The user root is asked first, and an empty value there counts as missing: user "" with machine
// "m" gives "m" and INSTALL_WHERE_MACHINE.
TEST_F(InstallTest, ReadStringPrefersUserRootAndTellsWhere) {
    struct Case {
        const char16_t* user;
        const char16_t* machine;
        const char16_t* want;
        uint32_t where;
    };
    for (const Case& c : {Case{nullptr, nullptr, u"", INSTALL_WHERE_NONE},
                          Case{nullptr, u"m", u"m", INSTALL_WHERE_MACHINE},
                          Case{u"u", u"m", u"u", INSTALL_WHERE_USER},
                          Case{u"", u"m", u"m", INSTALL_WHERE_MACHINE}}) {
        // Starting each case from an empty store lets a null column mean a missing value and not
        // one left by an earlier case.
        Win32RegSetStoreFolder((m_root / "registry").c_str());   // empty again
        std::filesystem::remove_all(m_root / "registry");
        Win32RegSetStoreFolder((m_root / "registry").c_str());
        if (c.user)
            PutText(OS_REG_HKEY_CURRENT_USER, u"CD", c.user);
        if (c.machine)
            PutText(OS_REG_HKEY_LOCAL_MACHINE, u"CD", c.machine);
        // Filled with junk, as is the 99 below, to prove that both outputs are written even when
        // nothing is found.
        char16_t text[260] = u"junk";
        uint32_t where = 99;
        InstallReadString(260, text, u"CD", &where);
        EXPECT_EQ(std::u16string(text), c.want);
        EXPECT_EQ(where, c.where);
    }
}

// A bare file name is refused with 0 and an empty text. A full path is accepted and returned with
// its ".." resolved, so the last two cases give the same result.
TEST_F(InstallTest, GetPathAcceptsOnlyFullPaths) {
    char16_t path[260];
    EXPECT_EQ(InstallGetPath(260, path), 0u);
    struct Case {
        const char16_t* recorded;
        uint32_t ok;
    };
    for (const Case& c : {Case{u"Qv.exe", 0}, Case{u"Z:\\games\\Qv\\..\\Qv\\Qv.exe", 1},
                          Case{u"Z:\\games\\Qv\\Qv.exe", 1}}) {
        PutText(OS_REG_HKEY_CURRENT_USER, u"Path", c.recorded);
        EXPECT_EQ(InstallGetPath(260, path), c.ok);
        EXPECT_EQ(std::u16string(path), c.ok ? u"Z:\\games\\Qv\\Qv.exe" : u"");
    }
}

// Both setters write to the root that holds the Path value and do nothing without one. A territory
// that was never stored reads as -1.
TEST_F(InstallTest, TerritoryAndChapterGoWhereThePathIs) {
    EXPECT_EQ(InstallGetTerritory(), -1);
    InstallSetTerritory(3);   // no install recorded: nothing written
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), -1);

    // With the record in the machine root, both values must land there; the check on the user root
    // further down proves that no key was created on the side.
    PutText(OS_REG_HKEY_LOCAL_MACHINE, u"Path", u"Z:\\games\\Qv\\Qv.exe");
    InstallSetTerritory(3);
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), 3);
    EXPECT_EQ(RegText(OS_REG_HKEY_LOCAL_MACHINE, PRODUCT_KEY, u"Chapter 2"), u"1");
    EXPECT_FALSE(RegKeyExists(OS_REG_HKEY_CURRENT_USER, PRODUCT_KEY));

    // A per-user number wins over the machine's.
    OsRegKey key = OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, PRODUCT_KEY, OS_REG_KEY_ALL_ACCESS);
    // Written directly, since the setter would follow the Path value into the machine root.
    // Reading asks the user root first, so 5 hides the 3 stored there.
    OsRegSetDword(key, u"Territory", 5);
    OsRegCloseKey(key);
    EXPECT_EQ(InstallGetTerritory(), 5);
}

// Tests both sides of the change: 5.1 uses the program's folder, 6.0 a folder named after the
// product below the user's documents.
TEST_F(InstallTest, UserDataFolderDependsOnSystemVersion) {
    char16_t path[260], want[260];
    InstallTestSetSystemVersion(5, 1);
    InstallGetUserDataPath(path, 260);
    PathGetExeDir(want, 260);
    EXPECT_EQ(std::u16string(path), want);
    InstallTestSetSystemVersion(6, 0);
    InstallGetUserDataPath(path, 260);
    char16_t personal[260];
    // Fatal on failure, because the comparison below would otherwise read an unfilled buffer.
    ASSERT_TRUE(GetPersonalDir(personal, 260));
    EXPECT_EQ(std::u16string(path), std::u16string(personal) + u"\\Quelvane");
}

// A failed check ends in one of two ways, a request for elevation or a message box, never both.
// Systems before version 6 pass without looking at the rights.
TEST_F(InstallTest, AdminCheckAsksForElevationOnlyWhereItCan) {
    const char16_t* policy = u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    struct Case {
        const char* name;
        uint32_t major, minor;
        int admin;
        int enableLua;   // -1: value missing
        const char* program;
        // The result of InstallCheckAdmin, then whether InstallRelaunchElevated starts the program
        // afterwards, then whether a box appears.
        uint32_t want;
        bool elevates;
        bool box;
    };
    // On 6.1 a policy value of 0 rules out elevation and shows the box, while 6.2 asks for it all
    // the same. A missing value does not rule it out, but a program not named .exe does.
    const Case cases[] = {
        {"old system", 5, 1, 0, 1, "run/Qv.exe", 1, false, false},
        {"member", 6, 1, 1, 1, "run/Qv.exe", 1, false, false},
        {"no policy value", 6, 1, 0, -1, "run/Qv.exe", 0, true, false},
        {"uac off", 6, 1, 0, 0, "run/Qv.exe", 0, false, true},
        {"uac off, newer system", 6, 2, 0, 0, "run/Qv.exe", 0, true, false},
        {"not an .exe", 6, 1, 0, 1, "run/Qv.tmp", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallTestSetSystemVersion(c.major, c.minor);
        Win32SecuritySetAdmin(c.admin);
        // Removes the value the previous row wrote; otherwise the "no policy value" row would
        // still find the 1 from "member".
        OsRegDeleteKey(OS_REG_HKEY_LOCAL_MACHINE, policy);
        if (c.enableLua >= 0) {
            OsRegKey key = OsRegCreateKey(OS_REG_HKEY_LOCAL_MACHINE, policy, OS_REG_KEY_ALL_ACCESS);
            OsRegSetDword(key, u"EnableLUA", uint32_t(c.enableLua));
            OsRegCloseKey(key);
        }
        InstallTestSetProgramPath(Path(c.program).c_str());
        Win32MessageBoxReset();
        g_installShellCalls.clear();
        g_installShellFiles.clear();
        g_installShellParams.clear();

        EXPECT_EQ(InstallCheckAdmin(), c.want);
        EXPECT_EQ(Win32MessageBoxCallCount(), c.box ? 1u : 0u);
        // Called for every row, because without a pending request it must start nothing. That also
        // shows that no request carries over from an earlier row.
        InstallRelaunchElevated();
        // Fatal on a mismatch, since entry 0 is read below.
        ASSERT_EQ(g_installShellCalls.size(), c.elevates ? 1u : 0u);
        if (c.elevates) {
            EXPECT_EQ(std::u16string(g_installShellCalls[0].verb), u"runas");
            EXPECT_EQ(g_installShellFiles[0], Path(c.program));
            EXPECT_EQ(g_installShellCalls[0].show, 1);
            InstallRelaunchElevated();   // asked once, relaunched once
            EXPECT_EQ(g_installShellCalls.size(), 1u);
        }
    }
}

// EXPECT_DEATH runs each call in a child process and matches its error output against the pattern,
// so the asserts do not end the test itself.
TEST_F(InstallTest, ShellExecuteAssertsOnRequestsItCannotPass) {
    // Each request breaks one rule only: this one has a verb but lacks the Unicode flag, the next
    // has the flag but no verb. That way the matched text shows which check fired.
    InstallShellRequest narrow = {0, u"open", u"x", nullptr, nullptr, 1, 0};
    InstallShellRequest noVerb = {INSTALL_SEE_MASK_UNICODE, nullptr, u"x", nullptr, nullptr, 1, 0};
    EXPECT_DEATH(InstallShellExecute(nullptr), "cmd");
    EXPECT_DEATH(InstallShellExecute(&noVerb), "lpVerb");
    EXPECT_DEATH(InstallShellExecute(&narrow), "INSTALL_SEE_MASK_UNICODE");
    // INSTALL_TEXTS is the first index past the end. The parentheses are escaped because the
    // pattern is a regular expression.
    EXPECT_DEATH(InstallGetString(INSTALL_TEXTS), "index < arrsize\\(s_installStrings\\)");
}
