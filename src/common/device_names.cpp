/*
 * Decides whether a file name hits a device name that Windows reserves, and turns such a name into
 * a DeviceNameError. The check cuts the name at its first dot, strips trailing blanks, folds case
 * through platform::FoldName, and compares the result with the four fixed names or with a COM/LPT
 * prefix plus a single port digit.
 */
#include "common/device_names.h"

#include <string>

#include "platform/codepage.h"
#include "platform/wildcard.h"

namespace vvc {

namespace {

// "1".."9", and the superscripts Windows takes as the same digits ("COM¹").
bool IsPortDigit(std::string_view character) {
    // "0" does not count, so "COM0" is not reserved here.
    if (character.size() == 1 && character[0] >= '1' && character[0] <= '9') return true;
    // Any other rest, such as "10" in "COM10", is converted and compared with the three
    // superscripts, and fails that comparison.
    const std::string utf8 = platform::CodePageToUtf8(character);
    return utf8 == "\u00B9" || utf8 == "\u00B2" || utf8 == "\u00B3";
}

}  // namespace

bool IsReservedDeviceName(std::string_view fileName) {
    // "nul .txt" leaves the stem "nul " and then "nul", so it is reserved; "CON.txt" is reserved
    // as well.
    std::string_view stem = fileName.substr(0, fileName.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string folded = platform::FoldName(stem);
    if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul") return true;
    // Stems of three characters or fewer, such as "COM" alone, cannot be port names.
    if (stem.size() < 4) return false;
    const std::string port = platform::FoldName(stem.substr(0, 3));
    return (port == "com" || port == "lpt") && IsPortDigit(stem.substr(3));
}

void RequireNoDeviceName(std::string_view name, std::string_view what) {
    if (!IsReservedDeviceName(name)) return;
    throw DeviceNameError(std::string(what) + " \"" + std::string(name) +
                          "\" is a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to "
                          "LPT9). Please choose another name; the tunnel was not saved.");
}

}  // namespace vvc
