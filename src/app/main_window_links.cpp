// The main window's ties to the feature windows: where it opens them, and what they
// tell it through MainWindowLink. Here, at the top, so that no feature window needs
// to include the main window.
#include "about/about.h"
#include "app/main_window.h"
#include "archive/export_window.h"
#include "archive/import_window.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "ipsec/ipsec_conf.h"
#include "ssltls/ssltls_editor.h"
#include "ssltls/tunnel_file.h"

namespace vvc::gui {

// ---------------------------------------------------------------- Forms, for the feature windows

MainWindowLink& Forms::mainWindowLink() { return mainWindow(); }
MainWindowLink* Forms::loadedMainWindowLink() { return find<MainWindow>(); }
void Forms::unloadMainWindow() { unload<MainWindow>(); }
void Forms::showMainWindow() { show(mainWindow()); }

// ---------------------------------------------------------------- what they tell it

bool MainWindow::offersSslTlsOnly() const { return IsSetVisible(newSslTlsOnlyButton); }
bool MainWindow::offersIpsecOnly() const { return IsSetVisible(newIpsecOnlyButton); }
bool MainWindow::offersBoth() const { return IsSetVisible(newSslTlsButton); }

void MainWindow::rebuildTunnelList(const std::string& kind) {
    tunnelList->clear();
    listTunnels(kind);
}

void MainWindow::refreshTunnelList(const std::string& kind) { listTunnels(kind); }

void MainWindow::repaintSoon() { update(); }

// ---------------------------------------------------------------- where it opens them

void MainWindow::newSslTlsTunnel() {
    SslTlsEditor& editor = forms().sslTlsEditor();
    editor.deleteButton->setVisible(false);
    editor.isNew = true;
    forms().show(editor);
}

void MainWindow::editSslTlsTunnel() {
    // The entry is read before anything closes: loading the editor closes the IPsec
    // editor, whose unload rebuilds this window and loses the selection.
    const std::string name = ssltls::TunnelNameFromEntry(selectedEntry(), forms().main().selectedSuffix);
    SslTlsEditor& editor = forms().sslTlsEditor();
    editor.deleteButton->setVisible(true);
    editor.loadStoredTunnel(name);
}

void MainWindow::loadSslTlsTunnel() {
    const std::string name = ssltls::TunnelNameFromEntry(selectedEntry(), forms().main().selectedSuffix);
    forms().sslTlsEditor().loadStoredTunnel(name);
}

void MainWindow::newIpsecTunnel() {
    IpsecEditor& editor = forms().ipsecEditor();
    editor.deleteButton->hide();
    forms().show(editor);
}

void MainWindow::editIpsecTunnel() {
    forms().ipsecEditor().deleteButton->show();
    loadIpsecTunnel();
}

void MainWindow::loadIpsecTunnel() {
    const std::string name = ipsec::TunnelNameFromEntry(selectedEntry(), forms().main().selectedSuffix);
    forms().ipsecEditor().loadTunnel(name);
}

// The File > Import / Export menu entries (Ctrl+I, Ctrl+E).
void MainWindow::showImportWindow() { forms().show(forms().importWindow()); }
void MainWindow::showExportWindow() { forms().show(forms().exportWindow()); }

}  // namespace vvc::gui
