// The start-up peer: an empty Qt main window, started and ended the way the
// benchmark starts varnook-client (offscreen, ended at its first paint).
//   empty_window [--menu]
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <cstring>

#include "gui/exit_when_shown.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.installEventFilter(new vvc::gui::ExitWhenShown(&app));
    QMainWindow window;
    window.setObjectName(QStringLiteral("Form1"));
    window.resize(640, 480);
    // "--menu": with a menu bar, as the program's main window has (a second peer).
    if (argc > 1 && std::strcmp(argv[1], "--menu") == 0) window.menuBar()->addMenu(QStringLiteral("&File"));
    window.show();
    return app.exec();
}
