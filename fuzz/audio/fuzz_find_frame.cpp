// TMpegFrameHdr::FindFrame and Decode over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "audio/MpegFrameHdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Caps the length at a million bytes so that it fits the int32_t count the header calls take.
    const auto count = static_cast<int32_t>(size > 1000000 ? 1000000 : size);
    velmora::TMpegFrameHdr hdr;
    const int32_t found = hdr.FindFrame(data, count);
    if (found >= 0) {
        // A frame that is found must start at least four bytes before the end, be Valid and have a
        // non-negative length; anything else traps.
        if (found > count - 4 || !hdr.Valid || hdr.FrameLength < 0) __builtin_trap();
    }
    velmora::TMpegFrameHdr other;
    other.Decode(data, count);
    return 0;
}
