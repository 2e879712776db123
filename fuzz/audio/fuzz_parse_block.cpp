// TID3v1Tag::ParseBlock over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "audio/ID3Tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::TID3v1Tag tag;
    // Caps the length at a million bytes so that it fits the int32_t parameter.
    tag.ParseBlock(data, static_cast<int32_t>(size > 1000000 ? 1000000 : size));
    // A found tag must keep these size and range limits; otherwise the fuzzer traps.
    if (tag.Found && (tag.Title.size() > 90 || tag.Year.size() > 12 || tag.Track < 0 || tag.Track > 255)) {
        __builtin_trap();
    }
    return 0;
}
