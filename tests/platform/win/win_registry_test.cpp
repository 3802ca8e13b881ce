// The registry through the single-byte interface, against the system's registry:
// a key under HKEY_CURRENT_USER made and removed by each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/registry_helpers.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "support/run_process.h"
#include "win_test_dir.h"

namespace vvc {
namespace {

using platform::RegRoot;
using test::WinTestKey;
using Bytes = std::vector<std::uint8_t>;

TEST(WinRegistry, LongStringNeedsTheSecondQueryAndComesBackWhole) {
    WinTestKey key;
    std::string text(2000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    // 2000 letters cycling a to z, stored with the terminating NUL: 2001 bytes in all.
    key.setRaw("long", platform::kRegSz, text + '\0');

    // The protocol the helper relies on: a 1024-byte buffer is too small and the
    // size needed is reported; a buffer of that size takes the value.
    platform::RegKeyPtr k;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, key.name(), platform::kKeyRead, &k), platform::kErrorSuccess);
    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0, size = 1024;
    // A 1024-byte buffer is too small; the call reports more data and writes the needed size into
    // size.
    ASSERT_EQ(platform::RegQueryValue(*k, "long", &type, buffer.data(), &size), platform::kErrorMoreData);
    // At least 2001; the reported size may be larger than the final one.
    ASSERT_GE(size, 2001u);
    buffer.resize(size);
    ASSERT_EQ(platform::RegQueryValue(*k, "long", &type, buffer.data(), &size), platform::kErrorSuccess);
    EXPECT_EQ(type, platform::kRegSz);
    // The second query returns the exact length, including the NUL.
    ASSERT_EQ(size, 2001u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), text + '\0');
    platform::RegCloseKey(k);
    // Closing the key also clears the pointer.
    EXPECT_EQ(k, nullptr);

    const RegVariant v = GetRegistryValue(RegRoot::CurrentUser, key.name(), "long");
    ASSERT_TRUE(std::holds_alternative<std::string>(v));
    // GetRegistryValue drops the terminating NUL and returns the whole text.
    EXPECT_EQ(std::get<std::string>(v), text);
}

TEST(WinRegistry, ValueTypesReadBack) {
    WinTestKey key;
    const std::string binary("\x00\x01\xff\x7f", 4);
    // 33 bytes including the terminating NUL; the trailing backslash must survive.
    key.setRaw("sz", platform::kRegSz, std::string("C:\\Program Files\\OpenVPN\\config\\\0", 33));
    // Only a NUL, which reads back as the empty string.
    key.setRaw("empty", platform::kRegSz, std::string(1, '\0'));
    key.setRaw("expand", platform::kRegExpandSz, std::string("%SystemRoot%\\x\0", 15));
    key.setRaw("dword", platform::kRegDword, std::string("\xfe\xff\xff\xff", 4));
    key.setRaw("binary", platform::kRegBinary, binary);
    // Nine bytes, two strings with a double NUL at the end; read back as seven bytes, keeping the
    // inner NUL and dropping the final two.
    key.setRaw("multi", platform::kRegMultiSz, std::string("one\0two\0\0", 9));
    key.setRaw("accent", platform::kRegSz, std::string("caf\xe9\0", 5));  // through the ANSI interface

    auto get = [&](const char* name) { return GetRegistryValue(RegRoot::CurrentUser, key.name(), name); };
    EXPECT_EQ(get("sz"), RegVariant(std::string("C:\\Program Files\\OpenVPN\\config\\")));
    EXPECT_EQ(get("empty"), RegVariant(std::string()));
    EXPECT_EQ(get("expand"), RegVariant(std::string("%SystemRoot%\\x")));  // not expanded
    // The bytes fe ff ff ff, read little-endian as a signed 32-bit number, give -2.
    EXPECT_EQ(get("dword"), RegVariant(std::int32_t{-2}));
    EXPECT_EQ(get("binary"), RegVariant(Bytes{0x00, 0x01, 0xff, 0x7f}));
    EXPECT_EQ(get("multi"), RegVariant(std::string("one\0two", 7)));
    // The ANSI interface took the bytes in the system's code page; the program's text is UTF-8.
    EXPECT_EQ(get("accent"), RegVariant(platform::FileTextToProgram("caf\xe9")));

    // Through the platform layer, every type keeps its bytes.
    {
        platform::RegKeyPtr k;
        ASSERT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, key.name(), platform::kKeyWrite | platform::kKeyRead, &k),
                  platform::kErrorSuccess);
        // QWORD is included: the platform layer stores and returns its eight bytes, although
        // GetRegistryValue refuses that type.
        const std::pair<std::uint32_t, std::string> cases[] = {
            {platform::kRegSz, std::string("caf\u00e9 \u0416\u8868\0", 13)},
            {platform::kRegExpandSz, std::string("%TEMP%\0", 7)},
            {platform::kRegBinary, binary},
            {platform::kRegDword, std::string("\x01\x02\x03\x04", 4)},
            {platform::kRegMultiSz, std::string("a\0b\0\0", 5)},
            {platform::kRegQword, std::string("\x01\0\0\0\0\0\0\x80", 8)},
        };
        for (const auto& [type, data] : cases) {
            ASSERT_EQ(platform::RegSetValue(*k, "t", type, reinterpret_cast<const std::uint8_t*>(data.data()),
                                            static_cast<std::uint32_t>(data.size())),
                      platform::kErrorSuccess);
            // 64 bytes is enough for the largest case, which is 13 bytes.
            std::uint32_t gotType = 0, size = 64;
            std::string got(size, '\0');
            ASSERT_EQ(platform::RegQueryValue(*k, "t", &gotType, reinterpret_cast<std::uint8_t*>(got.data()), &size),
                      platform::kErrorSuccess);
            // The string is shrunk to the reported size before comparing.
            got.resize(size);
            EXPECT_EQ(gotType, type);
            EXPECT_EQ(got, data) << "type " << type;
        }
    }

    // Missing value, missing key: the default, or empty without one.
    EXPECT_EQ(get("missing"), RegVariant{});
    EXPECT_EQ(GetRegistryValue(RegRoot::CurrentUser, key.name(), "missing", RegVariant(std::int32_t{7})),
              RegVariant(std::int32_t{7}));
    // A missing key gives the default, just as a missing value does.
    EXPECT_EQ(GetRegistryValue(RegRoot::CurrentUser, key.name() + "\\nope", "sz", RegVariant(std::string("d"))),
              RegVariant(std::string("d")));
}

TEST(WinRegistry, QwordIsRefusedWith1001) {
    WinTestKey key;
    key.setRaw("q", platform::kRegQword, std::string("\x01\0\0\0\0\0\0\0", 8));
    try {
        GetRegistryValue(RegRoot::CurrentUser, key.name(), "q");
        FAIL() << "no error raised";
    } catch (const UnsupportedValueType& e) {
        // A QWORD raises UnsupportedValueType with number 1001 instead of being converted.
        EXPECT_EQ(e.number(), 1001);
        EXPECT_STREQ(e.what(), "Unsupported value type");
    }
}

TEST(WinRegistry, SetRegistryValueWritesWhatReadsBackUnchanged) {
    WinTestKey key;
    const RegVariant values[] = {
        RegVariant(std::string("abc")),
        RegVariant(std::string("")),
        RegVariant(std::string("caf\u00e9 \u20ac \u0416 \u8868")),
        RegVariant(std::int32_t{5}),
        RegVariant(std::int32_t{-1}),
        RegVariant(Bytes{0, 1, 2, 0xff}),
    };
    int i = 0;
    for (const RegVariant& v : values) {
        const std::string name = "v" + std::to_string(i++);
        // The call reports success as true; each value must then read back equal to what was
        // written.
        ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, key.name(), name, v)) << name;
        EXPECT_EQ(GetRegistryValue(RegRoot::CurrentUser, key.name(), name), v) << name;
    }

    // What the system holds: REG_SZ with its terminating NUL, REG_DWORD little-endian.
    std::uint32_t type = 0;
    std::string bytes;
    // getRaw reads the value through the test helper, apart from the code under test.
    ASSERT_TRUE(key.getRaw("v0", &type, &bytes));
    EXPECT_EQ(type, platform::kRegSz);
    // REG_SZ stored with its NUL: "abc" takes 4 bytes.
    EXPECT_EQ(bytes, std::string("abc\0", 4));
    ASSERT_TRUE(key.getRaw("v3", &type, &bytes));
    EXPECT_EQ(type, platform::kRegDword);
    // 5 stored as a little-endian DWORD.
    EXPECT_EQ(bytes, std::string("\x05\0\0\0", 4));
    ASSERT_TRUE(key.getRaw("v5", &type, &bytes));
    EXPECT_EQ(type, platform::kRegBinary);
    EXPECT_EQ(bytes, std::string("\0\x01\x02\xff", 4));

    // An empty variant has no registry type, so the call throws instead of returning false.
    EXPECT_THROW(SetRegistryValue(RegRoot::CurrentUser, key.name(), "none", RegVariant{}), UnsupportedValueType);
}

TEST(WinRegistry, SetRegistryValueNeverCreatesTheKey) {
    WinTestKey key;
    const std::string missing = key.name() + "\\missing";
    // Writing under a missing key fails.
    EXPECT_FALSE(SetRegistryValue(RegRoot::CurrentUser, missing, "v", RegVariant(std::string("x"))));
    EXPECT_FALSE(WinTestKey::KeyExists(missing));
    std::vector<platform::RegValueEntry> values;
    std::vector<std::string> subKeys;
    // The parent key gained no values and no subkeys from the failed call.
    ASSERT_EQ(platform::RegEnumerate(RegRoot::CurrentUser, key.name(), &values, &subKeys), platform::kErrorSuccess);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(subKeys.empty());
}

TEST(WinRegistry, MaintenanceCalls) {
    WinTestKey key;
    // Creating a\b also creates the missing a above it.
    EXPECT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, key.name() + "\\a\\b"), platform::kErrorSuccess);
    EXPECT_TRUE(WinTestKey::KeyExists(key.name() + "\\a\\b"));

    platform::RegKeyPtr k;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, key.name(), platform::kKeyWrite, &k), platform::kErrorSuccess);
    const std::uint8_t dword[4] = {1, 0, 0, 0};
    ASSERT_EQ(platform::RegSetValue(*k, "d", platform::kRegDword, dword, 4), platform::kErrorSuccess);
    // The empty name is the key's default value; the 4 bytes include the NUL of "def".
    ASSERT_EQ(platform::RegSetValue(*k, "", platform::kRegSz, reinterpret_cast<const std::uint8_t*>("def"), 4),
              platform::kErrorSuccess);
    platform::RegCloseKey(k);

    std::vector<platform::RegValueEntry> values;
    std::vector<std::string> subKeys;
    // Both values are listed, and only the direct subkey "a" appears, not a\b.
    ASSERT_EQ(platform::RegEnumerate(RegRoot::CurrentUser, key.name(), &values, &subKeys), platform::kErrorSuccess);
    ASSERT_EQ(values.size(), 2u);
    for (const auto& v : values) {
        if (v.name == "d") {
            EXPECT_EQ(v.type, platform::kRegDword);
            EXPECT_EQ(v.data, (Bytes{1, 0, 0, 0}));
        } else {
            EXPECT_EQ(v.name, "");
            EXPECT_EQ(v.data, (Bytes{'d', 'e', 'f', 0}));
        }
    }
    EXPECT_EQ(subKeys, std::vector<std::string>{"a"});

    EXPECT_EQ(platform::RegDeleteValue(RegRoot::CurrentUser, key.name(), "d"), platform::kErrorSuccess);
    // A second delete finds nothing and reports not-found.
    EXPECT_EQ(platform::RegDeleteValue(RegRoot::CurrentUser, key.name(), "d"), platform::kErrorFileNotFound);
    // Removes a together with b below it, but keeps the test key itself.
    EXPECT_EQ(platform::RegDeleteTree(RegRoot::CurrentUser, key.name() + "\\a"), platform::kErrorSuccess);
    EXPECT_FALSE(WinTestKey::KeyExists(key.name() + "\\a"));
    EXPECT_TRUE(WinTestKey::KeyExists(key.name()));
    // An empty name would empty the whole root key: refused.
    EXPECT_NE(platform::RegDeleteTree(RegRoot::CurrentUser, ""), platform::kErrorSuccess);
    // Software still existing shows the refused call removed nothing under the root.
    EXPECT_TRUE(WinTestKey::KeyExists("Software"));

    EXPECT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, key.name() + "\\a", platform::kKeyRead, &k),
              platform::kErrorFileNotFound);
    // A failed open leaves the pointer null.
    EXPECT_EQ(k, nullptr);
}

// The system's own registry tool as the peer: it reads what SetRegistryValue wrote,
// and what it writes GetRegistryValue reads.
TEST(WinRegistry, TheRegToolReadsOurValuesAndWritesOnesWeRead) {
    WinTestKey key;
    const std::string full = "HKCU\\" + key.name();
    const char* root = std::getenv("SystemRoot");
    // Falls back to C:\windows when SystemRoot is not set.
    const std::string reg = std::string(root ? root : "C:\\windows") + "\\system32\\reg.exe";

    ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, key.name(), "dir", RegVariant(std::string("C:\\Program Files\\OpenVPN"))));
    ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, key.name(), "empty", RegVariant(std::string())));
    ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, key.name(), "accent", RegVariant(std::string("caf\u00e9"))));
    ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, key.name(), "count", RegVariant(std::int32_t{31})));
    ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, key.name(), "bin", RegVariant(Bytes{0, 0xff, 0x10})));
    const test::ProcessResult query = test::RunProcess(reg, {"query", full});
    ASSERT_EQ(query.code, 0) << query.err;
    // Each expected line follows reg's query layout: four-blank indents and separators, CR LF line
    // ends.
    for (const char* line : {"    dir    REG_SZ    C:\\Program Files\\OpenVPN\r\n", "    empty    REG_SZ    \r\n",
                             "    accent    REG_SZ    caf\x82\r\n",  // its output is in the OEM code page
                             "    count    REG_DWORD    0x1f\r\n", "    bin    REG_BINARY    00FF10\r\n"})
        EXPECT_NE(query.out.find(line), std::string::npos) << line << "\n" << query.out;

    const std::vector<std::vector<std::string>> adds = {
        {"/v", "s", "/d", "C:\\a b\\c"},
        {"/v", "d", "/t", "REG_DWORD", "/d", "4294967294"},
        {"/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%\\x"},
        {"/v", "m", "/t", "REG_MULTI_SZ", "/d", "one\\0two"},
        {"/v", "b", "/t", "REG_BINARY", "/d", "0001ff"},
    };
    for (const auto& add : adds) {
        std::vector<std::string> args = {"add", full};
        args.insert(args.end(), add.begin(), add.end());
        // /f overwrites without prompting.
        args.push_back("/f");
        const test::ProcessResult r = test::RunProcess(reg, args);
        ASSERT_EQ(r.code, 0) << add[1] << ": " << r.out << r.err;
    }
    auto get = [&](const char* name) { return GetRegistryValue(RegRoot::CurrentUser, key.name(), name); };
    EXPECT_EQ(get("s"), RegVariant(std::string("C:\\a b\\c")));
    EXPECT_EQ(get("d"), RegVariant(std::int32_t{-2}));
    EXPECT_EQ(get("e"), RegVariant(std::string("%TEMP%\\x")));
    EXPECT_EQ(get("m"), RegVariant(std::string("one\0two", 7)));
    // reg's hex string 0001ff becomes the three bytes 0, 1 and 0xff.
    EXPECT_EQ(get("b"), RegVariant(Bytes{0, 1, 0xff}));
}

}  // namespace
}  // namespace vvc
