// The certificate reader on hostile bytes: the first byte picks one box (0 to 3) or,
// above that, a whole set whose four files are separated by NUL bytes. Reading never
// faults, and no text it gives carries a control character (a forged line).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ssltls/certificate_facts.h"

using namespace vvc::ssltls;

namespace {

constexpr std::int64_t kNow = 1798761600;

void RequirePrintable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) std::abort();
}

void Use(const CertificateFacts& facts) {
    RequirePrintable(facts.subject);
    RequirePrintable(facts.issuer);
    RequirePrintable(facts.keyType);
    RequirePrintable(FactsText(facts));
    for (const std::string& text : ProblemTexts(facts, kNow)) RequirePrintable(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] < 4) {
        Use(ReadCertificateFile(kCertificateRoles[data[0]], rest));
        return 0;
    }
    std::array<std::optional<std::string>, 4> files;
    std::size_t at = 0;
    for (auto& file : files) {
        if (at > rest.size()) break;
        const std::size_t end = std::min(rest.find('\0', at), rest.size());
        file = std::string(rest.substr(at, end - at));
        at = end + 1;
    }
    for (const auto& facts : CheckCertificateSet(files, kNow, data[0]))
        if (facts) Use(*facts);
    return 0;
}
