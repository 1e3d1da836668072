#pragma once
// The kept files of a desktop or headless run: in the progress stores'
// folder, or in memory for the run when the stores are.
#include <functional>
#include <map>
#include <string>

#include "platform/Platform.h"

namespace kb {

class FileKeptFiles : public KeptFiles {
public:
    /// Where problems are said; the default writes "krellbound: <message>"
    /// to standard error.
    using Reporter = std::function<void(const std::string&)>;

    /// Files in `dir`; an empty `dir` keeps them in memory.
    explicit FileKeptFiles(std::string dir, Reporter reporter = {});

    std::optional<std::string> read(const std::string& name, std::size_t maxBytes) override;
    bool write(const std::string& name, const std::string& text) override;
    void setAside(const std::string& name, const std::string& why) override;

    /// Files of a folder another running game holds: read, but written to
    /// memory only and never set aside.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    /// The file's path ("" in memory); names are reduced to [A-Za-z0-9_.-].
    std::string pathOf(const std::string& name) const;

private:
    std::string dir_;
    Reporter reporter_;
    std::map<std::string, std::string> memory_;
    bool readOnly_ = false;
};

}  // namespace kb
