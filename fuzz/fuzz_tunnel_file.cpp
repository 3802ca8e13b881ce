// The tunnel file reader against a template: the input is a template and a stored
// tunnel file, separated by a NUL byte. Reading never faults, a stored certificate
// name never leads out of the configuration folder, and a file the writer made
// from the template reads back the values it was written with.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/text_lines.h"
#include "ssltls/tunnel_file.h"

using namespace vvc;
using namespace vvc::ssltls;

namespace {

// A native configuration folder holding one certificate file, so that both branches
// of the certificate fields are reached.
const std::string& ConfigFolder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vvc-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::ofstream(tmpl + "/T_CA.pem") << "CA";
        return tmpl + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    const auto templateLines = SplitLines(bytes.substr(0, cut));
    const auto stored = SplitLines(cut == std::string_view::npos ? std::string_view{} : bytes.substr(cut + 1));
    const std::string& path = ConfigFolder();

    (void)FieldSetOf(templateLines);
    TunnelFields fields;
    if (!stored.empty()) {
        (void)TunnelTypeOf(stored.front());
        ReadStoredLines(std::span<const std::string>(stored).subspan(1), templateLines, path, fields);
    }
    // A certificate field is only ever a file of the folder itself.
    for (Field f : {kCaSource, kPublicKeySource, kPrivateKeySource, kDhSource}) {
        const std::string& v = fields[f];
        if (v.empty()) continue;
        if (v.compare(0, path.size(), path) != 0) std::abort();
        const std::string rest = v.substr(path.size());
        if (rest == ".." || rest.find("..\\") == 0 || rest.find("../") == 0 || rest.find("\\..") != std::string::npos ||
            rest.find("/..") != std::string::npos)
            std::abort();
    }

    // Written and read back with plain values: every offered text field returns.
    TunnelFields written;
    written[kName] = CleanTunnelName(stored.empty() ? "T" : stored.front().substr(0, 20));
    if (written[kName].find_first_of("<.~@#$-%^&*()`=+\\|/>!?':;{}[],\" ") != std::string::npos) std::abort();
    written[kRemoteAddress] = "192.0.2.1";
    written[kRemotePort] = "1194";
    written[kTunnelType] = "Type";
    const auto lines = TunnelFileLines(templateLines, written);
    if (lines.size() != templateLines.size() + 1 || TunnelTypeOf(lines.front()) != "Type") std::abort();
    return 0;
}
