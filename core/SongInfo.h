// The song record: one file on the player as a row of songTable, plus the
// artist, album and genre names.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct TSongInfoRec {
    std::string cSongTitle;  // the file name when the file carries no title
    int32_t iArtistId = 0;
    int32_t iAlbumId = 0;
    int32_t iTrackNr = 0;      // 0 when none
    int32_t iTrackLength = 0;  // whole seconds
    int32_t iNrPlayed = 0;     // always 0
    std::string cFileName;     // with extension, without folder
    int32_t iDirId = 4;        // the seed row "audio" of dirTable
    int32_t iYear = 0;         // 0 when none
    int32_t iGenreId = 0;
    int32_t iBitRate = 0;     // bits per second
    int32_t iSampleRate = 0;  // Hz
    int64_t iFileSize = -1;   // bytes; -1 when no such file; 64-bit so files of 2 GB and more keep their size
    int32_t iMediaType = 0;   // 1 MP3, 2 WMA
    std::string cArtistName;
    std::string cAlbumTitle;
    std::string cGenreName;
};

inline constexpr int32_t kMediaTypeMp3 = 1;
inline constexpr int32_t kMediaTypeWma = 2;
inline constexpr int32_t kAudioDirId = 4;

}  // namespace velmora
