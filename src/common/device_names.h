#pragma once
// Names Windows keeps for its devices. A file named "nul", "con", "aux", "prn",
// "com1".."com9" or "lpt1".."lpt9" (any case, with any extension: "NUL.ovpn") is
// the device, not a file: what is written to it is lost, and reading it gives
// nothing or waits for the device. The rule holds on every system, so what is made
// on one can be carried to Windows.
#include <stdexcept>
#include <string_view>

namespace vvc {

// True when a file name (one component, code page) names a device on Windows: its
// part before the first ".", without trailing blanks, is one of the names above,
// compared without regard to case. The superscript digits 1, 2 and 3 of the
// code page count as digits there, as Windows counts them.
bool IsReservedDeviceName(std::string_view fileName);

// A tunnel name that names a device.
class DeviceNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Refuses (DeviceNameError, a sentence for the user that begins with `what`, the
// field's name) a tunnel name that names a device: the tunnel's files would be the
// device, and the tunnel lost while its save looked fine.
void RequireNoDeviceName(std::string_view name, std::string_view what);

}  // namespace vvc
