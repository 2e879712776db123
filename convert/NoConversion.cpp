// A build without FFmpeg and LAME (VELMORA_CONVERT off): nothing is converted.
// ReadConvertSettings already answers "ConvertOnCopy" 0 there, so these only
// answer a caller that asks for a conversion all the same, and say why not.
#include "convert/Mp3Convert.h"

namespace velmora {

TSourceSong ReadSourceSong(const std::string&) {
    TSourceSong song;
    song.Problem = kConversionNotBuiltText;
    return song;
}

uint64_t EstimatedMp3Bytes(const TSourceSong&, int32_t, uint64_t sourceBytes) {
    return sourceBytes;
}

TConvertResult ConvertToMp3(const std::string&, const std::string&, const TConvertOptions&, std::stop_token) {
    TConvertResult result;
    result.Status = TConvertResult::TStatus::Failed;
    result.Reason = kConversionNotBuiltText;
    return result;
}

bool IsConversionOf(const TSourceSong&, const std::string&) {
    return false;
}

}  // namespace velmora
