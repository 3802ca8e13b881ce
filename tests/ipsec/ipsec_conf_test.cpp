// ipsec.conf sections: the written form to the byte, search, reading, removal,
// overwrite, and what happens when the file cannot be read or written.
#include "ipsec/ipsec_conf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/device_names.h"
#include "common/text_lines.h"
#include "ipsec/ipsec_listing.h"
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "support/temp_prefix.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace vvc::ipsec;
using vvc::test::TempPrefix;

namespace {

// The paths are Windows-form; each test hands the same string to the code under test and to
// TempPrefix's put, get, mkdir and native, so both resolve it to one place in the prefix.
const std::string kClientDir = "C:\\Program Files\\OpenVPN";
const std::string kConf = kClientDir + "\\ipsec\\ipsec.conf";
// The scratch name used by removal and overwrite: the tests require that no file of this name is
// left after any write, and that a folder standing in its place makes those writes fail naming it.
const std::string kScratch = kClientDir + "\\ipsec\\ipsec.dll";
const std::string kIpsecDir = kClientDir + "\\ipsec";

// Each line gets CR LF, the last one included: SectionLines ends with an empty line, so a joined
// section closes with "\r\n\r\n", as the expected strings in the tests show.
std::string Crlf(const std::vector<std::string>& lines) { return vvc::JoinLines(lines); }

// The tunnel of the worked examples.
Section BranchOffice(TunnelKind kind) {
    // Every field is filled, including ones the kind does not write (presharedKey for X.509; mac,
    // rekeying and caCertificate for the preshared key), so the byte examples also prove those
    // fields stay out of the file.
    Section s;
    s.kind = kind;
    s.name = "branch_office";
    s.ipAddress = "192.0.2.10";
    s.remoteSubnet = "10.1.0.0/16";
    s.caCertificate = "ExampleRootCA";
    s.mac = "00:11:22:33:44:55";
    s.rekeying = "600";
    s.presharedKey = "s3cr=t key!";
    // The two option sets match the two byte examples: auto, SHA and Yes for X.509; lan, no auth
    // mode and No for the preshared key.
    if (kind == TunnelKind::X509) {
        s.network = Network::Auto;
        s.authMode = AuthMode::SHA;
        s.pfs = Pfs::Yes;
    } else {
        s.network = Network::Lan;
        s.pfs = Pfs::No;
    }
    return s;
}

// Twelve lines: the start line, ten indented key lines and the closing blank line, matching the
// count the append test expects from SectionLines.
const std::string kX509Example =
    "conn branch_office\r\n"
    " left=%any\r\n"
    " Mac=00:11:22:33:44:55\r\n"
    " right=192.0.2.10\r\n"
    " rightsubnet=10.1.0.0/16\r\n"
    " rightca=ExampleRootCA\r\n"
    " network=auto\r\n"
    " auto=start\r\n"
    " rekey=600\r\n"
    " authmode=SHA\r\n"
    " pfs=Yes\r\n"
    "\r\n";

// Nine lines; the key is written as it stands, its "=" and blank included, and no rightca, Mac,
// rekey or authmode line appears.
const std::string kPskExample =
    "conn branch_office\r\n"
    " left=%any\r\n"
    " right=192.0.2.10\r\n"
    " rightsubnet=10.1.0.0/16\r\n"
    " presharedkey=s3cr=t key!\r\n"
    " network=lan\r\n"
    " auto=start\r\n"
    " pfs=No\r\n"
    "\r\n";

// A file written by hand: other blocks, comments, sections that differ from
// "office" only in case or blanks, a preshared-key section.
const std::vector<std::string> kHandWritten = {
    "# ipsec.conf written by hand",  // 0
    "config setup",                  // 1
    " plutodebug=none",              // 2
    "",                              // 3
    "conn %default",                 // 4
    " keyingtries=1",                // 5
    "",                              // 6
    "conn office",                   // 7
    " left=%any",                    // 8
    " Mac=00:11",                    // 9
    " right=192.0.2.1",              // 10
    " rightsubnet=10.0.0.0/8",       // 11
    " rightca=CA1",                  // 12
    " network=lan",                  // 13
    " auto=start",                   // 14
    " rekey=300",                    // 15
    " authmode=MD5",                 // 16
    " pfs=No",                       // 17
    "",                              // 18
    "# branch below",                // 19
    "conn branch",                   // 20
    " left=%any",                    // 21
    " right=198.51.100.7",           // 22
    " rightsubnet=10.2.0.0/16",      // 23
    " presharedkey=k1",              // 24
    " network=ras",                  // 25
    " auto=start",                   // 26
    " pfs=Yes",                      // 27
    "",                              // 28
    "ca root",                       // 29
    " cacert=root.pem",              // 30
    "",                              // 31
    "conn Office",                   // 32
    " right=203.0.113.9",            // 33
    "conn office ",                  // 34
    " right=203.0.113.10",           // 35
    " conn office",                  // 36
    "conn  office",                  // 37
    " right=203.0.113.11",           // 38
    " pfs=Yes",                      // 39
};

// Lines [from, to) of kHandWritten left out.
std::vector<std::string> HandWrittenWithout(std::initializer_list<std::pair<size_t, size_t>> ranges) {
    // Keeps each index that lies in none of the half-open ranges; for example {{7, 19}} drops
    // "conn office" through the blank line at 18 and keeps "# branch below" at 19.
    std::vector<std::string> out;
    for (size_t i = 0; i < kHandWritten.size(); ++i) {
        bool dropped = false;
        for (auto [from, to] : ranges) dropped |= (i >= from && i < to);
        if (!dropped) out.push_back(kHandWritten[i]);
    }
    return out;
}

// The folder's entries, less the lock file the writes take their turns on.
std::set<std::string> FolderEntries(const TempPrefix& p, const std::string& dir) {
    // Lists the folder's names without the lock file, so before-and-after comparisons see only
    // files the writes might have added or left behind.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(p.native(dir)))
        if (e.path().filename().string() != vvc::platform::kFolderLockName) names.insert(e.path().filename().string());
    return names;
}

#ifndef _WIN32  // POSIX modes: their checks are Linux's
// Masking with perms::all keeps only the nine read, write and execute bits, so the expected values
// compare without setuid, setgid or sticky bits.
fs::perms Perms(const TempPrefix& p, const std::string& path) {
    return fs::status(p.native(path)).permissions() & fs::perms::all;
}
#endif

}  // namespace

// Both paths are the client folder joined with backslashes; the folder does not have to exist.
TEST(IpsecConf, PathsAreBuiltFromTheClientDir) {
    EXPECT_EQ(IpsecConfPath("C:\\X"), "C:\\X\\ipsec\\ipsec.conf");
    EXPECT_EQ(IpsecScratchPath("C:\\X"), "C:\\X\\ipsec\\ipsec.dll");
}

// Each kind is appended once to a missing file and once to an empty one; both must yield exactly
// the example bytes, and a file the append creates is owner read and write only.
TEST(IpsecConf, WorkedExamplesAreAppendedByteForByte) {
    VVC_NEEDS_PREFIX();
    struct Case { TunnelKind kind; const std::string* bytes; size_t lines; } cases[] = {
        {TunnelKind::X509, &kX509Example, 12},
        {TunnelKind::PresharedKey, &kPskExample, 9},
    };
    // A fresh TempPrefix for each pass keeps the two passes from seeing each other's file.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KindText(c.kind)));
        EXPECT_EQ(SectionLines(BranchOffice(c.kind)).size(), c.lines);
        for (bool fileExists : {false, true}) {
            TempPrefix p;
            p.mkdir(kIpsecDir);
            if (fileExists) p.put(kConf, "");
            AppendSection(kClientDir, BranchOffice(c.kind));
            EXPECT_EQ(p.get(kConf), *c.bytes);
#ifndef _WIN32
            if (!fileExists) {
                EXPECT_EQ(Perms(p, kConf), fs::perms::owner_read | fs::perms::owner_write);
            }
#endif
        }
    }
}

// With nothing set, every key of the kind is still written, with an empty value; only "left=%any"
// and "auto=start" keep fixed values, and a Section without a kind is refused with
// invalid_argument.
TEST(IpsecConf, UnsetValuesAndOptionsGiveBareKeys) {
    Section x509;
    x509.kind = TunnelKind::X509;
    EXPECT_EQ(Crlf(SectionLines(x509)),
              "conn \r\n left=%any\r\n Mac=\r\n right=\r\n rightsubnet=\r\n rightca=\r\n network=\r\n"
              " auto=start\r\n rekey=\r\n authmode=\r\n pfs=\r\n\r\n");
    Section psk;
    psk.kind = TunnelKind::PresharedKey;
    EXPECT_EQ(Crlf(SectionLines(psk)),
              "conn \r\n left=%any\r\n right=\r\n rightsubnet=\r\n presharedkey=\r\n network=\r\n"
              " auto=start\r\n pfs=\r\n\r\n");
    EXPECT_THROW(SectionLines(Section{}), std::invalid_argument);
}

// Network options rank lan over ras over auto, whatever else is set; for example lan, ras and auto
// all set give Lan, ras and auto give Ras.
TEST(IpsecConf, OptionRulesPickTheWinningValue) {
    struct Net { bool lan, ras, aut; Network want; } nets[] = {
        {false, false, false, Network::None}, {true, false, false, Network::Lan},
        {false, true, false, Network::Ras},   {false, false, true, Network::Auto},
        {true, true, true, Network::Lan},     {false, true, true, Network::Ras},
        {true, false, true, Network::Lan},    {true, true, false, Network::Lan},
    };
    for (const auto& n : nets) EXPECT_EQ(NetworkFromOptions(n.lan, n.ras, n.aut), n.want) << n.lan << n.ras << n.aut;
    // For the two-option rules the second option wins when both are set: index 0 is None, 1 the
    // first option, 2 the second, giving MD5 or SHA for the auth mode and Yes or No for PFS.
    struct Two { bool first, second; int want; } twos[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 2}};
    const AuthMode auth[] = {AuthMode::None, AuthMode::MD5, AuthMode::SHA};
    const Pfs pfs[] = {Pfs::None, Pfs::Yes, Pfs::No};
    for (const auto& t : twos) {
        EXPECT_EQ(AuthModeFromOptions(t.first, t.second), auth[t.want]) << t.first << t.second;
        EXPECT_EQ(PfsFromOptions(t.first, t.second), pfs[t.want]) << t.first << t.second;
    }
    // Kind text must match exactly, case included: "preshared key" in lower case gives None.
    EXPECT_EQ(KindFromText("X.509 authentication"), TunnelKind::X509);
    EXPECT_EQ(KindFromText("Preshared key"), TunnelKind::PresharedKey);
    EXPECT_EQ(KindFromText("preshared key"), TunnelKind::None);
    EXPECT_EQ(KindFromText(""), TunnelKind::None);
}

// Before the section goes on, an unended last line is ended with CR LF; a CR alone already counts
// as an end, a LF alone does not, so "# unix line\n" gets a further "\r\n".
TEST(IpsecConf, AppendEndsAnOpenLastLineFirst) {
    VVC_NEEDS_PREFIX();
    struct Case { std::string before, kept; } cases[] = {
        {"conn a\r\n pfs=No\r\n", "conn a\r\n pfs=No\r\n"},
        {"conn a\r\n pfs=No", "conn a\r\n pfs=No\r\n"},      // no final line end
        {"conn a\r\n pfs=No\r", "conn a\r\n pfs=No\r"},      // a CR alone ends a line
        {"# unix line\n", "# unix line\n\r\n"},              // a LF alone does not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TempPrefix p;
        p.put(kConf, c.before);
        // Group read is granted first so the test can see a preshared-key append take it away
        // again.
        fs::permissions(p.native(kConf), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        AppendSection(kClientDir, BranchOffice(TunnelKind::PresharedKey));
        EXPECT_EQ(p.get(kConf), c.kept + kPskExample);
        // The appended name must be the last connection read back from the file, so the append
        // lands after every existing section.
        auto names = ConnectionNames(ReadConfLines(kClientDir));
        EXPECT_TRUE(!names.empty() && names.back() == "branch_office");
#ifndef _WIN32
        // The key is the owner's: the group's reading goes, the owner's rights stay.
        EXPECT_EQ(Perms(p, kConf), fs::perms::owner_read | fs::perms::owner_write);
#endif
    }
}

// A name is found only when "conn " plus the name equals a whole line, case and blanks included:
// "office " finds "conn office ", " office" finds "conn  office", while "root" misses "ca root"
// and "offic" misses "conn office".
TEST(IpsecConf, SearchMatchesTheWholeStartLineOnly) {
    VVC_NEEDS_PREFIX();
    struct Case { std::string name; bool found; } cases[] = {
        {"office", true}, {"Office", true}, {"branch", true}, {"%default", true},
        {"offic", false}, {"OFFICE", false}, {"office ", true}, {" office", true},  // "conn office " / "conn  office"
        {"root", false}, {"", false}, {"branch_office", false},
    };
    TempPrefix p;
    p.put(kConf, Crlf(kHandWritten));
    for (const auto& c : cases) EXPECT_EQ(SectionExists(kClientDir, c.name), c.found) << '"' << c.name << '"';

    // The file's "conn " line, with its blank, lets the empty name match; HasSectionLine shows a
    // bare "conn" without the blank does not.
    p.put(kConf, "conn x\r\nconn \r\n");
    EXPECT_TRUE(SectionExists(kClientDir, ""));
    EXPECT_FALSE(HasSectionLine({"conn x", "conn"}, ""));
}

// Reading starts at each matching start line and takes key lines until the section's pfs line or
// the next top-level start line, whichever comes first.
TEST(IpsecConf, ReadingFollowsStartAndPfsLines) {
    VVC_NEEDS_PREFIX();
    SectionValues office;
    office.found = true;
    office.mac = "00:11";
    office.kind = TunnelKind::X509;
    office.ipAddress = "192.0.2.1";
    office.remoteSubnet = "10.0.0.0/8";
    office.caCertificate = "CA1";
    office.network = Network::Lan;
    office.rekeying = "300";
    office.authMode = AuthMode::MD5;
    office.pfs = Pfs::No;

    SectionValues branch;
    branch.found = true;
    branch.ipAddress = "198.51.100.7";
    branch.remoteSubnet = "10.2.0.0/16";
    branch.presharedKey = "k1";
    branch.kind = TunnelKind::PresharedKey;
    branch.network = Network::Ras;
    branch.pfs = Pfs::Yes;

    // "conn Office" has no PFS line: the next block ("conn office ") ends it.
    SectionValues upper;
    upper.found = true;
    upper.ipAddress = "203.0.113.9";

    // Traced: the first "conn t" gives right=1, rightsubnet=sub1, Mac=m and stops at pfs=No; the
    // second overrides right with 2, sets an empty rekey, the key k and pfs=Yes, then stops before
    // " right=late"; its empty network and authmode lines leave those fields unset.
    SectionValues twoOfOneName;  // the later section wins where both set a field
    twoOfOneName.found = true;
    twoOfOneName.ipAddress = "2";
    twoOfOneName.remoteSubnet = "sub1";
    twoOfOneName.rekeying = "";
    twoOfOneName.pfs = Pfs::Yes;
    twoOfOneName.presharedKey = "k";
    twoOfOneName.mac = "m";
    twoOfOneName.kind = TunnelKind::PresharedKey;  // the last kind line read

    // Section a has no pfs line; "conn b" ends it, so b's network and the right=c after b's pfs
    // line are never read.
    SectionValues noPfs;  // never reads into the next section
    noPfs.found = true;
    noPfs.ipAddress = "a";
    noPfs.authMode = AuthMode::SHA;

    // An empty pfs line does not stop reading and leaves PFS unset; neither the blank line nor the
    // column-0 comment ends the section, so network=auto is still read before "conn b".
    SectionValues emptyPfs;  // as an empty " pfs=" line was once written: the same
    emptyPfs.found = true;
    emptyPfs.ipAddress = "a";
    emptyPfs.network = Network::Auto;  // a comment in column 0 ends nothing

    // Each case is read both from lines in memory and from a file written with CR LF, so the two
    // readers must agree.
    struct Case { const char* what; std::vector<std::string> lines; std::string name; SectionValues want; } cases[] = {
        {"office among other blocks", kHandWritten, "office", office},
        {"preshared-key section", kHandWritten, "branch", branch},
        {"case differs", kHandWritten, "Office", upper},
        {"not there", kHandWritten, "nowhere", SectionValues{}},
        {"two sections of one name",
         {"conn t", " right=1", " rightsubnet=sub1", " Mac=m", " pfs=No", "conn u", " right=9", " pfs=No",
          "conn t", " right=2", " rekey=", " presharedkey=k", " network=", " authmode=", " pfs=Yes", " right=late"},
         "t", twoOfOneName},
        {"no PFS line", {"conn a", " right=a", " authmode=SHA", "", "conn b", " right=b", " network=auto", " pfs=No", " right=c"},
         "a", noPfs},
        {"empty PFS line",
         {"conn a", " right=a", " pfs=", "", "# note", " network=auto", "conn b", " right=b", " pfs=No"},
         "a", emptyPfs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadSectionLines(c.lines, c.name), c.want);
        TempPrefix p;
        p.put(kConf, Crlf(c.lines));
        EXPECT_EQ(ReadSection(kClientDir, c.name), c.want);
    }
}

// ApplyTo overwrites only the fields the file set: the IP address and PFS change, and every other
// field of the shown section, the kind included, stays.
TEST(IpsecConf, ValuesReadApplyOnlyWhereSet) {
    Section shown = BranchOffice(TunnelKind::X509);
    SectionValues v = ReadSectionLines({"conn n", " right=1.2.3.4", " pfs=No"}, "n");
    v.ApplyTo(shown);
    Section want = BranchOffice(TunnelKind::X509);
    want.ipAddress = "1.2.3.4";
    want.pfs = Pfs::No;
    EXPECT_EQ(shown, want);
}

// Only one trailing copy of the suffix is taken off; an entry without it comes back unchanged, and
// the suffix alone gives the empty name.
TEST(IpsecConf, TunnelNameFromListEntry) {
    const std::string suffix = "   (IPsec)";
    struct Case { std::string entry, name; } cases[] = {
        {"office   (IPsec)", "office"},
        {"office", "office"},
        {"   (IPsec)", ""},
        {"a   (IPsec)   (IPsec)", "a   (IPsec)"},
        {"office (SSL/TLS)", "office (SSL/TLS)"},
    };
    for (const auto& c : cases) EXPECT_EQ(TunnelNameFromEntry(c.entry, suffix), c.name) << c.entry;
}

// A section runs from its start line through its indented lines (blank, tab or space first) and
// the blank lines right after them; a column-0 comment followed by the next top-level line or the
// end of file stays, with the blanks after it.
TEST(IpsecConf, RemovalDropsTheSectionUpToTheNextTopLevelLine) {
    VVC_NEEDS_PREFIX();
    struct Case { const char* what; std::vector<std::string> lines; std::string name; std::vector<std::string> kept; } cases[] = {
        {"section before a comment", kHandWritten, "office", HandWrittenWithout({{7, 19}})},
        {"section before a ca block", kHandWritten, "branch", HandWrittenWithout({{20, 29}})},
        {"section before another conn", kHandWritten, "%default", HandWrittenWithout({{4, 7}})},
        {"case and blanks differ", kHandWritten, "Office", HandWrittenWithout({{32, 34}})},
        {"trailing blank", kHandWritten, "office ", HandWrittenWithout({{34, 37}})},  // " conn office" is indented
        {"no match keeps everything", kHandWritten, "nowhere", kHandWritten},
        {"last section to the end", {"conn a", " pfs=No", "", "conn b", " right=1", "", "  "}, "b",
         {"conn a", " pfs=No", ""}},
        {"two sections of one name",
         {"conn a", " right=1", "", "conn b", " right=2", "", "conn a", " right=3", "", "# end"}, "a",
         {"conn b", " right=2", "", "# end"}},
        {"indented lines belong to the section",
         {"conn a", " right=1", "  # note", "\tkey=x", "", "config setup", " x=1"}, "a",
         {"config setup", " x=1"}},
        {"empty name", {"conn ", " right=1", "conn x", " right=2"}, "", {"conn x", " right=2"}},
        // The start line's text inside other lines (an LF alone does not end a line).
        {"start text inside lines", {"# conn a", "xconn a", "conn a2", "b\nconn a", "conn b"}, "a",
         {"# conn a", "xconn a", "conn a2", "b\nconn a", "conn b"}},
    };
    // Removal is checked in memory and on the file, and the file form must also leave no scratch
    // file behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RemoveSectionLines(c.lines, c.name), c.kept);
        TempPrefix p;
        p.put(kConf, Crlf(c.lines));
        RemoveTunnelSection(kClientDir, c.name);
        EXPECT_EQ(p.get(kConf), Crlf(c.kept));
        EXPECT_FALSE(p.exists(kScratch));
    }
}

#ifndef _WIN32
// The IPsec service reads ipsec.conf under another account: a rewrite keeps the
// file's mode; only a file the rewrite creates is owner-only. A write that puts a
// preshared key into the file takes the reading away from group and others.
TEST(IpsecConf, ARewriteKeepsTheFileModeAndAKeyStaysTheOwners) {
    // Only the read bits of group and others are taken away: a group-writable file keeps
    // group_write after a key is appended, while a file the write creates starts as owner read and
    // write.
    VVC_NEEDS_PREFIX();
    using P = fs::perms;
    const P ownerOnly = P::owner_read | P::owner_write;
    const P shared = ownerOnly | P::group_read | P::others_read;
    enum Op { Remove, ReplaceX509, ReplaceKey, AppendX509, AppendKey };
    struct Case { const char* what; bool exists; P before, after; Op op; } cases[] = {
        {"remove from a shared file", true, shared, shared, Remove},
        {"overwrite in a shared file", true, shared, shared, ReplaceX509},
        {"overwrite in a group-readable file", true, ownerOnly | P::group_read, ownerOnly | P::group_read, ReplaceX509},
        {"overwrite creates the file", false, P::none, ownerOnly, ReplaceX509},
        {"append to a shared file", true, shared, shared, AppendX509},
        {"key overwritten in a shared file", true, shared, ownerOnly, ReplaceKey},
        {"key overwritten in a group-readable file", true, ownerOnly | P::group_read, ownerOnly, ReplaceKey},
        {"key appended to a shared file", true, shared, ownerOnly, AppendKey},
        {"key appended to a group-writable file", true, shared | P::group_write, ownerOnly | P::group_write, AppendKey},
        {"key appended to an owner-only file", true, ownerOnly, ownerOnly, AppendKey},
        {"key overwrite creates the file", false, P::none, ownerOnly, ReplaceKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempPrefix p;
        p.mkdir(kIpsecDir);
        const bool append = c.op == AppendX509 || c.op == AppendKey;
        if (c.exists) {
            // For an append the existing file holds no branch_office section, since an append of a
            // name already present is refused; remove and replace start from a file that holds
            // one.
            p.put(kConf, append ? "conn b\r\n pfs=No\r\n" : "conn branch_office\r\n pfs=No\r\n\r\nconn b\r\n");
            fs::permissions(p.native(kConf), c.before);
        }
        // Only the preshared-key ops put a key into the file, so only they are expected to narrow
        // the mode.
        const TunnelKind kind = c.op == ReplaceKey || c.op == AppendKey ? TunnelKind::PresharedKey : TunnelKind::X509;
        if (c.op == Remove) RemoveTunnelSection(kClientDir, "branch_office");
        else if (append) AppendSection(kClientDir, BranchOffice(kind));
        else ReplaceSection(kClientDir, BranchOffice(kind));
        EXPECT_EQ(Perms(p, kConf), c.after);
        EXPECT_FALSE(p.exists(kScratch));
    }
}
#endif

// A key line commented out by hand in column 0 is still inside its section: the
// lines after it go with the section, never into the block before it.
TEST(IpsecConf, RemovalTakesTheLinesAfterAHandCommentedKeyLine) {
    // The section x holds column-0 comments and blanks between its key lines; removal must take
    // everything up to its closing blank, and the comments after it are judged as in the removal
    // test above.
    VVC_NEEDS_PREFIX();
    using Lines = std::vector<std::string>;
    const Lines before = {"conn a", " right=1", " pfs=No", ""};
    const Lines commented = {"#rightsubnet=10.0.0.0/8"};
    // The first `dropped` lines of `after` (blank lines after the section) go with it.
    struct Case { const char* what; Lines inside, after; size_t dropped = 0; } cases[] = {
        {"section at the end of the file", commented, {}},
        {"comment directly before the next conn", commented, {"# next one", "conn b", " right=3"}},
        {"config block after it", commented, {"config setup", " x=1"}},
        {"ca block after blanks and comments", commented, {"", "", "# the root", "", "ca root", " cacert=r.pem"}, 2},
        {"comments and a blank inside", {"#mac=1", "", "#x"}, {"conn b"}},
        {"comment at the end of the file", commented, {"# end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines = before;
        // The file is built as section a, then x with its inside lines, its last key lines and a
        // blank, then the case's trailing lines.
        lines.insert(lines.end(), {"conn x", " right=2"});
        lines.insert(lines.end(), c.inside.begin(), c.inside.end());
        lines.insert(lines.end(), {" rightca=CA9", " pfs=Yes", ""});
        lines.insert(lines.end(), c.after.begin(), c.after.end());
        Lines want = before;
        // The expected file is section a plus the trailing lines less the first `dropped` of them,
        // the blanks that go with x.
        want.insert(want.end(), c.after.begin() + static_cast<std::ptrdiff_t>(c.dropped), c.after.end());
        EXPECT_EQ(RemoveSectionLines(lines, "x"), want);
        TempPrefix p;
        p.put(kConf, Crlf(lines));
        RemoveTunnelSection(kClientDir, "x");
        EXPECT_EQ(p.get(kConf), Crlf(want));
        // Reading section a stops at its own pfs line, so x's rightca is never taken as a's.
        EXPECT_EQ(ReadSection(kClientDir, "a").caCertificate, std::nullopt);
    }
}

#ifdef _WIN32
// A hidden ipsec.conf is still the file: the save must find its sections and not
// append a second one of the same name.
TEST(IpsecConf, AHiddenFileIsStillSearched) {
    // A folder of the test's own: on Windows program paths are the machine's.
    const fs::path dir = fs::temp_directory_path() / ("vvc-hidden-ipsec-" + std::to_string(GetCurrentProcessId()));
    // The test makes its own folder; the process id in its name keeps parallel runs apart.
    fs::create_directories(dir / "ipsec");
    const std::string from = dir.string();
    const std::string conf = IpsecConfPath(from);
    { std::ofstream(conf, std::ios::binary) << "conn a\r\n pfs=No\r\n\r\n"; }
    // Hidden and system attributes are set together, so the search and the read must still open
    // the file.
    ASSERT_TRUE(SetFileAttributesA(conf.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(SectionExists(from, "a"));
    EXPECT_TRUE(ReadSection(from, "a").found);
    // The attributes are set back to normal before the folder is removed.
    SetFileAttributesA(conf.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir);
}
#endif

// The first line ends with a CR alone and the last has no line end; after removing y, every kept
// line is written with CR LF, and the trailing column-0 comment stays.
TEST(IpsecConf, RemovalRewritesEveryKeptLineWithCrLf) {
    VVC_NEEDS_PREFIX();
    TempPrefix p;
    p.put(kConf, "# a\rconn x\r\n pfs=No\r\nconn y\r\n right=1\r\n# last");
    RemoveTunnelSection(kClientDir, "y");
    EXPECT_EQ(p.get(kConf), "# a\r\nconn x\r\n pfs=No\r\n# last\r\n");
}

// With no file, reading gives no lines, the name is not found, and removal neither creates the
// file nor leaves a scratch file.
TEST(IpsecConf, AMissingFileReadsAsEmptyAndStaysMissing) {
    VVC_NEEDS_PREFIX();
    TempPrefix p;
    p.mkdir(kIpsecDir);
    EXPECT_TRUE(ReadConfLines(kClientDir).empty());
    EXPECT_FALSE(SectionExists(kClientDir, "a"));
    EXPECT_FALSE(ReadSection(kClientDir, "a").found);
    RemoveTunnelSection(kClientDir, "a");
    EXPECT_FALSE(p.exists(kConf));
    EXPECT_FALSE(p.exists(kScratch));
}

// Another program's save holds the lock of the ipsec folder (here: another thread,
// which counts as another holder). A write waits for it; one that cannot have it in
// time fails naming ipsec.conf and changes nothing.
TEST(IpsecConf, WritesTakeTheirTurnOnTheFolderLock) {
    VVC_NEEDS_PREFIX();
    // Append, remove and replace each run once while the lock is held too long and once while it
    // is released in time.
    const std::function<void()> ops[] = {
        [] { AppendSection(kClientDir, BranchOffice(TunnelKind::PresharedKey)); },
        [] { RemoveTunnelSection(kClientDir, "office"); },
        [] { ReplaceSection(kClientDir, BranchOffice(TunnelKind::X509)); },
    };
    // The lock wait is a setting shared by all writes; it is saved here and put back after each
    // case.
    const auto savedWait = vvc::platform::FolderLockWait();
    for (bool released : {false, true}) {
        for (const auto& op : ops) {
            SCOPED_TRACE(released ? "released in time" : "held too long");
            TempPrefix p;
            p.put(kConf, Crlf(kHandWritten));
            std::promise<void> taken, release;
            // The holder either keeps the lock for 200 ms, within the 5000 ms wait, or until
            // released, beyond the 300 ms wait.
            std::thread holder([&] {
                vvc::platform::FolderLock lock(kIpsecDir, "holder");
                taken.set_value();
                if (released) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                else release.get_future().wait();
            });
            // Waiting until the holder has the lock makes sure the write has to wait for it.
            taken.get_future().wait();
            vvc::platform::SetFolderLockWait(std::chrono::milliseconds(released ? 5000 : 300));
            if (released) {
                EXPECT_NO_THROW(op());
                EXPECT_NE(p.get(kConf), Crlf(kHandWritten));
            } else {
                // A write that times out must throw FileError naming ipsec.conf with the
                // folder-locked reason and leave the file byte for byte as it was.
                try {
                    op();
                    ADD_FAILURE() << "no FileError";
                } catch (const vvc::FileError& e) {
                    EXPECT_EQ(e.file(), kConf);
                    EXPECT_EQ(e.reason(), vvc::platform::kFolderLockedReason);
                }
                EXPECT_EQ(p.get(kConf), Crlf(kHandWritten));
                // The holder is let go only after the checks, so the failed write could not have
                // taken the lock late.
                release.set_value();
            }
            holder.join();
            vvc::platform::SetFolderLockWait(savedWait);
            // Whether it waited or failed, the write leaves nothing in the folder but ipsec.conf
            // (the lock file aside).
            EXPECT_EQ(FolderEntries(p, kIpsecDir), std::set<std::string>{"ipsec.conf"});
        }
    }
}

// The save looked for the name before its question; when another program has saved
// a tunnel of that name since, the append would give it a second section.
TEST(IpsecConf, AnAppendOfANameSavedMeanwhileChangesNothing) {
    // The file already has a branch_office section; the append must throw FileError naming the
    // file with the tunnel's name in its message, and must write nothing.
    VVC_NEEDS_PREFIX();
    TempPrefix p;
    const std::string before = "conn a\r\n pfs=No\r\n\r\n" + kPskExample;
    p.put(kConf, before);
    try {
        AppendSection(kClientDir, BranchOffice(TunnelKind::X509));
        ADD_FAILURE() << "no FileError";
    } catch (const vvc::FileError& e) {
        EXPECT_EQ(e.file(), kConf);
        EXPECT_NE(std::string(e.what()).find("branch_office"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p.get(kConf), before);
}

// A scratch file left from before holds a stale section; neither replace nor remove may let its
// content reach ipsec.conf, and it must be gone afterwards.
TEST(IpsecConf, AStaleScratchFileDoesNotLeak) {
    VVC_NEEDS_PREFIX();
    const std::string stale = "conn stale\r\n right=6.6.6.6\r\n pfs=No\r\n\r\n";
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "remove");
        TempPrefix p;
        p.put(kConf, "conn a\r\n pfs=No\r\n\r\nconn branch_office\r\n pfs=No\r\n");
        p.put(kScratch, stale);
        if (replace) ReplaceSection(kClientDir, BranchOffice(TunnelKind::X509));
        else RemoveTunnelSection(kClientDir, "branch_office");
        EXPECT_EQ(p.get(kConf), "conn a\r\n pfs=No\r\n\r\n" + (replace ? kX509Example : std::string()));
        EXPECT_FALSE(p.exists(kScratch));
    }
}

// Overwrite is one replacement of the file with the result of removal + append.
TEST(IpsecConf, ReplaceEqualsRemoveThenAppend) {
    VVC_NEEDS_PREFIX();
    // "<missing>" is a marker for no file at all; the other starts cover an empty file, an open
    // last line, a CR-only line end, two sections of one name and a file without the name.
    const std::vector<std::string> starts = {
        "<missing>",
        "",
        "conn branch_office\r\n right=old\r\n pfs=No\r\n\r\n# kept\r\nconn b\r\n pfs=Yes",  // open last line
        "conn a\r\n pfs=No\rconn branch_office\r\n right=1\r\nconn branch_office\r\n right=2\r\n\r\nca x\r\n",
        "conn other\r\n right=1\r\n",
    };
    for (TunnelKind kind : {TunnelKind::X509, TunnelKind::PresharedKey}) {
        for (const auto& start : starts) {
            SCOPED_TRACE(start);
            // Each run gets its own prefix, so the two ways start from the same bytes.
            auto run = [&](bool replace) {
                TempPrefix p;
                p.mkdir(kIpsecDir);
                if (start != "<missing>") p.put(kConf, start);
                if (replace) {
                    ReplaceSection(kClientDir, BranchOffice(kind));
                } else {
                    RemoveTunnelSection(kClientDir, "branch_office");
                    AppendSection(kClientDir, BranchOffice(kind));
                }
                EXPECT_FALSE(p.exists(kScratch));
                return p.get(kConf);
            };
            const std::string viaTwoSteps = run(false), viaReplace = run(true);
            EXPECT_EQ(viaReplace, viaTwoSteps);
            // In both ways the new section ends up last in the file, whatever the start.
            EXPECT_TRUE(viaReplace.ends_with(kind == TunnelKind::X509 ? kX509Example : kPskExample));
        }
    }
}

// A change in place: the section keeps its place among the others; the rest of the
// file stays as it was (every line ending with CR LF).
TEST(IpsecConf, AChangeInPlaceKeepsTheSectionWhereItStands) {
    // The expected bytes reuse SectionLines joined with CR LF, so the section always ends with its
    // blank line.
    const std::string section = Crlf(SectionLines(BranchOffice(TunnelKind::PresharedKey)));
    // The first section of the name is replaced where it stands, later sections of the name are
    // removed, and a missing name is appended at the end after its open last line is ended.
    struct Case { const char* what; std::string start, want; } cases[] = {
        {"between two others", "conn a\r\n pfs=No\r\n\r\nconn branch_office\r\n right=old\r\n pfs=\r\n\r\nconn b\r\n pfs=Yes\r\n",
         "conn a\r\n pfs=No\r\n\r\n" + section + "conn b\r\n pfs=Yes\r\n"},
        {"first of two of the name", "conn branch_office\r\n right=1\r\nca x\r\nconn branch_office\r\n right=2\r\n",
         section + "ca x\r\n"},
        {"not there: at the end", "conn a\r\n pfs=No", "conn a\r\n pfs=No\r\n" + section},
        {"empty file", "", section},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ReplaceSectionInPlaceBytes works on text alone; the file form below must give the same
        // bytes and leave no scratch file.
        EXPECT_EQ(ReplaceSectionInPlaceBytes(c.start, BranchOffice(TunnelKind::PresharedKey)), c.want);
    }
    VVC_NEEDS_PREFIX();
    TempPrefix p;
    p.mkdir(kIpsecDir);
    p.put(kConf, cases[0].start);
    ReplaceSectionInPlace(kClientDir, BranchOffice(TunnelKind::PresharedKey));
    EXPECT_EQ(p.get(kConf), cases[0].want);
    EXPECT_FALSE(p.exists(kScratch));
}

// For each written field and each of CR, LF and CR LF, the value is refused with CodePageError
// naming the field's caption but not echoing the text after the break, and neither append nor
// replace touches the file.
TEST(IpsecConf, LineBreaksAreRefusedBeforeAnythingIsWritten) {
    VVC_NEEDS_PREFIX();
    struct Case { TunnelKind kind; std::string Section::*field; const char* caption; } cases[] = {
        {TunnelKind::X509, &Section::name, "Configuration name"},
        {TunnelKind::X509, &Section::ipAddress, "IP address"},
        {TunnelKind::PresharedKey, &Section::remoteSubnet, "Remote subnet"},
        {TunnelKind::X509, &Section::caCertificate, "CA certificate"},
        {TunnelKind::X509, &Section::rekeying, "Re-keying"},
        {TunnelKind::X509, &Section::mac, "MAC address"},
        {TunnelKind::PresharedKey, &Section::presharedKey, "Preshared key"},
    };
    const std::string before = "conn branch_office\r\n pfs=No\r\n";
    for (const auto& c : cases) {
        for (const char* brk : {"\r", "\n", "\r\n"}) {
            SCOPED_TRACE(c.caption);
            Section s = BranchOffice(c.kind);
            // A member pointer picks the field, so one loop covers every written field of either
            // kind.
            s.*c.field = "bad" + std::string(brk) + "conn evil";
            try {
                ValidateSection(s);
                ADD_FAILURE() << "accepted";
            } catch (const vvc::CodePageError& e) {
                EXPECT_NE(std::string(e.what()).find(c.caption), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find("evil"), std::string::npos) << e.what();
            }
            TempPrefix p;
            p.mkdir(kIpsecDir);
            EXPECT_THROW(AppendSection(kClientDir, s), vvc::CodePageError);
            EXPECT_FALSE(p.exists(kConf));
            p.put(kConf, before);
            EXPECT_THROW(ReplaceSection(kClientDir, s), vvc::CodePageError);
            EXPECT_EQ(p.get(kConf), before);
        }
    }
    // A field that the section's kind does not write cannot break the file.
    Section x509 = BranchOffice(TunnelKind::X509);
    x509.presharedKey = "a\r\nb";
    EXPECT_NO_THROW(ValidateSection(x509));
}

// Device names are refused in any case ("nul", "PRN", "com4", "LPT2") by validation and by append,
// and the file is never created.
TEST(IpsecConf, ADevicesNameIsRefusedBeforeAnythingIsWritten) {
    VVC_NEEDS_PREFIX();
    TempPrefix p;
    p.mkdir(kIpsecDir);
    for (const char* name : {"nul", "PRN", "com4", "LPT2"}) {
        SCOPED_TRACE(name);
        Section s = BranchOffice(TunnelKind::PresharedKey);
        s.name = name;
        EXPECT_THROW(ValidateSection(s), vvc::DeviceNameError);
        EXPECT_THROW(AppendSection(kClientDir, s), vvc::DeviceNameError);
        EXPECT_FALSE(p.exists(kConf));
    }
}

// Without a kind, replace refuses before removing anything, so the existing section stays and the
// file keeps its bytes.
TEST(IpsecConf, WithoutAKindNothingIsRemovedOrWritten) {
    VVC_NEEDS_PREFIX();
    TempPrefix p;
    const std::string before = "conn branch_office\r\n pfs=No\r\n";
    p.put(kConf, before);
    Section s = BranchOffice(TunnelKind::X509);
    s.kind = TunnelKind::None;
    EXPECT_FALSE(HasKind(s));
    EXPECT_THROW(ReplaceSection(kClientDir, s), std::invalid_argument);
    EXPECT_THROW(AppendSection(kClientDir, s), std::invalid_argument);
    EXPECT_EQ(p.get(kConf), before);
}

// ---- files that cannot be read or written ------------------------------------

namespace {

// File rights bind everyone but root. As root, the body runs in a child process
// as "nobody", which is given the prefix first. The body returns "" when all is well.
void RunBoundByRights(const TempPrefix& p, const std::function<std::string()>& body) {
#ifdef _WIN32
    (void)p;
    // Here the body runs directly and must report no failure.
    EXPECT_EQ(body(), "");
#else
    // Without root the file modes already bind, so the body runs in this process.
    if (geteuid() != 0) {
        EXPECT_EQ(body(), "");
        return;
    }
    // The account the child becomes; the test takes this id as the unprivileged "nobody".
    const uid_t nobody = 65534;
    // The prefix and every entry in it are handed to that account so the child can reach them;
    // lchown changes a link itself, not its target.
    if (lchown(p.root().c_str(), nobody, nobody) != 0) FAIL() << "chown";
    for (const auto& e : fs::recursive_directory_iterator(p.root()))
        if (lchown(e.path().c_str(), nobody, nobody) != 0) FAIL() << "chown " << e.path();
    // The "fast" style forks the test process and runs the statement in the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child drops supplementary groups, then its group, then its user, in this order, since
    // after setuid it could no longer change groups; exit code 3 marks a failed drop, 1 a failed
    // body with its text on stderr, and only 0 passes.
    EXPECT_EXIT(
        {
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
            const std::string err = body();
            if (!err.empty()) {
                std::fputs(err.c_str(), stderr);
                _exit(1);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

// In each case an op meets a folder or file it cannot use; it must throw FileError naming the file
// that failed, kConf or kScratch, with that file in its message, and leave the folder entries and
// the file bytes unchanged.
TEST(IpsecConf, AFileThatCannotBeReadOrWrittenChangesNothing) {
    VVC_LINUX_ONLY("the cases are made with POSIX modes and owners");
    enum Setup { ReadOnlyFolder, ReadOnlyFolderNoFile, ReadOnlyFile, UnreadableFile, ScratchIsAFolder };
    using Op = std::function<void()>;
    const Op append = [] { AppendSection(kClientDir, BranchOffice(TunnelKind::X509)); };
    const Op remove = [] { RemoveTunnelSection(kClientDir, "office"); };
    const Op replace = [] {
        Section s = BranchOffice(TunnelKind::PresharedKey);
        s.name = "office";
        ReplaceSection(kClientDir, s);
    };
    const Op search = [] { SectionExists(kClientDir, "office"); };
    const Op read = [] { ReadSection(kClientDir, "office"); };
    // Which file is named follows how each op writes: an append writes ipsec.conf itself, while
    // remove and replace write the scratch file first, so a read-only folder fails them on the
    // scratch name.
    struct Case { const char* what; Setup setup; Op op; std::string file; } cases[] = {
        {"append, read-only folder, no file", ReadOnlyFolderNoFile, append, kConf},
        {"replace, read-only folder, no file", ReadOnlyFolderNoFile, replace, kScratch},
        {"remove, read-only folder", ReadOnlyFolder, remove, kScratch},
        {"replace, read-only folder", ReadOnlyFolder, replace, kScratch},
        {"append, read-only file", ReadOnlyFile, append, kConf},
        {"remove, read-only file", ReadOnlyFile, remove, kConf},
        {"replace, read-only file", ReadOnlyFile, replace, kConf},
        {"search, unreadable file", UnreadableFile, search, kConf},
        {"read, unreadable file", UnreadableFile, read, kConf},
        {"append, unreadable file", UnreadableFile, append, kConf},
        {"remove, unreadable file", UnreadableFile, remove, kConf},
        {"replace, unreadable file", UnreadableFile, replace, kConf},
        {"remove, scratch name taken by a folder", ScratchIsAFolder, remove, kScratch},
        {"replace, scratch name taken by a folder", ScratchIsAFolder, replace, kScratch},
    };
    const std::string content = Crlf(kHandWritten);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempPrefix p;
        p.mkdir(kIpsecDir);
        // Only the no-file setup leaves ipsec.conf out.
        if (c.setup != ReadOnlyFolderNoFile) p.put(kConf, content);
        if (c.setup == ScratchIsAFolder) p.mkdir(kScratch);
        // The entries are taken before the rights change, to compare against after the op.
        const auto entries = FolderEntries(p, kIpsecDir);
        const fs::path dir = p.native(kIpsecDir), conf = p.native(kConf);
        using P = fs::perms;
        // Read and exec only: the folder can be listed and entered, but nothing can be created or
        // renamed in it.
        if (c.setup == ReadOnlyFolder || c.setup == ReadOnlyFolderNoFile)
            fs::permissions(dir, P::owner_read | P::owner_exec);
        if (c.setup == ReadOnlyFile) fs::permissions(conf, P::owner_read | P::group_read);
        // Write only: the file can be opened for writing but not read, so every op, searches
        // included, must fail on reading.
        if (c.setup == UnreadableFile) fs::permissions(conf, P::owner_write);

        // Problems come back as text rather than test assertions, so a child process can report
        // them through stderr and its exit code.
        RunBoundByRights(p, [&]() -> std::string {
            try {
                c.op();
                return "no FileError";
            } catch (const vvc::FileError& e) {
                if (e.file() != c.file) return "FileError names " + e.file();
                if (std::string(e.what()).find(c.file) == std::string::npos) return "message without the file";
            } catch (const std::exception& e) {
                return std::string("other error: ") + e.what();
            }
            return "";
        });

        // Rights are given back so the checks below, and the prefix's cleanup, can read the folder
        // and the file.
        fs::permissions(dir, P::owner_all);
        if (fs::exists(conf)) fs::permissions(conf, P::owner_read | P::owner_write);
        EXPECT_EQ(FolderEntries(p, kIpsecDir), entries);
        if (c.setup != ReadOnlyFolderNoFile) {
            EXPECT_EQ(p.get(kConf), content);
        }
    }
}

// The read-only attribute binds whoever runs the program, root included.
TEST(IpsecConf, AReadOnlyFileIsNeverWritten) {
    // Unlike the case above, the op is not moved to another account, so when run as root the
    // file's missing write bits alone must stop each write.
    VVC_NEEDS_PREFIX();
    const std::function<void()> ops[] = {
        [] { AppendSection(kClientDir, BranchOffice(TunnelKind::X509)); },
        [] { RemoveTunnelSection(kClientDir, "office"); },
        [] { ReplaceSection(kClientDir, BranchOffice(TunnelKind::X509)); },
    };
    for (const auto& op : ops) {
        TempPrefix p;
        p.put(kConf, Crlf(kHandWritten));
        // Owner and group read only: no write bit is set.
        fs::permissions(p.native(kConf), fs::perms::owner_read | fs::perms::group_read);
        EXPECT_THROW(op(), vvc::FileError);
        EXPECT_EQ(p.get(kConf), Crlf(kHandWritten));
        // No scratch or other file is left beside ipsec.conf after the refusal.
        EXPECT_EQ(FolderEntries(p, kIpsecDir), std::set<std::string>{"ipsec.conf"});
    }
}
