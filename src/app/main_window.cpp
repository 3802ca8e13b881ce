/*
 * Builds and runs the client's main window: an emblem, a title, the tunnel list and the new-tunnel
 * buttons, laid out in twips under a menu bar, with each button and menu action wired to a
 * handler. load() reads the client directory and the configuration file, then applies the
 * configured kind and any button positions through applySettings. applySettings calls
 * fitClientArea, which resizes the window. load() then reads the install paths and fills the list.
 * The list keeps each entry's raw bytes beside its shown text, so entries() and selectedEntry()
 * give back exactly what the listing produced. The handlers pass work on to the editor windows,
 * the batch files and the service setup.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "about/about.h"
#include "app/chooser.h"
#include "client/client_settings.h"
#include "client/install_paths.h"
#include "client/service_actions.h"
#include "client/tunnel_list.h"
#include "common/file_helpers.h"
#include "common/registry_helpers.h"
#include "gui/batch_wait.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"
#include "platform/errors.h"
#include "platform/shell.h"

namespace vvc::gui {

// Main window access through Forms. Other windows rely on this returning a loaded window.
MainWindow& Forms::mainWindow() { return get<MainWindow>(); }

MainWindow& Forms::restartMain() {
    // Unloading first means the window fetched next runs its startup again and rereads the
    // settings, paths and tunnels.
    if (MainWindow* old = find<MainWindow>()) unload(*old);
    MainWindow& main = mainWindow();
    show(main);
    return main;
}

void StartProgram(Forms& forms) {
    MainWindow& main = forms.mainWindow();
    // The window is not shown when the program already ended during startup, or when load() opened
    // the chooser in its place.
    if (!forms.ended() && !main.hiddenByStartup()) forms.show(main);
}

namespace {

// Client area of the main window, in twips: its width, its least and greatest
// height, the space below the lowest button, where the button band starts.
constexpr int kClientWidth = 7935;
constexpr int kClientHeight = 5000;
constexpr int kMaxClientHeight = 9000;
constexpr int kBottomMargin = 160;
// Example: a button row at top 4440 with height 400 ends at 4840. Adding kBottomMargin gives 5000,
// exactly kClientHeight.
constexpr int kBandTop = 4290;

}  // namespace

// The directory members are references into forms.main(), so values set here or in load() outlive
// a restart of this window.
MainWindow::MainWindow(Forms& forms)
    : Form(forms),
      clientDir(forms.main().clientDir),
      configDir(forms.main().configDir),
      templateDir(forms.main().templateDir),
      helpDir(forms.main().helpDir),
      exportDir(forms.main().exportDir),
      windowsDir(forms.main().windowsDir) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildMenu();
    // The menu bar sits above client_ and outside it, so twip positions measured in client_ are
    // not shifted by the menu's height.
    layout->setMenuBar(menuBar);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    layout->addWidget(client_);

    // Decoration first, so the controls lie above it: the emblem, a rule under the
    // title and the band that holds the buttons.
    auto* emblem = new Emblem(client_, "Image1");
    PlaceTwips(emblem, 300, 180, 780, 780);
    auto* rule = new Rule(client_, "Image2");
    PlaceTwips(rule, 1320, 735, 5295, 60);
    // The band gets its geometry only in fitClientArea, because its height follows the lowest
    // visible button.
    band_ = new Shape(client_, "Shape1", Shape::Style::Band);

    titleLabel = MakeTitle(client_, "Label2", QStringLiteral("Varnook Velquist Client"));
    PlaceTwips(titleLabel, 1320, 240, 5295, 480);
    tunnelsLabel = MakeLabel(client_, "Label1", QStringLiteral("Tunnel name"));
    tunnelsLabel->setFont(look::HeadingFont(this));
    PlaceTwips(tunnelsLabel, 1320, 900, 5295, 285);

    tunnelList = new QListWidget(client_);
    tunnelList->setObjectName(QStringLiteral("LBTunnels"));
    // The list takes the label's text as its accessible name, so both change together only if this
    // line is kept in step.
    tunnelList->setAccessibleName(tunnelsLabel->text());
    tunnelList->setSelectionMode(QAbstractItemView::SingleSelection);
    tunnelList->setUniformItemSizes(true);
    tunnelList->setStyleSheet(QStringLiteral("QListWidget { padding: 3px; }"
                                            "QListWidget::item:selected { background: %1; color: white; }")
                                 .arg(look::Accent().name()));
    PlaceTwips(tunnelList, 1320, 1200, 5295, 2955);
    tunnelsLabel->setBuddy(tunnelList);
    // Routes the list's focus and key events through eventFilter below.
    tunnelList->installEventFilter(this);

    helpButton = new PictureButton(QStringLiteral("HELP"), client_, "BtnHelp");
    PlaceTwips(helpButton, 1320, 4440, 1095, 400);
    newIpsecButton = new PictureButton(QStringLiteral("NEW IPSEC"), client_, "BTNNEWIP");
    PlaceTwips(newIpsecButton, 2400, 4440, 1575, 400);
    // The pair for both kinds starts hidden. applySettings shows it only when the settings name
    // the kind Both.
    newIpsecButton->hide();
    newSslTlsButton = new PictureButton(QStringLiteral("NEW  SSL / TLS"), client_, "BTNNEWOP");
    PlaceTwips(newSslTlsButton, 3970, 4440, 1575, 400);
    newSslTlsButton->hide();
    // The single-kind buttons sit on a lower row (top 4800) and are not hidden here. applySettings
    // shows at most one of them when the settings name a kind.
    newSslTlsOnlyButton = new PictureButton(QStringLiteral("NEW"), client_, "BTNnewopenvpn1");
    PlaceTwips(newSslTlsOnlyButton, 4440, 4800, 1095, 400);
    newIpsecOnlyButton = new PictureButton(QStringLiteral("NEW"), client_, "BTNnewipsec1");
    PlaceTwips(newIpsecOnlyButton, 5520, 4800, 1095, 400);
    closeButton = new PictureButton(QStringLiteral("CLOSE"), client_, "BTNClose");
    PlaceTwips(closeButton, 5520, 4440, 1095, 400);

    // Keyboard order: the list, then the buttons from left to right.
    setTabChain({tunnelList, helpButton, newSslTlsButton, newIpsecButton, newSslTlsOnlyButton, newIpsecOnlyButton, closeButton});
    // The list starts with the focus, so Enter and the arrow keys act on it at once.
    tunnelList->setFocus();

    on(tunnelList, &QListWidget::itemDoubleClicked, [this] { onTunnelDoubleClicked(); });
    on(newSslTlsOnlyButton, &QAbstractButton::clicked, [this] { onNewSslTlsOnly(); });
    on(newSslTlsButton, &QAbstractButton::clicked, [this] { onNewSslTls(); });
    on(newIpsecOnlyButton, &QAbstractButton::clicked, [this] { onNewIpsecOnly(); });
    on(newIpsecButton, &QAbstractButton::clicked, [this] { onNewIpsec(); });
    on(helpButton, &QAbstractButton::clicked, [this] { onHelp(); });
    on(closeButton, &QAbstractButton::clicked, [this] { onClose(); });

    // With a fixed-size constraint the window takes its size from client_ and the menu bar, so
    // each fitClientArea call resizes the window too.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fitClientArea();
}

void MainWindow::fitClientArea() {
    // The window holds its buttons wherever the configuration file put them (within
    // reason): the bottom row normally, the design row when the file set none.
    int bottom = 0;
    for (auto* b : {helpButton, closeButton, newSslTlsOnlyButton, newIpsecOnlyButton, newSslTlsButton, newIpsecButton})
        if (IsSetVisible(b)) bottom = std::max(bottom, TopTwips(b) + 400);
    // Example: a visible single-kind button at top 4800 gives 5200 + 160 = 5360 twips, within the
    // clamp. The band then spans 5360 - 4290 = 1070 twips.
    const int height = std::clamp(bottom + kBottomMargin, kClientHeight, kMaxClientHeight);
    // Only the height varies. The width is always kClientWidth converted to pixels for this
    // window.
    client_->setFixedSize(TwipsToPixels(kClientWidth, this), TwipsToPixels(height, this));
    PlaceTwips(band_, 0, kBandTop, kClientWidth, height - kBandTop);
}

void MainWindow::buildMenu() {
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setNativeMenuBar(false);  // the menu belongs to this window on every system

    auto menu = [](QWidget* parent, const char* name, const QString& title) {
        auto* m = new QMenu(title, parent);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Each entry is connected through a member pointer, so one lambda serves every handler. A null
    // shortcut leaves the action without one.
    auto entry = [this](QMenu* parent, const char* name, const QString& text, const char* shortcut,
                        void (MainWindow::*handler)()) {
        auto* a = new QAction(text, parent);
        a->setObjectName(QString::fromLatin1(name));
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        parent->addAction(a);
        on(a, &QAction::triggered, [this, handler] { (this->*handler)(); });
        return a;
    };

    fileMenu = menu(menuBar, "file", QStringLiteral("&File"));
    importExportMenu = menu(fileMenu, "mnImportExport", QStringLiteral("Import / Export"));
    importAction = entry(importExportMenu, "mnImport", QStringLiteral("Import"), "Ctrl+I", &MainWindow::onImport);
    exportAction = entry(importExportMenu, "mnExport", QStringLiteral("Export"), "Ctrl+E", &MainWindow::onExport);
    fileMenu->addMenu(importExportMenu);
    // Close has no shortcut and is left out of the window-wide loop at the end.
    closeAction = entry(fileMenu, "close", QStringLiteral("Close"), nullptr, &MainWindow::onCloseMenu);
    menuBar->addMenu(fileMenu);

    extraMenu = menu(menuBar, "extra", QStringLiteral("&Extra"));
    ipsecMenu = menu(extraMenu, "ipsecmap", QStringLiteral("Ipsec"));
    startIpsecAction = entry(ipsecMenu, "start_ipsec", QStringLiteral("Start IPsec"), "Ctrl+S", &MainWindow::onStartIpsec);
    ipsecLogAction = entry(ipsecMenu, "ipseclog", QStringLiteral("IPsec log"), "Ctrl+L", &MainWindow::onIpsecLog);
    deleteIpsecServiceAction = entry(ipsecMenu, "DIPsecs", QStringLiteral("delete IPsec service"), "Ctrl+D", &MainWindow::onDeleteIpsecService);
    extraMenu->addMenu(ipsecMenu);
    deleteSslTlsServiceAction = entry(extraMenu, "delssltls", QStringLiteral("delete SSL/TLS service"), "Ctrl+T", &MainWindow::onDeleteSslTlsService);
    optionsAction = entry(extraMenu, "options", QStringLiteral("Options"), "Ctrl+O", &MainWindow::onOptions);
    menuBar->addMenu(extraMenu);

    // Top-level entries that act when clicked.
    setAsServiceAction = new QAction(QStringLiteral("&Set as service"), menuBar);
    setAsServiceAction->setObjectName(QStringLiteral("StartupVPN"));
    menuBar->addAction(setAsServiceAction);
    on(setAsServiceAction, &QAction::triggered, [this] { onSetAsService(); });
    aboutAction = new QAction(QStringLiteral("&About"), menuBar);
    aboutAction->setObjectName(QStringLiteral("mnAbout"));
    menuBar->addAction(aboutAction);
    on(aboutAction, &QAction::triggered, [this] { onAbout(); });

    // Menu shortcuts work wherever the focus is in this window.
    for (QAction* a : {importAction, exportAction, startIpsecAction, ipsecLogAction, deleteIpsecServiceAction, deleteSslTlsServiceAction, optionsAction}) {
        a->setShortcutContext(Qt::WindowShortcut);
        // Adding each action to the window itself is what lets its shortcut fire while the menus
        // are closed.
        addAction(a);
    }
}

// ---------------------------------------------------------------- startup

void MainWindow::load() {
    // The client directory is read first, because the settings file path and the tunnel listing
    // both derive from it.
    clientDir = ReadClientDir();
    const std::string settingsFile = ClientSettingsPath(clientDir);
    if (!FileExists(settingsFile)) {
        // No configuration yet: the chooser asks for it. When the chooser itself is
        // closing (CLOSE on the first start), the main window shows without a
        // configured kind instead of asking again.
        TypeChooser* closing = forms().find<TypeChooser>();
        if (!closing || !closing->isUnloading()) {
            forms().show(forms().typeChooser());
            // StartProgram checks this flag and leaves the window hidden.
            hiddenByStartup_ = true;
            hide();
        }
    } else {
        const ClientSettings settings = ReadClientSettings(settingsFile);
        // A settings file that fails its header check ends the startup here: no repaint, no
        // install paths and no tunnel list.
        if (!settings.headerPassed) return;
        applySettings(settings);
    }
    update();
    // The paths are stored through the reference members, so they land in forms.main() for other
    // windows.
    const InstallPaths other = ReadInstallPaths();
    configDir = other.configDir;
    templateDir = other.templateDir;
    helpDir = other.helpDir;
    exportDir = other.exportDir;
    windowsDir = other.windowsDir;
    // The kind comes from forms.main(). applySettings sets it when the file names one; otherwise
    // it keeps whatever it held before.
    listTunnels(forms().main().configuredKind);
}

void MainWindow::applySettings(const ClientSettings& s) {
    if (s.kind) {
        // Example: kKindIpsec gives single true, so only newIpsecOnlyButton shows and both pair
        // buttons hide. kKindBoth hides both single-kind buttons and shows the pair.
        const bool single = *s.kind != kKindBoth;
        newSslTlsOnlyButton->setVisible(*s.kind == kKindOpenVpn);
        newIpsecOnlyButton->setVisible(*s.kind == kKindIpsec);
        newSslTlsButton->setVisible(!single);
        newIpsecButton->setVisible(!single);
        forms().main().configuredKind = *s.kind;
    }
    // Each coordinate is optional and moves only its own axis, keeping the other where it was. The
    // single-kind offsets move both single buttons alike, since at most one of them is shown.
    if (s.singleLeft) {
        MoveTwips(newSslTlsOnlyButton, *s.singleLeft, TopTwips(newSslTlsOnlyButton));
        MoveTwips(newIpsecOnlyButton, *s.singleLeft, TopTwips(newIpsecOnlyButton));
    }
    if (s.singleTop) {
        MoveTwips(newSslTlsOnlyButton, LeftTwips(newSslTlsOnlyButton), *s.singleTop);
        MoveTwips(newIpsecOnlyButton, LeftTwips(newIpsecOnlyButton), *s.singleTop);
    }
    if (s.ovpnLeft) MoveTwips(newSslTlsButton, *s.ovpnLeft, TopTwips(newSslTlsButton));
    if (s.ovpnTop) MoveTwips(newSslTlsButton, LeftTwips(newSslTlsButton), *s.ovpnTop);
    if (s.ipsecLeft) MoveTwips(newIpsecButton, *s.ipsecLeft, TopTwips(newIpsecButton));
    if (s.ipsecTop) MoveTwips(newIpsecButton, LeftTwips(newIpsecButton), *s.ipsecTop);
    // Moved buttons may now lie lower, so the client area is refitted after all the moves.
    fitClientArea();
}

// ---------------------------------------------------------------- tunnel list

std::vector<std::string> MainWindow::entries() const {
    std::vector<std::string> list;
    for (int i = 0; i < tunnelList->count(); ++i) {
        // Reads the stored bytes rather than the shown text, so the round trip skips any text
        // conversion.
        const QByteArray bytes = tunnelList->item(i)->data(Qt::UserRole).toByteArray();
        list.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return list;
}

std::string MainWindow::selectedEntry() const {
    const auto selected = tunnelList->selectedItems();
    // An empty result stands for no selection, as the header states.
    if (selected.isEmpty()) return {};
    const QByteArray bytes = selected.front()->data(Qt::UserRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void MainWindow::setEntries(const std::vector<std::string>& list) {
    tunnelList->clear();
    // One insertion for the whole list: item by item, the view redid its layout
    // bookkeeping for each of them.
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& entry : list) labels.append(Q(entry));
    // Items are created in list order, so item i below is the one made from list[i].
    tunnelList->addItems(labels);
    // The entry's own bytes, so the name found again is exactly the file's. Not
    // shown, so the view need not hear of them one by one.
    const QSignalBlocker quiet(tunnelList->model());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& entry = list[i];
        tunnelList->item(static_cast<int>(i))
            ->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    }
}

void MainWindow::listTunnels(const std::string& kind) {
    // The listing functions receive the current entries, and whatever the vector holds afterwards
    // becomes the whole list.
    std::vector<std::string> list = entries();
    try {
        // A false return leaves the list untouched, as for a kind that is not recognised.
        if (!vvc::ListTunnels(list, kind, configDir, clientDir)) return;
    } catch (const std::exception& e) {
        // An unreadable folder or ipsec.conf: say which, and list what was found.
        setEntries(list);
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        return;
    }
    setEntries(list);
}

void MainWindow::listSslTlsTunnels() {
    std::vector<std::string> list = entries();
    vvc::ListSslTlsTunnels(list, configDir);
    setEntries(list);
}

void MainWindow::listIpsecTunnels() {
    std::vector<std::string> list = entries();
    vvc::ListIpsecTunnels(list, clientDir);
    setEntries(list);
}

void MainWindow::listBothKinds() {
    std::vector<std::string> list = entries();
    vvc::ListBothKinds(list, configDir, clientDir);
    setEntries(list);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Reached with the keyboard, the list selects its current entry (the first when
    // none is), so Enter has a tunnel to open; a click selects what it clicks.
    if (watched == tunnelList && event->type() == QEvent::FocusIn) {
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            if (tunnelList->count() > 0 && tunnelList->selectedItems().isEmpty()) {
                // An item can be current without being selected. ClearAndSelect makes it the
                // single selection.
                QListWidgetItem* entry = tunnelList->currentItem() ? tunnelList->currentItem() : tunnelList->item(0);
                tunnelList->setCurrentItem(entry, QItemSelectionModel::ClearAndSelect);
            }
            break;
        default: break;
        }
    }
    // Enter on a selected entry opens it, as a double-click does.
    if (watched == tunnelList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !tunnelList->selectedItems().isEmpty()) {
            run([this] { onTunnelDoubleClicked(); });
            // Returning true consumes the key, so the list does not also act on it.
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

void MainWindow::onTunnelDoubleClicked() {
    // This is a reference into forms.main(), so the suffix written here is the one the editor
    // windows read through TunnelNameFromEntry.
    std::string& suffix = forms().main().selectedSuffix;
    // When both kinds are offered, the entry's last ten characters tell its kind. When only one
    // kind is offered, the suffix is that kind's fixed value.
    if (IsSetVisible(newIpsecButton)) suffix = RightChars(selectedEntry(), 10);
    if (IsSetVisible(newIpsecOnlyButton)) suffix = std::string(kSelectedIpsec);
    if (IsSetVisible(newSslTlsOnlyButton)) suffix = std::string(kSelectedSslTls);
    if (suffix == kSelectedSslTls) editSslTlsTunnel();
    // Read again: opening the SSL/TLS editor may have restarted this window.
    if (forms().main().selectedSuffix == kSelectedIpsec) editIpsecTunnel();
}

void MainWindow::onNewSslTlsOnly() { newSslTlsTunnel(); }
void MainWindow::onNewSslTls() { newSslTlsTunnel(); }
void MainWindow::onNewIpsecOnly() { newIpsecTunnel(); }
void MainWindow::onNewIpsec() { newIpsecTunnel(); }

// ---------------------------------------------------------------- menu and buttons

void MainWindow::onHelp() { RunBrowser(HelpPage(helpDir)); }

void MainWindow::onClose() {
    Forms& f = forms();
    // The CLOSE button unloads the window and ends the program with code 0. File > Close below
    // only unloads the window.
    f.unload(*this);
    f.endProgram(0);
}

void MainWindow::onCloseMenu() { forms().unload(*this); }

void MainWindow::onImport() { showImportWindow(); }
void MainWindow::onExport() { showExportWindow(); }
void MainWindow::onOptions() { forms().show(forms().typeChooser()); }
void MainWindow::onAbout() { forms().show(forms().aboutWindow()); }

void MainWindow::onStartIpsec() {
    // The confirmation shows only when StartBatch returns true.
    if (!StartBatch(dialogs(), StartIpsecBatch(clientDir), WaitResponsively)) return;
    dialogs().message("IPsec Started", {}, Buttons::Ok, Icon::None);
}

void MainWindow::onIpsecLog() { RunBrowser(IpsecLog(windowsDir)); }

void MainWindow::onDeleteIpsecService() { StartBatch(dialogs(), DeleteIpsecServiceBatch(clientDir), WaitResponsively); }

void MainWindow::onDeleteSslTlsService() { StartBatch(dialogs(), DeleteSslTlsServiceBatch(clientDir), WaitResponsively); }

void MainWindow::onSetAsService() {
    // With no tunnels there is nothing to set, so the menu entry is disabled instead of acting.
    if (tunnelList->count() == 0) {
        setAsServiceAction->setEnabled(false);
        return;
    }
    // selectedEntry() gives "" when nothing is selected. That fails the SSL/TLS suffix test, so
    // SetAsService then only starts the generic service batch.
    SetAsService(dialogs(), clientDir, selectedEntry(), WaitResponsively);
}

}  // namespace vvc::gui
