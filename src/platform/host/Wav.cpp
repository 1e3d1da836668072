#include "platform/host/Wav.h"

#include <algorithm>
#include <fstream>

namespace kb {
namespace {

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

}  // namespace

std::optional<double> wavDurationMs(const std::string& b, uint64_t fileSize) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return std::nullopt;
    uint32_t byteRate = 0;
    uint64_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = le32(b, at + 4);
        const uint64_t body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > b.size()) return std::nullopt;
            byteRate = le32(b, body + 8);
        } else if (id == "data") {
            if (byteRate == 0) return std::nullopt;
            // A streaming writer that never patched the size leaves 0xffffffff;
            // a cut-off file holds less than it claims: count what is there.
            uint64_t bytes = size;
            if (body > fileSize) return std::nullopt;
            if (bytes == 0xffffffffu || body + bytes > fileSize) bytes = fileSize - body;
            return static_cast<double>(bytes) * 1000.0 / byteRate;
        }
        at = body + size + (size & 1u);  // chunks are padded to an even size
    }
    return std::nullopt;
}

std::optional<double> wavFileDurationMs(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    // Format and data headers sit at the front; a few kilobytes also cover
    // LIST/INFO chunks that some editors put before the data.
    std::string head(static_cast<size_t>(std::min<uint64_t>(size, 64 * 1024)), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return wavDurationMs(head, size);
}

}  // namespace kb
