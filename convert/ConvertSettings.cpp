/*
 * Reads and writes the conversion-on-copy settings in the settings store, turning stored values
 * that cannot be used into defaults, and tells whether conversion and its libraries are part of
 * the build. Reading forces ConvertOnCopy off in a build without conversion. Both reading and
 * writing replace a bit rate that is not in kMp3BitRates with kDefaultMp3BitRate.
 */
#include "convert/ConvertSettings.h"

#include <algorithm>
#include <iterator>

#include "corvutil/CorvReg.h"

namespace velmora {

// More workers than this gains nothing on any desktop and only costs memory.
constexpr int32_t kMostWorkers = 256;

bool ConversionBuiltIn() {
#ifdef VELMORA_CONVERT_BUILT_IN
    return true;
#else
    return false;
#endif
}

std::vector<std::pair<std::string, std::string>> ConverterLibraryVersions() {
#ifdef VELMORA_CONVERT_BUILT_IN
    return {{"FFmpeg", VELMORA_FFMPEG_VERSION}, {"LAME", VELMORA_LAME_VERSION}};
#else
    return {};
#endif
}

bool IsOfferedBitRate(int32_t kbps) {
    return std::find(std::begin(kMp3BitRates), std::end(kMp3BitRates), kbps) != std::end(kMp3BitRates);
}

TConvertSettings ReadConvertSettings() {
    TConvertSettings settings;
    // Any nonzero stored value means on, and a missing value reads as 1.
    settings.ConvertOnCopy =
        ConversionBuiltIn() && ReadRegInteger(kConvertSection, kConvertOnCopyValue, 1) != 0;
    const int32_t rate = ReadRegInteger(kConvertSection, kMp3BitRateValue, kDefaultMp3BitRate);
    settings.BitRate = IsOfferedBitRate(rate) ? rate : kDefaultMp3BitRate;
    const int32_t workers = ReadRegInteger(kConvertSection, kConvertWorkersValue, 0);
    // Counts outside 1..kMostWorkers, such as -3 or 1000, read as 0, meaning one per core.
    settings.Workers = workers > 0 && workers <= kMostWorkers ? static_cast<unsigned>(workers) : 0;
    return settings;
}

void WriteConvertSettings(const TConvertSettings& settings) {
    WriteRegInteger(kConvertSection, kConvertOnCopyValue, settings.ConvertOnCopy ? 1 : 0);
    WriteRegInteger(kConvertSection, kMp3BitRateValue,
                    IsOfferedBitRate(settings.BitRate) ? settings.BitRate : kDefaultMp3BitRate);
    // Written as it stands: a count above kMostWorkers is stored but reads back as 0.
    WriteRegInteger(kConvertSection, kConvertWorkersValue, static_cast<int32_t>(settings.Workers));
}

}  // namespace velmora
