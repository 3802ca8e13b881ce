// The import's extraction: what lands in the destination, what is refused, and that
// a failure leaves the destination exactly as it was.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <chrono>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "archive/archive_files.h"
#include "archive/zip_builder.h"
#include "archive/zip_extract.h"
#include "archive_util.h"
#include "platform/file_lock.h"
#include "platform/codepage.h"
#include "platform/native_files.h"
#include "support/temp_prefix.h"

using namespace vvc::archive;
using vvc::test::FixtureEntry;
using vvc::test::WriteFixture;
namespace fs = std::filesystem;

namespace {

// Every file and folder under `root`, relative, sorted ("sub/" for folders); the
// folder's lock file, which the import takes while it places files, is no file of it.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == vvc::platform::kFolderLockName) continue;
        std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory() && !it->is_symlink()) rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

FixtureEntry Link(const std::string& name, const std::string& target) {
    FixtureEntry e(name, target);
    e.attributes = 0120777u << 16;
    return e;
}

FixtureEntry Encrypted(const std::string& name, const std::string& data, std::uint16_t method, const std::string& pw) {
    FixtureEntry e(name, data);
    e.encryption = method;
    e.password = pw;
    return e;
}

std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}
std::uint16_t Get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
}

// The archive's bytes with the uncompressed size its headers (local and central)
// give for `entry` set to `size`: a directory that lies.
std::string WithClaimedSize(std::string bytes, const std::string& entry, std::uint32_t size) {
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return "<no end record>";
    std::size_t at = Get32(bytes, end + 16);
    for (std::uint16_t n = Get16(bytes, end + 10); n > 0; --n) {
        const std::size_t nameLength = Get16(bytes, at + 28);
        const std::size_t next = at + 46 + nameLength + Get16(bytes, at + 30) + Get16(bytes, at + 32);
        if (bytes.compare(at + 46, nameLength, entry) == 0) {
            Put32(bytes, at + 24, size);
            Put32(bytes, Get32(bytes, at + 42) + 22, size);
            return bytes;
        }
        at = next;
    }
    return "<no entry " + entry + ">";
}

class Import : public ::testing::Test {
protected:
    void SetUp() override {
        prefix.mkdir(dest);
        prefix.mkdir("C:\\in");
    }
    fs::path Native(const std::string& p) const { return prefix.native(p); }
    fs::path Dest() const { return Native(dest); }
    ExtractResult Run(const std::vector<FixtureEntry>& entries) {
        EXPECT_TRUE(WriteFixture(Native(source), entries));
        return ExtractArchive(source, dest, handler);
    }

    vvc::test::TempPrefix prefix;
    const std::string dest = "C:\\Program Files\\OpenVPN\\config\\";
    const std::string source = "C:\\in\\t.zip";
    ExtractHandler handler;
};

}  // namespace

TEST_F(Import, ExportedArchiveLandsWithItsFolders) {
    prefix.put("C:\\src\\home.ovpn", "remote home\r\n");
    prefix.put("C:\\src\\office\\ca.pem", "CA");
    const auto tenDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(240);
    fs::last_write_time(Native("C:\\src\\home.ovpn"), tenDaysAgo);
    ZipBuilder zip;
    zip.setZipFile(source);
    zip.setBasePath("C:\\src");
    zip.addFileSpec("*.ovpn");
    zip.addFileSpec("*.pem");
    zip.setStoreFolderNames(true);
    zip.setRecurseSubDirs(true);
    zip.zip();
    ASSERT_TRUE(zip.succeeded());

    std::vector<std::uint64_t> progress;
    std::uint64_t total = 0;
    handler.progress = [&](std::uint64_t done, std::uint64_t all) {
        progress.push_back(done);
        total = all;
    };
    ExtractResult r = ExtractArchive(source, "C:\\Program Files\\OpenVPN\\config", handler);  // no trailing backslash
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Tree(Dest()), (std::vector<std::string>{"home.ovpn", "office/", "office/ca.pem"}));
    EXPECT_EQ(prefix.get(dest + "office\\ca.pem"), "CA");
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "remote home\r\n");
    EXPECT_EQ(r.written, (std::vector<std::string>{dest + "home.ovpn", dest + "office\\ca.pem"}));
    EXPECT_EQ(r.message, "2 files imported into C:\\Program Files\\OpenVPN\\config.");
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), total);
    EXPECT_EQ(total, 15u);
#ifndef _WIN32  // Windows has no modes: the folder's rights apply
    struct stat st;
    ASSERT_EQ(::stat(Native(dest + "home.ovpn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    // The file keeps the time the archive gives it (zip times have two-second steps).
    const auto kept = fs::last_write_time(Native(dest + "home.ovpn"));
    EXPECT_LE(std::chrono::abs(kept - tenDaysAgo), std::chrono::seconds(2));
}

TEST_F(Import, UnsafeNamesAndLinksAreRefused) {
    ExtractResult r = Run({
        {"../evil.ovpn", "E"},
        {"..\\back.ovpn", "E"},
        {"sub/../../up.ovpn", "E"},
        {"/abs.ovpn", "E"},
        {"\\root.ovpn", "E"},
        {"C:/drive.ovpn", "E"},
        {"D:relative.ovpn", "E"},
        {"name:stream.ovpn", "E"},
        {"con.ovpn", "E"},
        {"trailing./x.ovpn", "E"},
        Link("link.ovpn", "/etc/passwd"),
        Link("linkdir", "/etc"),
        {"./ok.ovpn", "OK"},
    });
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Tree(Dest()), std::vector<std::string>{"ok.ovpn"});
    EXPECT_EQ(r.refused.size(), 12u) << r.message;
    EXPECT_NE(r.message.find("link.ovpn: a link"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("../evil.ovpn"), std::string::npos) << r.message;
    // Nothing anywhere else in the prefix either.
    for (const std::string& p : Tree(prefix.root()))
        EXPECT_EQ(p.find("evil"), std::string::npos) << p;
    EXPECT_FALSE(fs::exists(prefix.root() / "drive_c" / "Program Files" / "OpenVPN" / "up.ovpn"));
}

TEST_F(Import, DuplicateNamesAndFileFolderClashes) {
    ExtractResult r = Run({
        {"a.ovpn", "first"},
        {"A.OVPN", "second"},
        {"x.pem", "file"},
        {"x.pem/y.pem", "under a file"},
        {"ok/z.pem", "Z"},
    });
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Tree(Dest()), (std::vector<std::string>{"a.ovpn", "ok/", "ok/z.pem", "x.pem"}));
    EXPECT_EQ(prefix.get(dest + "a.ovpn"), "first");
    EXPECT_EQ(r.refused.size(), 2u);

    // A folder in the destination where the archive has a file.
    prefix.mkdir(dest + "taken.ovpn");
    r = Run({{"taken.ovpn", "T"}});
    EXPECT_EQ(r.status, ExtractStatus::NothingToExtract);
    EXPECT_NE(r.message.find("a folder of that name exists"), std::string::npos) << r.message;
}

TEST_F(Import, ExistingFilesAreReplacedOnlyWhenTheUserAgrees) {
    prefix.put(dest + "home.ovpn", "old home");
    prefix.put(dest + "office\\office.ovpn", "old office");
    const std::vector<FixtureEntry> entries = {
        {"home.ovpn", "new home"}, {"office/office.ovpn", "new office"}, {"fresh.ovpn", "fresh"}};
    std::vector<std::string> asked;
    OverwriteAnswer answer = OverwriteAnswer::Cancel;
    handler.overwrite = [&](const std::string& file) {
        asked.push_back(file);
        return file == dest + "home.ovpn" ? OverwriteAnswer::Replace : answer;
    };

    // Cancel on the second question: nothing at all changes.
    ExtractResult r = Run(entries);
    EXPECT_EQ(r.status, ExtractStatus::Cancelled);
    EXPECT_EQ(asked, (std::vector<std::string>{dest + "home.ovpn", dest + "office\\office.ovpn"}));
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "old home");
    EXPECT_FALSE(prefix.exists(dest + "fresh.ovpn"));

    answer = OverwriteAnswer::Keep;
    r = Run(entries);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "new home");
    EXPECT_EQ(prefix.get(dest + "office\\office.ovpn"), "old office");
    EXPECT_EQ(prefix.get(dest + "fresh.ovpn"), "fresh");
    EXPECT_EQ(r.kept, std::vector<std::string>{dest + "office\\office.ovpn"});

    // No handler: existing files are kept.
    handler.overwrite = nullptr;
    r = Run({{"home.ovpn", "newer"}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "new home");
}

TEST_F(Import, OneQuestionForAllExistingFiles) {
    prefix.put(dest + "home.ovpn", "old home");
    prefix.put(dest + "office\\office.ovpn", "old office");
    const std::vector<FixtureEntry> entries = {
        {"home.ovpn", "new home"}, {"office/office.ovpn", "new office"}, {"fresh.ovpn", "fresh"}};
    std::vector<std::vector<std::string>> asked;
    OverwriteAnswer answer = OverwriteAnswer::Keep;
    handler.overwrite = [](const std::string&) {
        ADD_FAILURE() << "asked file by file";
        return OverwriteAnswer::Cancel;
    };
    handler.overwriteAll = [&](const std::vector<std::string>& files) {
        asked.push_back(files);
        return answer;
    };
    ExtractResult r = Run(entries);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{dest + "home.ovpn", dest + "office\\office.ovpn"}));
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "old home");
    EXPECT_EQ(prefix.get(dest + "fresh.ovpn"), "fresh");
    EXPECT_EQ(r.kept.size(), 2u);

    answer = OverwriteAnswer::Replace;
    r = Run(entries);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "new home");
    EXPECT_EQ(prefix.get(dest + "office\\office.ovpn"), "new office");

    // Nothing exists: no question at all.
    asked.clear();
    r = Run({{"other.ovpn", "x"}});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(asked.empty());
}

TEST_F(Import, CancelWhileCopyingChangesNothing) {
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({"t" + std::to_string(i) + ".ovpn", std::string(1000, 'x')});
    entries.push_back({"empty.pem", ""});
    int reports = 0;
    handler.progress = [&](std::uint64_t, std::uint64_t) { ++reports; };
    handler.cancel = [&] { return reports >= 5; };
    ExtractResult r = Run(entries);
    EXPECT_EQ(r.status, ExtractStatus::Cancelled);
    EXPECT_EQ(r.message, "The import was cancelled. Nothing was changed.");
    EXPECT_TRUE(r.written.empty());
    EXPECT_TRUE(Tree(Dest()).empty()) << Tree(Dest()).front();

    // Every file reports, empty ones too, so a window hears from each.
    handler.cancel = nullptr;
    reports = 0;
    r = Run(entries);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_GE(reports, 21);
}

// Whether a wrong password passes an entry's quick check (the old zip encryption's
// one byte, AES's two) depends on the random bytes written with the entry. The
// fixture is written once and the wrong password chosen for it, so each run takes
// the same way: one that fails the check, or one that passes it and only the data
// shows wrong.
TEST_F(Import, EncryptedEntriesAskForThePassword) {
    const auto opens = [&](const std::string& entry, const std::string& pw) {
        int error = 0;
        zip_t* za = zip_open(vvc::test::ZipPath(Native(source)).c_str(), ZIP_RDONLY, &error);
        if (!za) return false;
        zip_file_t* f = zip_fopen_encrypted(za, entry.c_str(), 0, pw.c_str());
        if (f) zip_fclose(f);
        zip_discard(za);
        return f != nullptr;
    };
    struct Case {
        std::uint16_t method;
        bool passesTheCheck;
    } cases[] = {{ZIP_EM_AES_256, false}, {ZIP_EM_TRAD_PKWARE, false}, {ZIP_EM_TRAD_PKWARE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + (c.passesTheCheck ? " wrong password passing the check" : ""));
        fs::remove_all(Dest());
        prefix.mkdir(dest);
        ASSERT_TRUE(WriteFixture(Native(source), {Encrypted("sub/k.pem", std::string(5000, 'K'), c.method, "right pw"),
                                                  Encrypted("l.pem", "L", c.method, "right pw")}));
        std::string guess;
        for (int i = 0; i < 100000 && guess.empty(); ++i) {
            const std::string candidate = "guess " + std::to_string(i);
            if (opens("sub/k.pem", candidate) == c.passesTheCheck && !opens("l.pem", candidate)) guess = candidate;
        }
        ASSERT_FALSE(guess.empty());
        std::vector<bool> wrong;
        std::vector<std::string> answers = {guess, "right pw"};
        handler.password = [&](const std::string& entry, bool wrongBefore, std::string& pw) {
            EXPECT_EQ(entry, "sub/k.pem");
            wrong.push_back(wrongBefore);
            if (answers.empty()) return false;
            pw = answers.front();
            answers.erase(answers.begin());
            return true;
        };
        ExtractResult r = ExtractArchive(source, dest, handler);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(wrong, (std::vector<bool>{false, true}));  // asked again after a wrong one, once in all
        EXPECT_EQ(prefix.get(dest + "sub\\k.pem"), std::string(5000, 'K'));
        EXPECT_EQ(prefix.get(dest + "l.pem"), "L");
    }

    // Cancelled: nothing is written, not even the plain entries before it.
    fs::remove_all(Dest());
    prefix.mkdir(dest);
    handler.password = [](const std::string&, bool, std::string&) { return false; };
    ExtractResult r = Run({{"plain.ovpn", "P"}, Encrypted("k.pem", "K", ZIP_EM_AES_256, "pw")});
    EXPECT_EQ(r.status, ExtractStatus::Cancelled);
    EXPECT_TRUE(Tree(Dest()).empty());
}

// Only the tunnels' own kinds of file are written: an archive can never replace a
// program or script of the client (config\showadapters.bat runs for every new tunnel).
TEST_F(Import, OnlyTunnelFilesAreWritten) {
    prefix.put(dest + "showadapters.bat", "the client's own");
    prefix.put(dest + "libadap32.dll", "the adapter list");
    handler.overwrite = [](const std::string& file) {
        ADD_FAILURE() << "asked to replace " << file;
        return OverwriteAnswer::Replace;
    };
    const std::vector<std::string> taken = {"home.ovpn", "Office_1_CA.pem", "Office_1_Static.key", "sub/ca.crt",
                                            "cert.txt", "CERT.TXT.pem", "UPPER.OVPN", "sub/Inner_Privatekey.PEM"};
    const std::vector<std::string> refused = {
        "SHOWADAPTERS.BAT", "libadap32.dll", "run.cmd", "tool.exe", "setup.ps1", "start.lnk", "payload.vbs",
        "sub/deep.bat",     "home.pem.bat",  "notes.txt", "sub/cert.txt.exe", "README", "key", "openvpn-gui.exe"};
    std::vector<FixtureEntry> entries;
    for (const auto* names : {&taken, &refused})
        for (const std::string& n : *names) entries.push_back({n, "data of " + n});
    ExtractResult r = Run(entries);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Tree(Dest()), (std::vector<std::string>{"CERT.TXT.pem", "Office_1_CA.pem", "Office_1_Static.key",
                                                      "UPPER.OVPN", "cert.txt", "home.ovpn", "libadap32.dll",
                                                      "showadapters.bat", "sub/", "sub/Inner_Privatekey.PEM",
                                                      "sub/ca.crt"}));
    EXPECT_EQ(prefix.get(dest + "showadapters.bat"), "the client's own");
    EXPECT_EQ(prefix.get(dest + "libadap32.dll"), "the adapter list");
    EXPECT_EQ(prefix.get(dest + "sub\\ca.crt"), "data of sub/ca.crt");
    std::vector<std::string> said;
    for (const std::string& n : refused) said.push_back(n + ": not a tunnel file");
    EXPECT_EQ(r.refused, said);
    EXPECT_NE(r.message.find("These entries were not imported:\nSHOWADAPTERS.BAT: not a tunnel file\n"),
              std::string::npos) << r.message;

    // Nothing but programs: nothing to import, and the message says which were left.
    r = Run({{"showadapters.bat", "x"}, {"evil.dll", "y"}});
    EXPECT_EQ(r.status, ExtractStatus::NothingToExtract);
    EXPECT_NE(r.message.find("showadapters.bat: not a tunnel file"), std::string::npos) << r.message;
    EXPECT_EQ(prefix.get(dest + "showadapters.bat"), "the client's own");

    for (const char* name : {"a.ovpn", "b.PEM", "c.Crt", "d_Static.key", "Cert.Txt"}) EXPECT_TRUE(IsTunnelFile(name)) << name;
    for (const char* name : {"a.bat", "b.exe", "ovpn", ".ovpn.lnk", "cert.txt.cmd", "x.pem.", "cert.txt2", ""})
        EXPECT_FALSE(IsTunnelFile(name)) << name;
}

// An archive whose files pass the size limits is refused whole before any question
// is asked or anything written, by the sizes its directory gives and by the bytes
// themselves when the directory says less than the data holds.
TEST_F(Import, FilesPastTheSizeLimitsAreRefusedBeforeAnythingIsWritten) {
    prefix.put(dest + "home.ovpn", "old home");  // asked about only once the sizes are checked
    int questions = 0;
    handler.overwrite = [&](const std::string&) {
        ++questions;
        return OverwriteAnswer::Replace;
    };
    const std::string zeros(kMaxImportFileBytes + 1, '\0');
    const std::string source = "C:\\in\\t.zip";
    auto archive = [&](std::vector<FixtureEntry> entries) {
        EXPECT_TRUE(WriteFixture(Native(source), entries));
        return prefix.get(source);
    };
    std::vector<FixtureEntry> many = {{"home.ovpn", "new home"}};
    for (int i = 0; i < 32; ++i) many.push_back({"t" + std::to_string(i) + ".pem", "small"});
    std::string manyClaimed = archive(many);
    for (int i = 0; i < 32; ++i)
        manyClaimed = WithClaimedSize(manyClaimed, "t" + std::to_string(i) + ".pem", kMaxImportFileBytes);
    struct Case {
        const char* what;
        std::string bytes;
        ExtractStatus status;
        std::string said;
        int questions = 0;  // the directory's lie shows only in the data, after the question
    } cases[] = {
        {"one file past the limit", archive({{"home.ovpn", "new home"}, {"big.pem", zeros}}), ExtractStatus::TooLarge,
         "The archive's file big.pem is too large for a tunnel file (8388609 bytes; at most 8 MB a file). Nothing was "
         "changed."},
        {"a size the directory gives", WithClaimedSize(archive({{"home.ovpn", "new home"}, {"big.pem", "tiny"}}),
                                                       "big.pem", 9u << 20),
         ExtractStatus::TooLarge, "The archive's file big.pem is too large for a tunnel file (9437184 bytes"},
        {"all files together", manyClaimed, ExtractStatus::TooLarge,
         "The archive's files are too large for tunnel files: with t31.pem they reach 268435464 bytes (at most 256 MB "
         "in all). Nothing was changed."},
        {"more data than the directory says",
         WithClaimedSize(archive({{"home.ovpn", "new home"}, {"big.pem", zeros}}), "big.pem", 100),
         ExtractStatus::NotAnArchive, "big.pem: more data than its size says", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefix.put(source, c.bytes);
        questions = 0;
        const ExtractResult r = ExtractArchive(source, dest, handler);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_NE(r.message.find(c.said), std::string::npos) << r.message;
        EXPECT_EQ(Tree(Dest()), std::vector<std::string>{"home.ovpn"});
        EXPECT_EQ(prefix.get(dest + "home.ovpn"), "old home");
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(questions, c.questions);
    }

    // At the limit itself a file is imported.
    handler.overwrite = nullptr;
    const ExtractResult r = Run({{"limit.pem", std::string(kMaxImportFileBytes, '\0')}});
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(fs::file_size(Native(dest + "limit.pem")), kMaxImportFileBytes);
}

// The export takes the password without the spaces at either end; the import tries
// it as typed, then so trimmed. A password with spaces of its own (another tool's
// archive) still opens as typed.
TEST_F(Import, APasswordIsTriedAsTypedThenWithoutSpacesAtEitherEnd) {
    struct Case {
        const char* archivePassword;
        const char* typed;
        bool opens;
    } cases[] = {
        {"right pw", "  right pw ", true},
        {"right pw", "right pw\t", false},  // only spaces, as the export trims
        {"right pw", "right  pw", false},
        {" spaced ", " spaced ", true},
        {" spaced ", "spaced", false},
    };
    for (std::uint16_t method : {std::uint16_t(ZIP_EM_AES_256), std::uint16_t(ZIP_EM_TRAD_PKWARE)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(method) + " [" + c.archivePassword + "] typed [" + c.typed + "]");
            fs::remove_all(Dest());
            prefix.mkdir(dest);
            std::vector<bool> asked;
            handler.password = [&](const std::string&, bool wrongBefore, std::string& pw) {
                asked.push_back(wrongBefore);
                if (wrongBefore) return false;
                pw = c.typed;
                return true;
            };
            const ExtractResult r = Run({Encrypted("k.pem", std::string(3000, 'K'), method, c.archivePassword)});
            if (c.opens) {
                ASSERT_TRUE(r.ok()) << r.message;
                EXPECT_EQ(asked, std::vector<bool>{false});
                EXPECT_EQ(prefix.get(dest + "k.pem"), std::string(3000, 'K'));
            } else {
                EXPECT_EQ(r.status, ExtractStatus::Cancelled) << r.message;
                EXPECT_EQ(asked, (std::vector<bool>{false, true}));
                EXPECT_TRUE(Tree(Dest()).empty());
            }
        }
    }
}

// An encrypted entry whose data is damaged opens with its password and then reads
// wrong: asked once more, the same password says the archive is damaged (no endless
// questions, nothing written).
TEST_F(Import, AnEncryptedEntryWithDamagedDataIsReportedAsDamaged) {
    for (std::uint16_t method : {std::uint16_t(ZIP_EM_AES_256), std::uint16_t(ZIP_EM_TRAD_PKWARE)}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(WriteFixture(Native(source), {Encrypted("k.pem", std::string(3000, 'K'), method, "right pw")}));
        std::string bytes = prefix.get(source);
        // The second byte of its data, after the local header and the encryption's own
        // header (the old encryption's 12 bytes; AES-256's salt and check value).
        const std::size_t at = 30 + Get16(bytes, 26) + Get16(bytes, 28) + (method == ZIP_EM_AES_256 ? 18 : 12) + 1;
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        prefix.put(source, bytes);
        std::vector<bool> asked;
        handler.password = [&](const std::string&, bool wrongBefore, std::string& pw) {
            asked.push_back(wrongBefore);
            if (asked.size() > 3) return false;
            pw = "right pw";
            return true;
        };
        const ExtractResult r = ExtractArchive(source, dest, handler);
        EXPECT_EQ(r.status, ExtractStatus::NotAnArchive) << r.message;
        EXPECT_NE(r.message.find("The archive is damaged: " + source + " (k.pem: "), std::string::npos) << r.message;
        EXPECT_EQ(asked, (std::vector<bool>{false, true}));
        EXPECT_TRUE(Tree(Dest()).empty());
    }
}

// "The file does not exists" means no file of that path: a hidden archive is
// there, and a wild card names no one file.
TEST_F(Import, TheArchiveIsOneFileOfAnyAttributesNeverAWildCard) {
    ASSERT_TRUE(WriteFixture(Native("C:\\in\\.hidden.zip"), {{"h.ovpn", "H"}}));
    ASSERT_TRUE(WriteFixture(Native(source), {{"t.ovpn", "T"}}));
    struct Case { const char* source; ExtractStatus status; } cases[] = {
        {"C:\\in\\.hidden.zip", ExtractStatus::Done},
        {"C:\\in\\*.zip", ExtractStatus::SourceMissing},
        {"C:\\in\\t.zi?", ExtractStatus::SourceMissing},
        {"C:\\in", ExtractStatus::SourceMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const ExtractResult r = ExtractArchive(c.source, dest, handler);
        EXPECT_EQ(r.status, c.status) << r.message;
        if (c.status == ExtractStatus::SourceMissing) {
            EXPECT_EQ(r.message, "The file does not exists");
        }
    }
    EXPECT_EQ(prefix.get(dest + "h.ovpn"), "H");
    EXPECT_FALSE(prefix.exists(dest + "t.ovpn"));
}

// The files go into place under the folder's lock: while another program holds it
// (a save beside the import), the import waits, and past the wait changes nothing.
TEST_F(Import, FilesGoIntoPlaceUnderTheFoldersLock) {
    const auto savedWait = vvc::platform::FolderLockWait();
    std::promise<void> taken, release;
    std::thread holder([&] {
        vvc::platform::FolderLock lock(dest, "another program");
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    vvc::platform::SetFolderLockWait(std::chrono::milliseconds(300));
    ExtractResult r = Run({{"a.ovpn", "remote a\r\n"}});
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message.find(std::string(vvc::platform::kFolderLockedReason)), std::string::npos) << r.message;
    EXPECT_EQ(Tree(Dest()), std::vector<std::string>{}) << "nothing was placed";
    release.set_value();
    holder.join();
    vvc::platform::SetFolderLockWait(savedWait);
    r = ExtractArchive(source, dest, handler);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(prefix.get(dest + "a.ovpn"), "remote a\r\n");
}

TEST_F(Import, MissingDamagedAndForeignFiles) {
    struct Case {
        const char* source;
        ExtractStatus status;
    };
    ExtractResult r = ExtractArchive("", dest, handler);
    EXPECT_EQ(r.status, ExtractStatus::SourceMissing);
    EXPECT_EQ(r.message, "The file does not exists");
    r = ExtractArchive("C:\\in\\none.zip", dest, handler);
    EXPECT_EQ(r.message, "The file does not exists");

    prefix.put("C:\\in\\text.zip", "just some text, no archive");
    r = ExtractArchive("C:\\in\\text.zip", dest, handler);
    EXPECT_EQ(r.status, ExtractStatus::NotAnArchive);
    EXPECT_NE(r.message.find("C:\\in\\text.zip"), std::string::npos) << r.message;

    // Cut short.
    ASSERT_TRUE(WriteFixture(Native(source), {{"a.ovpn", std::string(2000, 'a')}}));
    std::string bytes = prefix.get(source);
    prefix.put("C:\\in\\cut.zip", bytes.substr(0, bytes.size() / 2));
    r = ExtractArchive("C:\\in\\cut.zip", dest, handler);
    EXPECT_EQ(r.status, ExtractStatus::NotAnArchive) << r.message;

    // A damaged second entry: the good first one is not written either.
    ASSERT_TRUE(WriteFixture(Native(source), {{"good.ovpn", "GOOD"}, {"bad.ovpn", std::string(3000, 'b')}}));
    bytes = prefix.get(source);
    const std::size_t at = bytes.find(std::string(1, '\0') + "bad.ovpn");
    ASSERT_NE(at, std::string::npos);
    // Flip a byte in the compressed data after the second local header.
    const std::size_t data = bytes.find("bad.ovpn") + 8 + 10;
    bytes[data] = static_cast<char>(bytes[data] ^ 0x55);
    prefix.put(source, bytes);
    r = ExtractArchive(source, dest, handler);
    EXPECT_EQ(r.status, ExtractStatus::NotAnArchive) << r.message;
    EXPECT_TRUE(Tree(Dest()).empty());

    r = ExtractArchive(source, "C:\\no\\such\\folder", handler);
    EXPECT_EQ(r.status, ExtractStatus::DestinationMissing);
}

TEST_F(Import, AFailureWhileMovingIntoPlaceUndoesEverything) {
    prefix.put(dest + "home.ovpn", "old home");
    handler.overwrite = [](const std::string&) { return OverwriteAnswer::Replace; };
    // The second name is longer than any file system takes: it fails at the very end.
    ExtractResult r = Run({{"home.ovpn", "new home"}, {"new/a.ovpn", "A"}, {std::string(300, 'n') + ".ovpn", "N"}});
    EXPECT_EQ(r.status, ExtractStatus::Failed) << r.message;
    EXPECT_NE(r.message.find("nothing was changed"), std::string::npos) << r.message;
    EXPECT_EQ(Tree(Dest()), std::vector<std::string>{"home.ovpn"});
    EXPECT_EQ(prefix.get(dest + "home.ovpn"), "old home");
    EXPECT_TRUE(r.written.empty());
}

TEST_F(Import, ArchivesOfOtherTools) {
    // zip with folders and a link kept as a link, 7z, and a streamed entry.
    const fs::path work = prefix.root() / "work";
    fs::create_directories(work / "tree" / "office");
    std::ofstream(work / "tree" / "home.ovpn") << "HOME";
    std::ofstream(work / "tree" / "office" / "ca.pem") << "CA";
    const std::string w = vvc::test::Quote(work);
    std::string out;
    // The link is made by the Linux shell and gone once zipped: under Wine a Windows
    // program can neither make one nor remove a folder holding one.
    ASSERT_EQ(vvc::test::RunCommand("cd " + w + "/tree && { ln -s /etc/passwd passwd.pem && zip -qry ../zip.zip .; "
                                    "s=$?; rm -f passwd.pem; [ $s = 0 ]; } && 7z a -bd ../7z.zip home.ovpn office >/dev/null && "
                                    "printf STREAM | zip -q ../stream.zip - && printf '@ -\\n@=stream.pem\\n' | "
                                    "zipnote -w ../stream.zip", &out), 0) << out;

    ExtractResult r = ExtractArchive((work / "zip.zip").string(), dest, handler);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Tree(Dest()), (std::vector<std::string>{"home.ovpn", "office/", "office/ca.pem"}));
    EXPECT_EQ(r.refused, std::vector<std::string>{"passwd.pem: a link (not created)"});

    fs::remove_all(Dest());
    prefix.mkdir(dest);
    r = ExtractArchive((work / "7z.zip").string(), dest, handler);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(prefix.get(dest + "office\\ca.pem"), "CA");

    r = ExtractArchive((work / "stream.zip").string(), dest, handler);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(prefix.get(dest + "stream.pem"), "STREAM");
}

TEST_F(Import, NamesComeBackInTheCodePage) {
    ExtractResult r = Run({{"caf\xC3\xA9.pem", "CAFE"}, {"\xE2\x82\xAC.pem", "EURO"}, {"\xE4\xB8\xAD.pem", "ZH"}});
    ASSERT_TRUE(r.ok()) << r.message;
    // Program paths in the program's text: the code page on Linux, UTF-8 on Windows.
    auto text = [](const char* utf8) { return vvc::platform::Utf8ToCodePageOrThrow(utf8); };
    EXPECT_EQ(prefix.get(dest + text("caf\u00E9.pem")), "CAFE");
    EXPECT_EQ(prefix.get(dest + text("\u20AC.pem")), "EURO");  // the euro sign has a place in the code page
#ifdef _WIN32
    EXPECT_EQ(prefix.get(dest + "\u4E2D.pem"), "ZH");  // file names hold any character there
    EXPECT_TRUE(r.refused.empty());
#else
    EXPECT_EQ(r.refused.size(), 1u);  // this one has no place in the code page
#endif
}

// Folders named by native path, so the same test runs on Windows, where there is no
// prefix: a UTF-8 entry name arrives with its own name, not its bytes read in another
// code page.
TEST(ImportNames, AUtf8EntryNameArrivesWithItsOwnName) {
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / ("vvc-names-" + std::to_string(rd()) + std::to_string(rd()));
    ASSERT_TRUE(fs::create_directories(root / "out"));
    struct Cleanup {
        fs::path root;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup{root};
    const fs::path zip = root / "t.zip";
    ASSERT_TRUE(WriteFixture(zip, {{"B\xC3\xBCro.ovpn", "BUERO"}, {"Sub\xC3\xA9/caf\xC3\xA9.pem", "CAFE"}}));
    {
        // Read strictly, a name without the UTF-8 flag (bit 11) would come as CP437.
        int error = 0;
        zip_t* za = zip_open(vvc::test::ZipPath(zip).c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(za, nullptr);
        EXPECT_STREQ(zip_get_name(za, 0, ZIP_FL_ENC_STRICT), "B\xC3\xBCro.ovpn");
        zip_discard(za);
    }

#ifdef _WIN32
    const char sep = '\\';
#else
    const char sep = '/';  // a program path beginning with "/" is native
#endif
    ExtractHandler handler;
    const ExtractResult r = ExtractArchive(vvc::platform::NativeNameToCodePage(zip),
                                         vvc::platform::NativeNameToCodePage(root / "out") + sep, handler);
    ASSERT_TRUE(r.ok()) << r.message;

    // The system's own names of what was made (UTF-8 from the native names).
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root / "out"); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == vvc::platform::kFolderLockName) continue;
        const std::u8string rel = fs::relative(it->path(), root / "out").generic_u8string();
        names.emplace_back(rel.begin(), rel.end());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B\xC3\xBCro.ovpn", "Sub\xC3\xA9", "Sub\xC3\xA9/caf\xC3\xA9.pem"}));
    std::string bytes;
    EXPECT_TRUE(vvc::archive::detail::ReadWholeFile(root / "out" / fs::path(u8"B\u00FCro.ovpn"), bytes));
    EXPECT_EQ(bytes, "BUERO");
}
