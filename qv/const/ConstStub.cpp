// The embedded texts in English only: the other language columns and the download windows' rows
// come with the constant tables. Calls are recorded for the start-up's tests.
#include "qv/const/ConstTxtEmb.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

static const char* const s_textEmbEnglish[TEXTEMBS] = {
    // 0..26: the download windows.
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "",
    // 27..41: the installer.
    "Quelvane",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Quelvane Web Site",
    "Quelvane Support Web Site",
    "https://www.quelvane.example/",
    "https://support.quelvane.example/",
    "The location you've chosen to install Quelvane is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location "
    "or free additional disk space to proceed with installation.",
    "Uninstall Successful",
    // 42..51: the crash window.
    "&Send report to Tolmarch",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Tolmarch. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tolmarch. Your help is appreciated!",
    "An error prevented your email from being sent to Tolmarch!",
    "Cancel send:%u",
    "Sho&w details >>",
    // 52..55: the alert box.
    "Quelvane",
    "Yes",
    "No",
    "OK",
    // 56..71.
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
};
static_assert(std::size(s_textEmbEnglish) == TEXTEMBS, "one English text per row");

// One bit per string id of the coded-text tables; none is secure until the tables exist.
static const uint32_t s_secureBits[(100298 + 31) / 32] = {};

const char* ConstTxtEmbGetString(uint32_t textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    StubRecordf("ConstTxtEmbGetString", "%u", textEmb);
    return s_textEmbEnglish[textEmb];
}

const uint32_t* ConstTxtEmbGetSecureBits() {
    StubRecord("ConstTxtEmbGetSecureBits");
    return s_secureBits;
}
