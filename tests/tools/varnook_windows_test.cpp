// varnook and the windows side by side: the same tunnel made through the editor and
// through varnook gives identical files, each loads what the other made, and an
// archive exported by either imports with the other.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "archive/export_window.h"
#include "archive/import_window.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "platform/files.h"
#include "ssltls/ssltls_editor.h"
#include "ssltls/tunnel_file.h"
#include "support/run_process.h"

namespace vvc::test {
namespace {

namespace fs = std::filesystem;
using gui::Answer;

const std::string kInst = "C:\\Program Files\\OpenVPN";
const std::string kConfig = kInst + "\\config\\";
const std::string kAdapterClass =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

std::vector<std::string> AdapterNames() {
    std::vector<std::string> ids, names;
    platform::RegEnumerate(RegRoot::LocalMachine, kAdapterClass, nullptr, &ids);
    for (const auto& id : ids)
        names.push_back(RegString(GetRegistryValue(RegRoot::LocalMachine, kAdapterClass + "\\" + id + "\\Connection", "Name")));
    return names;
}

// Closes the drivers box, as a user does, once the installer has added its adapter.
class Answers : public gui::ScriptedDialogs {
protected:
    Answer showMessage(const gui::MessageRequest& r) override {
        if (r.text == ssltls::kDriversText) {
            auto added = [] {
                for (const auto& n : AdapterNames())
                    if (n.rfind("LAN-", 0) == 0) return true;
                return false;
            };
            for (int i = 0; i < 600 && !added(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ScriptedDialogs::showMessage(r);
    }
};

// Every file of a folder tree but the adapter list (its adapter identifiers are new
// on every machine), by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().filename() == "libadap32.dll") continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

class VarnookAndWindows : public FlowTest {
protected:
    VarnookAndWindows() {
        answers.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
        forms = std::make_unique<gui::Forms>(answers);
    }
    ~VarnookAndWindows() override {
        forms.reset();
        settle();
    }
    void SetUp() override {
        ASSERT_NE(std::getenv("VARNOOK"), nullptr) << "VARNOOK names the program";
        ASSERT_NE(std::getenv("VARNOOK_REG"), nullptr) << "the batch files reach the registry through it";
        laySample();
        prefix.put("C:\\certs\\ca.pem", "CA certificate\r\n");
        prefix.put("C:\\certs\\client.pem", "public key\r\n");
        prefix.put("C:\\certs\\client.key.pem", "private key\r\n");
    }
    void TearDown() override {
        FlowTest::TearDown();
        EXPECT_TRUE(answers.allAnswered()) << answers.pending() << " queued answer(s) were not asked for";
    }

    // varnook on this test's prefix, or on another one.
    ProcessResult varnook(const std::vector<std::string>& args, const std::string& input = {},
                          const fs::path& on = {}) {
        return RunProcess(std::getenv("VARNOOK"), args, input,
                          {{"VARNOOK_PREFIX", (on.empty() ? prefix.root() : on).string()}});
    }
    std::string native(const std::string& programPath) const { return prefix.native(programPath).string(); }

    static void type(QLineEdit* box, const QString& keys) {
        box->setFocus();
        QTest::keyClicks(box, keys);
    }

    Answers answers;
};

TEST_F(VarnookAndWindows, TheSameTunnelThroughTheEditorAndThroughVarnookGivesIdenticalFiles) {
    writeSettings(ClientSettingsForm::SslTlsOnly);
    gui::Form1& m = start();
    click(m.BTNnewopenvpn1);
    gui::Form2* e = forms->find<gui::Form2>();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->selectedType(), "Client");
    type(e->TxtTunnelName, "Office 1");
    type(e->TxtRemoteAddress, "192.0.2.10");
    for (auto [button, file] : {std::pair{e->BtnCARoot, "C:\\certs\\ca.pem"}, std::pair{e->BtnPublicKey, "C:\\certs\\client.pem"},
                                std::pair{e->BtnPrivateKey, "C:\\certs\\client.key.pem"}}) {
        answers.answerOpenFile(std::string(file));
        click(button);
    }
    answers.answerMessage(Answer::Ok, std::string(ssltls::kDriversText));
    click(e->BtnUpdate);
    ASSERT_EQ(forms->find<gui::Form2>(), nullptr) << "the save closes the editor";
    EXPECT_EQ(AdapterNames(), (std::vector<std::string>{"Office_1"}));

    // The same input to varnook, on a machine of its own (a new prefix: varnook lays
    // the sample installation there itself).
    const fs::path other = prefix.root() / "other-machine";
    const ProcessResult r = varnook({"add-ssltls", "--type", "Client", "--name", "Office 1", "--remote-address",
                                     "192.0.2.10", "--ca", native("C:\\certs\\ca.pem"), "--public-key",
                                     native("C:\\certs\\client.pem"), "--private-key",
                                     native("C:\\certs\\client.key.pem")},
                                    {}, other);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto byEditor = Tree(prefix.native(kConfig));
    const auto byVarnook = Tree(other / "drive_c" / "Program Files" / "OpenVPN" / "config");
    EXPECT_EQ(byVarnook, byEditor);
    EXPECT_EQ(byEditor.count("Office_1.ovpn"), 1u);
    EXPECT_EQ(byEditor.count("cert.txt"), 1u);

    // varnook shows the editor's tunnel with the values typed into it.
    const ProcessResult shown = varnook({"show", "Office_1", "--kind", "ssltls"});
    EXPECT_TRUE(shown.out.find("remote-address: 192.0.2.10\nremote-port: 1194\n") != std::string::npos) << shown.out;
}

// Options left out of add-ipsec are what the editor starts with: the same tunnel
// saved in the editor untouched and made by varnook gives the same ipsec.conf.
TEST_F(VarnookAndWindows, AddIpsecLeavesOutWhatTheEditorLeavesAtItsDefaults) {
    writeSettings(ClientSettingsForm::Both);
    gui::Form1& m = start();
    click(m.BTNNEWIP);
    gui::Form4* i = forms->find<gui::Form4>();
    ASSERT_NE(i, nullptr);
    i->CboxConfiguration->setCurrentIndex(1);
    settle();
    ASSERT_EQ(i->CboxConfiguration->currentText().toStdString(), "Preshared key");
    type(i->TxtConfigName, "branch");
    type(i->TxtIpaddress, "198.51.100.7");
    type(i->TxtRemoteSubnet, "10.2.0.0/16");
    type(i->Txtpresharedkey, "s3cret");
    click(i->BtnUpdate);
    ASSERT_EQ(forms->find<gui::Form4>(), nullptr);

    const fs::path other = prefix.root() / "other-machine";
    const ProcessResult r = varnook({"add-ipsec", "--auth", "psk", "--name", "branch", "--ip", "198.51.100.7",
                                     "--remote-subnet", "10.2.0.0/16", "--psk-stdin"},
                                    "s3cret\n", other);
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(other / "drive_c" / "Program Files" / "OpenVPN" / "ipsec" / "ipsec.conf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              prefix.get(kInst + "\\ipsec\\ipsec.conf"));
}

TEST_F(VarnookAndWindows, TheWindowsListAndLoadWhatVarnookMade) {
    ASSERT_EQ(varnook({"add-ssltls", "--type", "Client", "--name", "Branch", "--remote-address", "198.51.100.4",
                       "--remote-port", "443", "--ca", native("C:\\certs\\ca.pem"), "--no-adapter"})
                  .code,
              0);
    ASSERT_EQ(varnook({"add-ipsec", "--auth", "psk", "--name", "Home", "--ip", "203.0.113.9", "--remote-subnet",
                       "10.2.0.0/16", "--network", "ras", "--psk-stdin"},
                      "pre shared\n")
                  .code,
              0);
    writeSettings(ClientSettingsForm::Both);
    gui::Form1& m = start();
    ASSERT_EQ(m.entries(), (std::vector<std::string>{"Home   (IPsec)", "Branch   (SSL/TLS)"}));

    FlowTest::doubleClick(m.LBTunnels, 1);
    gui::Form2* e = forms->find<gui::Form2>();
    ASSERT_TRUE(e && e->isVisible());
    EXPECT_EQ(e->TxtTunnelName->text().toStdString(), "Branch");
    EXPECT_EQ(e->selectedType(), "Client");
    EXPECT_EQ(e->TxtRemoteAddress->text().toStdString(), "198.51.100.4");
    EXPECT_EQ(e->TxtRemotePort->text().toStdString(), "443");
    EXPECT_EQ(e->TxtCARoot->text().toStdString(), kConfig + "Branch_CA.pem");
    click(e->BTNClose);

    FlowTest::doubleClick(main().LBTunnels, 0);
    gui::Form4* i = forms->find<gui::Form4>();
    ASSERT_TRUE(i && i->isVisible());
    EXPECT_EQ(i->TxtConfigName->text().toStdString(), "Home");
    EXPECT_EQ(i->CboxConfiguration->currentText().toStdString(), "Preshared key");
    EXPECT_EQ(i->TxtIpaddress->text().toStdString(), "203.0.113.9");
    EXPECT_EQ(i->Txtpresharedkey->text().toStdString(), "pre shared");
    click(i->BTNClose);
}

TEST_F(VarnookAndWindows, AnArchiveExportedByEitherImportsWithTheOther) {
    ASSERT_EQ(varnook({"add-ssltls", "--type", "Client", "--name", "Branch", "--remote-address", "198.51.100.4",
                       "--ca", native("C:\\certs\\ca.pem"), "--no-adapter"})
                  .code,
              0);
    const std::string tunnel = prefix.get(kConfig + "Branch.ovpn");
    const std::string ca = prefix.get(kConfig + "Branch_CA.pem");
    writeSettings(ClientSettingsForm::SslTlsOnly);
    gui::Form1& m = start();

    // The window's encrypted export, imported by varnook.
    trigger(m.mnExport);
    gui::frmZip& zip = forms->exportWindow();
    zip.chkEncrypt->setChecked(true);
    answers.answerInput("window pass", "Enter password:");
    answers.answerInput("window pass", "Confirm password:");
    answers.answerMessage(Answer::Ok, "Exported to: ");
    click(zip.cmdSingleFile);
    click(zip.BTNClose);
    const std::string windowArchive = native("C:\\Users\\Default\\Desktop\\Varnook tunnels\\varnook.zip");
    platform::DeleteFile(kConfig + "Branch.ovpn");
    platform::DeleteFile(kConfig + "Branch_CA.pem");
    ProcessResult r = varnook({"import", windowArchive, "--password-stdin"}, "window pass\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(prefix.get(kConfig + "Branch.ovpn"), tunnel);
    EXPECT_EQ(prefix.get(kConfig + "Branch_CA.pem"), ca);

    // varnook's encrypted export, imported by the window.
    const std::string cliArchive = (prefix.root() / "cli.zip").string();
    r = varnook({"export", "--to", cliArchive, "--password-stdin"}, "cli pass\n");
    ASSERT_EQ(r.code, 0) << r.err;
    platform::DeleteFile(kConfig + "Branch.ovpn");
    platform::DeleteFile(kConfig + "Branch_CA.pem");
    trigger(main().mnImport);
    gui::frmunzipper& unzip = forms->importWindow();
    unzip.Text1->setText(QString::fromStdString(cliArchive));
    answers.answerInput("cli pass", "encrypted");
    answers.answerMessage(Answer::Ok, "imported");
    click(unzip.Command2);
    EXPECT_EQ(prefix.get(kConfig + "Branch.ovpn"), tunnel);
    EXPECT_EQ(prefix.get(kConfig + "Branch_CA.pem"), ca);
}

}  // namespace
}  // namespace vvc::test
