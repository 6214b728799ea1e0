// The in-game store's forms: "Store-Base" places every page of the store frame on the 800 x 600
// design screen, and each state's form moves the pages that state shows elsewhere. The top bar
// runs across the top with the logo at its left and the navigation bar at its right; the shopping
// pages fill the middle; the side buttons stand at the bottom corners.
#include "tools/ini/IniWriter.h"

const std::vector<CIniForm>& IniStoreForms() {
    static const std::vector<CIniForm> s_forms = {
        {u"Store-Base",
         800,
         600,
         {
             {u"TopBar", 0, 0, 800, 64, u"LRT"},
             {u"Logo", 12, 4, 224, 56, u"LT"},
             {u"NavBar", 240, 16, 548, 32, u"LRT"},
             {u"Categories", 0, 64, 800, 36, u"LRT"},
             {u"StartPage", 16, 76, 768, 468, u"LRTB"},
             {u"Promo", 16, 108, 768, 436, u"LRTB"},
             {u"Store", 16, 108, 768, 436, u"LRTB"},
             {u"Checkout", 120, 84, 560, 456, u"TB"},
             {u"Confirm", 200, 120, 400, 360, u"TB"},
             {u"CreateNew", 150, 84, 500, 456, u"TB"},
             {u"CreateLogin", 150, 84, 500, 456, u"TB"},
             {u"LinkExisting", 200, 120, 400, 320, u"TB"},
             {u"PhonePayment", 120, 84, 560, 456, u"TB"},
             {u"Warning", 180, 556, 440, 28, u"B"},
             {u"BtnCancel", 24, 556, 140, 28, u"LB"},
             {u"BtnPrev", 24, 556, 140, 28, u"LB"},
             {u"BtnShopPrev", 24, 556, 140, 28, u"LB"},
             {u"BtnNext", 636, 556, 140, 28, u"RB"},
             {u"NewNext", 636, 556, 140, 28, u"RB"},
             {u"LoginNext", 636, 556, 140, 28, u"RB"},
             {u"CheckoutNext", 636, 556, 140, 28, u"RB"},
         }},
        // The checkout's summary needs the width: its warning moves under the buttons' line.
        {u"Store-Checkout", 800, 600, {{u"Warning", 180, 560, 440, 24, u"B"}}},
        {u"Store-CreateNew", 800, 600, {{u"BtnPrev", 24, 556, 140, 28, u"LB"}}},
        {u"Store-Link", 800, 600, {{u"BtnCancel", 24, 556, 140, 28, u"LB"}}},
        {u"Store-PhonePay", 800, 600, {{u"Warning", 180, 560, 440, 24, u"B"}}},
    };
    return s_forms;
}
