/*
 * Exercises the program-path file layer against a temporary prefix, where a drive path such as
 * C:\cfg lives below the prefix root in drive_c, as the native symlink paths show. Each test makes
 * its own TempPrefix and lays out files through it or through the functions under test. It then
 * checks the results both through the layer and directly on the native tree with std::filesystem
 * and stat. Failures must arrive as vvc::FileError carrying the program path as given and a reason
 * text. Across listing, writing, renaming, copying, deleting and folder calls, names are found
 * without regard to case.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using namespace vvc::platform;

namespace {

// Masks st_mode with 0777 so only the permission bits remain; for example a regular file with mode
// 0100600 gives 0600, which compares directly with the octal literals below.
mode_t Mode(const fs::path& p) {
    struct stat st;
    // Checked with EXPECT, so a missing file marks the test failed without stopping it.
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Counts every entry of the native folder, whether file, link or subfolder, without descending
// into subfolders.
std::size_t Entries(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// The FileError raised by `f`, naming `file`, with `reasonPart` in its text.
template <class F>
void ExpectFileError(F f, const std::string& file, const std::string& reasonPart) {
    try {
        f();
        // Reached only when f threw nothing at all; any exception other than FileError propagates
        // and fails the test.
        ADD_FAILURE() << "no error for " << file;
    } catch (const vvc::FileError& e) {
        // file() must hold the path exactly as passed, in its original case and separators.
        EXPECT_EQ(e.file(), file);
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(reasonPart), std::string::npos) << e.what();
    }
}

}  // namespace

// Only normal files match. Dot-prefixed names, folders, a link to a folder and a name outside the
// code page never appear, while a link to a file does. Results are sorted without regard to case,
// so A.ovpn comes before ab.ovpn and b.ovpn.
TEST(Files, ListsNormalFilesSortedWithoutCase) {
    vvc::test::TempPrefix prefix;
    // Six files, among them a dot-prefixed one and one whose name has bytes above 0x7F in the code
    // page.
    for (const char* f : {"C:\\cfg\\b.ovpn", "C:\\cfg\\A.ovpn", "C:\\cfg\\.hidden.ovpn", "C:\\cfg\\c.txt",
                          "C:\\cfg\\ab.ovpn", "C:\\cfg\\\xC9t\xE9.ovpn"})
        prefix.put(f, "x");
    prefix.mkdir("C:\\cfg\\folder.ovpn");
    // link.ovpn points to a file and must be listed; dirlink.ovpn points to a folder and must not
    // be.
    fs::create_symlink(prefix.root() / "drive_c/cfg/c.txt", prefix.root() / "drive_c/cfg/link.ovpn");
    fs::create_symlink(prefix.root() / "drive_c/cfg/folder.ovpn", prefix.root() / "drive_c/cfg/dirlink.ovpn");
    // A name the code page cannot hold cannot be named by the program: left out.
    std::ofstream(prefix.root() / "drive_c/cfg/\xCE\xA9.ovpn") << "x";

    // ? matches exactly one character, so only the one-letter stems A and b qualify. *.* also
    // takes c.txt. A pattern ending in the separator, or one naming a missing folder, yields an
    // empty list rather than an error.
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"C:\\cfg\\*.ovpn", {"A.ovpn", "ab.ovpn", "b.ovpn", "link.ovpn", "\xC9t\xE9.ovpn"}},
        {"c:\\CFG\\?.OVPN", {"A.ovpn", "b.ovpn"}},
        {"C:\\cfg\\\xE9T\xC9.ovpn", {"\xC9t\xE9.ovpn"}},  // case folding beyond ASCII
        {"C:\\cfg\\a*", {"A.ovpn", "ab.ovpn"}},
        {"C:\\cfg\\*.*", {"A.ovpn", "ab.ovpn", "b.ovpn", "c.txt", "link.ovpn", "\xC9t\xE9.ovpn"}},
        {"C:\\cfg\\c.txt", {"c.txt"}},
        {"C:\\cfg\\.hidden.ovpn", {}},
        {"C:\\cfg\\folder.ovpn", {}},
        {"C:\\cfg\\", {}},
        {"C:\\missing\\*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ListNormalFiles(c.pattern), c.names);
        // The existence check must be true exactly when the listing is non-empty.
        EXPECT_EQ(FirstNormalFileExists(c.pattern), !c.names.empty());
    }
}

// Each write replaces the whole content, embedded NULs included, and leaves one entry in the
// folder. A private write gives mode 0600, and a later plain rewrite keeps that mode.
TEST(Files, WritesAtomically) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\d");
    const fs::path dir = prefix.native("C:\\d");
    WriteFileAtomic("C:\\d\\f.txt", "one");
    EXPECT_EQ(ReadFileBytes("C:\\D\\F.TXT"), "one");
    WriteFileAtomic("C:\\d\\F.txt", std::string("two\0three", 9));  // replaces the existing file, whatever the case
    EXPECT_EQ(prefix.get("C:\\d\\f.txt"), std::string("two\0three", 9));
    EXPECT_EQ(Entries(dir), 1u);  // no temporary file left behind

    // The third argument asks for a private file; the bits are read natively with Mode.
    WriteFileAtomic("C:\\d\\key.pem", "secret", true);
    EXPECT_EQ(Mode(dir / "key.pem"), 0600u);
    WriteFileAtomic("C:\\d\\key.pem", "secret2");  // rewriting keeps it private
    EXPECT_EQ(Mode(dir / "key.pem"), 0600u);

    // With owner write removed from f.txt, the write must fail with Permission denied even though
    // the folder stays writable.
    fs::permissions(dir / "f.txt", fs::perms::owner_read | fs::perms::group_read);
    ExpectFileError([] { WriteFileAtomic("C:\\d\\f.txt", "x"); }, "C:\\d\\f.txt", "Permission denied");
    // A missing parent folder fails with No such file instead of creating it.
    ExpectFileError([] { WriteFileAtomic("C:\\nodir\\f.txt", "x"); }, "C:\\nodir\\f.txt", "No such file");
    ExpectFileError([] { ReadFileBytes("C:\\d\\none"); }, "C:\\d\\none", "No such file");

    // The second call finds log.txt without regard to case and appends to it rather than creating
    // LOG.txt, so the content is ab.
    AppendFileBytes("C:\\d\\log.txt", "a");
    AppendFileBytes("C:\\d\\LOG.txt", "b");
    EXPECT_EQ(prefix.get("C:\\d\\log.txt"), "ab");
    // A private append creates the file with mode 0600.
    AppendFileBytes("C:\\d\\private.log", "a", true);
    EXPECT_EQ(Mode(dir / "private.log"), 0600u);
}

TEST(Files, ScratchFileIsWrittenFreshFromItsPieces) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\d");
    const fs::path dir = prefix.native("C:\\d");
    // More pieces than one system call takes, empty ones among them.
    std::string all;
    std::vector<std::string> owned;
    // 3000 pieces: those with i % 7 == 0 (i = 0, 7, 14 …) are empty, and the rest are the number
    // followed by a comma, e.g. "1,". all concatenates them for the comparison.
    for (int i = 0; i < 3000; ++i) owned.push_back(i % 7 ? std::to_string(i) + "," : "");
    std::vector<std::string_view> pieces(owned.begin(), owned.end());
    for (const auto& o : owned) all += o;
    // true asks for a private file, checked as 0600 below.
    WriteScratchFile("C:\\d\\s.tmp", pieces, true);
    EXPECT_EQ(prefix.get("C:\\d\\s.tmp"), all);
    EXPECT_EQ(Mode(dir / "s.tmp"), 0600u);

    // An old file of the name is replaced, and a link there is not followed.
    prefix.put("C:\\outside.txt", "keep");
    // The old file is removed and a symlink to C:\outside.txt is put in its place. The write must
    // replace the link itself, leaving the target's keep untouched.
    fs::remove(dir / "s.tmp");
    fs::create_symlink(prefix.native("C:\\outside.txt"), dir / "s.tmp");
    const std::vector<std::string_view> two = {"a", "b"};
    WriteScratchFile("C:\\d\\s.tmp", two);
    EXPECT_FALSE(fs::is_symlink(dir / "s.tmp"));
    EXPECT_EQ(prefix.get("C:\\d\\s.tmp"), "ab");
    EXPECT_EQ(prefix.get("C:\\outside.txt"), "keep");

    // With the file read-only, the write fails with Permission denied and the earlier content ab
    // must remain.
    fs::permissions(dir / "s.tmp", fs::perms::owner_read);
    ExpectFileError([&] { WriteScratchFile("C:\\d\\s.tmp", two); }, "C:\\d\\s.tmp", "Permission denied");
    EXPECT_EQ(prefix.get("C:\\d\\s.tmp"), "ab");
}

TEST(Files, RenameCopyDelete) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\d\\a.txt", "A");
    prefix.put("C:\\d\\b.txt", "B");

    // Renaming onto an existing name fails even when it differs from b.txt only in case. The error
    // names the target as written, B.TXT.
    ExpectFileError([] { RenameFile("C:\\d\\a.txt", "C:\\d\\B.TXT"); }, "C:\\d\\B.TXT", "exist");
    EXPECT_EQ(prefix.get("C:\\d\\b.txt"), "B");
    RenameFile("C:\\d\\a.txt", "C:\\d\\c.txt");
    EXPECT_FALSE(prefix.exists("C:\\d\\a.txt"));
    EXPECT_EQ(prefix.get("C:\\d\\c.txt"), "A");
    RenameFile("C:\\d\\c.txt", "C:\\d\\C.txt");  // a change of case only
    // Checked natively, since the layer would find either spelling: the stored name now has the
    // new case and the old one is gone.
    EXPECT_TRUE(fs::exists(prefix.root() / "drive_c/d/C.txt"));
    EXPECT_FALSE(fs::exists(prefix.root() / "drive_c/d/c.txt"));
    ExpectFileError([] { RenameFile("C:\\d\\none", "C:\\d\\x"); }, "C:\\d\\none", "No such file");

    // Copy overwrites an existing target, so b.txt now holds A.
    CopyFile("C:\\d\\C.txt", "C:\\d\\b.txt");
    EXPECT_EQ(prefix.get("C:\\d\\b.txt"), "A");
    CopyFile("C:\\d\\b.txt", "C:\\d\\key.pem", true);
    EXPECT_EQ(Mode(prefix.native("C:\\d\\key.pem")), 0600u);
    CopyFile("C:\\d\\b.txt", "C:\\d\\\\B.TXT");  // onto itself: the content stays
    EXPECT_EQ(prefix.get("C:\\d\\b.txt"), "A");
    // SameFile ignores case, slash direction and doubled separators. A missing file is not the
    // same as itself.
    EXPECT_TRUE(SameFile("C:\\d\\b.txt", "c:/D//B.txt"));
    EXPECT_FALSE(SameFile("C:\\d\\b.txt", "C:\\d\\C.txt"));
    EXPECT_FALSE(SameFile("C:\\d\\none", "C:\\d\\none"));

    fs::permissions(prefix.native("C:\\d\\b.txt"), fs::perms::owner_read);
    // The read-only file is neither deleted nor changed, as the next check shows.
    ExpectFileError([] { DeleteFile("C:\\d\\b.txt"); }, "C:\\d\\b.txt", "Permission denied");
    EXPECT_TRUE(prefix.exists("C:\\d\\b.txt"));
    DeleteFile("C:\\d\\C.TXT");
    EXPECT_FALSE(prefix.exists("C:\\d\\C.txt"));
    ExpectFileError([] { DeleteFile("C:\\d\\none"); }, "C:\\d\\none", "No such file");
    // Deleting a folder fails with a reason that mentions directory.
    ExpectFileError([] { DeleteFile("C:\\d"); }, "C:\\d", "directory");
}

TEST(Files, ReplaceTakesThePlaceOfAnExistingFile) {
    vvc::test::TempPrefix prefix;
    const fs::path dir = prefix.native("C:\\d");
    prefix.put("C:\\d\\new.tmp", "new");
    prefix.put("C:\\d\\Conf.txt", "old");
    ReplaceFile("C:\\d\\new.tmp", "C:\\d\\conf.txt");  // found without regard to case, as everywhere
    EXPECT_EQ(prefix.get("C:\\d\\Conf.txt"), "new");
    // A single entry proves new.tmp was consumed by the replace rather than copied.
    EXPECT_EQ(Entries(dir), 1u);
    prefix.put("C:\\d\\new.tmp", "newer");
    ReplaceFile("C:\\d\\new.tmp", "C:\\d\\fresh.txt");  // no file to replace
    EXPECT_EQ(prefix.get("C:\\d\\fresh.txt"), "newer");

    // A read-only file stays as it is, and so does the new one.
    prefix.put("C:\\d\\new.tmp", "x");
    fs::permissions(dir / "Conf.txt", fs::perms::owner_read | fs::perms::group_read);
    // The error names the target as written, conf.txt, not the stored Conf.txt.
    ExpectFileError([] { ReplaceFile("C:\\d\\new.tmp", "C:\\d\\conf.txt"); }, "C:\\d\\conf.txt", "Permission denied");
    EXPECT_EQ(prefix.get("C:\\d\\Conf.txt"), "new");
    EXPECT_EQ(prefix.get("C:\\d\\new.tmp"), "x");

    prefix.mkdir("C:\\d\\folder");
    // A folder target is refused with a reason mentioning directory. A missing source fails naming
    // the source, and fresh.txt keeps newer.
    ExpectFileError([] { ReplaceFile("C:\\d\\new.tmp", "C:\\d\\folder"); }, "C:\\d\\folder", "directory");
    ExpectFileError([] { ReplaceFile("C:\\d\\none", "C:\\d\\fresh.txt"); }, "C:\\d\\none", "No such file");
    EXPECT_EQ(prefix.get("C:\\d\\fresh.txt"), "newer");
}

// CreateDirectory refuses an existing folder and a missing parent. DirectoryExists ignores case,
// accepts a trailing separator and is false for a file.
TEST(Files, Folders) {
    vvc::test::TempPrefix prefix;
    CreateDirectory("C:\\new");
    EXPECT_TRUE(DirectoryExists("c:\\NEW"));
    EXPECT_TRUE(DirectoryExists("C:\\new\\"));
    ExpectFileError([] { CreateDirectory("C:\\new"); }, "C:\\new", "exists");
    ExpectFileError([] { CreateDirectory("C:\\a\\b"); }, "C:\\a\\b", "No such file");
    prefix.put("C:\\file", "x");
    EXPECT_FALSE(DirectoryExists("C:\\file"));
}
