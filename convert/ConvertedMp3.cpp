// What the program works out about conversions with its own code, so without
// loading the converter module: the space an MP3 will take, and whether a file
// on the player is the conversion of a song.
#include <algorithm>
#include <cstdlib>

#include "audio/AudioInfo.h"
#include "audio/TagFields.h"
#include "convert/Mp3Convert.h"

namespace velmora {

uint64_t EstimatedMp3Bytes(const TSourceSong& source, int32_t kbps, uint64_t sourceBytes) {
    // ID3v2 frames and padding, the Info frame, the ID3v1 tag, LAME's last frames.
    constexpr uint64_t kRoomForTags = 16 * 1024;
    if (source.DurationMs < 0) return sourceBytes + kRoomForTags;
    // kbit/s times milliseconds is bits; eight of them a byte.
    const uint64_t audio = (static_cast<uint64_t>(source.DurationMs) * static_cast<uint64_t>(kbps) + 7) / 8;
    return audio + static_cast<uint64_t>(std::max<int64_t>(source.CoverBytes, 0)) + kRoomForTags;
}

bool IsConversionOf(const TSourceSong& source, const std::string& mp3) {
    if (!source.Valid || source.DurationMs < 0) return false;
    TAudioInfo info;
    try {
        info.AnalyzeFile(mp3);
    } catch (const TAudioFileError&) {
        return false;
    }
    if (!info.FrameHdr.Valid) return false;
    const TTagFields found = MergeMp3Tags(info.TagV2, info.Tag);
    return static_cast<const TSongTags&>(found) == source.Tags &&
           std::llabs(info.DurationMs - source.DurationMs) < 1000;
}

}  // namespace velmora
