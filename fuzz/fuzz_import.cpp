// Import extraction: an archive generated from the input (entry names, kinds,
// attributes and contents chosen by the fuzzer), or the raw input itself, is
// extracted into a destination folder. Nothing may ever appear outside it, no link
// may be created, and a link already in the destination is never followed.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "archive/zip_extract.h"

namespace fs = std::filesystem;
using namespace vvc::archive;

namespace {

// A prefix of its own: the archive is C:\in.zip, the destination C:\dest, and
// C:\outside is where a link of the destination leads.
struct Sandbox {
    fs::path root, dest, outside, archive;
};

const Sandbox& Box() {
    static const Sandbox box = [] {
        // TMPDIR when given (scripts/fuzz.sh removes it afterwards: a fuzzer's exit
        // leaves no chance to clean up), else memory, else the temporary folder.
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = tmp && *tmp ? fs::path(tmp)
                              : ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                 : fs::temp_directory_path();
        std::string tmpl = (base / "vvc-fuzz-import-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        ::setenv("VARNOOK_PREFIX", tmpl.c_str(), 1);
        const fs::path c = fs::path(tmpl) / "drive_c";
        Sandbox b{tmpl, c / "dest", c / "outside", c / "in.zip"};
        fs::create_directories(b.outside);
        return b;
    }();
    return box;
}

// The destination as a user has it: a tunnel, a folder, and a link leading out.
void ResetDestination(const Sandbox& b) {
    std::error_code ec;
    fs::remove_all(b.dest, ec);
    fs::create_directories(b.dest / "sub");
    std::ofstream(b.dest / "Office.ovpn") << "old";
    fs::create_directory_symlink(b.outside, b.dest / "out");
}

// Reads the input as entries: kind byte, name length, name, data length, data.
class Reader {
public:
    Reader(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool more() const { return at_ < n_; }
    std::uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    std::string bytes(std::size_t len) {
        len = std::min(len, n_ - at_);
        std::string s(reinterpret_cast<const char*>(d_ + at_), len);
        at_ += len;
        return s;
    }
private:
    const std::uint8_t* d_;
    std::size_t n_, at_ = 0;
};

bool BuildArchive(Reader& in, const fs::path& file) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    std::deque<std::string> contents;  // alive until zip_close
    for (int count = 0; in.more() && count < 16; ++count) {
        const std::uint8_t kind = in.byte();
        std::string name = in.bytes(in.byte() % 64);
        const std::string& data = contents.emplace_back(in.bytes(in.byte()));
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_flags_t enc = (kind & 0x40) ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_GUESS;
        zip_int64_t at = (kind & 3) == 1 ? zip_dir_add(z, name.c_str(), enc)
                                         : zip_file_add(z, name.c_str(), src, enc);
        if ((kind & 3) == 1 || at < 0) zip_source_free(src);  // not taken by the archive
        if (at < 0) continue;
        const auto index = static_cast<zip_uint64_t>(at);
        switch ((kind >> 2) & 3) {
            case 1: zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16); break;  // link
            case 2: zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, 040755u << 16); break;   // folder
            case 3: zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_DOS, (kind & 0x80) ? 0x08 : 0x10); break;
            default: break;
        }
        if (kind & 0x10) zip_set_file_compression(z, index, ZIP_CM_STORE, 0);
        if (kind & 0x20) zip_file_set_encryption(z, index, ZIP_EM_AES_256, "pw");
    }
    return zip_close(z) == 0;
}

// Every path below `dir` (links not followed).
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(fs::relative(it->path(), dir).string());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Sandbox& b = Box();
    ResetDestination(b);
    std::error_code ec;
    fs::remove(b.archive, ec);
    if (size == 0) return 0;
    Reader in(data + 1, size - 1);
    const std::uint8_t mode = data[0];
    if (mode & 1) {
        std::ofstream(b.archive, std::ios::binary) << in.bytes(size);  // the raw bytes as an archive
    } else if (!BuildArchive(in, b.archive)) {
        return 0;
    }

    if (!fs::exists(b.archive)) return 0;  // libzip writes no archive without entries

    ExtractHandler handler;
    int asked = 0;
    handler.password = [&](const std::string&, bool, std::string& password) {
        password = (mode & 2) ? "pw" : "wrong";
        return ++asked < 3;
    };
    handler.overwrite = [&](const std::string&) {
        return (mode & 4) ? OverwriteAnswer::Replace : (mode & 8) ? OverwriteAnswer::Cancel : OverwriteAnswer::Keep;
    };
    const ExtractResult result = ExtractArchive("C:\\in.zip", "C:\\dest", handler);
    if (std::getenv("VVC_FUZZ_VERBOSE")) std::fprintf(stderr, "%s\n", result.message.c_str());
    if (result.status == ExtractStatus::SourceMissing || result.status == ExtractStatus::DestinationMissing) std::abort();

    // Nothing outside the destination: the sandbox holds what it held, and the
    // folder the destination's link leads to is still empty.
    for (const auto& p : Listing(b.root)) {
        if (p == "drive_c" || p == "drive_c/in.zip" || p == "drive_c/outside" || p == "drive_c/dest" ||
            p.rfind("drive_c/dest/", 0) == 0)
            continue;
        std::abort();
    }
    if (!fs::is_empty(b.outside)) std::abort();
    // No link was created: the only one is ours.
    for (const auto& p : Listing(b.dest)) {
        const fs::file_status s = fs::symlink_status(b.dest / p, ec);
        if (fs::is_symlink(s) && p != "out") std::abort();
        if (!fs::is_symlink(s) && !fs::is_regular_file(s) && !fs::is_directory(s)) std::abort();
    }
    return 0;
}
