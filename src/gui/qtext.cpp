/*
 * Converts between the program's code page bytes and Qt text by passing through UTF-8 both ways,
 * with the platform functions doing the code page mapping.
 */
#include "gui/qtext.h"

#include "platform/codepage.h"

namespace vvc::gui {

QString Q(std::string_view codePage) {
    const std::string utf8 = platform::CodePageToUtf8(codePage);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<std::string> ToCodePage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return platform::Utf8ToCodePage(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace vvc::gui
