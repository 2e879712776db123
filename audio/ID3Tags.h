// The ID3v1 (and ID3v1.1) tag in the last 128 bytes of an MP3 file, and the
// fixed list of genre names its genre byte refers to.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "text/TextCodec.h"

namespace velmora {

// Genre names by genre number (0-147). Duplicates and odd spellings are kept as
// they are: the names become rows of the player's genre table.
extern const std::array<std::string_view, 148> GenreNames;

// The name for a genre byte, or an empty text when the byte has none.
std::string GenreNameOf(int32_t genreIndex);

class TID3v1Tag {
  public:
    static constexpr int32_t BlockSize = 128;

    bool Found = false;
    // The found tag has the ID3v1.0 layout, without a track number.
    bool NoTrack = false;
    // Texts are read as Windows-1252 and held as UTF-8.
    std::string Title;
    std::string Artist;
    std::string Album;
    // 1-255, 0 when the tag has none.
    int32_t Track = 0;
    std::string Comment;
    std::string Year;
    int32_t GenreIndex = 0;
    // Empty when the genre byte has no name.
    std::string GenreName;

    // Parses `length` bytes as a tag block. Without the "TAG" marker only Found
    // changes (to false).
    void ParseBlock(const uint8_t* block, int32_t length);
    // `size` is the number of bytes from the stream's current position to the end
    // of the range. Below 128 nothing is read. Otherwise the last 128 bytes of the
    // range are parsed. Answers false (and Found false) when the stream cannot
    // deliver them; never throws for the stream's sake.
    bool ReadTagAtEnd(std::istream& stream, int64_t size);
};

}  // namespace velmora
