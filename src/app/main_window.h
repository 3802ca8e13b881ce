#pragma once
// MainWindow, the main window: the tunnel list, the new-tunnel buttons, the menus.
// Its startup (load) finds the client installation, applies the client
// configuration file and builds the list; other windows restart it (unload and
// load again) to make it re-read everything after a change.
//
// Other windows reach it through Forms: forms.mainWindow() (loads it when needed),
// forms.restartMain(), and its variables forms.main() or mainWindow.configDir etc.
// Feature windows never include this header: they see it as a MainWindowLink.
#include <QListWidget>
#include <string>
#include <vector>

#include "gui/forms.h"
#include "gui/main_window_link.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace vvc {
struct ClientSettings;
}

namespace vvc::gui {

class PictureButton;

class MainWindow : public Form, public MainWindowLink {
    Q_OBJECT
public:
    explicit MainWindow(Forms& forms);

    // ---- Public variables (they live in forms.main() and survive a restart).
    std::string& clientDir;
    std::string& configDir;
    std::string& templateDir;
    std::string& helpDir;
    std::string& exportDir;
    std::string& windowsDir;

    const std::string& configuredKind() const { return forms().main().configuredKind; }
    const std::string& selectedSuffix() const { return forms().main().selectedSuffix; }

    // ---- Controls (objectName = the name used here).
    QLabel* tunnelsLabel;  // "Tunnel name"
    QLabel* titleLabel;  // title
    QListWidget* tunnelList;
    PictureButton* newSslTlsOnlyButton;  // "NEW", SSL/TLS only
    PictureButton* newIpsecOnlyButton;    // "NEW", IPsec only
    PictureButton* newSslTlsButton;        // "NEW  SSL / TLS", both kinds
    PictureButton* newIpsecButton;        // "NEW IPSEC", both kinds
    PictureButton* helpButton;
    PictureButton* closeButton;
    QMenuBar* menuBar;
    QMenu* fileMenu;
    QMenu* importExportMenu;
    QMenu* extraMenu;
    QMenu* ipsecMenu;
    QAction* importAction;
    QAction* exportAction;
    QAction* closeAction;  // File > Close (hides QWidget::close here; use QWidget::close() for the widget's)
    QAction* startIpsecAction;
    QAction* ipsecLogAction;
    QAction* deleteIpsecServiceAction;
    QAction* deleteSslTlsServiceAction;
    QAction* optionsAction;
    QAction* setAsServiceAction;
    QAction* aboutAction;

    // ---- The tunnel list.
    // Rebuilds the list for a configured kind: "OpenVPN", "IPsec" or "Both", exactly;
    // anything else leaves it as it is.
    void listTunnels(const std::string& kind);
    void listSslTlsTunnels();
    void listIpsecTunnels();
    // The entries as the program holds them (code page), in list order.
    std::vector<std::string> entries() const;
    // The selected entry's text; "" when none is selected.
    std::string selectedEntry() const;

    // ---- Handlers.
    void onTunnelDoubleClicked();
    void onNewSslTlsOnly();
    void onNewSslTls();
    void onNewIpsecOnly();
    void onNewIpsec();
    void onHelp();
    void onClose();
    void onCloseMenu();
    void onImport();
    void onExport();
    void onOptions();
    void onAbout();
    void onStartIpsec();
    void onIpsecLog();
    void onDeleteIpsecService();
    void onDeleteSslTlsService();
    void onSetAsService();

    // ---- Where the main window opens the editor and archive windows, all in
    // main_window_links.cpp (the windows themselves never include this one).
    // New SSL/TLS tunnel (newSslTlsOnlyButton, newSslTlsButton): SslTlsEditor's deleteButton hidden (the
    // first touch loads SslTlsEditor), its isNew set, SslTlsEditor loaded and shown.
    void newSslTlsTunnel();
    // Double-click on an SSL/TLS entry: the entry read first, then SslTlsEditor's deleteButton
    // visible and the tunnel loaded, as loadSslTlsTunnel() does.
    void editSslTlsTunnel();
    // Fills SslTlsEditor from the selected entry's tunnel file and shows it.
    void loadSslTlsTunnel();
    // New IPsec tunnel (newIpsecOnlyButton, newIpsecButton): IpsecEditor's deleteButton hidden, IpsecEditor shown.
    void newIpsecTunnel();
    // Double-click on an IPsec entry: IpsecEditor's deleteButton visible, then loadIpsecTunnel().
    void editIpsecTunnel();
    // Fills IpsecEditor from the selected entry's connection section and shows it.
    void loadIpsecTunnel();
    // The Import and Export menu entries: ImportWindow / ExportWindow, modeless.
    void showImportWindow();
    void showExportWindow();

    // ---- What the feature windows tell it (gui/main_window_link.h; main_window_links.cpp).
    bool offersSslTlsOnly() const override;
    bool offersIpsecOnly() const override;
    bool offersBoth() const override;
    void rebuildTunnelList(const std::string& kind) override;
    void refreshTunnelList(const std::string& kind) override;
    void repaintSoon() override;

    // True when the startup hid this window to show the chooser instead.
    bool hiddenByStartup() const { return hiddenByStartup_; }

protected:
    void load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void listBothKinds();
    void applySettings(const ClientSettings& s);
    void setEntries(const std::vector<std::string>& list);

    void fitClientArea();

    QWidget* client_;  // the client area below the menu bar; positions are measured in it
    QWidget* band_;  // the button band
    bool hiddenByStartup_ = false;
};

// Starts the program's windows: loads the main window (its startup runs) and
// shows it, unless the startup opened the chooser instead.
void StartProgram(Forms& forms);

}  // namespace vvc::gui
