#pragma once
// Reading the length of a sound from its RIFF/WAVE header, so the headless
// player knows when a sound would have ended without decoding it.
#include <cstdint>
#include <optional>
#include <string>

namespace kb {

/// Duration in milliseconds of PCM WAV data, or nullopt when the bytes are not
/// a WAV file with a format chunk before a data chunk. `head` is the start of
/// the file (at least up to the data chunk's header); `fileSize` the whole
/// file's size, which bounds a data chunk whose size field was never patched.
std::optional<double> wavDurationMs(const std::string& head, uint64_t fileSize);
inline std::optional<double> wavDurationMs(const std::string& bytes) { return wavDurationMs(bytes, bytes.size()); }

/// wavDurationMs of a file; nullopt when it cannot be read. Reads the header only.
std::optional<double> wavFileDurationMs(const std::string& path);

}  // namespace kb
