// The IPsec tunnel editor driven through its controls and the main window:
// layouts, typing limits, the masked box, save, load, overwrite, delete, and the
// failures that must leave ipsec.conf as it was and the editor open.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "app/chooser.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "gui/twips.h"
#include "ipsec/ipsec_editor.h"
#include "platform/file_lock.h"

namespace vvc::test {
namespace {

using gui::Answer;
using gui::Buttons;
using gui::MainWindow;
using gui::IpsecEditor;
using gui::Icon;
using gui::IsSetVisible;
using gui::LeftTwips;
using gui::TopTwips;

// Every read, write, permission change and existence check in this file goes through this path on
// the test prefix. Messages about a file that cannot be written are expected to contain this exact
// text.
const std::string kIpsecConf = "C:\\Program Files\\OpenVPN\\ipsec\\ipsec.conf";

// The worked examples: the same tunnel as an X.509 and as a preshared-key tunnel.
const std::string kX509Example =
    "conn branch_office\r\n left=%any\r\n Mac=00:11:22:33:44:55\r\n right=192.0.2.10\r\n"
    " rightsubnet=10.1.0.0/16\r\n rightca=ExampleRootCA\r\n network=auto\r\n auto=start\r\n rekey=600\r\n"
    " authmode=SHA\r\n pfs=Yes\r\n\r\n";
// The preshared-key form drops the Mac, rightca, rekey and authmode lines of the X.509 form and
// adds presharedkey. Its network=lan and pfs=No come from the options fillExample clicks. The
// X.509 form keeps the defaults network=auto and pfs=Yes because no option is clicked there. Every
// line ends in CRLF, and a blank CRLF closes the section; saves are compared byte for byte.
const std::string kPskExample =
    "conn branch_office\r\n left=%any\r\n right=192.0.2.10\r\n rightsubnet=10.1.0.0/16\r\n"
    " presharedkey=s3cr3t Key!\r\n network=lan\r\n auto=start\r\n pfs=No\r\n\r\n";

// An X.509 section that picks a non-default button in every option frame (ras, MD5, No). Loading
// it therefore proves each radio button is set from the file and not left at its initial choice.
const std::string kOffice =
    "conn office\r\n left=%any\r\n Mac=aa:bb:cc:dd:ee:ff\r\n right=198.51.100.7\r\n rightsubnet=10.2.0.0/16\r\n"
    " rightca=OfficeCA\r\n network=ras\r\n auto=start\r\n rekey=3600\r\n authmode=MD5\r\n pfs=No\r\n\r\n";
// A preshared-key section that the overwrite, delete and read-only tests open. Its key text is
// checked never to appear in any message shown.
const std::string kHome =
    "conn home\r\n left=%any\r\n right=203.0.113.5\r\n rightsubnet=192.168.7.0/24\r\n presharedkey=homekey\r\n"
    " network=lan\r\n auto=start\r\n pfs=Yes\r\n\r\n";

// The helpers drive the editor through focus, key presses and mouse clicks, so the editor's own
// handlers, length limits and layout changes run as they would for a user.
class IpsecEditorFlow : public FlowTest {
protected:
    // An installation offering the given kinds, with ipsec.conf holding `conf`
    // (nullptr: no file).
    MainWindow& startWith(ClientSettingsForm kinds, const char* conf) {
        // The install registry and settings are written before start(), so the main window starts
        // against the prepared installation.
        writeInstallRegistry();
        writeSettings(kinds);
        // With a null conf nothing is put, so the main window starts without an ipsec.conf.
        if (conf) prefix.put(kIpsecConf, conf);
        return start();
    }
    // Returns the file's current bytes, so comparisons against the constants are exact, including
    // CRLFs.
    std::string conf() const { return prefix.get(kIpsecConf); }

    // Returns nullptr once the editor form is gone, and tests use that to tell a closed editor
    // from an open one.
    IpsecEditor* editor() const { return forms->find<IpsecEditor>(); }

    // NEW (IPsec only) or NEW IPSEC (both kinds).
    IpsecEditor& openNew() {
        MainWindow& m = main();
        // An IPsec-only window shows one new button and a both-kinds window the other, so choosing
        // by visibility lets one helper serve both installations.
        click(IsSetVisible(m.newIpsecOnlyButton) ? m.newIpsecOnlyButton : m.newIpsecButton);
        IpsecEditor* e = editor();
        EXPECT_TRUE(e && e->isVisible());
        return *e;
    }
    // A double-click on the entry that reads `entry`.
    IpsecEditor& openEntry(const std::string& entry) {
        MainWindow& m = main();
        // entries() gives the list texts in display order, so the index of the matching text is
        // the row double-clicked. In a both-kinds list the texts carry the "   (IPsec)" suffix, so
        // callers pass the full text.
        const auto list = m.entries();
        const auto it = std::find(list.begin(), list.end(), entry);
        EXPECT_NE(it, list.end()) << entry;
        doubleClick(m.tunnelList, static_cast<int>(it - list.begin()));
        IpsecEditor* e = editor();
        EXPECT_TRUE(e && e->isVisible());
        return *e;
    }

    // The user's ways: typed keys move the combo box's selection; boxes are typed into.
    static void chooseType(IpsecEditor& e, char key) {
        // Focus comes first so the key event reaches the combo box and its own key handling runs.
        e.configurationTypeBox->setFocus();
        // Keys typed in quick succession search for the word they spell; a user
        // pauses between two choices.
        e.configurationTypeBox->view()->keyboardSearch(QString());
        // One letter selects the first item starting with it: 'x' gives "X.509 authentication" and
        // 'p' gives "Preshared key". A letter matching neither, such as 'q', leaves the selection
        // as it was.
        QTest::keyClick(e.configurationTypeBox, key);
        // Lets queued events run, so the layout the new type applies is in place before the caller
        // checks rows.
        settle();
    }
    static void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        // One key event per character, so each box's length limit applies as it does to typing.
        // The text goes after whatever the box already holds.
        QTest::keyClicks(box, text);
    }
    static void clickOption(QRadioButton* rb) {
        // A left click near the button's left edge at half its height lands on the button itself.
        // That path goes through the exclusive grouping of its frame.
        QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(8, rb->height() / 2));
    }

    // Types the worked example's values into the editor.
    void fillExample(IpsecEditor& e, bool x509) {
        // The values match kX509Example and kPskExample. Controls left untouched keep the editor's
        // initial choices, which is why the X.509 section reads network=auto and pfs=Yes.
        chooseType(e, x509 ? 'x' : 'p');
        type(e.configNameEdit, "branch_office");
        type(e.ipAddressEdit, "192.0.2.10");
        type(e.remoteSubnetEdit, "10.1.0.0/16");
        if (x509) {
            type(e.caCertificateEdit, "ExampleRootCA");
            type(e.macAddressEdit, "00:11:22:33:44:55");
            type(e.rekeyingEdit, "600");
            clickOption(e.shaOption);
        } else {
            type(e.presharedKeyEdit, "s3cr3t Key!");
            clickOption(e.lanOption);
            clickOption(e.pfsNoOption);
        }
    }
};

// ---------------------------------------------------------------- layouts

std::string Describe(QWidget* w) {
    // Reports the object name, the top in twips and whether IsSetVisible reports the widget.
    // Hidden rows are therefore still listed with the place they hold.
    return w->objectName().toStdString() + " " + std::to_string(TopTwips(w)) +
           (IsSetVisible(w) ? " shown" : " hidden");
}

// The rows of the editor, from the top of the initial layout.
std::vector<QWidget*> Rows(IpsecEditor& e) {
    // Each row is listed as its label and then its control, in a fixed order, so index i here
    // matches entry i of the layout vectors. Both configLabels report the name Label6. Indexes 20
    // and 21 are the preshared-key label and box.
    return {e.configLabels[1], e.configurationTypeBox, e.configLabels[0], e.configNameEdit,   e.ipAddressLabel, e.ipAddressEdit,
            e.remoteSubnetLabel,    e.remoteSubnetEdit,   e.caCertificateLabel,    e.caCertificateEdit, e.authenticationLabel, e.authenticationFrame,
            e.rekeyingLabel,    e.rekeyingEdit,       e.networkLabel,    e.networkFrame,     e.pfsLabel, e.pfsFrame,
            e.macAddressLabel,   e.macAddressEdit,     e.presharedKeyLabel,    e.presharedKeyEdit};
}

std::vector<std::string> Layout(IpsecEditor& e) {
    // Gathers one Describe line per row and also checks each widget's pixel y against its twips
    // top. A row moved in twips but not in pixels therefore fails here.
    std::vector<std::string> out;
    for (QWidget* w : Rows(e)) {
        out.push_back(Describe(w));
        // The pixels agree with the twips.
        EXPECT_EQ(w->y(), gui::TwipsToPixels(TopTwips(w), w)) << w->objectName().toStdString();
    }
    return out;
}

// With no type chosen every row is shown. Each label sits slightly below its control: Label1 is at
// 2295 against TxtIpaddress at 2220, 75 twips lower. The last pair shares the top 6000.
const std::vector<std::string> kInitialLayout = {
    "Label6 1320 shown",           "CboxConfiguration 1320 shown", "Label6 1815 shown",
    "TxtConfigName 1740 shown",    "Label1 2295 shown",            "TxtIpaddress 2220 shown",
    "Label2 2775 shown",           "TxtRemoteSubnet 2700 shown",   "Label4 3240 shown",
    "TxtCACertificate 3180 shown", "Label5 3720 shown",            "FrameAuth 3645 shown",
    "Label7 4215 shown",           "TxtRekeying 4125 shown",       "Label8 4695 shown",
    "FrameNetwork 4605 shown",     "Label9 5160 shown",            "Framepfs 5085 shown",
    "Label11 5640 shown",          "TxtMacAddress 5580 shown",     "Label3 6000 shown",
    "Txtpresharedkey 6000 shown"};

// Same positions as the initial layout; only the preshared-key label and box are hidden.
const std::vector<std::string> kX509Layout = {
    "Label6 1320 shown",           "CboxConfiguration 1320 shown", "Label6 1815 shown",
    "TxtConfigName 1740 shown",    "Label1 2295 shown",            "TxtIpaddress 2220 shown",
    "Label2 2775 shown",           "TxtRemoteSubnet 2700 shown",   "Label4 3240 shown",
    "TxtCACertificate 3180 shown", "Label5 3720 shown",            "FrameAuth 3645 shown",
    "Label7 4215 shown",           "TxtRekeying 4125 shown",       "Label8 4695 shown",
    "FrameNetwork 4605 shown",     "Label9 5160 shown",            "Framepfs 5085 shown",
    "Label11 5640 shown",          "TxtMacAddress 5580 shown",     "Label3 6000 hidden",
    "Txtpresharedkey 6000 hidden"};

// The X.509-only rows are hidden where they stand and the rest move up to close the gaps. The
// preshared-key row takes the CA row's tops (3240/3180), the network row takes the authentication
// row's (3720/3645) and the pfs row takes the re-keying row's (4215/4125).
const std::vector<std::string> kPresharedLayout = {
    "Label6 1320 shown",            "CboxConfiguration 1320 shown", "Label6 1815 shown",
    "TxtConfigName 1740 shown",     "Label1 2295 shown",            "TxtIpaddress 2220 shown",
    "Label2 2775 shown",            "TxtRemoteSubnet 2700 shown",   "Label4 3240 hidden",
    "TxtCACertificate 3180 hidden", "Label5 3720 hidden",           "FrameAuth 3645 hidden",
    "Label7 4215 hidden",           "TxtRekeying 4125 hidden",      "Label8 3720 shown",
    "FrameNetwork 3645 shown",      "Label9 4215 shown",            "Framepfs 4125 shown",
    "Label11 5640 hidden",          "TxtMacAddress 5580 hidden",    "Label3 3240 shown",
    "Txtpresharedkey 3180 shown"};

// X.509 after the preshared-key layout: the preshared-key row stays where that
// layout put it, hidden.
std::vector<std::string> X509AfterPreshared() {
    // Network and pfs go back to their X.509 places from kX509Layout. Only the hidden
    // preshared-key row keeps the tops the preshared layout gave it.
    std::vector<std::string> l = kX509Layout;
    // Index 20 is presharedKeyLabel and 21 is presharedKeyEdit, in Rows order.
    l[20] = "Label3 3240 hidden";
    l[21] = "Txtpresharedkey 3180 hidden";
    return l;
}

TEST_F(IpsecEditorFlow, RowsStandWhereEachLayoutPutsThem) {
    startWith(ClientSettingsForm::IpsecOnly, nullptr);
    IpsecEditor& e = openNew();

    // A new tunnel: no type, every row, the last one labelled "Network".
    EXPECT_EQ(e.configurationTypeBox->currentIndex(), -1);
    EXPECT_EQ(Layout(e), kInitialLayout);
    EXPECT_EQ(e.presharedKeyLabel->text(), "Network");
    for (QWidget* w : Rows(e)) {
        // Labels stand at 960 twips. The combo box, the three option frames and the re-keying box
        // stand at 3360, and the other text boxes at 3345, 15 twips to the left. Every control is
        // 2750 twips wide.
        const bool label = qobject_cast<QLabel*>(w) != nullptr;
        const bool wideColumn = w == e.configurationTypeBox || w == e.authenticationFrame || w == e.networkFrame ||
                                w == e.pfsFrame || w == e.rekeyingEdit;
        EXPECT_EQ(LeftTwips(w), label ? 960 : wideColumn ? 3360 : 3345) << Describe(w);
        if (!label) {
            EXPECT_EQ(w->width(), gui::TwipsToPixels(2750, w)) << Describe(w);
        }
    }
    // Four buttons share the top 6480 and the size 1095 by 400 twips. Delete, submit and close are
    // spaced 1080 twips apart.
    const std::pair<gui::PictureButton*, int> buttons[] = {
        {e.helpButton, 960}, {e.deleteButton, 3120}, {e.submitButton, 4200}, {e.closeButton, 5280}};
    for (const auto& [b, left] : buttons) {
        EXPECT_EQ(LeftTwips(b), left);
        EXPECT_EQ(TopTwips(b), 6480);
        EXPECT_EQ(b->size(), QSize(gui::TwipsToPixels(1095, b), gui::TwipsToPixels(400, b)));
    }

    // From no selection to X.509, the layout stays as it was except that the preshared-key row is
    // hidden.
    chooseType(e, 'x');
    EXPECT_EQ(e.configurationTypeBox->currentText(), "X.509 authentication");
    EXPECT_EQ(Layout(e), kX509Layout);

    chooseType(e, 'p');
    EXPECT_EQ(e.configurationTypeBox->currentText(), "Preshared key");
    EXPECT_EQ(Layout(e), kPresharedLayout);
    EXPECT_EQ(e.presharedKeyLabel->text(), "Preshared key");

    // Switching back to X.509 leaves the label reading "Preshared key": the Network text is not
    // restored once it has been replaced.
    chooseType(e, 'x');
    EXPECT_EQ(Layout(e), X509AfterPreshared());
    EXPECT_EQ(e.presharedKeyLabel->text(), "Preshared key");
    // All seven option buttons are visible again after the round trip, so the frames hidden in the
    // preshared layout were shown again with their buttons.
    for (QRadioButton* rb : {e.md5Option, e.shaOption, e.lanOption, e.rasOption, e.autoOption, e.pfsYesOption, e.pfsNoOption})
        EXPECT_TRUE(rb->isVisible()) << rb->objectName().toStdString();

    // Keyboard order follows the rows from the top: in the preshared-key layout the
    // key comes right after the remote subnet.
    chooseType(e, 'p');
    // Activating the window first lets the Tab key events move focus inside the editor.
    e.activateWindow();
    e.remoteSubnetEdit->setFocus();
    QTest::keyClick(e.remoteSubnetEdit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), e.presharedKeyEdit);
    QTest::keyClick(e.presharedKeyEdit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), e.autoOption);  // the network row, at its checked button
}

// A type switch only hides and moves rows. Text and option choices in the hidden rows survive two
// switches and are still there afterwards.
TEST_F(IpsecEditorFlow, SwitchingTheTypeKeepsEverythingTyped) {
    startWith(ClientSettingsForm::IpsecOnly, nullptr);
    IpsecEditor& e = openNew();
    chooseType(e, 'p');
    type(e.presharedKeyEdit, "abc");
    clickOption(e.rasOption);
    chooseType(e, 'x');
    type(e.macAddressEdit, "01:02");
    clickOption(e.md5Option);
    chooseType(e, 'p');
    EXPECT_EQ(e.presharedKeyEdit->text(), "abc");
    EXPECT_EQ(e.macAddressEdit->text(), "01:02");
    EXPECT_TRUE(e.rasOption->isChecked());
    EXPECT_TRUE(e.md5Option->isChecked());
}

// ---------------------------------------------------------------- controls

TEST_F(IpsecEditorFlow, ControlsTakeWhatTheyShould) {
    startWith(ClientSettingsForm::IpsecOnly, nullptr);
    IpsecEditor& e = openNew();

    // Initial choices.
    EXPECT_TRUE(e.autoOption->isChecked());
    // The network frame starts at auto and pfs at Yes. The authentication frame starts with
    // neither button checked, and so does lan, ras and pfs No.
    EXPECT_TRUE(e.pfsYesOption->isChecked());
    EXPECT_FALSE(e.md5Option->isChecked() || e.shaOption->isChecked() || e.lanOption->isChecked() || e.rasOption->isChecked() ||
                 e.pfsNoOption->isChecked());
    // A new tunnel has nothing to delete, so the delete button starts hidden. The load tests see
    // it shown.
    EXPECT_FALSE(IsSetVisible(e.deleteButton));

    // Typing limits.
    const QString sixty(60, QLatin1Char('7'));
    // Sixty sevens are typed into each box and only the limit remains. A 17 for the MAC box fits
    // "00:11:22:33:44:55" exactly. The CA and key limits equal the 60 typed, so those two entries
    // prove only that no smaller limit applies.
    const std::pair<QLineEdit*, int> limits[] = {
        {e.configNameEdit, 50}, {e.ipAddressEdit, 50},     {e.remoteSubnetEdit, 19},  {e.caCertificateEdit, 60},
        {e.rekeyingEdit, 15},   {e.macAddressEdit, 17},    {e.presharedKeyEdit, 60}};
    for (const auto& [box, length] : limits) {
        type(box, sixty);
        EXPECT_EQ(box->text().size(), length) << box->objectName().toStdString();
    }

    // The preshared key: one "*" per character, nothing in clear, no copying out.
    e.presharedKeyEdit->clear();
    // The key box was cleared first because the limit loop left 60 characters in it.
    type(e.presharedKeyEdit, "k3y");
    EXPECT_EQ(e.presharedKeyEdit->echoMode(), QLineEdit::Password);
    // Three typed characters show as three asterisks.
    EXPECT_EQ(e.presharedKeyEdit->displayText(), "***");
    // The accessible name names the field and never carries the key.
    EXPECT_EQ(e.presharedKeyEdit->accessibleName(), "Preshared key");

    // The combo box is a choice: typed text does not go in, it moves the selection.
    EXPECT_FALSE(e.configurationTypeBox->isEditable());
    EXPECT_EQ(e.configurationTypeBox->count(), 2);
    EXPECT_EQ(e.configurationTypeBox->itemText(0), "X.509 authentication");
    EXPECT_EQ(e.configurationTypeBox->itemText(1), "Preshared key");
    // Nothing is selected yet in this new editor, and 'q' starts neither item, so the index stays
    // -1.
    chooseType(e, 'q');
    EXPECT_EQ(e.configurationTypeBox->currentIndex(), -1);
    chooseType(e, 'p');
    EXPECT_EQ(e.configurationTypeBox->currentIndex(), 1);
    e.configurationTypeBox->setFocus();
    // Up moves from item 1 to item 0. The next check shows the X.509 layout is applied on this
    // path too, since the MAC box is shown again.
    QTest::keyClick(e.configurationTypeBox, Qt::Key_Up);
    EXPECT_EQ(e.configurationTypeBox->currentIndex(), 0);
    EXPECT_TRUE(IsSetVisible(e.macAddressEdit));  // the keyboard applied the layout

    // Option buttons of one frame exclude each other.
    clickOption(e.lanOption);
    // The frame groups its buttons, so checking lan unchecks the initial auto.
    EXPECT_FALSE(e.autoOption->isChecked());
    clickOption(e.shaOption);
    clickOption(e.md5Option);
    // Only the last button clicked in the authentication frame stays checked.
    EXPECT_FALSE(e.shaOption->isChecked());

    // Fonts: Arial 9.75 pt for the rows, the heading 12 pt bold.
    for (QWidget* w : Rows(e)) {
        // Only the labels, the combo box and the text boxes are checked for the row font; the
        // three frames are skipped.
        if (w == e.authenticationFrame || w == e.networkFrame || w == e.pfsFrame) continue;
        EXPECT_EQ(w->font().family(), "Arial") << Describe(w);
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 9.75) << Describe(w);
    }
    EXPECT_EQ(e.headingLabel->text(), "IPsec Tunnel Configuration");
    EXPECT_DOUBLE_EQ(e.headingLabel->font().pointSizeF(), 12);
    EXPECT_TRUE(e.headingLabel->font().bold());

    // Every control can be found by name and has an accessible name.
    for (QWidget* w : Rows(e)) EXPECT_FALSE(w->accessibleName().isEmpty()) << Describe(w);
    // Each option button's accessible name equals its visible text.
    for (QRadioButton* rb : {e.md5Option, e.shaOption, e.lanOption, e.rasOption, e.autoOption, e.pfsYesOption, e.pfsNoOption})
        EXPECT_EQ(rb->accessibleName(), rb->text());
    EXPECT_EQ(e.remoteSubnetEdit->accessibleName(), "Remote subnet");
    // Lookup by object name uses the same names the layout vectors report.
    EXPECT_EQ(e.findChild<QLineEdit*>("TxtMacAddress"), e.macAddressEdit);
}

// ---------------------------------------------------------------- save

struct SaveCase {
    const char* what;
    ClientSettingsForm kinds;
    bool x509;
    const char* before;  // ipsec.conf before; nullptr: missing
    // The exact bytes ipsec.conf must hold after the save.
    std::string after;
    std::string entry;  // the list's entry afterwards
};

// Each SaveCase runs the same flow through a fresh installation.
class IpsecSave : public IpsecEditorFlow, public ::testing::WithParamInterface<SaveCase> {};

// Missing file into a both-kinds window: the new entry carries the suffix. Existing text is kept
// and the section follows it. A last line without CRLF gets one before the new section: "conn
// home\r\n pfs=Yes" becomes "conn home\r\n pfs=Yes\r\n" followed by the example.
const SaveCase kSaveCases[] = {
    {"X509IntoAMissingFile", ClientSettingsForm::Both, true, nullptr, kX509Example, "branch_office   (IPsec)"},
    {"PresharedKeyAfterOtherText", ClientSettingsForm::IpsecOnly, false, "# hand-written\r\nconn home\r\n",
     "# hand-written\r\nconn home\r\n" + kPskExample, "branch_office"},
    {"AfterAnUnterminatedLastLine", ClientSettingsForm::IpsecOnly, true, "conn home\r\n pfs=Yes",
     "conn home\r\n pfs=Yes\r\n" + kX509Example, "branch_office"},
};

TEST_P(IpsecSave, AppendsTheSectionByteForByteAndTheListShowsIt) {
    const SaveCase& c = GetParam();
    startWith(c.kinds, c.before);
    // The address is kept so a new main window object can be told apart from the old one.
    MainWindow* before = &main();
    IpsecEditor& e = openNew();
    fillExample(e, c.x509);
    click(e.submitButton);

    EXPECT_EQ(conf(), c.after);
    // A successful save closes the editor.
    EXPECT_EQ(editor(), nullptr);
    EXPECT_NE(&main(), before);  // restarted
    EXPECT_TRUE(main().isVisible());
    const auto entries = main().entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.entry), entries.end());
    // A successful append raises no message at all.
    EXPECT_TRUE(dialogs.shown().empty());
#ifndef _WIN32
    // ipsec.conf holds preshared keys: a new one is its owner's alone.
    if (!c.before) {
    // Only a file the save created is checked: neither group nor others may hold any permission
    // bit.
    const auto perms = std::filesystem::status(prefix.native(kIpsecConf)).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    }
#endif
}

// The test names come from each case's what field.
INSTANTIATE_TEST_SUITE_P(Examples, IpsecSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(IpsecEditorFlow, ATypeIsRequiredAndTheNameIsCleanedFirst) {
    startWith(ClientSettingsForm::IpsecOnly, "conn home\r\n pfs=Yes\r\n");
    IpsecEditor& e = openNew();
    // Space and dot are not kept in a name; the later check shows "my tunnel.1" becoming
    // "my_tunnel_1".
    type(e.configNameEdit, "my tunnel.1");
    type(e.ipAddressEdit, "192.0.2.1");
    // The queued OK answers the expected message, which must mention the missing configuration
    // type.
    dialogs.answerMessage(Answer::Ok, "configuration type");
    click(e.submitButton);

    ASSERT_EQ(editor(), &e);  // still open, with everything typed
    EXPECT_TRUE(e.isVisible());
    // The cleaned name shows in the box even though the save was refused for lack of a type.
    EXPECT_EQ(e.configNameEdit->text(), "my_tunnel_1");
    EXPECT_EQ(e.ipAddressEdit->text(), "192.0.2.1");
    // A refused save leaves the file untouched.
    EXPECT_EQ(conf(), "conn home\r\n pfs=Yes\r\n");

    chooseType(e, 'p');
    click(e.submitButton);
    EXPECT_EQ(editor(), nullptr);
    // Empty boxes are written as empty values (rightsubnet= and presharedkey=). The untouched
    // network and pfs frames write auto and Yes. A preshared-key section has no Mac, rightca,
    // rekey or authmode line.
    EXPECT_EQ(conf(),
              "conn home\r\n pfs=Yes\r\nconn my_tunnel_1\r\n left=%any\r\n right=192.0.2.1\r\n rightsubnet=\r\n"
              " presharedkey=\r\n network=auto\r\n auto=start\r\n pfs=Yes\r\n\r\n");
}

TEST_F(IpsecEditorFlow, ADevicesNameIsRefusedAndNothingIsWritten) {
    startWith(ClientSettingsForm::IpsecOnly, "conn home\r\n pfs=Yes\r\n");
    IpsecEditor& e = openNew();
    chooseType(e, 'p');
    type(e.configNameEdit, "Nul");
    type(e.ipAddressEdit, "192.0.2.1");
    // The refusal message quotes the name as typed and says it is a device name; the file stays as
    // it was.
    dialogs.answerMessage(Answer::Ok, "The configuration name \"Nul\" is a name Windows keeps for a device");
    click(e.submitButton);
    ASSERT_EQ(editor(), &e);
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(conf(), "conn home\r\n pfs=Yes\r\n");
}

TEST_F(IpsecEditorFlow, TextTheFileCannotHoldIsRefusedNamingTheFieldNotTheKey) {
    startWith(ClientSettingsForm::IpsecOnly, nullptr);
    IpsecEditor& e = openNew();
    chooseType(e, 'p');
    type(e.configNameEdit, "branch");
    e.presharedKeyEdit->setFocus();
    // insert puts text in without key events, as an input method does, so the length limit and key
    // handling are not what stops it.
    e.presharedKeyEdit->insert(QString::fromUtf8("zażółć"));  // as an input method puts it in
    dialogs.answerMessage(Answer::Ok, "preshared key");
    click(e.submitButton);
    EXPECT_EQ(editor(), &e);
    // The refusal comes before any file is created.
    EXPECT_FALSE(prefix.exists(kIpsecConf));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // The message names the field but never echoes the key; not even its first two letters appear.
    EXPECT_EQ(dialogs.shown()[0].text.find("za"), std::string::npos);
    // The refused key stays in the box, so the user can correct it.
    EXPECT_EQ(e.presharedKeyEdit->text(), QString::fromUtf8("zażółć"));
}

// ---------------------------------------------------------------- load

struct LoadCase {
    const char* what;
    ClientSettingsForm kinds;
    const char* entry;
};

class IpsecLoad : public IpsecEditorFlow, public ::testing::WithParamInterface<LoadCase> {};

// The two lists differ only by the suffix on the entry text.
const LoadCase kLoadCases[] = {
    {"FromTheBothList", ClientSettingsForm::Both, "office   (IPsec)"},
    {"FromTheIpsecList", ClientSettingsForm::IpsecOnly, "office"},
};

TEST_P(IpsecLoad, ReadsEveryValueBack) {
    const LoadCase& c = GetParam();
    // office comes after home, so the editor has to find the section by name, not by taking the
    // first one.
    startWith(c.kinds, (kHome + kOffice).c_str());
    IpsecEditor& e = openEntry(c.entry);

    // A loaded tunnel can be deleted, so the button is shown.
    EXPECT_TRUE(IsSetVisible(e.deleteButton));
    EXPECT_EQ(e.configNameEdit->text(), "office");
    EXPECT_EQ(e.configurationTypeBox->currentText(), "X.509 authentication");
    EXPECT_EQ(Layout(e), kX509Layout);
    EXPECT_EQ(e.ipAddressEdit->text(), "198.51.100.7");
    EXPECT_EQ(e.remoteSubnetEdit->text(), "10.2.0.0/16");
    EXPECT_EQ(e.caCertificateEdit->text(), "OfficeCA");
    EXPECT_EQ(e.rekeyingEdit->text(), "3600");
    EXPECT_EQ(e.macAddressEdit->text(), "aa:bb:cc:dd:ee:ff");
    // office has no presharedkey line, so the box stays empty.
    EXPECT_EQ(e.presharedKeyEdit->text(), "");
    EXPECT_TRUE(e.rasOption->isChecked());
    EXPECT_TRUE(e.md5Option->isChecked());
    EXPECT_TRUE(e.pfsNoOption->isChecked());
    EXPECT_TRUE(dialogs.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, IpsecLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(IpsecEditorFlow, ASecondTunnelKeepsTheFirstsValuesWhereItSetsNone) {
    // "manual" was written by hand: no type line, no CA, no re-keying; its subnet
    // is longer than a user may type, and is kept whole.
    const std::string manual = "conn manual\r\n right=192.0.2.99\r\n rightsubnet=10.100.100.0/255.255.255.0\r\n pfs=Yes\r\n";
    // office is opened first and then manual in the same editor. The later check that the editor
    // is unchanged shows the second open reuses it, which is how office's values survive.
    startWith(ClientSettingsForm::IpsecOnly, (kOffice + manual).c_str());
    openEntry("office");
    IpsecEditor& e = openEntry("manual");
    EXPECT_EQ(editor(), &e);
    EXPECT_EQ(e.configNameEdit->text(), "manual");
    EXPECT_EQ(e.ipAddressEdit->text(), "192.0.2.99");
    // The subnet has 26 characters, more than the 19 the box lets a user type, yet it is shown
    // whole.
    EXPECT_EQ(e.remoteSubnetEdit->text(), "10.100.100.0/255.255.255.0");
    EXPECT_TRUE(e.pfsYesOption->isChecked());
    // Kept from office.
    EXPECT_EQ(e.configurationTypeBox->currentText(), "X.509 authentication");
    EXPECT_EQ(e.caCertificateEdit->text(), "OfficeCA");
    EXPECT_EQ(e.macAddressEdit->text(), "aa:bb:cc:dd:ee:ff");
    EXPECT_TRUE(e.rasOption->isChecked());
    EXPECT_TRUE(e.md5Option->isChecked());

    // Saved back, the long subnet is written whole.
    dialogs.answerMessage(Answer::Yes, "already exists");
    click(e.submitButton);
    // manual was the last section, so removing it and appending the rewrite leaves it in the same
    // place. Each value it lacked is written from office's values still in the editor, and a
    // left=%any line is added.
    EXPECT_EQ(conf(), kOffice +
                          "conn manual\r\n left=%any\r\n Mac=aa:bb:cc:dd:ee:ff\r\n right=192.0.2.99\r\n"
                          " rightsubnet=10.100.100.0/255.255.255.0\r\n rightca=OfficeCA\r\n network=ras\r\n"
                          " auto=start\r\n rekey=3600\r\n authmode=MD5\r\n pfs=Yes\r\n\r\n");
}

TEST_F(IpsecEditorFlow, AHandWrittenSectionWithoutATypeSelectsNone) {
    // bare has no type line, so the editor has nothing to select the type from.
    startWith(ClientSettingsForm::IpsecOnly, "conn bare\r\n right=192.0.2.1\r\n network=lan\r\n pfs=No\r\n");
    IpsecEditor& e = openEntry("bare");
    EXPECT_EQ(e.configurationTypeBox->currentIndex(), -1);
    // With no type the initial layout is used, so every row is shown.
    EXPECT_EQ(Layout(e), kInitialLayout);
    EXPECT_EQ(e.ipAddressEdit->text(), "192.0.2.1");
    EXPECT_TRUE(e.lanOption->isChecked());
    EXPECT_TRUE(e.pfsNoOption->isChecked());
}

// ---------------------------------------------------------------- overwrite

struct OverwriteCase {
    const char* what;
    Answer answer;
    bool rewritten;
};

class IpsecOverwrite : public IpsecEditorFlow, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(IpsecOverwrite, AsksAndOnlyYesRewritesAtTheEnd) {
    const OverwriteCase& c = GetParam();
    // "last" follows office, so a rewrite of home can be seen moving to the end, after it.
    const std::string before = kHome + kOffice + "conn last\r\n pfs=Yes\r\n";
    startWith(ClientSettingsForm::Both, before.c_str());
    IpsecEditor& e = openEntry("home   (IPsec)");
    EXPECT_EQ(e.configurationTypeBox->currentText(), "Preshared key");
    // The box is cleared first because type() appends to the loaded address.
    e.ipAddressEdit->clear();
    type(e.ipAddressEdit, "203.0.113.99");
    // The queued answer carries no expected text; the later checks look at the question itself.
    dialogs.answerMessage(c.answer);
    click(e.submitButton);

    ASSERT_EQ(dialogs.shown().size(), 1u);
    const auto& q = dialogs.shown()[0];
    EXPECT_EQ(q.text, "The tunnel configuration already exists, do you want to overwrite the tunnel configuration?");
    EXPECT_EQ(q.title, "Warning");
    EXPECT_EQ(q.buttons, Buttons::YesNoCancel);
    EXPECT_EQ(q.icon, Icon::None);
    EXPECT_EQ(editor(), nullptr);  // every answer ends with the editor closed
    // Yes removes home from its place and appends the rewritten section after office and last. No
    // and Cancel leave the file byte for byte as before.
    EXPECT_EQ(conf(), c.rewritten ? kOffice + "conn last\r\n pfs=Yes\r\n" +
                                        "conn home\r\n left=%any\r\n right=203.0.113.99\r\n"
                                        " rightsubnet=192.168.7.0/24\r\n presharedkey=homekey\r\n network=lan\r\n"
                                        " auto=start\r\n pfs=Yes\r\n\r\n"
                                  : before);
}

// One case per answer of the three-button question.
INSTANTIATE_TEST_SUITE_P(Answers, IpsecOverwrite,
                         ::testing::Values(OverwriteCase{"Yes", Answer::Yes, true},
                                           OverwriteCase{"No", Answer::No, false},
                                           OverwriteCase{"Cancel", Answer::Cancel, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- delete

TEST_F(IpsecEditorFlow, DeleteAsksAndOkRemovesTheSection) {
    const std::string before = kHome + kOffice;
    startWith(ClientSettingsForm::Both, before.c_str());
    IpsecEditor& e = openEntry("home   (IPsec)");

    // Cancel first: the question is shown, the editor stays open and the file is unchanged.
    dialogs.answerMessage(Answer::Cancel);
    click(e.deleteButton);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Do you really want to delete tunnel: home");
    EXPECT_EQ(dialogs.shown()[0].title, "Warning");
    EXPECT_EQ(dialogs.shown()[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(dialogs.shown()[0].icon, Icon::None);
    EXPECT_EQ(editor(), &e);
    EXPECT_EQ(conf(), before);

    // OK removes only home's section, leaving exactly kOffice. The restarted list then holds the
    // office entry alone.
    dialogs.answerMessage(Answer::Ok, "delete tunnel: home");
    click(e.deleteButton);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(conf(), kOffice);
    EXPECT_EQ(main().entries(), std::vector<std::string>{"office   (IPsec)"});
}

// ---------------------------------------------------------------- files that cannot be written

TEST_F(IpsecEditorFlow, AReadOnlyFileGivesAMessageAndChangesNothing) {
    const std::string before = kHome + kOffice;
    startWith(ClientSettingsForm::IpsecOnly, before.c_str());
    // Read-only for everyone, so every write the editor tries fails.
    std::filesystem::permissions(prefix.native(kIpsecConf), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::others_read);
    IpsecEditor& e = openEntry("home");

    // Overwrite, a new name, delete: each says which file, and the editor keeps its values.
    dialogs.answerMessage(Answer::Yes, "already exists");
    // A second answer is queued for the failure message that follows the Yes and names the file.
    dialogs.answerMessage(Answer::Ok, kIpsecConf);
    click(e.submitButton);
    ASSERT_EQ(editor(), &e);

    // Renaming sends the next save down the new-tunnel path, where no overwrite question comes
    // first.
    e.configNameEdit->clear();
    type(e.configNameEdit, "home2");
    dialogs.answerMessage(Answer::Ok, kIpsecConf);
    click(e.submitButton);
    ASSERT_EQ(editor(), &e);

    // The delete question names the tunnel now in the box, home2, not the one loaded.
    dialogs.answerMessage(Answer::Ok, "delete tunnel: home2");
    dialogs.answerMessage(Answer::Ok, kIpsecConf);
    click(e.deleteButton);
    ASSERT_EQ(editor(), &e);

    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(e.configNameEdit->text(), "home2");
    EXPECT_EQ(e.presharedKeyEdit->text(), "homekey");
    EXPECT_EQ(conf(), before);
    EXPECT_FALSE(prefix.exists("C:\\Program Files\\OpenVPN\\ipsec\\ipsec.dll"));
    // No message, including the three file failures, carries the loaded key.
    for (const auto& shown : dialogs.shown()) EXPECT_EQ(shown.text.find("homekey"), std::string::npos);
}

// Another program is writing ipsec.conf (its lock held here by another thread): the
// save waits its turn; when the other one does not finish in time, a message names
// the file, nothing is written and the editor keeps what was typed, so Save again
// works once the other program is done.
TEST_F(IpsecEditorFlow, ASaveWaitsForAnotherProgramsWriteOrSaysSo) {
    startWith(ClientSettingsForm::IpsecOnly, kHome.c_str());
    const std::string ipsecDir = "C:\\Program Files\\OpenVPN\\ipsec";
    // The lock wait is set process-wide, so it is saved here and restored at the end.
    const auto savedWait = platform::FolderLockWait();
    std::promise<void> taken, release;
    // The holder thread takes the folder lock and reports it through taken. It keeps the lock
    // until release is set, standing in for the other program.
    std::thread holder([&] {
        platform::FolderLock lock(ipsecDir, "another program");
        taken.set_value();
        release.get_future().wait();
    });
    // Waiting on taken makes sure the lock is held before the first save starts.
    taken.get_future().wait();
    // A 300 ms wait against a lock that is not released makes the first save give up.
    platform::SetFolderLockWait(std::chrono::milliseconds(300));
    IpsecEditor& e = openNew();
    fillExample(e, true);
    dialogs.answerMessage(Answer::Ok, kIpsecConf);
    click(e.submitButton);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // The message must carry the platform's locked-folder reason, and it is shown as critical.
    EXPECT_NE(dialogs.shown()[0].text.find(std::string(platform::kFolderLockedReason)), std::string::npos)
        << dialogs.shown()[0].text;
    EXPECT_EQ(dialogs.shown()[0].icon, Icon::Critical);
    EXPECT_EQ(editor(), &e);
    EXPECT_EQ(conf(), kHome);

    // Released while the second save waits for it.
    platform::SetFolderLockWait(std::chrono::seconds(10));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release.set_value();
    });
    // The click returns only after the save has waited out the lock and written the file.
    click(e.submitButton);
    releaser.join();
    holder.join();
    platform::SetFolderLockWait(savedWait);
    EXPECT_EQ(conf(), kHome + kX509Example);
    EXPECT_EQ(editor(), nullptr);
    // Still one message: the second save raised none.
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

#ifndef _WIN32
// A preshared key saved into an ipsec.conf others may read takes their reading away;
// an X.509 tunnel leaves the owner's choice as it is.
TEST_F(IpsecEditorFlow, APresharedKeySavedIntoASharedFileBecomesTheOwnersAlone) {
    namespace fs = std::filesystem;
    using P = fs::perms;
    startWith(ClientSettingsForm::IpsecOnly, kOffice.c_str());
    // Owner read and write, group and others read only.
    const P shared = P::owner_read | P::owner_write | P::group_read | P::others_read;
    fs::permissions(prefix.native(kIpsecConf), shared);
    // The status bits are masked to the permission bits so they compare directly against the set
    // values.
    auto perms = [&] { return fs::status(prefix.native(kIpsecConf)).permissions() & P::all; };

    // An X.509 section holds no key, so the shared permissions survive the append.
    fillExample(openNew(), true);
    click(editor()->submitButton);
    EXPECT_EQ(conf(), kOffice + kX509Example);
    EXPECT_EQ(perms(), shared);

    // The same name as a preshared-key tunnel: overwritten after the question.
    fillExample(openNew(), false);
    // branch_office already exists, so the overwrite question comes and Yes is queued for it.
    dialogs.answerMessage(Answer::Yes, "already exists");
    click(editor()->submitButton);
    // branch_office was the last section, so the rewrite at the end replaces it in place and the
    // file becomes kOffice followed by the preshared example.
    EXPECT_EQ(conf(), kOffice + kPskExample);
    // Group and others lose read once a key is written; the owner keeps read and write.
    EXPECT_EQ(perms(), P::owner_read | P::owner_write);

    // Appended into a shared file as a new tunnel.
    fs::permissions(prefix.native(kIpsecConf), shared);
    IpsecEditor& e = openNew();
    fillExample(e, false);
    // A new name means no overwrite question, so the plain append path is checked as well.
    e.configNameEdit->clear();
    type(e.configNameEdit, "branch2");
    click(e.submitButton);
    EXPECT_EQ(perms(), P::owner_read | P::owner_write);
    EXPECT_NE(conf().find("conn branch2\r\n"), std::string::npos);
}
#endif

TEST_F(IpsecEditorFlow, ALineBreakInALoadedValueIsRefused) {
    // A LF alone stays in its line: the value would break the file into lines of its own.
    const std::string before = "conn odd\r\n right=1.2.3.4\nrekey=1\r\n pfs=Yes\r\n";
    startWith(ClientSettingsForm::IpsecOnly, before.c_str());
    // The right value is read up to the CRLF, so it takes in the lone LF and the text after it.
    IpsecEditor& e = openEntry("odd");
    chooseType(e, 'p');
    // The message names the IP address field, where the loaded value sits.
    dialogs.answerMessage(Answer::Ok, "IP address cannot hold a line break");
    click(e.submitButton);
    EXPECT_EQ(editor(), &e);
    // Nothing is written and the editor stays open with what it holds.
    EXPECT_EQ(conf(), before);
}

// ---------------------------------------------------------------- closing

TEST_F(IpsecEditorFlow, EveryWayOfClosingRefreshesAndRestartsTheMainWindow) {
    // Pass 0 closes with the CLOSE button and pass 1 with the window's close box, both against the
    // same running installation.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "CLOSE" : "close box");
        // Messages from the first pass are cleared so each pass sees only its own.
        dialogs.clearShown();
        // Only the first pass starts the installation; the second uses the main window the first
        // pass restarted.
        if (way == 0) startWith(ClientSettingsForm::IpsecOnly, "conn home\r\n");
        MainWindow* before = &main();
        IpsecEditor& e = openNew();
        // Changed behind the editor's back: the list shows it once the editor closes.
        prefix.put(kIpsecConf, "conn home\r\nconn way" + std::to_string(way) + "\r\n");
        if (way == 0) click(e.closeButton);
        else {
            // close() takes the same path as the window's close box.
            e.close();
            settle();
        }
        EXPECT_EQ(editor(), nullptr);
        // A new main window object shows a restart, and its list is read anew.
        EXPECT_NE(&main(), before);
        EXPECT_TRUE(main().isVisible());
        // Both entries come from the file written while the editor was open, so the list is read
        // after the editor closes.
        EXPECT_EQ(main().entries(), (std::vector<std::string>{"home", "way" + std::to_string(way)}));
        // Closing the editor does not end the application.
        EXPECT_FALSE(endedWith.has_value());
    }
}

TEST_F(IpsecEditorFlow, OpeningItClosesTheChooser) {
    startWith(ClientSettingsForm::Both, nullptr);
    // The options action opens the type chooser, which must be up before the editor opens.
    trigger(main().optionsAction);
    ASSERT_NE(forms->find<gui::TypeChooser>(), nullptr);
    openNew();
    // Opening the editor closes the chooser.
    EXPECT_EQ(forms->find<gui::TypeChooser>(), nullptr);
    EXPECT_TRUE(editor()->isVisible());
}

// ---------------------------------------------------------------- pictures for review

TEST_F(IpsecEditorFlow, Screenshots) {
    // Pictures are only taken when this variable names a folder; otherwise the test is skipped.
    const char* dir = std::getenv("VVC_SHOTS_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "VVC_SHOTS_DIR is not set";
    const QString folder = QString::fromLocal8Bit(dir);
    auto save = [&](QWidget* w, const char* name) {
        // The short wait lets pending paint events finish before the grab.
        QTest::qWait(200);
        // Each picture is saved as a PNG named after its step; a failed save fails the test.
        ASSERT_TRUE(w->grab().save(folder + "/" + name + ".png")) << name;
    };
    startWith(ClientSettingsForm::Both, kOffice.c_str());
    IpsecEditor& e = openNew();
    save(&e, "ipsec_initial");
    fillExample(e, true);
    save(&e, "ipsec_x509");
    chooseType(e, 'p');
    type(e.presharedKeyEdit, "s3cr3t");
    save(&e, "ipsec_preshared");
    click(e.closeButton);
    // CLOSE restarts the main window, so the entry is opened from the new list.
    IpsecEditor& loaded = openEntry("office   (IPsec)");
    save(&loaded, "ipsec_loaded");
}

}  // namespace
}  // namespace vvc::test
