// The file listing on every system, over a folder named by its native path: one
// order of names everywhere, and the atomic write's temporary file, as a crash
// leaves it, is no file of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "client/tunnel_list.h"
#include "common/file_helpers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/native_files.h"

namespace fs = std::filesystem;

namespace vvc::platform {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';  // a program path beginning with "/" is native there
#endif

class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        native_ = fs::temp_directory_path() / ("vvc-listing-" + std::to_string(rd()) + std::to_string(rd()));
        ASSERT_TRUE(fs::create_directory(native_));
        dir_ = NativeNameToCodePage(native_) + kSeparator;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(native_, ec);
    }
    fs::path native_;
    std::string dir_;  // program path, with its separator
};

TEST_F(Listing, NamesComeInTheOrderOfNtfsOnEverySystem) {
    // Upper-cased, then by UTF-16 value: '_' (0x5F) after every letter, the euro sign
    // (U+20AC, byte 0x80) after the accented letters. Case never decides.
    std::vector<std::string> ordered = {
        "my-vpn.ovpn", "my.ovpn",  "MY1.ovpn",          "myavpn.ovpn",       "MyZ.ovpn",
        "my_vpn.ovpn", "my~.ovpn", "my\u00E9.ovpn" /* é */, "my\u0152.ovpn" /* Œ */, "my\u20AC.ovpn" /* € */,
    };
    for (std::string& name : ordered) name = vvc::platform::Utf8ToCodePageOrThrow(name);  // the program's text
    std::vector<std::string> shuffled = ordered;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12));
    for (const std::string& name : shuffled) WriteFileAtomic(dir_ + name, "x");
    EXPECT_EQ(ListNormalFiles(dir_ + "*"), ordered);
    EXPECT_EQ(ListNormalFiles(dir_ + "MY?VPN.*"),
              (std::vector<std::string>{"my-vpn.ovpn", "myavpn.ovpn", "my_vpn.ovpn"}));
}

TEST_F(Listing, ACrashedTemporaryFileIsNoFileOfTheProgram) {
    WriteFileAtomic(dir_ + "home.ovpn", "remote home\r\n");
    WriteFileAtomic(dir_ + "home_CA.pem", "CA");
    const std::string left[] = {LeaveAtomicTemporary(dir_ + "home.ovpn"), LeaveAtomicTemporary(dir_ + "home_CA.pem")};
    for (const std::string& temp : left) ASSERT_TRUE(fs::exists(temp)) << temp;

    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*", {"home.ovpn", "home_CA.pem"}},
        {"*.*", {"home.ovpn", "home_CA.pem"}},
        {"*.ovpn", {"home.ovpn"}},
        {"home*", {"home.ovpn", "home_CA.pem"}},
        {"*_CA.pem", {"home_CA.pem"}},
        {"*.tmp", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ListNormalFiles(dir_ + c.pattern), c.names) << c.pattern;
    EXPECT_EQ(SslTlsTunnelNames(dir_), std::vector<std::string>{"home"});

    // The next write of the same file is not disturbed, and its file is a normal one.
    WriteFileAtomic(dir_ + "home.ovpn", "remote office\r\n");
    EXPECT_EQ(ReadFileBytes(dir_ + "home.ovpn"), "remote office\r\n");
    EXPECT_TRUE(FileExists(dir_ + "home.ovpn"));
    EXPECT_EQ(ListNormalFiles(dir_ + "*.ovpn"), std::vector<std::string>{"home.ovpn"});
}

}  // namespace
}  // namespace vvc::platform
