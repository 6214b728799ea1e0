// Build template storage over a scratch user data folder (HOME points there for the test): names
// and their files, the catalogue's scan and ids, reading, renaming and deleting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/win32/install/tests/InstallStub.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "platform/stub/Stub.h"
#include "qv/account/AccountCli.h"

namespace {

namespace fs = std::filesystem;

// Drives template saving, scanning, reading, renaming and deleting against real files, and checks
// the bytes on disk, the broadcasts and what the catalogue answers. SetUp redirects HOME, installs
// a broadcast proc that appends to s_seen and makes a fresh prop context current, so a test can
// count on its first template having id 1. Root gives the folder on disk, Holds waits for a write
// that may finish after the call has returned, and TakeSeen empties the broadcast list between
// steps. TearDown puts the environment and the proc back, since both outlive the fixture.
class AccountCliTemplateTest : public testing::Test {
protected:
    // Static because the broadcast lambda captures nothing and can reach no fixture member. It
    // therefore outlives each test, and SetUp has to clear it.
    static inline std::vector<std::pair<uint32_t, uint32_t>> s_seen;   // {broadcast, value}

    void SetUp() override {
        // The initializer of a function-local static runs once per process, so the props are
        // registered before the first test's context and not again for later tests.
        static const bool s_registered = [] {
            AcctCliRegisterProps();
            return true;
        }();
        (void)s_registered;
        // The value is copied into m_home before setenv runs, because setenv may invalidate the
        // pointer that getenv returned.
        const char* home = getenv("HOME");
        m_hadHome = home != nullptr;
        m_home = home ? home : "";
        setenv("HOME", m_scratch.Folder().c_str(), 1);
        // The user data folder under HOME, whatever system version an earlier test chose.
        InstallStubRestore();
        s_seen.clear();
        AccountCliSetBroadcastProc([](uint32_t msgId, void* payload) {
            // Stores the plain value from the payload, so tests can compare against ids and type
            // constants directly.
            s_seen.emplace_back(msgId, FrameMsgValue(payload));
        });
        // The context must be current before a test makes its first account call; a new one for
        // each test keeps templates and ids from carrying over.
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }

    void TearDown() override {
        // Cleared before the context is destroyed, so the current context never points at a dead
        // one. The broadcast proc goes after that, so a broadcast during destruction would still
        // reach s_seen.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        AccountCliSetBroadcastProc(nullptr);
        // An unset HOME and an empty one are different states: the first is restored with
        // unsetenv, the second with an empty value.
        if (m_hadHome)
            setenv("HOME", m_home.c_str(), 1);
        else
            unsetenv("HOME");
        StubTakeCalls();
    }

    // A type's root folder on this system.
    static fs::path Root(uint32_t type) {
        char16_t root[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetRootPath(type, 0, root);
        std::string posix;
        // Turns a drive path into a POSIX one: "C:\a\b" becomes "/a/b". Each character is narrowed
        // to char, so this holds for ASCII paths.
        for (const char16_t* at = root + 2; *at; ++at)   // past the drive
            posix += *at == u'\\' ? '/' : char(*at);
        return posix;
    }
    static void WriteFile(const fs::path& path, const std::string& text) {
        // An ofstream creates no folders, so the parents are made first. The temporary stream
        // closes at the end of its statement, which means the file is complete when this returns.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const fs::path& path) {
        // A missing file reads as an empty string, the same as an empty file. That lets Holds keep
        // polling while the file does not exist yet.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // The file's content once the executive's write of it is done.
    static bool Holds(const fs::path& path, const std::string& text) {
        // Compares the whole content, so bytes left over from a longer earlier write count as a
        // mismatch.
        return TestWaitUntil([&] { return ReadFile(path) == text; });
    }
    static std::string Code(const AccountTemplateDataEquip& data) {
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        // Encodes through the public call and then narrows the UTF-16 text character by character;
        // nothing is lost because the code alphabet is ASCII. The result is what a template file
        // should contain.
        AccountCliTemplateEncodeEquip(data, code);
        return std::string(code, code + std::char_traits<char16_t>::length(code));
    }
    static std::string Code(const AccountTemplateDataSkill& data) {
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateEncodeSkill(data, code);
        return std::string(code, code + std::char_traits<char16_t>::length(code));
    }
    // A skill template of a primary profession alone.
    static AccountTemplateDataSkill Bare(uint32_t profession) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = profession;
        return data;
    }
    static AccountTemplateDataEquip OneItem(uint32_t pvpItem) {
        // The varying second value is the item's pvpItemIndex. Different arguments give different
        // codes, so a test can tell which template a file came from.
        AccountTemplateDataEquip data = {};
        data.itemCount = 1;
        data.items[0] = {2, pvpItem, 0, {}, 0};
        return data;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> TakeSeen() {
        // Hands the list over and leaves an empty one, so the next check sees just the broadcasts
        // made since.
        return std::exchange(s_seen, {});
    }
    // The names a walk of one folder gives, in id order.
    static std::vector<std::u16string> Names(uint32_t type, const char16_t* folder) {
        std::vector<std::u16string> names;
        // Id 0 starts the walk, and each successful call moves id on to the next template. At the
        // end the call returns false and sets id back to 0, which the expectation below pins.
        // Templates in subfolders are not part of the walk.
        uint32_t id = 0;
        while (AccountCliTemplateEnum(type, folder, &id))
            names.push_back(AccountCliTemplateGetName(id));
        EXPECT_EQ(id, 0u);
        return names;
    }

    // Destroyed after TearDown has run, so HOME no longer points into the folder by then.
    CTestScratch m_scratch;
    std::string m_home;
    bool m_hadHome = false;
    PropContext* m_context = nullptr;
};

TEST_F(AccountCliTemplateTest, NamesAreCleanedAndABackslashMakesAFolder) {
    const fs::path skills = Root(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(skills.filename(), "Skills");
    EXPECT_EQ(skills.parent_path().filename(), "Templates");

    struct Case {
        const char16_t* name;
        const char* file;
    };
    // Forbidden characters are dropped, not replaced, and a forward slash counts as one of them.
    // In the second name the dots, the colon and the star go, leaving "  My Build  \t "; trimming
    // the ends then gives "My Build" with its inner space kept.
    for (const Case& c :
         {Case{u"My/Build?", "MyBuild.txt"}, Case{u"  ..My: *Bu.ild  \t ", "My Build.txt"},
          Case{u"Sub\\Deep\\One", "Sub/Deep/One.txt"}}) {
        SCOPED_TRACE(c.file);
        // Starts as an error, so finding TEMPLATE_ERROR_NONE afterwards proves that a successful
        // save writes it.
        AccountTemplateError error = TEMPLATE_ERROR_CODE;
        const AccountTemplateDataSkill data = Bare(3);
        ASSERT_EQ(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, c.name, data, &error),
                  1u);
        EXPECT_EQ(error, TEMPLATE_ERROR_NONE);
        EXPECT_TRUE(Holds(skills / c.file, Code(data)));   // the code alone: no end of line
        const auto seen = TakeSeen();
        // One save gives one broadcast, even when it also had to create the folders Sub and Deep.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, ACCOUNT_UI_MSG_TEMPLATE_ADDED);
    }
    // "One" is absent here because it lies in Sub\Deep; the next check finds it there.
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u""),
              (std::vector<std::u16string>{u"MyBuild", u"My Build"}));
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Sub\\Deep"),
              (std::vector<std::u16string>{u"One"}));
    EXPECT_TRUE(Names(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"").empty());

    // Saving again replaces the cached data and says so; a name that cleans to nothing is refused.
    AccountTemplateError error;
    // "MyBuild" was the first save and has id 1. Saving under the same name keeps that id and
    // broadcasts SAVED instead of ADDED.
    EXPECT_EQ(AccountCliTemplateSaveSkill(0, u"MyBuild", Bare(4), &error), 1u);
    EXPECT_EQ(TakeSeen(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{ACCOUNT_UI_MSG_TEMPLATE_SAVED, 1}}));
    AccountTemplateDataSkill read;
    EXPECT_EQ(AccountCliTemplateGetSkill(1, &read, &error), 1u);
    EXPECT_EQ(read.profPrimary, 4u);
    // A space and four forbidden characters: after cleaning nothing is left to name a file with.
    EXPECT_EQ(AccountCliTemplateSaveSkill(0, u" ./?:", Bare(4), &error), 0u);
    EXPECT_EQ(error, TEMPLATE_ERROR_NAME);
    // The error pointer is optional.
    EXPECT_EQ(AccountCliTemplateSaveSkill(0, u"Null error", Bare(4), nullptr), 1u);

    // A shorter code leaves nothing of the longer one behind.
    const fs::path equipment = Root(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(AccountCliTemplateSaveEquip(0, u"Kit", OneItem(4), &error), 1u);
    // Waits for the longer code to reach the disk before the shorter one is saved; otherwise the
    // second save might never meet a longer file to overwrite.
    EXPECT_TRUE(Holds(equipment / "Kit.txt", Code(OneItem(4))));
    EXPECT_EQ(AccountCliTemplateSaveEquip(0, u"Kit", {}, &error), 1u);
    EXPECT_TRUE(Holds(equipment / "Kit.txt", Code(AccountTemplateDataEquip{})));
}

TEST_F(AccountCliTemplateTest, RenamingOntoAFileFailsAndKeepsTheTemplate) {
    AccountTemplateError error;
    // These two saves take ids 1 and 2, which the rest of the test relies on.
    ASSERT_TRUE(AccountCliTemplateSaveEquip(0, u"First", OneItem(1), &error));
    ASSERT_TRUE(AccountCliTemplateSaveEquip(0, u"Second", OneItem(2), &error));
    const fs::path root = Root(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // Drops the broadcasts of the two saves, so the check after the failed rename covers the
    // rename alone.
    TakeSeen();
    EXPECT_EQ(AccountCliTemplateRename(1, u"Second", &error), 0u);
    EXPECT_EQ(error, TEMPLATE_ERROR_FILE);
    EXPECT_TRUE(Holds(root / "First.txt", Code(OneItem(1))));
    EXPECT_TRUE(Holds(root / "Second.txt", Code(OneItem(2))));
    EXPECT_TRUE(TakeSeen().empty());

    // A rename gives the template a new id: 3 is added while 1 and 2 are still taken, then 1 is
    // removed. Whoever holds the old id must follow the broadcasts, which come in that order.
    EXPECT_EQ(AccountCliTemplateRename(1, u"Third", &error), 1u);
    EXPECT_EQ(error, TEMPLATE_ERROR_NONE);
    // Checked without waiting: the old file is gone when the rename returns, while the new one is
    // polled for.
    EXPECT_FALSE(fs::exists(root / "First.txt"));
    EXPECT_TRUE(Holds(root / "Third.txt", Code(OneItem(1))));
    EXPECT_EQ(TakeSeen(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{ACCOUNT_UI_MSG_TEMPLATE_ADDED, 3},
                                                          {ACCOUNT_UI_MSG_TEMPLATE_REMOVED, 1}}));
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_EQUIP, u""),
              (std::vector<std::u16string>{u"Second", u"Third"}));
}

// A template found by the scan has no data until it is read; renaming it carries its code over,
// not the empty cache (which no reader would take).
TEST_F(AccountCliTemplateTest, RenamingAnUnreadTemplateKeepsItsCode) {
    const fs::path root = Root(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // Written straight to disk and not through a save, so the client learns of the template from
    // the scan and has no data cached for it.
    WriteFile(root / "Found.txt", Code(OneItem(9)));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    AccountTemplateError error;
    ASSERT_EQ(AccountCliTemplateRename(1, u"Moved", &error), 1u);
    EXPECT_TRUE(Holds(root / "Moved.txt", Code(OneItem(9))));
}

TEST_F(AccountCliTemplateTest, LoadScansOnceAndReloadingReusesFreedIdsLatestFirst) {
    const fs::path root = Root(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Not a valid code on purpose: the scan lists files without judging their content.
    const std::string code = "ignored until read";
    WriteFile(root / "Alpha.txt", code);
    WriteFile(root / "Set/Beta.txt", code);
    WriteFile(root / "Set/Inner/Gamma.txt", code);
    // Must not show up as a template, since its extension is not .txt. The empty folder below must
    // still show up as a folder.
    WriteFile(root / "notes.md", code);
    fs::create_directories(root / "Empty");
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    // A scan announces itself with one LOADED carrying the type, not with one ADDED for each
    // template.
    EXPECT_EQ(TakeSeen(), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {ACCOUNT_UI_MSG_TEMPLATES_LOADED, ACCOUNT_TEMPLATE_TYPE_SKILL}}));
    WriteFile(root / "Late.txt", code);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);   // loaded already: no second scan
    EXPECT_TRUE(TakeSeen().empty());

    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u""), (std::vector<std::u16string>{u"Alpha"}));
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Set"), (std::vector<std::u16string>{u"Beta"}));
    EXPECT_TRUE(Names(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"").empty());
    std::vector<std::u16string> dirs;
    // Follows the same protocol as the template walk: 0 starts it and false ends it. It gives
    // direct subfolders, so Set\Inner is not among them.
    for (uint32_t id = 0; AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
        dirs.push_back(AccountCliTemplateDirGetPath(id));
    // Directory iteration has no specified order, so the names are sorted before comparing.
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::u16string>{u"Empty", u"Set"}));

    // Ids by name before and after: the three freed ids come back, the latest freed first.
    std::map<std::u16string, uint32_t> before;
    for (uint32_t id = 1; id <= 3; ++id)
        before[AccountCliTemplateGetName(id)] = id;
    // Frees the ids in the order 1, 2, 3, which makes 3 the latest freed and the first to be
    // reused.
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(TakeSeen(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{ACCOUNT_UI_MSG_TEMPLATE_REMOVED, 1},
                                                          {ACCOUNT_UI_MSG_TEMPLATE_REMOVED, 2},
                                                          {ACCOUNT_UI_MSG_TEMPLATE_REMOVED, 3}}));
    // The coming load scans again and would find this file as a fourth template.
    fs::remove(root / "Late.txt");
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id);)
        ids.push_back(id);
    for (uint32_t id = 0; AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Set", &id);)
        ids.push_back(id);
    for (uint32_t id = 0; AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Set\\Inner", &id);)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    // The first template the new scan adds takes id 3, the last one freed.
    std::map<std::u16string, uint32_t> after;
    for (uint32_t id = 1; id <= 3; ++id)
        after[AccountCliTemplateGetName(id)] = id;
    EXPECT_EQ(after.size(), 3u);
    // The scan meets the files in the same order: the first of them took id 1, now id 3.
    std::u16string first;
    for (const auto& [name, id] : before)
        if (id == 1)
            first = name;
    // With three files the ids are handed out again as 3, 2, 1, so the file that had id 1 now has
    // 3. A name missing from the map would read as 0 and fail.
    EXPECT_EQ(after[first], 3u);
}

TEST_F(AccountCliTemplateTest, ReadingChecksTheFileAndItsCode) {
    const fs::path root = Root(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    const std::string valid = Code(OneItem(5));
    WriteFile(root / "Good.txt", valid);
    WriteFile(root / "Bad.txt", "not a code");
    // A valid code and more: read whole it would still decode (the extra bits are never
    // needed), but no code is that long.
    WriteFile(root / "Long.txt", valid + std::string(4096, 'A'));
    WriteFile(root / "Empty.txt", Code(AccountTemplateDataEquip{}));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // The scan order is unspecified, so ids are looked up by name instead of being assumed.
    std::map<std::u16string, uint32_t> ids;
    for (uint32_t id = 0; AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", &id);)
        ids[AccountCliTemplateGetName(id)] = id;
    // An assertion, because operator[] on a missing name would quietly insert id 0 and send the
    // later calls to the wrong template.
    ASSERT_EQ(ids.size(), 4u);

    AccountTemplateDataEquip data;
    AccountTemplateError error;
    EXPECT_EQ(AccountCliTemplateGetEquip(ids[u"Good"], &data, &error), 1u);
    EXPECT_EQ(error, TEMPLATE_ERROR_NONE);
    EXPECT_EQ(data.items[0].pvpItemIndex, 5u);
    fs::remove(root / "Good.txt");   // cached: no second read
    EXPECT_EQ(AccountCliTemplateGetEquip(ids[u"Good"], &data, &error), 1u);

    struct Case {
        const char16_t* name;
        AccountTemplateError error;
    };
    for (const Case& c : {Case{u"Bad", TEMPLATE_ERROR_CODE}, Case{u"Long", TEMPLATE_ERROR_CODE}}) {
        SCOPED_TRACE(testing::Message() << c.error);
        // A non-zero count left in the output shows that a failed read clears it rather than
        // leaving old data behind.
        data.itemCount = 9;
        EXPECT_EQ(AccountCliTemplateGetEquip(ids[c.name], &data, &error), 0u);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(data.itemCount, 0u);
    }

    // An empty equipment template caches nothing: each read goes to its file.
    EXPECT_EQ(AccountCliTemplateGetEquip(ids[u"Empty"], &data, &error), 1u);
    fs::remove(root / "Empty.txt");
    EXPECT_EQ(AccountCliTemplateGetEquip(ids[u"Empty"], &data, &error), 0u);
    EXPECT_EQ(error, TEMPLATE_ERROR_FILE);

    // Deleting: its file must go, or the template stays.
    EXPECT_EQ(AccountCliTemplateDelete(ids[u"Empty"], &error), 0u);
    EXPECT_EQ(error, TEMPLATE_ERROR_FILE);
    TakeSeen();
    // "Bad" never decoded, yet it can be deleted: deletion depends on the file, not on its code.
    EXPECT_EQ(AccountCliTemplateDelete(ids[u"Bad"], &error), 1u);
    EXPECT_FALSE(fs::exists(root / "Bad.txt"));
    EXPECT_EQ(TakeSeen(), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {ACCOUNT_UI_MSG_TEMPLATE_REMOVED, ids[u"Bad"]}}));
}

TEST_F(AccountCliTemplateTest, SkillTemplatesReadTheirOwnType) {
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    AccountTemplateError error;
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"Bare", skill, &error), 1u);
    AccountTemplateDataSkill back;
    // A primary profession with all else zero is a valid skill code and survives the round trip.
    EXPECT_EQ(AccountCliTemplateGetSkill(1, &back, &error), 1u);
    EXPECT_EQ(back.profPrimary, 1u);
    EXPECT_EQ(AccountCliTemplateGetType(1), ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AccountCliTemplateGetStore(1), ACCOUNT_TEMPLATE_STORE_LOCAL);
    AccountTemplateDataEquip equip;
    // Asking for the wrong type is a caller's error that stops the process, not one reported
    // through the error pointer. EXPECT_DEATH runs the call in a child process and matches the
    // text against its error output.
    EXPECT_DEATH((void)AccountCliTemplateGetEquip(1, &equip, &error),
                 "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
    // Id 7 was never handed out in this test, so validating it fails.
    EXPECT_DEATH((void)AccountCliTemplateGetName(7), "m_templateIdManager.Validate");
}

}   // namespace
