#pragma once
// The persistent store of named numeric values: one JSON object per store
// name, in <dir>/<name>.json. A write goes to a temporary file in the same
// folder, is synced and then renamed over the old file, so a crash mid-write
// leaves either the old or the new contents, never a mixture.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace kb {

/// One data folder serves one running game: the lock is an flock() on
/// <dir>/krellbound.lock, held for as long as this object lives. The system
/// drops it when the holder ends, however it ends, so a game that was killed
/// never keeps the next one out.
class DataFolderLock {
public:
    /// Takes the lock on `dir` (creating the folder). nullptr when another
    /// process holds it; `holder` is then set to what that process wrote in
    /// the lock file (its process id). When the lock cannot be taken for any
    /// other reason (a read-only folder), a lock object is returned all the
    /// same, so that such a folder is used as before.
    static std::unique_ptr<DataFolderLock> take(const std::string& dir, std::string* holder = nullptr);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// The lock file's name inside the data folder.
    static constexpr const char* kFileName = "krellbound.lock";

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

class FileStore : public Store {
public:
    /// Whether this game owns the data folder (it holds its lock) or another
    /// running game does: a store of a folder in use reads the file and then
    /// leaves it, and every file beside it, alone.
    enum class Access { Own, ReadOnly };

    /// Where the store says what went wrong (once per distinct problem); the
    /// default writes "krellbound: <message>" to standard error.
    using Reporter = std::function<void(const std::string&)>;

    /// Opens (reads) the store `storeName` in `dir`. An empty `dir` keeps the
    /// values in memory only. A missing file reads as empty. A file that does
    /// not hold a JSON object is set aside as <name>.json.bad (then .bad.1,
    /// .bad.2, ..., never over an earlier copy) and reads as empty. A file that
    /// exists but cannot be read (no permission, a folder in its place) is
    /// never written over: the store then keeps its values in memory only.
    /// Temporary files left by writes cut short are removed. With
    /// Access::ReadOnly the values are read and kept in memory; nothing is
    /// written, set aside or removed, and nothing is reported.
    FileStore(std::string dir, const std::string& storeName, Reporter reporter = {}, Access access = Access::Own);

    std::optional<double> get(const std::string& key) const override;
    void set(const std::string& key, double value) override;
    /// Writes the values now; false (and reported) when they could not be
    /// written. The values stay in memory, and the next flush tries again.
    bool flush() override;
    /// Keeps a copy of the file as it was read, as <name>.json.bad (or the
    /// next free .bad.N), and says in one line what was wrong with it. The
    /// file itself stays, and the next flush writes the repaired values.
    void keepCopy(const std::string& what) override;

    /// Where the store lives ("" when in memory).
    const std::string& path() const { return path_; }
    /// Why the last flush failed, or what happened to the file on opening.
    const std::string& lastError() const { return error_; }
    /// False when the file on the device must be left alone (see above).
    bool writable() const { return writable_; }

    /// The store name reduced to [A-Za-z0-9_-] (others become '_').
    static std::string sanitise(const std::string& storeName);

private:
    void load();
    void setAside();
    /// Links the file to the first free <path>.bad[.N]; that name, or "".
    std::string linkBadCopy();
    void report(const std::string& message);

    std::string dir_;
    std::string path_;
    std::map<std::string, double> values_;
    std::string error_;
    std::string lastReported_;
    bool writable_ = true;
    bool readOnly_ = false;
    bool copyKept_ = false;  ///< a copy of the file as read is kept already
    Reporter reporter_;
};

}  // namespace kb
