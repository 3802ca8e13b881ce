// The compression done ahead of a run's write: each file's data deflated on its own,
// side by side on every core, and handed to libzip as it is.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "archive/zip_library_internal.h"

namespace vvc::archive::zip_internal {

namespace {

// Size and CRC describe the uncompressed data, as the zip entry needs. Because the output buffer
// is sized by deflateBound, one Z_FINISH call is expected to finish the stream. deflateReset lets
// the same z_stream serve this thread's next file. If deflate does not reach stream end, or the
// output is not smaller (100 bytes packing to 100 or more), the original bytes are kept and marked
// stored.
void Pack(const std::string& data, Packed& p, z_stream& z) {
    p.size = data.size();
    p.crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    p.bytes.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(p.bytes.data());
    z.avail_out = static_cast<uInt>(p.bytes.size());
    const int rc = deflate(&z, Z_FINISH);
    const std::size_t packed = p.bytes.size() - z.avail_out;
    deflateReset(&z);
    if (rc != Z_STREAM_END || packed >= data.size()) {
        p.bytes = data;
        p.stored = true;
    } else {
        p.bytes.resize(packed);
    }
    p.ready = true;
}

}  // namespace

// Threads take indices from the shared atomic counter, so each file is packed by exactly one
// thread, and each thread writes only its own packed[i], so no lock is needed. Files of 1 << 30
// bytes or more keep an empty Packed (ready false). A failed deflateInit2 or bad_alloc sets
// `failed`, which stops every thread from taking new files, and it is turned into RunError
// kZpErrMemory only after all threads are joined.
void PackAll(const std::deque<std::string>& data, std::vector<Packed>& packed) {
    packed.resize(data.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        z_stream z{};
        // The negative window bits make zlib write raw deflate, with no zlib header or checksum,
        // as zip entries store it.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        try {
            for (std::size_t i; !failed && (i = next++) < data.size();)
                if (data[i].size() < (1u << 30)) Pack(data[i], packed[i], z);
        } catch (const std::bad_alloc&) {
            failed = true;  // told on the calling thread
        }
        deflateEnd(&z);
    };
    // Under 64 files one thread does everything. Otherwise hardware_concurrency is clamped to 1 to
    // 8, so an unknown count (0) gives 1. The calling thread counts as one of them, hence the loop
    // from 1.
    const std::size_t threads =
        data.size() < 64 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work.
    }
    // The calling thread works too, and `failed` is read only after every join.
    work();
    for (std::thread& t : pool) t.join();
    if (failed) throw RunError{kZpErrMemory, "out of memory"};
}

// Serves a Packed to libzip as already-compressed data. STAT reports both sizes, the method and
// the CRC, so libzip writes the bytes as they are. OPEN rewinds, so the data can be read more than
// once. READ returns 0 at the end. Commands not listed set ZIP_ER_OPNOTSUPP, which ERROR then
// reports.
zip_int64_t PackedSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    Packed& p = *static_cast<Packed*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        p.at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // p.at never passes bytes.size(), so the subtraction cannot wrap.
        const std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(len, p.bytes.size() - p.at));
        std::memcpy(data, p.bytes.data() + p.at, n);
        p.at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = p.size;
        st->comp_size = p.bytes.size();
        st->comp_method = p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        st->crc = p.crc;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&p.error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&p.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace vvc::archive::zip_internal
