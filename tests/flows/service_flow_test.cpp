// The service and IPsec actions of the main window, against the sample
// installation's batch files (or small scripts of the test's own).
#include <QElapsedTimer>

#include "flows/flow_fixture.h"
#include "platform/registry.h"

namespace vvc::test {
namespace {

using gui::Form1;

const std::string kSslTlsKey = "SYSTEM\\CurrentControlSet\\Services\\SSLTLS";
const std::string kIpsecServiceKey = "SYSTEM\\CurrentControlSet\\Services\\VarnookIPsec";
const std::string kConfig = "C:\\Program Files\\OpenVPN\\config\\";
const std::string kIpsecConf = "C:\\Program Files\\OpenVPN\\ipsec\\ipsec.conf";

bool KeyExists(const std::string& key) {
    platform::RegKeyPtr k;
    return platform::RegOpenKey(RegRoot::LocalMachine, key, platform::kKeyRead, &k) == platform::kErrorSuccess;
}

// The batch files run on their own; give one a generous while to leave its trace.
bool Eventually(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QTest::qWait(50);
    }
    return true;
}

class ServiceActions : public FlowTest {
protected:
    Form1& startWith(ClientSettingsForm form) {
        laySample();
        prefix.put(kConfig + "office.ovpn", "");
        prefix.put(kIpsecConf, "conn tokyo\r\n  left=%any\r\n");
        writeSettings(form);
        return start();
    }
    std::string imagePath() {
        return RegString(GetRegistryValue(RegRoot::LocalMachine, kSslTlsKey, "ImagePath"));
    }
};

TEST_F(ServiceActions, SetAsServiceForAnSslTlsEntryWritesTheQuotedImagePath) {
    Form1& m = startWith(ClientSettingsForm::Both);
    ASSERT_EQ(m.entries(), (std::vector<std::string>{"tokyo   (IPsec)", "office   (SSL/TLS)"}));
    ASSERT_FALSE(KeyExists(kSslTlsKey));
    select(m.LBTunnels, 1);
    trigger(m.StartupVPN);
    // The service script has run (it creates the key) before ImagePath is written.
    EXPECT_EQ(imagePath(), "\"C:\\Program Files\\OpenVPN\\bin\\openvpn-gui.exe\" --connect office.ovpn");
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(KeyExists(kIpsecServiceKey));
}

struct OtherEntryCase {
    const char* what;
    ClientSettingsForm form;
    int row;  // -1: nothing selected
};

class SetAsServiceOther : public ServiceActions, public ::testing::WithParamInterface<OtherEntryCase> {};

const OtherEntryCase kOtherEntries[] = {
    {"BothIpsecEntry", ClientSettingsForm::Both, 0},
    {"SslTlsOnlyBareName", ClientSettingsForm::SslTlsOnly, 0},
    {"IpsecOnlyBareName", ClientSettingsForm::IpsecOnly, 0},
    {"NothingSelected", ClientSettingsForm::Both, -1},
};

TEST_P(SetAsServiceOther, StartsTheIpsecServiceScript) {
    Form1& m = startWith(GetParam().form);
    if (GetParam().row >= 0) select(m.LBTunnels, GetParam().row);
    trigger(m.StartupVPN);
    EXPECT_TRUE(Eventually([] { return KeyExists(kIpsecServiceKey); })) << "startservice.bat did not run";
    EXPECT_FALSE(KeyExists(kSslTlsKey));
    EXPECT_TRUE(dialogs.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, SetAsServiceOther, ::testing::ValuesIn(kOtherEntries),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ServiceActions, SetAsServiceWithAnEmptyListDisablesItself) {
    laySample();
    writeSettings(ClientSettingsForm::SslTlsOnly);
    Form1& m = start();
    ASSERT_EQ(m.LBTunnels->count(), 0);
    trigger(m.StartupVPN);
    EXPECT_FALSE(m.StartupVPN->isEnabled());
    trigger(m.StartupVPN);  // a disabled entry does nothing
    QTest::qWait(300);
    EXPECT_FALSE(KeyExists(kIpsecServiceKey));
    EXPECT_TRUE(dialogs.shown().empty());
    // Until the main window is loaded again.
    EXPECT_TRUE(forms->restartMain().StartupVPN->isEnabled());
}

TEST_F(ServiceActions, ImagePathIsNotWrittenWhenTheServiceKeyIsStillMissing) {
    Form1& m = startWith(ClientSettingsForm::Both);
    prefix.put("C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(prefix.native("C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat"),
                                 std::filesystem::perms::owner_all);
    select(m.LBTunnels, 1);
    dialogs.answerMessage(gui::Answer::Ok, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS");
    trigger(m.StartupVPN);
    EXPECT_FALSE(KeyExists(kSslTlsKey));
    EXPECT_EQ(dialogs.shown().back().icon, gui::Icon::Exclamation);
}

TEST_F(ServiceActions, StartIpsecSaysSoAfterStartingTheScript) {
    Form1& m = startWith(ClientSettingsForm::Both);
    dialogs.answerMessage(gui::Answer::Ok);
    trigger(m.start_ipsec);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const auto& box = dialogs.shown().front();
    EXPECT_EQ(box.text, "IPsec Started");
    EXPECT_EQ(box.title, "varnook-client");
    EXPECT_EQ(box.buttons, gui::Buttons::Ok);
    EXPECT_EQ(box.icon, gui::Icon::None);
    EXPECT_TRUE(Eventually([this] { return prefix.exists("C:\\Windows\\debug\\oakley.log"); }));
}

struct MissingBatchCase {
    const char* what;
    QAction* Form1::*action;
    const char* file;
};

class MissingBatch : public ServiceActions, public ::testing::WithParamInterface<MissingBatchCase> {};

const MissingBatchCase kMissing[] = {
    {"StartIpsec", &Form1::start_ipsec, "C:\\Program Files\\OpenVPN\\ipsec\\startipsec.bat"},
    {"DeleteIpsecService", &Form1::DIPsecs, "C:\\Program Files\\OpenVPN\\bin\\deleteservice.bat"},
    {"DeleteSslTlsService", &Form1::delssltls, "C:\\Program Files\\OpenVPN\\bin\\SSLTLSserdel.bat"},
    {"SetAsServiceIpsec", &Form1::StartupVPN, "C:\\Program Files\\OpenVPN\\bin\\startservice.bat"},
    {"SetAsServiceSslTls", &Form1::StartupVPN, "C:\\Program Files\\OpenVPN\\bin\\SSLTLSserstart.bat"},
};

TEST_P(MissingBatch, IsReportedByName) {
    const MissingBatchCase& c = GetParam();
    Form1& m = startWith(ClientSettingsForm::Both);
    std::filesystem::remove(prefix.native(c.file));
    select(m.LBTunnels, std::string(c.file).ends_with("SSLTLSserstart.bat") ? 1 : 0);
    dialogs.answerMessage(gui::Answer::Ok);
    trigger(m.*c.action);
    ASSERT_EQ(dialogs.shown().size(), 1u) << "nothing else, no \"IPsec Started\"";
    EXPECT_EQ(dialogs.shown().front().text, std::string("The batch file does not exist: ") + c.file);
    EXPECT_FALSE(KeyExists(kSslTlsKey));
}

INSTANTIATE_TEST_SUITE_P(Actions, MissingBatch, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vvc::test
