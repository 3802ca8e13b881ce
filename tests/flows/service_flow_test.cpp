// The service and IPsec actions of the main window, against the sample
// installation's batch files (or small scripts of the test's own).
#include <QElapsedTimer>
#include <QTimer>

#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "platform/registry.h"

namespace vvc::test {
namespace {

#ifdef _WIN32
// The line ending that the batch file's own echo writes into runs.txt: CRLF under cmd on Windows,
// LF under sh elsewhere, so the check on runs.txt near the end of the file holds on either system.
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

using gui::MainWindow;

// The key the SSL/TLS service script creates; its ImagePath value is what imagePath() reads, and
// its absence after an action shows that no SSL/TLS service was set up.
const std::string kSslTlsKey = "SYSTEM\\CurrentControlSet\\Services\\SSLTLS";
// Appears once startservice.bat has run; tests poll for it with Eventually because that script is
// not waited for.
const std::string kIpsecServiceKey = "SYSTEM\\CurrentControlSet\\Services\\VarnookIPsec";
// Folder of the .ovpn files in the sample installation; startWith puts office.ovpn here so the
// list holds one SSL/TLS entry.
const std::string kConfig = "C:\\Program Files\\OpenVPN\\config\\";
// Its conn lines give the IPsec entries; startWith writes just one, tokyo.
const std::string kIpsecConf = "C:\\Program Files\\OpenVPN\\ipsec\\ipsec.conf";

// Reports only whether opening the key for reading succeeded, so any error, not only a missing
// key, counts as absent.
bool KeyExists(const std::string& key) {
    platform::RegKeyPtr k;
    return platform::RegOpenKey(RegRoot::LocalMachine, key, platform::kKeyRead, &k) == platform::kErrorSuccess;
}

// The batch files run on their own; give one a generous while to leave its trace.
bool Eventually(const std::function<bool()>& done) {
    // Polls done() every 50 ms through qWait, which keeps processing Qt events, and gives up with
    // false once more than 20 s have passed, that is after about 400 polls of a trace that never
    // appears.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QTest::qWait(50);
    }
    return true;
}

// Each test lays down the sample installation and picks a settings form, so the list shows IPsec
// entries, SSL/TLS entries or both.
class ServiceActions : public FlowTest {
protected:
    // The files and settings must be in place before start(), since the main window reads them
    // when it loads; with Both, row 0 is "tokyo   (IPsec)" and row 1 is "office   (SSL/TLS)".
    MainWindow& startWith(ClientSettingsForm form) {
        laySample();
        prefix.put(kConfig + "office.ovpn", "");
        prefix.put(kIpsecConf, "conn tokyo\r\n  left=%any\r\n");
        writeSettings(form);
        return start();
    }
    std::string imagePath() {
        return RegString(GetRegistryValue(RegRoot::LocalMachine, kSslTlsKey, "ImagePath"));
    }
    // A batch file of the test's own, in the form this system runs.
    void putBatch(const std::string& file, const std::string& sh, const std::string& cmd) {
#ifdef _WIN32
        (void)sh;
        prefix.put(file, cmd);
#else
        (void)cmd;
        prefix.put(file, sh);
        // Replaces the file's permissions with read, write and execute for the owner alone, so the
        // sh script can be run directly.
        std::filesystem::permissions(prefix.native(file), std::filesystem::perms::owner_all);
#endif
    }
};

// Row 1 is the SSL/TLS entry; the written ImagePath puts the executable path, which holds a space,
// in quotes and follows it with --connect and the bare .ovpn file name.
TEST_F(ServiceActions, SetAsServiceForAnSslTlsEntryWritesTheQuotedImagePath) {
    MainWindow& m = startWith(ClientSettingsForm::Both);
    // Rows are checked before selecting by index: IPsec entries come first, each name padded with
    // three spaces and a kind suffix.
    ASSERT_EQ(m.entries(), (std::vector<std::string>{"tokyo   (IPsec)", "office   (SSL/TLS)"}));
    // The key must be missing beforehand, or the ImagePath check could pass on stale state.
    ASSERT_FALSE(KeyExists(kSslTlsKey));
    select(m.tunnelList, 1);
    trigger(m.setAsServiceAction);
    // The service script has run (it creates the key) before ImagePath is written.
    EXPECT_EQ(imagePath(), "\"C:\\Program Files\\OpenVPN\\bin\\openvpn-gui.exe\" --connect office.ovpn");
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(KeyExists(kIpsecServiceKey));
}

// A case in which Set as service falls to the IPsec script rather than the SSL/TLS one.
struct OtherEntryCase {
    const char* what;
    ClientSettingsForm form;
    int row;  // -1: nothing selected
};

class SetAsServiceOther : public ServiceActions, public ::testing::WithParamInterface<OtherEntryCase> {};

// Even SslTlsOnly row 0, the office file, expects the IPsec script: there the name carries no
// suffix, and only a row marked "(SSL/TLS)" leads to the SSL/TLS script.
const OtherEntryCase kOtherEntries[] = {
    {"BothIpsecEntry", ClientSettingsForm::Both, 0},
    {"SslTlsOnlyBareName", ClientSettingsForm::SslTlsOnly, 0},
    {"IpsecOnlyBareName", ClientSettingsForm::IpsecOnly, 0},
    {"NothingSelected", ClientSettingsForm::Both, -1},
};

TEST_P(SetAsServiceOther, StartsTheIpsecServiceScript) {
    MainWindow& m = startWith(GetParam().form);
    if (GetParam().row >= 0) select(m.tunnelList, GetParam().row);
    trigger(m.setAsServiceAction);
    EXPECT_TRUE(Eventually([] { return KeyExists(kIpsecServiceKey); })) << "startservice.bat did not run";
    EXPECT_FALSE(KeyExists(kSslTlsKey));
    EXPECT_TRUE(dialogs.shown().empty());
}

// The name generator turns each case's what into the test name, e.g.
// Entries/SetAsServiceOther.StartsTheIpsecServiceScript/BothIpsecEntry.
INSTANTIATE_TEST_SUITE_P(Entries, SetAsServiceOther, ::testing::ValuesIn(kOtherEntries),
                         [](const auto& info) { return std::string(info.param.what); });

// With no entries, the first trigger disables the action; the second shows that a disabled QAction
// does nothing.
TEST_F(ServiceActions, SetAsServiceWithAnEmptyListDisablesItself) {
    laySample();
    writeSettings(ClientSettingsForm::SslTlsOnly);
    MainWindow& m = start();
    ASSERT_EQ(m.tunnelList->count(), 0);
    trigger(m.setAsServiceAction);
    EXPECT_FALSE(m.setAsServiceAction->isEnabled());
    trigger(m.setAsServiceAction);  // a disabled entry does nothing
    // Gives a script started in error time to leave its key before the check.
    QTest::qWait(300);
    EXPECT_FALSE(KeyExists(kIpsecServiceKey));
    EXPECT_TRUE(dialogs.shown().empty());
    // Until the main window is loaded again.
    EXPECT_TRUE(forms->restartMain().setAsServiceAction->isEnabled());
}

TEST_F(ServiceActions, ImagePathIsNotWrittenWhenTheServiceKeyIsStillMissing) {
    MainWindow& m = startWith(ClientSettingsForm::Both);
    // A start script that succeeds yet creates no key, so the window has nothing to write
    // ImagePath into.
    prefix.put("C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(prefix.native("C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat"),
                                 std::filesystem::perms::owner_all);
    select(m.tunnelList, 1);
    // The queued answer matches only a box whose text contains the key path, so the warning must
    // name the missing key.
    dialogs.answerMessage(gui::Answer::Ok, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS");
    trigger(m.setAsServiceAction);
    EXPECT_FALSE(KeyExists(kSslTlsKey));
    EXPECT_EQ(dialogs.shown().back().icon, gui::Icon::Exclamation);
}

// The box appears right after the script starts; the script goes on alone and its oakley.log shows
// up later, hence the poll.
TEST_F(ServiceActions, StartIpsecSaysSoAfterStartingTheScript) {
    MainWindow& m = startWith(ClientSettingsForm::Both);
    dialogs.answerMessage(gui::Answer::Ok);
    trigger(m.startIpsecAction);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const auto& box = dialogs.shown().front();
    EXPECT_EQ(box.text, "IPsec Started");
    EXPECT_EQ(box.title, "varnook-client");
    EXPECT_EQ(box.buttons, gui::Buttons::Ok);
    EXPECT_EQ(box.icon, gui::Icon::None);
    EXPECT_TRUE(Eventually([this] { return prefix.exists("C:\\Windows\\debug\\oakley.log"); }));
}

// A batch file that ends with a non-zero exit code is a failure: the window names it
// and shows its last output, and says nothing of success.
struct FailingBatchCase {
    const char* what;
    // A pointer to member lets one table cover several QAction members; the test applies it to the
    // window as m.*c.action.
    QAction* MainWindow::*action;
    // Selected before triggering; 1 picks office, the only row that leads to SSLTLSserstart.bat.
    int row;
    const char* file;
};

class FailingBatch : public ServiceActions, public ::testing::WithParamInterface<FailingBatchCase> {};

const FailingBatchCase kFailing[] = {
    {"StartIpsec", &MainWindow::startIpsecAction, 0, "C:\\Program Files\\OpenVPN\\ipsec\\startipsec.bat"},
    {"DeleteIpsecService", &MainWindow::deleteIpsecServiceAction, 0, "C:\\Program Files\\OpenVPN\\bin\\deleteservice.bat"},
    {"DeleteSslTlsService", &MainWindow::deleteSslTlsServiceAction, 0, "C:\\Program Files\\OpenVPN\\bin\\SSLTLSserdel.bat"},
    {"SetAsServiceIpsec", &MainWindow::setAsServiceAction, 0, "C:\\Program Files\\OpenVPN\\bin\\startservice.bat"},
    {"SetAsServiceSslTls", &MainWindow::setAsServiceAction, 1, "C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat"},
};

TEST_P(FailingBatch, IsReportedWithItsLastOutputAndNoSuccess) {
    const FailingBatchCase& c = GetParam();
    MainWindow& m = startWith(ClientSettingsForm::Both);
    // The script writes one line to standard output, then one to standard error, and exits 1; the
    // expected text lists both in that order after "Its last output:", so both streams must be
    // gathered.
    putBatch(c.file, "#!/bin/sh\necho working\necho 'script: cannot reach the service manager' >&2\nexit 1\n",
             "@echo off\r\necho working\r\necho script: cannot reach the service manager 1>&2\r\nexit /b 1\r\n");
    select(m.tunnelList, c.row);
    dialogs.answerMessage(gui::Answer::Ok);
    trigger(m.*c.action);
    ASSERT_EQ(dialogs.shown().size(), 1u) << "nothing else, no \"IPsec Started\"";
    EXPECT_EQ(dialogs.shown().front().text, std::string("The batch file failed with exit code 1: ") + c.file +
                                                "\n\nIts last output:\nworking\nscript: cannot reach the service manager");
    EXPECT_EQ(dialogs.shown().front().icon, gui::Icon::Exclamation);
    // Matters most for SetAsServiceSslTls, where a success would go on to write ImagePath.
    EXPECT_FALSE(KeyExists(kSslTlsKey)) << "no ImagePath after a failed service script";
}

INSTANTIATE_TEST_SUITE_P(Actions, FailingBatch, ::testing::ValuesIn(kFailing),
                         [](const auto& info) { return std::string(info.param.what); });

// While the window waits for a batch file it goes on: its timers fire (here the one
// that lets the batch file end, after 8 s), and what the user clicks or presses
// meanwhile (the menu's shortcut again, a button) is not taken as a request.
TEST_F(ServiceActions, TheWindowGoesOnWhileItWaitsForABatchFile) {
    MainWindow& m = startWith(ClientSettingsForm::Both);
    const std::string folder = "C:\\Program Files\\OpenVPN\\ipsec\\";
    // The batch file runs in its own folder: "release" and "runs.txt" are found there.
    putBatch(folder + "startipsec.bat",
             "#!/bin/sh\necho run >> runs.txt\nwhile [ ! -e release ]; do sleep 0.05; done\n",
             "@echo off\r\n>>runs.txt echo run\r\n:wait\r\nif not exist release goto wait\r\n");
    // Started just before the trigger, so press fires about 1 s and release about 8 s into the
    // wait.
    QElapsedTimer clock;
    qint64 releasedAt = -1, pressedAt = -1;
    QTimer press(&m), release(&m);
    press.setSingleShot(true);
    release.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&] {
        pressedAt = clock.elapsed();
        QTest::keyClick(&m, Qt::Key_S, Qt::ControlModifier);
        // An ASSERT inside the lambda only leaves the lambda, so the click below is skipped but
        // the test goes on.
        ASSERT_TRUE(m.newIpsecButton->isVisible());
        QTest::mouseClick(m.newIpsecButton, Qt::LeftButton, {}, m.newIpsecButton->rect().center());
    });
    QObject::connect(&release, &QTimer::timeout, [&] {
        releasedAt = clock.elapsed();
        prefix.put(folder + "release", "");
    });
    dialogs.answerMessage(gui::Answer::Ok, "IPsec Started");
    clock.start();
    press.start(1000);
    release.start(8000);
    // Returns only when the script ends, which cannot be before release writes the file at about 8
    // s.
    trigger(m.startIpsecAction);
    const qint64 waited = clock.elapsed();
    EXPECT_GE(pressedAt, 0) << "the timer did not fire during the wait";
    EXPECT_GE(releasedAt, 0) << "the timer did not fire during the wait";
    // Holds only if the trigger returned after the release, at 8 s or later; under 25 s means it
    // ended when the script did.
    EXPECT_GE(waited, releasedAt);
    EXPECT_LT(waited, 25000) << "the wait ended at its limit, not when the batch file ended";
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // Exactly one "run" line: the Ctrl+S pressed during the wait did not start the script a second
    // time.
    EXPECT_EQ(prefix.get(folder + "runs.txt"), "run" + std::string(kLineEnd)) << "the second request ran it again";
    EXPECT_EQ(forms->find<gui::IpsecEditor>(), nullptr) << "the click during the wait opened the IPsec editor";
}

// Has no row field: IsReportedByName selects row 1 only for SSLTLSserstart.bat and row 0 for the
// rest.
struct MissingBatchCase {
    const char* what;
    QAction* MainWindow::*action;
    const char* file;
};

class MissingBatch : public ServiceActions, public ::testing::WithParamInterface<MissingBatchCase> {};

const MissingBatchCase kMissing[] = {
    {"StartIpsec", &MainWindow::startIpsecAction, "C:\\Program Files\\OpenVPN\\ipsec\\startipsec.bat"},
    {"DeleteIpsecService", &MainWindow::deleteIpsecServiceAction, "C:\\Program Files\\OpenVPN\\bin\\deleteservice.bat"},
    {"DeleteSslTlsService", &MainWindow::deleteSslTlsServiceAction, "C:\\Program Files\\OpenVPN\\bin\\SSLTLSserdel.bat"},
    {"SetAsServiceIpsec", &MainWindow::setAsServiceAction, "C:\\Program Files\\OpenVPN\\bin\\startservice.bat"},
    {"SetAsServiceSslTls", &MainWindow::setAsServiceAction, "C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat"},
};

TEST_P(MissingBatch, IsReportedByName) {
    const MissingBatchCase& c = GetParam();
    MainWindow& m = startWith(ClientSettingsForm::Both);
    // Removes the sample's copy through its native path, so the window finds nothing at the
    // Windows-style path.
    std::filesystem::remove(prefix.native(c.file));
    select(m.tunnelList, std::string(c.file).ends_with("SSLTLSserstart.bat") ? 1 : 0);
    dialogs.answerMessage(gui::Answer::Ok);
    trigger(m.*c.action);
    ASSERT_EQ(dialogs.shown().size(), 1u) << "nothing else, no \"IPsec Started\"";
    // The message names the file by its Windows-style path, the same text as in the table.
    EXPECT_EQ(dialogs.shown().front().text, std::string("The batch file does not exist: ") + c.file);
    EXPECT_FALSE(KeyExists(kSslTlsKey));
}

// Each case is named after its what, as for the other suites.
INSTANTIATE_TEST_SUITE_P(Actions, MissingBatch, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vvc::test
