/*
 * These tests write registry values under a temporary prefix and read them back, both through the
 * typed helpers and as raw bytes with their stored type. Strings are stored with a NUL, integers
 * as 4 bytes and binary data as given. The reader trims string terminators and widens short
 * integers. A missing value yields an empty variant or the default supplied. A QWORD, or writing
 * an empty variant, raises error 1001. A failed write reports false and an error code without
 * throwing, and leaves the registry file unchanged byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/registry_helpers.h"
#include "platform/errors.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using namespace vvc;
using namespace vvc::platform;

namespace {

const RegRoot HKLM = RegRoot::LocalMachine;
const char* kKey = "SOFTWARE\\OpenVPN-GUI";

// The bytes are written with exactly the given type, bypassing SetRegistryValue's conversion, so
// the reader can be tested on data it did not write.
void SetRaw(const std::string& name, std::uint32_t type, const std::string& data) {
    RegKeyPtr k;
    ASSERT_EQ(RegOpenKey(HKLM, kKey, kKeyWrite, &k), kErrorSuccess);
    ASSERT_EQ(RegSetValue(*k, name, type, reinterpret_cast<const std::uint8_t*>(data.data()),
                          static_cast<std::uint32_t>(data.size())),
              kErrorSuccess);
}

// Up to 4096 bytes are read, then the string is cut to the size the query reports.
std::pair<std::uint32_t, std::string> GetRaw(const std::string& name) {
    RegKeyPtr k;
    EXPECT_EQ(RegOpenKey(HKLM, kKey, kKeyRead, &k), kErrorSuccess);
    std::uint32_t type = 0, size = 4096;
    std::string data(size, '\0');
    EXPECT_EQ(RegQueryValue(*k, name, &type, reinterpret_cast<std::uint8_t*>(data.data()), &size), kErrorSuccess);
    data.resize(size);
    return {type, data};
}

// The whole registry file is read so that a comparison can detect any write at all.
std::string FileText(const test::TempPrefix& prefix) {
    std::ifstream in(prefix.root() / "registry.reg", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(RegistryHelpers, ValuesRoundTrip) {
    test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, kKey), kErrorSuccess);
    const RegVariant values[] = {
        std::string("C:\\Program Files\\OpenVPN"),
        std::string(""),
        std::string("caf\xE9 \x80"),
        std::int32_t{5},
        std::int32_t{-2},
        std::vector<std::uint8_t>{0, 1, 255},
        std::vector<std::uint8_t>{},
    };
    int i = 0;
    for (const auto& v : values) {
        SCOPED_TRACE(i);
        const std::string name = "v" + std::to_string(i++);
        ASSERT_TRUE(SetRegistryValue(HKLM, kKey, name, v));
        // Each value must read back equal to what was written, in the same variant type.
        EXPECT_EQ(GetRegistryValue(HKLM, kKey, name), v);
    }
    // What the writer stores: the string with its NUL, the integer as 4 bytes.
    EXPECT_EQ(GetRaw("v0"), std::make_pair(kRegSz, std::string("C:\\Program Files\\OpenVPN\0", 25)));
    EXPECT_EQ(GetRaw("v1"), std::make_pair(kRegSz, std::string("\0", 1)));
    // The integer 5 is stored as 4 bytes, low byte first.
    EXPECT_EQ(GetRaw("v3"), std::make_pair(kRegDword, std::string("\x05\0\0\0", 4)));
    EXPECT_EQ(GetRaw("v5"), std::make_pair(kRegBinary, std::string("\0\x01\xFF", 3)));
    EXPECT_EQ(RegString(GetRegistryValue(HKLM, kKey, "v0")), "C:\\Program Files\\OpenVPN");
    // RegString gives an empty string for a value that is not a string.
    EXPECT_EQ(RegString(GetRegistryValue(HKLM, kKey, "v3")), "");
}

TEST(RegistryHelpers, ReadsWhatOthersWrote) {
    test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, kKey), kErrorSuccess);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
        RegVariant expected;
    } cases[] = {
        {"sz", kRegSz, std::string("abc\0", 4), std::string("abc")},
        {"szNoNul", kRegSz, "abc", std::string("abc")},  // nothing lost without the NUL
        {"szEmpty", kRegSz, "", std::string("")},
        {"expand", kRegExpandSz, std::string("%windir%\\x\0", 11), std::string("%windir%\\x")},
        {"multi", kRegMultiSz, std::string("a\0b\0\0", 5), std::string("a\0b", 3)},
        {"multiOneNul", kRegMultiSz, std::string("a\0", 2), std::string("a\0", 2)},
        {"multiNone", kRegMultiSz, "ab", std::string("ab")},
        {"dword", kRegDword, std::string("\xFF\xFF\xFF\xFF", 4), std::int32_t{-1}},
        {"dwordShort", kRegDword, std::string("\x07", 1), std::int32_t{7}},
        {"binary", kRegBinary, std::string("\x01\x02", 2), std::vector<std::uint8_t>{1, 2}},
    };
    for (const auto& c : cases) SetRaw(c.name, c.type, c.data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetRegistryValue(HKLM, kKey, c.name), c.expected);
    }
}

TEST(RegistryHelpers, LongStringThroughTheSecondQuery) {
    test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, kKey), kErrorSuccess);
    std::string text;
    // The string is 1999 letters plus a NUL, 2000 bytes in all, and must come back whole.
    for (int i = 0; i < 1999; ++i) text += static_cast<char>('a' + i % 26);
    SetRaw("long", kRegSz, text + '\0');
    EXPECT_EQ(GetRegistryValue(HKLM, kKey, "long"), RegVariant(text));
}

TEST(RegistryHelpers, DefaultsAndErrors) {
    test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, kKey), kErrorSuccess);
    // A missing value gives the empty variant or the default passed in, and so does a missing key.
    EXPECT_EQ(GetRegistryValue(HKLM, kKey, "missing"), RegVariant{});
    EXPECT_EQ(GetRegistryValue(HKLM, kKey, "missing", std::string("C:\\def")), RegVariant(std::string("C:\\def")));
    EXPECT_EQ(GetRegistryValue(HKLM, "SOFTWARE\\Nothing", "x", std::int32_t{3}), RegVariant(std::int32_t{3}));

    SetRaw("q", kRegQword, std::string(8, '\1'));
    try {
        GetRegistryValue(HKLM, kKey, "q");
        FAIL();
    } catch (const UnsupportedValueType& e) {
        EXPECT_EQ(e.number(), 1001);
        EXPECT_STREQ(e.what(), "Unsupported value type");
    }
    // Writing an empty variant into an existing key throws.
    EXPECT_THROW(SetRegistryValue(HKLM, kKey, "x", RegVariant{}), UnsupportedValueType);

    const std::string before = FileText(prefix);
    EXPECT_FALSE(SetRegistryValue(HKLM, "SOFTWARE\\Nothing", "x", std::string("y")));
    // On a missing key the same empty variant returns false instead of throwing, and neither call
    // changes the file.
    EXPECT_FALSE(SetRegistryValue(RegRoot::Users, "SOFTWARE\\Nothing", "x", RegVariant{}));
    EXPECT_EQ(FileText(prefix), before);

    // A result, not an exception, tells why.
    long error = kErrorSuccess;
    // The optional error argument receives the reason for the failure.
    EXPECT_FALSE(SetRegistryValue(HKLM, "SOFTWARE\\Nothing", "x", std::string("y"), &error));
    EXPECT_EQ(error, kErrorFileNotFound);
#ifndef _WIN32
    // The registry file cannot be replaced (the new file's place is taken).
    fs::create_directories(prefix.root() / ".registry.reg.tmp");
    bool written = true;
    EXPECT_NO_THROW(written = SetRegistryValue(HKLM, kKey, "x", std::string("y"), &error));
    EXPECT_FALSE(written);
    EXPECT_EQ(error, kErrorRegistryIoFailed);
    EXPECT_EQ(FileText(prefix), before);
#endif
}
