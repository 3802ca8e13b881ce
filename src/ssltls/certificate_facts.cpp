/*
 * Reads the four files of a certificate set from bytes in memory with OpenSSL and turns each into
 * facts and problems. Read chooses the parse by role: every PEM certificate for the CA and
 * certificate files, an encryption check before parsing a private key, and the first DH block
 * among parameter blocks. CheckCertificateSet reads each file it is given, then adds the date
 * problems and the two cross checks (CA signature, key match); these need the parsed objects that
 * ReadFile keeps beside the facts. CheckCertificateFiles loads paths first and gives unreadable
 * files Unreadable facts afterwards. Both reading entries clear OpenSSL's per-thread error queue
 * when they return.
 */
#include "ssltls/certificate_facts.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace vvc::ssltls {

namespace {

// One overload per OpenSSL type, so each unique_ptr alias frees its handle with the matching free
// function.
struct Free {
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Bio = std::unique_ptr<BIO, Free>;
using Certificate = std::unique_ptr<X509, Free>;
using Key = std::unique_ptr<EVP_PKEY, Free>;

// OpenSSL keeps a failed parse's reasons per thread; nothing here reports them, and
// they must not reach the next caller's checks.
struct ClearErrors {
    // Runs when the guard leaves scope, after the result is built, so errors raised anywhere in
    // the checks are dropped together.
    ~ClearErrors() { ERR_clear_error(); }
};

// BIO_new_mem_buf takes an int length, so input above INT32_MAX gives null. Each caller treats
// null as a file with nothing in it, which later surfaces as NotPem.
Bio MemoryBio(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Control characters (a line break in a forged name) become "?"; the rest is UTF-8.
std::string Printable(std::string text) {
    // Only bytes 0x00 to 0x1f and 0x7f are replaced. Bytes 0x80 and above stay, so multi-byte
    // UTF-8 characters remain whole: "A\nB" becomes "A?B".
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::string NameText(const X509_NAME* name) {
    if (!name) return {};
    // Searching from -1 finds the first common name entry; when a name holds several, the later
    // ones are ignored.
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at >= 0) {
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
        unsigned char* utf8 = nullptr;
        // Converts whatever ASN.1 string type the entry holds to UTF-8. A negative n means the
        // conversion failed, and the code falls through to the whole-name form.
        const int n = ASN1_STRING_to_UTF8(&utf8, data);
        if (n >= 0) {
            std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
            OPENSSL_free(utf8);
            return Printable(std::move(text));
        }
    }
    // No common name: the whole name, as one line.
    Bio out(BIO_new(BIO_s_mem()));
    if (!out) return {};
    // RFC 2253 formatting with the escaping of bytes above 0x7f removed, so non-ASCII text stays
    // UTF-8 instead of becoming \XX escapes.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so its length n bounds the copy.
    const long n = BIO_get_mem_data(out.get(), &data);
    return Printable(std::string(data ? data : "", n > 0 ? static_cast<std::size_t>(n) : 0));
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, which puts January and February in the previous year and the leap
    // day at the year's end.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days each, so negative years round down instead
    // of toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1. For m=3, d=1 it is (153*0+2)/5 = 0; for m=1 the month
    // index is 10, and (1530+2)/5 gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 makes 1970-01-01 zero: era 4, yoe 369 and doy 306 give 584388 + 135080 = 719468.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// nullopt for a null or unparsable time, so that certificate adds no bound to the file's validity.
std::optional<std::int64_t> Seconds(const ASN1_TIME* time) {
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
    return DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) *
               86400 +
           tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
}

// Folds key variants into one family (RSA-PSS counts as RSA, DHX as DH). Other types use OpenSSL's
// own name, with control characters replaced.
std::string KeyTypeName(const EVP_PKEY* key) {
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS: return "RSA";
    case EVP_PKEY_EC: return "EC";
    case EVP_PKEY_DSA: return "DSA";
    case EVP_PKEY_DH:
    case EVP_PKEY_DHX: return "DH";
    case EVP_PKEY_ED25519: return "ED25519";
    case EVP_PKEY_ED448: return "ED448";
    default: {
        const char* name = EVP_PKEY_get0_type_name(key);
        return name ? Printable(name) : "unknown";
    }
    }
}

// The first failed read ends the list, whether at the end of the input or at a block that does not
// parse. An empty result is reported as NotPem by FillCertificateFacts.
std::vector<Certificate> ReadCertificates(std::string_view bytes) {
    std::vector<Certificate> certificates;
    Bio in = MemoryBio(bytes);
    if (!in) return certificates;
    // A file of certificates and other blocks (a key, text around them): every
    // certificate, in file order. The bound keeps a hostile file's cost in reason.
    while (certificates.size() < 1000) {
        // The vector owns each certificate as soon as it is read.
        X509* read = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
        if (!read) break;
        certificates.emplace_back(read);
    }
    return certificates;
}

// Never asks for a password: an encrypted key is reported, not opened.
int NoPassword(char*, int, int, void*) { return -1; }

// True when a PEM block of the file is an encrypted private key.
bool HoldsEncryptedKey(std::string_view bytes) {
    Bio in = MemoryBio(bytes);
    if (!in) return false;
    bool found = false;
    // Two forms count: the PKCS#8 "ENCRYPTED PRIVATE KEY" block, and older "... PRIVATE KEY"
    // blocks whose header names ENCRYPTED. A failed read stops the walk.
    for (int blocks = 0; blocks < 1000 && !found; ++blocks) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(in.get(), &name, &header, &data, &length) != 1) break;
        const std::string_view n = name ? name : "";
        const std::string_view h = header ? header : "";
        if (n == "ENCRYPTED PRIVATE KEY" ||
            (n.ends_with("PRIVATE KEY") && h.find("ENCRYPTED") != std::string_view::npos))
            found = true;
        // PEM_read_bio allocates all three on success, and they are freed before the next block is
        // read.
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    return found;
}

// Reads the first private key of any form. NoPassword makes an encrypted key fail, which is why
// Read checks HoldsEncryptedKey first.
Key ReadPrivateKey(std::string_view bytes) {
    Bio in = MemoryBio(bytes);
    if (!in) return nullptr;
    return Key(PEM_read_bio_PrivateKey(in.get(), nullptr, NoPassword, nullptr));
}

Key ReadDhParameters(std::string_view bytes) {
    Bio in = MemoryBio(bytes);
    if (!in) return nullptr;
    // The first block that is parameters of any kind; only DH ones count.
    for (int blocks = 0; blocks < 1000; ++blocks) {
        // Reads the next parameters block of any kind (DSA, EC, DH and others).
        Key key(PEM_read_bio_Parameters(in.get(), nullptr));
        if (!key) {
            // A block of another kind: skipped, unless the input has ended.
            if (BIO_eof(in.get())) return nullptr;
            // NO_START_LINE means no further PEM block exists, so another pass would not move
            // forward. Any other reason is cleared so that the next peek sees only the next read's
            // errors.
            if (ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE) return nullptr;
            ERR_clear_error();
            continue;
        }
        const int id = EVP_PKEY_get_base_id(key.get());
        // Parameters of another kind, such as EC, are freed here, and the loop moves on to the
        // next block.
        if (id == EVP_PKEY_DH || id == EVP_PKEY_DHX) return key;
    }
    return nullptr;
}

// Keeps each problem once, in the order it was first reported.
void AddProblem(CertificateFacts& facts, CertificateProblem problem) {
    if (std::find(facts.problems.begin(), facts.problems.end(), problem) == facts.problems.end())
        facts.problems.push_back(problem);
}

// True when `issuer` issued `subject` and its key verifies the signature.
bool Issued(X509* issuer, X509* subject) {
    // Requires both the name and extension match and a valid signature under the issuer's key, so
    // a certificate with the same name but another key does not pass.
    return X509_check_issued(issuer, subject) == X509_V_OK && X509_verify(subject, X509_get0_pubkey(issuer)) == 1;
}

// The certificate file's first certificate leads, through the file's other
// certificates (a chain file), to one the CA file holds.
bool SignedByCa(const std::vector<Certificate>& chain, const std::vector<Certificate>& cas) {
    // Walks up from the leaf. Example: the chain file holds the leaf and an intermediate, and the
    // CA file holds the root. At step 0 no CA certificate issued the leaf, so the walk moves to
    // the intermediate; at step 1 the root issued it, giving true. The bound of chain.size()+1
    // steps ends loops of certificates that issue each other.
    if (chain.empty() || cas.empty()) return false;
    X509* current = chain.front().get();
    for (std::size_t steps = 0; steps <= chain.size(); ++steps) {
        for (const Certificate& ca : cas)
            if (Issued(ca.get(), current)) return true;
        X509* next = nullptr;
        for (const Certificate& link : chain)
            if (link.get() != current && Issued(link.get(), current)) next = link.get();
        if (!next) return false;
        current = next;
    }
    return false;
}

void FillCertificateFacts(CertificateFacts& facts, const std::vector<Certificate>& certificates) {
    // The names and key come from the first certificate only, but the dates are intersected over
    // all of them.
    facts.certificateCount = static_cast<int>(certificates.size());
    if (certificates.empty()) {
        AddProblem(facts, CertificateProblem::NotPem);
        return;
    }
    X509* first = certificates.front().get();
    facts.subject = NameText(X509_get_subject_name(first));
    facts.issuer = NameText(X509_get_issuer_name(first));
    if (const EVP_PKEY* key = X509_get0_pubkey(first)) {
        facts.keyType = KeyTypeName(key);
        facts.keyBits = EVP_PKEY_get_bits(key);
    }
    for (const Certificate& c : certificates) {
        if (auto from = Seconds(X509_get0_notBefore(c.get())))
            facts.notBefore = facts.notBefore ? std::max(*facts.notBefore, *from) : *from;
        if (auto until = Seconds(X509_get0_notAfter(c.get())))
            facts.notAfter = facts.notAfter ? std::min(*facts.notAfter, *until) : *until;
    }
}

}  // namespace

// The final return covers a value outside the enumerators.
std::string_view ProblemCode(CertificateProblem problem) {
    switch (problem) {
    case CertificateProblem::Unreadable: return "unreadable";
    case CertificateProblem::NotPem: return "not_pem";
    case CertificateProblem::Expired: return "expired";
    case CertificateProblem::NotYetValid: return "not_yet_valid";
    case CertificateProblem::ExpiresSoon: return "expires_soon";
    case CertificateProblem::KeyMismatch: return "key_mismatch";
    case CertificateProblem::NotSignedByCa: return "not_signed_by_ca";
    case CertificateProblem::EncryptedKey: return "encrypted_key";
    case CertificateProblem::WeakDh: return "weak_dh";
    }
    return "unknown";
}

bool ProblemFailsCheck(CertificateProblem problem) {
    // Only EncryptedKey and WeakDh are notes; every other problem fails the check.
    return problem != CertificateProblem::EncryptedKey && problem != CertificateProblem::WeakDh;
}

namespace {

// A file read once: its facts, and what the set's cross checks need of it.
struct ReadFile {
    CertificateFacts facts;
    // Empty for the key and DH roles, which the cross checks rely on.
    std::vector<Certificate> certificates;
    // Set only for a private key that parsed; it stays null when the key is encrypted or the file
    // is not PEM.
    Key key;
};

ReadFile Read(CertificateRole role, std::string_view bytes) {
    ReadFile file;
    CertificateFacts& facts = file.facts;
    facts.role = role;
    switch (role) {
    case CertificateRole::Ca:
    case CertificateRole::Certificate:
        file.certificates = ReadCertificates(bytes);
        FillCertificateFacts(facts, file.certificates);
        break;
    case CertificateRole::PrivateKey:
        // Tested first, because reading an encrypted key with NoPassword fails and would otherwise
        // be reported as NotPem.
        if (HoldsEncryptedKey(bytes)) {
            AddProblem(facts, CertificateProblem::EncryptedKey);
        } else if ((file.key = ReadPrivateKey(bytes))) {
            facts.keyType = KeyTypeName(file.key.get());
            facts.keyBits = EVP_PKEY_get_bits(file.key.get());
        } else {
            AddProblem(facts, CertificateProblem::NotPem);
        }
        break;
    case CertificateRole::Dh:
        // Only the type and bit count are kept; dh is freed at the end of the block, since no
        // cross check uses it.
        if (Key dh = ReadDhParameters(bytes)) {
            facts.keyType = "DH";
            facts.keyBits = EVP_PKEY_get_bits(dh.get());
            // 1024 bits is below 2048 and gets WeakDh; exactly 2048 does not.
            if (facts.keyBits < kWeakDhBits) AddProblem(facts, CertificateProblem::WeakDh);
        } else {
            AddProblem(facts, CertificateProblem::NotPem);
        }
        break;
    }
    return file;
}

}  // namespace

CertificateFacts ReadCertificateFile(CertificateRole role, std::string_view bytes) {
    ClearErrors clear;
    // The file is judged alone: dates are recorded but not compared with any time, and there are
    // no cross checks.
    return Read(role, bytes).facts;
}

CertificateSetFacts CheckCertificateSet(const std::array<std::optional<std::string>, 4>& contents, std::int64_t now,
                                        int warningDays) {
    ClearErrors clear;
    std::array<std::optional<ReadFile>, 4> files;
    for (std::size_t i = 0; i < contents.size(); ++i)
        if (contents[i]) files[i] = Read(kCertificateRoles[i], *contents[i]);

    for (auto& file : files) {
        // Only files with a parsed end date take part, which means certificate files only.
        if (!file || !file->facts.notAfter) continue;
        CertificateFacts& facts = file->facts;
        // At most one date problem per file, tried in order. An end exactly at now is not expired.
        // With 12 days left and 30 warning days, 12*86400 ≤ 30*86400 gives ExpiresSoon.
        if (*facts.notAfter < now) AddProblem(facts, CertificateProblem::Expired);
        else if (facts.notBefore && *facts.notBefore > now) AddProblem(facts, CertificateProblem::NotYetValid);
        else if (*facts.notAfter - now <= static_cast<std::int64_t>(warningDays) * 86400)
            AddProblem(facts, CertificateProblem::ExpiresSoon);
    }

    // Indices follow kCertificateRoles: 0 CA, 1 certificate, 2 private key. The DH file takes no
    // part in any cross check.
    auto& ca = files[0];
    auto& certificate = files[1];
    auto& key = files[2];
    // Runs only when both files hold certificates; otherwise signedByCa stays nullopt, meaning not
    // checked.
    if (certificate && !certificate->certificates.empty() && ca && !ca->certificates.empty()) {
        certificate->facts.signedByCa = SignedByCa(certificate->certificates, ca->certificates);
        if (!*certificate->facts.signedByCa) AddProblem(certificate->facts, CertificateProblem::NotSignedByCa);
    }
    if (certificate && !certificate->certificates.empty() && key && key->key) {
        // Compares the key only with the leaf, the file's first certificate.
        key->facts.matchesCertificate =
            X509_check_private_key(certificate->certificates.front().get(), key->key.get()) == 1;
        if (!*key->facts.matchesCertificate) AddProblem(key->facts, CertificateProblem::KeyMismatch);
    }
    CertificateSetFacts set;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i]) set[i] = std::move(files[i]->facts);
    return set;
}

CertificateSetFacts CheckCertificateFiles(const std::array<std::string, 4>& paths, std::int64_t now,
                                          int warningDays) {
    std::array<std::optional<std::string>, 4> contents;
    std::array<std::string, 4> unreadable;
    // A file that is unreadable or too large gets no contents, so the set check sees it as absent
    // and skips any cross check that needed it. Its Unreadable facts fill the slot afterwards.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) continue;
        try {
            std::string bytes = platform::ReadFileBytes(paths[i]);
            // The whole file is read before its size is checked.
            if (bytes.size() > kMaxCertificateFileSize) unreadable[i] = "larger than 4 MB: " + platform::CodePageToUtf8(paths[i]);
            else contents[i] = std::move(bytes);
        } catch (const FileError& e) {
            // The error text is in the code page and is converted to UTF-8, like the path.
            unreadable[i] = platform::CodePageToUtf8(e.what());
        }
    }
    CertificateSetFacts set = CheckCertificateSet(contents, now, warningDays);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (unreadable[i].empty()) continue;
        CertificateFacts facts;
        facts.role = kCertificateRoles[i];
        facts.problems = {CertificateProblem::Unreadable};
        facts.unreadableReason = unreadable[i];
        set[i] = std::move(facts);
    }
    return set;
}

std::string DateText(std::int64_t seconds) {
    // Civil date from days since 1970 (the inverse of DaysFromCivil).
    std::int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era, correcting for the leap days at the 4, 100 and 400-year marks.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0 for March, 10 for January), matching the doy of
    // DaysFromCivil.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year, which undoes the March shift.
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

std::string TimestampText(std::int64_t seconds) {
    // Gives a non-negative remainder for negative seconds: -1 becomes 86399, or 23:59:59, matching
    // DateText's floor.
    const std::int64_t inDay = ((seconds % 86400) + 86400) % 86400;
    char time[16];
    std::snprintf(time, sizeof time, "T%02d:%02d:%02dZ", static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return DateText(seconds) + time;
}

std::string FactsText(const CertificateFacts& facts) {
    switch (facts.role) {
    case CertificateRole::Ca:
    case CertificateRole::Certificate: {
        // No certificates means there is nothing to describe; the NotPem problem speaks for the
        // file.
        if (!facts.certificateCount) return {};
        std::string text = facts.subject.empty() ? "(no name)" : facts.subject;
        text += ", issued by " + (facts.issuer.empty() ? std::string("(no name)") : facts.issuer);
        if (facts.notAfter) text += ", valid until " + DateText(*facts.notAfter);
        if (facts.certificateCount > 1) text += " (" + std::to_string(facts.certificateCount) + " certificates)";
        return text;
    }
    case CertificateRole::PrivateKey:
        // An empty key type means no key was read, for example an encrypted key or a file without
        // PEM.
        if (facts.keyType.empty()) return {};
        return facts.keyType + " key, " + std::to_string(facts.keyBits) + " bits";
    case CertificateRole::Dh:
        if (facts.keyType.empty()) return {};
        return "DH parameters, " + std::to_string(facts.keyBits) + " bits";
    }
    return {};
}

std::vector<std::string> ProblemTexts(const CertificateFacts& facts, std::int64_t now) {
    std::vector<std::string> texts;
    for (CertificateProblem problem : facts.problems) {
        switch (problem) {
        case CertificateProblem::Unreadable:
            texts.push_back("cannot be read" + (facts.unreadableReason.empty() ? "" : ": " + facts.unreadableReason));
            break;
        case CertificateProblem::NotPem:
            texts.push_back(facts.role == CertificateRole::PrivateKey ? "no PEM private key in this file"
                            : facts.role == CertificateRole::Dh       ? "no PEM DH parameters in this file"
                                                                      : "no PEM certificate in this file");
            break;
        // Expired is only added when notAfter is set, so value_or(0) applies only to facts built
        // elsewhere.
        case CertificateProblem::Expired: texts.push_back("expired on " + DateText(facts.notAfter.value_or(0))); break;
        case CertificateProblem::NotYetValid:
            texts.push_back("not valid before " + DateText(facts.notBefore.value_or(0)));
            break;
        case CertificateProblem::ExpiresSoon: {
            // Whole days, truncated: 36 hours left reads "expires in 1 day", and less than 24
            // hours reads "expires today".
            const std::int64_t days = (facts.notAfter.value_or(now) - now) / 86400;
            texts.push_back(days == 0   ? std::string("expires today")
                            : days == 1 ? std::string("expires in 1 day")
                                        : "expires in " + std::to_string(days) + " days");
            break;
        }
        case CertificateProblem::KeyMismatch: texts.push_back("does not belong to the certificate"); break;
        case CertificateProblem::NotSignedByCa: texts.push_back("not signed by the chosen CA"); break;
        case CertificateProblem::EncryptedKey:
            texts.push_back("encrypted key: the client will ask for its password");
            break;
        case CertificateProblem::WeakDh:
            texts.push_back("DH parameters of " + std::to_string(facts.keyBits) + " bits: weak");
            break;
        }
    }
    return texts;
}

std::string FactsLine(const CertificateFacts& facts, std::int64_t now) {
    std::string line;
    // Problem texts are joined with "; " in the order the problems were added.
    for (const std::string& problem : ProblemTexts(facts, now)) line += (line.empty() ? "" : "; ") + problem;
    const bool weakDh = std::find(facts.problems.begin(), facts.problems.end(), CertificateProblem::WeakDh) !=
                        facts.problems.end();
    // With WeakDh the problem text already gives the size, so the description is left out. An em
    // dash separates the two parts.
    if (const std::string what = FactsText(facts); !what.empty() && !weakDh)
        line += (line.empty() ? "" : " \u2014 ") + what;
    return line;
}

}  // namespace vvc::ssltls
