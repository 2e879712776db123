/*
 * Decodes the four-byte header of an MPEG audio frame into version, bit rate, sample rate and
 * frame length, using the lookup tables above. Decode copies the bytes into Header and fills the
 * fields in a fixed order, because bit and sample rate depend on Version and the frame length
 * depends on both rates. FindFrame scans for the sync pattern and reuses Decode, so after a scan
 * the object holds the last candidate it tried, even when that candidate failed.
 */
#include "audio/MpegFrameHdr.h"

namespace velmora {

namespace {

// kbit/s by [table row][bit-rate index]. Rows: MPEG-1 Layer I, II, III;
// MPEG-2/2.5 Layer I; MPEG-2/2.5 Layers II and III.
constexpr int32_t kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
};

// Hz by [version - 1][sampling-frequency index].
constexpr int32_t kSampleRates[3][4] = {
    {44100, 48000, 32000, -1},
    {22050, 24000, 16000, -1},
    {11025, 12000, 8000, -1},
};

}  // namespace

bool TMpegFrameHdr::Decode(const uint8_t* bytes, int32_t count) {
    if (count < 4) return false;
    for (int i = 0; i < 4; ++i) Header[i] = bytes[i];
    // Each step reads the fields set before it.
    Version = DecodeVersion();
    BitRate = DecodeBitRate();
    SampleRate = DecodeSampleRate();
    FrameLength = DecodeFrameLength();
    Valid = CheckValid();
    return Valid;
}

// Only positions with four bytes left are tried; a rejected candidate still overwrites the fields,
// so a result of -1 leaves the object holding the last one tried.
int32_t TMpegFrameHdr::FindFrame(const uint8_t* buffer, int32_t count) {
    for (int32_t i = 0; i + 4 <= count; ++i) {
        if (buffer[i] == 0xFF && (buffer[i + 1] & 0xE0) == 0xE0) {
            if (Decode(buffer + i, count - i)) return i;
        }
    }
    return -1;
}

bool TMpegFrameHdr::HasSync() const {
    return Header[0] == 0xFF && (Header[1] & 0xE0) == 0xE0;
}

int32_t TMpegFrameHdr::DecodeVersion() const {
    // Version bits 00 give MPEG 2.5 (3), 01 the reserved code (0), 10 MPEG-2, 11 MPEG-1.
    switch ((Header[1] >> 3) & 0x03) {
        case 0:
            return 3;
        case 1:
            return 0;
        case 2:
            return 2;
        default:
            return 1;
    }
}

int32_t TMpegFrameHdr::Layer() const {
    // Layer bits 01 give 3, 10 give 2, 11 give 1, and 00 gives (4 - 0) % 4 = 0, the reserved
    // layer.
    return (4 - ((Header[1] >> 1) & 0x03)) % 4;
}

int32_t TMpegFrameHdr::DecodeBitRate() const {
    const int32_t layer = Layer();
    if (Version < 1 || Version > 3 || layer == 0) return -1;
    int row;
    if (Version == 1) {
        row = layer - 1;
    } else {
        // For example, MPEG-2 Layer III uses row 4, where bit-rate index 9 gives 80 kbit/s; index
        // 0 gives 0 (free format) and 15 gives -1.
        row = layer == 1 ? 3 : 4;
    }
    return kBitRates[row][(Header[2] >> 4) & 0x0F];
}

int32_t TMpegFrameHdr::BitRateBps() const {
    return BitRate * 1000;
}

int32_t TMpegFrameHdr::DecodeSampleRate() const {
    if (Version < 1 || Version > 3) return -1;
    // Index 3 is reserved and yields -1, which CheckValid rejects.
    return kSampleRates[Version - 1][(Header[2] >> 2) & 0x03];
}

bool TMpegFrameHdr::HasPadding() const {
    return (Header[2] & 0x02) != 0;
}

int32_t TMpegFrameHdr::PaddingSize() const {
    if (!HasPadding()) return 0;
    return Layer() == 1 ? 4 : 1;
}

int32_t TMpegFrameHdr::ChannelMode() const {
    return (Header[3] >> 6) & 0x03;
}

int32_t TMpegFrameHdr::DecodeFrameLength() const {
    if (SampleRate <= 0) return 0;
    const int64_t bps = int64_t{BitRate} * 1000;
    const int32_t padding = HasPadding() ? 1 : 0;
    const int32_t layer = Layer();
    if (layer == 1) return static_cast<int32_t>((12 * bps / SampleRate + padding) * 4);
    if (layer == 3 && Version != 1) return static_cast<int32_t>(72 * bps / SampleRate + padding);
    // MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 18432000/44100 = 417, plus one if padded;
    // free format (BitRate 0) leaves only the padding.
    return static_cast<int32_t>(144 * bps / SampleRate + padding);
}

bool TMpegFrameHdr::CheckValid() const {
    // Free-format headers (BitRate 0) pass, even though their FrameLength carries no size.
    return HasSync() && Version != 0 && Layer() != 0 && BitRate != -1 && SampleRate != -1;
}

}  // namespace velmora
