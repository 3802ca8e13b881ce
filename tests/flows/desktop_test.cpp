// A whole session on a real desktop, as a user has it: first start with the
// installation laid out (batch files included), the layout chosen, an SSL/TLS tunnel
// and an IPsec tunnel created, the tunnels exported and imported again. Runs only when
// VVC_DESKTOP_SHOTS names a folder, which receives a picture of every window on the
// way (scripts/desktop-check.sh runs it under Wine on Xvfb with Qt's windows platform).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "about/about.h"
#include "app/chooser.h"
#include "client/install_paths.h"
#include "archive/export_window.h"
#include "archive/import_window.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "ssltls/ssltls_editor.h"

namespace vvc::test {
namespace {

using gui::Answer;

constexpr char kConfig[] = "C:\\Program Files\\OpenVPN\\config\\";
constexpr char kCerts[] = "C:\\Certs\\";
// The export goes to the default profile's desktop, which the machine names (a new
// Linux prefix: the sample's; a Windows machine: its own).
std::string ArchivePath() { return ReadInstallPaths().exportDir + "\\varnook.zip"; }
const std::string kAdapterClass =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Answers as a user does: the box that asks to wait for the adapter's driver is
// closed once the installer's batch file has added the adapter.
class Answers : public gui::ScriptedDialogs {
protected:
    Answer showMessage(const gui::MessageRequest& r) override {
        if (r.title == "Please wait") {
            bool added = false;
            for (int i = 0; i < 1200 && !added; ++i) {
                std::vector<std::string> ids;
                added = platform::RegEnumerate(RegRoot::LocalMachine, kAdapterClass, nullptr, &ids) ==
                            platform::kErrorSuccess &&
                        !ids.empty();
                if (!added) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(added) << "the adapter installer added no adapter";
        }
        return ScriptedDialogs::showMessage(r);
    }
};

class Desktop : public FlowTest {
protected:
    Desktop() {
        answers.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
        forms = std::make_unique<gui::Forms>(answers);
        forms->onEnd = [this](int code) { endedWith = code; };
    }
    ~Desktop() override {
        forms.reset();
        settle();
    }
    void TearDown() override {
        FlowTest::TearDown();
        EXPECT_TRUE(answers.allAnswered()) << answers.pending() << " queued answer(s) were not asked for";
    }
    void SetUp() override {
        const char* dir = std::getenv("VVC_DESKTOP_SHOTS");
        if (!dir || !*dir) GTEST_SKIP() << "VVC_DESKTOP_SHOTS is not set";
        dir_ = QString::fromLocal8Bit(dir);
        laySample();
        prefix.put(std::string(kCerts) + "ca.pem", "CA certificate\r\n");
        prefix.put(std::string(kCerts) + "client.pem", "public key\r\n");
        prefix.put(std::string(kCerts) + "client.key", "private key\r\n");
    }
    // The window as the screen shows it, once it has been painted.
    void shot(QWidget* w, const char* name) {
        ASSERT_NE(w, nullptr) << name;
        ASSERT_TRUE(w->isVisible()) << name;
        QTest::qWait(300);
        ASSERT_TRUE(w->grab().save(dir_ + "/" + QString::fromLatin1(name) + ".png")) << name;
    }
    static void type(QLineEdit* box, const QString& keys) {
        box->setFocus();
        QTest::keyClicks(box, keys);
    }
    static void option(QRadioButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->height() / 2, b->height() / 2));
        settle();
    }
    QString dir_;
    Answers answers;
};

TEST_F(Desktop, WholeSession) {
    // First start: no configuration yet, the chooser asks for the layout.
    gui::StartProgram(*forms);
    settle();
    gui::TypeChooser* chooser = forms->find<gui::TypeChooser>();
    shot(chooser, "01_chooser");
    option(chooser->bothOption);
    click(chooser->saveButton);
    gui::MainWindow& m = main();
    shot(&m, "02_main_empty");

    // An SSL/TLS tunnel of the "Client" type; saving installs and names its adapter
    // through the installation's batch files.
    click(m.newSslTlsButton);
    gui::SslTlsEditor* ssl = forms->find<gui::SslTlsEditor>();
    ASSERT_NE(ssl, nullptr);
    type(ssl->nameEdit, "Office");
    type(ssl->remoteAddressEdit, "192.0.2.10");
    answers.answerOpenFile(std::string(kCerts) + "ca.pem");
    click(ssl->caRootButton);
    answers.answerOpenFile(std::string(kCerts) + "client.pem");
    click(ssl->publicKeyButton);
    answers.answerOpenFile(std::string(kCerts) + "client.key");
    click(ssl->privateKeyButton);
    shot(ssl, "03_ssltls_editor");
    answers.answerMessage(Answer::Ok, "");
    click(ssl->submitButton);
    EXPECT_EQ(forms->find<gui::SslTlsEditor>(), nullptr) << "a completed save closes the editor";
    EXPECT_EQ(prefix.get(std::string(kConfig) + "Office_CA.pem"), "CA certificate\r\n");

    // An IPsec tunnel with a preshared key.
    click(main().newIpsecButton);
    gui::IpsecEditor* ipsec = forms->find<gui::IpsecEditor>();
    ASSERT_NE(ipsec, nullptr);
    ipsec->configurationTypeBox->setCurrentIndex(1);
    settle();
    type(ipsec->configNameEdit, "branch");
    type(ipsec->ipAddressEdit, "198.51.100.7");
    type(ipsec->remoteSubnetEdit, "10.2.0.0/16");
    type(ipsec->presharedKeyEdit, "s3cret");
    shot(ipsec, "04_ipsec_editor");
    click(ipsec->submitButton);
    EXPECT_EQ(forms->find<gui::IpsecEditor>(), nullptr);
    const auto entries = main().entries();
    EXPECT_EQ(entries.size(), 2u);
    shot(&main(), "05_main_two_tunnels");

    // Export onto the desktop, then import it back into an emptied folder.
    trigger(main().exportAction);
    gui::ExportWindow* zip = forms->find<gui::ExportWindow>();
    ASSERT_NE(zip, nullptr);
    shot(zip, "06_export");
    answers.answerMessage(Answer::Ok, "Exported to: ");
    click(zip->exportButton);
    shot(zip, "07_export_done");
    click(zip->closeButton);
    ASSERT_TRUE(prefix.exists(ArchivePath())) << ArchivePath();

    std::filesystem::remove(prefix.native(std::string(kConfig) + "Office.ovpn"));
    trigger(main().importAction);
    gui::ImportWindow* unzip = forms->find<gui::ImportWindow>();
    ASSERT_NE(unzip, nullptr);
    answers.answerOpenFile(ArchivePath());
    click(unzip->browseButton);
    shot(unzip, "08_import");
    answers.answerMessage(Answer::No, "exist already");
    answers.answerMessage(Answer::Ok, "");
    click(unzip->importButton);
    EXPECT_TRUE(prefix.exists(std::string(kConfig) + "Office.ovpn"));
    shot(unzip, "09_import_done");
    click(unzip->closeButton);

    trigger(main().aboutAction);
    shot(forms->find<gui::AboutWindow>(), "10_about");
}

}  // namespace
}  // namespace vvc::test
