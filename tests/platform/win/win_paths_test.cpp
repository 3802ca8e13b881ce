// Paths and the code page on Windows: paths are used as they are; the code page is
// the system's ANSI code page.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "win_test_dir.h"

namespace vvc {
namespace {

using test::WinTestDir;

TEST(WinPaths, CurrentDirectoryRoundTrip) {
    WinTestDir dir;
    // The current directory is process-wide, so it is saved here and restored at the end for the
    // other tests.
    const std::string old = platform::CurrentDirectory();
    platform::SetCurrentDirectory(dir.path());
    EXPECT_EQ(platform::CurrentDirectory(), dir.path());
    // A missing folder throws.
    EXPECT_THROW(platform::SetCurrentDirectory(dir / "missing"), FileError);
    platform::SetCurrentDirectory(old);
    EXPECT_EQ(platform::CurrentDirectory(), old);
}

TEST(WinPaths, NativePathKeepsThePathAndItsCharacters) {
    WinTestDir dir;
    const std::string name = "caf\u00e9 \u0416 \u8868.txt";
    dir.put(name, "bytes");
    // Opening the converted path with std::ifstream proves it names the same file as the UTF-8
    // name did.
    const auto native = platform::NativePath(dir / name);
    std::ifstream in(native, std::ios::binary);
    std::string text;
    in >> text;
    // The >> operator reads up to white space; "bytes" contains none, so the whole content is
    // read.
    EXPECT_EQ(text, "bytes");
    // The path is kept as given, blanks included, with no normalising.
    EXPECT_EQ(platform::NativePath("C:\\Program Files\\x.ovpn").wstring(), L"C:\\Program Files\\x.ovpn");
    EXPECT_TRUE(std::filesystem::exists(platform::ExecutableDirectory()));
}

TEST(WinPaths, TheCurrentFolderBeyondTheCodePage) {
    WinTestDir dir;
    const std::string folder = dir / "\u0416\u8868";
    platform::CreateDirectory(folder);
    const std::string old = platform::CurrentDirectory();
    platform::SetCurrentDirectory(folder);
    // A folder name outside the ANSI code page comes back from CurrentDirectory exactly as it was
    // set, in UTF-8.
    EXPECT_EQ(platform::CurrentDirectory(), folder);
    platform::SetCurrentDirectory(old);
}

}  // namespace
}  // namespace vvc
