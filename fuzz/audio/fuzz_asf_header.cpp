// The ASF header walk and the WMA reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "audio/MemoryStream.h"
#include "audio/WMAfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        velmora::TMemoryStream stream(data, size);
        velmora::FileData fileData;
        velmora::ReadAsfHeader(stream, static_cast<int64_t>(size), fileData);
        // Texts are capped at 250 characters each.
        if (fileData.Tags.Title.size() > 250 || fileData.Tags.Comment.size() > 250) __builtin_trap();
    }
    {
        velmora::TMemoryStream stream(data, size);
        velmora::TWMAfile wma;
        const bool walked = wma.LoadStream(stream, static_cast<int64_t>(size));
        if (wma.Valid && !walked) __builtin_trap();
        if (wma.Valid && (wma.Channels < 1 || wma.Channels > 2 || wma.Duration < 0)) __builtin_trap();
    }
    return 0;
}
