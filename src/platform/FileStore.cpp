/*
 * Keeps named numbers in a map that is filled from a JSON file on construction and written back
 * whole by flush. get and set touch only the map, so a new value reaches the disk at the next
 * flush that succeeds. An empty path_ means memory only: load is not called and flush reports
 * success without writing.
 */
#include "platform/FileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace kb {
namespace fs = std::filesystem;

namespace {

// write may take fewer bytes than offered: if the first call takes 4 of 10, the next starts at
// offset 4 with 6 left. On false, errno still holds the reason.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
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
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Works byte by byte, so "a/b" becomes "a_b" and a two-byte UTF-8 letter becomes "__". Without
// separators or dots, the result is a single file name inside dir_.
std::string FileStore::sanitise(const std::string& storeName) {
    std::string out = storeName;
    for (char& c : out) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) c = '_';
    }
    return out.empty() ? "_" : out;
}

FileStore::FileStore(std::string dir, const std::string& storeName) : dir_(std::move(dir)) {
    if (dir_.empty()) return;
    path_ = (fs::path(dir_) / (sanitise(storeName) + ".json")).string();
    load();
}

void FileStore::load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;  // nothing stored yet
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) {
        // Keep the damaged file for inspection instead of silently writing over it.
        std::error_code ec;
        fs::rename(path_, path_ + ".bad", ec);
        error_ = "unreadable store set aside as " + path_ + ".bad";
        return;
    }
    // Entries that are not finite numbers are skipped, and since flush writes from values_ alone,
    // they are gone from the file after the next flush.
    for (const auto& [key, value] : doc.items())
        if (value.is_number() && std::isfinite(value.get<double>())) values_[key] = value.get<double>();
}

std::optional<double> FileStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileStore::set(const std::string& key, double value) { values_[key] = value; }

bool FileStore::flush() {
    if (path_.empty()) return true;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        // Whole numbers are written as integers, which reads better in the file.
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
            doc[key] = static_cast<int64_t>(value);
        else if (std::isfinite(value))
            doc[key] = value;
    }
    const std::string data = doc.dump(2) + "\n";

    std::error_code ec;
    fs::create_directories(dir_, ec);
    // mkstemp puts the chosen name into tmp itself, so the messages, unlink and rename below all
    // use the real name.
    std::string tmp = path_ + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error_ = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    // Saved here because close may overwrite errno.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error_ = "cannot write " + tmp + ": " + std::strerror(written ? errno : writeErrno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        error_ = "cannot replace " + path_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncDirectory(dir_);
    error_.clear();
    return true;
}

}  // namespace kb
