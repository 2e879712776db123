// Analysis of one MP3 file: the first MPEG frame (confirmed by the next one),
// a Xing header for variable bit rate, the ID3v1 tag at the end, and the play time.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

#include "audio/AudioFileCount.h"
#include "audio/ID3Tags.h"
#include "audio/ID3v2Tag.h"
#include "audio/MpegFrameHdr.h"

namespace velmora {

class TFileStream;

// A file that cannot be opened. File-system errors are the only errors the
// readers let out; bad contents only clear the result fields.
class TAudioFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TAudioInfo {
  public:
    static constexpr int64_t DefaultSearchLimit = 10240;

    // The first frame's header; Valid says whether it was found and confirmed.
    TMpegFrameHdr FrameHdr;
    // From the start of the analysed range; -1 when the search found no frame.
    int64_t FirstFrameOffset = 0;
    // A Xing header follows the first frame's side information.
    bool IsVbr = false;
    TID3v1Tag Tag;
    // The first ID3v2 tag at the start of the range, when there is one.
    TID3v2Tag TagV2;
    // Always a whole number of seconds times 1000.
    int64_t DurationMs = 0;
    // How far the frame search reads (counted from the end of any ID3v2 tags).
    int64_t SearchLimit = DefaultSearchLimit;

    // FrameHdr.Valid false, FirstFrameOffset -1, IsVbr false, Tag.Found false,
    // TagV2 cleared.
    void Clear();
    // Clears; a blank name does nothing more. Otherwise analyses the whole file.
    // Throws TAudioFileError when the file cannot be opened.
    void AnalyzeFile(const std::string& fileName);
    // Analyses a file its caller opened (from its start, whatever was read before).
    void AnalyzeFile(TFileStream& file);
    // Analyses the bytes from the stream's current position on; `size` bounds the
    // range and is cut to what the stream holds. Never throws for the contents.
    void AnalyzeStream(std::istream& stream, int64_t size);

    // The first frame's bit rate (bit/s) and sample rate (Hz), as the play time
    // takes them: from the first frame found, even when the frame after it failed
    // the check; 0 only when no frame was found at all.
    int32_t BitRateBps() const { return FirstFrameOffset >= 0 ? FrameHdr.BitRateBps() : 0; }
    int32_t SampleRate() const { return FirstFrameOffset >= 0 ? FrameHdr.SampleRate : 0; }

  private:
    // The steps of AnalyzeStream, each over the `n` bytes from offset `start` of
    // the stream, in the order of the file's parts.
    int64_t ReadLeadingId3v2Tags(std::istream& stream, int64_t start, int64_t n);
    void FindFirstFrame(std::istream& stream, int64_t start, int64_t searchFrom, int64_t n);
    void ConfirmByNextFrame(std::istream& stream, int64_t start, int64_t n);
    void ReadXingHeader(std::istream& stream, int64_t start, int64_t n);
    void ReadId3v1AtEnd(std::istream& stream, int64_t start, int64_t n);
    void CountConstantBitRateTime(int64_t n);
};

}  // namespace velmora
