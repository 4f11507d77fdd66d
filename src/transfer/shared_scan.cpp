#include "transfer/shared_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "transfer/shared_checksum.h"
#include "transfer/shared_name.h"

namespace quavern {

namespace {

// A name must fit in a quoted field of one frame: no quote, no control character.
constexpr std::size_t longest_relative = 4000;
constexpr std::size_t longest_local = 4096;

bool can_be_named(std::string_view relative) {
    if (relative.size() > longest_relative) return false;
    for (unsigned char c : relative)
        if (c == '"' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string join(const std::string& dir, const char* name) {
    // Built by appends: g++ 12 at -O3 warns falsely (-Wrestrict) on "/" + std::string.
    std::string path = dir;
    if (path != "/") path += '/';
    path += name;
    return path;
}

long long nanoseconds(const struct timespec& t) {
    return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

// Opens a folder met by the walk (descriptor `fd`, taken over) as its new deepest level;
// a folder met before (a link back up, or twice through links) is not walked again.
void enter(ShareScan& s, int fd, std::string real, std::string relative) {
    if (fd < 0) return;
    struct stat st;
    if (s.levels.size() >= deepest_share_level || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) ||
        !s.visited.insert({st.st_dev, st.st_ino}).second) {
        close(fd);
        return;
    }
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    s.levels.push_back({d, std::move(real), std::move(relative)});
}

// Reads the first bytes of an open file into s.head; false on a read error.
bool read_head(ShareScan& s, int fd) {
    s.head.resize(checksum_bytes);
    std::size_t got = 0;
    while (got < checksum_bytes) {
        ssize_t n = read(fd, s.head.data() + got, checksum_bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += std::size_t(n);
    }
    s.head.resize(got);
    return true;
}

// One regular file: `name` relative to the descriptor `dir` (AT_FDCWD with a full path).
void add_file(ShareScan& s, int dir, const char* name, std::string path,
              const std::string& relative) {
    if (!can_be_named(relative) || path.size() > longest_local) return;
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    // "a\b" and "a/b" look alike: the first one stays.
    auto [named, fresh] = s.by_name.try_emplace(shared_name(relative), s.files.size());
    if (!fresh) return;
    SharedFile f;
    auto known = s.known_by_path.find(path);
    if (known != s.known_by_path.end() && s.known[known->second].size == st.st_size &&
        s.known[known->second].mtime_ns == nanoseconds(st.st_mtim)) {
        SharedFile& k = s.known[known->second];
        f.bitrate = k.bitrate, f.frequency = k.frequency, f.seconds = k.seconds;
        // A second link to the same file finds the checksum taken by the first.
        if (s.known_first[known->second] != ShareScan::not_taken) {
            f.md5 = s.files[s.known_first[known->second]].md5;
        } else {
            f.md5 = std::move(k.md5);
            s.known_first[known->second] = s.files.size();
            ++s.known_hits;
        }
    } else {
        // Never through a link, never waiting on a FIFO put there meanwhile.
        int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_head(s, fd);
        if (fd >= 0) close(fd);
        if (!ok) {
            s.by_name.erase(named);
            return;
        }
        ++s.reads;
        f.md5 = md5_hex(s.head);
        if (s.facts) {
            MpegFacts m = s.facts(path, s.head, st.st_size);
            f.bitrate = m.bitrate, f.frequency = m.frequency, f.seconds = m.seconds;
        }
    }
    f.name = named->first;
    f.path = std::move(path);
    f.size = st.st_size;
    f.mtime = st.st_mtim.tv_sec;
    f.mtime_ns = nanoseconds(st.st_mtim);
    s.files.push_back(std::move(f));
}

// A link is followed only when its target's real path lies inside the shared folder.
void follow_link(ShareScan& s, const std::string& link, const std::string& relative) {
    char* resolved = realpath(link.c_str(), nullptr);
    if (!resolved) return;
    std::string real = resolved;
    std::free(resolved);
    if (real.compare(0, s.prefix.size(), s.prefix) != 0) return;
    struct stat st;
    if (stat(real.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        int fd = open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        enter(s, fd, real, relative + "/");
    } else if (S_ISREG(st.st_mode)) {
        add_file(s, AT_FDCWD, real.c_str(), real, relative);
    }
}

void take_entry(ShareScan& s) {
    ShareScan::Level& top = s.levels.back();
    dirent* e = readdir(top.dir);
    if (!e) {
        closedir(top.dir);
        s.levels.pop_back();
        return;
    }
    const char* name = e->d_name;
    if (name[0] == '.') return; // ".", ".." and hidden files
    const int fd = dirfd(top.dir);
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = (unsigned char)IFTODT(st.st_mode);
    }
    // Copies: entering a folder grows the level table.
    std::string real = join(top.real, name);
    std::string relative = top.relative + name;
    if (type == DT_DIR)
        enter(s, openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), std::move(real),
              relative + "/");
    else if (type == DT_REG)
        add_file(s, fd, name, std::move(real), relative);
    else if (type == DT_LNK)
        follow_link(s, real, relative);
}

} // namespace

ShareScan::~ShareScan() {
    for (Level& l : levels)
        closedir(l.dir);
}

std::unique_ptr<ShareScan> open_share_scan(const std::string& folder, std::vector<SharedFile> known,
                                           MpegFactsReader facts) {
    auto s = std::make_unique<ShareScan>();
    s->facts = std::move(facts);
    s->known = std::move(known);
    s->known_first.assign(s->known.size(), ShareScan::not_taken);
    s->files.reserve(s->known.size());
    s->by_name.reserve(s->known.size());
    s->known_by_path.reserve(s->known.size());
    for (std::size_t i = 0; i < s->known.size(); ++i)
        s->known_by_path.emplace(s->known[i].path, i);
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) return s;
    std::string real = resolved;
    std::free(resolved);
    s->prefix = real == "/" ? real : real + "/";
    enter(*s, open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), real, "");
    return s;
}

bool share_scan_step(ShareScan& scan, int most) {
    for (int n = 0; n < most && !scan.levels.empty(); ++n)
        take_entry(scan);
    return !scan.levels.empty();
}

} // namespace quavern
