// The registry file parser: any bytes either parse or give a RegistryFileError, and
// what parses is written and read back to the same registry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/errors.h"
#include "platform/linux/reg_file.h"

using namespace vvc::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    regfile::Registry registry;
    try {
        registry = regfile::Parse(bytes, "registry.reg");
    } catch (const vvc::RegistryFileError&) {
        return 0;
    }
    const std::string text = regfile::Serialize(registry);
    regfile::Registry again;
    try {
        again = regfile::Parse(text, "registry.reg");
    } catch (const vvc::RegistryFileError&) {
        std::abort();  // our own output must read back
    }
    if (again.keys.size() != registry.keys.size()) std::abort();
    for (std::size_t i = 0; i < registry.keys.size(); ++i) {
        const auto& a = registry.keys[i];
        const auto& b = again.keys[i];
        if (a.path != b.path || a.values.size() != b.values.size()) std::abort();
        for (std::size_t j = 0; j < a.values.size(); ++j)
            if (a.values[j].name != b.values[j].name || a.values[j].type != b.values[j].type ||
                a.values[j].data != b.values[j].data)
                std::abort();
    }
    if (regfile::Serialize(again) != text) std::abort();
    return 0;
}
