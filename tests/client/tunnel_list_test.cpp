// The tunnel list rules: file names, ipsec.conf lines, the list rebuilds per kind.
#include <gtest/gtest.h>

#include "client/tunnel_list.h"
#include "support/temp_prefix.h"

namespace vvc {
namespace {

using List = std::vector<std::string>;

// A file counts only if it holds ".ovpn" in lower case. The name is the part before the first dot,
// so "a.b.ovpn" gives "a", "x.ovpn.bak" gives "x", and "Old.OVPN" gives nothing.
TEST(TunnelList, FileNames) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"office.ovpn", "office"}, {"Old.OVPN", std::nullopt}, {"x.ovpn.bak", "x"}, {".ovpn", ""},
        {"a.b.ovpn", "a"},         {"notes.txt", std::nullopt}, {"ovpn", std::nullopt}, {"my vpn.ovpn", "my vpn"},
    };
    for (const auto& [file, name] : cases) EXPECT_EQ(TunnelNameOfFile(file), name) << file;
}

// Only lines that begin with lower-case "conn " at the first column give a name, the rest of the
// line after those five characters. So "conn  two" gives " two", and "conn" or "connx" give
// nothing. With fewer than two lines the result is nullopt instead of an empty list.
TEST(TunnelList, IpsecLines) {
    const std::pair<List, std::optional<List>> cases[] = {
        {{"conn office", "  keyexchange=ikev1", "conn %default"}, List{"office", "%default"}},
        {{"conn  two", ""}, List{" two"}},
        {{"Conn upper", " conn indented", "connx", "conn"}, List{}},
        {{"conn ", "x"}, List{""}},
        {{"conn solo"}, std::nullopt},  // fewer than two lines: nothing is read
        {{}, std::nullopt},
    };
    for (const auto& [lines, names] : cases) EXPECT_EQ(IpsecTunnelNames(lines), names);
}

// The folder holds tunnel files mixed with an upper-case extension, a .txt file, a .bak copy, a
// file starting with a dot and a directory named dir.ovpn. Only home, office and x are expected
// from the scan.
class ListRebuild : public test::NeedsPrefix {
protected:
    void SetUp() override {
        for (const char* f : {"office.ovpn", "home.ovpn", "notes.txt", "Old.OVPN", "x.ovpn.bak", ".hidden.ovpn"})
            prefix.put(std::string(kPath) + f, "");
        prefix.mkdir(std::string(kPath) + "dir.ovpn");
    }
    // ipsec.conf is written under the install folder's ipsec subfolder, not under the config
    // folder.
    void ipsecConf(const std::string& bytes) { prefix.put(std::string(kFrom) + "\\ipsec\\ipsec.conf", bytes); }
    static constexpr const char* kPath = "C:\\OpenVPN\\config\\";
    static constexpr const char* kFrom = "C:\\OpenVPN";
    test::TempPrefix prefix;
};

// A folder that does not exist gives an empty list. ListSslTlsTunnels replaces the list, so
// "stale" is gone afterwards.
TEST_F(ListRebuild, SslTlsScanInFileSystemOrder) {
    EXPECT_EQ(SslTlsTunnelNames(kPath), (List{"home", "office", "x"}));
    EXPECT_EQ(SslTlsTunnelNames("C:\\Nowhere\\"), List{});
    List list{"stale"};
    ListSslTlsTunnels(list, kPath);
    EXPECT_EQ(list, (List{"home", "office", "x"}));
}

// The list keeps "stale" when ipsec.conf is missing, empty or has one line. Two CRLF-separated
// lines with no conn line replace it with an empty list. A last line without CRLF still counts,
// giving "b".
TEST_F(ListRebuild, IpsecListIsReplacedOnlyByAFileOfTwoLinesOrMore) {
    List list{"stale"};
    ListIpsecTunnels(list, kFrom);  // no ipsec.conf
    EXPECT_EQ(list, List{"stale"});
    ipsecConf("");
    ListIpsecTunnels(list, kFrom);
    EXPECT_EQ(list, List{"stale"});
    ipsecConf("conn solo\r\n");
    ListIpsecTunnels(list, kFrom);
    EXPECT_EQ(list, List{"stale"});
    ipsecConf("# no tunnels\r\n\r\n");
    ListIpsecTunnels(list, kFrom);
    EXPECT_EQ(list, List{});
    ipsecConf("conn a\r\nconn b");
    ListIpsecTunnels(list, kFrom);
    EXPECT_EQ(list, (List{"a", "b"}));
}

// IPsec entries come first with "   (IPsec)", then SSL/TLS entries with "   (SSL/TLS)". "%default"
// is kept as a name.
TEST_F(ListRebuild, BothListsIpsecFirstThenSslTlsWithSuffixes) {
    ipsecConf("conn office\r\n  keyexchange=ikev1\r\nconn %default\r\n");
    List list{"stale"};
    ListBothKinds(list, kPath, kFrom);
    EXPECT_EQ(list, (List{"office   (IPsec)", "%default   (IPsec)", "home   (SSL/TLS)", "office   (SSL/TLS)",
                          "x   (SSL/TLS)"}));
}

// A new installation has no ipsec.conf (or one of a line): a rebuild, as after an
// import, must give the list a fresh start shows, not append to the entries there.
TEST_F(ListRebuild, BothRebuildsWholeWithoutAnIpsecListing) {
    const List sslTls{"home   (SSL/TLS)", "office   (SSL/TLS)", "x   (SSL/TLS)"};
    for (const char* conf : {"<missing>", "", "conn a\r\n"}) {
        SCOPED_TRACE(conf);
        if (std::string(conf) != "<missing>") ipsecConf(conf);
        List list;
        ListBothKinds(list, kPath, kFrom);
        EXPECT_EQ(list, sslTls);
        // Calling a second time on the filled list must give the same three entries, not six.
        ListBothKinds(list, kPath, kFrom);
        EXPECT_EQ(list, sslTls);
    }
}

// The kind must match exactly, letter case included. Any other kind returns false and leaves the
// list untouched. "Both" gives 2 IPsec plus 3 SSL/TLS entries, which is 5.
TEST_F(ListRebuild, ListTunnelsDispatchesOnTheExactKind) {
    ipsecConf("conn a\r\nconn b\r\n");
    for (const char* kind : {"both", "OPENVPN", "", "Both "}) {
        List list{"stale"};
        EXPECT_FALSE(ListTunnels(list, kind, kPath, kFrom)) << kind;
        EXPECT_EQ(list, List{"stale"}) << kind;
    }
    List list;
    EXPECT_TRUE(ListTunnels(list, "OpenVPN", kPath, kFrom));
    EXPECT_EQ(list, (List{"home", "office", "x"}));
    EXPECT_TRUE(ListTunnels(list, "IPsec", kPath, kFrom));
    EXPECT_EQ(list, (List{"a", "b"}));
    EXPECT_TRUE(ListTunnels(list, "Both", kPath, kFrom));
    EXPECT_EQ(list.size(), 5u);
}

TEST(TunnelList, Suffixes) {
    // Each suffix is 10 characters: one space plus "(SSL/TLS)", or three spaces plus "(IPsec)".
    // RightChars returns a shorter string whole.
    EXPECT_EQ(kSelectedSslTls.size(), 10u);
    EXPECT_EQ(kSelectedIpsec.size(), 10u);
    EXPECT_EQ(RightChars("home   (SSL/TLS)", 10), kSelectedSslTls);
    EXPECT_EQ(RightChars("a   (IPsec)", 10), kSelectedIpsec);
    EXPECT_EQ(RightChars("short", 10), "short");
}

}  // namespace
}  // namespace vvc
