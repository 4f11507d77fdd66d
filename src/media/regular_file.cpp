/*
 * Opens files for reading only after fstat shows a regular file. open_regular hands the descriptor
 * to plain stdio; open_song wraps it in a SongFile behind fopencookie, which serves reads from a
 * copy of the first head_bytes and reads the rest with pread at its own offset, so the
 * descriptor's position is never used.
 */
#include "media/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quavern {

namespace {

// A descriptor for reading `path` with its size, or -1 when it is no regular file.
int open_regular_fd(const std::string& path, off64_t& size) {
    // O_NONBLOCK lets opening a FIFO with no writer return at once; the type check then refuses
    // it.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

constexpr std::size_t head_bytes = 16 * 1024;

struct SongFile {
    int fd = -1;
    off64_t size = 0, at = 0;
    std::vector<char> head; // the file's first bytes, as they were when it was opened
};

ssize_t song_read(void* cookie, char* out, std::size_t n) {
    auto& f = *static_cast<SongFile*>(cookie);
    ssize_t got;
    if (f.at < off64_t(f.head.size())) {
        // A read starting inside the head stops at its end: at 16000 with 16384 bytes held, a
        // request for 4096 gets 384, and stdio asks again.
        got = ssize_t(std::min(n, f.head.size() - std::size_t(f.at)));
        std::memcpy(out, f.head.data() + f.at, std::size_t(got));
    } else {
        do
            got = ::pread(f.fd, out, n, off_t(f.at));
        while (got < 0 && errno == EINTR);
        if (got < 0) return -1;
    }
    f.at += got;
    return got;
}

int song_seek(void* cookie, off64_t* offset, int whence) {
    auto& f = *static_cast<SongFile*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.at : f.size;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    // Positions past the end are accepted; reads there return 0.
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    f.at = *offset = base + *offset;
    return 0;
}

int song_close(void* cookie) {
    auto* f = static_cast<SongFile*>(cookie);
    const int r = ::close(f->fd);
    delete f;
    return r;
}

} // namespace

std::FILE* open_regular(const std::string& path) {
    off64_t size = 0;
    int fd = open_regular_fd(path, size);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

std::FILE* open_song(const std::string& path) {
    off64_t size = 0;
    int fd = open_regular_fd(path, size);
    if (fd < 0) return nullptr;
    auto* f = new SongFile;
    f->fd = fd;
    f->size = size;
    f->head.resize(std::size_t(std::min<off64_t>(size, head_bytes)));
    ssize_t got;
    do
        got = ::pread(fd, f->head.data(), f->head.size(), 0);
    while (got < 0 && errno == EINTR);
    // A short or failed read shrinks the head, down to empty, so those bytes come from pread
    // instead.
    f->head.resize(got > 0 ? std::size_t(got) : 0);
    std::FILE* in = fopencookie(f, "rb", {song_read, nullptr, song_seek, song_close});
    // Without a stream the cookie is closed here, freeing the record and the descriptor.
    if (!in) song_close(f);
    return in;
}

} // namespace quavern
