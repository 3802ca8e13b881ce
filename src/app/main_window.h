#pragma once
// Form1, the main window: the tunnel list, the new-tunnel buttons, the menus.
// Its startup (Form_Load) finds the client installation, applies the client
// configuration file and builds the list; other windows restart it (unload and
// load again) to make it re-read everything after a change.
//
// Other windows reach it through Forms: forms.form1() (loads it when needed),
// forms.restartMain(), and its variables forms.main() or form1.path etc.
#include <QListWidget>
#include <string>
#include <vector>

#include "gui/forms.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace vvc {
struct ClientSettings;
}

namespace vvc::gui {

class PictureButton;

class Form1 : public Form {
    Q_OBJECT
public:
    explicit Form1(Forms& forms);

    // ---- Public variables (they live in forms.main() and survive a restart).
    std::string& Frompath;
    std::string& path;
    std::string& templates;
    std::string& help;
    std::string& Exportpath;
    std::string& winpath;

    const std::string& configuredKind() const { return forms().main().ConfiguredKind; }
    const std::string& selectedSuffix() const { return forms().main().SelectedSuffix; }

    // ---- Controls (objectName = the name used here).
    QLabel* Label1;  // "Tunnel name"
    QLabel* Label2;  // title
    QListWidget* LBTunnels;
    PictureButton* BTNnewopenvpn1;  // "NEW", SSL/TLS only
    PictureButton* BTNnewipsec1;    // "NEW", IPsec only
    PictureButton* BTNNEWOP;        // "NEW  SSL / TLS", both kinds
    PictureButton* BTNNEWIP;        // "NEW IPSEC", both kinds
    PictureButton* BtnHelp;
    PictureButton* BTNClose;
    QMenuBar* menuBar;
    QMenu* file;
    QMenu* mnImportExport;
    QMenu* extra;
    QMenu* ipsecmap;
    QAction* mnImport;
    QAction* mnExport;
    QAction* close;  // File > Close (hides QWidget::close here; use QWidget::close() for the widget's)
    QAction* start_ipsec;
    QAction* ipseclog;
    QAction* DIPsecs;
    QAction* delssltls;
    QAction* options;
    QAction* StartupVPN;
    QAction* mnAbout;

    // ---- The tunnel list.
    // Rebuilds the list for a configured kind: "OpenVPN", "IPsec" or "Both", exactly;
    // anything else leaves it as it is.
    void Checkbtn(const std::string& btnname);
    void ListBoxOpenVPN();
    void ListBoxIPsec();
    // The entries as the program holds them (code page), in list order.
    std::vector<std::string> entries() const;
    // The selected entry's text; "" when none is selected.
    std::string selectedEntry() const;

    // ---- Handlers.
    void LBTunnels_DblClick();
    void BTNnewopenvpn1_Click();
    void BTNNEWOP_Click();
    void BTNnewipsec1_Click();
    void BTNNEWIP_Click();
    void BtnHelp_Click();
    void BTNClose_Click();
    void close_Click();
    void mnImport_Click();
    void mnExport_Click();
    void options_Click();
    void mnAbout_Click();
    void start_ipsec_Click();
    void ipseclog_Click();
    void DIPsecs_Click();
    void delssltls_Click();
    void StartupVPN_Click();

    // ---- Where the main window opens the editor and archive windows; each is
    // defined beside its window (ssltls_editor.cpp, ipsec_editor.cpp, export_window.cpp,
    // import_window.cpp).
    // New SSL/TLS tunnel (BTNnewopenvpn1, BTNNEWOP): Form2's BtnDelete hidden (the
    // first touch loads Form2), its newbnclicked set, Form2 loaded and shown.
    void NewSslTlsTunnel();
    // Double-click on an SSL/TLS entry: the entry read first, then Form2's BtnDelete
    // visible and the tunnel loaded, as LoadSslTlsTunnel() does.
    void EditSslTlsTunnel();
    // Fills Form2 from the selected entry's tunnel file and shows it.
    void LoadSslTlsTunnel();
    // New IPsec tunnel (BTNnewipsec1, BTNNEWIP): Form4's BtnDelete hidden, Form4 shown.
    void NewIpsecTunnel();
    // Double-click on an IPsec entry: Form4's BtnDelete visible, then LoadIpsecTunnel().
    void EditIpsecTunnel();
    // Fills Form4 from the selected entry's connection section and shows it.
    void LoadIpsecTunnel();
    // The Import and Export menu entries: frmunzipper / frmZip, modeless.
    void ShowImportWindow();
    void ShowExportWindow();

    // True when the startup hid this window to show the chooser instead.
    bool hiddenByStartup() const { return hiddenByStartup_; }

protected:
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void ListBoxBoth();
    void applySettings(const ClientSettings& s);
    void setEntries(const std::vector<std::string>& list);

    void fitClientArea();

    QWidget* client_;  // the client area below the menu bar; positions are measured in it
    QWidget* Shape1_;  // the button band
    bool hiddenByStartup_ = false;
};

// Starts the program's windows: loads the main window (its startup runs) and
// shows it, unless the startup opened the chooser instead.
void StartProgram(Forms& forms);

}  // namespace vvc::gui
