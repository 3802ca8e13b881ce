// Start of the program: on Linux a prefix without a registry file receives the
// sample client installation first.
#include <exception>
#include <filesystem>
#include <iostream>

#include "platform/paths.h"
#ifndef _WIN32
#include "app/sample_installation.h"
#endif

int main() {
    try {
#ifndef _WIN32
        const std::filesystem::path prefix = vvc::platform::Prefix();
        std::cout << "Prefix: " << prefix.string() << std::endl;
        if (!std::filesystem::exists(prefix / "registry.reg")) {
            const std::filesystem::path sample = vvc::SampleInstallationDir();
            vvc::LaySampleInstallation(prefix, sample);
            std::cout << "Laid the sample client installation (from " << sample.string() << ") into it." << std::endl;
        }
#endif
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "varnook-client: " << e.what() << std::endl;
        return 1;
    }
}
