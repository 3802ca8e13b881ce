#pragma once
// The sample client installation laid into a new prefix (Linux), so that every
// window and flow works here as on an installed Windows machine.
#include <filesystem>
#include <string>

namespace vvc {

// Lays the sample installation into `prefix` when it holds no registry file yet:
// registry values of the OpenVPN GUI installation and the default profile's desktop,
// the client folders with templates, help page and batch file stand-ins. Files that
// exist already are never overwritten. Returns true when it laid anything.
// `sampleDir` is the folder holding the installation's files (client/ of the sources).
bool LaySampleInstallation(const std::filesystem::path& prefix, const std::filesystem::path& sampleDir);

// The folder of the sample installation's files: VARNOOK_SAMPLE_DIR, else the one
// beside the executable ("client"), else the one in the sources.
std::filesystem::path SampleInstallationDir();

}  // namespace vvc
