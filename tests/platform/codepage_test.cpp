#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/errors.h"

using namespace vvc::platform;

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

TEST(CodePage, Utf16) {
    EXPECT_EQ(Utf8ToUtf16le("a\u20AC\U0001F600"), std::string("a\0\xAC\x20\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(Utf16leToUtf8(std::string("a\0\xAC\x20\x3D\xD8\x00\xDE", 8)), "a\u20AC\U0001F600");
    EXPECT_FALSE(Utf16leToUtf8(std::string("a\0b", 3)).has_value());
    EXPECT_FALSE(Utf16leToUtf8(std::string("\x3D\xD8", 2)).has_value());
}
