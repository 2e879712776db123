// The texts of one ID3v2 tag (versions 2.2, 2.3 and 2.4) that a song record
// needs. The tag's bytes are handed over whole; TagLib decodes them (frames,
// text encodings, unsynchronisation, extended header). This is the only unit of
// the readers that uses a library: the others need none.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace TagLib {
class ByteVector;
}

namespace velmora {

class TID3v2Tag {
  public:
    // A tag header was found and TagLib took the tag.
    bool Found = false;
    // 2, 3 or 4; 0 when nothing was found.
    int32_t MajorVersion = 0;
    // Frame texts as UTF-8, as stored (not trimmed). A frame with several values
    // gives them joined by "; ". Empty when the tag lacks the frame.
    std::string Title;   // TIT2 (TT2)
    std::string Artist;  // TPE1 (TP1)
    std::string Album;   // TALB (TAL)
    std::string Year;    // TDRC (TYER, TYE)
    std::string Track;   // TRCK (TRK)
    // The values of TCON (TCO) as stored: "Rock", "17", "(17)Rock", "RX", ...
    std::vector<std::string> GenreFields;

    void Clear();
    // Parses `size` bytes that start with an ID3v2 header. A tag cut short (the
    // file ends, or the size read was capped) gives the frames that are whole.
    // False, with Found false, when the bytes do not start with a tag header.
    bool ParseTag(const uint8_t* data, size_t size);
    // The same for the tag that starts at `at` in `stream`, of at most
    // `length` bytes (as far as the stream goes), read without a copy.
    bool ReadTag(std::istream& stream, int64_t at, int64_t length);

  private:
    void Decode(TagLib::ByteVector& bytes);
};

}  // namespace velmora
