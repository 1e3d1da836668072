/*
 * Keeps named texts as files in one folder, or in a map when there is no folder. In read-only mode
 * writes go to the map, and a read prefers what the map holds over the folder's file. Problems go
 * to the reporter, while callers see just an empty result or false.
 */
#include "platform/host/FileKeptFiles.h"

#include <filesystem>
#include <iostream>

#include "engine/TextFile.h"
#include "platform/host/AtomicFile.h"

namespace kb {
namespace fs = std::filesystem;

FileKeptFiles::FileKeptFiles(std::string dir, Reporter reporter)
    : dir_(std::move(dir)), reporter_(std::move(reporter)) {
    if (!reporter_) reporter_ = [](const std::string& message) { std::cerr << "krellbound: " << message << "\n"; };
}

// Each byte outside the permitted set becomes '_', so "run/1" gives "run_1". A name of dots alone
// gains a prefix (".." gives "_.."), and an empty name gives "_".
std::string FileKeptFiles::pathOf(const std::string& name) const {
    if (dir_.empty()) return "";
    std::string safe = name;
    for (char& c : safe) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) c = '_';
    }
    // Never "." or "..": the name is always a file inside the folder.
    if (safe.find_first_not_of('.') == std::string::npos) safe = "_" + safe;
    return (fs::path(dir_) / safe).string();
}

std::optional<std::string> FileKeptFiles::read(const std::string& name, std::size_t maxBytes) {
    // A text from the map is returned whole, as maxBytes limits file reads alone.
    if (dir_.empty() || (readOnly_ && memory_.count(name))) {
        auto it = memory_.find(name);
        if (it == memory_.end()) return std::nullopt;
        return it->second;
    }
    const std::string path = pathOf(name);
    // In a folder held by another game, these may be its writes in progress.
    if (!readOnly_) removeStaleTemporaries(path);
    std::error_code ec;
    // The link itself is examined, so a dangling one counts as present and its failed read is
    // reported.
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;  // none kept (or no folder to keep it in)
    std::string text, why;
    if (!readTextFile(path, text, why, maxBytes)) {
        // Too large is damage the next write would only carry on; anything
        // else (no permission, a folder) is left alone.
        if (why.rfind("is larger than", 0) == 0)
            setAside(name, why);
        else
            reporter_(path + ": " + why);
        return std::nullopt;
    }
    return text;
}

bool FileKeptFiles::write(const std::string& name, const std::string& text) {
    if (dir_.empty() || readOnly_) {
        memory_[name] = text;
        // True here means kept for this run, not stored on disk.
        return true;
    }
    const std::string path = pathOf(name);
    std::string why;
    if (writeFileAtomically(path, text, why)) return true;
    reporter_(path + ": cannot be written (" + why + ")");
    return false;
}

void FileKeptFiles::setAside(const std::string& name, const std::string& why) {
    if (readOnly_) {
        // With the map entry gone, the next read falls back to the folder's file.
        memory_.erase(name);
        reporter_(pathOf(name) + ": " + why + "; left as it is (another game holds the folder)");
        return;
    }
    if (dir_.empty()) {
        memory_.erase(name);
        reporter_(name + ": " + why + "; dropped");
        return;
    }
    const std::string path = pathOf(name);
    std::string failure;
    if (auto target = setFileAside(path, failure))
        reporter_(path + ": " + why + "; set aside as " + *target);
    else
        reporter_(path + ": " + why + "; cannot be set aside (" + failure + ")");
}

}  // namespace kb
