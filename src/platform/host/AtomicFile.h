#pragma once
// Writing a file so that a crash mid-write leaves the old contents or the
// new, never a mixture, and moving a damaged file out of the way without
// losing an earlier copy. The progress store and the kept ghost runs share it.
#include <optional>
#include <string>

namespace kb {

/// Writes `data` to a temporary file beside `path`, syncs it, renames it over
/// `path` and syncs the folder (created if missing). On failure returns false,
/// leaves `path` as it was, and sets `why` (the system's reason, or
/// "cannot create a temporary file: ...", "cannot replace the file: ...").
bool writeFileAtomically(const std::string& path, const std::string& data, std::string& why);

/// The temporary files writeFileAtomically leaves behind for `path` when it
/// is cut short are removed.
void removeStaleTemporaries(const std::string& path);

/// Renames `path` to `path`.bad, else .bad.1, .bad.2, ..., never over an
/// earlier copy. Returns the new name, or nullopt (with `why`) when the file
/// could not be moved.
std::optional<std::string> setFileAside(const std::string& path, std::string& why);

}  // namespace kb
