// The certificate reader against a small test PKI (tests/ssltls/certificates):
// what each file is, the date, match and signature checks of a set, the lines the
// editor shows, and hostile input.
#include "ssltls/certificate_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssltls/certificate_fixtures.h"

namespace vvc::ssltls {
namespace {

constexpr std::int64_t kNow = 1798761600;  // 2027-01-01T00:00:00Z: the fixtures' dates are fixed

std::optional<std::string> File(const std::string& name) {
    if (name.empty()) return std::nullopt;
    return test::CertificateFixtures().at(name);
}

CertificateSetFacts Check(const std::string& ca, const std::string& certificate, const std::string& key,
                          const std::string& dh, int warningDays = kDefaultWarningDays) {
    return CheckCertificateSet({File(ca), File(certificate), File(key), File(dh)}, kNow, warningDays);
}

std::vector<std::string> Codes(const std::optional<CertificateFacts>& facts) {
    std::vector<std::string> codes;
    if (facts)
        for (CertificateProblem p : facts->problems) codes.emplace_back(ProblemCode(p));
    return codes;
}

using Codes_ = std::vector<std::string>;
TEST(CertificateFacts, AGoodSetIsDescribedAndHasNoProblem) {
    const CertificateSetFacts set = Check("ca.pem", "client.pem", "client.key", "dh2048.pem");
    for (const auto& facts : set) {
        ASSERT_TRUE(facts);
        EXPECT_TRUE(facts->problems.empty()) << FactsText(*facts);
    }
    EXPECT_EQ(set[0]->subject, "Test CA");
    EXPECT_EQ(set[1]->subject, "Office_1");
    EXPECT_EQ(set[1]->issuer, "Test CA");
    EXPECT_EQ(TimestampText(*set[1]->notBefore), "2025-01-01T00:00:00Z");
    EXPECT_EQ(TimestampText(*set[1]->notAfter), "2049-01-01T00:00:00Z");
    EXPECT_EQ(set[1]->signedByCa, true);
    EXPECT_EQ(set[2]->matchesCertificate, true);

    EXPECT_EQ(FactsText(*set[0]), "Test CA, issued by Test CA, valid until 2050-01-01");
    EXPECT_EQ(FactsText(*set[1]), "Office_1, issued by Test CA, valid until 2049-01-01");
    EXPECT_EQ(FactsText(*set[2]), "EC key, 256 bits");
    EXPECT_EQ(FactsText(*set[3]), "DH parameters, 2048 bits");
}

TEST(CertificateFacts, EachFaultOfASetIsFoundOnItsFile) {
    struct Case {
        const char* what;
        const char *ca, *certificate, *key, *dh;
        std::size_t box;  // 0 CA, 1 certificate, 2 key, 3 DH
        Codes_ codes;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"expired", "ca.pem", "expired.pem", "client.key", "", 1, {"expired"}, {"expired on 2021-01-01"}},
        {"not yet valid", "ca.pem", "not_yet_valid.pem", "client.key", "", 1, {"not_yet_valid"},
         {"not valid before 2040-01-01"}},
        {"expires soon", "ca.pem", "expires_soon.pem", "client.key", "", 1, {"expires_soon"}, {"expires in 14 days"}},
        {"key of another certificate", "ca.pem", "client_rsa.pem", "client.key", "", 2, {"key_mismatch"},
         {"does not belong to the certificate"}},
        {"other CA", "ca.pem", "other_ca_client.pem", "client.key", "", 1, {"not_signed_by_ca"},
         {"not signed by the chosen CA"}},
        {"DER, not PEM", "ca.pem", "client.der", "client.key", "", 1, {"not_pem"},
         {"no PEM certificate in this file"}},
        {"garbage CA", "garbage.pem", "client.pem", "client.key", "", 0, {"not_pem"},
         {"no PEM certificate in this file"}},
        {"a certificate in the key box", "ca.pem", "client.pem", "client.pem", "", 2, {"not_pem"},
         {"no PEM private key in this file"}},
        {"a key in the DH box", "ca.pem", "client.pem", "client.key", "client.key", 3, {"not_pem"},
         {"no PEM DH parameters in this file"}},
        {"encrypted PKCS#8 key", "ca.pem", "client.pem", "encrypted_pkcs8.key", "", 2, {"encrypted_key"},
         {"encrypted key: the client will ask for its password"}},
        {"encrypted traditional key", "ca.pem", "client_rsa.pem", "encrypted_rsa.key", "", 2, {"encrypted_key"},
         {"encrypted key: the client will ask for its password"}},
        {"weak DH", "ca.pem", "client.pem", "client.key", "dh1024.pem", 3, {"weak_dh"},
         {"DH parameters of 1024 bits: weak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CertificateSetFacts set = Check(c.ca, c.certificate, c.key, c.dh);
        for (std::size_t box = 0; box < set.size(); ++box) {
            if (box == c.box) {
                EXPECT_EQ(Codes(set[box]), c.codes);
                EXPECT_EQ(ProblemTexts(*set[box], kNow), c.texts);
            } else {
                EXPECT_EQ(Codes(set[box]), Codes_{}) << "box " << box;
            }
        }
    }
}

TEST(CertificateFacts, KeysChainsAndWarningDays) {
    // An RSA key in the traditional form, with its certificate.
    CertificateSetFacts set = Check("ca.pem", "client_rsa.pem", "client_rsa.key", "");
    EXPECT_EQ(FactsText(*set[2]), "RSA key, 2048 bits");
    EXPECT_EQ(set[2]->matchesCertificate, true);
    EXPECT_EQ(set[1]->keyType, "RSA");
    EXPECT_FALSE(set[3]);

    // A chain file: the certificate, then the intermediate that signed it; the CA signed
    // the intermediate.
    set = Check("ca.pem", "chain.pem", "chain.key", "");
    EXPECT_EQ(Codes(set[1]), Codes_{});
    EXPECT_EQ(set[1]->certificateCount, 2);
    EXPECT_EQ(set[1]->signedByCa, true);
    EXPECT_EQ(set[2]->matchesCertificate, true);
    EXPECT_EQ(FactsText(*set[1]), "Branch, issued by Test Intermediate, valid until 2049-01-01 (2 certificates)");
    set = Check("other_ca.pem", "chain.pem", "chain.key", "");
    EXPECT_EQ(Codes(set[1]), Codes_{"not_signed_by_ca"});

    // The warning days move the line; a certificate is never both expired and expiring.
    EXPECT_EQ(Codes(Check("ca.pem", "expires_soon.pem", "", "", 10)[1]), Codes_{});
    EXPECT_EQ(Codes(Check("ca.pem", "client.pem", "", "", 9000)[1]), Codes_{"expires_soon"});
    EXPECT_EQ(Codes(Check("ca.pem", "expired.pem", "", "", 3000)[1]), Codes_{"expired"});

    // Files as Windows editors save them (CR LF), and one file holding the certificate
    // and its key, in either order.
    const std::string crlf = [] {
        std::string text;
        for (char c : test::CertificateFixtures().at("client.pem")) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return text;
    }();
    const std::string both = *File("client.pem") + *File("client.key");
    const std::string keyFirst = *File("client.key") + *File("client.pem");
    for (const std::string* certificate : {&crlf, &both, &keyFirst}) {
        set = CheckCertificateSet({File("ca.pem"), *certificate, *certificate, std::nullopt}, kNow);
        EXPECT_EQ(Codes(set[1]), Codes_{});
        EXPECT_EQ(set[1]->subject, "Office_1");
        EXPECT_EQ(set[2]->matchesCertificate, certificate == &crlf ? std::nullopt : std::optional<bool>(true));
    }

    // Without the certificate, the key is described but not matched; without the CA, the
    // certificate is not judged.
    set = Check("", "", "client.key", "");
    EXPECT_FALSE(set[2]->matchesCertificate);
    EXPECT_EQ(Codes(set[2]), Codes_{});
    set = Check("", "client.pem", "", "");
    EXPECT_FALSE(set[1]->signedByCa);
}

TEST(CertificateFacts, HostileInputIsAProblemNotAFailure) {
    const std::string cert = test::CertificateFixtures().at("client.pem");
    const std::vector<std::string> inputs = {
        "",
        std::string(3, '\0'),
        "-----BEGIN CERTIFICATE-----\n",
        cert.substr(0, cert.size() / 2),
        "-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n",
        "-----BEGIN DH PARAMETERS-----\nMAA=\n-----END DH PARAMETERS-----\n",
        "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n",
    };
    for (const std::string& input : inputs)
        for (CertificateRole role : kCertificateRoles) {
            const CertificateFacts facts = ReadCertificateFile(role, input);
            EXPECT_EQ(facts.problems, std::vector<CertificateProblem>{CertificateProblem::NotPem});
            EXPECT_FALSE(ProblemTexts(facts, kNow).empty());
        }
}

TEST(CertificateFacts, TheLineOfAFileSaysItsProblemsFirst) {
    const CertificateSetFacts set = Check("ca.pem", "expired.pem", "client_rsa.key", "dh1024.pem");
    EXPECT_EQ(FactsLine(*set[1], kNow), "expired on 2021-01-01 \u2014 Office_1, issued by Test CA, valid until 2021-01-01");
    EXPECT_EQ(FactsLine(*set[2], kNow), "does not belong to the certificate \u2014 RSA key, 2048 bits");
    EXPECT_EQ(FactsLine(*set[3], kNow), "DH parameters of 1024 bits: weak");
    EXPECT_EQ(FactsLine(*set[0], kNow), "Test CA, issued by Test CA, valid until 2050-01-01");
}

TEST(CertificateFacts, DatesAreCivilUtc) {
    EXPECT_EQ(TimestampText(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(TimestampText(kNow - 1), "2026-12-31T23:59:59Z");
    EXPECT_EQ(DateText(951782400), "2000-02-29");
    EXPECT_EQ(DateText(-86400), "1969-12-31");
    EXPECT_EQ(DateText(2524608000), "2050-01-01");
}

}  // namespace
}  // namespace vvc::ssltls
