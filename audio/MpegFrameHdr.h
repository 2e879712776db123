// Decoding of the four-byte header that starts every MPEG audio frame
// (MPEG-1, MPEG-2 and MPEG 2.5, Layers I to III), and the search for the
// first valid header in a buffer.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

class TMpegFrameHdr {
  public:
    // The header bytes exactly as read, byte 0 first.
    std::array<uint8_t, 4> Header{};
    // The last decode passed CheckValid.
    bool Valid = false;
    // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG 2.5, 0 = the reserved version code.
    int32_t Version = 0;
    // kbit/s; 0 for free format; -1 when the index or the version/layer is unusable.
    int32_t BitRate = 0;
    // Hz; -1 when the index or the version is unusable.
    int32_t SampleRate = 0;
    // Whole frame in bytes, header and padding included; 0 when SampleRate is not positive.
    int32_t FrameLength = 0;

    // Takes the first four of `count` bytes as a header. Fewer than four bytes:
    // false, and the object is left as it was.
    bool Decode(const uint8_t* bytes, int32_t count);
    // Offset of the first position in the buffer holding a valid header, or -1.
    // Every candidate carrying the sync pattern is decoded into the object.
    int32_t FindFrame(const uint8_t* buffer, int32_t count);

    bool HasSync() const;
    int32_t DecodeVersion() const;
    int32_t Layer() const;
    int32_t DecodeBitRate() const;
    int32_t BitRateBps() const;
    int32_t DecodeSampleRate() const;
    bool HasPadding() const;
    int32_t PaddingSize() const;
    int32_t ChannelMode() const;
    int32_t DecodeFrameLength() const;
    bool CheckValid() const;
};

}  // namespace velmora
