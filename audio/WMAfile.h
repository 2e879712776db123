// Reader of the header of a WMA (ASF) file: technical data and descriptive texts
// from four of the Header Object's children. The media data is never read.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "audio/AudioFileCount.h"
#include "text/TextCodec.h"

namespace velmora {

class TFileStream;

// The texts in the order of WmaTagNames, as read (UTF-16, untrimmed). A number
// value (WORD, DWORD, QWORD) of the track and year descriptors is kept as its
// decimal text.
struct TagData {
    std::u16string Title;
    std::u16string Artist;
    std::u16string Album;
    std::u16string Track;
    std::u16string Year;
    std::u16string Genre;
    std::u16string Comment;
    // Rippers store the track here, as a number or a text, often without WM/Track.
    std::u16string TrackNumber;
};

// Raw values gathered from the header.
struct FileData {
    int64_t FileSize = 0;
    // File Properties Object.
    int64_t MaxBitRate = 0;
    uint64_t PlayDuration = 0;  // 100-nanosecond units
    uint64_t Preroll = 0;       // milliseconds
    // Stream Properties Object (WAVEFORMATEX); the last one wins.
    uint16_t Channels = 0;
    int64_t SampleRate = 0;
    int64_t ByteRate = 0;
    TagData Tags;
};

// Descriptor names of the Extended Content Description Object, in TagData order.
extern const std::array<std::string_view, 8> WmaTagNames;

class TWMAfile {
  public:
    // The header was read and passed FileDataPlausible.
    bool Valid = false;
    int64_t FileSize = 0;
    uint8_t Channels = 0;
    int32_t SampleRate = 0;
    // Play time in seconds.
    double Duration = 0.0;
    // Average bit rate in kbit/s.
    int32_t BitRate = 0;
    // Texts as UTF-8, stripped of leading and trailing codes 32 and below.
    std::string Title;
    std::string Artist;
    std::string Album;
    // From WM/Track; from WM/TrackNumber when WM/Track gives 0.
    int32_t Track = 0;
    std::string Year;
    std::string Genre;
    std::string Comment;

    void Clear();
    // True when the header walk ended without an error, plausible or not; callers
    // test Valid. False when the file cannot be opened or ends inside the header.
    bool LoadFile(const std::string& fileName);
    // The same for a file its caller opened.
    bool LoadFile(TFileStream& file);
    // The same over a stream holding a whole file from position 0 on.
    bool LoadStream(std::istream& stream, int64_t fileSize);
};

// Walks the ASF Header Object's children. True when the walk ended without an
// error (also when the file is no ASF file: then only FileSize is set).
bool ReadAsfHeader(const std::string& fileName, FileData& data);
bool ReadAsfHeader(std::istream& stream, int64_t fileSize, FileData& data);

// Reads `byteLength` bytes of UTF-16LE text, keeping at most 250 code units
// (terminating NULs included); the rest is skipped. False on a short read.
bool ReadAsfText(std::istream& stream, uint16_t byteLength, std::u16string& text);

bool FileDataPlausible(const FileData& data);
// The number a track text starts with, after blanks and an optional sign: "7"
// and "07" give 7, "7/12" 7; 0 when it starts with no number ("", "x", "/3") or
// the number passes the 32-bit range.
int32_t TextToTrack(const std::u16string& text);

}  // namespace velmora
