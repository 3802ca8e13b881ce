// Names Windows keeps for its devices: one rule for tunnel names and imported files.
#include <gtest/gtest.h>

#include "common/device_names.h"
#include "platform/codepage.h"

namespace vvc {
namespace {

// Only the part before the first dot is tested, with trailing spaces ignored, so "nul .ovpn", "prn
// " and "com1." are devices. The port digit must be 1 to 9. ".nul" has an empty part before the
// dot and is not a device.
TEST(DeviceNames, AreKnownInAnyCaseWithAnyExtension) {
    struct Case {
        const char* name;
        bool device;
    } cases[] = {
        {"nul", true},        {"NUL", true},         {"Con", true},         {"aux", true},
        {"prn", true},        {"com1", true},        {"COM9", true},        {"lpt1", true},
        {"LpT9", true},       {"nul.ovpn", true},    {"CON.txt", true},     {"aux.tar.gz", true},
        {"com1.", true},      {"nul .ovpn", true},   {"prn  ", true},
        // Not devices.
        {"", false},          {"com0", false},       {"lpt0", false},       {"com10", false},
        {"com", false},       {"lpt", false},        {"nul_", false},       {"nul_ovpn", false},
        {"null", false},      {"anul", false},       {".nul", false},       {"connect", false},
        {"console", false},   {"com1a", false},      {"auxiliary.ovpn", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsReservedDeviceName(c.name), c.device) << "\"" << c.name << "\"";
}

TEST(DeviceNames, SuperscriptDigitsCountAsPortNumbers) {
    // Windows takes "COM¹" for COM1; the code page spells it as it can.
    for (const char* utf8 : {"COM\u00B9", "lpt\u00B2.ovpn", "Com\u00B3"}) {
        // If the code page cannot spell a superscript digit, GTEST_SKIP ends the whole test.
        const std::optional<std::string> name = platform::Utf8ToCodePage(utf8);
        if (!name) {
            GTEST_SKIP() << "the code page has no superscript digits";
        }
        EXPECT_TRUE(IsReservedDeviceName(*name)) << utf8;
    }
    // Superscript four is checked only where the code page can spell it, and it must not count as
    // a port.
    const std::optional<std::string> four = platform::Utf8ToCodePage("COM\u2074");  // ⁴ is no port
    if (four) {
        EXPECT_FALSE(IsReservedDeviceName(*four));
    }
}

TEST(DeviceNames, ATunnelNameThatIsADevicesIsRefusedNamingTheField) {
    // An empty name is accepted, not refused.
    EXPECT_NO_THROW(RequireNoDeviceName("Office_1", "Tunnel Name"));
    EXPECT_NO_THROW(RequireNoDeviceName("", "Tunnel Name"));
    try {
        RequireNoDeviceName("Com3", "Tunnel Name");
        FAIL() << "not refused";
    } catch (const DeviceNameError& e) {
        // The message starts with the field label and the quoted name, then lists the reserved
        // names.
        EXPECT_EQ(std::string(e.what()),
                  "Tunnel Name \"Com3\" is a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 "
                  "to LPT9). Please choose another name; the tunnel was not saved.");
    }
}

}  // namespace
}  // namespace vvc
