// The project's own texts, by string id: English for every language, and a few texts of other
// languages over it. Templates name their parameters "%num1%" to "%num6%" and "%str1%" to
// "%str3%", and carry the fix-up markers of their language. Add a row to add a text.
#include <cstring>
#include <mutex>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "tools/strings/StringGen.h"

namespace {

// One text in one language. The same id may stand in several rows: a row of another language
// replaces the English text for that language, and of two rows with the same language and id the
// later one counts, because StringGenLanguageTexts assigns them in table order.
struct CSourceRow {
    // A language's number, compared as it stands with the one asked for. Besides English the table
    // has rows for 1, 2, 3 and 8; another number is no error and gives the English texts.
    uint32_t language;
    // Either a named id of StringGen.h or a plain number. It also decides the file the text
    // belongs to: 50000 falls into file 48, which starts at 49152, as its entry 848.
    uint32_t id;
    // The bytes of the literal are decoded as UTF-8, so this file and the compiler's narrow
    // character set both have to be UTF-8, or the Korean, Chinese, Japanese and Russian names come
    // out wrong. Null is not allowed, as the length is measured with strlen; an empty text is.
    const char* text;   // UTF-8
};

// The base language: StringGenLanguageTexts goes through its rows first, and those of the language
// asked for then replace them.
constexpr uint32_t ENGLISH = 0;

// Rows may stand in any order as long as no language and id repeat: each pass reads the whole
// table, which is why English rows can follow the French and German ones. Among repeats the last
// counts, so 173, given as "Log in" and further down as "OK", comes out as "OK". Before adding an
// id, search the table for it. Markers such as [s], [an] and [f] and the %num1% parameters pass
// through unchanged; {she} and {notshe} are the two that are replaced here.
const CSourceRow s_source[] = {
    {ENGLISH, STRING_ID_INVALID, ""},
    {ENGLISH, STRING_ID_EMPTY, ""},
    {ENGLISH, STRING_ID_LINE_BREAK, "\n"},
    {ENGLISH, STRING_ID_YES, "Yes"},
    {ENGLISH, STRING_ID_NO, "No"},
    {ENGLISH, 5, "Close"},
    {ENGLISH, 6, "Back"},
    {ENGLISH, 7, " "},   // between two texts of one box
    {ENGLISH, 8, "%str1%"},
    {ENGLISH, 9, "Decline"},
    {ENGLISH, STRING_ID_MARKER_FEMININE, "{she}"},
    {ENGLISH, STRING_ID_MARKER_NOT_FEMININE, "{notshe}"},
    {ENGLISH, 12, "Password"},
    {ENGLISH, 13, "Remember e-mail"},
    {ENGLISH, 14, "Create Account"},
    {ENGLISH, 15, "Connecting..."},
    {ENGLISH, 16, "Logging in..."},
    {ENGLISH, 17, "The connection to the server was lost."},
    {ENGLISH, 18, "The e-mail or the password is not correct."},
    {ENGLISH, 19, "Exit"},
    {ENGLISH, 30, "Play"},
    {ENGLISH, 31, "Send"},
    {ENGLISH, 32, "Create Character"},
    {ENGLISH, 33, "Submit"},
    {ENGLISH, 34, "Delete %str1%? This cannot be undone."},
    {ENGLISH, 35, "Character Name"},
    {ENGLISH, 36, "Appearance"},
    {ENGLISH, 37, "Profession"},
    {ENGLISH, 38, "Male"},
    {ENGLISH, 39, "Female"},
    {ENGLISH, 40, "That name is already taken."},
    {ENGLISH, 50, "Options"},
    {ENGLISH, 51, "Graphics"},
    {ENGLISH, 52, "Sound"},
    {ENGLISH, 53, "Controls"},
    {ENGLISH, 54, "Interface"},
    {ENGLISH, 55, "Master Volume"},
    {ENGLISH, 56, "Resolution"},
    {ENGLISH, 57, "Apply"},
    {ENGLISH, 60, "Visit the store"},
    {ENGLISH, 61, "Downloading %num1% file[s]..."},
    {ENGLISH, 70, "Party"},
    {ENGLISH, 71, "Guild"},
    {ENGLISH, 72, "Inventory"},
    {ENGLISH, 73, "Skills"},
    {ENGLISH, 74, "Quest Log"},
    {ENGLISH, 75, "World Map"},
    {ENGLISH, 76, "%str1% joined the party."},
    {ENGLISH, 77, "%str1% left the party."},
    // What a screen that is not built yet says in place of itself.
    {ENGLISH, 91000, "This screen is not available yet."},
    // Error and message boxes: the texts of result codes, durations and addresses.
    {ENGLISH, 1240, "%str1% (Code %str2%)"},
    {ENGLISH, 1241, "%str1% Server: %str2%"},
    {ENGLISH, 1243, "The request timed out."},
    {ENGLISH, 1244, "The server refused the request."},
    {ENGLISH, 1245, "The account is not available."},
    {ENGLISH, 1246, "Continue anyway?"},
    {ENGLISH, 1247, "The service is busy. Try again later."},
    {ENGLISH, 1248, "The request could not be completed."},
    {ENGLISH, 1249, "The request could not be completed."},
    {ENGLISH, 1250, "The request could not be completed."},
    {ENGLISH, 1251, "The request could not be completed."},
    {ENGLISH, 1252, "That e-mail address is already in use."},
    {ENGLISH, 1253, "The authentication server could not be reached."},
    {ENGLISH, 1254, "The request was refused."},
    {ENGLISH, 1255, "The account cannot log in now."},
    {ENGLISH, 1256, "The character could not be found."},
    {ENGLISH, 1257, "The connection to the game server was lost."},
    {ENGLISH, 1258, "The game server could not be reached."},
    {ENGLISH, 1259, "The operation is not available."},
    {ENGLISH, 1260, "Please review your account details."},
    {ENGLISH, 1261, "This account is locked."},
    {ENGLISH, 1262, "A network error occurred."},
    {ENGLISH, 1263, "The server is shutting down."},
    {ENGLISH, 1264, "The authentication server could not be found."},
    {ENGLISH, 1265, "This version of the game is out of date."},
    {ENGLISH, 1266, "The character is already playing."},
    {ENGLISH, 1267, "The map is not available."},
    {ENGLISH, 1268, "The district is full."},
    {ENGLISH, 1269, "That password is not allowed."},
    {ENGLISH, 1270, "%str1% is not valid."},
    {ENGLISH, 1271, "The account is suspended."},
    {ENGLISH, 1272, "An unknown error occurred."},
    {ENGLISH, 1273, "The name %str1% is already taken."},
    {ENGLISH, 1274, "The name %str1% is not allowed."},
    {ENGLISH, 1275, "The name %str1% cannot be used."},
    {ENGLISH, 1277, "%str1% is not a valid e-mail address."},
    {ENGLISH, 1278, "The e-mail address %str1% is already in use."},
    {ENGLISH, 1279, "The server closed the connection."},
    {ENGLISH, 1280, "The e-mail or the password is not correct."},
    {ENGLISH, 1281, "The account has no access to this area."},
    {ENGLISH, 1282, "Too many requests. Try again later."},
    {ENGLISH, 1283, "The server is down for maintenance."},
    {ENGLISH, 1284, "The account has expired."},
    {ENGLISH, 1288, "The account must be verified first."},
    {ENGLISH, 1289, "The map could not be entered."},
    {ENGLISH, 1290, "The map could not be entered: the party is not ready."},
    {ENGLISH, 1291, "The map could not be entered: the district is full."},
    {ENGLISH, 1295, "The region %str1% is not available. %str2%"},
    {ENGLISH, 1296, "The region %str1% (%str2%) is not available. %str3%"},
    {ENGLISH, 1297, "The request could not be completed."},
    {ENGLISH, 1298, "The request could not be completed."},
    {ENGLISH, 1299, "The request could not be completed."},
    {ENGLISH, 1300, "The request could not be completed."},
    {ENGLISH, 1302, "The request could not be completed."},
    {ENGLISH, 1305, "The request could not be completed."},
    {ENGLISH, 1306, "The request could not be completed."},
    {ENGLISH, 1307, "Access is suspended until further notice."},
    {ENGLISH, 1308, "Access is suspended until further notice."},
    {ENGLISH, 1309, "Access is suspended until further notice."},
    {ENGLISH, 1310, "Access is suspended until further notice."},
    {ENGLISH, 1311, "Access is suspended until further notice."},
    {ENGLISH, 1312, "Access is suspended until further notice."},
    {ENGLISH, 1313, "Access is suspended until further notice."},
    {ENGLISH, 1314, "Access is suspended until further notice."},
    {ENGLISH, 1315, "Access is suspended until further notice."},
    {ENGLISH, 1316, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1317, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1318, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1319, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1320, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1321, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1322, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1323, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1324, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1325, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1326, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1327, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1328, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1329, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1330, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1331, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1333, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 1334, "Access is suspended for %num1% minute[s]."},
    {ENGLISH, 38864, "%str1% Servers: %str2%, %str3%"},
    {ENGLISH, 39464, "The purchase could not be completed."},
    {ENGLISH, 40825, "The store is not available."},
    // The loading screen's status line and files left; the download indicator's tooltip.
    {ENGLISH, 680, "Waiting for the server..."},
    {ENGLISH, 681, "Downloading %num1% KB at %num2% KB/s"},
    {ENGLISH, 682, "Downloading %num1%.%num2% MB at %num3% KB/s"},
    {ENGLISH, 683, "Preparing the files..."},
    {ENGLISH, 684, "Loading..."},
    {ENGLISH, 685, "The download failed."},
    {ENGLISH, 686, "Files left: %num1%"},
    {ENGLISH, 47336, "Received %num1% KB"},
    {ENGLISH, 47337, "Received %num1%.%num2% MB"},
    {ENGLISH, 47338, "Server: %str1%"},
    {ENGLISH, 47339, "Latency: %num1% ms, on average %num2% ms"},
    {ENGLISH, 47357, "Frames per second: %num1%"},
    {ENGLISH, 41252, "The store could not be reached."},
    {ENGLISH, STRING_ID_LEVEL, "Level %num1%"},
    {ENGLISH, STRING_ID_GOLD, "%num1% gold piece[s]"},
    {ENGLISH, STRING_ID_PICKED_UP, "You picked up [an] %str1%."},
    {ENGLISH, STRING_ID_SPEAKER,
     "{she}Welcome, traveller. I am the keeper[f:\"keeper's wife\"] here."},
    {ENGLISH, 1025, "apple"},
    {ENGLISH, 1026, "iron sword"},
    {ENGLISH, STRING_ID_FAR, "Far away"},
    // Languages: their names, then their names in themselves.
    {ENGLISH, 2563, "English"},
    {ENGLISH, 2564, "Korean"},
    {ENGLISH, 2565, "French"},
    {ENGLISH, 2566, "German"},
    {ENGLISH, 2567, "Italian"},
    {ENGLISH, 2568, "Spanish"},
    {ENGLISH, 2569, "Traditional Chinese"},
    {ENGLISH, 2570, "Simplified Chinese"},
    {ENGLISH, 2572, "Other"},
    {ENGLISH, 44179, "Polish"},
    {ENGLISH, 57795, "Japanese"},
    {ENGLISH, 58781, "Russian"},
    {ENGLISH, 57796, "English"},
    {ENGLISH, 57797, "한국어"},
    {ENGLISH, 57798, "Français"},
    {ENGLISH, 57799, "Deutsch"},
    {ENGLISH, 57800, "Italiano"},
    {ENGLISH, 57801, "Español"},
    {ENGLISH, 57802, "繁體中文"},
    {ENGLISH, 57803, "简体中文"},
    {ENGLISH, 57804, "日本語"},
    {ENGLISH, 57805, "Polski"},
    {ENGLISH, 57806, "Other"},
    {ENGLISH, 58782, "Русский"},
    // Territories: the international districts, then one region per territory (5 and 6 share).
    {ENGLISH, 2575, "International"},
    {ENGLISH, 2576, "Region 0"},
    {ENGLISH, 2577, "Region 5"},
    {ENGLISH, 2578, "Region 2"},
    {ENGLISH, 2579, "Region 4"},
    {ENGLISH, 2580, "Region 1"},
    {ENGLISH, 2581, "Region 3"},
    {ENGLISH, 24, "Cancel"},
    {ENGLISH, 68604, "This link opens a web page in your browser. Continue?"},
    {ENGLISH, 68605, "Do not ask again"},
    {ENGLISH, 69099, "The page belongs to the community wiki."},
    {ENGLISH, 87737,
     "Your account now has access to a new chapter. Return to character selection?"},
    // The quit dialog and the wait box of a slow request.
    {ENGLISH, 1145, "Do you want to quit the game?"},
    {ENGLISH, 58772, "Character Select"},
    {ENGLISH, 342, "Waiting for the server..."},
    // The reconnect dialog, its countdown and the PvP/PvM choice page.
    {ENGLISH, 25, "Yes"},
    {ENGLISH, 26, "No"},
    {ENGLISH, 27, "Back"},
    {ENGLISH, 28, "Next"},
    {ENGLISH, 379, "Choose the kind of character to create"},
    {ENGLISH, 380, "Role-playing character"},
    {ENGLISH, 382, "PvP character"},
    {ENGLISH, 1130, "%str1%:%str2%"},

    // The login screen and its dialogs.
    {ENGLISH, 171, "Account name"},
    {ENGLISH, 172, "Password"},
    {ENGLISH, 173, "Log in"},
    {ENGLISH, 174, "Create a new account"},
    {ENGLISH, 175, "Remember account name"},
    {ENGLISH, 177, "Forgot your password?"},
    {ENGLISH, 292, "Licence agreement"},
    {ENGLISH, 311, "Change e-mail address"},
    {ENGLISH, 315, "The account's e-mail address changed from %str1% to %str2%."},
    {ENGLISH, 333, "E-mail address problem"},
    {ENGLISH, 338, "A validation message was sent to %str1%."},
    {ENGLISH, 343, "Please log in again."},
    {ENGLISH, 344, "Log in"},
    {ENGLISH, 345, "Cancel"},
    {ENGLISH, 1276, "The account name %str1% is not a valid e-mail address."},
    {ENGLISH, 1345, "Options"},
    {ENGLISH, 47364, "Region"},
    {ENGLISH, 47368, "Region of the tide"},
    {ENGLISH, 47369, "Default region"},
    {ENGLISH, 47759, "Region of the ember"},
    {ENGLISH, 58760, "Grid card"},
    {ENGLISH, 73187, "This game is rated for players of twelve and older."},
    {ENGLISH, 82770, "Test the network connection"},
    {ENGLISH, 89218, "Account"},
    // Character select, its status choices and its delete and rename dialogs.
    {ENGLISH, 444, "Cancel"},
    {ENGLISH, 445, "Rename"},
    {ENGLISH, 446, "%str1% needs a new name before play. Choose one:"},
    {ENGLISH, 447, "Create"},
    {ENGLISH, 448, "Delete"},
    {ENGLISH, 449, "Account"},
    {ENGLISH, 450, "Log Out"},
    {ENGLISH, 451, "Play"},
    {ENGLISH, 469, "Type the name %str1% to delete this character."},
    {ENGLISH, 33901, "By slot"},
    {ENGLISH, 33903, "By name"},
    {ENGLISH, 34767, "By type"},
    {ENGLISH, 36213, "Sort:"},
    {ENGLISH, 41843, "Slots: %num2% of %num1% used"},
    {ENGLISH, 71968, "Away"},
    {ENGLISH, 71969, "Busy"},
    {ENGLISH, 71970, "Offline"},
    {ENGLISH, 71971, "Online"},
    {ENGLISH, 87530, "Renaming %str1% uses one rename credit. Credits left: %num1%."},
    {ENGLISH, 87531, "Type the current name:"},
    {ENGLISH, 87532, "New name:"},
    {ENGLISH, 87533, "Rename"},
    {ENGLISH, 87733, "No rename credit left."},
    {ENGLISH, 87734, "A rename credit is available."},
    {ENGLISH, 87735, "The name does not match."},
    {ENGLISH, 87736, "The name matches."},
    {ENGLISH, 87755, "Spend one rename credit on this name?"},
    // Game frame: its dialogs, the reconnect offers and the refused language.
    {ENGLISH, 23, "OK"},
    {ENGLISH, 1382, "That language cannot be used with this account. The default one is used."},
    {ENGLISH, 47342, "The connection to the game was lost. Return to where you were?"},
    {ENGLISH, 47343, "You are still in a game. Return to it?"},
    {ENGLISH, 47344, "Your character is still in a game. Return to it?"},
    {ENGLISH, 47358, "The game could not be resumed."},

    // The dialogs after a login and the message of the day.
    {ENGLISH, 82, "Licence Agreement"},
    {ENGLISH, 83, "Accept"},
    {ENGLISH, 84, "Decline"},
    {ENGLISH, 172, "Password"},
    {ENGLISH, 173, "OK"},
    {ENGLISH, 310, "Change the e-mail address of %str1%"},
    {ENGLISH, 312, "New e-mail address"},
    {ENGLISH, 313, "New address again"},
    {ENGLISH, 316, "The two addresses differ."},
    {ENGLISH, 317, "The new address is the one the account has."},
    {ENGLISH, 334, "The mail to %str1% could not be delivered."},
    {ENGLISH, 335, "<a=1>Change the e-mail address</a>"},
    {ENGLISH, 336, "<a=1>Send the validation mail again</a>"},
    {ENGLISH, 337, "<a=1>Continue without changes</a>"},
    {ENGLISH, 338, "The validation mail went to %str1%."},
    {ENGLISH, 1276, "%str1% is not an e-mail address."},
    {ENGLISH, 33250, "Announcements"},
    {ENGLISH, 58760, "Enter the values of the marked cells of your grid card, in order."},
    {ENGLISH, 58761, "Values"},
    {ENGLISH, 61655, "Clear"},
    {ENGLISH, 88097, "Choose the game account to play. <a=1>Manage accounts</a>"},
    {ENGLISH, 88922, "Enter the code your authenticator shows."},
    {ENGLISH, 99707, "Enter the code sent to your phone."},
    {ENGLISH, 100276, "Code"},
    {ENGLISH, 100277, "Remember this computer"},
    {ENGLISH, 100278, "Help: <a=1>%str1%</a>"},
    // The realm's map: the role-playing character's last place on character select.
    {ENGLISH, 67288, "Mossbank Crossing"},
    {ENGLISH, 83840, "Fields and a ford below the old lantern road."},
    {ENGLISH, 99835, "Festival of Lanterns"},
    {ENGLISH, 99836, "Lanterns light the towns."},
    {ENGLISH, 99837, "Spring Fair"},
    {ENGLISH, 99838, "The fair has come to town."},
    {ENGLISH, 99839, "A Day of Jests"},
    {ENGLISH, 99840, "Expect the unexpected today."},
    {ENGLISH, 99841, "Spring Hunt"},
    {ENGLISH, 99842, "Painted eggs hide in the fields."},
    {ENGLISH, 99843, "Blossom Weeks"},
    {ENGLISH, 99844, "The orchards are in bloom."},
    {ENGLISH, 99845, "Midsummer"},
    {ENGLISH, 99846, "The longest days are here."},
    {ENGLISH, 99847, "Summer Games"},
    {ENGLISH, 99848, "Contests in every outpost."},
    {ENGLISH, 99849, "Harvest Moon"},
    {ENGLISH, 99850, "The fields are gathered in."},
    {ENGLISH, 99851, "Anniversary"},
    {ENGLISH, 99852, "Another year of the realm."},
    {ENGLISH, 99853, "Autumn Market"},
    {ENGLISH, 99854, "Traders gather at the crossroads."},
    {ENGLISH, 99855, "Night of Masks"},
    {ENGLISH, 99856, "Masks and mischief after dark."},
    {ENGLISH, 99857, "Thanksgiving Feast"},
    {ENGLISH, 99858, "Tables are set in every hall."},
    {ENGLISH, 99859, "Winter Festival"},
    {ENGLISH, 99860, "Snow and gifts until the new year."},
    {ENGLISH, 100057, "This week: Arena Cup"},
    {ENGLISH, 100058, "Arena matches give more rewards."},
    {ENGLISH, 100059, "This week: Hunters' Week"},
    {ENGLISH, 100060, "Hunts give more rewards."},
    {ENGLISH, 100061, "This week: Guild Week"},
    {ENGLISH, 100062, "Guild battles give more rewards."},
    {ENGLISH, 100063, "This week: Explorers' Week"},
    {ENGLISH, 100064, "Exploring gives more rewards."},
    {ENGLISH, 100065, "This week: Crafters' Week"},
    {ENGLISH, 100066, "Crafting costs less."},
    {ENGLISH, 100067, "This week: Alliance Week"},
    {ENGLISH, 100068, "Alliance battles give more rewards."},
    {ENGLISH, 100069, "This week's bonus: Pantheon"},
    {ENGLISH, 100070, "Favour of the gods is easier to win."},
    {ENGLISH, 100071, "This week's bonus: Treasure"},
    {ENGLISH, 100072, "Chests hold more."},
    {ENGLISH, 100073, "This week's bonus: Heroes"},
    {ENGLISH, 100074, "Heroes learn faster."},
    {ENGLISH, 100075, "This week's bonus: Trials"},
    {ENGLISH, 100076, "Trials give more rewards."},
    {ENGLISH, 100077, "This week's bonus: Factions"},
    {ENGLISH, 100078, "Faction points come faster."},
    {ENGLISH, 100079, "This week's bonus: Dungeons"},
    {ENGLISH, 100080, "Dungeon chests hold more."},
    {ENGLISH, 100081, "This week's bonus: Skills"},
    {ENGLISH, 100082, "Skills cost less to unlock."},
    {ENGLISH, 100083, "This week's bonus: Quests"},
    {ENGLISH, 100084, "Quests give more experience."},
    {ENGLISH, 100085, "This week's bonus: Salvage"},
    {ENGLISH, 100086, "Salvaging yields more."},

    {2, STRING_ID_YES, "Oui"},
    {2, STRING_ID_NO, "Non"},
    {2, STRING_ID_LEVEL, "Niveau %num1%"},
    {2, STRING_ID_GOLD, "%num1% pièce[s] d'or"},
    {2, 1025, "[f]pomme"},
    {3, STRING_ID_YES, "Ja"},
    {3, STRING_ID_NO, "Nein"},
    {3, STRING_ID_LEVEL, "Stufe %num1%"},
    {1, STRING_ID_LEVEL, "레벨 %num1%"},
    {8, STRING_ID_LEVEL, "レベル%num1%"},
    // Character select: the info panel and the store offer panel.
    {ENGLISH, 455, "Last seen: %str1%"},
    {ENGLISH, 456, "Roleplaying character"},
    {ENGLISH, 457, "PvP character"},
    {ENGLISH, 458, "Level %num1%"},
    {ENGLISH, 460, "Log in with this character to bring its details up to date."},
    {ENGLISH, 511, "A special place"},
    {ENGLISH, 767, "%str1%/%str2%"},
    {ENGLISH, 33141, "Visit the store"},
    {ENGLISH, 78769, "Available now in the store."},
    {ENGLISH, 78771, "A new adventure awaits"},
    {ENGLISH, 82393, "New campaign"},
    {ENGLISH, 82394, "More character slots"},
    {ENGLISH, 82396, "Available in the store."},
    {ENGLISH, 82397, "Expand your account"},
    {ENGLISH, 87710, "Extra storage"},
    {ENGLISH, 87711, "Costume pack"},
    {ENGLISH, 87712, "Bonus items"},
    {ENGLISH, 88093, "Offer ends soon."},
    {ENGLISH, 88094, "Special offer"},
    {ENGLISH, 89043, "Rename a character"},
    {ENGLISH, 90032, "Limited edition"},
    {ENGLISH, 92292, "Seasonal pack"},
    {ENGLISH, 92301, "Anniversary pack"},
    {ENGLISH, 92305, "Holiday pack"},
    {ENGLISH, 93070, "Starter pack"},
    {ENGLISH, 94065, "Now at a lower price."},
    {ENGLISH, 94706, "Account upgrade"},
    {ENGLISH, 94707, "Unlock everything at once."},
    {ENGLISH, 96311, "Heroes pack"},
    {ENGLISH, 97696, "Festival pack"},
    {ENGLISH, 97847, "Explorer pack"},
    {ENGLISH, 98000, "No profession"},
    {ENGLISH, 98001, "Sentinel"},
    {ENGLISH, 98002, "Tracker"},
    {ENGLISH, 98003, "Mender"},
    {ENGLISH, 98004, "Gravecaller"},
    {ENGLISH, 98005, "Illusionist"},
    {ENGLISH, 98006, "Stormcaller"},
    {ENGLISH, 98007, "Nightblade"},
    {ENGLISH, 98008, "Spiritbinder"},
    {ENGLISH, 98009, "Herald"},
    {ENGLISH, 98010, "Dunewalker"},
};

// {she} and {notshe} become the speaker-gender tags.
std::u16string StringGenPlaceTags(std::u16string text) {
    // Pairs a marker as it is written in the table with the tag name that takes its place, so that
    // one loop body handles both markers.
    struct Tag {
        // The marker with its braces, in UTF-16 because the search runs after the text has been
        // decoded.
        const char16_t* token;
        // Refers to the string inside the shared CSpeakerTags object instead of copying it. That
        // object is never deleted, so the reference cannot outlive its target.
        const std::u16string& name;
    };
    // The order of the two markers makes no difference: "{notshe}" does not contain "{she}", since
    // the brace stands before "notshe". Building this list asks for both names, so the first text
    // to come through here sets off the search for them, whether it holds a marker or not.
    for (const Tag& tag : {Tag{u"{she}", StringGenSpeakerFeminine()},
                           Tag{u"{notshe}", StringGenSpeakerNotFeminine()}}) {
        // Made into a string so that its length is at hand for the replacement: 5 units for {she},
        // 8 for {notshe}.
        std::u16string token = tag.token;
        // Searches again from the start after each replacement, until the marker is gone. This
        // ends because the text put in is a bracketed name of a prefix, some letters and one
        // character from 0x100 up, with no brace to form a marker again. The text "{she}" of id 10
        // thus becomes the bare tag, and a text without a marker leaves the loop at the first
        // search.
        for (size_t at; (at = text.find(token)) != std::u16string::npos;)
            text.replace(at, token.size(), u"[" + tag.name + u"]");
    }
    // The parameter was taken by value, so the edits were made on the function's own copy, which
    // is now moved out to the caller.
    return text;
}

// Turns a table text into UTF-16 in two steps: a buffer that is large enough for whatever the
// bytes decode to, then a cut to the length that was really written.
std::u16string StringGenFromUtf8(const char* utf8) {
    // One unit for each byte is enough, because UTF-8 never takes fewer bytes than UTF-16 takes
    // units: sequences of 1, 2 and 3 bytes give one unit, those of 4 bytes give two. The extra
    // unit leaves room for a closing zero and keeps the buffer from having size 0 for an empty
    // text. "Français" has 9 bytes, so it gets 10 units and needs 8 of them.
    std::u16string text(strlen(utf8) + 1, 0);
    // The buffer's address and size are read before resize runs, so the decoder sees the full
    // size. What it returns becomes the length of the text, which cuts off the unused zeros; they
    // would otherwise be stored as part of the entry.
    text.resize(StrFromUtf8(text.data(), utf8, unsigned(text.size())));
    // From here on the text's size is its true length, which StringGenPlaceTags and the entry
    // writer can rely on.
    return text;
}

// The speaker tags' names, found once.
struct CSpeakerTags {
    // Guards both names together: they are written inside one call_once and only read after it.
    // The flag cannot be copied, so neither can the struct, and the names stay at one address.
    std::once_flag once;
    // The name of the tag that forces the feminine variants, without its brackets;
    // StringGenPlaceTags adds those.
    std::u16string feminine;
    // The name of the tag that forbids the feminine variants, also without brackets.
    std::u16string notFeminine;
};

// The one way to the shared names. Whichever caller comes first does the search, others that
// arrive meanwhile wait for it, and later calls merely pass the flag.
CSpeakerTags& SpeakerTags() {
    // Created on first use and never deleted, so no destructor runs at exit and references handed
    // out earlier stay valid until the very end, even for code that runs during shutdown. The
    // language makes sure that threads arriving together create one object.
    static CSpeakerTags* s_tags = new CSpeakerTags;   // lives as long as the process
    // Returning from call_once guarantees that the names are complete and visible to the calling
    // thread, so reading them needs no lock. If the search threw, the flag would stay unset and
    // the next caller would try again. The lambda captures nothing, since s_tags is static.
    std::call_once(s_tags->once, [] {
        // The search returns a name that starts with "she" and whose case-insensitive hash is the
        // given value. The hash is what fixes the tag's meaning; the prefix merely makes it
        // readable.
        s_tags->feminine = StringGenFindName(0x0477E01A, u"she");
        // The same search for the other tag, with its own hash and the prefix "he".
        s_tags->notFeminine = StringGenFindName(0x7E23DCAA, u"he");
        // An empty name means that the search failed. It has to be caught here, because
        // StringGenPlaceTags would otherwise write "[]" into the texts without any sign of
        // trouble.
        ASSERT(!s_tags->feminine.empty() && !s_tags->notFeminine.empty());
    });
    // A reference, not a copy, so that everyone shares the strings that were found once.
    return *s_tags;
}

}   // namespace

// May be called from any thread and at any time, also before any text has been made. The first
// call pays for the search of both names, not just this one.
const std::u16string& StringGenSpeakerFeminine() {
    // The reference leads into the object that lives as long as the process, so callers may keep
    // it.
    return SpeakerTags().feminine;
}

// Shares the search and its result with StringGenSpeakerFeminine; the order in which the two are
// called does not matter.
const std::u16string& StringGenSpeakerNotFeminine() {
    // Valid for the rest of the process, like the feminine name, and not changed after the search.
    return SpeakerTags().notFeminine;
}

// Lays the language's own rows over the English ones, so a text that has no translation stays
// English instead of missing. The rows of other languages all use ids that English has too, so
// each language gets the same set of ids.
std::vector<StringGenText> StringGenLanguageTexts(uint32_t language) {
    // Keyed by id so that a later row replaces an earlier one, which is how both the translations
    // and the repeated rows are settled. It also puts the ids in ascending order for the list
    // below.
    std::map<uint32_t, std::u16string> texts;
    // English has to come first, or it would overwrite the translations. For language 2, id 1234
    // is first "Level %num1%" and then "Niveau %num1%", while 1236 has no French row and stays
    // English. For English itself both passes pick the same rows, and the second one assigns the
    // same texts again. Each row is decoded and has its markers replaced before it is stored.
    for (uint32_t pass : {ENGLISH, language})
        for (const CSourceRow& row : s_source)
            if (row.language == pass)
                texts[row.id] = StringGenPlaceTags(StringGenFromUtf8(row.text));
    // The plain texts come first, in ascending order of id as the map gives them; the keyed one is
    // added after them.
    std::vector<StringGenText> out;
    // Key 0 stores these texts in the clear and leaves their security bits unset. The text is
    // copied, since the map's entries are read through a const reference.
    for (const auto& [id, text] : texts)
        out.push_back({id, text, 0});
    // Only the servers name this one, with its key.
    out.push_back({STRING_ID_SECRET, u"The secret word is %str1%.", STRING_GEN_SECRET_KEY});
    // The keyed text is the last entry although its id is 1500, so the list as a whole is not
    // sorted and a search by halves would miss it. It does not come from the table, so it is the
    // same English text for each language, and its key, which is not 0, makes StringGenFile
    // encipher it and StringGenSecurityBits set its bit. A row for 1500 in the table would put the
    // id in the list twice, once in the clear.
    return out;
}
