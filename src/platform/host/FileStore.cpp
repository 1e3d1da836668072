#include "platform/host/FileStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/TextFile.h"
#include "platform/host/AtomicFile.h"

namespace kb {
namespace fs = std::filesystem;

std::string FileStore::sanitise(const std::string& storeName) {
    std::string out = storeName;
    for (char& c : out) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) c = '_';
    }
    return out.empty() ? "_" : out;
}

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::string& dir, std::string* holder) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = (fs::path(dir) / kFileName).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A folder the lock cannot even be made in is used as before; its store
    // says for itself what it cannot do.
    if (fd < 0) return std::unique_ptr<DataFolderLock>(new DataFolderLock(-1));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            if (holder) {
                char text[32] = {};
                const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
                *holder = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
                while (!holder->empty() && (holder->back() == '\n' || holder->back() == ' ')) holder->pop_back();
                // Only a process id is worth repeating from a file anyone may write.
                if (holder->find_first_not_of("0123456789") != std::string::npos) holder->clear();
            }
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));  // no locks here (some network folders)
    }
    // Who holds it, for the message of a second game.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock; the file stays for the next game
}

FileStore::FileStore(std::string dir, const std::string& storeName, Reporter reporter, Access access)
    : dir_(std::move(dir)), readOnly_(access == Access::ReadOnly), reporter_(std::move(reporter)) {
    if (!reporter_) reporter_ = [](const std::string& message) { std::cerr << "krellbound: " << message << "\n"; };
    if (dir_.empty()) return;
    path_ = (fs::path(dir_) / (sanitise(storeName) + ".json")).string();
    if (readOnly_) writable_ = false;
    // The other game's temporaries are its writes in progress.
    if (!readOnly_) removeStaleTemporaries(path_);
    load();
}

void FileStore::report(const std::string& message) {
    error_ = message;
    if (readOnly_) return;  // the game that owns the folder speaks of its files
    if (message == lastReported_) return;
    lastReported_ = message;
    reporter_(message);
}

std::string FileStore::linkBadCopy() {
    // Never over an earlier copy: link() refuses a name that exists.
    for (int n = 0; n < 1000; ++n) {
        const std::string target = path_ + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
        if (::link(path_.c_str(), target.c_str()) == 0) return target;
        if (errno != EEXIST) break;
    }
    return {};
}

void FileStore::setAside() {
    if (readOnly_) return;  // read as empty; the file is the other game's
    const std::string target = linkBadCopy();
    if (!target.empty()) {
        ::unlink(path_.c_str());
        report(path_ + ": not a progress file; set aside as " + target + " and started afresh");
        return;
    }
    writable_ = false;
    report(path_ + ": not a progress file and cannot be set aside (" + std::strerror(errno) +
           "); progress is not saved this run");
}

void FileStore::keepCopy(const std::string& what) {
    if (path_.empty() || readOnly_ || !writable_) return;
    if (copyKept_) {
        report(path_ + ": " + what);
        return;
    }
    const std::string target = linkBadCopy();
    if (target.empty()) {
        // Without a copy the file is not written over: the values repaired
        // in memory are played with and not saved.
        writable_ = false;
        report(path_ + ": " + what + "; a copy cannot be kept (" + std::strerror(errno) +
               "), so progress is not saved this run");
        return;
    }
    copyKept_ = true;
    report(path_ + ": " + what + "; the file as it was is kept as " + target);
}

void FileStore::load() {
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(path_, ec));
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    if (!ec && !exists) return;  // nothing stored yet
    std::string text, why;
    if (ec) why = "cannot be read (" + ec.message() + ")";
    if (ec || !readTextFile(path_, text, why)) {
        writable_ = false;
        report(path_ + ": " + why + "; progress is not saved this run");
        return;
    }
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) {
        setAside();
        return;
    }
    std::string dropped;
    for (const auto& [key, value] : doc.items()) {
        if (value.is_number() && std::isfinite(value.get<double>()))
            values_[key] = value.get<double>();
        else
            dropped += (dropped.empty() ? "" : ", ") + key;
    }
    if (!dropped.empty()) keepCopy("values that are not numbers were not read (" + dropped + ")");
}

std::optional<double> FileStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileStore::set(const std::string& key, double value) { values_[key] = value; }

bool FileStore::flush() {
    if (path_.empty()) return true;
    if (!writable_) return false;  // the file on the device is left as it is; said on opening
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        // Whole numbers are written as integers, which reads better in the file.
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
            doc[key] = static_cast<int64_t>(value);
        else if (std::isfinite(value))
            doc[key] = value;
    }
    const std::string data = doc.dump(2) + "\n";

    std::string why;
    if (!writeFileAtomically(path_, data, why)) {
        report(path_ + ": cannot save progress (" + why + ")");
        return false;
    }
    error_.clear();
    lastReported_.clear();  // a later failure is worth saying again
    return true;
}

}  // namespace kb
