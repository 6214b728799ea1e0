// The billing account pages inside the store frame: linking an existing account, creating one
// over the personal and the login data pages, and their fields' rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/OsTime.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/store/tests/StoreFrameFixture.h"

namespace {

// The codes count within their own page: LINK_, NEW_ and LOGIN_ values overlap, so each must be
// used with its page's STORE_CHILD code.
enum : uint32_t {
    LINK_EXISTING = 1,
    LINK_NEW = 2,
    LINK_LOGIN = 3,
    LINK_PASSWORD = 4,
    NEW_COUNTRY = 1,
    NEW_MONTH = 2,
    NEW_DAY = 3,
    NEW_YEAR = 4,
    NEW_FIRST_NAME = 8,
    NEW_LAST_NAME = 9,
    NEW_ADDRESS1 = 10,
    NEW_CITY = 12,
    NEW_POSTAL = 13,
    NEW_PHONE = 15,
    NEW_EMAIL = 16,
    LOGIN_NAME = 2,
    LOGIN_PASSWORD = 3,
    LOGIN_AGAIN = 4,
    LOGIN_QUESTION = 5,
    LOGIN_ANSWER = 6,
};

// The helpers work the pages as a user would: they set a control's value and then send the
// notification that the page reacts to.
class StoreAccountTest : public StoreFrameTest {
protected:
    // At the account choice page: no billing account, a product in the cart, checkout pressed.
    void AtAccountChoice() {
        OpenAtStartPage(176);
        // The product has to be in the cart before checkout is pressed, as the cart does not check
        // out without a line.
        Cart().Add(19);
        Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on to its
        // next step.
        ASSERT_TRUE(Child(STORE_CHILD_LINK));
    }
    // The page is looked up anew at each call, so no frame id is held across page changes.
    FrameId Field(uint32_t page, uint32_t child) const { return FrameGetChild(Child(page), child); }
    void Type(uint32_t page, uint32_t child, const char16_t* text) {
        CtlEditSetText(Field(page, child), text);
        // The notification is sent by hand, so the page's checks run on the new text before the
        // next expectation.
        FrameMsgNotify(Field(page, child), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Check(uint32_t page, uint32_t child) {
        CtlMsgSendValue(Field(page, child), CTL_BTN_MSG_SET_CHECKED, 1);
        FrameMsgNotify(Field(page, child), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    }
    void ChooseData(uint32_t page, uint32_t child, uint32_t data) {
        const FrameId list = Field(page, child);
        // Items are found by their data, not their position, so a test can name a month, day or
        // year directly. The message and the notification then carry the position.
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            if (CtlDropListGetItemData(list, i) == data) {
                FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(i), nullptr);
                FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_SELECT, i, 0);
                return;
            }
        }
        // This marks the test as failed without stopping it; the list keeps its former selection.
        ADD_FAILURE() << "no item of data " << data;
    }
    uint32_t CountryData(const char16_t* code) const {
        // The table ends at the first index without a code. An unknown code gives 0, the same
        // value as the first country.
        for (uint32_t i = 0; ConstCountryGetCode(i); ++i)
            if (StrCmp(ConstCountryGetCode(i), code) == 0)
                return i;
        return 0;
    }
    static std::u16string Text(FrameId field) {
        // The buffer starts zeroed and its full length is passed, so an empty field reads as an
        // empty string.
        char16_t text[64] = {};
        CtlEditGetText(field, text, 64);
        return text;
    }
    // The personal data of one who turns thirteen today.
    void FillPersonalData() {
        // The date is the local one at the time of the run, so the birthday moves along with it
        // and the age stays on the limit.
        OsTimeDesc today = {};
        OsTimeGetLocalDesc(ExeTimeGetFileTime(), &today);
        Type(STORE_CHILD_CREATE_NEW, NEW_FIRST_NAME, u"Ada");
        Type(STORE_CHILD_CREATE_NEW, NEW_LAST_NAME, u"Quill");
        ChooseData(STORE_CHILD_CREATE_NEW, NEW_MONTH, today.month);
        ChooseData(STORE_CHILD_CREATE_NEW, NEW_DAY, today.day);
        // On 17 December 2026 this gives 17 December 2013, the latest birth date that is still old
        // enough.
        ChooseData(STORE_CHILD_CREATE_NEW, NEW_YEAR, today.year - 13);
        Type(STORE_CHILD_CREATE_NEW, NEW_ADDRESS1, u"1 Harbour Row");
        Type(STORE_CHILD_CREATE_NEW, NEW_CITY, u"Port Ellis");
        Type(STORE_CHILD_CREATE_NEW, NEW_POSTAL, u"98101");
        ChooseData(STORE_CHILD_CREATE_NEW, NEW_COUNTRY, CountryData(u"CA"));
        Type(STORE_CHILD_CREATE_NEW, NEW_PHONE, u"555 123 4567");
        Type(STORE_CHILD_CREATE_NEW, NEW_EMAIL, u"ada@example.test");
    }
};

TEST_F(StoreAccountTest, LinkingTakesTheLoginOnceBothFieldsAreFilled) {
    AtAccountChoice();
    // Before either choice is made the login fields are out of reach.
    EXPECT_FALSE(FrameIsEnabled(Field(STORE_CHILD_LINK, LINK_LOGIN)));
    Check(STORE_CHILD_LINK, LINK_EXISTING);
    EXPECT_TRUE(FrameIsEnabled(Field(STORE_CHILD_LINK, LINK_LOGIN)));
    // Child tells that the button exists and Live that it can be used; after the choice it must
    // exist but not yet be usable.
    EXPECT_TRUE(Child(STORE_CHILD_LOGIN_NEXT));
    EXPECT_FALSE(Live(STORE_CHILD_LOGIN_NEXT));
    Type(STORE_CHILD_LINK, LINK_LOGIN, u"adaquill");
    // The login name alone is not enough; the password below completes the pair.
    EXPECT_FALSE(Live(STORE_CHILD_LOGIN_NEXT));
    Type(STORE_CHILD_LINK, LINK_PASSWORD, u"secret12");
    EXPECT_TRUE(Live(STORE_CHILD_LOGIN_NEXT));
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_PRESSED);
    // The recorded call carries the login name alone, so the password is not checked here.
    EXPECT_EQ(gc.storeCalls.back(), "login adaquill");
    // Heading back for the account choice forgets the password.
    FrameMsgSend(Child(STORE_CHILD_LINK), STORE_LINK_MSG_RESET, nullptr, nullptr);
    EXPECT_EQ(Text(Field(STORE_CHILD_LINK, LINK_PASSWORD)), u"");
    // Choosing a new account instead puts the login fields out of reach.
    Check(STORE_CHILD_LINK, LINK_NEW);
    EXPECT_FALSE(FrameIsEnabled(Field(STORE_CHILD_LINK, LINK_LOGIN)));
}

TEST_F(StoreAccountTest, ANewAccountGoesOverBothPagesAndSendsTheirFields) {
    AtAccountChoice();
    Check(STORE_CHILD_LINK, LINK_NEW);
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_PRESSED);
    ASSERT_TRUE(Live(STORE_CHILD_CREATE_NEW));
    // The same button leads on from the personal data page, so it must go dead until that page is
    // filled.
    EXPECT_FALSE(Live(STORE_CHILD_BTN_NEXT));
    FillPersonalData();
    ASSERT_TRUE(Live(STORE_CHILD_BTN_NEXT));
    // A day younger is refused.
    OsTimeDesc today = {};
    OsTimeGetLocalDesc(ExeTimeGetFileTime(), &today);
    // Born a day later in the same month, the person is still twelve. On the 31st there is no
    // later day to choose and the step is left out.
    const uint32_t tomorrow = today.day + 1;
    if (tomorrow <= 31) {
        ChooseData(STORE_CHILD_CREATE_NEW, NEW_DAY, tomorrow);
        EXPECT_FALSE(Live(STORE_CHILD_BTN_NEXT));
        // The valid day is put back, or the button below would stay dead.
        ChooseData(STORE_CHILD_CREATE_NEW, NEW_DAY, today.day);
    }
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_PRESSED);
    ASSERT_TRUE(Live(STORE_CHILD_CREATE_LOGIN));
    EXPECT_FALSE(Live(STORE_CHILD_NEW_NEXT));
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_NAME, u"adaquill");
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_PASSWORD, u"Lantern7");
    // The repeated password differs in letter case alone, which the rule allows.
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_AGAIN, u"lANTERN7");
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_QUESTION, u"First ship?");
    // All fields but the answer are filled, so a live button here would mean the answer is not
    // required.
    EXPECT_FALSE(Live(STORE_CHILD_NEW_NEXT));
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_ANSWER, u"Gull");
    ASSERT_TRUE(Live(STORE_CHILD_NEW_NEXT));
    Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_PRESSED);
    // The birth date is written as year, month and day without leading zeros: on 5 March 2026 the
    // record reads "billing 2013 3 5 0 0 adaquill".
    EXPECT_EQ(gc.storeCalls.back(), "billing " + std::to_string(today.year - 13) + " " +
                                        std::to_string(today.month) + " " +
                                        std::to_string(today.day) + " 0 0 adaquill");
}

TEST_F(StoreAccountTest, ThePhoneFieldDropsWhatANumberCannotHoldAndTheLoginNameItsRule) {
    AtAccountChoice();
    Check(STORE_CHILD_LINK, LINK_NEW);
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_PRESSED);
    // The letters a and b are dropped while digits, brackets, space, hyphen and the x stay.
    Type(STORE_CHILD_CREATE_NEW, NEW_PHONE, u"(555) 12a3-4b5x6");
    EXPECT_EQ(Text(Field(STORE_CHILD_CREATE_NEW, NEW_PHONE)), u"(555) 123-45x6");
    // This also replaces the phone number typed above, so the page is complete and leads on.
    FillPersonalData();
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_PRESSED);
    // The other login fields are filled first, so that the name alone decides whether the button
    // is live.
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_PASSWORD, u"Lantern7");
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_AGAIN, u"Lantern7");
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_QUESTION, u"First ship?");
    Type(STORE_CHILD_CREATE_LOGIN, LOGIN_ANSWER, u"Gull");
    // Five characters are enough and four are not; a leading digit is refused, later digits are
    // accepted.
    const struct {
        const char16_t* name;
        bool accepted;
    } names[] = {{u"abcde", true}, {u"1abcd", false}, {u"abcd", false}, {u"Zed99", true}};
    // The names go through the same field in turn, so the last one also shows that the button
    // comes back after a refusal.
    for (const auto& n : names) {
        Type(STORE_CHILD_CREATE_LOGIN, LOGIN_NAME, n.name);
        EXPECT_EQ(Live(STORE_CHILD_NEW_NEXT), n.accepted) << TestNarrow(n.name);
    }
}

// The rule is called directly with fixed dates, without the store frame, so the result does not
// depend on the day of the run.
TEST(StoreAccountRules, AgeCountsFullYearsWithTheBirthdayOnItsDay) {
    // The month counts before the day: 30 November has passed on 1 December although 30 is more
    // than 1. Someone born on 29 February turns thirteen on 1 March in a year without that day.
    // The years 2014 and 2026 are twelve apart, so even the last day of December is too early.
    const struct {
        uint32_t birth[3], today[3];
        bool old;
    } cases[] = {
        {{2013, 12, 17}, {2026, 12, 17}, true},    // exactly 13 years back
        {{2013, 12, 18}, {2026, 12, 17}, false},   // a day later
        {{2013, 11, 30}, {2026, 12, 1}, true},   {{2014, 1, 1}, {2026, 12, 31}, false},
        {{2012, 2, 29}, {2025, 2, 28}, false},   {{2012, 2, 29}, {2025, 3, 1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreAgeAtLeast(13, c.birth[0], c.birth[1], c.birth[2], c.today[0], c.today[1],
                                  c.today[2]),
                  c.old)
            << c.birth[0] << "-" << c.birth[1] << "-" << c.birth[2];
}

TEST(StoreAccountRules, APasswordNeedsEightCharactersALeadingLetterAndOneThatIsNot) {
    // Each refused pair breaks one rule: a different repeat, no character other than letters, a
    // leading digit, or five characters instead of eight. The last pair shows that a hyphen serves
    // as well as a digit and that exactly eight characters are enough.
    const struct {
        const char16_t *password, *again;
        bool accepted;
    } cases[] = {
        {u"Lantern7", u"lANTERN7", true},                                       // letter case aside
        {u"Lantern7", u"Lantern8", false}, {u"Lanterns", u"Lanterns", false},   // letters only
        {u"7Lantern", u"7Lantern", false}, {u"Lant7", u"Lant7", false},
        {u"Lantern-", u"Lantern-", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorePasswordAccepted(c.password, c.again), c.accepted) << TestNarrow(c.password);
}

}   // namespace
