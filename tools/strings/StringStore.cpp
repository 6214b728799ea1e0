// The in-game store's English texts: its pages, buttons, boxes and prices, and the name and
// description of every product it sells (by the store table's rows).
#include <cstring>
#include <string>

#include "tools/strings/StringGen.h"

namespace {

// A row pairs a string id with its English text and nothing more. It is a plain aggregate, so both
// tables below can be written as brace lists and stay constant data. There is no field for a
// language or a key: StringGenStoreTexts gives each text it makes the key 0. A field added here
// has to be carried over in that function's add lambda as well, or its value is lost on the way
// out.
struct CStoreText {
    // The id fixes where the text ends up, since file f holds the ids f * 1024 to f * 1024 + 1023:
    // 37736 belongs to file 36, which starts at 36864, as its entry 872 counted from 0. With 99
    // files to a language, an id has to stay below 99 * 1024 = 101376 to fall into one of them.
    // Rows need no order by id, because the place comes from the number and not from the row's
    // position.
    uint32_t id;
    // Must stay ASCII and must not be null. StringGenStoreTexts widens the text byte by byte,
    // without decoding UTF-8, so a letter of two bytes would come out as two wrong characters;
    // where char is signed, the byte 0xC3 would even become 0xFFC3. A text that needs other
    // letters belongs in a table that is read through a UTF-8 decoder, as the one in
    // StringTable.cpp is.
    const char* text;   // ASCII
};

// Rows are grouped by screen, so their ids jump. Where a text is found by arithmetic the ids are
// fixed by it: card type 8 is text 34853 + 8 = 34861, "Beacon Debit", and type 12 is 34865, "Bank
// Transfer". Parameter names, not their position, decide which value goes where: in 78936 the
// former price is %str1% and the reduced one %str2%, so "$10" and "$8" read "$8 (was $10)".
// Exchanging the two names would exchange the prices shown.
const CStoreText s_storeTexts[] = {
    // The frame: its buttons, waits and boxes.
    {37736, "Place Order"},
    {41250, "Please wait while the store answers..."},
    {41252, "The store closed the checkout after a long wait."},
    {38537, "Leave the store? The products in your cart will be lost."},
    {40930, "The store cannot show %str1%: it is shown in English for now."},
    {40542, "Prices include any taxes of your territory."},
    // The logo, the categories, their banners and the start page.
    {32943, "Chapters"},
    {32944, "Extras"},
    {73491, "Welcome to the store: chapters, companions and extras for your account."},
    {73492, "<a=1>Browse them all</a>"},
    {73493, "Everything you buy is yours on every character of the account."},
    {73494, "Chapters"},
    {73495, "Account Extras"},
    // The navigation bar and the cart.
    {32947, "Cart"},
    {38536, "Checkout"},
    {38551, "Leave Store"},
    {40824, "Remove"},
    {34888, "Qty"},
    {32948, "Add to Cart"},
    {71948, "Pay by Phone"},
    {54218, "Skills"},
    {80522, "New"},
    {88096, "Sale"},
    // Prices: dollars (0 and 1), euros (2), pounds (3); a reduced price beside its former one.
    {33142, "$%str1%"},
    {34889, "%str1% EUR"},
    {34891, "GBP %str1%"},
    {78936, "%str2% (was %str1%)"},
    // The price summary and the confirmation.
    {34880, "Subtotal"},
    {34885, "Discount"},
    {34893, "Tax"},
    {34883, "Shipping"},
    {34881, "Total"},
    {34894, "Thank you for your order. Your order number is %num1%."},
    {38393, "Return to the Game"},
    {38394, "Continue Shopping"},
    // The checkout: the card form with the card types' names (text 34853 + type), the billing
    // address form and the page's note. Text 34866 names type 13 and marks a saved card alike.
    {37711, "Your card is charged once you place the order."},
    {40462, "Payment"},
    {34854, "Lantern Card"},
    {34855, "Harbour Card"},
    {34856, "Crest Card"},
    {34857, "Meridian Card"},
    {34858, "Summit Card"},
    {34859, "Bridge Card"},
    {34860, "Compass Card"},
    {34861, "Beacon Debit"},
    {34862, "Anchor Debit"},
    {34863, "Quay Card"},
    {34864, "Tide Card"},
    {34865, "Bank Transfer"},
    {34866, "%str1% (saved)"},
    {34879, "Name on card"},
    {34882, "Card number"},
    {34884, "Security code"},
    {34886, "Expires"},
    {43666, "Valid from"},
    {43665, "Issue number"},
    {43664, "Account holder"},
    {43663, "Bank name"},
    {43662, "Bank code"},
    {44249, "My card shows no start date"},
    {36099, "Balance: %num1%"},
    {40461, "Billing Address"},
    {34872, "Address"},
    {36095, "City"},
    {36097, "Country"},
    {36096, "State"},
    {40399, "Name"},
    {34887, "Postal code"},
    // The billing account pages: the account choice, the personal data and the login data with
    // their groups' status lines.
    {34850, "The store takes payment through a billing account. Link yours, or create one."},
    {34852, "Link my billing account"},
    {34851, "Create a new billing account"},
    {34877, "Login name"},
    {40398, "About You"},
    {34873, "Every field is needed unless it says otherwise."},
    {34867, "First name"},
    {34868, "Last name"},
    {34875, "Gender"},
    {34871, "Date of birth"},
    {34874, "Phone"},
    {34876, "E-mail"},
    {41043, "Your name"},
    {44248, "13 years or older"},
    {41046, "Your address"},
    {41045, "A phone number of 9 digits or more"},
    {41044, "An e-mail address"},
    {40396, "Your Billing Login"},
    {40395, "8 or more characters, beginning with a letter, with a digit or a sign."},
    {40394, "A question only you can answer, should you forget the password."},
    {34878, "Password"},
    {36098, "Password again"},
    {34869, "Security question"},
    {34870, "Answer"},
    {40397, "Send me news of the store"},
    {36300, "A login name of 5 or more characters, beginning with a letter"},
    {36301, "A password typed twice alike"},
    {36302, "A question and its answer"},
};

// Each product takes two entries, name first and description second, under ids that follow no
// formula: row 0 has 9883 and 22524. The row numbers stand in comments and no code reads them, so
// an id changed in the store table has to be changed here by hand. Products with the same name
// keep ids of their own, as rows 0 to 5 do with one name under six ids. Folding repeated texts
// into one entry would leave the other ids without a text, and StringGenFile writes an empty entry
// for those.
const CStoreText s_productTexts[] = {
    {9883, "Chapter One: The Lantern Coast"},   // row 0
    {22524,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {43438, "Chapter One: The Lantern Coast"},   // row 1
    {23607,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {32263, "Chapter One: The Lantern Coast"},   // row 2
    {62590,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {4264, "Chapter One: The Lantern Coast"},   // row 3
    {52527,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {31564, "Chapter One: The Lantern Coast"},   // row 4
    {64818,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {52525, "Chapter One: The Lantern Coast"},   // row 5
    {29845,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {47498, "Lantern Coast Deluxe Upgrade"},   // row 6
    {55228,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {72512, "Chapter Two: The Ashen Reach"},   // row 7
    {68368,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {75878, "Chapter Two: The Ashen Reach"},   // row 8
    {67874,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {25261, "Chapter Two: The Ashen Reach"},   // row 9
    {88859,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {44106, "Chapter Two: The Ashen Reach"},   // row 10
    {38650,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {85221, "Chapter Two: The Ashen Reach"},   // row 11
    {63396,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {59713, "Chapter Two: The Ashen Reach"},   // row 12
    {85713,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {81504, "Ashen Reach Deluxe Upgrade"},   // row 13
    {41586,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {78122, "Chapter Three: The Sunken Vale"},   // row 14
    {31844,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {33745, "Sunken Vale Deluxe Upgrade"},   // row 15
    {50345,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {30389, "Showcase Pack"},   // row 16
    {28152,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {86863, "The Complete Collection"},   // row 17
    {83947,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {77486, "Complete Collection Upgrade"},   // row 18
    {31824,
     "A whole chapter of the world to explore, with its missions, skills and a character slot."},
    {10229, "Character Slot"},   // row 19
    {58443, "For your account: it serves every character, now and later."},
    {74859, "Name Change"},   // row 20
    {86940, "For your account: it serves every character, now and later."},
    {74564, "Appearance Change"},   // row 21
    {35025, "For your account: it serves every character, now and later."},
    {12782, "Server Transfer"},   // row 22
    {43585, "For your account: it serves every character, now and later."},
    {56339, "Second Profession Change"},   // row 23
    {69814, "For your account: it serves every character, now and later."},
    {11048, "Extra Build Templates"},   // row 24
    {61754, "For your account: it serves every character, now and later."},
    {8509, "Guild Hall Deed"},   // row 25
    {72372, "For your account: it serves every character, now and later."},
    {38533, "Gift Certificate"},   // row 26
    {42478, "For your account: it serves every character, now and later."},
    {85425, "Storage Pane"},   // row 27
    {2126, "For your account: it serves every character, now and later."},
    {5643, "Material Storage"},   // row 28
    {2619, "For your account: it serves every character, now and later."},
    {40182, "Hero Companion Pack"},   // row 29
    {24216, "For your account: it serves every character, now and later."},
    {23518, "Gift Card"},   // row 30
    {63150, "For your account: it serves every character, now and later."},
    {63998, "Lantern Coast Bonus Edition"},   // row 31
    {2220, "The chapter with its bonus missions and items."},
    {78796, "Lantern Coast Bonus Edition"},   // row 32
    {59150, "The chapter with its bonus missions and items."},
    {21112, "Lantern Coast Bonus Edition"},   // row 33
    {35545, "The chapter with its bonus missions and items."},
    {52871, "Lantern Coast Bonus Edition"},   // row 34
    {2743, "The chapter with its bonus missions and items."},
    {20047, "Lantern Coast Bonus Edition"},   // row 35
    {58759, "The chapter with its bonus missions and items."},
    {25953, "Lantern Coast Bonus Edition"},   // row 36
    {16329, "The chapter with its bonus missions and items."},
    {18160, "Bonus Mission Pack"},   // row 37
    {86941, "The chapter with its bonus missions and items."},
    {34712, "Bonus Mission Pack"},   // row 38
    {47217, "The chapter with its bonus missions and items."},
    {10181, "Bonus Mission Pack"},   // row 39
    {63894, "The chapter with its bonus missions and items."},
    {2542, "Bonus Mission Pack"},   // row 40
    {27632, "The chapter with its bonus missions and items."},
    {66417, "Bonus Mission Pack"},   // row 41
    {11187, "The chapter with its bonus missions and items."},
    {17325, "Bonus Mission Pack"},   // row 42
    {56956, "The chapter with its bonus missions and items."},
    {13885, "Ashen Reach Bonus Edition"},   // row 43
    {48127, "The chapter with its bonus missions and items."},
    {38556, "Ashen Reach Bonus Edition"},   // row 44
    {49719, "The chapter with its bonus missions and items."},
    {46521, "Ashen Reach Bonus Edition"},   // row 45
    {42809, "The chapter with its bonus missions and items."},
    {28597, "Ashen Reach Bonus Edition"},   // row 46
    {53618, "The chapter with its bonus missions and items."},
    {3088, "Ashen Reach Bonus Edition"},   // row 47
    {44660, "The chapter with its bonus missions and items."},
    {48226, "Ashen Reach Bonus Edition"},   // row 48
    {14058, "The chapter with its bonus missions and items."},
    {52476, "Festival Costume"},   // row 49
    {20134, "For every character of the account."},
    {5669, "Harvest Costume"},   // row 50
    {49434, "For every character of the account."},
    {21237, "Winter Costume"},   // row 51
    {12155, "For every character of the account."},
    {31486, "Masquerade Costume"},   // row 52
    {53881, "For every character of the account."},
    {70768, "Tidecaller Costume"},   // row 53
    {66738, "For every character of the account."},
    {72490, "Wayfarer's Cloak"},   // row 54
    {32265, "For every character of the account."},
    {47904, "Lantern Moss Pet"},   // row 55
    {26622, "For every character of the account."},
    {26214, "Skill Unlock Pack"},   // row 56
    {37558, "For every character of the account."},
    {84968, "Emote Pack: Dances"},   // row 57
    {2535, "For every character of the account."},
    {46761, "Dye Set: Deep Sea"},   // row 58
    {85100, "For every character of the account."},
    {80106, "Dye Set: Embers"},   // row 59
    {56807, "For every character of the account."},
    {57360, "Hero Armour Pack"},   // row 60
    {24202, "For every character of the account."},
    {74411, "Minipet: Ember Fox"},   // row 61
    {6438, "For every character of the account."},
    {17525, "Minipet: Moss Sprite"},   // row 62
    {75379, "For every character of the account."},
    {17885, "Minipet: Stone Owl"},   // row 63
    {13237, "For every character of the account."},
    {13615, "Tonic Set"},   // row 64
    {75050, "For every character of the account."},
    {18887, "Keepsake Box"},   // row 65
    {62265, "For every character of the account."},
    {29343, "Party Banner"},   // row 66
    {11186, "For every character of the account."},
    {40480, "Music Pack"},   // row 67
    {7733, "For every character of the account."},
    {6003, "Storage Pane Bundle"},   // row 68
    {13816, "For every character of the account."},
    {60475, "Title Frame"},   // row 69
    {74139, "For every character of the account."},
    {81115, "Weapon Skin: Driftwood"},   // row 70
    {5957, "For every character of the account."},
    {13206, "Weapon Skin: Moonsteel"},   // row 71
    {59379, "For every character of the account."},
    {22218, "Weapon Skin: Coral"},   // row 72
    {71032, "For every character of the account."},
    {55454, "Shield Skin: Tideglass"},   // row 73
    {53285, "For every character of the account."},
    {89591, "Focus Skin: Lanternglass"},   // row 74
    {51214, "For every character of the account."},
    {87736, "Mount Whistle"},   // row 75
    {61509, "For every character of the account."},
    {82301, "Costume Wardrobe"},   // row 76
    {58934, "For every character of the account."},
    {52456, "Faction Banner"},   // row 77
    {38492, "For every character of the account."},
    {3122, "Guild Cape Pack"},   // row 78
    {17805, "For every character of the account."},
    {41013, "Festival Hat"},   // row 79
    {62314, "For every character of the account."},
    {61045, "Harvest Hat"},   // row 80
    {19614, "For every character of the account."},
    {23354, "Winter Hat"},   // row 81
    {84044, "For every character of the account."},
    {16370, "Masquerade Mask"},   // row 82
    {89263, "For every character of the account."},
    {60851, "Boat Pass"},   // row 83
    {17517, "For every character of the account."},
    {69321, "Fishing Rod"},   // row 84
    {67736, "For every character of the account."},
    {14440, "Map Atlas"},   // row 85
    {85261, "For every character of the account."},
    {69384, "Explorer's Compass"},   // row 86
    {38406, "For every character of the account."},
    {57747, "Storybook Collection"},   // row 87
    {75386, "For every character of the account."},
    {86956, "Arena Pass"},   // row 88
    {68766, "For every character of the account."},
    {40867, "Tournament Pass"},   // row 89
    {16760, "For every character of the account."},
    {23374, "Veteran's Medal"},   // row 90
    {55170, "For every character of the account."},
    {71377, "Founder's Cloak"},   // row 91
    {30857, "For every character of the account."},
    {79550, "Hall of Echoes Pass"},   // row 92
    {13097, "For every character of the account."},
    {23810, "Lantern Keeper's Kit"},   // row 93
    {24885, "For every character of the account."},
    {85644, "Sea Chart Collection"},   // row 94
    {27539, "For every character of the account."},
    {68241, "Bellringer's Set"},   // row 95
    {31188, "For every character of the account."},
    {15577, "Scribe's Kit"},   // row 96
    {29483, "For every character of the account."},
    {15803, "Gardener's Set"},   // row 97
    {41622, "For every character of the account."},
    {57722, "Collector's Trunk"},   // row 98
    {89870, "For every character of the account."},
    {71863, "Wanderer's Lantern"},   // row 99
    {41713, "For every character of the account."},
};

}   // namespace

// Builds the list anew on each call from the two constant tables, page texts first and product
// texts after them. Nothing is looked up or merged: an id given twice, here or in another list of
// texts, comes out as often as it was given, so whoever joins this list with the source table's
// texts has to settle which one counts. The function keeps no state between calls and touches none
// outside its own list, so threads can call it at the same time.
std::vector<StringGenText> StringGenStoreTexts() {
    // Starts empty and grows as the rows are added. Its order is the order of the tables, not of
    // the ids, so a caller cannot search it by halves without sorting it first.
    std::vector<StringGenText> out;
    // One conversion serves both tables, so a page text and a product text cannot come to differ
    // in how they are widened or keyed. The lambda holds a reference to the local list and adds to
    // it directly; it must not be kept beyond this call, as the list it refers to would be gone.
    auto add = [&out](const CStoreText& row) {
        // The two pointers mark the start and the end of the text, and the string takes one UTF-16
        // unit from each char between them: "Tax" gives 3 units, and the closing zero is left out.
        // The key is not named in the braces, so it takes its default of 0, which means stored in
        // the clear with no security bit. The markers {she} and {notshe} are not replaced on this
        // path, unlike in StringGenLanguageTexts, so a store text must not use them.
        out.push_back({row.id, std::u16string(row.text, row.text + strlen(row.text))});
    };
    // Page texts go in first, row by row. The loop takes its bounds from the array itself, so a
    // row added to the table is picked up without a count to keep in step.
    for (const CStoreText& row : s_storeTexts)
        add(row);
    // Product texts follow in the same way, which keeps a product's name directly before its
    // description: for row 0 the list has 9883 and then 22524. The list itself does not mark them
    // as a pair; the ids are what connects them to the product.
    for (const CStoreText& row : s_productTexts)
        add(row);
    // The caller gets a list of its own. The strings in it are copies of the table's characters,
    // so it may change, sort or drop entries without touching the tables or the result of another
    // call.
    return out;
}
