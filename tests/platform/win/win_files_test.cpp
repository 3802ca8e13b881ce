// File services and FileExists against the system's file listing: what counts as
// a normal file is the system's attributes, not the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_helpers.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/native_files.h"
#include "platform/paths.h"
#include "win_test_dir.h"

namespace vvc {
namespace {

using test::WinTestDir;

// FILE_ATTRIBUTE_* values, so this file needs no system header.
constexpr std::uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4;

// Only files without the hidden or system attribute count; read-only files do, folders never do,
// and a wild-card name counts if any matching entry is a normal file.
TEST(WinFiles, FileExistsCountsNormalFilesOnly) {
    WinTestDir dir;
    dir.put("plain.ovpn", "x");
    dir.put("readonly.ovpn", "x", kReadOnly);
    dir.put("hidden.ovpn", "x", kHidden);
    dir.put("system.ovpn", "x", kSystem);
    dir.put("only-hidden.key", "x", kHidden);
    dir.mkdir("folder");
    dir.mkdir("folder.ovpn");

    struct Case {
        std::string name;
        bool exists;
    } cases[] = {
        {dir / "plain.ovpn", true},
        {dir / "PLAIN.OVPN", true},
        {dir / "readonly.ovpn", true},
        {dir / "hidden.ovpn", false},
        {dir / "system.ovpn", false},
        {dir / "folder", false},
        {dir / "folder\\", false},
        {dir.path() + "\\", false},
        {"", false},
        {dir / "missing.ovpn", false},
        {dir / "missing\\plain.ovpn", false},
        {dir / "*.ovpn", true},
        {dir / "pl?in.*", true},
        {dir / "*.key", false},   // matches only a hidden file
        {dir / "fold*", false},   // matches only folders
    };
    // The name is printed in quotes so that the empty-name case is visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << "\"" << c.name << "\"";
}

TEST(WinFiles, ListingSkipsHiddenSystemAndFoldersSortedWithoutCase) {
    WinTestDir dir;
    for (const char* name : {"b.ovpn", "A.ovpn", "c.ovpn", "a2.ovpn"}) dir.put(name, "x");
    dir.put("h.ovpn", "x", kHidden);
    dir.put("s.ovpn", "x", kSystem);
    dir.put("r.ovpn", "x", kReadOnly);
    dir.put("other.txt", "x");
    dir.mkdir("d.ovpn");
    // Bare names come back sorted without regard to case: A.ovpn sorts before a2.ovpn. r.ovpn is
    // read-only and is kept; h, s and the folder d.ovpn are dropped.
    EXPECT_EQ(platform::ListNormalFiles(dir / "*.ovpn"),
              (std::vector<std::string>{"A.ovpn", "a2.ovpn", "b.ovpn", "c.ovpn", "r.ovpn"}));
    // The 6 entries are A, a2, b, c, r and other.txt. The hidden file, the system file and the
    // folder are left out.
    EXPECT_EQ(platform::ListNormalFiles(dir / "*").size(), 6u);
    // Listing inside a missing folder gives an empty list instead of an error.
    EXPECT_TRUE(platform::ListNormalFiles(dir / "missing\\*").empty());
    // a? matches a2.ovpn, so the first normal match is found.
    EXPECT_TRUE(platform::FirstNormalFileExists(dir / "a?.ovpn"));
    // h* matches only the hidden h.ovpn, so no normal file exists.
    EXPECT_FALSE(platform::FirstNormalFileExists(dir / "h*"));
}

// Names beyond the code page round-trip whole: the program's text is UTF-8 and the
// calls are the wide ones. A '?' is never a stand-in for a character (a wild card).
TEST(WinFiles, NamesBeyondTheCodePageRoundTrip) {
    WinTestDir dir;
    const std::string names[] = {
        "caf\u00e9.ovpn",        // in the Western code page
        "\u0410\u043D\u044F.ovpn",  // Cyrillic
        "\u8868\u30BD.ovpn",      // Japanese: in code page 932 each has 0x5C ('\\') as its second byte
    };
    for (const std::string& name : names) {
        platform::WriteFileAtomic(dir / name, "data " + name);
        EXPECT_EQ(platform::ReadFileBytes(dir / name), "data " + name);
        EXPECT_TRUE(FileExists(dir / name)) << name;
        // A name without wild cards lists as exactly that one name, as stored.
        EXPECT_EQ(platform::ListNormalFiles(dir / name), std::vector<std::string>{name});
    }
    // All three names appear together in this order in the listing.
    EXPECT_EQ(platform::ListNormalFiles(dir / "*.ovpn"), (std::vector<std::string>{names[0], names[1], names[2]}));
    // The helper creates this file by its wide name directly, so FileExists and the listing are
    // checked on a name that none of the calls under test produced.
    dir.putWide(L"\u0100.ovpn", "x");
    EXPECT_TRUE(FileExists(dir / "\u0100.ovpn"));
    // ? matches the one character U+0100 even though it takes two bytes in UTF-8, so wild cards
    // count characters, not bytes.
    EXPECT_EQ(platform::ListNormalFiles(dir / "?.ovpn"), std::vector<std::string>{"\u0100.ovpn"});
    platform::CreateDirectory(dir / "\u8868");
    // Writes into a folder named with the Japanese character; the content must land inside that
    // folder.
    platform::WriteFileAtomic(dir / "\u8868\\x.pem", "in the folder");
    EXPECT_EQ(dir.get("\u8868\\x.pem"), "in the folder");
}

TEST(WinFiles, WritesReplaceWholeAndLeaveNothingBehind) {
    WinTestDir dir;
    const std::string file = dir / "tunnel.ovpn";
    // Nine bytes with CR LF and an embedded NUL, with the length given explicitly; the file must
    // hold the same bytes, with no line-end change.
    platform::WriteFileAtomic(file, std::string("one\r\n\0two", 9));
    EXPECT_EQ(dir.get("tunnel.ovpn"), std::string("one\r\n\0two", 9));
    // A shorter write replaces the file whole, so no tail of the earlier content remains.
    platform::WriteFileAtomic(file, "x");
    EXPECT_EQ(platform::ReadFileBytes(file), "x");
    platform::AppendFileBytes(file, "yz");
    // Appending to a file that does not exist creates it.
    platform::AppendFileBytes(dir / "new.log", "1");
    EXPECT_EQ(dir.get("tunnel.ovpn"), "xyz");
    EXPECT_EQ(dir.get("new.log"), "1");
    auto entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    // Only the two named files are present, so the atomic writes left no temporary file behind.
    EXPECT_EQ(entries, (std::vector<std::string>{"new.log", "tunnel.ovpn"}));

    // A read-only file is not replaced; a folder is not written.
    dir.put("locked.ovpn", "old", kReadOnly);
    // A read-only target makes the write throw, and the old content stays.
    EXPECT_THROW(platform::WriteFileAtomic(dir / "locked.ovpn", "new"), FileError);
    EXPECT_EQ(dir.get("locked.ovpn"), "old");
    dir.mkdir("folder");
    // A folder cannot be the target of a file write.
    EXPECT_THROW(platform::WriteFileAtomic(dir / "folder", "new"), FileError);
    // The four entries are new.log, tunnel.ovpn, locked.ovpn and folder; neither failed write
    // added anything.
    EXPECT_EQ(dir.entries().size(), 4u);  // no temporary file left

    try {
        platform::ReadFileBytes(dir / "missing.txt");
        FAIL() << "no error raised";
    } catch (const FileError& e) {
        // The error carries the file as it was passed in, and its message mentions the name.
        EXPECT_EQ(e.file(), dir / "missing.txt");
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
}

TEST(WinFiles, RenameCopyDelete) {
    WinTestDir dir;
    dir.put("a.ovpn", "A");
    dir.put("b.ovpn", "B");
    // The rename throws instead of overwriting b.ovpn, which keeps "B".
    EXPECT_THROW(platform::RenameFile(dir / "a.ovpn", dir / "b.ovpn"), FileError);  // never replaces
    EXPECT_EQ(dir.get("b.ovpn"), "B");
    platform::RenameFile(dir / "a.ovpn", dir / "c.ovpn");
    EXPECT_FALSE(dir.exists("a.ovpn"));
    // A rename that changes only case must take effect; the listing shows the new spelling.
    platform::RenameFile(dir / "c.ovpn", dir / "C.ovpn");  // a change of case only
    EXPECT_EQ(platform::ListNormalFiles(dir / "c.*"), std::vector<std::string>{"C.ovpn"});

    // CopyFile overwrites the existing b.ovpn with the content "A".
    platform::CopyFile(dir / "C.ovpn", dir / "b.ovpn");
    EXPECT_EQ(dir.get("b.ovpn"), "A");
    // A different case and a forward slash still name the same file.
    EXPECT_TRUE(platform::SameFile(dir / "b.ovpn", dir.path() + "/B.OVPN"));
    EXPECT_FALSE(platform::SameFile(dir / "b.ovpn", dir / "C.ovpn"));
    // A missing second file yields false, not an error.
    EXPECT_FALSE(platform::SameFile(dir / "b.ovpn", dir / "missing"));

    dir.put("ro.ovpn", "x", kReadOnly);
    // A read-only file is not deleted, and the call throws.
    EXPECT_THROW(platform::DeleteFile(dir / "ro.ovpn"), FileError);
    EXPECT_TRUE(dir.exists("ro.ovpn"));
    platform::DeleteFile(dir / "b.ovpn");
    EXPECT_FALSE(dir.exists("b.ovpn"));
    // Deleting a file that is already gone throws.
    EXPECT_THROW(platform::DeleteFile(dir / "b.ovpn"), FileError);

    EXPECT_FALSE(platform::DirectoryExists(dir / "sub"));
    platform::CreateDirectory(dir / "sub");
    EXPECT_TRUE(platform::DirectoryExists(dir / "sub"));
    // A file is not a directory.
    EXPECT_FALSE(platform::DirectoryExists(dir / "C.ovpn"));
    EXPECT_THROW(platform::CreateDirectory(dir / "sub"), FileError);
    // Only the last level is created; a missing parent makes the call throw.
    EXPECT_THROW(platform::CreateDirectory(dir / "x\\y"), FileError);  // one level only
}

// Hidden and system are the system's attributes. (No dot-name case: Wine marks those
// hidden itself.)
TEST(WinFiles, HiddenOrSystemByAttributes) {
    WinTestDir dir;
    dir.put("plain.pem", "x");
    dir.put("readonly.pem", "x", kReadOnly);
    dir.put("hidden.pem", "x", kHidden);
    dir.put("system.pem", "x", kSystem);
    struct Case {
        const char* name;
        bool hiddenOrSystem;
    } cases[] = {{"plain.pem", false}, {"readonly.pem", false}, {"hidden.pem", true},
                 {"system.pem", true}, {"missing.pem", false}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsHiddenOrSystem(platform::NativePath(dir / c.name)), c.hiddenOrSystem) << c.name;
}

TEST(WinFiles, ReplaceTakesThePlaceOfAnExistingFile) {
    WinTestDir dir;
    dir.put("new.tmp", "new");
    dir.put("conf.txt", "old");
    // The target is named CONF.TXT for conf.txt; afterwards only one entry remains, so new.tmp was
    // consumed.
    platform::ReplaceFile(dir / "new.tmp", dir / "CONF.TXT");
    EXPECT_EQ(dir.get("conf.txt"), "new");
    EXPECT_EQ(dir.entries().size(), 1u);
    dir.put("new.tmp", "newer");
    // The target does not exist yet; the new file simply takes that name.
    platform::ReplaceFile(dir / "new.tmp", dir / "fresh.txt");
    EXPECT_EQ(dir.get("fresh.txt"), "newer");

    // A read-only file stays as it is, and so does the new one.
    dir.put("new.tmp", "x");
    dir.put("ro.txt", "kept", kReadOnly);
    // The read-only target refuses, and both files keep their content.
    EXPECT_THROW(platform::ReplaceFile(dir / "new.tmp", dir / "ro.txt"), FileError);
    EXPECT_EQ(dir.get("ro.txt"), "kept");
    EXPECT_EQ(dir.get("new.tmp"), "x");
    try {
        // A missing source throws, naming the source; fresh.txt is left as it was.
        platform::ReplaceFile(dir / "none", dir / "fresh.txt");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), dir / "none");
    }
    EXPECT_EQ(dir.get("fresh.txt"), "newer");
}

TEST(WinFiles, ScratchFileIsWrittenFreshFromItsPieces) {
    WinTestDir dir;
    dir.put("ipsec.dll", "stale and longer");
    const std::vector<std::string_view> pieces = {"conn a\r\n", "", " pfs=No\r\n"};
    // The pieces are joined in order, and the empty one adds nothing. The old, longer content is
    // replaced whole, so none of its tail remains.
    platform::WriteScratchFile(dir / "ipsec.dll", pieces);
    EXPECT_EQ(dir.get("ipsec.dll"), "conn a\r\n pfs=No\r\n");
    dir.put("ro.dll", "kept", kReadOnly);
    // A read-only file is not rewritten.
    EXPECT_THROW(platform::WriteScratchFile(dir / "ro.dll", pieces), FileError);
    EXPECT_EQ(dir.get("ro.dll"), "kept");
}

// Each changing call has its test fault point: the armed one fails, naming the file,
// and changes nothing.
TEST(WinFiles, EveryChangingCallHasItsFaultPoint) {
    namespace fault = platform::fault;
    WinTestDir dir;
    dir.put("a.txt", "A");
    const std::vector<std::string_view> piece = {"x"};
    // Each entry runs one changing call against a.txt, which the checks after each call require to
    // be unchanged.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"write", [&] { platform::WriteFileAtomic(dir / "a.txt", "new"); }},
        {"scratch", [&] { platform::WriteScratchFile(dir / "a.txt", piece); }},
        {"append", [&] { platform::AppendFileBytes(dir / "a.txt", "new"); }},
        {"folder", [&] { platform::CreateDirectory(dir / "sub"); }},
        {"rename", [&] { platform::RenameFile(dir / "a.txt", dir / "b.txt"); }},
        {"replace", [&] { platform::ReplaceFile(dir / "a.txt", dir / "b.txt"); }},
        {"copy", [&] { platform::CopyFile(dir / "a.txt", dir / "b.txt"); }},
        {"delete", [&] { platform::DeleteFile(dir / "a.txt"); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        // FailNth(1) arms the first fault point reached; Fired then shows the call failed at that
        // point and not for some other reason.
        fault::FailNth(1);
        EXPECT_THROW(call(), FileError);
        EXPECT_TRUE(fault::Fired());
        // Disarmed before the checks, so the helper's reads and the next call are not affected.
        fault::Disarm();
        // Only a.txt remains, still holding "A": no b.txt, no sub folder and no temporary file.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(dir.get("a.txt"), "A");
    }
}

}  // namespace
}  // namespace vvc
