#pragma once
// The sample client installation laid into a new prefix (Linux), so that every
// window and flow works here as on an installed Windows machine. On Windows the
// program never lays it (the machine has its own installation); the tests and the
// desktop check lay it onto a throwaway Wine machine, with the Windows stand-ins
// of the batch files and the GUI that the Windows build puts beside its programs.
#include <filesystem>
#include <string>

namespace vvc {

// Lays what is missing of the sample installation into `prefix`: registry values of
// the OpenVPN GUI installation and the default profile's desktop, the client folders
// with templates, help page and batch file stand-ins. Files and registry values that
// exist already are never overwritten, and the client configuration file is never
// written, so laying again only restores what was removed. The program lays it when
// the prefix holds no registry file yet. Returns true when it laid anything; throws
// FileError / RegistryFileError / CodePageError naming what failed.
// `sampleDir` is the folder holding the installation's files (client/ of the sources).
// On Windows `prefix` is unused: the files go to the machine's C: and registry.
bool LaySampleInstallation(const std::filesystem::path& prefix, const std::filesystem::path& sampleDir);

// The folder of the sample installation's files: VARNOOK_SAMPLE_DIR, else the one
// beside the executable ("client"), else the one in the sources.
std::filesystem::path SampleInstallationDir();

}  // namespace vvc
