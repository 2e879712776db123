#include <gtest/gtest.h>

#include <climits>

#include "AudioBytes.h"
#include "audio/MpegFrameHdr.h"

namespace velmora {
namespace {

using testing::Bytes;

// The frame length of a header with a bad bit-rate index means nothing.
constexpr int32_t kAnyLength = INT32_MIN;

struct HeaderCase {
    Bytes Header;
    int32_t Version, Layer, BitRate, SampleRate, ChannelMode, FrameLength;
    bool Valid;
};

TEST(MpegFrameHdr, DecodesHeaders) {
    const HeaderCase cases[] = {
        // MPEG-1 Layer III 128 kbit/s 44100 Hz joint stereo, without and with padding.
        {{0xFF, 0xFB, 0x90, 0x64}, 1, 3, 128, 44100, 1, 417, true},
        {{0xFF, 0xFB, 0x92, 0x64}, 1, 3, 128, 44100, 1, 418, true},
        // MPEG-2 Layer III, index 8, 22050 Hz, single channel.
        {{0xFF, 0xF3, 0x80, 0xC4}, 2, 3, 64, 22050, 3, 208, true},
        // MPEG-1 Layer I 384 kbit/s 44100 Hz; with padding the length grows by 4.
        {{0xFF, 0xFF, 0xC0, 0x00}, 1, 1, 384, 44100, 0, 416, true},
        {{0xFF, 0xFF, 0xC2, 0x00}, 1, 1, 384, 44100, 0, 420, true},
        // MPEG 2.5 Layer III, index 4, 11025 Hz, single channel.
        {{0xFF, 0xE3, 0x40, 0xC0}, 3, 3, 32, 11025, 3, 208, true},
        // The ends of the bit-rate rows (index 1 and 14).
        {{0xFF, 0xFF, 0x10, 0x00}, 1, 1, 32, 44100, 0, 32, true},
        {{0xFF, 0xFF, 0xE0, 0x00}, 1, 1, 448, 44100, 0, 484, true},
        {{0xFF, 0xFD, 0x10, 0x00}, 1, 2, 32, 44100, 0, 104, true},
        {{0xFF, 0xFD, 0xE0, 0x00}, 1, 2, 384, 44100, 0, 1253, true},
        {{0xFF, 0xFB, 0x10, 0x00}, 1, 3, 32, 44100, 0, 104, true},
        {{0xFF, 0xFB, 0xE0, 0x00}, 1, 3, 320, 44100, 0, 1044, true},
        {{0xFF, 0xF7, 0x10, 0x00}, 2, 1, 32, 22050, 0, 68, true},
        {{0xFF, 0xF7, 0xE0, 0x00}, 2, 1, 256, 22050, 0, 556, true},
        {{0xFF, 0xF5, 0x10, 0x00}, 2, 2, 8, 22050, 0, 52, true},
        {{0xFF, 0xF5, 0xE0, 0x00}, 2, 2, 160, 22050, 0, 1044, true},
        {{0xFF, 0xF3, 0xE0, 0x00}, 2, 3, 160, 22050, 0, 522, true},
        {{0xFF, 0xE3, 0xE8, 0x00}, 3, 3, 160, 8000, 0, 1440, true},
        // MPEG-1 at 48000 and 32000 Hz.
        {{0xFF, 0xFB, 0x94, 0x40}, 1, 3, 128, 48000, 1, 384, true},
        {{0xFF, 0xFB, 0x98, 0x80}, 1, 3, 128, 32000, 2, 576, true},
        // The reserved version code.
        {{0xFF, 0xEB, 0x90, 0x64}, 0, 3, -1, -1, 1, 0, false},
        // Bit-rate index 15.
        {{0xFF, 0xFB, 0xF0, 0x64}, 1, 3, -1, 44100, 1, kAnyLength, false},
        // Sampling-frequency index 3.
        {{0xFF, 0xFB, 0x9C, 0x64}, 1, 3, 128, -1, 1, 0, false},
        // Free format: bit rate 0, valid, the length is the padding.
        {{0xFF, 0xFB, 0x00, 0x64}, 1, 3, 0, 44100, 1, 0, true},
        {{0xFF, 0xFB, 0x02, 0x64}, 1, 3, 0, 44100, 1, 1, true},
        {{0xFF, 0xFF, 0x02, 0x00}, 1, 1, 0, 44100, 0, 4, true},
        // Any emphasis value counts as valid.
        {{0xFF, 0xFB, 0x90, 0x66}, 1, 3, 128, 44100, 1, 417, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Header));
        TMpegFrameHdr h;
        EXPECT_EQ(h.Decode(c.Header.data(), 4), c.Valid);
        EXPECT_EQ(h.Valid, c.Valid);
        EXPECT_EQ(h.Version, c.Version);
        EXPECT_EQ(h.Layer(), c.Layer);
        EXPECT_EQ(h.BitRate, c.BitRate);
        EXPECT_EQ(h.BitRateBps(), c.BitRate * 1000);
        EXPECT_EQ(h.SampleRate, c.SampleRate);
        EXPECT_EQ(h.ChannelMode(), c.ChannelMode);
        if (c.FrameLength != kAnyLength) {
            EXPECT_EQ(h.FrameLength, c.FrameLength);
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(h.Header[i], c.Header[i]);
    }
}

TEST(MpegFrameHdr, LayerBitsZeroIsNotValid) {
    const Bytes b = {0xFF, 0xF9, 0x90, 0x64};
    TMpegFrameHdr h;
    EXPECT_FALSE(h.Decode(b.data(), 4));
    EXPECT_EQ(h.Layer(), 0);
    EXPECT_EQ(h.BitRate, -1);
}

TEST(MpegFrameHdr, SyncAndPaddingHelpers) {
    TMpegFrameHdr h;
    const Bytes noSync = {0xFF, 0xDB, 0x90, 0x64};
    EXPECT_FALSE(h.Decode(noSync.data(), 4));
    EXPECT_FALSE(h.HasSync());
    const Bytes padded = {0xFF, 0xFB, 0x92, 0x64};
    h.Decode(padded.data(), 4);
    EXPECT_TRUE(h.HasSync());
    EXPECT_TRUE(h.HasPadding());
    EXPECT_EQ(h.PaddingSize(), 1);
    const Bytes paddedLayer1 = {0xFF, 0xFF, 0xC2, 0x00};
    h.Decode(paddedLayer1.data(), 4);
    EXPECT_EQ(h.PaddingSize(), 4);
}

TEST(MpegFrameHdr, NewObjectIsCleared) {
    const TMpegFrameHdr h;
    EXPECT_FALSE(h.Valid);
    EXPECT_EQ(h.Version, 0);
    EXPECT_EQ(h.BitRate, 0);
    EXPECT_EQ(h.SampleRate, 0);
    EXPECT_EQ(h.FrameLength, 0);
    for (const uint8_t b : h.Header) EXPECT_EQ(b, 0);
}

TEST(MpegFrameHdr, ShortInputChangesNothing) {
    TMpegFrameHdr h;
    const Bytes good = {0xFF, 0xFB, 0x90, 0x64};
    ASSERT_TRUE(h.Decode(good.data(), 4));
    const Bytes other = {0xFF, 0xF3, 0x80};
    EXPECT_FALSE(h.Decode(other.data(), 3));
    EXPECT_TRUE(h.Valid);
    EXPECT_EQ(h.Header[1], 0xFB);
    EXPECT_EQ(h.FrameLength, 417);

    TMpegFrameHdr fresh;
    EXPECT_EQ(fresh.FindFrame(other.data(), 3), -1);
    EXPECT_EQ(fresh.Header[0], 0);
    EXPECT_EQ(fresh.FindFrame(nullptr, 0), -1);
}

TEST(MpegFrameHdr, FindFrameSkipsInvalidCandidates) {
    // A bad bit-rate index at 2, a valid header at 8.
    const Bytes buf = {0x00, 0x12, 0xFF, 0xFB, 0xF0, 0x64, 0x00, 0x00, 0xFF, 0xFB, 0x90, 0x64, 0x00};
    TMpegFrameHdr h;
    EXPECT_EQ(h.FindFrame(buf.data(), static_cast<int32_t>(buf.size())), 8);
    EXPECT_TRUE(h.Valid);
    EXPECT_EQ(h.BitRate, 128);
}

TEST(MpegFrameHdr, FailedSearchHoldsTheLastCandidate) {
    const Bytes buf = {0xFF, 0xFB, 0x90, 0x64, 0xFF, 0xFB, 0xF0, 0x64};
    TMpegFrameHdr h;
    // Only the bad candidate at 4 lies in the searched part.
    EXPECT_EQ(h.FindFrame(buf.data() + 1, 7), -1);
    EXPECT_FALSE(h.Valid);
    EXPECT_EQ(h.BitRate, -1);
    EXPECT_EQ(h.Header[2], 0xF0);
}

TEST(MpegFrameHdr, FindFrameAtTheVeryEnd) {
    const Bytes buf = {0x00, 0x00, 0x00, 0xFF, 0xFB, 0x90, 0x64};
    TMpegFrameHdr h;
    EXPECT_EQ(h.FindFrame(buf.data(), 7), 3);
    EXPECT_EQ(h.FindFrame(buf.data(), 6), -1);
}

}  // namespace
}  // namespace velmora
