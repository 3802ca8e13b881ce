// The options record's wire image: how a caller that hands the record over as bytes
// lays it out. The run itself takes the fields as they are.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/zip_library.h"

namespace vvc::archive {

namespace {

// Writes v little-endian into the four bytes of field n, which start at offset 4 * (n - 1); for
// example field 6 with v 0x01020304 puts 04 03 02 01 at offsets 20 to 23.
void PutU32(std::array<std::uint8_t, 128>& r, int field, std::uint32_t v) {
    const std::size_t at = static_cast<std::size_t>(field - 1) * 4;
    for (int i = 0; i < 4; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

ZipOptionsImage MakeZipOptionsImage(const ZipOptions& o, std::uint32_t stringsBase) {
    ZipOptionsImage image;
    image.stringsBase = stringsBase;
    // An unset string is written as 0 (null). A set string gets stringsBase plus the current
    // length of `strings`, then its bytes and a NUL are appended. So with the default base and
    // rootDir "C:\x" set but date unset, field 1 is 0, field 2 is 0x00010000 and a set tempDir
    // would get 0x00010005.
    auto putString = [&](int field, const std::optional<std::string>& s) {
        if (!s) return PutU32(image.record, field, 0);
        PutU32(image.record, field, stringsBase + static_cast<std::uint32_t>(image.strings.size()));
        image.strings.insert(image.strings.end(), s->begin(), s->end());
        image.strings.push_back(0);
    };
    // Strings are appended in field order, so each address depends on which earlier strings are
    // set.
    putString(1, o.date);
    putString(2, o.rootDir);
    putString(3, o.tempDir);
    // Fields 4 to 32 in record order: 29 values, so the loop below ends on field 32 at offset 124
    // and fills the whole record. Negative values go out as their two's-complement bits.
    const std::int32_t ints[] = {o.useTempDir,      o.suffixes,         o.encrypt,        o.systemAndHidden,
                                 o.volumeLabel,     o.noExtraAttributes, o.noDirEntries,  o.excludeBeforeDate,
                                 o.includeBeforeDate, o.allMessages,    o.fewMessages,    o.crlfToLf,
                                 o.lfToCrlf,        o.junkFolderNames,  o.append,         o.shortNames,
                                 o.moveFiles,       o.deleteEntries,    o.update,         o.freshen,
                                 o.junkSfx,         o.latestTime,       o.comment,        o.offsets,
                                 o.noPrivileges,    o.encryptionInfo,   o.recurse,        o.repair,
                                 o.level};
    int field = 4;
    for (std::int32_t v : ints) PutU32(image.record, field++, static_cast<std::uint32_t>(v));
    return image;
}

}  // namespace vvc::archive
