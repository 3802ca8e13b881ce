// The start-up peer: an empty Qt main window, started and ended the way the
// benchmark starts varnook-client (offscreen, ended at its first paint).
//   empty_window [--menu]
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <cstring>
#include <QTimer>

namespace {

class ExitWhenShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Form1") && !done_) {
            done_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.installEventFilter(new ExitWhenShown(&app));
    QMainWindow window;
    window.setObjectName(QStringLiteral("Form1"));
    window.resize(640, 480);
    // "--menu": with a menu bar, as the program's main window has (a second peer).
    if (argc > 1 && std::strcmp(argv[1], "--menu") == 0) window.menuBar()->addMenu(QStringLiteral("&File"));
    window.show();
    return app.exec();
}
