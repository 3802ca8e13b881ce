// The application manifests Windows reads when it starts our programs, read back out
// of the built files: the resource directory of each PE file walked here byte by byte
// (not through the Windows loader), its type 24 (manifest) resources listed and the
// one with id 1 checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace vvc::test {
namespace {

struct Resource {
    std::uint32_t type = 0, id = 0, language = 0;
    std::string bytes;
};

class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every resource with a numeric type and id (named ones are skipped), in directory order.
    std::vector<Resource> resources() {
        std::vector<Resource> found;
        const std::uint32_t pe = u32(0x3c);
        if (bytes_.size() < 0x40 || bytes_.compare(0, 2, "MZ") != 0 || bytes_.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
            return found;
        const std::uint32_t sections = u16(pe + 6), optionalSize = u16(pe + 20), optional = pe + 24;
        const bool pe32plus = u16(optional) == 0x20b;
        const std::uint32_t directories = optional + (pe32plus ? 112 : 96);
        const std::uint32_t resourceRva = u32(directories + 2 * 8);  // data directory 2: resources
        const std::uint32_t sectionTable = optional + optionalSize;
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::uint32_t s = sectionTable + i * 40;
            sections_.push_back({u32(s + 12), std::max(u32(s + 8), u32(s + 16)), u32(s + 20)});
        }
        const std::optional<std::uint32_t> root = offset(resourceRva);
        if (!resourceRva || !root) return found;
        // Three levels: type, id, language; then a data entry (RVA, size).
        for (const auto& [type, typeDir] : entries(*root))
            for (const auto& [id, idDir] : entries(*root + typeDir))
                for (const auto& [language, data] : entries(*root + idDir)) {
                    const std::optional<std::uint32_t> at = offset(u32(*root + data));
                    if (at) found.push_back({type, id, language, bytes_.substr(*at, u32(*root + data + 4))});
                }
        return found;
    }

private:
    struct Section {
        std::uint32_t rva, size, file;
    };
    std::uint32_t u16(std::size_t at) const {
        return at + 2 > bytes_.size() ? 0 : std::uint8_t(bytes_[at]) | std::uint8_t(bytes_[at + 1]) << 8;
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::optional<std::uint32_t> offset(std::uint32_t rva) const {
        for (const Section& s : sections_)
            if (rva >= s.rva && rva < s.rva + s.size) return rva - s.rva + s.file;
        return std::nullopt;
    }
    // The numeric entries of one directory: (id, offset of what it points at, from the root).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries(std::uint32_t dir) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        const std::uint32_t named = u16(dir + 12), numbered = u16(dir + 14);
        for (std::uint32_t i = named; i < named + numbered; ++i) {
            const std::uint32_t e = dir + 16 + i * 8;
            out.emplace_back(u32(e), u32(e + 4) & 0x7fffffff);
        }
        return out;
    }

    std::string bytes_;
    std::vector<Section> sections_;
};

struct Expected {
    const char* program;
    const char* executionLevel;
};

TEST(Manifest, EachProgramAsksForItsRightsAndDeclaresWindows10DpiAndLongPaths) {
    std::vector<Expected> programs = {{"varnook.exe", "asInvoker"}};
#ifdef VVC_WITH_GUI
    programs.push_back({"varnook-client.exe", "requireAdministrator"});
#endif
    for (const Expected& e : programs) {
        SCOPED_TRACE(e.program);
        std::vector<Resource> manifests;
        for (const Resource& r : PeFile(BesideTestProgram(e.program)).resources())
            if (r.type == 24) manifests.push_back(r);
        // One manifest, the one Windows reads for a program: a second (a toolchain's
        // default) would be ignored or make the start fail.
        ASSERT_EQ(manifests.size(), 1u);
        EXPECT_EQ(manifests[0].id, 1u);
        const std::string& xml = manifests[0].bytes;
        const auto has = [&](const std::string& pattern) { return std::regex_search(xml, std::regex(pattern)); };
        EXPECT_TRUE(has(std::string("<requestedExecutionLevel\\s+level=\"") + e.executionLevel + "\"\\s+uiAccess=\"false\"")) << xml;
        EXPECT_TRUE(has("<supportedOS\\s+Id=\"\\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\\}\"")) << xml;
        EXPECT_TRUE(has("<dpiAwareness\\s+xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>"));
        EXPECT_TRUE(has("<dpiAware\\s+xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"));
        EXPECT_TRUE(has("<longPathAware\\s+xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"));
        EXPECT_TRUE(has("<trustInfo\\s+xmlns=\"urn:schemas-microsoft-com:asm.v3\">"));
    }
}

}  // namespace
}  // namespace vvc::test
