#pragma once
// The persistent store of named numeric values: one JSON object per store
// name, in <dir>/<name>.json. A write goes to a temporary file in the same
// folder, is synced and then renamed over the old file, so a crash mid-write
// leaves either the old or the new contents, never a mixture.
#include <map>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace kb {

class FileStore : public Store {
public:
    /// Opens (reads) the store `storeName` in `dir`. An empty `dir` keeps the
    /// values in memory only. A missing file reads as empty; a file that does
    /// not hold a JSON object is renamed to <name>.json.bad and reads as empty.
    FileStore(std::string dir, const std::string& storeName);

    std::optional<double> get(const std::string& key) const override;
    void set(const std::string& key, double value) override;
    bool flush() override;

    /// Where the store lives ("" when in memory).
    const std::string& path() const { return path_; }
    /// Why the last flush failed, or why the file was set aside on opening.
    const std::string& lastError() const { return error_; }

    /// The store name reduced to [A-Za-z0-9_-] (others become '_').
    static std::string sanitise(const std::string& storeName);

private:
    void load();

    std::string dir_;
    std::string path_;
    std::map<std::string, double> values_;
    std::string error_;
};

}  // namespace kb
