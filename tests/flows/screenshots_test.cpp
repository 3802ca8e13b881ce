// Pictures of the windows for review: runs only when VVC_SHOTS_DIR names a folder
// (best under a real X server: QT_QPA_PLATFORM=xcb DISPLAY=...).
#include <QPixmap>
#include <cstdlib>

#include "about/about.h"
#include "app/chooser.h"
#include "flows/flow_fixture.h"

namespace vvc::test {
namespace {

class Screenshots : public FlowTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("VVC_SHOTS_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "VVC_SHOTS_DIR is not set";
        dir_ = QString::fromLocal8Bit(dir);
        laySample();
        for (const char* name : {"office", "home", "branch-amsterdam", "backup"})
            prefix.put(std::string("C:\\Program Files\\OpenVPN\\config\\") + name + ".ovpn", "");
        prefix.put("C:\\Program Files\\OpenVPN\\ipsec\\ipsec.conf",
                   "conn tokyo\r\n  left=%any\r\nconn datacenter\r\n  left=%any\r\n");
    }
    void save(QWidget* w, const char* name) {
        QTest::qWait(200);
        ASSERT_TRUE(w->grab().save(dir_ + "/" + name + ".png")) << name;
    }
    QString dir_;
};

TEST_F(Screenshots, Windows) {
    gui::StartProgram(*forms);
    settle();
    save(forms->find<gui::Form3>(), "chooser");

    const std::pair<const char*, ClientSettingsForm> layouts[] = {
        {"main_ssltls", ClientSettingsForm::SslTlsOnly},
        {"main_ipsec", ClientSettingsForm::IpsecOnly},
        {"main_both", ClientSettingsForm::Both},
    };
    for (const auto& [name, form] : layouts) {
        writeSettings(form);
        gui::Form1& m = forms->restartMain();
        settle();
        if (m.LBTunnels->count() > 1) select(m.LBTunnels, 1);
        save(&m, name);
    }
    trigger(main().mnAbout);
    save(forms->find<gui::frmAbout>(), "about");
}

}  // namespace
}  // namespace vvc::test
