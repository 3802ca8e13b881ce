/*
 * These tests check the file helpers against Windows-style paths that a test prefix maps onto
 * native files, which the tests inspect through prefix.native. Existence checks match paths
 * without regard to letter case and accept doubled separators. Wild cards count only for
 * FileExists, and directories never count. Rename, CopyIfExists and RemoveFile do nothing when the
 * source is missing, and throw FileError when they cannot do their work. The browser launchers
 * report whether a program was started, and one of them waits for the program to finish.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/file_helpers.h"
#include "platform/errors.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;

namespace {

// The inode number shows whether a file was replaced or kept in place.
ino_t Inode(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_ino;
}

}  // namespace

TEST(FileHelpers, FileExists) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\cfg\\tunnel.ovpn", "x");
    prefix.put("C:\\cfg\\.hidden", "x");
    prefix.put("C:\\cfg\\readonly.txt", "x");
    // A read-only file still counts for both checks.
    fs::permissions(prefix.native("C:\\cfg\\readonly.txt"), fs::perms::owner_read);
    prefix.mkdir("C:\\cfg\\folder");
    struct Case {
        const char* name;
        bool exists;  // FileExists: normal files, wild cards match
        bool single;  // SingleFileExists: one file of any attributes, no wild cards
    } cases[] = {
        {"C:\\cfg\\tunnel.ovpn", true, true},
        {"c:\\CFG\\Tunnel.OVPN", true, true},
        {"C:\\cfg\\\\tunnel.ovpn", true, true},
        {"C:\\cfg\\readonly.txt", true, true},
        {"C:\\cfg\\*.ovpn", true, false},
        {"C:\\cfg\\tunnel.????", true, false},
        {"C:\\cfg\\tunnel.???", false, false},
        {"C:\\cfg\\*.pem", false, false},
        {"C:\\cfg\\.hidden", false, true},
        {"C:\\cfg\\folder", false, false},
        {"C:\\cfg\\folder\\", false, false},
        {"C:\\cfg\\", false, false},
        {"C:\\cfg\\missing", false, false},
        {"C:\\nowhere\\x", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vvc::FileExists(c.name), c.exists);
        EXPECT_EQ(vvc::SingleFileExists(c.name), c.single);
    }
}

TEST(FileHelpers, Rename) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\d\\a.txt", "A");
    // Renaming a file to its own name, or renaming a missing file, does nothing and throws
    // nothing.
    vvc::Rename("C:\\d\\a.txt", "C:\\d\\a.txt");    // the same name: nothing
    vvc::Rename("C:\\d\\none.txt", "C:\\d\\x.txt");  // missing: nothing
    EXPECT_FALSE(prefix.exists("C:\\d\\x.txt"));
    vvc::Rename("C:\\d\\a.txt", "C:\\d\\b.txt");
    EXPECT_EQ(prefix.get("C:\\d\\b.txt"), "A");
    EXPECT_FALSE(prefix.exists("C:\\d\\a.txt"));
    prefix.put("C:\\d\\c.txt", "C");
    // An existing target is not overwritten: FileError is thrown and both files keep their
    // contents.
    EXPECT_THROW(vvc::Rename("C:\\d\\b.txt", "C:\\d\\c.txt"), vvc::FileError);
    EXPECT_EQ(prefix.get("C:\\d\\b.txt"), "A");
    EXPECT_EQ(prefix.get("C:\\d\\c.txt"), "C");
}

TEST(FileHelpers, CopyIfExists) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\cfg\\t_CA.pem", "certificate");
    const fs::path native = prefix.native("C:\\cfg\\t_CA.pem");
    const ino_t before = Inode(native);
    // Onto itself, however spelt: nothing is copied, nothing truncated.
    for (const char* same : {"C:\\cfg\\t_CA.pem", "C:\\CFG\\T_ca.PEM", "C:\\cfg\\\\t_CA.pem", "c:/cfg/t_CA.pem"}) {
        SCOPED_TRACE(same);
        vvc::CopyIfExists("C:\\cfg\\t_CA.pem", same);
        EXPECT_EQ(prefix.get("C:\\cfg\\t_CA.pem"), "certificate");
        EXPECT_EQ(Inode(native), before);
    }
    vvc::CopyIfExists("C:\\cfg\\none.pem", "C:\\cfg\\copy.pem");
    EXPECT_FALSE(prefix.exists("C:\\cfg\\copy.pem"));
    prefix.put("C:\\cfg\\copy.pem", "old and longer");
    // The target is longer than the source, so matching contents show it was fully replaced with
    // no old tail left. The mode is then expected to be 0600.
    vvc::CopyIfExists("C:\\cfg\\t_CA.pem", "C:\\cfg\\copy.pem", true);
    EXPECT_EQ(prefix.get("C:\\cfg\\copy.pem"), "certificate");
    struct stat st;
    ASSERT_EQ(::stat(prefix.native("C:\\cfg\\copy.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileHelpers, RemoveFile) {
    vvc::test::TempPrefix prefix;
    vvc::RemoveFile("C:\\none.txt");  // missing: nothing
    prefix.put("C:\\x.txt", "x");
    // The file is removed even though the name is given in upper case.
    vvc::RemoveFile("C:\\X.TXT");
    EXPECT_FALSE(prefix.exists("C:\\x.txt"));
    prefix.put("C:\\ro.txt", "x");
    fs::permissions(prefix.native("C:\\ro.txt"), fs::perms::owner_read);
    // A read-only file makes RemoveFile throw FileError, and the file stays.
    EXPECT_THROW(vvc::RemoveFile("C:\\ro.txt"), vvc::FileError);
    EXPECT_TRUE(prefix.exists("C:\\ro.txt"));
}

TEST(FileHelpers, RunBrowser) {
    vvc::test::TempPrefix prefix;
    // All three launchers return false while the file is missing.
    EXPECT_FALSE(vvc::RunBrowser("C:\\help\\Frame.html"));
    EXPECT_FALSE(vvc::RunBrowser1("C:\\bin\\addtap.bat"));
    EXPECT_FALSE(vvc::RunBrowser1AndWait("C:\\bin\\addtap.bat", std::chrono::seconds(1)));
    // The script creates its marker only when its first argument is "0", so the marker shows it
    // was run with that argument and finished within the wait.
    prefix.put("C:\\bin\\addtap.bat", "#!/bin/sh\n[ \"$1\" = 0 ] && touch \"$VARNOOK_PREFIX/drive_c/ran\"\n");
    fs::permissions(prefix.native("C:\\bin\\addtap.bat"), fs::perms::owner_all);
    EXPECT_TRUE(vvc::RunBrowser1AndWait("C:\\bin\\addtap.bat", std::chrono::seconds(60)));
    EXPECT_TRUE(prefix.exists("C:\\ran"));
}
