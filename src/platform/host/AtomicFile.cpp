/*
 * Replaces a file as a whole: the data goes to a temporary beside it, is synced, and is then
 * renamed over the target, so a reader finds either the old content or the new. Leftover
 * temporaries and damaged files are handled by separate functions that rely on the same naming.
 * Failures come back as a return value with the reason in `why`.
 */
#include "platform/host/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kb {
namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from `done`; a signal
        // before any byte was written just means another try.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

/// Makes the rename itself durable.
void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Best effort: the rename has already happened, so a failure here is not reported.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Temporaries are "<file>.tmp-XXXXXX" (mkstemp).
constexpr const char* kTemporaryTail = ".tmp-";

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& data, std::string& why) {
    const std::string dir = fs::path(path).parent_path().string();
    std::error_code ec;
    // An error here is not examined, as mkstemp then fails and supplies the reason.
    if (!dir.empty()) fs::create_directories(dir, ec);
    // Same directory as the target, because rename() cannot cross file systems.
    std::string tmp = path + kTemporaryTail + "XXXXXX";
    // Fills in the X's in place, so `tmp` holds the real name from here on.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        why = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return false;
    }
    // Synced before the rename; otherwise a crash could leave the new name on incomplete data.
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    // Saved now because close() may overwrite errno.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        why = std::strerror(written ? errno : writeErrno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        why = std::string("cannot replace the file: ") + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncDirectory(dir.empty() ? "." : dir);
    return true;
}

// Must not run during a write to the same path, whose live temporary would match too.
void removeStaleTemporaries(const std::string& path) {
    // One is left behind only when a write was cut short, as each file is
    // written by one process.
    const fs::path p(path);
    const std::string prefix = p.filename().string() + kTemporaryTail;
    std::error_code ec;
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // For "a.json" the prefix has 11 characters, so a match has 17.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code rmEc;
            fs::remove(entry.path(), rmEc);
        }
    }
}

std::optional<std::string> setFileAside(const std::string& path, std::string& why) {
    // Never over an earlier copy: link() refuses a name that exists.
    for (int n = 0; n < 1000; ++n) {
        // Tries "x.bad", then "x.bad.1" up to "x.bad.999".
        const std::string target = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
        // Linking before unlinking keeps the content reachable under at least one name throughout.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST) break;
    }
    why = std::strerror(errno);
    return std::nullopt;
}

}  // namespace kb
