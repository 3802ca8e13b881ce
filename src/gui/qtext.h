#pragma once
// Crossing between the program's code page strings and Qt's text: windows show
// and take UTF-8/UTF-16; everything behind them holds code page bytes.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace vvc::gui {

// Code page bytes -> text for a widget. Total.
QString Q(std::string_view codePage);

// Widget text -> code page bytes; nullopt when a character has no place in the code page.
std::optional<std::string> ToCodePage(const QString& text);

}  // namespace vvc::gui
