// TAudioInfo over arbitrary bytes: the whole input as a file, and a part of it
// as a range starting inside the stream.
#include <cstddef>
#include <cstdint>

#include "audio/AudioInfo.h"
#include "audio/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        velmora::TMemoryStream stream(data, size);
        velmora::TAudioInfo info;
        info.AnalyzeStream(stream, static_cast<int64_t>(size));
        if (info.DurationMs < 0 || info.DurationMs % 1000 != 0) __builtin_trap();
        if (info.FirstFrameOffset >= static_cast<int64_t>(size)) __builtin_trap();
    }
    if (size > 0) {
        const size_t start = data[0] % size;
        velmora::TMemoryStream stream(data, size);
        stream.seekg(static_cast<std::streamoff>(start));
        velmora::TAudioInfo info;
        info.AnalyzeStream(stream, static_cast<int64_t>((size - start) / 2));
    }
    return 0;
}
