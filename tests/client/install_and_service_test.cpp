// Install paths from the registry, and the texts of the service actions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "client/install_paths.h"
#include "client/service_actions.h"
#include "gui/scripted_dialogs.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "support/temp_prefix.h"

namespace vvc {
namespace {

// The key is created first so that SetRegistryValue writes into a key that exists. A failed
// ASSERT_TRUE here returns only from this helper, and the calling test goes on.
void Set(RegRoot root, const std::string& key, const std::string& name, const RegVariant& v) {
    platform::RegCreateKey(root, key);
    ASSERT_TRUE(SetRegistryValue(root, key, name, v));
}

// With no install key under the prefix, ReadClientDir gives the default folder with no trailing
// separator. Each directory built from it adds its own subfolder and a closing backslash, as in
// "C:\Program files\OpenVPN" + "\Config\".
TEST(InstallPaths, DefaultsWhenTheKeyIsMissing) {
    VVC_NEEDS_PREFIX();
    test::TempPrefix prefix;
    EXPECT_EQ(ReadClientDir(), "C:\\Program files\\OpenVPN");
    const InstallPaths p = ReadInstallPaths();
    EXPECT_EQ(p.configDir, "C:\\Program files\\OpenVPN\\Config\\");
    EXPECT_EQ(p.templateDir, "C:\\Program files\\OpenVPN\\templates\\");
    EXPECT_EQ(p.helpDir, "C:\\Program files\\OpenVPN\\help\\");
#ifndef _WIN32  // a Windows machine always has its default profile's desktop
    EXPECT_EQ(p.exportDir, "\\Varnook tunnels");
#endif
    // The Windows folder default has no trailing separator, unlike the directories above.
    EXPECT_EQ(p.windowsDir, "C:\\Windows");
}

// ReadClientDir returns inst_dir exactly as stored, trailing backslash and all. Directory values
// read from the key always get a backslash appended, so "D:\cfg\" becomes "D:\cfg\\" with two.
TEST(InstallPaths, ValuesGetTheirSeparatorWithoutLookingAtThem) {
    VVC_NEEDS_PREFIX();
    test::TempPrefix prefix;
    Set(RegRoot::LocalMachine, kInstallKey, "inst_dir", std::string("D:\\Client\\"));
    Set(RegRoot::LocalMachine, kInstallKey, "config_dir", std::string("D:\\cfg\\"));
    // windir is stored as a 32-bit integer so the test can show that a non-string value comes back
    // as its decimal text, here "5".
    Set(RegRoot::LocalMachine, kInstallKey, "windir", std::int32_t{5});
    // The default profile's Desktop lives under the Users root. On non-Windows systems the export
    // folder is that path plus "\Varnook tunnels".
    Set(RegRoot::Users, kShellFoldersKey, "Desktop", std::string("C:\\Users\\Default\\Desktop"));
    EXPECT_EQ(ReadClientDir(), "D:\\Client\\");
    const InstallPaths p = ReadInstallPaths();
    EXPECT_EQ(p.configDir, "D:\\cfg\\\\");
    // The fallback for templates is built from the default client folder, not from the inst_dir
    // value "D:\Client\" set above.
    EXPECT_EQ(p.templateDir, "C:\\Program files\\OpenVPN\\templates\\") << "a missing value under the key";
#ifndef _WIN32  // Windows takes the Desktop of the account running the program (below)
    EXPECT_EQ(p.exportDir, "C:\\Users\\Default\\Desktop\\Varnook tunnels");
#endif
    EXPECT_EQ(p.windowsDir, "5");
}

#ifdef _WIN32
// A registry value as it stood, put back when the test ends.
class KeptValue {
public:
    // The value is queried twice: first with no buffer to learn its size, then into a buffer of
    // that size. existed_ turns true only if the second read succeeds. If the key or the value is
    // missing it stays false, and the destructor then deletes whatever the test wrote.
    KeptValue(RegRoot root, std::string key, std::string name) : root_(root), key_(std::move(key)), name_(std::move(name)) {
        platform::RegKeyPtr k;
        // A key that cannot be opened returns early and leaves existed_ false.
        if (platform::RegOpenKey(root_, key_, platform::kKeyRead, &k) != platform::kErrorSuccess) return;
        std::uint32_t size = 0;
        if (platform::RegQueryValue(*k, name_, &type_, nullptr, &size) != platform::kErrorSuccess) return;
        data_.resize(size);
        existed_ = platform::RegQueryValue(*k, name_, &type_, data_.data(), &size) == platform::kErrorSuccess;
    }
    // Objects of this class are destroyed in reverse order of declaration, so in the test below
    // keptMoved is restored before keptDefault.
    ~KeptValue() {
        if (!existed_) {
            platform::RegDeleteValue(root_, key_, name_);
            return;
        }
        // The original type and raw bytes go back unchanged, so an expandable string stays
        // expandable.
        Write(root_, key_, name_, type_, data_);
    }
    // The key is created before it is opened, so a value can be restored even if its key was
    // removed meanwhile. A failed ASSERT returns only from this function.
    static void Write(RegRoot root, const std::string& key, const std::string& name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data) {
        platform::RegCreateKey(root, key);
        platform::RegKeyPtr k;
        ASSERT_EQ(platform::RegOpenKey(root, key, platform::kKeyWrite, &k), platform::kErrorSuccess) << key;
        ASSERT_EQ(platform::RegSetValue(*k, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
                  platform::kErrorSuccess);
    }
    // A terminating NUL is appended to the bytes, so "ab" is written as three bytes.
    static void WriteText(RegRoot root, const std::string& key, const std::string& name, std::uint32_t type,
                          const std::string& text) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        Write(root, key, name, type, bytes);
    }

private:
    RegRoot root_;
    std::string key_, name_;
    // type_ and data_ hold the value exactly as read, for Write to put back.
    std::uint32_t type_ = 0;
    std::vector<std::uint8_t> data_;
    // This stays false unless the constructor's second query succeeded.
    bool existed_ = false;
};

// Each byte is cast to unsigned char before tolower, which keeps bytes above 127 in tolower's
// valid range. This makes path comparisons ignore letter case.
std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The export folder is on the Desktop of the account running the program: never the
// default profile's (the system account's on Windows 10/11), and a Desktop moved
// elsewhere (as OneDrive moves it) is followed.
TEST(InstallPaths, TheExportFolderIsOnTheDesktopOfTheAccountRunningTheProgram) {
    VVC_NEEDS_PREFIX();
    test::TempPrefix prefix;
    // The expected export path is built from USERPROFILE, so the test cannot run without it.
    const char* profile = std::getenv("USERPROFILE");
    ASSERT_TRUE(profile && *profile);
    const std::string systemDesktop = "C:\\Windows\\System32\\config\\systemprofile\\Desktop";
    KeptValue keptDefault(RegRoot::Users, kShellFoldersKey, "Desktop");
    // The default profile's Desktop is pointed at the system profile, so an export path taken from
    // it would show up as "systemprofile".
    KeptValue::WriteText(RegRoot::Users, kShellFoldersKey, "Desktop", platform::kRegSz, systemDesktop);

    const std::string own = ReadInstallPaths().exportDir;
    EXPECT_EQ(Folded(own), Folded(std::string(profile) + "\\Desktop\\Varnook tunnels"));
    EXPECT_EQ(own.find("systemprofile"), std::string::npos);

    const char* userFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    // This is the per-user Desktop value, saved so it can be put back after the test.
    KeptValue keptMoved(RegRoot::CurrentUser, userFolders, "Desktop");
    const std::string moved = std::string(profile) + "\\OneDrive - Example\\Desktop";
    // The folder the moved Desktop points to is created before the value is written.
    std::filesystem::create_directories(moved);
    // The value is stored as an expandable string holding %USERPROFILE%, so the result matches
    // only if the variable is expanded to the profile path.
    KeptValue::WriteText(RegRoot::CurrentUser, userFolders, "Desktop", platform::kRegExpandSz,
                         "%USERPROFILE%\\OneDrive - Example\\Desktop");
    EXPECT_EQ(Folded(ReadInstallPaths().exportDir), Folded(moved + "\\Varnook tunnels"));
    // The error_code overload of remove_all keeps a failed cleanup from throwing at the end of the
    // test.
    std::error_code ec;
    std::filesystem::remove_all(std::string(profile) + "\\OneDrive - Example", ec);
}
#endif

// inst_dir is given an 8-byte QWORD value, a type the reader does not handle. ReadClientDir must
// then throw NumberedError 1001 rather than fall back to the default.
TEST(InstallPaths, AnUnsupportedTypeIsError1001) {
    VVC_NEEDS_PREFIX();
    test::TempPrefix prefix;
    platform::RegCreateKey(RegRoot::LocalMachine, kInstallKey);
    platform::RegKeyPtr key;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, kInstallKey, platform::kKeyWrite, &key), 0);
    const std::uint8_t data[8] = {};
    ASSERT_EQ(platform::RegSetValue(*key, "inst_dir", platform::kRegQword, data, 8), 0);
    // The key is closed before it is read through ReadClientDir.
    platform::RegCloseKey(key);
    try {
        ReadClientDir();
        // This line is reached only if no exception was thrown.
        FAIL() << "no error";
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), 1001);
        EXPECT_STREQ(e.what(), "Unsupported value type");
    }
}

// The program path is the folder plus "\bin\openvpn-gui.exe", quoted because the folder contains a
// space. The argument is the tunnel name plus ".ovpn".
TEST(ServiceActions, ImagePathQuotesTheProgram) {
    EXPECT_EQ(ServiceImagePath("C:\\Program files\\OpenVPN", "office"),
              "\"C:\\Program files\\OpenVPN\\bin\\openvpn-gui.exe\" --connect office.ovpn");
}

// Only the exact suffix "   (SSL/TLS)", with three spaces, marks an SSL/TLS entry. Both that
// suffix and "   (IPsec)" are cut off to give the name. "x(SSL/TLS)" has no spaces, so it is
// neither marked nor shortened.
TEST(ServiceActions, EntriesAndNames) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"office   (SSL/TLS)", true, "office"},
        {"office   (IPsec)", false, "office"},
        {"office", false, "office"},
        {"", false, ""},
        {"x(SSL/TLS)", true, "x(SSL/TLS)"},
    };
    for (const auto& [entry, ssl, name] : cases) {
        EXPECT_EQ(IsSslTlsServiceEntry(entry), ssl) << entry;
        EXPECT_EQ(ServiceTunnelName(entry), name) << entry;
    }
}

// Each helper appends a fixed relative path to the folder it is given. HelpPage expects a folder
// that already ends in a separator, while IpsecLog adds one itself.
TEST(ServiceActions, BatchFilesAndDocuments) {
    const std::string F = "C:\\Program files\\OpenVPN";
    EXPECT_EQ(StartIpsecBatch(F), F + "\\ipsec\\startipsec.bat");
    EXPECT_EQ(DeleteIpsecServiceBatch(F), F + "\\bin\\deleteservice.bat");
    EXPECT_EQ(DeleteSslTlsServiceBatch(F), F + "\\bin\\SSLTLSserdel.bat");
    EXPECT_EQ(StartSslTlsServiceBatch(F), F + "\\bin\\SSLTLSserstart.bat");
    EXPECT_EQ(StartServiceBatch(F), F + "\\bin\\startservice.bat");
    EXPECT_EQ(HelpPage("C:\\help\\"), "C:\\help\\Frame.html");
    EXPECT_EQ(IpsecLog("C:\\Windows"), "C:\\Windows\\debug\\oakley.log");
}

// The main window and the SSL/TLS editor tell the user the same way.
TEST(ServiceActions, ABatchFileNotStartedIsToldByName) {
    VVC_NEEDS_PREFIX();
    test::TempPrefix prefix;
    // Three kinds of file are set up: a script that runs, a script whose interpreter is missing,
    // and a directory named like a batch file.
    prefix.put("C:\\b\\works.bat", "#!/bin/sh\nexit 0\n");
    prefix.put("C:\\b\\broken.bat", "#!/nonexistent/interpreter\n");  // exists, cannot be started
    prefix.mkdir("C:\\b\\folder.bat");
    // owner_all gives the owner execute permission, so both scripts can be started.
    for (const char* f : {"works.bat", "broken.bat"})
        std::filesystem::permissions(prefix.native(std::string("C:\\b\\") + f), std::filesystem::perms::owner_all);

    struct Case {
        const char* file;
        const char* message;  // "" = started, nothing told
    } cases[] = {
        {"C:\\b\\works.bat", ""},
#ifndef _WIN32  // cmd starts any .bat file
        {"C:\\b\\broken.bat", "The batch file could not be started: C:\\b\\broken.bat"},
#endif
        {"C:\\b\\missing.bat", "The batch file does not exist: C:\\b\\missing.bat"},
        {"C:\\b\\folder.bat", "The batch file does not exist: C:\\b\\folder.bat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        gui::ScriptedDialogs dialogs;
        // Any dialog the script did not expect fails the test and shows its text.
        dialogs.onUnexpected = [](const std::string& m) { ADD_FAILURE() << m; };
        const bool told = *c.message != 0;
        // An Ok answer is queued only when a message box is expected.
        if (told) dialogs.answerMessage(gui::Answer::Ok);
        // StartBatch returns true exactly when the file was started and nothing was shown.
        EXPECT_EQ(StartBatch(dialogs, c.file), !told);
        ASSERT_EQ(dialogs.shown().size(), told ? 1u : 0u);
        if (!told) continue;
        const auto& box = dialogs.shown().front();
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.title, "varnook-client");
        EXPECT_EQ(box.buttons, gui::Buttons::Ok);
        EXPECT_EQ(box.icon, gui::Icon::Exclamation);

        // The record is cleared and a new Ok answer queued, so the count below covers only the box
        // shown by ReportBatchNotStarted.
        dialogs.clearShown();
        dialogs.answerMessage(gui::Answer::Ok);
        ReportBatchNotStarted(dialogs, c.file);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown().front().text, c.message);
    }
}

// "Set as service" says what failed, naming the key, and never throws: a missing
// key, access denied (Windows: an existing key of a service of another account),
// a registry that cannot be written.
TEST(ServiceActions, SetAsServiceTellsWhatFailed) {
    VVC_NEEDS_PREFIX();
    const std::string from = "C:\\OpenVPN";
    // The message must name the key with its full root prefix.
    const std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(kSslTlsServiceKey);
    struct Case { const char* what; bool keyThere, storeWritable; const char* says; } cases[] = {
        {"key missing", false, true, " is missing"},
#ifndef _WIN32  // the registry file of the prefix
        {"registry not writable", true, false, "The registry could not be written"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh prefix, so a key created in one case is not present in the next.
        test::TempPrefix prefix;
        // The start script exists and is executable, so any failure comes from the registry.
        prefix.put(StartSslTlsServiceBatch(from), "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(prefix.native(StartSslTlsServiceBatch(from)), std::filesystem::perms::owner_all);
        if (c.keyThere) platform::RegCreateKey(RegRoot::LocalMachine, std::string(kSslTlsServiceKey));
        // The new registry file cannot be made where it must go (root may write anywhere).
        if (!c.storeWritable) std::filesystem::create_directories(prefix.root() / ".registry.reg.tmp");
        gui::ScriptedDialogs dialogs;
        dialogs.onUnexpected = [](const std::string& m) { ADD_FAILURE() << m; };
        dialogs.answerMessage(gui::Answer::Ok);
        // done starts true, so an exception, which skips the assignment, also fails the
        // EXPECT_FALSE that follows.
        bool done = true;
        EXPECT_NO_THROW(done = SetAsService(dialogs, from, "office   (SSL/TLS)"));
        EXPECT_FALSE(done);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        const std::string& text = dialogs.shown().front().text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find(key), std::string::npos) << text;
        // "office" is the tunnel name left after the "   (SSL/TLS)" suffix is cut from the entry.
        EXPECT_NE(text.find("office"), std::string::npos) << text;
    }
    // Each error code gets its own text and every text names the key. Only file-not-found says
    // "missing".
    struct Text { long error; const char* says; } texts[] = {
        {platform::kErrorFileNotFound, " is missing"},
        {platform::kErrorAccessDenied, "Access to the registry key " },
        {platform::kErrorRegistryIoFailed, "The registry could not be written"},
    };
    for (const Text& t : texts) {
        const std::string text = ServiceNotSetText(t.error, "office");
        EXPECT_NE(text.find(t.says), std::string::npos) << text;
        EXPECT_NE(text.find(key), std::string::npos) << text;
        if (t.error != platform::kErrorFileNotFound) {
            EXPECT_EQ(text.find("missing"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace vvc
