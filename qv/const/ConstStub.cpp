// The embedded texts in English only: the other language columns come with the constant tables.
// Calls are recorded for the start-up's tests.
#include "qv/const/ConstTxtEmb.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

static const char* const s_textEmbEnglish[TEXTEMBS] = {
    // 0..26: the download windows.
    "Quelvane is currently installed at this location:",
    "What would you like to do?",
    "Please choose where to install Quelvane:",
    "> Run Quelvane from its current location",
    "> Reinstall Quelvane to its current location",
    "> Uninstall Quelvane",
    "Quelvane will be installed to:",
    "Repairing data archive...",
    "Unable To Connect\n\nQuelvane is unable to connect to the Tolmarch network. Please verify "
    "that your Internet connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Quelvane to the specified directory. "
    "Please check that you have administrative access, that you have permission to install "
    "programs in the specified directory, and that there is sufficient space available on the "
    "drive.",
    "Unable To Open Archive File\n\nQuelvane is unable to access its archive file %S. Please "
    "verify that this file is accessible and writeable, and that no other program is currently "
    "using it.",
    "Already Running\n\nQuelvane is already running on this computer. Please close the other "
    "copy and try again.",
    "Change...",
    "OK",
    "Connecting to Tolmarch",
    "Connecting to Tolmarch...",
    "Downloading Quelvane...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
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
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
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
