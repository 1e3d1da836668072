#pragma once
// The persistent store of named numeric values: one JSON object per store
// name, in <dir>/<name>.json. A write goes to a temporary file in the same
// folder, is synced and then renamed over the old file, so a crash mid-write
// leaves either the old or the new contents, never a mixture.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace kb {

class FileStore : public Store {
public:
    /// Where the store says what went wrong (once per distinct problem); the
    /// default writes "krellbound: <message>" to standard error.
    using Reporter = std::function<void(const std::string&)>;

    /// Opens (reads) the store `storeName` in `dir`. An empty `dir` keeps the
    /// values in memory only. A missing file reads as empty. A file that does
    /// not hold a JSON object is set aside as <name>.json.bad (then .bad.1,
    /// .bad.2, ..., never over an earlier copy) and reads as empty. A file that
    /// exists but cannot be read (no permission, a folder in its place) is
    /// never written over: the store then keeps its values in memory only.
    /// Temporary files left by writes cut short are removed.
    FileStore(std::string dir, const std::string& storeName, Reporter reporter = {});

    std::optional<double> get(const std::string& key) const override;
    void set(const std::string& key, double value) override;
    /// Writes the values now; false (and reported) when they could not be
    /// written. The values stay in memory, and the next flush tries again.
    bool flush() override;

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
    void removeStaleTemporaries() const;
    void setAside();
    void report(const std::string& message);

    std::string dir_;
    std::string path_;
    std::map<std::string, double> values_;
    std::string error_;
    std::string lastReported_;
    bool writable_ = true;
    Reporter reporter_;
};

}  // namespace kb
