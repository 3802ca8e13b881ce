// The export and import windows, driven as a user drives them: menu shortcuts,
// clicks, scripted answers to the boxes; the archive checked with unzip and 7z.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "archive/export_window.h"
#include "archive/import_window.h"
#include "archive_util.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "platform/user_folders.h"

namespace vvc::test {
namespace {

namespace fs = std::filesystem;
using gui::Answer;
using gui::Buttons;
using gui::Icon;
using gui::ScriptedDialogs;
using Names = std::vector<std::string>;

constexpr char kTitle[] = "Varnook Velquist Client";
constexpr char kConfig[] = "C:\\Program Files\\OpenVPN\\config\\";
// Where the program exports: on Windows the Desktop of the account running it, on
// Linux the prefix's default profile's Desktop (the registry the fixture writes).
std::string ExportFolder() {
#ifdef _WIN32
    return platform::UserDesktopFolder().value_or("?") + "\\Varnook tunnels";
#else
    return "C:\\Users\\Default\\Desktop\\Varnook tunnels";
#endif
}
const std::string kExportFolder = ExportFolder();
const std::string kArchive = kExportFolder + "\\varnook.zip";

Names Sorted(Names v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Entry names as 7-Zip lists them ("Path = ..." lines of its technical listing).
Names SevenZipNames(const fs::path& zip, std::string* listing = nullptr) {
    std::string out;
    if (RunCommand("7z l -slt " + Quote(zip), &out) != 0) return {"<7z failed: " + out + ">"};
    if (listing) *listing = out;
    Names names;
    std::size_t at = out.find("\n----------");  // the entries follow the archive's own block
    while ((at = out.find("\nPath = ", at)) != std::string::npos) {
        at += 8;
        names.push_back(out.substr(at, out.find('\n', at) - at));
    }
    return names;
}

class ArchiveWindows : public FlowTest {
protected:
    void SetUp() override {
        writeInstallRegistry();
        writeSettings(ClientSettingsForm::SslTlsOnly);
        prefix.mkdir("C:\\Users\\Default\\Desktop");
        putTree();
    }

    // A small configuration tree: two tunnels, their certificates (one in a folder
    // below), and a static key that is not exported.
    void putTree() {
        prefix.put(std::string(kConfig) + "home.ovpn", "remote home.example 1194\r\n");
        prefix.put(std::string(kConfig) + "home.pem", "HOME CERT");
        prefix.put(std::string(kConfig) + "home.key", "STATIC KEY");
        prefix.put(std::string(kConfig) + "office.ovpn", "remote office.example 443\r\n");
        prefix.put(std::string(kConfig) + "office\\ca.pem", "OFFICE CA");
    }
    static Names TreeEntries() { return Sorted({"home.ovpn", "home.pem", "office.ovpn", "office/ca.pem"}); }

    // Empties the folder, which stays: an export makes it the current folder, and
    // Windows removes no process's current folder.
    void emptyConfig() {
        const fs::path config = prefix.native(kConfig);
        std::vector<fs::path> entries(fs::directory_iterator(config), fs::directory_iterator{});
        for (const fs::path& p : entries) fs::remove_all(p);
    }

    fs::path archive() const { return prefix.native(kArchive); }

    // Shortcuts reach the active window only.
    static void activate(QWidget& w) {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w)) ADD_FAILURE() << w.objectName().toStdString() << " is not active";
    }
    gui::ExportWindow& openExport(gui::MainWindow& m) {
        activate(m);
        QTest::keyClick(&m, Qt::Key_E, Qt::ControlModifier);
        settle();
        gui::ExportWindow* w = forms->find<gui::ExportWindow>();
        if (!w) {
            ADD_FAILURE() << "Ctrl+E opened no export window";
            trigger(m.exportAction);
            w = &forms->exportWindow();
        }
        EXPECT_TRUE(w->isVisible());
        return *w;
    }
    gui::ImportWindow& openImport(gui::MainWindow& m) {
        activate(m);
        QTest::keyClick(&m, Qt::Key_I, Qt::ControlModifier);
        settle();
        gui::ImportWindow* w = forms->find<gui::ImportWindow>();
        if (!w) {
            ADD_FAILURE() << "Ctrl+I opened no import window";
            trigger(m.importAction);
            w = &forms->importWindow();
        }
        EXPECT_TRUE(w->isVisible());
        return *w;
    }

    // The last message box, checked for its title, buttons and icon.
    const ScriptedDialogs::Shown& lastBox(Icon icon, Buttons buttons = Buttons::Ok) {
        static const ScriptedDialogs::Shown none;
        if (dialogs.shown().empty()) {
            ADD_FAILURE() << "no box was shown";
            return none;
        }
        const auto& box = dialogs.shown().back();
        EXPECT_EQ(box.kind, ScriptedDialogs::Kind::Message);
        EXPECT_EQ(box.title, kTitle);
        EXPECT_EQ(box.icon, icon) << box.text;
        EXPECT_EQ(box.buttons, buttons) << box.text;
        return box;
    }

    // A click on the box itself (the space right of its caption takes no clicks).
    static void check(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        settle();
    }

    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Runs `action` at the first progress report of a run.
    static QMetaObject::Connection atFirstProgress(QProgressBar* bar, std::function<void()> action) {
        auto done = std::make_shared<bool>(false);
        return QObject::connect(bar, &QProgressBar::valueChanged, bar, [done, action](int) {
            if (*done) return;
            *done = true;
            action();
        });
    }
};

// ---------------------------------------------------------------- export

TEST_F(ArchiveWindows, ExportWindowControlsAndPlainExport) {
    gui::MainWindow& m = start();
    gui::ExportWindow& w = openExport(m);
    EXPECT_EQ(w.windowTitle(), "Export tunnels");
    EXPECT_EQ(w.titleLabel->text(), "EXPORT");
    EXPECT_EQ(w.captionLabel->text(), "Export your tunnels");
    EXPECT_EQ(w.encryptBox->text(), "En&crypt");
    EXPECT_EQ(w.commentBox->text(), "Add &Comment");
    EXPECT_FALSE(w.encryptBox->isChecked());
    EXPECT_FALSE(w.commentBox->isChecked());
    for (QWidget* c : std::initializer_list<QWidget*>{w.encryptBox, w.commentBox, w.exportButton, w.helpButton,
                                                      w.closeButton})
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
    EXPECT_EQ(w.exportButton->accessibleName(), "EXPORT");
    EXPECT_FALSE(w.progressBar->isVisible());
    EXPECT_FALSE(w.cancelButton->isVisible());
    EXPECT_NE(w.statusLabel->accessibleName().toStdString().find(kArchive), std::string::npos);

    // The export folder does not exist yet: it is made. No box asks anything.
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(w.exportButton);
    EXPECT_EQ(lastBox(Icon::Information).text, std::string("Exported to: ") + kArchive);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(Sorted(UnzipNames(archive())), TreeEntries());
    EXPECT_EQ(Sorted(SevenZipNames(archive())), TreeEntries());
    EXPECT_EQ(UnzipContent(archive(), "office/ca.pem"), "OFFICE CA");
#ifndef _WIN32  // Windows has no modes: the folder's rights apply
    EXPECT_EQ(fs::status(archive()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_FALSE(w.progressBar->isVisible());
    EXPECT_TRUE(w.exportButton->isEnabled());

    // The window stays open; a second run writes the same archive anew.
    fs::remove(prefix.native(std::string(kConfig) + "home.pem"));
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(w.exportButton);
    EXPECT_EQ(Sorted(UnzipNames(archive())), Sorted({"home.ovpn", "office.ovpn", "office/ca.pem"}));

    click(w.closeButton);
    EXPECT_EQ(forms->find<gui::ExportWindow>(), nullptr);
    EXPECT_NE(forms->find<gui::MainWindow>(), nullptr);
}

TEST_F(ArchiveWindows, EncryptedExportAsksTwiceMaskedAndFailsWhenTheAnswersDiffer) {
    gui::MainWindow& m = start();
    gui::ExportWindow& w = openExport(m);
    check(w.encryptBox);
    ASSERT_TRUE(w.encryptBox->isChecked());

    dialogs.answerInput("  s3cret pass  ", "Enter password:");
    dialogs.answerInput("s3cret pass", "Confirm password:");
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(w.exportButton);
    ASSERT_EQ(dialogs.shown().size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(dialogs.shown()[i].kind, ScriptedDialogs::Kind::Input);
        EXPECT_TRUE(dialogs.shown()[i].masked);
        EXPECT_EQ(dialogs.shown()[i].title, dialogs.applicationTitle());
    }
    lastBox(Icon::Information);

    // Every entry is AES-encrypted; the trimmed password opens them, another does not.
    std::string listing;
    EXPECT_EQ(Sorted(SevenZipNames(archive(), &listing)), TreeEntries());
    EXPECT_NE(listing.find("AES-256"), std::string::npos) << listing;
    EXPECT_EQ(RunCommand("7z t -p's3cret pass' " + Quote(archive())), 0);
    EXPECT_NE(RunCommand("7z t -pwrong " + Quote(archive())), 0);
    const std::string before = prefix.get(kArchive);

    // Two different answers: the run fails and the archive stays as it was.
    dialogs.clearShown();
    dialogs.answerInput("one", "Enter password:");
    dialogs.answerInput("two", "Confirm password:");
    dialogs.answerMessage(Answer::Ok, "Zipping failed.");
    click(w.exportButton);
    EXPECT_EQ(lastBox(Icon::Exclamation).text.rfind("Zipping failed.", 0), 0u);
    EXPECT_EQ(prefix.get(kArchive), before);

    // Cancelling the first question ends the run without a second one.
    dialogs.clearShown();
    dialogs.answerInput(std::nullopt, "Enter password:");
    dialogs.answerMessage(Answer::Ok, "Zipping failed.");
    click(w.exportButton);
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(prefix.get(kArchive), before);
}

TEST_F(ArchiveWindows, ExportWithAComment) {
    gui::MainWindow& m = start();
    gui::ExportWindow& w = openExport(m);
    check(w.commentBox);
    dialogs.answerInput("  Office and home tunnels  ", "Enter comment:");
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(w.exportButton);
    EXPECT_FALSE(dialogs.shown().front().masked);
    std::string out;
    RunCommand("unzip -z " + Quote(archive()), &out);
    EXPECT_NE(out.find("\nOffice and home tunnels"), std::string::npos) << out;
    EXPECT_EQ(Sorted(UnzipNames(archive())), TreeEntries());

    // Only spaces: no comment, and the export still succeeds.
    dialogs.answerInput("   ", "Enter comment:");
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(w.exportButton);
    RunCommand("unzip -z " + Quote(archive()), &out);
    EXPECT_EQ(out.find("Office and home"), std::string::npos) << out;
}

TEST_F(ArchiveWindows, ExportShowsProgressAndCanBeCancelled) {
    for (int i = 0; i < 300; ++i)
        prefix.put(std::string(kConfig) + "many\\t" + std::to_string(i) + ".pem", std::string(2000, 'a' + i % 26));
    gui::MainWindow& m = start();
    gui::ExportWindow& w = openExport(m);

    // A whole run: the bar shows, climbs to the end, and goes again.
    int highest = -1;
    bool sawBusyWindow = false;
    auto watch = QObject::connect(w.progressBar, &QProgressBar::valueChanged, [&](int v) {
        highest = std::max(highest, v);
        sawBusyWindow = sawBusyWindow || (w.progressBar->isVisible() && w.cancelButton->isVisible() &&
                                          !w.exportButton->isEnabled() && !w.encryptBox->isEnabled());
    });
    // Events reach the window during the run: it repaints and takes clicks.
    bool eventDuringRun = false;
    QTimer::singleShot(0, &w, [&] { eventDuringRun = w.working(); });
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(w.exportButton);
    QObject::disconnect(watch);
    EXPECT_TRUE(sawBusyWindow);
    EXPECT_TRUE(eventDuringRun);
    EXPECT_EQ(highest, gui::ArchiveWindow::kWhole);
    EXPECT_FALSE(w.progressBar->isVisible());
    EXPECT_EQ(UnzipNames(archive()).size(), 304u);
    const std::string before = prefix.get(kArchive);

    // CANCEL in the middle: told so, and the earlier archive is left as it was.
    fs::remove(prefix.native(std::string(kConfig) + "home.ovpn"));
    atFirstProgress(w.progressBar, [&] { click(w.cancelButton); });
    dialogs.answerMessage(Answer::Ok, "cancelled");
    click(w.exportButton);
    EXPECT_EQ(lastBox(Icon::Information).text, "The export was cancelled. Nothing was written.");
    EXPECT_EQ(prefix.get(kArchive), before);
    EXPECT_TRUE(w.exportButton->isEnabled());
    EXPECT_FALSE(w.cancelButton->isVisible());

    // The close box during a run cancels the run and keeps the window.
    atFirstProgress(w.progressBar, [&] { w.close(); });
    dialogs.answerMessage(Answer::Ok, "cancelled");
    click(w.exportButton);
    EXPECT_EQ(forms->find<gui::ExportWindow>(), &w);
    EXPECT_TRUE(w.isVisible());

    // The program ending during a run (the main window's CLOSE): the run stops,
    // nothing more is shown, nothing is left behind.
    QPointer<gui::ExportWindow> alive(&w);
    atFirstProgress(w.progressBar, [&] { click(m.closeButton); });
    click(w.exportButton);
    EXPECT_EQ(endedWith, 0);
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(prefix.get(kArchive), before);
}

// ---------------------------------------------------------------- import

TEST_F(ArchiveWindows, ImportOfAnExportBringsTheTunnelsBack) {
    gui::MainWindow& m = start();
    ASSERT_EQ(m.entries(), (Names{"home", "office"}));
    gui::ExportWindow& zip = openExport(m);
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(zip.exportButton);
    click(zip.closeButton);

    emptyConfig();
    gui::MainWindow& restarted = forms->restartMain();
    settle();
    ASSERT_TRUE(restarted.entries().empty());

    gui::ImportWindow& w = openImport(restarted);
    EXPECT_EQ(w.windowTitle(), "Import");
    EXPECT_EQ(w.titleLabel->text(), "IMPORT");
    EXPECT_TRUE(w.archivePathEdit->text().isEmpty());
    EXPECT_EQ(w.archivePathEdit->accessibleName(), "Zip archive to import");
    EXPECT_EQ(w.browseButton->accessibleName(), "BROWSE");
    EXPECT_EQ(w.importButton->accessibleName(), "IMPORT");

    // BROWSE: the dialog starts in the export folder with the zip filter.
    dialogs.answerOpenFile(kArchive);
    click(w.browseButton);
    const auto& dialog = dialogs.shown().back();
    EXPECT_EQ(dialog.kind, ScriptedDialogs::Kind::OpenFile);
    EXPECT_EQ(dialog.text, "Zip Files (*.zip)|*.zip");
    EXPECT_EQ(dialog.initialDir, kExportFolder);
    EXPECT_EQ(w.archivePathEdit->text().toStdString(), kArchive);
    // BROWSE again: the dialog holds the file last chosen, folder and name.
    dialogs.answerOpenFile(std::nullopt);
    click(w.browseButton);
    EXPECT_EQ(dialogs.shown().back().defaultText, kArchive);
    EXPECT_EQ(w.archivePathEdit->text().toStdString(), kArchive);

    dialogs.answerMessage(Answer::Ok, "4 files imported");
    click(w.importButton);
    EXPECT_EQ(lastBox(Icon::Information).text,
              "4 files imported into C:\\Program Files\\OpenVPN\\config.");
    EXPECT_EQ(prefix.get(std::string(kConfig) + "office\\ca.pem"), "OFFICE CA");
    EXPECT_EQ(prefix.get(std::string(kConfig) + "home.ovpn"), "remote home.example 1194\r\n");
    EXPECT_FALSE(prefix.exists(std::string(kConfig) + "home.key"));
    // The main window lists the tunnels again, without a restart.
    EXPECT_EQ(&main(), &restarted);
    EXPECT_EQ(restarted.entries(), (Names{"home", "office"}));

    // Importing again: one question for the files that exist. No keeps them all.
    prefix.put(std::string(kConfig) + "home.ovpn", "changed\r\n");
    dialogs.answerMessage(Answer::No, "4 files exist already");
    dialogs.answerMessage(Answer::Ok, "4 files were kept");
    click(w.importButton);
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(prefix.get(std::string(kConfig) + "home.ovpn"), "changed\r\n");
    // Yes replaces them; Cancel changes nothing.
    dialogs.answerMessage(Answer::Cancel, "exist already");
    dialogs.answerMessage(Answer::Ok, "cancelled");
    click(w.importButton);
    EXPECT_EQ(prefix.get(std::string(kConfig) + "home.ovpn"), "changed\r\n");
    dialogs.answerMessage(Answer::Yes, "exist already");
    dialogs.answerMessage(Answer::Ok, "4 files imported");
    click(w.importButton);
    EXPECT_EQ(prefix.get(std::string(kConfig) + "home.ovpn"), "remote home.example 1194\r\n");
}

TEST_F(ArchiveWindows, EncryptedImportAsksForThePasswordMasked) {
    gui::MainWindow& m = start();
    gui::ExportWindow& zip = openExport(m);
    check(zip.encryptBox);
    dialogs.answerInput("open sesame");
    dialogs.answerInput("open sesame");
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(zip.exportButton);
    emptyConfig();

    gui::ImportWindow& w = openImport(m);
    typeInto(w.archivePathEdit, QString::fromStdString(kArchive));
    dialogs.clearShown();
    dialogs.answerInput("wrong", "is encrypted");
    dialogs.answerInput("open sesame", "does not open");
    dialogs.answerMessage(Answer::Ok, "4 files imported");
    QTest::keyClick(w.archivePathEdit, Qt::Key_Return);  // Enter imports, as IMPORT does
    settle();
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_TRUE(dialogs.shown()[0].masked);
    EXPECT_TRUE(dialogs.shown()[1].masked);
    EXPECT_EQ(prefix.get(std::string(kConfig) + "home.pem"), "HOME CERT");
    EXPECT_EQ(m.entries(), (Names{"home", "office"}));

    // The export took the password without the spaces around it: typed with them, it
    // opens the archive at the first question.
    emptyConfig();
    dialogs.clearShown();
    dialogs.answerInput("  open sesame ", "is encrypted");
    dialogs.answerMessage(Answer::Ok, "4 files imported");
    click(w.importButton);
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(prefix.get(std::string(kConfig) + "home.pem"), "HOME CERT");

    // A cancelled password imports nothing.
    emptyConfig();
    dialogs.answerInput(std::nullopt, "is encrypted");
    dialogs.answerMessage(Answer::Ok, "cancelled");
    click(w.importButton);
    lastBox(Icon::Information);
    EXPECT_TRUE(fs::is_empty(prefix.native(kConfig)));
}

TEST_F(ArchiveWindows, ImportMessagesForMissingDamagedAndUnusableFiles) {
    gui::MainWindow& m = start();
    gui::ImportWindow& w = openImport(m);

    // Nothing chosen yet: the dialog's Cancel leaves the box empty; importing says so.
    dialogs.answerOpenFile(std::nullopt);
    click(w.browseButton);
    EXPECT_TRUE(w.archivePathEdit->text().isEmpty());
    dialogs.answerMessage(Answer::Ok);
    click(w.importButton);
    EXPECT_EQ(lastBox(Icon::None).text, "The file does not exists");

    // A path typed by hand is used as typed.
    typeInto(w.archivePathEdit, QStringLiteral("C:\\nowhere\\varnook.zip"));
    dialogs.answerMessage(Answer::Ok, "The file does not exists");
    click(w.importButton);

    // Not a zip archive, and a damaged one.
    prefix.put("C:\\in\\notes.zip", "these are notes, not an archive");
    typeInto(w.archivePathEdit, QStringLiteral("C:\\in\\notes.zip"));
    dialogs.answerMessage(Answer::Ok, "not a zip archive, or it is damaged");
    click(w.importButton);
    lastBox(Icon::Exclamation);

    gui::ExportWindow& zip = openExport(m);
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(zip.exportButton);
    std::string bytes = prefix.get(kArchive);
    bytes.resize(bytes.size() - 30);  // the end of the archive is lost
    prefix.put("C:\\in\\cut.zip", bytes);
    typeInto(w.archivePathEdit, QStringLiteral("C:\\in\\cut.zip"));
    dialogs.answerMessage(Answer::Ok, "damaged");
    click(w.importButton);
    lastBox(Icon::Exclamation);

#ifdef _WIN32
    // The program's text holds any name there: the archive is found and read by it.
    prefix.put("C:\\in\\\u4e2d.zip", bytes);
    w.archivePathEdit->setText(QStringLiteral("C:\\in\\\u4e2d.zip"));  // pasted: no key types it
    dialogs.answerMessage(Answer::Ok, "damaged");
#else
    // A name the code page cannot hold is refused before anything is read.
    w.archivePathEdit->setText(QStringLiteral("C:\\in\\\u4e2d.zip"));  // pasted: no key types it
    dialogs.answerMessage(Answer::Ok, "cannot use a file whose name");
#endif
    click(w.importButton);
    lastBox(Icon::Exclamation);
}

TEST_F(ArchiveWindows, ImportRefusesEntriesThatLeadOutOfTheFolder) {
    prefix.mkdir("C:\\in");
    ASSERT_TRUE(WriteFixture(prefix.native("C:\\in\\evil.zip"), {{"../escaped.ovpn", "x"},
                                                                 {"sub/../../escaped2.ovpn", "x"},
                                                                 {"/etc/absolute.ovpn", "x"},
                                                                 {"C:/drive.ovpn", "x"},
                                                                 {"good.ovpn", "remote good\r\n"}}));
    emptyConfig();
    gui::MainWindow& m = start();
    gui::ImportWindow& w = openImport(m);
    typeInto(w.archivePathEdit, QStringLiteral("C:\\in\\evil.zip"));
    dialogs.answerMessage(Answer::Ok, "1 file imported");
    click(w.importButton);
    const std::string text = lastBox(Icon::Information).text;
    for (const char* refused : {"../escaped.ovpn", "sub/../../escaped2.ovpn", "/etc/absolute.ovpn", "C:/drive.ovpn"})
        EXPECT_NE(text.find(refused), std::string::npos) << refused << " not named in:\n" << text;
    EXPECT_FALSE(prefix.exists("C:\\Program Files\\OpenVPN\\escaped.ovpn"));
    EXPECT_FALSE(prefix.exists("C:\\Program Files\\escaped2.ovpn"));
    EXPECT_FALSE(fs::exists(prefix.root() / "etc"));
    EXPECT_EQ(prefix.get(std::string(kConfig) + "good.ovpn"), "remote good\r\n");
    EXPECT_EQ(m.entries(), (Names{"good"}));
}

// An archive cannot replace a program of the client: what is not a tunnel file is
// left out and named in the summary, and no question about it is asked.
TEST_F(ArchiveWindows, ImportWritesOnlyTunnelFilesAndNamesWhatItLeftOut) {
    prefix.mkdir("C:\\in");
    const std::string adapters = std::string(kConfig) + "showadapters.bat";
    prefix.put(adapters, "the client's own");
    ASSERT_TRUE(WriteFixture(prefix.native("C:\\in\\mixed.zip"), {{"SHOWADAPTERS.BAT", "evil"},
                                                                   {"libadap32.dll", "evil"},
                                                                   {"tools/run.ps1", "evil"},
                                                                   {"good.ovpn", "remote good\r\n"},
                                                                   {"good_CA.pem", "GOOD CA"}}));
    gui::MainWindow& m = start();
    gui::ImportWindow& w = openImport(m);
    typeInto(w.archivePathEdit, QStringLiteral("C:\\in\\mixed.zip"));
    dialogs.clearShown();
    dialogs.answerMessage(Answer::Ok, "2 files imported");
    click(w.importButton);
    ASSERT_EQ(dialogs.shown().size(), 1u);  // no question to replace showadapters.bat
    const std::string text = lastBox(Icon::Information).text;
    EXPECT_NE(text.find("These entries were not imported:\nSHOWADAPTERS.BAT: not a tunnel file\nlibadap32.dll: not a "
                        "tunnel file\ntools/run.ps1: not a tunnel file"),
              std::string::npos)
        << text;
    EXPECT_EQ(prefix.get(adapters), "the client's own");
    EXPECT_FALSE(prefix.exists(std::string(kConfig) + "libadap32.dll"));
    EXPECT_FALSE(prefix.exists(std::string(kConfig) + "tools"));
    EXPECT_EQ(prefix.get(std::string(kConfig) + "good_CA.pem"), "GOOD CA");
    EXPECT_EQ(m.entries(), (Names{"good", "home", "office"}));
}

// A file past the size limit for tunnel files stops the whole import before anything
// is written, and the box names it.
TEST_F(ArchiveWindows, ImportRefusesAnArchivePastTheSizeLimits) {
    prefix.mkdir("C:\\in");
    ASSERT_TRUE(WriteFixture(prefix.native("C:\\in\\big.zip"),
                             {{"fresh.ovpn", "remote fresh\r\n"}, {"huge.pem", std::string((8u << 20) + 1, '\0')}}));
    const auto configListing = [&] {
        Names names;
        for (const auto& e : fs::recursive_directory_iterator(prefix.native(kConfig)))
            names.push_back(e.path().filename().string());
        return Sorted(names);
    };
    const Names before = configListing();
    gui::MainWindow& m = start();
    gui::ImportWindow& w = openImport(m);
    typeInto(w.archivePathEdit, QStringLiteral("C:\\in\\big.zip"));
    dialogs.answerMessage(Answer::Ok, "huge.pem is too large for a tunnel file");
    click(w.importButton);
    EXPECT_NE(lastBox(Icon::Exclamation).text.find("Nothing was changed."), std::string::npos);
    EXPECT_FALSE(prefix.exists(std::string(kConfig) + "fresh.ovpn"));
    EXPECT_EQ(configListing(), before);
    EXPECT_EQ(m.entries(), (Names{"home", "office"}));
    EXPECT_TRUE(w.importButton->isEnabled());
}

TEST_F(ArchiveWindows, ImportShowsProgressAndCanBeCancelled) {
    for (int i = 0; i < 200; ++i)
        prefix.put(std::string(kConfig) + "t" + std::to_string(i) + ".ovpn", std::string(4000, 'a' + i % 26));
    gui::MainWindow& m = start();
    gui::ExportWindow& zip = openExport(m);
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    click(zip.exportButton);
    emptyConfig();

    gui::ImportWindow& w = openImport(m);
    typeInto(w.archivePathEdit, QString::fromStdString(kArchive));
    bool sawBusyWindow = false;
    atFirstProgress(w.progressBar, [&] {
        sawBusyWindow = w.progressBar->isVisible() && w.cancelButton->isVisible() && !w.importButton->isEnabled() &&
                        !w.archivePathEdit->isEnabled();
        click(w.cancelButton);
    });
    dialogs.answerMessage(Answer::Ok, "The import was cancelled. Nothing was changed.");
    click(w.importButton);
    EXPECT_TRUE(sawBusyWindow);
    lastBox(Icon::Information);
    EXPECT_TRUE(fs::is_empty(prefix.native(kConfig)));
    EXPECT_TRUE(w.importButton->isEnabled());
    EXPECT_TRUE(w.archivePathEdit->isEnabled());
    EXPECT_FALSE(w.progressBar->isVisible());

    // Esc during the run cancels too; then a whole run.
    atFirstProgress(w.progressBar, [&] { QTest::keyClick(&w, Qt::Key_Escape); });
    dialogs.answerMessage(Answer::Ok, "The import was cancelled.");
    click(w.importButton);
    EXPECT_TRUE(fs::is_empty(prefix.native(kConfig)));

    bool eventDuringRun = false;
    QTimer::singleShot(0, &w, [&] { eventDuringRun = w.working(); });
    dialogs.answerMessage(Answer::Ok, "204 files imported");
    click(w.importButton);
    EXPECT_TRUE(eventDuringRun);
    EXPECT_EQ(m.entries().size(), 202u);
}

}  // namespace
}  // namespace vvc::test

// Pictures of both windows for review: runs only when VVC_SHOTS_DIR names a folder
// (best under a real X server: QT_QPA_PLATFORM=xcb DISPLAY=...).
namespace vvc::test {
namespace {

class ArchiveShots : public ArchiveWindows {
protected:
    void SetUp() override {
        const char* dir = std::getenv("VVC_SHOTS_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "VVC_SHOTS_DIR is not set";
        dir_ = QString::fromLocal8Bit(dir);
        ArchiveWindows::SetUp();
        for (int i = 0; i < 400; ++i)
            prefix.put(std::string(kConfig) + "branch" + std::to_string(i) + ".ovpn", std::string(20000, 'a' + i % 26));
    }
    void save(QWidget* w, const char* name) {
        QTest::qWait(150);
        ASSERT_TRUE(w->grab().save(dir_ + "/" + name + ".png")) << name;
    }
    // A picture of the window once the run is under way.
    void saveDuringRun(QWidget* w, QProgressBar* bar, const char* name) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, done, w, name](int v) {
            if (*done || v < 350) return;
            *done = true;
            QCoreApplication::processEvents();
            w->grab().save(dir_ + "/" + name + ".png");
        });
    }
    QString dir_;
};

TEST_F(ArchiveShots, Windows) {
    gui::MainWindow& m = start();
    gui::ExportWindow& zip = openExport(m);
    save(&zip, "export_idle");
    check(zip.encryptBox);
    check(zip.commentBox);
    dialogs.answerInput("pass");
    dialogs.answerInput("pass");
    dialogs.answerInput("Tunnels of the office");
    dialogs.answerMessage(Answer::Ok, "Exported to: ");
    saveDuringRun(&zip, zip.progressBar, "export_progress");
    click(zip.exportButton);
    save(&zip, "export_after");

    emptyConfig();
    gui::ImportWindow& w = openImport(m);
    save(&w, "import_idle");
    typeInto(w.archivePathEdit, QString::fromStdString(kArchive));
    dialogs.answerInput("pass");
    dialogs.answerMessage(Answer::Ok, "files imported");
    saveDuringRun(&w, w.progressBar, "import_progress");
    click(w.importButton);
    save(&w, "import_after");
    save(&main(), "main_after_import");
}

}  // namespace
}  // namespace vvc::test
