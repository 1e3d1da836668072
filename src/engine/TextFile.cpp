/*
 * Loads a regular file through one descriptor: it opens the path, checks type and size on that
 * descriptor, then reads to the end, turning each failure into a phrase and closing the descriptor
 * on each return after a successful open.
 */
#include "engine/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kb {

bool readTextFile(const std::string& path, std::string& text, std::string& error, std::size_t maxBytes) {
    text.clear();
    // O_NONBLOCK: a FIFO in the file's place must not hang the start-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT ? "cannot be read (no such file)"
                                : std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        ::close(fd);
        return false;
    }
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte came, so it is tried again.
            if (errno == EINTR) continue;
            error = std::string("cannot be read (") + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may have grown since fstat, so the limit is checked again on what has arrived;
        // text passes maxBytes by at most one buffer, and is left partly filled on this failure.
        if (text.size() > maxBytes) {
            error = "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

}  // namespace kb
