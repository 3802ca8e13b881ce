// varnook-client: on Linux a prefix without a registry file receives the sample
// client installation first; then the windows start with the main window.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "gui/exit_when_shown.h"
#include "gui/forms.h"
#include "gui/qt_dialogs.h"
#include "platform/running_mark.h"

#ifndef _WIN32
#include "client/sample_installation.h"
#include "platform/paths.h"
#endif

int main(int argc, char** argv) {
    vvc::platform::MarkProgramRunning();  // the setup and the uninstaller wait while it is there
    std::string setupError;
#ifndef _WIN32
    try {
        const std::filesystem::path prefix = vvc::platform::Prefix();
        if (!std::filesystem::exists(prefix / "registry.reg"))
            vvc::LaySampleInstallation(prefix, vvc::SampleInstallationDir());
    } catch (const std::exception& e) {
        setupError = e.what();
    }
#endif

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("varnook-client"));
    // The windows decide when the program ends (see Forms), not the last closed widget.
    app.setQuitOnLastWindowClosed(false);
    if (std::getenv("VARNOOK_EXIT_WHEN_SHOWN")) app.installEventFilter(new vvc::gui::ExitWhenShown(&app));  // bench/ only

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
