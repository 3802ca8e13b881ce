// varnook check, and the certificate facts `show` gives: what is wrong with a stored
// SSL/TLS tunnel's certificate set, found before the client fails to connect.
#include <ctime>

#include "client/tunnel_list.h"
#include "platform/errors.h"
#include "ssltls/certificate_facts.h"
#include "ssltls/tunnel_setup.h"
#include "varnook_internal.h"

namespace vvc::cli {

namespace {

using namespace ssltls;

// A stored tunnel: its loaded fields and what its template offers.
struct StoredSslTls {
    LoadResult loaded;
    // Records which certificate boxes the tunnel's type offers, so boxes it lacks are not checked.
    TemplateFieldSet offers;
};

// Loads `name` as the editor does; nullopt (with `why`) when it cannot be opened.
std::optional<StoredSslTls> LoadStored(const Installation& in, const std::string& name, std::string* why) {
    StoredSslTls stored;
    try {
        stored.loaded = LoadTunnel(in.other.configDir, in.other.templateDir, name, {});
        // Any status other than Loaded gives nullopt. A missing template names the template, and
        // any other status names the tunnel file.
        if (stored.loaded.status != LoadStatus::Loaded) {
            *why = stored.loaded.status == LoadStatus::TemplateMissing
                       ? MissingTemplateText(in.other.templateDir, stored.loaded.fields[kTunnelType])
                       : "its file cannot be opened: " + TunnelFilePath(in.other.configDir, name);
            return std::nullopt;
        }
        // The template is read again to learn which boxes it offers. A FileError here also gives
        // nullopt with the reason.
        stored.offers = FieldSetOf(ReadTemplate(in.other.templateDir, stored.loaded.fields[kTunnelType]));
    } catch (const FileError& e) {
        *why = e.what();
        return std::nullopt;
    }
    return stored;
}

}  // namespace

// The current time as std::time gives it, widened to 64 bits so it can be compared with
// certificate times.
std::int64_t CheckNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

CertificateSetFacts StoredCertificateFacts(const Installation& in, const std::string& name,
                                           const TunnelFields& fields, const TemplateFieldSet& offers,
                                           std::int64_t now, int warningDays) {
    // The four slots follow kCertificateBoxes and kSourceSlots by index. A box the template does
    // not offer keeps an empty path.
    std::array<std::string, 4> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const Field field = kCertificateBoxes[i].field;
        if (!offers.offers[field]) continue;
        // A box the template offers but the tunnel file does not fill (or names a file
        // that is gone): the set's own file, whose absence is the problem.
        paths[i] = fields[field].empty() ? SetFilePath(in.other.configDir, name, kSourceSlots[i].suffix) : fields[field];
    }
    return CheckCertificateFiles(paths, now, warningDays);
}

// Boxes without facts are left out. Each entry is keyed by the JSON form of the box's option name.
Json CertificateFactsJson(const CertificateSetFacts& set) {
    Json files = Json::object();
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!set[i]) continue;
        const CertificateFacts& f = *set[i];
        Json o = Json::object();
        // Subject, issuer and dates appear only when at least one certificate was found. The key
        // fields appear only when a key type is known.
        if (f.certificateCount) {
            o["subject"] = f.subject;
            o["issuer"] = f.issuer;
            o["certificates"] = f.certificateCount;
            if (f.notBefore) o["not_before"] = TimestampText(*f.notBefore);
            if (f.notAfter) o["not_after"] = TimestampText(*f.notAfter);
        }
        if (!f.keyType.empty()) {
            o["key_type"] = f.keyType;
            o["key_bits"] = f.keyBits;
        }
        if (f.matchesCertificate) o["matches_certificate"] = *f.matchesCertificate;
        if (f.signedByCa) o["signed_by_ca"] = *f.signedByCa;
        Json problems = Json::array();
        // "problems" is always present and is an empty array when nothing is wrong.
        for (CertificateProblem p : f.problems) problems.push_back(std::string(ProblemCode(p)));
        o["problems"] = std::move(problems);
        files[JsonName(kCertificateBoxes[i].option)] = std::move(o);
    }
    return files;
}

// Produces one line per box that has facts, such as "ca file: ...", in box order.
std::vector<std::string> CertificateFactsLines(const CertificateSetFacts& set, std::int64_t now) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!set[i]) continue;
        lines.push_back(std::string(kCertificateBoxes[i].option) + " file: " + FactsLine(*set[i], now));
    }
    return lines;
}

int Check(const Arguments& args) {
    args.noPositional();
    int days = kDefaultWarningDays;
    // The value must be a whole number from 0 to 36500. For "30x", stol uses 2 of 3 characters, so
    // it is refused. For "-1", the value is below 0. If stol throws, used stays 0 and a non-empty
    // value is refused. An empty value keeps -1 and is refused too.
    if (const std::optional<std::string> given = args.raw("days")) {
        std::size_t used = 0;
        long value = -1;
        try {
            value = std::stol(*given, &used);
        } catch (const std::exception&) {
        }
        if (used != given->size() || value < 0 || value > 36500)
            args.usage("invalid value '" + *given + "' for --days (a number of days, 0 to 36500)");
        days = static_cast<int>(value);
    }
    const Installation in = ReadInstallation();
    const std::int64_t now = CheckNow();
    Json problems = Json::array();
    std::vector<std::string> lines;
    bool failed = false;
    const std::vector<std::string> names = SslTlsTunnelNames(in.other.configDir);
    for (const std::string& name : names) {
        const std::string shownName = Utf8(name);
        // Each problem adds one JSON entry and one text line. Only problems with fails set make
        // the whole check fail.
        auto report = [&](const std::string& file, std::string_view code, const std::string& text, bool fails) {
            failed = failed || fails;
            problems.push_back(
                Json{{"name", shownName}, {"file", JsonName(file)}, {"code", code}, {"text", text}, {"fails", fails}});
            lines.push_back(shownName + ": " + (file.empty() ? "" : file + " file: ") + text);
        };
        std::string why;
        const std::optional<StoredSslTls> stored = LoadStored(in, name, &why);
        if (!stored) {
            // A tunnel that cannot be loaded always counts as failing, and it is reported without
            // a file.
            report("", "unreadable", "cannot be checked: " + Utf8(why), true);
            continue;
        }
        const CertificateSetFacts set =
            StoredCertificateFacts(in, name, stored->loaded.fields, stored->offers, now, days);
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (!set[i]) continue;
            // The texts line up with the problems by index, so texts[p] describes problems[p].
            const std::vector<std::string> texts = ProblemTexts(*set[i], now);
            for (std::size_t p = 0; p < set[i]->problems.size(); ++p)
                report(kCertificateBoxes[i].option, ProblemCode(set[i]->problems[p]), texts[p],
                       ProblemFailsCheck(set[i]->problems[p]));
        }
    }
    if (args.has("json")) {
        // The replace error handler makes dump replace invalid UTF-8 instead of throwing.
        PrintJson(Json{{"checked", names.size()}, {"days", days}, {"problems", std::move(problems)}}.dump(
            -1, ' ', false, Json::error_handler_t::replace));
    } else {
        for (const std::string& line : lines) PrintUtf8(line);
        // The summary is printed only when no line at all was reported, warnings included.
        if (lines.empty())
            PrintUtf8("no problem found in " + std::to_string(names.size()) + " SSL/TLS tunnel" +
                      (names.size() == 1 ? "" : "s"));
    }
    // kCheckFound is returned only when some problem fails the check. Warnings alone still give
    // kDone.
    return failed ? kCheckFound : kDone;
}

}  // namespace vvc::cli
