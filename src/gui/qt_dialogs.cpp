/*
 * Shows the program's message boxes, text prompts and open-file dialogs with Qt. Strings from the
 * rest of the program are in the code page and are converted with Q and ToCodePage. Each dialog is
 * owned by whichever window is active at the time. The input and file dialogs repeat until the
 * user either cancels or gives text the code page can hold. Windows-style file filters and start
 * folders are translated into what QFileDialog expects.
 */
#include "gui/qt_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include "gui/qtext.h"
#include "platform/paths.h"

namespace vvc::gui {

namespace {

// This is null when none of the program's windows is active, and the dialog then opens without an
// owner.
QWidget* Owner() { return QApplication::activeWindow(); }

QMessageBox::StandardButtons ButtonsOf(Buttons b) {
    switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enum; it falls back to a single OK button.
    return QMessageBox::Ok;
}

// The first button of the set is the default, as on Windows.
QMessageBox::StandardButton FirstButton(Buttons b) {
    switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel: return QMessageBox::Ok;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort;
    case Buttons::YesNoCancel:
    case Buttons::YesNo: return QMessageBox::Yes;
    case Buttons::RetryCancel: return QMessageBox::Retry;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(Icon i) {
    switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

Answer AnswerOf(int button, Buttons set) {
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Any other result, for example the box being closed without a listed button, is mapped
    // through EscapeAnswer for the button set.
    default: return EscapeAnswer(set);
    }
}

}  // namespace

std::string ExecutableTitle() {
    const QString file = QCoreApplication::applicationFilePath();
    QString name = QFileInfo(file).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Requiring dot > 0 keeps a name that starts with a dot whole, so "client.exe" becomes
    // "client" but ".client" stays as it is.
    if (dot > 0) name.truncate(dot);
    if (name.isEmpty()) return "varnook-client";
    return ToCodePage(name).value_or("varnook-client");
}

// The title set here is later used by applicationTitle() in the file dialog's warning.
QtDialogs::QtDialogs() { setApplicationTitle(ExecutableTitle()); }

Answer QtDialogs::showMessage(const MessageRequest& r) {
    QMessageBox box(IconOf(r.icon), Q(r.title), Q(r.text), ButtonsOf(r.buttons), Owner());
    box.setDefaultButton(FirstButton(r.buttons));
    // Plain text makes any markup characters in a message show literally.
    box.setTextFormat(Qt::PlainText);
    return AnswerOf(box.exec(), r.buttons);
}

std::optional<std::string> QtDialogs::showInput(const InputRequest& r) {
    QString text = Q(r.defaultText);
    // The text the user typed carries over to the next round, so after the warning they edit it
    // instead of typing it again.
    for (;;) {
        QInputDialog box(Owner());
        box.setWindowTitle(Q(r.title));
        box.setLabelText(Q(r.prompt));
        box.setTextEchoMode(r.masked ? QLineEdit::Password : QLineEdit::Normal);
        box.setTextValue(text);
        box.setInputMode(QInputDialog::TextInput);
        if (box.exec() != QDialog::Accepted) return std::nullopt;
        text = box.textValue();
        if (auto bytes = ToCodePage(text)) return bytes;
        // The code page holds one byte a character; say so instead of mangling the text.
        QMessageBox::warning(Owner(), Q(r.title),
                             QStringLiteral("The text holds a character that cannot be stored. "
                                            "Please use letters, digits and common signs only."));
    }
}

// Turns "description|patterns|description|patterns" into Qt's "description (patterns);;..." form.
// "Zip Files (*.zip)|*.zip|All|*.*" gives "Zip Files (*.zip);;All (*.*)". A trailing part with no
// pair is appended as it is.
QString QtFileFilter(const std::string& filter) {
    if (filter.empty()) return {};
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns with spaces: "*.pem;*.crt" becomes "*.pem *.crt".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts[i];
        // "Zip Files (*.zip)" carries its patterns already.
        if (description.contains(QLatin1Char('(')))
            description = description.left(description.indexOf(QLatin1Char('('))).trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    if (parts.size() % 2) out << parts.last();
    return out.join(QStringLiteral(";;"));
}

std::filesystem::path OpenFileStart(const std::string& initialDir, const std::string& fileName) {
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    // "C:\certs\ca.pem", "\certs\ca.pem" or a native "/home/...": a full path.
    const bool fullPath = !fileName.empty() && (isSeparator(fileName[0]) || (fileName.size() >= 2 && fileName[1] == ':'));
    // With no file name, the dialog starts in the folder; with no folder either, an empty path
    // leaves the choice to Qt.
    if (fileName.empty()) return initialDir.empty() ? std::filesystem::path() : platform::NativePath(initialDir);
    if (fullPath || initialDir.empty()) return platform::NativePath(fileName);
    // A relative name is joined with a backslash unless the folder already ends in a separator:
    // "C:\certs" and "ca.pem" give "C:\certs\ca.pem".
    return platform::NativePath(isSeparator(initialDir.back()) ? initialDir + fileName : initialDir + "\\" + fileName);
}

std::filesystem::path ExistingFolderOrAbove(std::filesystem::path folder) {
    std::error_code ec;
    // Walks up until an existing directory is found. It stops at the root, whose parent is itself,
    // or at an empty path, and the error_code overload keeps is_directory from throwing.
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::path above = folder.parent_path();
        if (above == folder) break;
        folder = std::move(above);
    }
    return folder;
}

std::optional<std::string> QtDialogs::showOpenFile(const OpenFileRequest& r) {
    std::filesystem::path startPath = OpenFileStart(r.initialDir, r.fileName);
    // Only a bare folder is walked up; a path with a file name is kept so the dialog can preselect
    // that file.
    if (r.fileName.empty()) startPath = ExistingFolderOrAbove(std::move(startPath));
    const std::u8string start = startPath.u8string();
    // u8string gives UTF-8 bytes, which are read into the QString unchanged.
    QString dir = QString::fromUtf8(reinterpret_cast<const char*>(start.data()), static_cast<qsizetype>(start.size()));
    for (;;) {
        QString chosen = QFileDialog::getOpenFileName(Owner(), r.title.empty() ? QStringLiteral("Open") : Q(r.title),
                                                            dir, QtFileFilter(r.filter));
        if (chosen.isEmpty()) return std::nullopt;
        chosen = QDir::toNativeSeparators(chosen);
        // A native path: the platform layer takes a path beginning with "/" as it is.
        if (auto bytes = ToCodePage(chosen)) return bytes;
        QMessageBox::warning(Owner(), Q(applicationTitle()),
                             QStringLiteral("This program cannot use a file whose name holds such characters:\n%1")
                                 .arg(chosen));
        // The next dialog opens at the rejected file, so the user can pick another one next to it.
        dir = chosen;
    }
}

}  // namespace vvc::gui
