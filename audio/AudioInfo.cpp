#include "audio/AudioInfo.h"

#include <algorithm>
#include <cstring>

#include "audio/FileStream.h"
#include "audio/ReaderSupport.h"
#include "text/TextCodec.h"

namespace velmora {

namespace {

constexpr int kSearchBufferSize = 128;
constexpr int kCarry = 4;
constexpr int kId3v2HeaderSize = 10;
// More tags than this in a row is no real file; stop skipping instead of
// walking a file of empty tag headers ten bytes at a time.
constexpr int kMaxId3v2Tags = 256;
// The most of an ID3v2 tag that is read for its texts. Cover pictures of a few
// megabytes are common; a damaged size field can claim 256 MB.
constexpr int64_t kMaxId3v2TagRead = 16 * 1024 * 1024;

// num / den rounded to the nearest whole number, halves to the even neighbour.
int64_t DivRoundHalfEven(int64_t num, int64_t den) {
    const int64_t q = num / den;
    const int64_t r = num % den;
    if (2 * r > den || (2 * r == den && (q % 2) != 0)) return q + 1;
    return q;
}

// Length of the ID3v2 tag at `pos` of the range: a ten-byte header, its
// sync-safe size, and a ten-byte footer when the footer flag is set. 0 when
// no well-formed ID3v2 header stands there.
int64_t ID3v2TagLength(std::istream& stream, int64_t start, int64_t pos, int64_t n) {
    if (pos + kId3v2HeaderSize > n) return 0;
    uint8_t h[kId3v2HeaderSize];
    if (!detail::ReadExactAt(stream, start + pos, h, kId3v2HeaderSize)) return 0;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
    if (h[3] == 0xFF || h[4] == 0xFF) return 0;
    if (((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0) return 0;
    const int64_t body = (int64_t{h[6]} << 21) | (int64_t{h[7]} << 14) | (int64_t{h[8]} << 7) | h[9];
    const bool hasFooter = (h[5] & 0x10) != 0;
    return kId3v2HeaderSize + body + (hasFooter ? kId3v2HeaderSize : 0);
}

// Where the ID3v2 tags standing one after another from `pos` of the range on
// end, after at most `maxTags` of them; stops at the first header that is not
// a well-formed ID3v2 one.
int64_t ID3v2TagsEnd(std::istream& stream, int64_t start, int64_t pos, int64_t n, int maxTags) {
    for (int tags = 0; tags < maxTags; ++tags) {
        const int64_t length = ID3v2TagLength(stream, start, pos, n);
        if (length == 0) break;
        pos += length;
    }
    return pos;
}

int32_t SamplesPerFrame(const TMpegFrameHdr& hdr) {
    const int32_t layer = hdr.Layer();
    if (layer == 1) return 384;
    if (layer == 3 && hdr.Version != 1) return 576;
    return 1152;
}

// Offset of a Xing header from the frame start: past the header and side information.
int32_t XingOffset(const TMpegFrameHdr& hdr) {
    const bool mono = hdr.ChannelMode() == 3;
    if (hdr.Version == 1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

void TAudioInfo::Clear() {
    FrameHdr.Valid = false;
    FirstFrameOffset = -1;
    IsVbr = false;
    Tag.Found = false;
    TagV2.Clear();
}

void TAudioInfo::AnalyzeFile(const std::string& fileName) {
    Clear();
    if (ControlTrimmed(fileName).empty()) return;
    TFileStream file;
    std::string error;
    if (!file.Open(fileName, error)) {
        detail::CountAudioFileLoad();
        throw TAudioFileError("Cannot open file \"" + fileName + "\": " + error);
    }
    AnalyzeFile(file);
}

void TAudioInfo::AnalyzeFile(TFileStream& file) {
    detail::CountAudioFileLoad();
    file.clear();
    file.seekg(0);
    AnalyzeStream(file, file.Size());
}

namespace {

// The range AnalyzeStream reads: from the stream's position, at most `size`
// bytes and no further than the stream's end. False when the stream cannot say
// where it stands.
bool StreamRange(std::istream& stream, int64_t size, int64_t& start, int64_t& n) {
    stream.clear();
    const std::istream::pos_type startPos = stream.tellg();
    if (startPos == std::istream::pos_type(-1)) return false;
    start = static_cast<std::streamoff>(startPos);
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type endPos = stream.tellg();
    stream.clear();
    if (endPos == std::istream::pos_type(-1)) return false;
    n = std::max<int64_t>(0, std::min<int64_t>(size, static_cast<std::streamoff>(endPos) - start));
    return true;
}

}  // namespace

void TAudioInfo::AnalyzeStream(std::istream& stream, int64_t size) {
    Clear();
    DurationMs = 0;
    int64_t start = 0, n = 0;
    if (!StreamRange(stream, size, start, n)) return;
    const int64_t searchFrom = ReadLeadingId3v2Tags(stream, start, n);
    FindFirstFrame(stream, start, searchFrom, n);
    ConfirmByNextFrame(stream, start, n);
    ReadXingHeader(stream, start, n);
    ReadId3v1AtEnd(stream, start, n);
    CountConstantBitRateTime(n);
}

// Reads the first ID3v2 tag and skips any tags after it; answers where the
// frame search begins. The first tag is read before the headers of any tags
// after it, so that a large one is read in one piece together with what
// follows it.
int64_t TAudioInfo::ReadLeadingId3v2Tags(std::istream& stream, int64_t start, int64_t n) {
    const int64_t firstTagLength = ID3v2TagLength(stream, start, 0, n);
    if (firstTagLength == 0) return 0;
    TagV2.ReadTag(stream, start, std::min({firstTagLength, n, kMaxId3v2TagRead}));
    return ID3v2TagsEnd(stream, start, firstTagLength, n, kMaxId3v2Tags - 1);
}

// The frame search from `searchFrom`, at most SearchLimit bytes; offsets still
// count from the start of the range.
void TAudioInfo::FindFirstFrame(std::istream& stream, int64_t start, int64_t searchFrom, int64_t n) {
    const int64_t available = n - searchFrom;
    uint8_t buffer[kSearchBufferSize];
    int64_t consumed = 0;
    int32_t carried = 0;
    if (available > 0) {
        stream.clear();
        stream.seekg(static_cast<std::streamoff>(start + searchFrom));
    }
    while (consumed < SearchLimit && consumed < available) {
        const int64_t want = std::min<int64_t>(kSearchBufferSize - carried, available - consumed);
        stream.read(reinterpret_cast<char*>(buffer + carried), static_cast<std::streamsize>(want));
        const int32_t got = static_cast<int32_t>(stream.gcount());
        if (got <= 0) break;
        const int32_t filled = carried + got;
        const int32_t found = FrameHdr.FindFrame(buffer, filled);
        if (found >= 0) {
            FirstFrameOffset = searchFrom + found + consumed - carried;
            break;
        }
        consumed += got;
        if (got < want) break;
        // Keep the last bytes so that a header straddling two reads is still seen.
        const int32_t keep = std::min(kCarry, filled);
        std::memmove(buffer, buffer + filled - keep, static_cast<size_t>(keep));
        carried = keep;
    }
    stream.clear();
}

// The first frame counts only when the header of the next frame confirms it.
void TAudioInfo::ConfirmByNextFrame(std::istream& stream, int64_t start, int64_t n) {
    if (!FrameHdr.Valid) return;
    const int64_t next = FirstFrameOffset + FrameHdr.FrameLength;
    if (next + 4 >= n) return;
    uint8_t bytes[4];
    TMpegFrameHdr nextHdr;
    if (detail::ReadExactAt(stream, start + next, bytes, 4)) nextHdr.Decode(bytes, 4);
    FrameHdr.Valid = nextHdr.Valid;
}

// The Xing header of a variable-bit-rate file, and the play time from its frame count.
void TAudioInfo::ReadXingHeader(std::istream& stream, int64_t start, int64_t n) {
    if (!FrameHdr.Valid) return;
    const int64_t at = FirstFrameOffset + XingOffset(FrameHdr);
    uint8_t xing[12];
    if (at + 12 >= n || !detail::ReadExactAt(stream, start + at, xing, 12) ||
        std::memcmp(xing, "Xing", 4) != 0)
        return;
    IsVbr = true;
    const uint32_t flags = BigEndian32(xing + 4);
    const int64_t frames = (flags & 1u) != 0 ? BigEndian32(xing + 8) : 0;
    if (FrameHdr.SampleRate > 0)
        DurationMs = DivRoundHalfEven(frames * SamplesPerFrame(FrameHdr), FrameHdr.SampleRate) * 1000;
}

// The ID3v1 tag in the last 128 bytes after the first frame (or the start).
void TAudioInfo::ReadId3v1AtEnd(std::istream& stream, int64_t start, int64_t n) {
    const int64_t after = FrameHdr.Valid ? FirstFrameOffset + FrameHdr.FrameLength : 0;
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(start + std::min(after, n)));
    Tag.ReadTagAtEnd(stream, n - after);
    stream.clear();
}

// Constant bit rate: bytes from the first frame, less the tag, over the bit rate.
void TAudioInfo::CountConstantBitRateTime(int64_t n) {
    if (IsVbr || FirstFrameOffset < 0) return;
    // A tag found inside the frame search's range cannot make the count negative.
    const int64_t bytes = std::max<int64_t>(0, n - FirstFrameOffset - (Tag.Found ? TID3v1Tag::BlockSize : 0));
    const int64_t bps = FrameHdr.BitRateBps();
    DurationMs = bps > 0 ? (bytes * 8 / bps) * 1000 : 0;
}

}  // namespace velmora
