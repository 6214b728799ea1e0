// The chat log: the ring of the last 512 kept lines, channel preferences, whisper reception with
// its queue, ignore rule and new-whisperer sound, the chat notices, and the dump files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sound/tests/SndMuted.h"
#include "base/rtl/FileId.h"
#include "base/services/Profile.h"
#include "base/testing/TestFiles.h"
#include "engine/event/EventTest.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "qv/chat/tests/CtTestSupport.h"
#include "qv/net/cli/GcTransResult.h"

namespace {

// String file 0 of language 0 in memory: string 2 is a line break and string 8 shows its text
// parameter, which is all a dump needs to decode.
std::vector<uint8_t> s_stringFile;

// The text unit is given a download function, but the string file is already in memory, so a
// request has nothing to do.
void StringFileDownload(uint32_t) {}

// Each record is a 6-byte header followed by two bytes per character, and the header starts with
// the size of the whole record, low byte first. "%str1%" has 6 characters and gives 18 bytes, the
// line break gives 8 and an empty string 6. Empty strings still need their record, because a
// string is found by its place in the file.
void BuildStringFile() {
    s_stringFile.clear();
    for (uint32_t index = 0; index < TEXT_STRINGS_PER_FILE; ++index) {
        std::u16string text = index == 2 ? u"\n" : index == 8 ? u"%str1%" : u"";
        uint32_t bytes = 6 + 2 * uint32_t(text.size());
        const uint8_t header[6] = {uint8_t(bytes), uint8_t(bytes >> 8), 0, 0, 16, 0};
        s_stringFile.insert(s_stringFile.end(), header, header + 6);
        for (char16_t ch : text) {
            s_stringFile.push_back(uint8_t(ch));
            s_stringFile.push_back(uint8_t(ch >> 8));
        }
    }
}

// Tests feed the log as the authentication client would: Post builds an event and hands it to
// CtChatOnAuthEvent, and the sounds and texts that result are recorded by stubs as call lines.
// TakeShown picks those lines out in order, so one comparison checks the content, the channel and
// the sequence.
class ChatLogTest : public ChatTest {
protected:
    CTestDefaultArchive m_archive;   // without the whisper's sound file
    CSndMuted m_sound;
    // Event 35 as the authentication client posts it: the header, then the code's record.
    static void Post(uint32_t code, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> payload(sizeof(EventAppHeader) + data.size());
        EventAppHeader app = {code, 0, uint32_t(data.size())};
        memcpy(payload.data(), &app, sizeof app);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!data.empty())
            memcpy(payload.data() + sizeof app, data.data(), data.size());
        EvtHandlerHdr hdr = {};
        hdr.id = EVENT_APP;
        hdr.bytes = uint32_t(payload.size());
        CtChatOnAuthEvent(&hdr, payload.data());
    }
    static void PutWord(std::vector<uint8_t>* data, uint32_t word) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
        data->insert(data->end(), bytes, bytes + 4);
    }
    static void PutText(std::vector<uint8_t>* data, const std::u16string& text, size_t chars) {
        // The copy is resized to the exact field width: a shorter text is padded with zeros, a
        // longer one is cut and then has no terminator. "Bob" in 4 characters gives 8 bytes with
        // one terminator.
        std::u16string field = text;
        field.resize(chars, 0);
        const auto* bytes = reinterpret_cast<const uint8_t*>(field.data());
        data->insert(data->end(), bytes, bytes + 2 * chars);
    }
    // A whisper record is one word, the sender's name in a field of fixed width, and then the
    // text, whose length varies and which carries its own terminator.
    static void Whisper(const std::u16string& name, const std::u16string& text) {
        std::vector<uint8_t> data;
        PutWord(&data, 0);
        PutText(&data, name, CT_NAME_CHARS);
        PutText(&data, text, text.size() + 1);
        Post(u'-', data);
    }
    static std::string Sound() {
        char16_t path[3];
        // File 152357 is 0x25325, the number that the log line about the missing sound shows.
        BuildArchiveFilePath(152357, path);
        return "SndCachePlay(" + StubText(path) + ", 0x80000040)";
    }
    // The sounds and texts the last steps produced.
    static std::vector<std::string> TakeShown() {
        // Taking the calls removes them from the stubs' record, so each use sees only what
        // happened since the last one. Calls of other kinds are dropped here; rfind from position
        // 0 tests for a prefix.
        std::vector<std::string> kept;
        for (std::string& call : StubTakeCalls()) {
            if (call.rfind("SndCachePlay", 0) == 0 || call.rfind("CommCliDisplayText", 0) == 0)
                kept.push_back(std::move(call));
        }
        return kept;
    }
    static std::vector<uint32_t> DumpNumbers() {
        std::vector<uint32_t> numbers;
        for (const auto& entry : std::filesystem::directory_iterator(UserDataPosix("ChatDumps")))
            numbers.push_back(uint32_t(std::stoul(entry.path().filename().string().substr(2, 3))));
        return numbers;
    }
};

// Each char is widened by itself, which is right for ASCII text only.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

TEST_F(ChatLogTest, KeepsTheLast512LinesButNeverFriendNotices) {
    uint32_t index = 0;
    uint32_t type = 0;
    uint64_t time = 1;
    // Without a started log the line is dropped, and reading finds nothing.
    CtChatLogAdd(u"before the log", 1);
    EXPECT_EQ(CtChatLogNext(&index, &type, &time), nullptr);

    CtChatLogStart();
    CtChatLogAdd(u"friend", COMM_TYPE_FRIEND_NOTICE);
    // This adds 513 lines, 0 to 512, one more than the ring holds. The clock moves only before the
    // last, so the first and last kept lines have different times.
    for (uint32_t line = 0; line <= 512; ++line) {
        if (line == 512)
            TimeAdvanceMs(2000);
        CtChatLogAdd(Wide("line " + std::to_string(line)).c_str(), line % 7);
    }
    std::vector<std::u16string> kept;
    std::vector<uint32_t> types;
    std::vector<uint64_t> times;
    index = 0;
    // CtChatLogNext moves index forward as it returns lines from oldest to newest. At the end it
    // returns null and also overwrites type and time, which is why both are checked after the
    // loop.
    while (const char16_t* text = CtChatLogNext(&index, &type, &time)) {
        kept.push_back(text);
        types.push_back(type);
        times.push_back(time);
    }
    ASSERT_EQ(kept.size(), CT_CHAT_LOG_LINES);
    EXPECT_EQ(kept.front(), u"line 1");   // the 513th line took the oldest's place
    EXPECT_EQ(kept.back(), u"line 512");
    EXPECT_EQ(types.front(), 1u);
    EXPECT_EQ(types.back(), 512u % 7);
    EXPECT_EQ(times.front(), TIME_REALTIME_2001);
    // Log times count steps of 100 nanoseconds, 10000 to the millisecond, so the 2000 ms advance
    // adds 20,000,000.
    EXPECT_EQ(times.back(), TIME_REALTIME_2001 + 2000 * 10000ull);
    EXPECT_EQ(type, COMM_TYPES);   // the end
    EXPECT_EQ(time, 0u);

    CtChatLogReset();
    index = 0;
    EXPECT_EQ(CtChatLogNext(&index, &type, &time), nullptr);
}

TEST_F(ChatLogTest, ChannelsMapToTheirHidingPreferences) {
    // PREF_FLAGS lies one past the usable flags and stands for a channel that no preference can
    // hide.
    constexpr uint32_t NONE = PREF_FLAGS;
    const uint32_t prefs[COMM_TYPES] = {4,    9, NONE, 8, NONE, NONE, 6,   NONE,
                                        NONE, 7, NONE, 9, 10,   NONE, NONE};
    for (uint32_t commType = 0; commType < COMM_TYPES; ++commType) {
        EXPECT_EQ(CtChatChannelGetPref(commType), prefs[commType]) << commType;
        EXPECT_EQ(CtChatChannelIsHidden(commType), 0u) << commType;
    }
    // Channels 1 and 11 share flag 9, so one setting hides both, while channel 2 has no flag and
    // stays visible.
    PrefSetFlag(9, 1);
    EXPECT_EQ(CtChatChannelIsHidden(1), 1u);
    EXPECT_EQ(CtChatChannelIsHidden(11), 1u);
    EXPECT_EQ(CtChatChannelIsHidden(2), 0u);
}

TEST_F(ChatLogTest, WhispersWaitWhilePausedAndSoundOncePerSenderInThreeMinutes) {
    CtChatLogStart();
    Whisper(u"Ann", u"first");
    Whisper(u"Bob", u"second");
    EXPECT_TRUE(TakeShown().empty());   // queued until the game screens are up

    // Resuming empties the queue in the order of arrival. The sound is decided for each whisper at
    // this point and comes before its text.
    CtChatLogResume();
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Sound(),
                               Shown(14, TextEncodeParams(1645, 7, u"Ann", 8, u"first", 0)),
                               Sound(),
                               Shown(14, TextEncodeParams(1645, 7, u"Bob", 8, u"second", 0)),
                           }));
    // One millisecond short of three minutes: Ann stays silent, but this whisper restarts her
    // interval.
    TimeAdvanceMs(179999);
    Whisper(u"Ann", u"again");
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Shown(14, TextEncodeParams(1645, 7, u"Ann", 8, u"again", 0)),
                           }));
    // The clock is now 359998 ms past the first whispers. Bob was last heard at 0 and sounds
    // again; Ann was last heard at 179999, again 179999 ms ago, and does not.
    TimeAdvanceMs(179999);   // Bob has been silent for more than three minutes, Ann has not
    Whisper(u"Bob", u"back");
    Whisper(u"Ann", u"still");
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Sound(),
                               Shown(14, TextEncodeParams(1645, 7, u"Bob", 8, u"back", 0)),
                               Shown(14, TextEncodeParams(1645, 7, u"Ann", 8, u"still", 0)),
                           }));
    // After a pause whispers are queued again, so neither a sound nor a text appears.
    CtChatLogPause();
    Whisper(u"Cid", u"later");
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(ChatLogTest, FilteredOrIgnoredWhispersAreDroppedSilently) {
    // The phrase file has to exist before the first text is filtered. A missing file is looked for
    // again only after a second, and the clock stands still in this test.
    std::filesystem::create_directories(UserDataPosix());
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"ChatFilter", u"Troll", u"Suppress", 0);
    ProfileSetString(profile, u"ChatFilter", u"heck", u"Censor", 0);
    ASSERT_EQ(ProfileSave(profile, UserData(u"ChatFilter.ini").c_str()), 1);
    HandleRelease(profile);

    CtChatLogStart();
    CtChatLogResume();
    // A phrase without the Word option matches anywhere in a text, so "Troll" also hits the start
    // of "Trolland".
    Whisper(u"Trolland", u"hello");   // the sender name is suppressed
    Whisper(u"Ann", u"troll here");   // the text is suppressed
    EXPECT_TRUE(TakeShown().empty());
    // "heck" matches the name as well, but for a name only suppression counts. Replacing its
    // letters would show a sender who does not exist, so just the message text becomes "oh ----".
    Whisper(u"Heckler", u"oh heck");   // a censored name keeps its letters
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Sound(),
                               Shown(14, TextEncodeParams(1645, 7, u"Heckler", 8, u"oh ----", 0)),
                           }));

    // The stranger is in no party and on no friend list, so the preference drops a whisper that
    // the filter would let through.
    PrefSetFlag(85, 1);   // whispers from neither party members nor friends are ignored
    Whisper(u"Stranger", u"hi");
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(ChatLogTest, NoticesShowTheirTextsInTheirChannels) {
    CtChatLogStart();
    // A result record holds its code, a number and two text fields of 512 characters.
    std::vector<uint8_t> result;
    PutWord(&result, 118);
    PutWord(&result, 5);
    PutText(&result, u"Ann", 512);
    PutText(&result, u"second", 512);
    Post(u'.', result);
    // Result 118 gives two notices: one with the name alone, then the general one with the number,
    // the name and the second text.
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Shown(10, TextEncodeParams(1917, 7, u"Ann", 0)),
                               Shown(10, TextEncodeParams(1646, 1, 5, 7, u"Ann", 8, u"second", 0)),
                           }));
    result.clear();
    PutWord(&result, 24);   // a code without a text
    PutWord(&result, 0);
    // One field of 1024 characters fills the same space as the two of 512, so the record is
    // complete and only its code keeps it from being shown.
    PutText(&result, u"", 1024);
    Post(u'.', result);
    // Event '/' carries a single word; 0 shows nothing, and 1 in the next post gives the notice in
    // channel 13.
    Post(u'/', {0, 0, 0, 0});
    EXPECT_TRUE(TakeShown().empty());

    Post(u'/', {1, 0, 0, 0});
    // This event gives two notices, 1892 with the number 30 and then 1926. Event '1' adds only
    // 1890 with the name.
    Post(u'2', {30, 0, 0, 0});
    std::vector<uint8_t> code;
    PutWord(&code, 0);
    PutText(&code, u"Bob", 4);
    Post(u'1', code);
    Post(u'2', {});   // too short to hold its number
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Shown(13, TextEncode(1925)),
                               Shown(10, TextEncodeParams(1892, 1, 30, 0)),
                               Shown(10, TextEncode(1926)),
                               Shown(10, TextEncodeParams(1890, 7, u"Bob", 0)),
                           }));
}

// Every name and text of the events becomes a literal parameter: characters below 10 are dropped
// on receipt, with a log line, so that the encoder never meets them.
TEST_F(ChatLogTest, ControlCharactersInServerTextsAreDroppedOnReceipt) {
    CtChatLogStart();
    CtChatLogResume();
    LogQueueReader* log = LogQueueCreate(0);
    // The literal is split because a hex escape takes every hex digit that follows: "\x01B" and
    // "\x05b" would each be read as one character. The result is six characters, three of them to
    // be dropped, which leaves "Bob".
    const std::u16string dirty(
        u"\x01"
        u"B\x09o\x05"
        u"b",
        6);
    // Name and text are both dirty, so this one whisper writes two log lines.
    Whisper(dirty, dirty);
    std::vector<uint8_t> result;
    PutWord(&result, 118);
    PutWord(&result, 5);
    PutText(&result, dirty, 512);
    PutText(&result, dirty, 512);
    Post(u'.', result);
    std::vector<uint8_t> code;
    PutWord(&code, 0);
    PutText(&code, dirty, dirty.size() + 1);
    Post(u'1', code);
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Sound(),
                               Shown(14, TextEncodeParams(1645, 7, u"Bob", 8, u"Bob", 0)),
                               Shown(10, TextEncodeParams(1917, 7, u"Bob", 0)),
                               Shown(10, TextEncodeParams(1646, 1, 5, 7, u"Bob", 8, u"Bob", 0)),
                               Shown(10, TextEncodeParams(1890, 7, u"Bob", 0)),
                           }));

    // A stored account message is read back when its notice arrives.
    GcMessageRecord record = {};
    // The record was zeroed above, so the six copied characters are followed by a terminator.
    memcpy(record.name1, dirty.data(), dirty.size() * 2);
    record.id[0] = 9;
    GcAuthGetAccount().messages.push_back(record);
    // The event carries only the id. The handler looks up the stored message by it and takes the
    // name from there, so this name needs cleaning as well.
    Post(u'0', std::vector<uint8_t>(record.id, record.id + GC_ID_BYTES));
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Shown(10, TextEncodeParams(1891, 7, u"Bob", 0)),
                           }));
    const std::vector<std::u16string> lines = TestLogTake(log);
    LogQueueDestroy(log);
    std::vector<std::u16string> operations;
    // Each line is cut at its first colon to leave the operation. A line without a colon stays
    // whole, since substr then takes everything.
    for (const std::u16string& line : lines)
        operations.push_back(line.substr(0, line.find(u':')));
    // Both fields of the whisper are cleaned before its sound is tried, so the line about the
    // missing sound comes third.
    EXPECT_EQ(operations,
              (std::vector<std::u16string>{
                  u"CtChatOnWhisper", u"CtChatOnWhisper", u"Sound '0x025325' not found",
                  u"CtChatOnResult", u"CtChatOnResult", u"CtChatOnCode", u"CtChatOnAccount"}));
}

// A second start must not register the handlers again, or every event would be handled twice; a
// reset has to remove all of them.
TEST_F(ChatLogTest, HandlersAreRegisteredWhileTheLogLives) {
    CtChatLogStart();
    CtChatLogStart();   // a second start keeps the one log
    EXPECT_EQ(EventTestCountHandlers(m_event, EVENT_APP), 2u);
    CtChatLogReset();
    EXPECT_EQ(EventTestCountHandlers(m_event, EVENT_APP), 0u);
}

TEST_F(ChatLogTest, DumpNumbersTakeTheNextOrTheLowestFree) {
    struct Case {
        const char* name;
        std::vector<uint32_t> present;
        uint32_t want;   // 0: none free
    };
    std::vector<uint32_t> allBut500;
    for (uint32_t number = 1; number < 1000; ++number) {
        if (number != 500)
            allBut500.push_back(number);
    }
    std::vector<uint32_t> all = allBut500;
    all.push_back(500);
    // The next number is the highest one plus 1, so {1, 2, 7} gives 8 and the gap at 3 is left
    // alone. Only when 999 is taken does the search go back to the lowest free number, as with
    // {998, 999}, which gives 1.
    const Case cases[] = {
        {"empty", {}, 1},
        {"gap", {1, 2, 7}, 8},
        {"only 998", {998}, 999},
        {"998 and 999", {998, 999}, 1},
        {"all but 500", allBut500, 500},
        {"all", all, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, because files left from the previous one would
        // change the highest number.
        std::filesystem::remove_all(UserDataPosix("ChatDumps"));
        std::filesystem::create_directories(UserDataPosix("ChatDumps"));
        for (uint32_t number : c.present) {
            char name[16];
            snprintf(name, sizeof name, "qv%03u.txt", number);
            std::ofstream(UserDataPosix("ChatDumps") / name) << "x";
        }
        // Names the pattern lets through but that carry no number below 1000 count for nothing.
        std::ofstream(UserDataPosix("ChatDumps") / "qvabc.txt") << "x";
        char16_t path[CT_PATH_CHARS];
        uint32_t result = CtChatDumpGetPath(path, CT_PATH_CHARS);
        if (!c.want) {
            // When no number is free the path holds the folder alone, which the caller can name in
            // its notice.
            EXPECT_EQ(result, uint32_t(CT_DUMP_PATH_FULL));
            EXPECT_EQ(std::u16string(path), UserData(u"ChatDumps"));
            continue;
        }
        ASSERT_EQ(result, uint32_t(CT_DUMP_PATH_OK));
        char16_t want[16];
        StrPrintf(want, 16, u"\\qv%03u.txt", c.want);
        EXPECT_EQ(std::u16string(path), UserData(u"ChatDumps") + want);
    }
}

TEST_F(ChatLogTest, DumpIsLittleEndianUtf16WithCrLfAndAClosingNul) {
    // The escape takes all four digits and gives the single character U+00E9, which checks that
    // the high byte is written too.
    CtChatDumpWrite(u"a\nb\x00e9\n");
    std::u16string path = UserData(u"ChatDumps") + u"\\qv001.txt";
    ASSERT_TRUE(ExeFileTestClosed(path));
    // Each line break becomes CR LF, so the six characters of the text grow to eight with the
    // closing NUL, 16 bytes in all.
    std::vector<uint8_t> want = {'a', 0, '\r', 0, '\n', 0, 'b', 0, 0xe9, 0, '\r', 0, '\n', 0, 0, 0};
    std::ifstream file(UserDataPosix("ChatDumps") / "qv001.txt", std::ios::binary);
    // The empty braces make a default iterator, which marks the end of the stream.
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(got, want);
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Shown(10, TextEncodeParams(37650, 7, path.c_str(), 0)),
                           }));

    // A second dump takes the next number and leaves the first file as it is.
    CtChatDumpWrite(u"second");
    EXPECT_EQ(DumpNumbers().size(), 2u);
}

TEST_F(ChatLogTest, DumpDecodesTheShownChannelsIntoOneFile) {
    BuildStringFile();
    // The text unit may still hold strings from earlier use, so it is reset before the in-memory
    // file is installed, and again at the end so that later tests do not find these strings.
    TextTestResetContext();
    TestFilesInstall();
    TextSetDownloadFunc(StringFileDownload, TEXT_STRINGS_PER_FILE);
    char16_t stringFile[3];
    BuildArchiveFilePath(0x7000, stringFile);
    TestFilesAdd(stringFile, s_stringFile);
    const char16_t* files[] = {stringFile};
    TextSetLanguageFiles(0, 1, files);

    CtChatLogStart();
    CtChatLogDump();   // nothing kept, nothing written
    EXPECT_FALSE(std::filesystem::exists(UserDataPosix("ChatDumps")));
    // The log keeps coded texts, not readable ones. The dump has to decode them, which is why this
    // test needs a string file.
    CtChatLogAdd(TextEncodeParams(8, 7, u"one", 0), 0);
    CtChatLogAdd(TextEncodeParams(8, 7, u"hidden", 0), 11);
    CtChatLogAdd(TextEncodeParams(8, 7, u"two", 0), 14);
    // The flag is set after the lines were added: all three are in the log, and the dump leaves
    // out the one of type 11 when it writes.
    PrefSetFlag(9, 1);   // hides channels 1 and 11
    CtChatLogDump();

    std::u16string path = UserData(u"ChatDumps") + u"\\qv001.txt";
    ASSERT_TRUE(ExeFileTestClosed(path));
    std::ifstream file(UserDataPosix("ChatDumps") / "qv001.txt", std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(file)), {});
    std::vector<uint8_t> want;
    // Every dumped line is followed by two line breaks. The NUL is added separately because a
    // string made from a literal stops before its terminator.
    for (char ch : std::string("one\r\n\r\ntwo\r\n\r\n") + '\0') {
        want.push_back(uint8_t(ch));
        want.push_back(0);
    }
    EXPECT_EQ(got, want);

    TestFilesRemove();
    TextTestResetContext();
}

TEST_F(ChatLogTest, FullDumpFolderIsReportedAndMissingFolderIsSilent) {
    std::filesystem::create_directories(UserDataPosix("ChatDumps"));
    // All numbers from 1 to 999 are taken, so the dump writes no file and its notice names the
    // folder.
    for (uint32_t number = 1; number < 1000; ++number) {
        char name[16];
        snprintf(name, sizeof name, "qv%03u.txt", number);
        std::ofstream(UserDataPosix("ChatDumps") / name) << "x";
    }
    CtChatDumpWrite(u"text");
    std::u16string folder = UserData(u"ChatDumps");
    EXPECT_EQ(TakeShown(), (std::vector<std::string>{
                               Shown(10, TextEncodeParams(37651, 7, folder.c_str(), 0)),
                           }));

    std::filesystem::remove_all(UserDataPosix("ChatDumps"));
    // A plain file under the folder's name keeps the folder from being created. Unlike a full
    // folder, this gives no notice.
    std::ofstream(UserDataPosix("ChatDumps")) << "a file where the folder belongs";
    CtChatDumpWrite(u"text");
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(ChatLogTest, WithoutAUserDataFolderNothingIsWrittenBesideTheWorkingFolder) {
    // A home that is not a full path gives no documents folder, so no user data folder.
    setenv("HOME", "relative", 1);
    ASSERT_EQ(UserData(), u"");
    std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::path here = std::filesystem::path(m_scratch.Folder()) / "working";
    std::filesystem::create_directories(here);
    // The working folder is moved to an empty one, so that a path built from an empty user data
    // folder would leave its file where the last check finds it.
    std::filesystem::current_path(here);
    char16_t path[CT_PATH_CHARS];
    uint32_t result = CtChatDumpGetPath(path, CT_PATH_CHARS);
    CtChatDumpWrite(u"text");
    // The old working folder is put back before the results are checked, as it belongs to the
    // whole process and later tests depend on it.
    std::filesystem::current_path(working);
    EXPECT_EQ(result, uint32_t(CT_DUMP_PATH_NO_FOLDER));
    EXPECT_TRUE(TakeShown().empty());
    EXPECT_TRUE(std::filesystem::is_empty(here));
}

TEST_F(ChatLogTest, PlainNamesStopBeforeTheFirstBracketedWord) {
    struct Case {
        const char16_t* source;
        uint32_t chars;
        const char16_t* want;
    };
    // The name ends before the first word that starts with '(' or '[', and the spaces before that
    // word go too, while a bracket inside a word, as in "Ann(x)", is kept. The size includes the
    // terminator, so 5 leaves "Anna".
    const Case cases[] = {
        {u"Ann Lee (Guest)", 20, u"Ann Lee"}, {u"Ann  Lee [x] y", 20, u"Ann  Lee"},
        {u"Ann(x)", 20, u"Ann(x)"},           {u"(x) Ann", 20, u""},
        {u"Annabelle Lee", 5, u"Anna"},       {u"", 1, u""},
    };
    for (const Case& c : cases) {
        // The '#' shows whether the destination was written at all; without it, the cases that
        // expect an empty name would pass on an untouched buffer.
        char16_t dest[20] = {u'#'};
        CtCopyPlainName(dest, c.source, c.chars);
        EXPECT_EQ(std::u16string(dest), c.want) << StubText(c.source);
    }
}

}   // namespace

// The game screens may come up before a login started the log: nothing waits, nothing ends.
TEST(ChatLogWithoutLog, ResumeAndPauseDoNothing) {
    CtChatLogPause();
    CtChatLogResume();
    uint32_t index = 0, type = 0;
    uint64_t time = 0;
    EXPECT_EQ(CtChatLogNext(&index, &type, &time), nullptr);
}
