/*
 * Tests for how SSL/TLS tunnel files are written from templates, read back, renamed, deleted and
 * tied to network adapters. Each test builds a configuration folder and a template folder inside a
 * temporary prefix, so Windows-style paths map to scratch files. Writing goes through PlanSave,
 * which checks everything and decides, and then ExecuteSave, which changes files. Reading goes
 * through TunnelTypeOf, ReadStoredLines and LoadTunnel. Several tests write a file, load it and
 * save it again to show that nothing drifts. The SaveFlow tests seed each set file with its own
 * name, so the content of a file shows which tunnel and slot it came from.
 */
#include "ssltls/tunnel_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "common/device_names.h"
#include "common/registry_helpers.h"
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/temp_prefix.h"

namespace vvc::ssltls {
namespace {

// Configuration folder that holds every tunnel file and its set files. The trailing backslash is
// needed because tests append file names to it directly.
const std::string kPath = "C:\\Program Files\\OpenVPN\\config\\";
// Template folder. A type name T is read from kTemplates + T + ".ovpn", as PutTemplate writes it.
const std::string kTemplates = "C:\\Program Files\\OpenVPN\\templates\\";

// Puts CRLF after every line, the last one included, so {"a"} gives "a\r\n" and an empty list
// gives an empty string. Expected file contents in these tests are built this way.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Fields with only the tunnel name and the tunnel type set. Each test adds the other values it
// needs.
TunnelFields Fields(std::string name, std::string type) {
    TunnelFields f;
    f[kName] = std::move(name);
    f[kTunnelType] = std::move(type);
    return f;
}

// Fixture whose SetUp creates both folders in the temporary prefix, so planning, reading and
// writing find them from the start.
class SslTlsFiles : public test::NeedsPrefix {
protected:
    // Both folders must exist before a save is planned, because the tests that use a missing
    // folder expect a FileError from that alone.
    void SetUp() override {
        prefix.mkdir(kPath);
        prefix.mkdir(kTemplates);
    }
    // Stores a template as CRLF lines under its type name.
    void PutTemplate(const std::string& type, const std::vector<std::string>& lines) {
        prefix.put(kTemplates + type + ".ovpn", Crlf(lines));
    }
    // Saves as the editor would after a Yes to every question.
    SavePlan Save(const TunnelFields& f, const std::string& previousName, bool newTunnel) {
        // The plan is executed at once, so after Save the folder looks as it would after a save
        // confirmed with Yes. The plan is returned so the caller can check its flags.
        auto plan = PlanSave({kPath, kTemplates, f, previousName, newTunnel});
        EXPECT_TRUE(plan.has_value());
        ExecuteSave(*plan);
        return *plan;
    }
    // Path of one set file of a tunnel. With ("Office_1", kCaSuffix) this gives kPath +
    // "Office_1_CA.pem", the file the worked example reads.
    std::string File(const std::string& name, std::string_view suffix) {
        return SetFilePath(kPath, name, suffix);
    }

    // Temporary prefix that maps the Windows-style paths to files. native() gives the real path
    // for std::filesystem calls.
    test::TempPrefix prefix;
};

// ---------------------------------------------------------------------------
// Writer

TEST_F(SslTlsFiles, WorkedExampleByteForByte) {
    // The last template line holds [ip] but does not end with it, so it is copied unchanged.
    PutTemplate("Example", {"client", "dev [device]", "dev-node [tunnel]", "remote [ip]", "port [port]", "ca [ca]",
                            "cert [vpn]", "key [key]", "# [ip] is the server"});
    prefix.put("C:\\certs\\ca.pem", "CA");
    prefix.put("C:\\certs\\cert.pem", "CERT");
    prefix.put("C:\\certs\\key.pem", "KEY");

    // CleanTunnelName turns the blank into an underscore, so every file below is named after
    // "Office_1".
    TunnelFields f = Fields(CleanTunnelName("Office 1"), "Example");
    f[kRemoteAddress] = "192.0.2.10";
    f[kRemotePort] = "1194";
    f[kCaSource] = "C:\\certs\\ca.pem";
    f[kPublicKeySource] = "C:\\certs\\cert.pem";
    f[kPrivateKeySource] = "C:\\certs\\key.pem";
    // A new tunnel with no previous name and a free name.
    SavePlan plan = Save(f, "", true);

    // A free name leads to a new adapter and no overwrite question.
    EXPECT_TRUE(plan.provisionAdapter);
    EXPECT_FALSE(plan.askOverwrite);
    // The type line comes first. [device] becomes "tun" and [tunnel] becomes the tunnel name. Each
    // certificate placeholder becomes the bare file name of its copy in the set, not the source
    // path.
    EXPECT_EQ(prefix.get(kPath + "Office_1.ovpn"),
              "# Tunnel type: Example\r\n"
              "client\r\n"
              "dev tun\r\n"
              "dev-node Office_1\r\n"
              "remote 192.0.2.10\r\n"
              "port 1194\r\n"
              "ca Office_1_CA.pem\r\n"
              "cert Office_1_Publickey.pem\r\n"
              "key Office_1_Privatekey.pem\r\n"
              "# [ip] is the server\r\n");
    EXPECT_EQ(prefix.get(kPath + "Office_1_CA.pem"), "CA");
    EXPECT_EQ(prefix.get(kPath + "Office_1_Publickey.pem"), "CERT");
    EXPECT_EQ(prefix.get(kPath + "Office_1_Privatekey.pem"), "KEY");
    // No DH source was given, so no DH file is copied.
    EXPECT_FALSE(prefix.exists(kPath + "Office_1_DH1024.pem"));
    // cert.txt lists the full paths of the set files that exist, one per CRLF line, in CA, public
    // key, private key order.
    EXPECT_EQ(prefix.get(kPath + "cert.txt"),
              Crlf({kPath + "Office_1_CA.pem", kPath + "Office_1_Publickey.pem", kPath + "Office_1_Privatekey.pem"}));

#ifndef _WIN32
    // Key and certificate copies are for their owner only (POSIX modes; Windows
    // files keep their folder's access list).
    for (auto suffix : {kCaSuffix, kPublicKeySuffix, kPrivateKeySuffix}) {
        // Only group and other bits are checked, so owner bits may be anything.
        auto perms = std::filesystem::status(prefix.native(File("Office_1", suffix))).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << suffix;
    }
#endif

    // The offered fields of this template. Name and type are always offered, and a further field
    // is offered only when a template line ends with its placeholder.
    TemplateFieldSet offered = FieldSetOf(ReadTemplate(kTemplates, "Example"));
    std::array<bool, kFieldCount> expected = {true, true, true, false, false, true, true, true, false, true};
    EXPECT_EQ(offered.offers, expected);
}

// Replacement happens only where a placeholder ends the line, and it goes through the placeholders
// in a fixed table order. Each case therefore also shows which placeholder comes before which in
// that order.
TEST(Placeholders, AppliedOnlyAtTheEndInTableOrder) {
    TunnelFields f = Fields("T1", "X");
    f[kRemoteAddress] = "192.0.2.1";
    struct Case {
        std::string line;
        Field field;  // one value set for the case (kTunnelType: none)
        std::string value;
        std::string expected;
    } cases[] = {
        {"port [port]", kRemotePort, "", "port "},           // empty value keeps the blank
        {"ca [ca] # root", kTunnelType, "", "ca [ca] # root"},  // not at the end: ordinary text
        {"[device]", kTunnelType, "", "tun"},
        {"dev [DEVICE]", kTunnelType, "", "dev [DEVICE]"},  // case-sensitive
        {"", kTunnelType, "", ""},
        {"secret [static]", kTunnelType, "", "secret T1_Static.key"},
        {"dh [dh]", kTunnelType, "", "dh T1_DH1024.pem"},
        // A replacement ending with a later placeholder is replaced again ...
        {"ifconfig [remote]", kRemoteEndPoint, "10.0.0.[local]", "ifconfig 10.0.0.10.8.0.1"},
        {"x [port]", kRemotePort, "[ca]", "x T1_CA.pem"},
        // ... an earlier one never is.
        {"x [local]", kLocalEndPoint, "[ip]", "x [ip]"},
        {"[ip][port]", kRemotePort, "", "[ip]"},
    };
    for (const Case& c : cases) {
        TunnelFields g = f;
        g[kLocalEndPoint] = "10.8.0.1";
        // kTunnelType marks "set nothing more", since the type is already set by Fields.
        if (c.field != kTunnelType) g[c.field] = c.value;
        EXPECT_EQ(ApplyPlaceholders(c.line, g), c.expected) << c.line;
    }
}

TEST(Placeholders, EmptyTemplateGivesTheTypeLineAlone) {
    // An empty template still gives the type line, so a stored file always has one.
    EXPECT_EQ(TunnelFileLines({}, Fields("A", "Plain")), std::vector<std::string>{"# Tunnel type: Plain"});
}

// Only a placeholder that ends its line offers a field. [device], [tunnel] and [static] never
// offer one, because their values come from the name or a constant.
TEST(TemplateFields, OfferedByLineEndings) {
    struct Case {
        std::vector<std::string> lines;
        std::set<Field> offered;  // besides name and type
    } cases[] = {
        {{}, {}},
        {{"remote [ip]", "port [port]"}, {kRemoteAddress, kRemotePort}},
        {{"ca [ca] x", "cert [vpn]x", "dev [device]", "dev-node [tunnel]", "secret [static]"}, {}},
        {{"ca [ca]", "cert [vpn]", "key [key]", "dh [dh]"}, {kCaSource, kPublicKeySource, kPrivateKeySource, kDhSource}},
        {{"ifconfig [local]", "x [remote]", "remote [ip]", "y [ip]"}, {kLocalEndPoint, kRemoteEndPoint, kRemoteAddress}},
    };
    // The expected answer for each field index is built from the case's set plus name and type,
    // which are always offered.
    for (const Case& c : cases) {
        TemplateFieldSet set = FieldSetOf(c.lines);
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            bool expected = i == kName || i == kTunnelType || c.offered.count(Field(i));
            // The case is named by its line count, so cases are told apart only by that count.
            EXPECT_EQ(set.offers[i], expected) << "field " << i << " of case " << c.lines.size();
        }
    }
}

// ---------------------------------------------------------------------------
// Reader

TEST(TypeLine, FifteenCharactersExactly) {
    // The type line is the exact prefix "# Tunnel type: ", fifteen characters, case-sensitive and
    // including the blank. Anything after it, even nothing or leading blanks, is the type.
    struct Case {
        std::string line;
        std::optional<std::string> type;
    } cases[] = {
        {"# Tunnel type: Routed", "Routed"},
        {"# Tunnel type: ", ""},
        {"# Tunnel type:", std::nullopt},  // fourteen characters
        {"# Tunnel type:Routed", std::nullopt},
        {"# tunnel type: Routed", std::nullopt},
        {"", std::nullopt},
        {"# Tunnel type:  two blanks", " two blanks"},
    };
    // nullopt means the line is not a type line at all, which is not the same as an empty type.
    for (const Case& c : cases) EXPECT_EQ(TunnelTypeOf(c.line), c.type) << c.line;
}

TEST_F(SslTlsFiles, ReaderMatchesPrefixesLaterMatchesOverwrite) {
    // Only these two set files exist in kPath. The public key of the same base name lies one
    // folder up, outside the configuration folder.
    prefix.put(kPath + "T_CA.pem", "x");
    prefix.put(kPath + "T_DH1024.pem", "x");
    prefix.put("C:\\Program Files\\OpenVPN\\T_Publickey.pem", "outside the folder");
    // Each case reads stored lines against template lines into one field that starts with a given
    // value.
    struct Case {
        const char* what;
        std::vector<std::string> tmpl;
        std::vector<std::string> stored;
        Field field;
        std::string start;
        // Worked example for "p counts to the first [": in the template "# [x] remote [ip]" the
        // prefix is "# ". The stored line starts with that prefix, so everything after it becomes
        // the address.
        std::string expected;
    } cases[] = {
        {"p-prefix", {"remote [ip]"}, {"remote 192.0.2.1"}, kRemoteAddress, "", "192.0.2.1"},
        {"no match", {"remote [ip]"}, {"Remote 192.0.2.1", "remot"}, kRemoteAddress, "a", "a"},
        {"later line wins", {"port [port]"}, {"port 1", "port 2"}, kRemotePort, "1194", "2"},
        {"empty rest", {"port [port]"}, {"port "}, kRemotePort, "1194", ""},
        {"equal prefixes: remote", {"ifconfig [remote]", "ifconfig [local]"}, {"ifconfig A", "ifconfig B"},
         kRemoteEndPoint, "", "B"},
        {"equal prefixes: local", {"ifconfig [remote]", "ifconfig [local]"}, {"ifconfig A", "ifconfig B"},
         kLocalEndPoint, "", "B"},
        {"p counts to the first [", {"# [x] remote [ip]"}, {"# [x] remote 1.2.3.4"}, kRemoteAddress, "",
         "[x] remote 1.2.3.4"},
        {"template line without [", {"remote"}, {"remote 1"}, kRemoteAddress, "", ""},
        {"existing certificate", {"ca [ca]"}, {"ca T_CA.pem"}, kCaSource, "", kPath + "T_CA.pem"},
        {"dh", {"dh [dh]"}, {"dh T_DH1024.pem"}, kDhSource, "", kPath + "T_DH1024.pem"},
        {"missing certificate keeps the field", {"key [key]"}, {"key T_Privatekey.pem"}, kPrivateKeySource,
         "C:\\old.pem", "C:\\old.pem"},
        {"a name climbing out is not taken", {"cert [vpn]"}, {"cert ..\\T_Publickey.pem"}, kPublicKeySource, "", ""},
        {"static key not read back", {"secret [static]"}, {"secret T_CA.pem"}, kCaSource, "", ""},
    };
    // A fresh field set per case, holding only the start value, shows that a line without a match
    // leaves that value in place.
    for (const Case& c : cases) {
        TunnelFields f;
        f[c.field] = c.start;
        // Stored lines are matched against every template line that has a '['. When two template
        // lines share a prefix, as the two ifconfig lines do, each stored line sets both fields,
        // and the last stored line wins.
        ReadStoredLines(c.stored, c.tmpl, kPath, f);
        EXPECT_EQ(f[c.field], c.expected) << c.what;
    }
}

// The start fields stand for the editor's defaults. A field with no template line keeps its start
// value after loading.
TEST_F(SslTlsFiles, LoadStatuses) {
    TunnelFields start;
    start[kRemotePort] = std::string(kDefaultRemotePort);

    // A missing tunnel file still returns the name, so the editor can show which tunnel was asked
    // for.
    LoadResult r = LoadTunnel(kPath, kTemplates, "Gone", start);
    EXPECT_EQ(r.status, LoadStatus::TunnelFileMissing);
    EXPECT_EQ(r.fields[kName], "Gone");

    // No blank after the colon, so the first line is not a type line.
    prefix.put(kPath + "Bad.ovpn", Crlf({"# Tunnel type:Routed", "remote 1.2.3.4"}));
    EXPECT_EQ(LoadTunnel(kPath, kTemplates, "Bad", start).status, LoadStatus::NoTypeLine);
    prefix.put(kPath + "Empty.ovpn", "");
    EXPECT_EQ(LoadTunnel(kPath, kTemplates, "Empty", start).status, LoadStatus::NoTypeLine);

    // A type whose template is gone keeps the type, and no other field is read.
    prefix.put(kPath + "Orphan.ovpn", Crlf({"# Tunnel type: Vanished", "remote 1.2.3.4"}));
    r = LoadTunnel(kPath, kTemplates, "Orphan", start);
    EXPECT_EQ(r.status, LoadStatus::TemplateMissing);
    EXPECT_EQ(r.fields[kTunnelType], "Vanished");
    EXPECT_EQ(r.fields[kRemoteAddress], "");

    // Resolved from the template folder, this type would reach config\Climb.ovpn, which exists. A
    // type climbing out of the template folder is treated as missing all the same.
    prefix.put(kPath + "Climb.ovpn", Crlf({"# Tunnel type: ..\\config\\Climb"}));
    EXPECT_EQ(LoadTunnel(kPath, kTemplates, "Climb", start).status, LoadStatus::TemplateMissing);

    PutTemplate("NoPort", {"remote [ip]"});
    // The NoPort template has no port line, so "port 999" is ignored.
    prefix.put(kPath + "P.ovpn", Crlf({"# Tunnel type: NoPort", "remote 1.2.3.4", "port 999"}));
    r = LoadTunnel(kPath, kTemplates, "P", start);
    EXPECT_EQ(r.status, LoadStatus::Loaded);
    EXPECT_EQ(r.fields[kRemoteAddress], "1.2.3.4");
    EXPECT_EQ(r.fields[kRemotePort], "1194");  // no template line for it: the start value stays
    EXPECT_EQ(r.fields[kTunnelType], "NoPort");
}

// Every shape of template: written, loaded and written again gives the same file.
TEST_F(SslTlsFiles, RoundTripForEveryTemplateShape) {
    // The shapes of the sample installation's templates, and two more.
    const std::map<std::string, std::vector<std::string>> shapes = {
        {"Client",
         {"# OpenVPN client: routed tunnel to the office network",
          "# Authentication: TLS with the CA root, the public key and the private key", "client",
          "dev [device]", "dev-node [tunnel]", "proto udp", "remote [ip]", "port [port]",
          "resolv-retry infinite", "nobind", "persist-key", "persist-tun", "ca [ca]", "cert [vpn]", "key [key]",
          "remote-cert-tls server", "cipher AES-256-CBC", "auth SHA256", "verb 3"}},
        {"Client_bridged",
         {"# OpenVPN client: bridged tunnel (Ethernet) into the office LAN",
          "# The server listens on the standard port 1194.",
          "# Authentication: TLS with the CA root, the public key and the private key", "client", "dev tap",
          "dev-node [tunnel]", "proto udp", "remote [ip]", "resolv-retry infinite", "nobind", "persist-key",
          "persist-tun", "ca [ca]", "cert [vpn]", "key [key]", "remote-cert-tls server", "cipher AES-256-CBC",
          "auth SHA256", "verb 3"}},
        {"Peer_TLS",
         {"# OpenVPN point-to-point tunnel between two sites, this site is the TLS server",
          "# Authentication: TLS with certificates, Diffie-Hellman parameters and an HMAC key", "dev [device]",
          "dev-node [tunnel]", "proto udp", "remote [ip]", "port [port]",
          "# Local and remote end of the tunnel", "local [local]", "route-gateway [remote]", "tls-server",
          "ca [ca]", "cert [vpn]", "key [key]", "dh [dh]", "key-direction 0", "tls-auth [static]",
          "cipher AES-256-CBC", "auth SHA256", "keepalive 10 60", "persist-key", "persist-tun", "verb 3"}},
        {"Peer_static_key",
         {"# OpenVPN point-to-point tunnel between two sites",
          "# Authentication: a pre-shared static key, <tunnel>_Static.key in the config folder", "dev [device]",
          "dev-node [tunnel]", "proto udp", "remote [ip]", "port [port]",
          "# Local and remote end of the tunnel", "local [local]", "route-gateway [remote]", "secret [static]",
          "cipher AES-256-CBC", "keepalive 10 60", "persist-tun", "verb 3"}},
        {"Server",
         {"mode server", "dev [device]", "port [port]", "ca [ca]", "cert [vpn]", "key [key]", "dh [dh]",
          "# remote [ip] is not used", "", "keepalive 10 60"}},
        {"Empty", {}},
    };
    // Each source file holds its own short name, so a copy shows where it came from.
    for (const char* f : {"ca", "pub", "priv", "dh"}) prefix.put(std::string("C:\\src\\") + f + ".pem", f);

    for (const auto& [type, lines] : shapes) {
        SCOPED_TRACE(type);
        PutTemplate(type, lines);
        const std::string name = "Branch_" + type;
        TunnelFields f = Fields(name, type);
        f[kRemoteAddress] = "198.51.100.7";
        f[kRemotePort] = "1195";
        f[kLocalEndPoint] = "10.8.0.1";
        f[kRemoteEndPoint] = "10.8.0.2";
        f[kCaSource] = "C:\\src\\ca.pem";
        f[kPublicKeySource] = "C:\\src\\pub.pem";
        f[kPrivateKeySource] = "C:\\src\\priv.pem";
        f[kDhSource] = "C:\\src\\dh.pem";
        // Every source box is filled, whether the template offers its field or not.
        Save(f, "", true);
        const std::string first = prefix.get(kPath + name + ".ovpn");

        TunnelFields start;
        start[kRemotePort] = std::string(kDefaultRemotePort);
        // Loading starts from the default port only. Every other field starts empty.
        LoadResult loaded = LoadTunnel(kPath, kTemplates, name, start);
        ASSERT_EQ(loaded.status, LoadStatus::Loaded);
        const TemplateFieldSet offered = FieldSetOf(lines);
        // A field comes back only if the template offers it; otherwise the start value stays.
        for (Field k : {kRemoteAddress, kRemotePort, kLocalEndPoint, kRemoteEndPoint})
            EXPECT_EQ(loaded.fields[k], offered.offers[k] ? f[k] : start[k]) << k;
        // An offered certificate field comes back as the path of its copy in the configuration
        // folder, not the original source.
        for (const SourceSlot& s : kSourceSlots)
            EXPECT_EQ(loaded.fields[s.field], offered.offers[s.field] ? File(name, s.suffix) : "") << s.suffix;

        // Loaded and saved again without changes: nothing asked, the same file.
        SavePlan again = Save(loaded.fields, name, false);
        EXPECT_FALSE(again.provisionAdapter);
        EXPECT_FALSE(again.askOverwrite);
        EXPECT_FALSE(again.rename);
        EXPECT_EQ(prefix.get(kPath + name + ".ovpn"), first);
        // Hidden fields' files were copied all the same.
        EXPECT_EQ(prefix.get(File(name, kDhSuffix)), "dh");
    }
}

// ---------------------------------------------------------------------------
// Names, filters, comparisons

TEST(CleanTunnelName, EachForbiddenCharacterBecomesAnUnderscore) {
    // Each forbidden character becomes one underscore, with no merging: "(2)." turns into "_2__"
    // in the first case.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"my tunnel (2).test", "my_tunnel__2__test"},
        {"Office 1", "Office_1"},
        {"", ""},
        {"<.~@#$-%^&*()`=+\\|/>!?':;{}[],\" ", std::string(32, '_')},
        {"Caf\xE9_X9", "Caf\xE9_X9"},  // letters of the code page stay
        // UTF-8 (the program's text on Windows): no byte of a character is taken for a
        // forbidden one, as a second byte 0x5C of code page 932 would be.
        {"\u8868\u30BD (2)", "\u8868\u30BD__2_"},
        {"a\tb", "a\tb"},
    };
    // A tab is not among the forbidden characters and stays.
    for (const Case& c : cases) EXPECT_EQ(CleanTunnelName(c.in), c.out) << c.in;
}

// Runs every byte value through the filter. Only backspace, character code 12, the dot and the ten
// digits pass.
TEST(KeyFilter, DigitsDotBackspaceAndTwelve) {
    std::string accepted;
    for (int c = 0; c < 256; ++c)
        if (KeyAccepted(c)) accepted += char(c);
    EXPECT_EQ(accepted, std::string("\x08\x0c.0123456789"));
}

// A field emptied in the editor counts as unchanged, but any other difference counts, even one
// only in letter case.
TEST(FieldsUnchanged, EmptiedFieldIsNoChange) {
    TunnelFields activated = Fields("A", "Routed");
    activated[kRemotePort] = "1194";
    TunnelFields same = activated, emptied = activated, changed = activated, caseOnly = activated;
    emptied[kName] = "";
    emptied[kRemotePort] = "";
    changed[kRemoteAddress] = "1.2.3.4";
    caseOnly[kName] = "a";
    EXPECT_TRUE(FieldsUnchanged(same, activated));
    EXPECT_TRUE(FieldsUnchanged(emptied, activated));
    EXPECT_FALSE(FieldsUnchanged(changed, activated));
    EXPECT_FALSE(FieldsUnchanged(caseOnly, activated));
}

// The suffix and the blanks before it are removed. An entry without the suffix, or with another
// one, comes back unchanged.
TEST(TunnelNameFromEntry, BothListAndSslTlsOnlyList) {
    const std::string suffix = " (SSL/TLS)";
    EXPECT_EQ(TunnelNameFromEntry("Office_1   (SSL/TLS)", suffix), "Office_1");
    EXPECT_EQ(TunnelNameFromEntry("Office_1", suffix), "Office_1");
    EXPECT_EQ(TunnelNameFromEntry("Office_1   (IPsec)", suffix), "Office_1   (IPsec)");
    EXPECT_EQ(TunnelNameFromEntry("", suffix), "");
    // An entry that is just the suffix gives an empty name.
    EXPECT_EQ(TunnelNameFromEntry(" (SSL/TLS)", suffix), "");  // too little before it: no crash
}

// ---------------------------------------------------------------------------
// Type list, certificate list, delete

TEST_F(SslTlsFiles, TypeListSkipsShortNames) {
    // The type list is built from the template folder's file names by dropping their last five
    // characters.
    PutTemplate("Routed", {"remote [ip]"});
    PutTemplate("bridge", {"remote [ip]"});
    prefix.put(kTemplates + "abc", "");
    // "x.ovp" has exactly five characters, so it yields the empty type. "abc" is shorter and is
    // skipped.
    prefix.put(kTemplates + "x.ovp", "");  // exactly five: the empty type
    prefix.put(kTemplates + "notes.txt", "");
    // The hidden file and the folder are left out of the list.
    prefix.put(kTemplates + ".hidden.ovpn", "");
    prefix.mkdir(kTemplates + "folder.ovpn");

    // The expected order is that of the file names bridge.ovpn, notes.txt, Routed.ovpn, x.ovp
    // compared without regard to case. "note" comes from notes.txt even though no note.ovpn
    // exists.
    EXPECT_EQ(TunnelTypes(kTemplates), (std::vector<std::string>{"bridge", "note", "Routed", ""}));
    EXPECT_TRUE(TemplateExists(kTemplates, "Routed"));
    EXPECT_FALSE(TemplateExists(kTemplates, "note"));
    EXPECT_FALSE(TemplateExists(kTemplates, ""));
    // Listing a type does not mean its template can be read.
    EXPECT_THROW(ReadTemplate(kTemplates, "note"), FileError);
    // A missing template folder gives an empty list, not an error.
    EXPECT_TRUE(TunnelTypes(kTemplates + "missing\\").empty());
}

TEST_F(SslTlsFiles, CertListAppendsEveryTimeAndIsCreatedEmpty) {
    // A tunnel with no set files still creates cert.txt, empty.
    WriteCertList(kPath, "None");
    EXPECT_TRUE(prefix.exists(kPath + "cert.txt"));
    EXPECT_EQ(prefix.get(kPath + "cert.txt"), "");

    // The public key is left out, so the list shows both the order and the skipping of a missing
    // file.
    for (auto suffix : {kDhSuffix, kCaSuffix, kStaticKeySuffix, kPrivateKeySuffix}) prefix.put(File("T", suffix), "x");
    WriteCertList(kPath, "T");
    WriteCertList(kPath, "T");
    // The static key is never listed, even when it exists. Each call appends the same three lines
    // again, so the file ends up with them twice.
    const std::string once = Crlf({File("T", kCaSuffix), File("T", kPrivateKeySuffix), File("T", kDhSuffix)});
    EXPECT_EQ(prefix.get(kPath + "cert.txt"), once + once);
}

TEST_F(SslTlsFiles, DeleteKeepsStaticKeyAndCertList) {
    prefix.put(kPath + "T.ovpn", "x");
    // Every set file exists, plus a cert.txt with other content.
    for (auto suffix : kSetSuffixes) prefix.put(File("T", suffix), "x");
    prefix.put(kPath + "cert.txt", "line\r\n");

    EXPECT_FALSE(CanDelete(kPath, ""));
    EXPECT_FALSE(CanDelete(kPath, "Other"));
    // Wildcard names are refused, so a delete cannot reach more than one tunnel.
    for (const char* wild : {"T*", "?", "*"}) EXPECT_FALSE(CanDelete(kPath, wild)) << wild;
    ASSERT_TRUE(CanDelete(kPath, "T"));
    DeleteTunnel(kPath, "T");
    EXPECT_FALSE(prefix.exists(kPath + "T.ovpn"));
    // The tunnel file and the copied certificates go. The static key and cert.txt are kept.
    for (auto suffix : kCopiedSuffixes) EXPECT_FALSE(prefix.exists(File("T", suffix))) << suffix;
    EXPECT_TRUE(prefix.exists(File("T", kStaticKeySuffix)));
    EXPECT_EQ(prefix.get(kPath + "cert.txt"), "line\r\n");
    // A second delete with nothing left must not throw.
    DeleteTunnel(kPath, "T");  // nothing left: nothing reported
}

// ---------------------------------------------------------------------------
// Adapter naming

TEST(AdapterList, IdentifiersAndNames) {
    // The identifier runs from the first '{' to the end of the text, so whatever follows the
    // braces is kept.
    EXPECT_EQ(AdapterIdentifier("no brace here"), std::nullopt);
    EXPECT_EQ(AdapterIdentifier("Adapter {AB-12} tap0901"), "{AB-12} tap0901");
    EXPECT_EQ(AdapterIdentifier("x{a}{b}"), "{a}{b}");
    // Registry key of an adapter's connection. The identifier is placed as given, braces included,
    // between fixed parts.
    EXPECT_EQ(AdapterConnectionKey("{AB}"),
              "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\{AB}\\Connection\\");
    // A new adapter's name starts with exactly "LAN-", case-sensitive and with no leading blank.
    // "LAN-" alone is enough.
    EXPECT_TRUE(IsNewAdapterName("LAN-Verbindung 3"));
    EXPECT_TRUE(IsNewAdapterName("LAN-"));
    EXPECT_FALSE(IsNewAdapterName("LAN"));
    EXPECT_FALSE(IsNewAdapterName("lan-1"));
    EXPECT_FALSE(IsNewAdapterName(" LAN-1"));
}

TEST_F(SslTlsFiles, FirstNewAdapterGetsTheName) {
    // Without the adapter list file in the configuration folder, nothing is named.
    EXPECT_EQ(NameNewAdapter(kPath, "T").outcome, AdapterNaming::ListMissing);

    // Writes an adapter's "Name" value under its connection key, creating the key first.
    auto setName = [](const std::string& id, const std::string& name) {
        const std::string key = AdapterConnectionKey(id);
        ASSERT_EQ(platform::RegCreateKey(RegRoot::LocalMachine, key), platform::kErrorSuccess);
        ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, key, "Name", RegVariant{name}));
    };
    auto nameOf = [](const std::string& id) {
        return RegString(GetRegistryValue(RegRoot::LocalMachine, AdapterConnectionKey(id), "Name"));
    };
    setName("{A}", "Ethernet");
    setName("{C}", "LAN-1");
    setName("{D}", "LAN-2");
    platform::RegCreateKey(RegRoot::LocalMachine, AdapterConnectionKey("{E}"));  // no "Name"
    // The list is read line by line for identifiers. The header has no brace and is skipped. {A}
    // is named Ethernet, {B} has no key and {E} has no Name value, so {C}, with LAN-1, is the
    // first new adapter.
    prefix.put(kPath + "libadap32.dll", Crlf({"header without brace", "x {A}", "{B}", "{E}", "tap {C}", "{D}"}));

    AdapterNamingResult r = NameNewAdapter(kPath, "Office_1");
    EXPECT_EQ(r.outcome, AdapterNaming::Named);
    EXPECT_EQ(r.identifier, "{C}");
    EXPECT_EQ(nameOf("{C}"), "Office_1");
    // Only the first match is renamed, so {D} keeps LAN-2.
    EXPECT_EQ(nameOf("{D}"), "LAN-2");
    EXPECT_EQ(nameOf("{A}"), "Ethernet");

    prefix.put(kPath + "libadap32.dll", Crlf({"{A}", "{B}"}));
    // No listed adapter has a new-adapter name, so NoNewAdapter is returned and nothing is
    // written.
    EXPECT_EQ(NameNewAdapter(kPath, "X").outcome, AdapterNaming::NoNewAdapter);
    EXPECT_EQ(nameOf("{A}"), "Ethernet");
}

// ---------------------------------------------------------------------------
// Save decisions

class SaveFlow : public SslTlsFiles {
protected:
    // Every SaveFlow test uses the "Routed" template, which offers the remote address and the
    // three certificate fields and ends with a static key line.
    void SetUp() override {
        SslTlsFiles::SetUp();
        PutTemplate("Routed", {"remote [ip]", "ca [ca]", "cert [vpn]", "key [key]", "secret [static]"});
    }
    // Writes a stored tunnel and every set file. Each set file's content is the tunnel name plus
    // its suffix, so later reads show where a file came from.
    void PutTunnel(const std::string& name, const std::string& content) {
        prefix.put(kPath + name + ".ovpn", "# Tunnel type: Routed\r\n" + content);
        for (auto suffix : kSetSuffixes) prefix.put(File(name, suffix), name + std::string(suffix));
    }
};

TEST_F(SaveFlow, EmptyNameSavesNothing) {
    // An empty name gives no plan at all.
    EXPECT_EQ(PlanSave({kPath, kTemplates, Fields("", "Routed"), "", true}), std::nullopt);
}

TEST_F(SaveFlow, ADevicesNameIsRefusedBeforeAnyChange) {
    PutTunnel("T", "old");
    struct Case {
        const char* name;
        const char* previous;  // "" for a new tunnel
    } cases[] = {{"nul", ""}, {"CON", ""}, {"Com1", ""}, {"lpt9", "T"}, {"aux", "T"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty previous name marks a new tunnel.
        const bool isNew = *c.previous == '\0';
        // Device names are refused without regard to case, for new tunnels and for renames alike.
        EXPECT_THROW(PlanSave({kPath, kTemplates, Fields(c.name, "Routed"), c.previous, isNew}), DeviceNameError);
    }
    EXPECT_EQ(prefix.get(kPath + "T.ovpn"), "# Tunnel type: Routed\r\nold");
    for (auto suffix : kSetSuffixes) EXPECT_TRUE(prefix.exists(File("T", suffix)));
    // The write-check file is gone again after a refusal.
    EXPECT_FALSE(prefix.exists(kPath + "~vvc-write-check.tmp"));
    // Names that only begin like a device's are names like any other.
    EXPECT_NE(PlanSave({kPath, kTemplates, Fields("nul_ovpn", "Routed"), "", true}), std::nullopt);
    EXPECT_NE(PlanSave({kPath, kTemplates, Fields("com10", "Routed"), "", true}), std::nullopt);
}

TEST_F(SaveFlow, ChecksComeBeforeAnyChange) {
    // Every check below must fail before the stored tunnel T is touched.
    PutTunnel("T", "old");
    // Template missing: FileError naming it, the stored tunnel untouched.
    try {
        PlanSave({kPath, kTemplates, Fields("T", "Gone"), "", true});
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), kTemplates + "Gone.ovpn");
    }
    // A line break in a written value is refused.
    for (Field f : {kName, kRemoteAddress, kRemotePort, kLocalEndPoint, kRemoteEndPoint, kTunnelType}) {
        TunnelFields fields = Fields("T", "Routed");
        // CRLF plus a directive appended to a value would add a line to the file, so PlanSave
        // refuses it.
        fields[f] += "x\r\nremote evil";
        EXPECT_THROW(PlanSave({kPath, kTemplates, fields, "", true}), CodePageError) << f;
    }
    // Destination folder that cannot be written.
    EXPECT_THROW(PlanSave({kPath + "missing\\", kTemplates, Fields("T", "Routed"), "", true}), FileError);
    EXPECT_EQ(prefix.get(kPath + "T.ovpn"), "# Tunnel type: Routed\r\nold");
    for (auto suffix : kSetSuffixes) EXPECT_TRUE(prefix.exists(File("T", suffix)));
    EXPECT_FALSE(prefix.exists(kPath + "~vvc-write-check.tmp"));
}

TEST_F(SaveFlow, NewTunnelOverAStoredOneKeepsFilesTheBoxesName) {
    PutTunnel("T", "old");
    TunnelFields f = Fields("T", "Routed");
    // With a doubled separator the path still names T's own CA, so no copy is planned and the file
    // stays as it was.
    f[kCaSource] = kPath + "\\T_CA.pem";      // doubled separator: no copy at all
    const std::string privateKeySpelt = "C:/Program Files/OpenVPN/config/T_Privatekey.pem";
    f[kPublicKeySource] = privateKeySpelt;  // the stored private key, spelt otherwise
    f[kPrivateKeySource] = "C:\\missing.pem";
    auto plan = PlanSave({kPath, kTemplates, f, "", true});
    ASSERT_TRUE(plan);
    // The name is taken, so the editor must ask, and no new adapter is made for an existing
    // tunnel.
    EXPECT_TRUE(plan->askOverwrite);
    EXPECT_FALSE(plan->provisionAdapter);
    // Removed are the set files that no source box names. The CA and the private key are named by
    // boxes, so they stay.
    EXPECT_EQ(plan->overwriteRemovals,
              (std::vector<std::string>{File("T", kStaticKeySuffix), File("T", kPublicKeySuffix), File("T", kDhSuffix)}));
    // Copies are planned only for boxes naming other files, in public key, private key order, even
    // when the source is missing.
    EXPECT_EQ(plan->copies, (std::vector<FilePair>{{privateKeySpelt, File("T", kPublicKeySuffix)},
                                                   {"C:\\missing.pem", File("T", kPrivateKeySuffix)}}));
    ExecuteSave(*plan);
    EXPECT_EQ(prefix.get(File("T", kCaSuffix)), "T_CA.pem");
    EXPECT_EQ(prefix.get(File("T", kPublicKeySuffix)), "T_Privatekey.pem");
    // The missing source left the private key as it was.
    EXPECT_EQ(prefix.get(File("T", kPrivateKeySuffix)), "T_Privatekey.pem");
    EXPECT_FALSE(prefix.exists(File("T", kStaticKeySuffix)));
    EXPECT_FALSE(prefix.exists(File("T", kDhSuffix)));
    // The empty remote address leaves the blank after "remote". The static key line is written
    // from the name even though its file was removed.
    EXPECT_EQ(prefix.get(kPath + "T.ovpn"), Crlf({"# Tunnel type: Routed", "remote ", "ca T_CA.pem",
                                                 "cert T_Publickey.pem", "key T_Privatekey.pem",
                                                 "secret T_Static.key"}));
}

// A source box naming another file of the set gets that file's bytes as they were
// when SUBMIT was pressed, not what an earlier step of the save put there.
TEST_F(SaveFlow, SourceBoxesNamingOtherSetFilesGetTheirOldBytes) {
    // The bytes each set file of "T" must hold after the save. The seeded contents name the file
    // they came from.
    struct Case {
        const char* what;
        std::string previousName;  // "" for a new tunnel
        std::vector<std::pair<Field, std::string>> boxes;
        std::vector<std::pair<std::string_view, std::string>> want;  // set file of "T" -> bytes
    } cases[] = {
        {"new CA, public key from the old CA", "",
         {{kCaSource, "C:\\new_ca.pem"}, {kPublicKeySource, kPath + "T_CA.pem"}},
         {{kCaSuffix, "new CA"}, {kPublicKeySuffix, "T_CA.pem"}}},
        {"CA and public key swapped", "",
         {{kCaSource, kPath + "T_Publickey.pem"}, {kPublicKeySource, kPath + "T_CA.pem"}},
         {{kCaSuffix, "T_Publickey.pem"}, {kPublicKeySuffix, "T_CA.pem"}}},
        {"rename, CA from the old public key", "Old",
         {{kCaSource, kPath + "Old_Publickey.pem"}},
         {{kCaSuffix, "Old_Publickey.pem"}, {kPublicKeySuffix, "Old_Publickey.pem"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prefix.put("C:\\new_ca.pem", "new CA");
        // A rename case seeds the old name. A new-tunnel case seeds T itself.
        if (c.previousName.empty()) PutTunnel("T", "old");
        else PutTunnel(c.previousName, "old");
        TunnelFields f = Fields("T", "Routed");
        for (const auto& [field, value] : c.boxes) f[field] = value;
        // The tunnel counts as new exactly when there is no previous name.
        Save(f, c.previousName, c.previousName.empty());
        // In the swap case, each copy reads the other file's bytes as they were before the save.
        // The CA copy did not overwrite them first.
        for (const auto& [suffix, bytes] : c.want) EXPECT_EQ(prefix.get(File("T", suffix)), bytes) << suffix;
        // Empties the configuration folder so the next case starts clean.
        for (const auto& e : std::filesystem::directory_iterator(prefix.native(kPath))) std::filesystem::remove(e);
    }
}

TEST_F(SaveFlow, NewTunnelWithAFreeName) {
    // A static key left by an earlier tunnel of the same name.
    prefix.put(File("N", kStaticKeySuffix), "left over");
    auto plan = PlanSave({kPath, kTemplates, Fields("N", "Routed"), "", true});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->provisionAdapter);
    EXPECT_FALSE(plan->askOverwrite);
    EXPECT_FALSE(plan->rename);
    // No source box is filled, so nothing is copied.
    EXPECT_TRUE(plan->copies.empty());
    ExecuteSave(*plan);
    // The left-over static key is kept, not replaced or removed.
    EXPECT_EQ(prefix.get(File("N", kStaticKeySuffix)), "left over");
}

// Another program works in the configuration folder at the same time (its lock held
// here by another thread). A save or delete that cannot have the lock in time fails
// naming its tunnel file and changes nothing; a save planned before another program
// saved a tunnel of the same name is refused instead of overwriting it unasked.
TEST_F(SaveFlow, SavesAndDeletesTakeTheirTurnInTheFolder) {
    PutTunnel("Old", "x");
    // Planned before the folder is locked. Only ExecuteSave waits for the lock.
    auto plan = PlanSave({kPath, kTemplates, Fields("N", "Routed"), "", true});
    ASSERT_TRUE(plan);
    // The wait is global and is shortened for this test, so it is saved and restored below.
    const auto savedWait = platform::FolderLockWait();
    std::promise<void> taken, release;
    // The holder thread takes the folder lock, signals taken, then holds the lock until release is
    // set.
    std::thread holder([&] {
        platform::FolderLock lock(kPath, "another program");
        taken.set_value();
        release.get_future().wait();
    });
    // The operations start only once the lock is surely held.
    taken.get_future().wait();
    // 300 ms sets how long each operation waits for the lock before giving up.
    platform::SetFolderLockWait(std::chrono::milliseconds(300));
    const std::pair<std::string, std::function<void()>> ops[] = {
        {kPath + "N.ovpn", [&] { ExecuteSave(*plan); }},
        {kPath + "Old.ovpn", [&] { DeleteTunnel(kPath, "Old"); }},
    };
    for (const auto& [file, op] : ops) {
        try {
            op();
            ADD_FAILURE() << "no FileError for " << file;
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), file);
            // The FileError names the tunnel file of the failed operation and carries the
            // locked-folder reason.
            EXPECT_EQ(e.reason(), platform::kFolderLockedReason);
        }
    }
    // The lock is released and its wait restored before the file checks, so the second half runs
    // unlocked.
    release.set_value();
    holder.join();
    platform::SetFolderLockWait(savedWait);
    EXPECT_FALSE(prefix.exists(kPath + "N.ovpn"));
    EXPECT_TRUE(prefix.exists(kPath + "Old.ovpn"));

    // A file of the same name now exists that was not there when the plan was made.
    prefix.put(kPath + "N.ovpn", "saved by another program");
    try {
        // The plan promised no overwrite question, so execution refuses to overwrite the new file.
        ExecuteSave(*plan);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), kPath + "N.ovpn");
    }
    EXPECT_EQ(prefix.get(kPath + "N.ovpn"), "saved by another program");
    // The refusal happens before cert.txt is written.
    EXPECT_FALSE(prefix.exists(kPath + "cert.txt"));
}

TEST_F(SaveFlow, RenameMovesTheSet) {
    PutTunnel("Old", "x");
    TunnelFields f = Fields("New", "Routed");
    // Names Old's own CA, as a loaded tunnel would. The rename moves it, so no copy is needed.
    f[kCaSource] = File("Old", kCaSuffix);  // as loaded: moved by the rename, then gone
    auto plan = PlanSave({kPath, kTemplates, f, "Old", false});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->rename);
    // Renaming provisions an adapter, as a new tunnel does.
    EXPECT_TRUE(plan->provisionAdapter);
    EXPECT_FALSE(plan->askOverwrite);
    EXPECT_EQ(plan->oldTunnelFile, kPath + "Old.ovpn");
    ASSERT_EQ(plan->renames.size(), 5u);
    // One rename per set file, in kSetSuffixes order, from the old name to the new.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(plan->renames[i], FilePair(File("Old", kSetSuffixes[i]), File("New", kSetSuffixes[i])));
    ExecuteSave(*plan);
    EXPECT_FALSE(prefix.exists(kPath + "Old.ovpn"));
    EXPECT_TRUE(prefix.exists(kPath + "New.ovpn"));
    for (auto suffix : kSetSuffixes) {
        EXPECT_FALSE(prefix.exists(File("Old", suffix)));
        // The contents prove each file was moved, not copied or rewritten.
        EXPECT_EQ(prefix.get(File("New", suffix)), "Old" + std::string(suffix));
    }
}

TEST_F(SaveFlow, RenameOntoAnotherTunnelAsksFirst) {
    PutTunnel("Old", "x");
    PutTunnel("Other", "y");
    // Renaming Old onto the stored tunnel Other.
    auto plan = PlanSave({kPath, kTemplates, Fields("Other", "Routed"), "Old", false});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->askOverwrite);
    EXPECT_FALSE(plan->provisionAdapter);
    // All five of Other's set files are to be removed before Old's move in.
    EXPECT_EQ(plan->overwriteRemovals.size(), 5u);
    ExecuteSave(*plan);  // the answer was Yes: no failure half-way
    EXPECT_FALSE(prefix.exists(kPath + "Old.ovpn"));
    for (auto suffix : kSetSuffixes) EXPECT_EQ(prefix.get(File("Other", suffix)), "Old" + std::string(suffix));
}

TEST_F(SaveFlow, RenameChangingOnlyTheCase) {
    // Names are found without regard to case: the tunnel's own files are not in the way.
    PutTunnel("Office", "x");
    // The new name differs from the old one only in case.
    auto plan = PlanSave({kPath, kTemplates, Fields("OFFICE", "Routed"), "Office", false});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->rename);
    EXPECT_FALSE(plan->askOverwrite);
    ExecuteSave(*plan);
    // Only the upper-case names remain, and cert.txt was written by the save.
    const auto names = platform::ListNormalFiles(kPath + "*");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"cert.txt", "OFFICE.ovpn", "OFFICE_CA.pem", "OFFICE_DH1024.pem",
                                     "OFFICE_Privatekey.pem", "OFFICE_Publickey.pem", "OFFICE_Static.key"}));
    EXPECT_EQ(prefix.get(File("OFFICE", kPrivateKeySuffix)), "Office_Privatekey.pem");
}

TEST_F(SaveFlow, RenameOntoLeftOverFiles) {
    // A deleted tunnel leaves its static key: it is in the way only of a static key that moves.
    PutTunnel("Old", "x");
    // Gone has only a static key, and Old has one that will move onto it, so the question is
    // asked.
    prefix.put(File("Gone", kStaticKeySuffix), "left over");
    auto plan = PlanSave({kPath, kTemplates, Fields("Gone", "Routed"), "Old", false});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->askOverwrite);

    prefix.put(File("Gone2", kStaticKeySuffix), "left over");
    // Old no longer has a static key, so the left-over file of Gone2 is not in the way.
    std::filesystem::remove(prefix.native(File("Old", kStaticKeySuffix)));
    plan = PlanSave({kPath, kTemplates, Fields("Gone2", "Routed"), "Old", false});
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->askOverwrite);
    ExecuteSave(*plan);
    // The left-over static key survives, and the other set files arrive from Old.
    EXPECT_EQ(prefix.get(File("Gone2", kStaticKeySuffix)), "left over");
    EXPECT_EQ(prefix.get(File("Gone2", kCaSuffix)), "Old_CA.pem");
}

TEST_F(SaveFlow, RenameNeverMovesOverAChosenFile) {
    PutTunnel("Old", "x");
    PutTunnel("Other", "y");
    TunnelFields f = Fields("Other", "Routed");
    // The CA box names Other's own CA, which the save keeps as the chosen file.
    f[kCaSource] = File("Other", kCaSuffix);
    auto plan = PlanSave({kPath, kTemplates, f, "Old", false});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->askOverwrite);
    // Other's CA is neither removed nor overwritten by a rename, so both lists have four entries
    // instead of five.
    EXPECT_EQ(plan->overwriteRemovals.size(), 4u);
    EXPECT_EQ(plan->renames.size(), 4u);
    ExecuteSave(*plan);
    EXPECT_EQ(prefix.get(File("Other", kCaSuffix)), "Other_CA.pem");
    // Old's CA is not moved, so it stays under the old name.
    EXPECT_EQ(prefix.get(File("Old", kCaSuffix)), "Old_CA.pem");  // left where it was, not lost
    EXPECT_EQ(prefix.get(File("Other", kPublicKeySuffix)), "Old_Publickey.pem");
}

TEST_F(SaveFlow, NewTunnelNeverRenames) {
    // A new tunnel's editor that was filled from a stored one keeps that one's files.
    PutTunnel("Loaded", "x");
    // A new tunnel that carries a previous name still only copies, and the loaded tunnel's files
    // stay.
    auto plan = PlanSave({kPath, kTemplates, Fields("Fresh", "Routed"), "Loaded", true});
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->rename);
    ExecuteSave(*plan);
    EXPECT_TRUE(prefix.exists(kPath + "Loaded.ovpn"));
    EXPECT_TRUE(prefix.exists(File("Loaded", kCaSuffix)));
}

}  // namespace
}  // namespace vvc::ssltls
