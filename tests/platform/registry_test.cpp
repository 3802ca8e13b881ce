/*
 * Tests the registry emulation, which keeps keys and values in registry.reg under the prefix root,
 * in regedit export text. Set and Get wrap the open, set and query calls the program uses. PutFile
 * and Reload write the file as a new inode, so the next call parses the text again and every round
 * trip really goes through the file. The cases cover each value type's encoding, long-line
 * wrapping, case handling of names and a UTF-16LE export. They also cover code-page conversion,
 * errors for broken files and the Windows-style return codes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using namespace vvc::platform;

namespace {

const RegRoot HKLM = RegRoot::LocalMachine;

std::string FileText(const vvc::test::TempPrefix& prefix) {
    std::ifstream in(prefix.root() / "registry.reg", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the registry file as a new file (a new inode), so the next call reads it afresh.
void PutFile(const vvc::test::TempPrefix& prefix, const std::string& bytes) {
    // A side file renamed over registry.reg gives the replacement a new inode, which is what makes
    // the next call read it afresh.
    const fs::path temp = prefix.root() / "registry.reg.new";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(temp, prefix.root() / "registry.reg");
}

// Rewrites the same bytes, forcing a fresh parse while changing no content.
void Reload(const vvc::test::TempPrefix& prefix) { PutFile(prefix, FileText(prefix)); }

// Opens the key for writing, then sets one value. The open's error is returned as is, since
// opening never creates a key.
long Set(const std::string& key, const std::string& name, std::uint32_t type, const std::string& data) {
    RegKeyPtr k;
    long rc = RegOpenKey(HKLM, key, kKeyWrite, &k);
    if (rc != kErrorSuccess) return rc;
    return RegSetValue(*k, name, type, reinterpret_cast<const std::uint8_t*>(data.data()),
                       static_cast<std::uint32_t>(data.size()));
}

// Type and data of a value, or the error code as the type when it cannot be read.
std::pair<std::uint32_t, std::string> Get(const std::string& key, const std::string& name) {
    RegKeyPtr k;
    // A failure code is offset by 0x10000 into the type, so tests can tell it from a real type;
    // for example, a missing value yields 0x10000 + kErrorFileNotFound.
    if (long rc = RegOpenKey(HKLM, key, kKeyRead, &k); rc != kErrorSuccess) return {0x10000u + rc, ""};
    std::uint32_t type = 0, size = 0;
    // The first query passes a null buffer to learn the size. The second fills a buffer of that
    // size, and resize trims it to the size returned.
    if (long rc = RegQueryValue(*k, name, &type, nullptr, &size); rc != kErrorSuccess) return {0x10000u + rc, ""};
    std::string data(size, '\0');
    EXPECT_EQ(RegQueryValue(*k, name, &type, reinterpret_cast<std::uint8_t*>(data.data()), &size), kErrorSuccess);
    data.resize(size);
    return {type, data};
}

}  // namespace

// Each case gives the stored bytes and the exact line the file must hold. A string ending in
// exactly one NUL is quoted, with quotes and backslashes escaped and the code page turned into
// UTF-8. Otherwise it falls back to hex(1) as UTF-16LE. A four-byte DWORD prints most significant
// byte first, so 05 00 00 80 gives 80000005, while shorter data uses hex(4). Unknown types show
// their number in hex(...).
TEST(Registry, EveryTypeRoundTripsThroughTheFile) {
    vvc::test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, "SOFTWARE\\Test"), kErrorSuccess);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
        const char* line;  // as the file holds it
    } cases[] = {
        {"path", kRegSz, std::string("C:\\Program Files\\\"x\"\0", 21), "\"path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\n"},
        {"", kRegSz, std::string("caf\xE9 \x80\0", 7), "@=\"caf\xC3\xA9 \xE2\x82\xAC\"\n"},
        {"empty", kRegSz, std::string("\0", 1), "\"empty\"=\"\"\n"},
        {"noNul", kRegSz, "abc", "\"noNul\"=hex(1):61,00,62,00,63,00\n"},
        {"nulInside", kRegSz, std::string("a\0b\0", 4), "\"nulInside\"=hex(1):61,00,00,00,62,00,00,00\n"},
        {"twoNuls", kRegSz, std::string("a\0\0", 3), "\"twoNuls\"=hex(1):61,00,00,00,00,00\n"},
        {"lineBreak", kRegSz, std::string("a\r\nb\0", 5), "\"lineBreak\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\n"},
        {"expand", kRegExpandSz, std::string("%windir%\0", 9), "\"expand\"=hex(2):25,00,77,00,69,00,6e,00,64,00,69,00,72,00,25,00,00,00\n"},
        {"multi", kRegMultiSz, std::string("a\0b\0\0", 5), "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"},
        {"bin", kRegBinary, std::string("\x00\xFF\x10", 3), "\"bin\"=hex:00,ff,10\n"},
        {"emptyBin", kRegBinary, "", "\"emptyBin\"=hex:\n"},
        {"dword", kRegDword, std::string("\x05\0\0\x80", 4), "\"dword\"=dword:80000005\n"},
        {"shortDword", kRegDword, std::string("\x05", 1), "\"shortDword\"=hex(4):05\n"},
        {"qword", kRegQword, std::string("\1\2\3\4\5\6\7\x08", 8), "\"qword\"=hex(b):01,02,03,04,05,06,07,08\n"},
        {"none", kRegNone, "\x01", "\"none\"=hex(0):01\n"},
        {"odd", 0x1234, "\x02", "\"odd\"=hex(1234):02\n"},
        {"quote\"back\\slash", kRegDword, std::string("\0\0\0\0", 4), "\"quote\\\"back\\\\slash\"=dword:00000000\n"},
    };
    for (const auto& c : cases) ASSERT_EQ(Set("SOFTWARE\\Test", c.name, c.type, c.data), kErrorSuccess) << c.name;
    const std::string text = FileText(prefix);
    // The file starts with the version header, LF line ends and a blank line.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n"), std::string::npos);
    for (const auto& c : cases) EXPECT_NE(text.find(c.line), std::string::npos) << c.line << "\nin\n" << text;
    // After a fresh parse every value reads back with its original type and bytes.
    Reload(prefix);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get("SOFTWARE\\Test", c.name), std::make_pair(c.type, c.data));
    }
    EXPECT_EQ(FileText(prefix), text);  // reading changes nothing
}

// The 300 bytes cycle through 0..255, then 0..43. As one hex line that runs far past 80
// characters, so the writer must wrap it and the reader must join the pieces again.
TEST(Registry, LongHexDataWrapsAndReadsBack) {
    vvc::test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, "K"), kErrorSuccess);
    std::string data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i);
    ASSERT_EQ(Set("K", "big", kRegBinary, data), kErrorSuccess);
    const std::string text = FileText(prefix);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    Reload(prefix);
    EXPECT_EQ(Get("K", "big").second, data);
}

// Keys and values match without regard to case, code-page letters beyond ASCII included, and keep
// the case of their first creation. The second set overwrites the data but not the stored name, so
// only Inst_Dir with b appears.
TEST(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
    vvc::test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, "SOFTWARE\\OpenVPN-GUI"), kErrorSuccess);
    ASSERT_EQ(RegCreateKey(HKLM, "software\\openvpn-gui\\\xC9T\xC9"), kErrorSuccess);
    ASSERT_EQ(Set("software\\OPENVPN-gui", "Inst_Dir", kRegSz, std::string("a\0", 2)), kErrorSuccess);
    ASSERT_EQ(Set("SOFTWARE\\OpenVPN-GUI", "INST_DIR", kRegSz, std::string("b\0", 2)), kErrorSuccess);
    ASSERT_EQ(Set("SOFTWARE\\OpenVPN-GUI\\\xE9t\xE9", "x", kRegSz, std::string("c\0", 2)), kErrorSuccess);
    const std::string text = FileText(prefix);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenVPN-GUI]\n\"Inst_Dir\"=\"b\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("INST_DIR"), std::string::npos);
    EXPECT_EQ(text.find("[HKEY_LOCAL_MACHINE\\software"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenVPN-GUI\\\xC3\x89T\xC3\x89]"), std::string::npos) << text;
    EXPECT_EQ(Get("Software\\openvpn-gui", "inst_dir").second, std::string("b\0", 2));
    std::vector<std::string> subKeys;
    ASSERT_EQ(RegEnumerate(HKLM, "SOFTWARE\\OPENVPN-GUI", nullptr, &subKeys), kErrorSuccess);
    // The subkey comes back in the code page, with the case it was created in.
    EXPECT_EQ(subKeys, std::vector<std::string>{"\xC9T\xC9"});
}

TEST(Registry, ReadsAnExportFromWindows) {
    vvc::test::TempPrefix prefix;
    // The export has CRLF line ends, a comment and the default value @. It also has a hex value
    // continued by a trailing backslash, a value removed by =- and a key removed by a [-...] line,
    // under two roots.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "; exported\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenVPN-GUI]\r\n"
        "\"config_dir\"=\"C:\\\\Program Files\\\\OpenVPN\\\\config\"\r\n"
        "@=\"default\"\r\n"
        "\"multi\"=hex(7):61,00,00,00,62,00,\\\r\n"
        "  00,00,00,00\r\n"
        "\"gone\"=dword:1\r\n"
        "\"gone\"=-\r\n"
        "\r\n"
        "[HKEY_USERS\\.DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"
        "\"Desktop\"=\"C:\\\\Users\\\\Default\\\\Desktop\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n";
    // As Windows writes it: UTF-16LE with a byte order mark.
    PutFile(prefix, "\xFF\xFE" + Utf8ToUtf16le(text));
    EXPECT_EQ(Get("SOFTWARE\\OpenVPN-GUI", "config_dir").second, std::string("C:\\Program Files\\OpenVPN\\config\0", 32));
    EXPECT_EQ(Get("SOFTWARE\\OpenVPN-GUI", "").second, std::string("default\0", 8));
    EXPECT_EQ(Get("SOFTWARE\\OpenVPN-GUI", "multi"), std::make_pair(kRegMultiSz, std::string("a\0b\0\0", 5)));
    // Both the value removed by =- and the key removed by [-...] read as not found.
    EXPECT_EQ(Get("SOFTWARE\\OpenVPN-GUI", "gone").first, 0x10000u + kErrorFileNotFound);
    EXPECT_EQ(Get("SOFTWARE\\Old", "x").first, 0x10000u + kErrorFileNotFound);
    RegKeyPtr k;
    EXPECT_EQ(RegOpenKey(RegRoot::Users, ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         kKeyRead, &k), kErrorSuccess);
    // Keys above a stored key exist too.
    EXPECT_EQ(RegOpenKey(RegRoot::Users, ".default\\software", kKeyRead, &k), kErrorSuccess);
    // A write turns it into UTF-8.
    ASSERT_EQ(Set("SOFTWARE\\OpenVPN-GUI", "new", kRegDword, std::string(4, '\0')), kErrorSuccess);
    // The write rewrites the whole file in UTF-8 with LF line ends, and earlier values still read
    // back unchanged.
    EXPECT_EQ(FileText(prefix).rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    EXPECT_EQ(Get("SOFTWARE\\OpenVPN-GUI", "config_dir").second, std::string("C:\\Program Files\\OpenVPN\\config\0", 32));
}

TEST(Registry, CharactersTheCodePageCannotHoldBecomeQuestionMarks) {
    vvc::test::TempPrefix prefix;
    PutFile(prefix, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"\xCE\xA9\xE2\x82\xAC\"\n");
    // The first character has no code-page byte and becomes ?, the second maps to byte 0x80, and
    // the terminating NUL is added.
    EXPECT_EQ(Get("K", "v").second, std::string("?\x80\0", 3));
}

// Each broken text must raise RegistryFileError naming the file's native path and the line of the
// fault. No read, create or delete may go ahead, and none may touch the file.
TEST(Registry, AnUnreadableFileNamesFileAndLineAndStaysAsItIs) {
    vvc::test::TempPrefix prefix;
    const std::string broken[] = {
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"ok\"\n\"w\"=nonsense\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"ok\"\n\"w\"=hex:0g\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\n[HKEY_NOWHERE\\K]\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\n\"w\"=\"open\n",
        "REGEDIT4\n",
    };
    const std::size_t line[] = {5, 5, 5, 5, 1};
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        SCOPED_TRACE(broken[i]);
        PutFile(prefix, broken[i]);
        try {
            RegKeyPtr k;
            RegOpenKey(HKLM, "K", kKeyRead, &k);
            FAIL();
        } catch (const vvc::RegistryFileError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find((prefix.root() / "registry.reg").string()), std::string::npos) << what;
            EXPECT_NE(what.find("line " + std::to_string(line[i]) + ":"), std::string::npos) << what;
        }
        EXPECT_THROW(RegCreateKey(HKLM, "Other"), vvc::RegistryFileError);
        EXPECT_THROW(RegDeleteTree(HKLM, "K"), vvc::RegistryFileError);
        // The broken bytes must survive the failed create and delete unchanged.
        EXPECT_EQ(FileText(prefix), broken[i]);
    }
}

TEST(Registry, OpenNeverCreatesAndWritesNeedTheKey) {
    vvc::test::TempPrefix prefix;
    RegKeyPtr k;
    // Opening a missing key, even for writing, gives not found and writes no file at all.
    EXPECT_EQ(RegOpenKey(HKLM, "SOFTWARE\\Missing", kKeyWrite, &k), kErrorFileNotFound);
    EXPECT_FALSE(fs::exists(prefix.root() / "registry.reg"));

    ASSERT_EQ(RegCreateKey(HKLM, "SOFTWARE\\A\\B"), kErrorSuccess);
    ASSERT_EQ(RegOpenKey(HKLM, "SOFTWARE\\A\\B", kKeyRead | kKeyWrite, &k), kErrorSuccess);
    ASSERT_EQ(RegDeleteTree(HKLM, "SOFTWARE\\A"), kErrorSuccess);
    const std::uint8_t one = 1;
    // The handle outlives its key; the set then reports not found instead of bringing the key
    // back.
    EXPECT_EQ(RegSetValue(*k, "v", kRegBinary, &one, 1), kErrorFileNotFound);  // deleted meanwhile
    RegKeyPtr again;
    EXPECT_EQ(RegOpenKey(HKLM, "SOFTWARE\\A\\B", kKeyRead, &again), kErrorFileNotFound);
    EXPECT_EQ(RegDeleteTree(HKLM, "SOFTWARE\\A"), kErrorFileNotFound);
    EXPECT_EQ(RegDeleteValue(HKLM, "SOFTWARE", "v"), kErrorFileNotFound);

    ASSERT_EQ(RegCreateKey(HKLM, "SOFTWARE\\A"), kErrorSuccess);
    ASSERT_EQ(RegOpenKey(HKLM, "SOFTWARE\\A", kKeyRead, &k), kErrorSuccess);
    // A handle opened only with kKeyRead is refused writes with kErrorAccessDenied.
    EXPECT_EQ(RegSetValue(*k, "v", kRegBinary, &one, 1), kErrorAccessDenied);  // opened for reading
    RegCloseKey(k);
    // RegCloseKey empties the RegKeyPtr, so it tests false.
    EXPECT_FALSE(k);
}

TEST(Registry, QueryWithTheCallersBuffer) {
    vvc::test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, "K"), kErrorSuccess);
    ASSERT_EQ(Set("K", "s", kRegSz, std::string("hello\0", 6)), kErrorSuccess);
    RegKeyPtr k;
    ASSERT_EQ(RegOpenKey(HKLM, "K", kKeyRead, &k), kErrorSuccess);
    // 3 is smaller than the six bytes of hello and its NUL, so kErrorMoreData comes back with the
    // real size and type.
    std::uint32_t type = 0, size = 3;
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(RegQueryValue(*k, "s", &type, buffer, &size), kErrorMoreData);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, kRegSz);
    size = 0;
    // With null type and buffer, only the size is reported, whatever size held before.
    EXPECT_EQ(RegQueryValue(*k, "s", nullptr, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(size, 6u);
    size = sizeof buffer;
    // The value name matches without regard to case.
    EXPECT_EQ(RegQueryValue(*k, "S", &type, buffer, &size), kErrorSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), std::string("hello\0", 6));
    EXPECT_EQ(RegQueryValue(*k, "missing", &type, buffer, &size), kErrorFileNotFound);
}

TEST(Registry, MaintenanceCalls) {
    vvc::test::TempPrefix prefix;
    ASSERT_EQ(RegCreateKey(HKLM, "S\\B"), kErrorSuccess);
    ASSERT_EQ(RegCreateKey(RegRoot::Users, "U"), kErrorSuccess);
    ASSERT_EQ(RegCreateKey(HKLM, "S\\A\\deep"), kErrorSuccess);
    ASSERT_EQ(RegCreateKey(HKLM, "S\\C"), kErrorSuccess);
    ASSERT_EQ(Set("S", "one", kRegDword, std::string(4, '\1')), kErrorSuccess);
    ASSERT_EQ(Set("S", "two", kRegDword, std::string(4, '\2')), kErrorSuccess);
    std::vector<RegValueEntry> values;
    std::vector<std::string> subKeys;
    // Values and subkeys come back in creation order, not sorted, so the subkeys are B, A, C.
    ASSERT_EQ(RegEnumerate(HKLM, "S", &values, &subKeys), kErrorSuccess);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].name, "two");
    EXPECT_EQ(subKeys, (std::vector<std::string>{"B", "A", "C"}));
    // New keys join their parent's group in the file.
    const std::string text = FileText(prefix);
    // S\C was created after HKEY_USERS\U, yet it is written with its parent's group, ahead of it.
    EXPECT_LT(text.find("[HKEY_LOCAL_MACHINE\\S\\C]"), text.find("[HKEY_USERS\\U]")) << text;

    // Deletes match without regard to case. A second delete gives not found, and a deleted tree
    // leaves its parent's subkey list.
    EXPECT_EQ(RegDeleteValue(HKLM, "s", "ONE"), kErrorSuccess);
    EXPECT_EQ(RegDeleteValue(HKLM, "S", "one"), kErrorFileNotFound);
    EXPECT_EQ(RegDeleteTree(HKLM, "s\\a"), kErrorSuccess);
    ASSERT_EQ(RegEnumerate(HKLM, "S", &values, &subKeys), kErrorSuccess);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(subKeys, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(RegEnumerate(HKLM, "S\\A", &values, &subKeys), kErrorFileNotFound);

    RegRoot root;
    // Both the short form and the full root name are accepted, in any case.
    for (const char* name : {"HKLM", "hkey_local_machine"}) {
        ASSERT_TRUE(ParseRegRoot(name, &root));
        EXPECT_EQ(root, HKLM);
    }
    ASSERT_TRUE(ParseRegRoot("HKU", &root));
    EXPECT_EQ(RegRootName(root), "HKEY_USERS");
    ASSERT_TRUE(ParseRegRoot("HKCR", &root));
    EXPECT_EQ(root, RegRoot::ClassesRoot);
    // An unknown root name returns false.
    EXPECT_FALSE(ParseRegRoot("HKXX", &root));
}
