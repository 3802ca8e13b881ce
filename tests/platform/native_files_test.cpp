// Files by native path, on every system: new files are exclusive, binary and reach
// the disk; native names convert to UTF-8 and to the code page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/native_files.h"

namespace fs = std::filesystem;

namespace vvc::platform {
namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
class NativeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("vvc-native-" + std::to_string(rd()) + std::to_string(rd()));
        ASSERT_TRUE(fs::create_directory(dir_));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

std::string ReadAll(const fs::path& p) {
    std::FILE* f = OpenForReading(p);
    if (!f) return "<cannot open>";
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}

TEST_F(NativeFiles, NewFileIsExclusiveBinaryAndFlushed) {
    const fs::path p = dir_ / "new.bin";
    const std::string bytes("a\r\nb\0c\n\x1A" "d", 9);  // line ends, a NUL and ^Z kept as they are
    std::string reason = "stale";
    std::FILE* f = CreateNewFile(p, &reason);
    ASSERT_NE(f, nullptr) << reason;
    EXPECT_EQ(reason, "");
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_TRUE(FlushToDisk(f));
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(ReadAll(p), bytes);
#ifndef _WIN32
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif

    // An existing file is never opened over.
    EXPECT_EQ(CreateNewFile(p, &reason), nullptr);
#ifndef _WIN32
    EXPECT_NE(reason, "");
#endif
    EXPECT_EQ(ReadAll(p), bytes);

    EXPECT_EQ(OpenForReading(dir_ / "missing.bin"), nullptr);
    EXPECT_EQ(CreateNewFile(dir_ / "missing" / "new.bin", &reason), nullptr);
}

TEST_F(NativeFiles, NamesInUtf8AndInTheCodePage) {
    const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9.txt";  // the omega has no place in the code page
    const fs::path name = Utf8ToNativeName(utf8);
    EXPECT_EQ(NativeNameToUtf8(name), utf8);
#ifdef _WIN32
    EXPECT_EQ(NativeNameToCodePage(name), utf8);  // the program's text is UTF-8 there: nothing lost
#else
    EXPECT_EQ(NativeNameToCodePage(name), "caf\xE9 \x80 ?.txt");
#endif

    // The name reaches the system as the same characters: listed back unchanged.
    std::string reason;
    std::FILE* f = CreateNewFile(dir_ / name, &reason);
    ASSERT_NE(f, nullptr) << reason;
    std::fclose(f);
    fs::directory_iterator it(dir_);
    ASSERT_NE(it, fs::directory_iterator());
    EXPECT_EQ(NativeNameToUtf8(it->path().filename()), utf8);
    EXPECT_FALSE(IsHiddenOrSystem(it->path()));
}

}  // namespace
}  // namespace vvc::platform
