// Paths and the code page on Windows: paths are used as they are; the code page is
// the system's ANSI code page.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "win_test_dir.h"

namespace vvc {
namespace {

using test::WinTestDir;

TEST(WinPaths, CurrentDirectoryRoundTrip) {
    WinTestDir dir;
    const std::string old = platform::CurrentDirectory();
    platform::SetCurrentDirectory(dir.path());
    EXPECT_EQ(platform::CurrentDirectory(), dir.path());
    EXPECT_THROW(platform::SetCurrentDirectory(dir / "missing"), FileError);
    platform::SetCurrentDirectory(old);
    EXPECT_EQ(platform::CurrentDirectory(), old);
}

TEST(WinPaths, NativePathKeepsThePathAndItsCodePageCharacters) {
    WinTestDir dir;
    const std::string name = "caf\xe9.txt";
    dir.put(name, "bytes");
    const auto native = platform::NativePath(dir / name);
    std::ifstream in(native, std::ios::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "bytes");
    EXPECT_EQ(platform::NativePath("C:\\Program Files\\x.ovpn").wstring(), L"C:\\Program Files\\x.ovpn");
    EXPECT_TRUE(std::filesystem::exists(platform::ExecutableDirectory()));
}

TEST(WinCodePage, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(platform::Utf8ToCodePage(platform::CodePageToUtf8(byte)), byte) << b;
        EXPECT_EQ(platform::Utf16leToCodePage(platform::CodePageToUtf16le(byte)), byte) << b;
    }
    // The Western code page, as Wine gives it here (the test script pins the locale).
    EXPECT_EQ(platform::CodePageToUtf8("\x80\xe9"), "\xe2\x82\xac\xc3\xa9");
    EXPECT_EQ(platform::Utf8ToCodePage("\xc4\x80"), std::nullopt);  // U+0100 has no place
    EXPECT_THROW(platform::Utf8ToCodePageOrThrow("a\xc4\x80"), CodePageError);
}

}  // namespace
}  // namespace vvc
