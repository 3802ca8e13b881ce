#pragma once
// What the four files of a certificate set are (CA, certificate, private key, DH
// parameters), read with OpenSSL, and what is wrong with them: for the lines beside
// the editor's file boxes, `varnook show` and `varnook check`. The usual reasons a
// tunnel does not come up are found here, before the client tries to connect.
//
// Reading never throws on what a file holds: whatever cannot be read becomes a
// problem of that file. Texts are UTF-8 (certificate names are Unicode), with control
// characters replaced, so a hostile name cannot forge a line of its own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vvc::ssltls {

// The boxes, in the order of kSourceSlots.
enum class CertificateRole { Ca, Certificate, PrivateKey, Dh };
inline constexpr std::array<CertificateRole, 4> kCertificateRoles = {
    CertificateRole::Ca, CertificateRole::Certificate, CertificateRole::PrivateKey, CertificateRole::Dh};

enum class CertificateProblem {
    Unreadable,     // the file cannot be opened, or is too large for a certificate file
    NotPem,         // no PEM block of the kind the box needs
    Expired,        // a certificate of the file is past its end
    NotYetValid,    // a certificate of the file is not valid yet
    ExpiresSoon,    // a certificate of the file ends within the warning days
    KeyMismatch,    // the private key is not the certificate's
    NotSignedByCa,  // the certificate was not issued by (a certificate of) the CA file
    EncryptedKey,   // the key needs a password the client will ask for
    WeakDh,         // DH parameters below 2048 bits
};
// The stable code of a problem, for scripts ("expired", "key_mismatch", ...).
std::string_view ProblemCode(CertificateProblem problem);
// True for the problems `varnook check` fails on (not the notes: an encrypted key,
// weak DH parameters).
bool ProblemFailsCheck(CertificateProblem problem);

inline constexpr int kDefaultWarningDays = 30;
inline constexpr int kWeakDhBits = 2048;  // fewer bits than this are weak
// Larger files are refused unread: a bundle of a few hundred certificates is far below.
inline constexpr std::uint64_t kMaxCertificateFileSize = 4u << 20;

struct CertificateFacts {
    CertificateRole role = CertificateRole::Certificate;
    // Certificates (CA, certificate): the first certificate's subject and issuer
    // (their common names, or the whole name when there is none), the number of
    // certificates, and the validity all of them share (the latest start, the
    // earliest end) in seconds since 1970 UTC.
    std::string subject;
    std::string issuer;
    int certificateCount = 0;
    std::optional<std::int64_t> notBefore;
    std::optional<std::int64_t> notAfter;
    // Keys: "RSA", "EC", "ED25519", ...; DH parameters: "DH". Of a certificate: its key.
    std::string keyType;
    int keyBits = 0;
    // Cross checks, when the other file could be read.
    std::optional<bool> matchesCertificate;  // private key
    std::optional<bool> signedByCa;          // certificate
    std::vector<CertificateProblem> problems;
    std::string unreadableReason;  // with Unreadable: why, naming the file
};

// What one file holds, by itself (no cross checks, no dates checked).
CertificateFacts ReadCertificateFile(CertificateRole role, std::string_view bytes);

// The set: `contents` in role order, nullopt where no file is chosen (no facts).
// Adds the date problems against `now` (seconds since 1970 UTC) with `warningDays`,
// the key's match with the certificate and the certificate's signature by the CA.
using CertificateSetFacts = std::array<std::optional<CertificateFacts>, 4>;
CertificateSetFacts CheckCertificateSet(const std::array<std::optional<std::string>, 4>& contents,
                                        std::int64_t now, int warningDays = kDefaultWarningDays);
// The same for files (program paths, "" where none is chosen), read through the
// platform layer; a file that cannot be read gets the Unreadable problem.
CertificateSetFacts CheckCertificateFiles(const std::array<std::string, 4>& paths, std::int64_t now,
                                          int warningDays = kDefaultWarningDays);

// "2027-03-01" (UTC), and "2027-03-01T12:00:00Z".
std::string DateText(std::int64_t secondsSince1970);
std::string TimestampText(std::int64_t secondsSince1970);

// One short line of what the file is: "Office_1, issued by Office CA, valid until
// 2027-03-01"; "RSA key, 2048 bits"; "DH parameters, 2048 bits".
std::string FactsText(const CertificateFacts& facts);
// The line shown for a file: its problems, then what it is ("expired on 2021-01-01 —
// Office_1, issued by Test CA, valid until 2021-01-01"); weak DH parameters need no
// second mention of their size.
std::string FactsLine(const CertificateFacts& facts, std::int64_t now);
// One text per problem: "expired on 2026-01-01", "expires in 12 days", "does not
// belong to the certificate", ... (`now` and `warningDays` as the check had them).
std::vector<std::string> ProblemTexts(const CertificateFacts& facts, std::int64_t now);

}  // namespace vvc::ssltls
