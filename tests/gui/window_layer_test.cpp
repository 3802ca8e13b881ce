// The window layer: twips, picture buttons, the Forms lifecycle, the Qt file filter.
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "gui/qt_dialogs.h"
#include "gui/twips.h"

namespace vvc::gui {
namespace {

using test::FlowTest;

TEST(Twips, FifteenTwipsAPixelAt96DpiScaledWithTheDpi) {
    struct Case {
        int twips, dpi, pixels;
    } cases[] = {
        {15, 96, 1}, {4440, 96, 296}, {1095, 96, 73}, {3970, 96, 265}, {0, 96, 0},
        {4440, 144, 444}, {1440, 120, 120}, {-150, 96, -10},
    };
    for (const auto& c : cases) EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
    EXPECT_EQ(PixelsToTwips(296, 96), 4440);
    EXPECT_LT(TwipsToPixels(2000000000, 96), 2000000) << "absurd positions are kept in range";
}

class PictureButtons : public FlowTest {};

TEST_F(PictureButtons, PaintTheirWordAndAnswerTheKeyboard) {
    QWidget window;
    auto* b = new PictureButton(QStringLiteral("NEW  SSL / TLS"), &window, "BTNNEWOP");
    PlaceTwips(b, 3970, 4440, 1575, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(b->objectName(), "BTNNEWOP");
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_EQ(b->accessibleName(), "NEW  SSL / TLS");
    EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(LeftTwips(b), 3970);
    EXPECT_EQ(b->width(), TwipsToPixels(1575, b));

    // The face is orange, the word is drawn on it in dark ink, centred. How far the
    // word reaches depends on the system's font, so the face is judged as a whole.
    const QImage face = b->grab().toImage();
    int orange = 0, area = 0, inkLeft = face.width(), inkRight = -1;
    for (int y = 4; y < face.height() - 4; ++y)
        for (int x = 6; x < face.width() - 6; ++x) {
            const QColor c = face.pixelColor(x, y);
            ++area;
            if (c.red() > 200 && c.red() > c.blue() + 80) ++orange;
            if (c.red() < 100) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    EXPECT_GT(orange, area / 2) << "a face mostly orange";
    ASSERT_GE(inkRight, 0) << "no word on the face";
    EXPECT_NEAR(inkLeft, face.width() - 1 - inkRight, 3) << "the word is centred";

    QSignalSpy clicks(b, &QAbstractButton::clicked);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Enter);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 4);
    b->setEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 4);
}

// A window that counts its lifecycle and can touch the registry from its handlers.
struct Life {
    int loads = 0, unloads = 0, destroyed = 0;
};
Life g_life;

class TestForm : public Form {
public:
    explicit TestForm(Forms& forms) : Form(forms) {
        button = new QPushButton(QStringLiteral("Unload me"), this);
        on(button, &QPushButton::clicked, [this] {
            this->forms().unload(*this);
            // Still safe to use after the unload: deletion waits for the handler to end.
            button->setText(QStringLiteral("gone"));
            touchedAfterUnload = true;
        });
    }
    ~TestForm() override { ++g_life.destroyed; }
    void load() override {
        ++g_life.loads;
        selfDuringLoad = &forms().get<TestForm>();  // a touch from inside the load
    }
    void unload() override { ++g_life.unloads; }
    QPushButton* button;
    TestForm* selfDuringLoad = nullptr;
    bool touchedAfterUnload = false;
    int designValue = 0;
};

class OtherForm : public Form {
public:
    explicit OtherForm(Forms& forms) : Form(forms) {}
    void unload() override { ++unloads; }
    static inline int unloads = 0;
};

class FailingForm : public Form {
public:
    explicit FailingForm(Forms& forms) : Form(forms) {}
    void load() override { throw std::runtime_error("Cannot read the file: C:\\x"); }
};

class FormsLifecycle : public FlowTest {
protected:
    void SetUp() override { g_life = {}; OtherForm::unloads = 0; }
};

TEST_F(FormsLifecycle, LoadsOnFirstTouchAndOnlyOnce) {
    EXPECT_EQ(forms->find<TestForm>(), nullptr);
    TestForm& f = forms->get<TestForm>();
    EXPECT_EQ(g_life.loads, 1);
    EXPECT_EQ(f.selfDuringLoad, &f);
    EXPECT_FALSE(f.isVisible()) << "loading does not show";
    EXPECT_EQ(&forms->get<TestForm>(), &f);
    forms->show(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(&forms->show<TestForm>(), &f);
    EXPECT_EQ(g_life.loads, 1);
}

TEST_F(FormsLifecycle, UnloadFromItsOwnHandlerIsSafeAndTheNextTouchStartsAfresh) {
    TestForm& f = forms->show<TestForm>();
    f.designValue = 42;
    forms->show<OtherForm>();  // keeps the program going
    QTest::mouseClick(f.button, Qt::LeftButton);
    EXPECT_TRUE(f.touchedAfterUnload);
    EXPECT_EQ(g_life.unloads, 1);
    EXPECT_EQ(forms->find<TestForm>(), nullptr);
    settle();
    EXPECT_EQ(g_life.destroyed, 1);

    TestForm& again = forms->get<TestForm>();
    EXPECT_EQ(again.designValue, 0);
    EXPECT_EQ(g_life.loads, 2);
    forms->unload(again);
    forms->unload(again);  // a second unload does nothing
    EXPECT_EQ(g_life.unloads, 2);
}

TEST_F(FormsLifecycle, TheCloseBoxUnloads) {
    forms->show<OtherForm>();
    TestForm& f = forms->show<TestForm>();
    f.QWidget::close();
    EXPECT_EQ(g_life.unloads, 1);
    EXPECT_EQ(forms->find<TestForm>(), nullptr);
}

TEST_F(FormsLifecycle, EndProgramSkipsEveryUnloadHandler) {
    forms->show<TestForm>();
    forms->show<OtherForm>();
    forms->endProgram(0);
    settle();
    EXPECT_EQ(endedWith, 0);
    EXPECT_EQ(g_life.unloads, 0);
    EXPECT_EQ(OtherForm::unloads, 0);
    EXPECT_EQ(g_life.destroyed, 1);
    EXPECT_TRUE(forms->loaded().empty());
}

TEST_F(FormsLifecycle, TheProgramEndsWhenNoWindowIsLeftShown) {
    TestForm& f = forms->show<TestForm>();
    OtherForm& o = forms->show<OtherForm>();
    forms->unload(f);
    settle();
    EXPECT_FALSE(endedWith);
    forms->unload(o);
    settle();
    EXPECT_EQ(endedWith, 0);
}

TEST_F(FormsLifecycle, AnErrorInALoadIsShownAndEndsTheProgram) {
    dialogs.answerMessage(Answer::Ok, "Cannot read the file: C:\\x");
    forms->get<FailingForm>();
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(dialogs.shown().back().icon, Icon::Critical);
}

TEST_F(FormsLifecycle, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
    OtherForm& o = forms->show<OtherForm>();
    dialogs.answerMessage(Answer::Ok, "Access denied: C:\\y");
    o.run([] { throw std::runtime_error("Access denied: C:\\y"); });
    EXPECT_FALSE(endedWith);
    EXPECT_TRUE(o.isVisible());
}

// Esc in a box of the program answers Cancel, or No where there is no Cancel (an
// OK box: OK), the way Windows' message boxes answer it.
class Boxes : public FlowTest {
protected:
    // Presses Esc in the next box that opens.
    static void escapeNextBox() {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            poll->stop();
            poll->deleteLater();
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Escape);
        });
        poll->start(10);
    }
};

TEST_F(Boxes, EscAnswersCancelOrNo) {
    QtDialogs boxes;
    const std::pair<Buttons, Answer> cases[] = {{Buttons::OkCancel, Answer::Cancel},
                                                {Buttons::YesNoCancel, Answer::Cancel},
                                                {Buttons::RetryCancel, Answer::Cancel},
                                                {Buttons::YesNo, Answer::No},
                                                {Buttons::Ok, Answer::Ok}};
    for (const auto& [buttons, answer] : cases) {
        escapeNextBox();
        EXPECT_EQ(boxes.message("Do it?", "Title", buttons, Icon::Question), answer) << static_cast<int>(buttons);
    }
    for (bool masked : {false, true}) {
        escapeNextBox();
        EXPECT_EQ(boxes.input("Password", "Title", "typed", masked), std::nullopt) << "masked " << masked;
    }
}

// The folder an open-file dialog starts in: one not made yet opens the dialog in
// the nearest folder above it.
TEST(ExistingFolderOrAbove, ClimbsToTheNearestFolderThatExists) {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "vvc-existing-folder-test";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "Desktop");
    const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
        {base / "Desktop", base / "Desktop"},
        {base / "Desktop" / "Varnook tunnels", base / "Desktop"},
        {base / "Desktop" / "a" / "b", base / "Desktop"},
        {"", ""},
    };
    for (const auto& [folder, start] : cases) EXPECT_EQ(ExistingFolderOrAbove(folder), start) << folder;
    std::filesystem::remove_all(base);
}

TEST(QtFileFilter, TakesTheCommonDialogSyntax) {
    EXPECT_EQ(QtFileFilter("Certificate Files|*.pem"), "Certificate Files (*.pem)");
    EXPECT_EQ(QtFileFilter("Zip Files (*.zip)|*.zip"), "Zip Files (*.zip)");
    EXPECT_EQ(QtFileFilter("Keys|*.pem;*.key|All|*.*"), "Keys (*.pem *.key);;All (*.*)");
    EXPECT_EQ(QtFileFilter(""), "");
}

// A chosen file is remembered as its full path: the dialog opens in its folder with
// it selected, wherever the initial folder is.
TEST(OpenFileStart, AFullPathIsSelectedInItsOwnFolder) {
    vvc::test::TempPrefix prefix;
    const std::filesystem::path c = prefix.driveC();
#ifdef _WIN32
    // Windows takes a leading "\" as the root of the current drive: the path as given.
    const std::filesystem::path root = "\\certs\\ca.pem";
#else
    // The prefix maps a leading "\" to drive C.
    const std::filesystem::path root = c / "certs/ca.pem";
#endif
    struct Case {
        const char* initialDir;
        const char* fileName;
        std::filesystem::path start;
    } cases[] = {
        {"C:\\", "C:\\certs\\ca.pem", c / "certs/ca.pem"},
        {"C:\\", "/home/admin/keys/ca.pem", "/home/admin/keys/ca.pem"},  // chosen in the dialog: native
        {"C:\\other", "\\certs\\ca.pem", root},
        {"", "C:\\certs\\ca.pem", c / "certs/ca.pem"},
        {"C:\\", "ca.pem", c / "ca.pem"},                // a bare name goes into the initial folder
        {"C:\\certs", "ca.pem", c / "certs/ca.pem"},
        {"C:\\certs", "", c / "certs"},
        {"", "", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(OpenFileStart(k.initialDir, k.fileName), k.start) << k.initialDir << " | " << k.fileName;
}

}  // namespace
}  // namespace vvc::gui
