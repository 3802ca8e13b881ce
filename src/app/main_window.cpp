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
#include "app/client_settings.h"
#include "app/install_paths.h"
#include "app/service_actions.h"
#include "app/tunnel_list.h"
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

Form1& Forms::form1() { return get<Form1>(); }

Form1& Forms::restartMain() {
    if (Form1* old = find<Form1>()) unload(*old);
    Form1& main = form1();
    show(main);
    return main;
}

void StartProgram(Forms& forms) {
    Form1& main = forms.form1();
    if (!forms.ended() && !main.hiddenByStartup()) forms.show(main);
}

namespace {

// Client area of the main window, in twips: its width, its least and greatest
// height, the space below the lowest button, where the button band starts.
constexpr int kClientWidth = 7935;
constexpr int kClientHeight = 5000;
constexpr int kMaxClientHeight = 9000;
constexpr int kBottomMargin = 160;
constexpr int kBandTop = 4290;

}  // namespace

Form1::Form1(Forms& forms)
    : Form(forms),
      Frompath(forms.main().Frompath),
      path(forms.main().path),
      templates(forms.main().templates),
      help(forms.main().help),
      Exportpath(forms.main().Exportpath),
      winpath(forms.main().winpath) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildMenu();
    layout->setMenuBar(menuBar);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    layout->addWidget(client_);

    // Decoration first, so the controls lie above it: the emblem, a rule under the
    // title and the band that holds the buttons.
    auto* Image1 = new Emblem(client_, "Image1");
    PlaceTwips(Image1, 300, 180, 780, 780);
    auto* Image2 = new Rule(client_, "Image2");
    PlaceTwips(Image2, 1320, 735, 5295, 60);
    Shape1_ = new Shape(client_, "Shape1", Shape::Style::Band);

    Label2 = MakeTitle(client_, "Label2", QStringLiteral("Varnook Velquist Client"));
    PlaceTwips(Label2, 1320, 240, 5295, 480);
    Label1 = MakeLabel(client_, "Label1", QStringLiteral("Tunnel name"));
    Label1->setFont(look::HeadingFont(this));
    PlaceTwips(Label1, 1320, 900, 5295, 285);

    LBTunnels = new QListWidget(client_);
    LBTunnels->setObjectName(QStringLiteral("LBTunnels"));
    LBTunnels->setAccessibleName(Label1->text());
    LBTunnels->setSelectionMode(QAbstractItemView::SingleSelection);
    LBTunnels->setUniformItemSizes(true);
    LBTunnels->setStyleSheet(QStringLiteral("QListWidget { padding: 3px; }"
                                            "QListWidget::item:selected { background: %1; color: white; }")
                                 .arg(look::Accent().name()));
    PlaceTwips(LBTunnels, 1320, 1200, 5295, 2955);
    Label1->setBuddy(LBTunnels);
    LBTunnels->installEventFilter(this);

    BtnHelp = new PictureButton(QStringLiteral("HELP"), client_, "BtnHelp");
    PlaceTwips(BtnHelp, 1320, 4440, 1095, 400);
    BTNNEWIP = new PictureButton(QStringLiteral("NEW IPSEC"), client_, "BTNNEWIP");
    PlaceTwips(BTNNEWIP, 2400, 4440, 1575, 400);
    BTNNEWIP->hide();
    BTNNEWOP = new PictureButton(QStringLiteral("NEW  SSL / TLS"), client_, "BTNNEWOP");
    PlaceTwips(BTNNEWOP, 3970, 4440, 1575, 400);
    BTNNEWOP->hide();
    BTNnewopenvpn1 = new PictureButton(QStringLiteral("NEW"), client_, "BTNnewopenvpn1");
    PlaceTwips(BTNnewopenvpn1, 4440, 4800, 1095, 400);
    BTNnewipsec1 = new PictureButton(QStringLiteral("NEW"), client_, "BTNnewipsec1");
    PlaceTwips(BTNnewipsec1, 5520, 4800, 1095, 400);
    BTNClose = new PictureButton(QStringLiteral("CLOSE"), client_, "BTNClose");
    PlaceTwips(BTNClose, 5520, 4440, 1095, 400);

    // Keyboard order: the list, then the buttons from left to right.
    setTabChain({LBTunnels, BtnHelp, BTNNEWOP, BTNNEWIP, BTNnewopenvpn1, BTNnewipsec1, BTNClose});
    LBTunnels->setFocus();

    on(LBTunnels, &QListWidget::itemDoubleClicked, [this] { LBTunnels_DblClick(); });
    on(BTNnewopenvpn1, &QAbstractButton::clicked, [this] { BTNnewopenvpn1_Click(); });
    on(BTNNEWOP, &QAbstractButton::clicked, [this] { BTNNEWOP_Click(); });
    on(BTNnewipsec1, &QAbstractButton::clicked, [this] { BTNnewipsec1_Click(); });
    on(BTNNEWIP, &QAbstractButton::clicked, [this] { BTNNEWIP_Click(); });
    on(BtnHelp, &QAbstractButton::clicked, [this] { BtnHelp_Click(); });
    on(BTNClose, &QAbstractButton::clicked, [this] { BTNClose_Click(); });

    layout->setSizeConstraint(QLayout::SetFixedSize);
    fitClientArea();
}

void Form1::fitClientArea() {
    // The window holds its buttons wherever the configuration file put them (within
    // reason): the bottom row normally, the design row when the file set none.
    int bottom = 0;
    for (auto* b : {BtnHelp, BTNClose, BTNnewopenvpn1, BTNnewipsec1, BTNNEWOP, BTNNEWIP})
        if (IsSetVisible(b)) bottom = std::max(bottom, TopTwips(b) + 400);
    const int height = std::clamp(bottom + kBottomMargin, kClientHeight, kMaxClientHeight);
    client_->setFixedSize(TwipsToPixels(kClientWidth, this), TwipsToPixels(height, this));
    PlaceTwips(Shape1_, 0, kBandTop, kClientWidth, height - kBandTop);
}

void Form1::buildMenu() {
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setNativeMenuBar(false);  // the menu belongs to this window on every system

    auto menu = [](QWidget* parent, const char* name, const QString& title) {
        auto* m = new QMenu(title, parent);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto entry = [this](QMenu* parent, const char* name, const QString& text, const char* shortcut,
                        void (Form1::*handler)()) {
        auto* a = new QAction(text, parent);
        a->setObjectName(QString::fromLatin1(name));
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        parent->addAction(a);
        on(a, &QAction::triggered, [this, handler] { (this->*handler)(); });
        return a;
    };

    file = menu(menuBar, "file", QStringLiteral("&File"));
    mnImportExport = menu(file, "mnImportExport", QStringLiteral("Import / Export"));
    mnImport = entry(mnImportExport, "mnImport", QStringLiteral("Import"), "Ctrl+I", &Form1::mnImport_Click);
    mnExport = entry(mnImportExport, "mnExport", QStringLiteral("Export"), "Ctrl+E", &Form1::mnExport_Click);
    file->addMenu(mnImportExport);
    close = entry(file, "close", QStringLiteral("Close"), nullptr, &Form1::close_Click);
    menuBar->addMenu(file);

    extra = menu(menuBar, "extra", QStringLiteral("&Extra"));
    ipsecmap = menu(extra, "ipsecmap", QStringLiteral("Ipsec"));
    start_ipsec = entry(ipsecmap, "start_ipsec", QStringLiteral("Start IPsec"), "Ctrl+S", &Form1::start_ipsec_Click);
    ipseclog = entry(ipsecmap, "ipseclog", QStringLiteral("IPsec log"), "Ctrl+L", &Form1::ipseclog_Click);
    DIPsecs = entry(ipsecmap, "DIPsecs", QStringLiteral("delete IPsec service"), "Ctrl+D", &Form1::DIPsecs_Click);
    extra->addMenu(ipsecmap);
    delssltls = entry(extra, "delssltls", QStringLiteral("delete SSL/TLS service"), "Ctrl+T", &Form1::delssltls_Click);
    options = entry(extra, "options", QStringLiteral("Options"), "Ctrl+O", &Form1::options_Click);
    menuBar->addMenu(extra);

    // Top-level entries that act when clicked.
    StartupVPN = new QAction(QStringLiteral("&Set as service"), menuBar);
    StartupVPN->setObjectName(QStringLiteral("StartupVPN"));
    menuBar->addAction(StartupVPN);
    on(StartupVPN, &QAction::triggered, [this] { StartupVPN_Click(); });
    mnAbout = new QAction(QStringLiteral("&About"), menuBar);
    mnAbout->setObjectName(QStringLiteral("mnAbout"));
    menuBar->addAction(mnAbout);
    on(mnAbout, &QAction::triggered, [this] { mnAbout_Click(); });

    // Menu shortcuts work wherever the focus is in this window.
    for (QAction* a : {mnImport, mnExport, start_ipsec, ipseclog, DIPsecs, delssltls, options}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
}

// ---------------------------------------------------------------- startup

void Form1::Form_Load() {
    Frompath = ReadFrompath();
    const std::string settingsFile = ClientSettingsPath(Frompath);
    if (!FileExists(settingsFile)) {
        // No configuration yet: the chooser asks for it. When the chooser itself is
        // closing (CLOSE on the first start), the main window shows without a
        // configured kind instead of asking again.
        Form3* closing = forms().find<Form3>();
        if (!closing || !closing->isUnloading()) {
            forms().show(forms().form3());
            hiddenByStartup_ = true;
            hide();
        }
    } else {
        const ClientSettings settings = ReadClientSettings(settingsFile);
        if (!settings.headerPassed) return;
        applySettings(settings);
    }
    update();
    const OtherInstallPaths other = ReadOtherInstallPaths();
    path = other.path;
    templates = other.templates;
    help = other.help;
    Exportpath = other.Exportpath;
    winpath = other.winpath;
    Checkbtn(forms().main().ConfiguredKind);
}

void Form1::applySettings(const ClientSettings& s) {
    if (s.kind) {
        const bool single = *s.kind != kKindBoth;
        BTNnewopenvpn1->setVisible(*s.kind == kKindOpenVpn);
        BTNnewipsec1->setVisible(*s.kind == kKindIpsec);
        BTNNEWOP->setVisible(!single);
        BTNNEWIP->setVisible(!single);
        forms().main().ConfiguredKind = *s.kind;
    }
    if (s.singleLeft) {
        MoveTwips(BTNnewopenvpn1, *s.singleLeft, TopTwips(BTNnewopenvpn1));
        MoveTwips(BTNnewipsec1, *s.singleLeft, TopTwips(BTNnewipsec1));
    }
    if (s.singleTop) {
        MoveTwips(BTNnewopenvpn1, LeftTwips(BTNnewopenvpn1), *s.singleTop);
        MoveTwips(BTNnewipsec1, LeftTwips(BTNnewipsec1), *s.singleTop);
    }
    if (s.ovpnLeft) MoveTwips(BTNNEWOP, *s.ovpnLeft, TopTwips(BTNNEWOP));
    if (s.ovpnTop) MoveTwips(BTNNEWOP, LeftTwips(BTNNEWOP), *s.ovpnTop);
    if (s.ipsecLeft) MoveTwips(BTNNEWIP, *s.ipsecLeft, TopTwips(BTNNEWIP));
    if (s.ipsecTop) MoveTwips(BTNNEWIP, LeftTwips(BTNNEWIP), *s.ipsecTop);
    fitClientArea();
}

// ---------------------------------------------------------------- tunnel list

std::vector<std::string> Form1::entries() const {
    std::vector<std::string> list;
    for (int i = 0; i < LBTunnels->count(); ++i) {
        const QByteArray bytes = LBTunnels->item(i)->data(Qt::UserRole).toByteArray();
        list.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return list;
}

std::string Form1::selectedEntry() const {
    const auto selected = LBTunnels->selectedItems();
    if (selected.isEmpty()) return {};
    const QByteArray bytes = selected.front()->data(Qt::UserRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void Form1::setEntries(const std::vector<std::string>& list) {
    LBTunnels->clear();
    // One insertion for the whole list: item by item, the view redid its layout
    // bookkeeping for each of them.
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& entry : list) labels.append(Q(entry));
    LBTunnels->addItems(labels);
    // The entry's own bytes, so the name found again is exactly the file's. Not
    // shown, so the view need not hear of them one by one.
    const QSignalBlocker quiet(LBTunnels->model());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& entry = list[i];
        LBTunnels->item(static_cast<int>(i))
            ->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    }
}

void Form1::Checkbtn(const std::string& btnname) {
    std::vector<std::string> list = entries();
    try {
        if (!vvc::Checkbtn(list, btnname, path, Frompath)) return;
    } catch (const std::exception& e) {
        // An unreadable folder or ipsec.conf: say which, and list what was found.
        setEntries(list);
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        return;
    }
    setEntries(list);
}

void Form1::ListBoxOpenVPN() {
    std::vector<std::string> list = entries();
    vvc::ListBoxOpenVPN(list, path);
    setEntries(list);
}

void Form1::ListBoxIPsec() {
    std::vector<std::string> list = entries();
    vvc::ListBoxIPsec(list, Frompath);
    setEntries(list);
}

void Form1::ListBoxBoth() {
    std::vector<std::string> list = entries();
    vvc::ListBoxBoth(list, path, Frompath);
    setEntries(list);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // Reached with the keyboard, the list selects its current entry (the first when
    // none is), so Enter has a tunnel to open; a click selects what it clicks.
    if (watched == LBTunnels && event->type() == QEvent::FocusIn) {
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            if (LBTunnels->count() > 0 && LBTunnels->selectedItems().isEmpty()) {
                QListWidgetItem* entry = LBTunnels->currentItem() ? LBTunnels->currentItem() : LBTunnels->item(0);
                LBTunnels->setCurrentItem(entry, QItemSelectionModel::ClearAndSelect);
            }
            break;
        default: break;
        }
    }
    // Enter on a selected entry opens it, as a double-click does.
    if (watched == LBTunnels && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !LBTunnels->selectedItems().isEmpty()) {
            run([this] { LBTunnels_DblClick(); });
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

void Form1::LBTunnels_DblClick() {
    std::string& suffix = forms().main().SelectedSuffix;
    if (IsSetVisible(BTNNEWIP)) suffix = RightChars(selectedEntry(), 10);
    if (IsSetVisible(BTNnewipsec1)) suffix = std::string(kSelectedIpsec);
    if (IsSetVisible(BTNnewopenvpn1)) suffix = std::string(kSelectedSslTls);
    if (suffix == kSelectedSslTls) EditSslTlsTunnel();
    // Read again: opening the SSL/TLS editor may have restarted this window.
    if (forms().main().SelectedSuffix == kSelectedIpsec) EditIpsecTunnel();
}

void Form1::BTNnewopenvpn1_Click() { NewSslTlsTunnel(); }
void Form1::BTNNEWOP_Click() { NewSslTlsTunnel(); }
void Form1::BTNnewipsec1_Click() { NewIpsecTunnel(); }
void Form1::BTNNEWIP_Click() { NewIpsecTunnel(); }

// ---------------------------------------------------------------- menu and buttons

void Form1::BtnHelp_Click() { RunBrowser(HelpPage(help)); }

void Form1::BTNClose_Click() {
    Forms& f = forms();
    f.unload(*this);
    f.endProgram(0);
}

void Form1::close_Click() { forms().unload(*this); }

void Form1::mnImport_Click() { ShowImportWindow(); }
void Form1::mnExport_Click() { ShowExportWindow(); }
void Form1::options_Click() { forms().show(forms().form3()); }
void Form1::mnAbout_Click() { forms().show(forms().about()); }

void Form1::start_ipsec_Click() {
    if (!StartBatch(dialogs(), StartIpsecBatch(Frompath), WaitResponsively)) return;
    dialogs().message("IPsec Started", {}, Buttons::Ok, Icon::None);
}

void Form1::ipseclog_Click() { RunBrowser(IpsecLog(winpath)); }

void Form1::DIPsecs_Click() { StartBatch(dialogs(), DeleteIpsecServiceBatch(Frompath), WaitResponsively); }

void Form1::delssltls_Click() { StartBatch(dialogs(), DeleteSslTlsServiceBatch(Frompath), WaitResponsively); }

void Form1::StartupVPN_Click() {
    if (LBTunnels->count() == 0) {
        StartupVPN->setEnabled(false);
        return;
    }
    SetAsService(dialogs(), Frompath, selectedEntry(), WaitResponsively);
}

}  // namespace vvc::gui
