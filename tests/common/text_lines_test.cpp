#include <gtest/gtest.h>

#include "common/text_lines.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "support/temp_prefix.h"

using vvc::SplitLines;

TEST(TextLines, Split) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},           // a CR alone ends a line
        {"a\nb\r\n", {"a\nb"}},           // a LF alone stays in the line
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {"\n"}},
        {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SplitLines(c.bytes), c.lines);
    }
    EXPECT_EQ(vvc::JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(vvc::JoinLines({}), "");
}

TEST(TextLines, Files) {
    VVC_NEEDS_PREFIX();
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\t");
    EXPECT_TRUE(vvc::ReadLinesIfExists("C:\\t\\none.txt").empty());
    EXPECT_THROW(vvc::ReadLines("C:\\t\\none.txt"), vvc::FileError);
    // The program's text (Windows-1252 on Linux, UTF-8 on Windows) goes into the file in
    // the code page (the system's ANSI one on Windows: Western for the tests).
    const std::string cafe = vvc::platform::Utf8ToCodePageOrThrow("caf\u00E9");
    vvc::WriteLinesAtomic("C:\\t\\f.txt", {"one", cafe});
    EXPECT_EQ(prefix.get("C:\\t\\f.txt"), "one\r\ncaf\xE9\r\n");
    vvc::AppendLines("C:\\T\\F.TXT", {"two"});
    vvc::AppendLines("C:\\t\\new.txt", {"x"});
    EXPECT_EQ(vvc::ReadLines("C:\\t\\f.txt"), (std::vector<std::string>{"one", cafe, "two"}));
    EXPECT_EQ(vvc::ReadLinesIfExists("C:\\t\\new.txt"), std::vector<std::string>{"x"});
#ifdef _WIN32
    // A character the files' code page has no place for (Thai, on a Western or Cyrillic
    // or Japanese machine) fails the write with a message naming the file; the file stays.
    try {
        vvc::WriteLinesAtomic("C:\\t\\f.txt", {"\u0E01"});
        ADD_FAILURE() << "written";
    } catch (const vvc::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("U+0E01"), std::string::npos) << e.what();
        EXPECT_EQ(e.file(), "C:\\t\\f.txt");
    }
    EXPECT_EQ(prefix.get("C:\\t\\f.txt"), "one\r\ncaf\xE9\r\ntwo\r\n");
#endif
}

TEST(TextLines, RequireSingleLine) {
    EXPECT_NO_THROW(vvc::RequireSingleLine("plain value", "Name"));
    for (const char* bad : {"a\rb", "a\nb", "\r\n"}) EXPECT_THROW(vvc::RequireSingleLine(bad, "Name"), vvc::CodePageError);
    try {
        vvc::RequireSingleLine("a\nb", "Server address");
    } catch (const vvc::CodePageError& e) {
        EXPECT_NE(std::string(e.what()).find("Server address"), std::string::npos);
    }
}
