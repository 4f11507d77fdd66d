/*
 * Reads the start of a file under a byte cap, and replaces a file by writing a sibling temporary
 * and renaming it over the target.
 */
#include "core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quavern {

// Bytes already in `bytes` stay and do not count against the cap; only what this call appends is
// limited to `most`.
bool read_file_bounded(const std::string& path, std::size_t most, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    std::size_t start = bytes.size();
    while (bytes.size() - start < most) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    // Reads come in 64 KiB chunks, so the loop can pass the cap. With most = 100 and a 4096-byte
    // first read, the loop stops and this keeps 100.
    if (bytes.size() - start > most) bytes.resize(start + most);
    return true;
}

bool replace_file(const std::string& path, std::string_view bytes, bool sync) {
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    // A short write, a failed fsync or a failed close each count as failure, and the temporary is
    // then removed so the target stays as it was.
    bool ok = done == bytes.size() && (!sync || ::fsync(fd) == 0);
    if (::close(fd) != 0) ok = false;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace quavern
