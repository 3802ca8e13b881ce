#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace vvc::platform;

#ifndef _WIN32
// Linux: the program's text is the code page, Windows-1252, one byte a character.
TEST(CodePage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = CodePageToUtf8(all);
    ASSERT_EQ(Utf8ToCodePage(utf8), all);
    EXPECT_EQ(Utf16leToCodePage(CodePageToUtf16le(all)), all);
}

TEST(CodePage, Windows1252Characters) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},          {0x80, "\u20AC"},     {0x81, "\xC2\x81"}, {0x8A, "\u0160"}, {0x8D, "\xC2\x8D"},
        {0x8F, "\xC2\x8F"},   {0x90, "\xC2\x90"},   {0x93, "\u201C"},   {0x9D, "\xC2\x9D"}, {0x9F, "\u0178"},
        {0xA0, "\u00A0"},     {0xE9, "\u00E9"},     {0xFF, "\u00FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(CodePageToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
        EXPECT_EQ(Utf8ToCodePage(c.utf8), std::string(1, static_cast<char>(c.byte)));
    }
    EXPECT_EQ(CodePageToUtf16le("\x80"), std::string("\xAC\x20", 2));
}

TEST(CodePage, RefusesWhatItCannotHold) {
    const char* refused[] = {
        "\u03A9",          // Greek capital omega: not in the code page
        "a\u0080b",        // C1 control whose byte holds the euro sign
        "\xF0\x9F\x98\x80",  // outside the BMP
        "\xC3",            // truncated
        "\xC0\xAF",        // overlong
        "\xED\xA0\x80",    // surrogate
        "\xFF",            // not UTF-8 at all
    };
    for (const char* s : refused) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(Utf8ToCodePage(s).has_value());
        EXPECT_THROW(Utf8ToCodePageOrThrow(s), vvc::CodePageError);
    }
    try {
        Utf8ToCodePageOrThrow("ok \u03A9");
        FAIL();
    } catch (const vvc::CodePageError& e) {
        EXPECT_NE(std::string(e.what()).find("U+03A9"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Utf8ToCodePageLossy("a\u03A9b"), "a?b");
    // One '?' for a character outside the BMP (a surrogate pair), one per unpaired unit.
    EXPECT_EQ(Utf16leToCodePage(std::string("A\0\x3D\xD8\x00\xDE" "B\0", 8)), "A?B");
    EXPECT_EQ(Utf16leToCodePage(std::string("\x00\xDC" "C\0", 4)), "?C");
}

TEST(CodePage, FilesHoldTheProgramsTextAsItIs) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(FileTextToProgram(all), all);
    EXPECT_EQ(ProgramToFileText(all), all);
}
#else
// Windows: the program's text is UTF-8, so it holds whatever the system's wide calls
// give; only the client's text files are in the ANSI code page.
TEST(CodePage, TheProgramsTextIsUtf8AndHoldsEveryCharacter) {
    const std::string text = "caf\u00E9 \u0416 \u8868 \U0001F600";
    EXPECT_EQ(CodePageToUtf8(text), text);
    EXPECT_EQ(Utf8ToCodePage(text), text);
    EXPECT_EQ(Utf8ToCodePageOrThrow(text), text);
    EXPECT_EQ(Utf16leToCodePage(CodePageToUtf16le(text)), text);
    for (const char* malformed : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF"}) {
        EXPECT_FALSE(Utf8ToCodePage(malformed).has_value()) << malformed;
        EXPECT_THROW(Utf8ToCodePageOrThrow(malformed), vvc::CodePageError);
    }
    EXPECT_EQ(Utf8ToCodePageLossy("a\xFF" "b"), "a?b");
    EXPECT_EQ(CodePageToUtf8("a\xFF"), "a\uFFFD");
    // A lone surrogate from the system: '?'; a pair: its character.
    EXPECT_EQ(Utf16leToCodePage(std::string("A\0\x3D\xD8\x00\xDE" "B\0", 8)), "A\U0001F600B");
    EXPECT_EQ(Utf16leToCodePage(std::string("\x00\xDC" "C\0", 4)), "?C");
}

// The files' code page is the machine's: the test asks the system which it is.
TEST(CodePage, FilesAreInTheSystemsAnsiCodePage) {
    const unsigned acp = GetACP();
    if (acp == 1252) {
        EXPECT_EQ(ProgramToFileText("caf\u00E9 \u20AC"), "caf\xE9 \x80");
        EXPECT_EQ(FileTextToProgram("caf\xE9 \x80"), "caf\u00E9 \u20AC");
    } else if (acp == 932) {
        // The second byte of each is a backslash.
        EXPECT_EQ(ProgramToFileText("\u8868\u30BD"), "\x95\x5C\x83\x5C");
        EXPECT_EQ(FileTextToProgram("\x95\x5C\x83\x5C"), "\u8868\u30BD");
    } else if (acp == 1251) {
        EXPECT_EQ(ProgramToFileText("\u0416"), "\xC6");
        EXPECT_EQ(FileTextToProgram("\xC6"), "\u0416");
    }
    if (acp != CP_UTF8) {
        try {
            ProgramToFileText("ok \U0001F600");
            ADD_FAILURE() << "an emoji has no place in code page " << acp;
        } catch (const vvc::CodePageError& e) {
            EXPECT_NE(std::string(e.what()).find("U+1F600"), std::string::npos) << e.what();
        }
    }
}
#endif

TEST(CodePage, Utf16) {
    EXPECT_EQ(Utf8ToUtf16le("a\u20AC\U0001F600"), std::string("a\0\xAC\x20\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(Utf16leToUtf8(std::string("a\0\xAC\x20\x3D\xD8\x00\xDE", 8)), "a\u20AC\U0001F600");
    EXPECT_FALSE(Utf16leToUtf8(std::string("a\0b", 3)).has_value());
    EXPECT_FALSE(Utf16leToUtf8(std::string("\x3D\xD8", 2)).has_value());
}
