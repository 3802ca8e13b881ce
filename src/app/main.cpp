// varnook-client: lays the sample client installation into a new prefix (Linux),
// then starts the windows with the main window.
#include <QApplication>
#include <exception>
#include <string>

#include "app/main_window.h"
#include "gui/forms.h"
#include "gui/qt_dialogs.h"
#include "gui/qtext.h"

#ifndef _WIN32
#include "app/sample_installation.h"
#include "platform/paths.h"
#endif

int main(int argc, char** argv) {
    std::string setupError;
#ifndef _WIN32
    try {
        vvc::LaySampleInstallation(vvc::platform::Prefix(), vvc::SampleInstallationDir());
    } catch (const std::exception& e) {
        setupError = e.what();
    }
#endif

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("varnook-client"));
    app.setApplicationDisplayName(QStringLiteral("Varnook Velquist Client"));
    // The windows decide when the program ends (see Forms), not the last closed widget.
    app.setQuitOnLastWindowClosed(false);

    vvc::gui::QtDialogs dialogs;
    if (!setupError.empty())
        dialogs.message("The sample client installation could not be laid out: " + setupError, {},
                        vvc::gui::Buttons::Ok, vvc::gui::Icon::Exclamation);

    vvc::gui::Forms forms(dialogs);
    vvc::gui::StartProgram(forms);
    if (forms.ended()) return forms.exitCode();
    const int code = app.exec();
    return forms.ended() ? forms.exitCode() : code;
}
