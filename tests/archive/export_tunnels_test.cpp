// The export without its window: which files, where, and what the user is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/export_tunnels.h"
#include "archive_util.h"
#include "platform/file_lock.h"
#include "support/temp_prefix.h"

using namespace vvc::archive;
using vvc::test::UnzipNames;
namespace fs = std::filesystem;

namespace {

// Sorted returns a sorted copy, so archive listings are compared without depending on the order in
// which UnzipNames reports entries.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class Export : public ::testing::Test {
protected:
    // SetUp fills the configuration folder: two top-level files and two in office match *.pem or
    // *.ovpn, while home.key and notes.txt match neither and must stay out of the archive.
    void SetUp() override {
        prefix.put("C:\\Program Files\\OpenVPN\\config\\home.ovpn", "remote home\r\n");
        prefix.put("C:\\Program Files\\OpenVPN\\config\\home.pem", "CERT");
        prefix.put("C:\\Program Files\\OpenVPN\\config\\home.key", "STATIC KEY");
        prefix.put("C:\\Program Files\\OpenVPN\\config\\office\\office.ovpn", "remote office\r\n");
        prefix.put("C:\\Program Files\\OpenVPN\\config\\office\\ca.pem", "CA");
        prefix.put("C:\\Program Files\\OpenVPN\\config\\office\\notes.txt", "no");
        // The lock file every save leaves in the folder is none of the tunnels' files.
        vvc::platform::FolderLock lock(path, "test");
    }
    // prefix maps the Windows-style paths used throughout to a temporary location, and
    // prefix.native gives the real path when the test reads files directly.
    vvc::test::TempPrefix prefix;
    // path ends with a backslash, yet the builder's base path is expected without it, so
    // ExportTunnels drops the trailing separator.
    const std::string path = "C:\\Program Files\\OpenVPN\\config\\";
    const std::string exportPath = "C:\\Users\\admin\\Desktop\\export";
};

}  // namespace

TEST_F(Export, PacksTunnelFilesUnderRelativePathsIntoANewFolder) {
    // Only Desktop is made; the export folder itself is missing, so success shows ExportTunnels
    // creates that last folder.
    prefix.mkdir("C:\\Users\\admin\\Desktop");
    ZipBuilder zipBuilder;
    int asked = 0;
    // Both handlers count calls; with the two flags passed as false, no prompt may reach them and
    // asked stays 0.
    zipBuilder.passwordRequest = [&](std::string&, std::int32_t, bool, bool&) { ++asked; };
    zipBuilder.commentRequest = [&](std::string&, bool&) { ++asked; };
    ExportResult r = ExportTunnels(zipBuilder, exportPath, path, false, false);
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.message, "Exported to: C:\\Users\\admin\\Desktop\\export\\varnook.zip");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(zipBuilder.basePath(), "C:\\Program Files\\OpenVPN\\config");
    // Vector equality is order-sensitive, so *.pem must come before *.ovpn.
    EXPECT_EQ(zipBuilder.fileSpecs(), (std::vector<std::string>{"*.pem", "*.ovpn"}));
    EXPECT_EQ(zipBuilder.messageLevel(), 2);
    EXPECT_FALSE(zipBuilder.storeDirectories());
    EXPECT_FALSE(zipBuilder.progress);  // the window's events are left as they were

    const fs::path zip = prefix.native(exportPath + "\\varnook.zip");
    // Entry names are relative to the configuration folder with forward slashes, so the subfolder
    // appears as office/...; home.key and notes.txt are absent.
    EXPECT_EQ(Sorted(UnzipNames(zip)),
              Sorted({"home.pem", "office/ca.pem", "home.ovpn", "office/office.ovpn"}));

    // A second run writes the same archive again, with what is there now.
    fs::remove(prefix.native(path + "office\\ca.pem"));
    // The same builder is reused; the missing office/ca.pem in the result shows the archive is
    // written anew rather than appended to.
    r = ExportTunnels(zipBuilder, exportPath, path, false, false);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(Sorted(UnzipNames(zip)), Sorted({"home.pem", "home.ovpn", "office/office.ovpn"}));
}

TEST_F(Export, FailuresAreToldWithTheirReason) {
    ZipBuilder zipBuilder;
    // Only the last folder is created: its parent is missing here.
    ExportResult r = ExportTunnels(zipBuilder, "C:\\missing\\export", path, false, false);
    EXPECT_FALSE(r.success);
    // rfind with position 0 returns 0 only when the message starts with the given text.
    EXPECT_EQ(r.message.rfind("Zipping failed.", 0), 0u) << r.message;
    EXPECT_NE(r.message.find("C:\\missing\\export"), std::string::npos) << r.message;

    // Passwords that differ.
    prefix.mkdir("C:\\Users\\admin\\Desktop");
    // The first request gets "one" and the confirming request gets "two", so verification must
    // fail.
    zipBuilder.passwordRequest = [](std::string& p, std::int32_t, bool confirm, bool&) { p = confirm ? "two" : "one"; };
    r = ExportTunnels(zipBuilder, exportPath, path, true, false);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Zipping failed.\nPassword verification failed: the two passwords differ.");
    // A failed verification leaves no archive behind.
    EXPECT_FALSE(prefix.exists(exportPath + "\\varnook.zip"));

    // No configuration folder known.
    r = ExportTunnels(zipBuilder, exportPath, "", false, false);
    // Only the failure is checked here, not its wording.
    EXPECT_FALSE(r.success);

    // No export folder known (no Desktop): never the root of the drive.
    r = ExportTunnels(zipBuilder, "", path, false, false);
    // An empty export folder must fail outright instead of falling back to the drive root.
    EXPECT_FALSE(r.success);
    EXPECT_NE(r.message.find("export folder is not known"), std::string::npos) << r.message;
    EXPECT_FALSE(prefix.exists("C:\\varnook.zip"));
}

TEST(ExportAnswers, PromptsAndTrimmedAnswers) {
    EXPECT_STREQ(PasswordPrompt(false), "Enter password:");
    EXPECT_STREQ(PasswordPrompt(true), "Confirm password:");
    struct Case {
        std::optional<std::string> answer;
        std::string out;
        bool cancel;
    };
    // Answers are trimmed on both sides; an all-space, empty or absent answer gives empty output
    // and sets cancel.
    const Case cases[] = {
        {std::string("  pw  "), "pw", false},
        {std::string("    "), "", true},
        {std::string(""), "", true},
        {std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        std::string out;
        bool cancel = false;
        AnswerRequest(c.answer, out, cancel);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(cancel, c.cancel);
    }
}
