// Helpers shared by the reader units; not part of the public interface.
#pragma once

#include <cstdint>
#include <istream>

namespace velmora::detail {

void CountAudioFileLoad();

// Reads exactly `count` bytes at `offset`; false (with the stream's error state
// cleared) when the stream cannot deliver them.
inline bool ReadExactAt(std::istream& stream, int64_t offset, void* into, int64_t count) {
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    if (!stream) {
        stream.clear();
        return false;
    }
    stream.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    const bool ok = stream.gcount() == count;
    stream.clear();
    return ok;
}

// Reads up to `count` bytes at `offset`; the number read (0 on any failure),
// with the stream's error state cleared.
inline int64_t ReadAtMost(std::istream& stream, int64_t offset, void* into, int64_t count) {
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    if (!stream) {
        stream.clear();
        return 0;
    }
    stream.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    const int64_t got = stream.gcount();
    stream.clear();
    return got;
}

}  // namespace velmora::detail
