// What the zip library writes, through ZipBuilder, checked with unzip and 7z.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "archive/zip_builder.h"
#include "archive_util.h"
#include "platform/codepage.h"
#include "support/temp_prefix.h"

using namespace vvc::archive;
using vvc::test::RunCommand;
using vvc::test::UnzipContent;
using vvc::test::UnzipNames;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Takes the vector by value and returns it sorted, so listings can be compared where the order of
// entries in the archive does not matter to the test.
Names Sorted(Names v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Sets the file's modification time to now minus secondsAgo. The freshen and update steps use it
// to make a file on disk older than the archive entry made from it.
void SetAge(const fs::path& p, int secondsAgo) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Each test starts with a fresh prefix holding a small tree under C:\cfg: three files at the top,
// one in sub, one in sub\deep and one dot-named file. The builder writes C:\out\t.zip with C:\cfg
// as its base, and every progress message is kept so a failed assertion can print them.
class ZipLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        prefix.put("C:\\cfg\\a.ovpn", "remote a\r\n");
        prefix.put("C:\\cfg\\a.pem", "PEM A");
        prefix.put("C:\\cfg\\static.key", "KEY");
        prefix.put("C:\\cfg\\sub\\b.ovpn", "remote b\r\n");
        prefix.put("C:\\cfg\\sub\\deep\\c.pem", "PEM C");
        prefix.put("C:\\cfg\\.hidden.pem", "HIDDEN");
        zip.setZipFile("C:\\out\\t.zip");
        prefix.mkdir("C:\\out");
        zip.setBasePath("C:\\cfg");
        // The numeric argument is ignored and only the text is kept. Messages from every zip()
        // call in a test pile up here unless a test clears them.
        zip.progress = [this](std::int32_t, const std::string& m) { messages.push_back(m); };
    }
    // The host path of the archive, which is what unzip and 7z are given.
    fs::path Archive() const { return prefix.native("C:\\out\\t.zip"); }
    std::string Messages() const {
        std::string all;
        for (const auto& m : messages) all += m + "\n";
        return all;
    }

    vvc::test::TempPrefix prefix;
    ZipBuilder zip;
    Names messages;
};

}  // namespace

// The expected names leave out .hidden.pem even though it matches *.pem. The next test shows it
// only appears once hidden files are included. static.key matches neither spec.
TEST_F(ZipLibrary, RecursionStoresRelativePathsOrBareNames) {
    zip.addFileSpec("*.pem");
    zip.addFileSpec("*.ovpn");
    zip.setRecurseSubDirs(true);
    zip.setStoreFolderNames(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(Sorted(UnzipNames(Archive())), Sorted({"a.pem", "sub/deep/c.pem", "a.ovpn", "sub/b.ovpn"}));
    EXPECT_EQ(UnzipContent(Archive(), "sub/b.ovpn"), "remote b\r\n");

    // Without recursion only the base folder; with bare names no folders.
    ZipBuilder flat;
    flat.setZipFile("C:\\out\\flat.zip");
    flat.setBasePath("C:\\cfg");
    flat.addFileSpec("*.pem");
    flat.zip();
    ASSERT_TRUE(flat.succeeded());
    EXPECT_EQ(UnzipNames(prefix.native("C:\\out\\flat.zip")), Names{"a.pem"});

    // Settings persist on a builder between zip() calls, and each run rewrites flat.zip. Without
    // folder names, sub\deep\c.pem is stored as the bare name c.pem.
    flat.setRecurseSubDirs(true);
    flat.zip();
    ASSERT_TRUE(flat.succeeded());
    EXPECT_EQ(Sorted(UnzipNames(prefix.native("C:\\out\\flat.zip"))), Sorted({"a.pem", "c.pem"}));
}

// The order is asserted exactly, with no sorting: folder entries sub/ and sub/deep/ come before
// the file entries, and the hidden file now comes first among the files.
TEST_F(ZipLibrary, FolderEntriesHiddenFilesAndSubfolderSpecs) {
    zip.addFileSpec("*.pem");
    zip.setRecurseSubDirs(true);
    zip.setStoreFolderNames(true);
    zip.setStoreDirectories(true);
    zip.setIncludeSystemAndHiddenFiles(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(UnzipNames(Archive()), (Names{"sub/", "sub/deep/", ".hidden.pem", "a.pem", "sub/deep/c.pem"}));

    // No recursion is set here, so the folder in the entry name can only come from the spec
    // itself.
    ZipBuilder one;
    one.setZipFile("C:\\out\\one.zip");
    one.setBasePath("C:\\cfg");
    one.setStoreFolderNames(true);
    one.addFileSpec("sub\\*.ovpn");  // a relative folder in the file spec is kept in the name
    one.zip();
    ASSERT_TRUE(one.succeeded());
    EXPECT_EQ(UnzipNames(prefix.native("C:\\out\\one.zip")), Names{"sub/b.ovpn"});
}

// The extra names test two things. First, the case of the extension does not matter for matching
// (UPPER.PEM against *.pem). Second, entries are ordered by upper-cased name: "MYAVPN.PEM" and
// "MY_VPN.PEM" first differ at their third character, and 'A' sorts before '_'.
TEST_F(ZipLibrary, FileNamesAreMatchedWithoutRegardToCaseAndWalkedInListingOrder) {
    prefix.put("C:\\cfg\\UPPER.PEM", "U");
    prefix.put("C:\\cfg\\my_vpn.pem", "_");
    prefix.put("C:\\cfg\\MYAVPN.pem", "A");
    zip.addFileSpec("*.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded());
    // The order of the file listing on every system: upper-cased, '_' after the letters.
    EXPECT_EQ(UnzipNames(Archive()), (Names{"a.pem", "MYAVPN.pem", "my_vpn.pem", "UPPER.PEM"}));
}

// t.txt mixes CRLF and lone LF endings. bin.dat holds a NUL byte and must come back byte for byte
// under both conversions.
TEST_F(ZipLibrary, LineEndConversionsTouchTextOnly) {
    prefix.put("C:\\cfg\\t.txt", "a\r\nb\nc\r\n");
    // The explicit length of 6 is needed because the literal contains "\0", and building the
    // string from the bare pointer would stop at that byte.
    prefix.put("C:\\cfg\\bin.dat", std::string("x\r\n\0y\n", 6));
    zip.addFileSpec("t.txt");
    zip.addFileSpec("bin.dat");
    // CRLF to LF turns "a\r\nb\nc\r\n" into "a\nb\nc\n"; the lone LF after b is left as it is.
    zip.setConvertCRLFToLF(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(UnzipContent(Archive(), "t.txt"), "a\nb\nc\n");
    EXPECT_EQ(UnzipContent(Archive(), "bin.dat"), std::string("x\r\n\0y\n", 6));

    // One conversion is switched off before the other is switched on, so the two flags are never
    // set together here. In LF to CRLF, existing CRLF pairs are not doubled; only "b\n" gains a
    // CR.
    zip.setConvertCRLFToLF(false);
    zip.setConvertLFToCRLF(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded());
    EXPECT_EQ(UnzipContent(Archive(), "t.txt"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(UnzipContent(Archive(), "bin.dat"), std::string("x\r\n\0y\n", 6));
}

// The new run has no append flag, so it must replace the earlier archive as a whole rather than
// merge into it.
TEST_F(ZipLibrary, FreshArchiveReplacesTheOldOneWholeAndOwnerOnly) {
    // An earlier archive with an entry that must not survive.
    ASSERT_TRUE(vvc::test::WriteFixture(Archive(), {{"stale.pem", "OLD"}, {"a.pem", "OLD A"}}));
    // The old file is given mode 0644 first, so the later check shows the new archive does not
    // inherit the old permissions.
    fs::permissions(Archive(), fs::perms(0644));
    zip.addFileSpec("*.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(UnzipNames(Archive()), Names{"a.pem"});
    EXPECT_EQ(UnzipContent(Archive(), "a.pem"), "PEM A");
#ifndef _WIN32  // Windows has no modes: the folder's rights apply
    struct stat st;
    ASSERT_EQ(::stat(Archive().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    // No temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Archive().parent_path()), fs::directory_iterator()), 1);
}

// One archive goes through three modes in turn. Specs and flags persist on the builder, so each
// step clears the specs or resets the flag it used.
TEST_F(ZipLibrary, AppendUpdateAndFreshen) {
    const fs::path cfg = prefix.native("C:\\cfg");
    // a.pem is backdated by an hour before the first run. Rewriting it later gives it the current
    // time, which makes it newer than its entry.
    SetAge(cfg / "a.pem", 3600);
    zip.addFileSpec("a.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();

    // Append: adds beside what is there.
    zip.clearFileSpecs();
    zip.addFileSpec("a.ovpn");
    zip.setAllowAppend(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(Sorted(UnzipNames(Archive())), Sorted({"a.pem", "a.ovpn"}));
    zip.setAllowAppend(false);

    // Freshen: replaces older entries only, adds nothing.
    prefix.put("C:\\cfg\\a.pem", "PEM A v2");
    // new.pem is not yet in the archive, so freshen must skip it while still replacing the newer
    // a.pem.
    prefix.put("C:\\cfg\\new.pem", "NEW");
    zip.clearFileSpecs();
    zip.addFileSpec("*.pem");
    zip.setFreshenFiles(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(Sorted(UnzipNames(Archive())), Sorted({"a.pem", "a.ovpn"}));
    EXPECT_EQ(UnzipContent(Archive(), "a.pem"), "PEM A v2");
    zip.setFreshenFiles(false);

    // Update: adds new files, keeps entries that are not older.
    SetAge(cfg / "a.pem", 7200);  // older than its entry: kept as it is
    // Writing the file resets its time to now, so SetAge has to be applied again after the write.
    // The v3 file then ends up two hours older than the v2 entry, and update keeps v2 while still
    // adding new.pem.
    prefix.put("C:\\cfg\\a.pem", "PEM A v3");
    SetAge(cfg / "a.pem", 7200);
    zip.setUpdateOnlyIfNewer(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(Sorted(UnzipNames(Archive())), Sorted({"a.pem", "a.ovpn", "new.pem"}));
    EXPECT_EQ(UnzipContent(Archive(), "a.pem"), "PEM A v2");
}

// Freshen with no archive fails and creates none. A file at the archive path that is no zip then
// fails in update mode, is left byte-identical, and produces a "zip error:" message.
TEST_F(ZipLibrary, FreshenNeedsAnArchiveAndADamagedOneIsLeftAlone) {
    zip.addFileSpec("*.pem");
    zip.setFreshenFiles(true);
    zip.zip();
    EXPECT_FALSE(zip.succeeded());
    EXPECT_FALSE(fs::exists(Archive()));

    prefix.put("C:\\out\\t.zip", "this is no zip archive");
    zip.setFreshenFiles(false);
    zip.setUpdateOnlyIfNewer(true);
    zip.zip();
    EXPECT_FALSE(zip.succeeded());
    EXPECT_EQ(prefix.get("C:\\out\\t.zip"), "this is no zip archive");
    EXPECT_NE(Messages().find("zip error:"), std::string::npos);
}

// deleteEntries returns 0 on success. Deleting works on entry names inside the archive, not on
// files on disk.
TEST_F(ZipLibrary, DeleteRemovesMatchingEntriesAndLeavesSuccessAlone) {
    zip.addFileSpec("*.pem");
    zip.addFileSpec("*.ovpn");
    zip.setRecurseSubDirs(true);
    zip.setStoreFolderNames(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded());

    zip.clearFileSpecs();
    zip.addFileSpec("*.pem");  // "*" crosses folders in entry names
    // Besides a.pem, this also removes sub/deep/c.pem, which shows the wildcard matching across
    // the slash.
    EXPECT_EQ(zip.deleteEntries(), 0);
    EXPECT_EQ(Sorted(UnzipNames(Archive())), Sorted({"a.ovpn", "sub/b.ovpn"}));
    // The delete option is cleared once the call returns, so a later zip() does not delete
    // anything.
    EXPECT_EQ(zip.options().deleteEntries, 0);

    zip.clearFileSpecs();
    zip.addFileSpec("nothing.here");
    // A spec that matches no entry gives a nonzero result, yet succeeded() still reports the
    // earlier zip() run.
    EXPECT_NE(zip.deleteEntries(), 0);
    EXPECT_TRUE(zip.succeeded());  // keeps the last Zip's outcome

    zip.clearFileSpecs();
    zip.addFileSpec("*");
    // Removing every entry leaves no archive file at all.
    EXPECT_EQ(zip.deleteEntries(), 0);
    EXPECT_FALSE(fs::exists(Archive()));  // no entry left
}

// passwordRequest is called twice per run, first with confirm false and then with confirm true.
// second is captured by reference, so changing it later changes only the confirming answer.
TEST_F(ZipLibrary, EncryptionIsAesAskedTwiceAndReadableBy7z) {
    std::vector<bool> confirms;
    std::string second = "s3cret pw";
    zip.passwordRequest = [&](std::string& p, std::int32_t, bool confirm, bool&) {
        confirms.push_back(confirm);
        p = confirm ? second : "s3cret pw";
    };
    zip.setEncrypt(true);
    zip.addFileSpec("*.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    EXPECT_EQ(confirms, (std::vector<bool>{false, true}));

    std::string out;
    // The 7z technical listing names the encryption method, which must be AES-256. Testing with
    // the right password must pass and with a wrong one must fail, and extracting to stdout must
    // give the original bytes.
    EXPECT_EQ(RunCommand("7z l -slt -p's3cret pw' " + vvc::test::Quote(Archive()), &out), 0) << out;
    EXPECT_NE(out.find("AES-256"), std::string::npos) << out;
    EXPECT_EQ(RunCommand("7z t -p's3cret pw' " + vvc::test::Quote(Archive()), &out), 0) << out;
    EXPECT_NE(RunCommand("7z t -pwrong " + vvc::test::Quote(Archive()), &out), 0) << out;
    EXPECT_EQ(RunCommand("7z e -so -p's3cret pw' " + vvc::test::Quote(Archive()) + " a.pem", &out), 0);
    EXPECT_EQ(out, "PEM A");

    // The two answers differ: the run fails and the archive stays as it was.
    const std::string before = prefix.get("C:\\out\\t.zip");
    second = "other";
    // a.pem is changed so that any written archive would differ from the saved bytes; the equality
    // check then proves nothing was written.
    prefix.put("C:\\cfg\\a.pem", "CHANGED");
    zip.zip();
    EXPECT_FALSE(zip.succeeded());
    EXPECT_EQ(prefix.get("C:\\out\\t.zip"), before);
    EXPECT_NE(Messages().find("differ"), std::string::npos);
}

TEST_F(ZipLibrary, RefusedPasswordWritesNothing) {
    int asked = 0;
    // Cancelling on the first request ends the run. The count of 1 shows the confirming request
    // does not reach this callback.
    zip.passwordRequest = [&](std::string&, std::int32_t, bool, bool& cancel) {
        ++asked;
        cancel = true;
    };
    zip.setEncrypt(true);
    zip.addFileSpec("*.pem");
    zip.zip();
    EXPECT_FALSE(zip.succeeded());
    EXPECT_EQ(asked, 1);  // the second request answers at once
    EXPECT_FALSE(fs::exists(Archive()));

    // A password that fills the whole buffer has no end: refused.
    zip.passwordRequest = [](std::string& p, std::int32_t lMax, bool, bool&) { p = std::string(lMax, 'p'); };
    // The spec and the encrypt flag set above still apply to this second run.
    zip.zip();
    EXPECT_FALSE(zip.succeeded());
    EXPECT_FALSE(fs::exists(Archive()));
}

TEST_F(ZipLibrary, CommentStoredOrLeftOut) {
    // The comment has two leading blanks, 300 k's and a trailing blank. The checks require a run
    // of 255 k's to be present and a run of 256 to be absent.
    zip.commentRequest = [](std::string& c, bool&) { c = "  " + std::string(300, 'k') + " "; };
    zip.setAddComment(true);
    zip.addFileSpec("a.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    std::string out;
    // unzip -z prints the archive comment; its exit code is not checked, only its output.
    RunCommand("unzip -z " + vvc::test::Quote(Archive()), &out);
    EXPECT_NE(out.find(std::string(255, 'k')), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string(256, 'k')), std::string::npos);

    // No answer: the archive is written without a comment.
    zip.commentRequest = [](std::string&, bool& cancel) { cancel = true; };
    // A cancelled comment request still writes the archive and counts as success.
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    RunCommand("unzip -z " + vvc::test::Quote(Archive()), &out);
    // No "kkk" also shows the earlier comment is not carried into the rewritten archive.
    EXPECT_EQ(out.find("kkk"), std::string::npos) << out;
}

// cancelCheck is given each entry name before it is added. Cancelling at sub/b.ovpn must leave
// a.ovpn as the only earlier call and no archive on disk.
TEST_F(ZipLibrary, CancelEndsTheRunWithoutWriting) {
    std::vector<std::string> seen;
    zip.cancelCheck = [&](const std::string& message, bool& cancel) {
        seen.push_back(message);
        cancel = message == "sub/b.ovpn";
    };
    zip.addFileSpec("*.ovpn");
    zip.setRecurseSubDirs(true);
    zip.setStoreFolderNames(true);
    zip.zip();
    EXPECT_FALSE(zip.succeeded());
    EXPECT_EQ(seen, (Names{"a.ovpn", "sub/b.ovpn"}));
    EXPECT_FALSE(fs::exists(Archive()));
}

// advance reports progress in per-mille. The large file and encryption make the writing stage long
// enough to report on its own.
TEST_F(ZipLibrary, WorkReportsClimbToTheWholeAndCancelKeepsTheOldArchive) {
    // Enough data that building the archive reports several steps of its own.
    std::string big;
    // The loop appends numbers until the text is at least 600000 bytes long.
    for (int i = 0; big.size() < 600000; ++i) big += std::to_string(i * 7919) + " ";
    prefix.put("C:\\cfg\\big.pem", big);
    zip.addFileSpec("*.pem");
    zip.addFileSpec("*.ovpn");
    zip.setRecurseSubDirs(true);
    zip.setStoreFolderNames(true);
    zip.setEncrypt(true);
    zip.passwordRequest = [](std::string& p, std::int32_t, bool, bool&) { p = "secret"; };
    std::vector<std::int32_t> seen;
    zip.advance = [&](std::int32_t perMille, bool&) { seen.push_back(perMille); };
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    // The reports must start at 0, end at 1000 and never go down. At least one must fall strictly
    // between 100 and 1000, which is read as a report from the building stage.
    ASSERT_GT(seen.size(), 5u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::int32_t v) { return v > 100 && v < 1000; }))
        << "no report while the archive is built";
    // Kept so the cancelled runs can be shown to leave the archive's listing unchanged.
    const Names before = UnzipNames(Archive());

    // Cancelled while reading the files, and while building the archive: the
    // archive of the earlier run stays as it was.
    prefix.put("C:\\cfg\\new.pem", "NEW");
    // With stopAt 1, the first report of 0 passes and the next report cancels. With 150, the run
    // gets further before cancelling. new.pem would change the listing if either run wrote its
    // archive.
    for (std::int32_t stopAt : {1, 150}) {
        seen.clear();
        zip.advance = [&](std::int32_t perMille, bool& cancel) {
            seen.push_back(perMille);
            // stopAt is the loop variable captured by reference, and it is only read while zip()
            // runs inside the same iteration.
            cancel = perMille >= stopAt;
        };
        zip.zip();
        EXPECT_FALSE(zip.succeeded()) << stopAt;
        EXPECT_EQ(zip.resultCode(), kZpErrAborted) << stopAt;
        EXPECT_LT(seen.back(), 1000) << stopAt;
        EXPECT_EQ(UnzipNames(Archive()), before) << stopAt;
    }
}

// A spec that matches nothing only warns: the run still succeeds. Level 2 shows the adding lines
// and the warning, and level 1 shows the warning alone.
TEST_F(ZipLibrary, MessagesFollowTheLevel) {
    zip.addFileSpec("a.pem");
    zip.addFileSpec("missing.pem");
    zip.setMessageLevel(2);
    zip.zip();
    ASSERT_TRUE(zip.succeeded());
    EXPECT_NE(Messages().find("  adding: a.pem"), std::string::npos) << Messages();
    EXPECT_NE(Messages().find("zip warning: name not matched: missing.pem"), std::string::npos);

    // Cleared because the progress callback keeps appending across runs.
    messages.clear();
    zip.setMessageLevel(1);
    zip.zip();
    EXPECT_EQ(Messages(), "zip warning: name not matched: missing.pem\n");

    messages.clear();
    zip.setMessageLevel(0);
    zip.zip();
    // At level 0 the test only requires more than two messages.
    EXPECT_GT(messages.size(), 2u) << Messages();
}

// The archive lies inside the base folder it packs. On the second run it exists and matches "*",
// yet must not be stored. The dot-named file is missing from the list because hidden files are not
// included.
TEST_F(ZipLibrary, TheArchiveNeverPacksItself) {
    zip.setZipFile("C:\\cfg\\self.zip");
    zip.addFileSpec("*");
    zip.zip();
    ASSERT_TRUE(zip.succeeded());
    zip.zip();  // now the archive exists in the folder it packs
    ASSERT_TRUE(zip.succeeded());
    const Names names = UnzipNames(prefix.native("C:\\cfg\\self.zip"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "self.zip"), 0) << names.size();
    EXPECT_EQ(Sorted(names), Sorted({"a.ovpn", "a.pem", "static.key"}));
}

TEST_F(ZipLibrary, NamesLeaveTheCodePageAsUtf8AndComeBack) {
    // "café.pem" in the program's text (the code page on Linux, UTF-8 on Windows).
    const std::string cafe = vvc::platform::Utf8ToCodePageOrThrow("caf\u00E9.pem");
    prefix.put("C:\\cfg\\" + cafe, "CAFE");
    // The wildcard stands in the place of the accented letter.
    zip.addFileSpec("caf?.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    // The entry name must be the UTF-8 form whatever the program's text encoding is.
    EXPECT_EQ(UnzipNames(Archive()), Names{"caf\xC3\xA9.pem"});
    // The progress message shows the name converted back into the program's text.
    EXPECT_NE(Messages().find("  adding: " + cafe), std::string::npos) << Messages();
}

// Many files of every kind: compressed side by side, stored where deflate does not
// help, and read back whole, plain and encrypted.
TEST_F(ZipLibrary, ManyFilesOfEveryKindComeBackWhole) {
    // Maps each entry name, with '/' as unzip lists it, to the bytes expected back; on disk the
    // names use '\'.
    std::map<std::string, std::string> files;
    // A fixed seed makes the noise bodies the same on every run.
    std::uint32_t seed = 12345;
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        // The uint32_t arithmetic wraps modulo 2^32. Shifting right by 23 keeps the upper bits,
        // and the cast to char keeps the low byte of those.
        for (char& c : s) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
        return s;
    };
    // i % 4 cycles through four kinds of body, so each kind appears about 37 times.
    for (int i = 0; i < 150; ++i) {
        const std::string name = "many\\f" + std::to_string(i) + ".pem";
        std::string body;
        switch (i % 4) {
        case 0: break;                                                   // empty
        // The length grows with i: for i = 1 it is 137 bytes.
        case 1: body = noise(100 + i * 37); break;                       // does not compress
        // For i = 2 the body is 110 copies of 'c'.
        case 2: body = std::string(10 + i * 50, static_cast<char>('a' + i % 26)); break;
        // For i = 3 this gives 120 text lines. The last case needs no break.
        case 3: for (int k = 0; k < i * 40; ++k) body += "remote 192.0.2." + std::to_string(k % 250) + " 1194\r\n";
        }
        files["many/f" + std::to_string(i) + ".pem"] = body;
        prefix.put("C:\\cfg\\" + name, body);
    }
    // The folder comes from the spec, and storing folder names keeps it as many/ in the entry
    // names.
    zip.setStoreFolderNames(true);
    zip.addFileSpec("many\\*.pem");
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    std::string listing;
    // The verbose listing shows each entry's method. Both stored and deflated entries must appear.
    ASSERT_EQ(RunCommand("unzip -v " + vvc::test::Quote(Archive()), &listing), 0) << listing;
    EXPECT_NE(listing.find("Stored"), std::string::npos);
    EXPECT_NE(listing.find("Defl:N"), std::string::npos);
    std::string out;
    // unzip -tq checks every entry's CRC.
    ASSERT_EQ(RunCommand("unzip -tq " + vvc::test::Quote(Archive()), &out), 0) << out;
    for (const auto& [entry, body] : files) ASSERT_EQ(UnzipContent(Archive(), entry), body) << entry;

    // The same builder runs again with encryption and replaces the plain archive.
    zip.passwordRequest = [](std::string& p, std::int32_t, bool, bool&) { p = "pw"; };
    zip.setEncrypt(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded()) << Messages();
    const fs::path into = prefix.native("C:\\x");
    ASSERT_EQ(RunCommand("7z x -y -ppw -o" + vvc::test::Quote(into) + " " + vvc::test::Quote(Archive()), &out), 0) << out;
    for (const auto& [entry, body] : files) {
        // Binary mode keeps CRLF bodies unchanged, so the comparison is byte for byte.
        std::ifstream in(into / entry, std::ios::binary);
        ASSERT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body) << entry;
    }
}
