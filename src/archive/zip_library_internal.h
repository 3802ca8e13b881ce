#pragma once
// Shared by the two halves of the zip library and by nothing else: the run
// (zip_library.cpp) and the compression it has done ahead, on every core, before
// libzip writes the archive (zip_packing.cpp).
#include <zip.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "archive/zip_library.h"

namespace vvc::archive::zip_internal {

struct RunError {
    std::int32_t code;
    std::string message;
};

// A file's data compressed ahead (raw deflate, as zip entries hold it), handed to
// libzip as it is: libzip then only writes it, and the files are compressed side by
// side on every core. Data that deflate does not make smaller is stored.
struct Packed {
    std::string bytes;
    bool ready = false;  // false: left to libzip
    bool stored = false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::size_t at = 0;  // read position
    zip_error_t error;
};

// Compresses every file, on as many threads as there are cores (one for few files).
// Files larger than a deflate call takes are left to libzip (empty Packed).
void PackAll(const std::deque<std::string>& data, std::vector<Packed>& packed);

// The libzip source that hands a Packed to libzip as it is.
zip_int64_t PackedSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd);

}  // namespace vvc::archive::zip_internal
