// Pictures of the windows for review: runs only when VVC_SHOTS_DIR names a folder
// (best under a real X server: QT_QPA_PLATFORM=xcb DISPLAY=...).
#include <QPixmap>
#include <cstdlib>

#include "about/about.h"
#include "app/chooser.h"
#include "archive/export_window.h"
#include "archive/import_window.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "ssltls/ssltls_editor.h"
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
    save(forms->find<gui::TypeChooser>(), "chooser");

    const std::pair<const char*, ClientSettingsForm> layouts[] = {
        {"main_ssltls", ClientSettingsForm::SslTlsOnly},
        {"main_ipsec", ClientSettingsForm::IpsecOnly},
        {"main_both", ClientSettingsForm::Both},
    };
    for (const auto& [name, form] : layouts) {
        writeSettings(form);
        gui::MainWindow& m = forms->restartMain();
        settle();
        if (m.tunnelList->count() > 1) select(m.tunnelList, 1);
        save(&m, name);
    }
    trigger(main().aboutAction);
    save(forms->find<gui::AboutWindow>(), "about");

    // The main window of both kinds (the last layout) opens the other windows.
    click(main().newSslTlsButton);
    save(forms->find<gui::SslTlsEditor>(), "ssltls_editor");
    click(main().newIpsecButton);  // one editor at a time: the SSL/TLS editor goes
    save(forms->find<gui::IpsecEditor>(), "ipsec_editor");
    trigger(main().exportAction);
    save(forms->find<gui::ExportWindow>(), "export");
    trigger(main().importAction);
    save(forms->find<gui::ImportWindow>(), "import");
}

}  // namespace
}  // namespace vvc::test
