/*
 * Turns a list of shared files into the cache file's bytes and back. build_share_cache writes only
 * records that storable accepts, and parse_share_cache applies the same check to each record it
 * reads. Any other deviation rejects the whole file: a short field, a count the bytes cannot hold,
 * a missing trailer or extra bytes. load_share_cache adds a bounded read and save_share_cache a
 * replacing write.
 */
#include "transfer/shared_index_cache.h"

#include <cstdint>
#include <cstring>

#include "core/files.h"

namespace quavern {

namespace {

// "QVSC", version 1, count; per file: path length, path, size, mtime (ns), md5 hex, bit
// rate, frequency, seconds; then "END.". Integers little-endian.
constexpr char magic[4] = {'Q', 'V', 'S', 'C'};
constexpr char trailer[4] = {'E', 'N', 'D', '.'};
constexpr std::uint32_t format_version = 1;
constexpr std::uint32_t longest_path = 4096;
// 4 for the length, 8 for the size, 8 for the mtime, 32 for the checksum and 3 × 4 for the
// numbers, making 64 bytes.
constexpr std::size_t fixed_part = 4 + 8 + 8 + 32 + 4 + 4 + 4; // a record without its path
constexpr std::int64_t largest_number = 10'000'000;            // bit rate, frequency, seconds

// Lowest byte first: 0x0102 in 4 bytes gives 02 01 00 00.
void put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Once a read runs past the end, ok stays false and reads give 0 or an empty view; callers check
// ok after a group of reads.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;

    std::uint64_t take(int n) {
        // Compared as what remains, so at + n cannot overflow.
        if (bytes.size() - at < std::size_t(n)) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += std::size_t(n);
        return v;
    }
    std::string_view text(std::size_t n) {
        if (bytes.size() - at < n) {
            ok = false;
            return {};
        }
        std::string_view t = bytes.substr(at, n);
        at += n;
        return t;
    }
};

// Lowercase only; the length of 32 is checked in storable.
bool is_md5_hex(std::string_view t) {
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool small_number(std::int64_t v) {
    return v >= 0 && v <= largest_number;
}

// What the reader takes back: the writer keeps only such records, since one odd record
// would cost the whole cache.
bool storable(const SharedFile& f) {
    return !f.path.empty() && f.path.size() <= longest_path && f.path[0] == '/' &&
           f.path.find('\0') == std::string::npos && f.size >= 0 && f.md5.size() == 32 &&
           is_md5_hex(f.md5) && small_number(f.bitrate) && small_number(f.frequency) &&
           small_number(f.seconds);
}

} // namespace

std::vector<SharedFile> parse_share_cache(std::string_view bytes) {
    Reader r{bytes};
    if (r.text(4) != std::string_view(magic, 4) || r.take(4) != format_version) return {};
    std::uint64_t count = r.take(4);
    // Every record takes at least its fixed part: a count the bytes cannot hold is not ours.
    if (!r.ok || count > (bytes.size() - r.at) / fixed_part) return {};
    std::vector<SharedFile> files;
    files.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t length = r.take(4);
        if (!r.ok || length == 0 || length > longest_path) return {};
        std::string_view path = r.text(std::size_t(length));
        SharedFile f;
        f.size = std::int64_t(r.take(8));
        f.mtime_ns = std::int64_t(r.take(8));
        std::string_view md5 = r.text(32);
        // Read as signed 32-bit, so a field with its top bit set reads as negative and storable
        // refuses it.
        f.bitrate = int(std::int32_t(r.take(4)));
        f.frequency = int(std::int32_t(r.take(4)));
        f.seconds = int(std::int32_t(r.take(4)));
        if (!r.ok) return {};
        f.path.assign(path);
        f.md5.assign(md5);
        if (!storable(f)) return {};
        // Seconds are rounded down, also before 1970: -1,500,000,000 ns gives -1 from the
        // division, and 1 less for the negative remainder, so -2.
        f.mtime = f.mtime_ns / 1'000'000'000 - (f.mtime_ns % 1'000'000'000 < 0 ? 1 : 0);
        files.push_back(std::move(f));
    }
    // Nothing may follow the trailer: extra bytes reject the cache too.
    if (r.text(4) != std::string_view(trailer, 4) || !r.ok || r.at != bytes.size()) return {};
    return files;
}

std::string build_share_cache(const std::vector<SharedFile>& files) {
    // Records the reader would refuse are left out, and the count written is that of the records
    // kept.
    std::vector<const SharedFile*> kept;
    for (const SharedFile& f : files)
        if (storable(f)) kept.push_back(&f);
    std::string out(magic, 4);
    put(out, format_version, 4);
    put(out, kept.size(), 4);
    for (const SharedFile* p : kept) {
        const SharedFile& f = *p;
        put(out, f.path.size(), 4);
        out += f.path;
        put(out, std::uint64_t(f.size), 8);
        put(out, std::uint64_t(f.mtime_ns), 8);
        out += f.md5;
        for (int v : {f.bitrate, f.frequency, f.seconds})
            put(out, std::uint32_t(v), 4);
    }
    out.append(trailer, 4);
    return out;
}

std::vector<SharedFile> load_share_cache(const std::string& path) {
    std::string bytes;
    // Reading one byte past the limit shows an oversized file, which is refused rather than
    // parsed.
    if (!read_file_bounded(path, share_cache_limit + 1, bytes) || bytes.size() > share_cache_limit)
        return {};
    return parse_share_cache(bytes);
}

bool save_share_cache(const std::string& path, const std::vector<SharedFile>& files) {
    return replace_file(path, build_share_cache(files));
}

} // namespace quavern
