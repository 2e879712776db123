// The settings of conversion on copy, kept with the program's other settings
// (section "Settings" of the settings store):
//   "ConvertOnCopy"   dword: 1 converts the songs the player cannot play, 0 passes
//                     them over (default 1);
//   "Mp3BitRate"      dword: 128, 192, 256 or 320 kbit/s (default 256; any other
//                     value reads as the default);
//   "ConvertWorkers"  dword: songs converted side by side (default 0: one per core).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/Mp3Convert.h"

namespace velmora {

inline constexpr const char* kConvertSection = "Settings";
inline constexpr const char* kConvertOnCopyValue = "ConvertOnCopy";
inline constexpr const char* kMp3BitRateValue = "Mp3BitRate";
inline constexpr const char* kConvertWorkersValue = "ConvertWorkers";

struct TConvertSettings {
    bool ConvertOnCopy = true;
    int32_t BitRate = kDefaultMp3BitRate;
    unsigned Workers = 0;  // 0: one per core

    bool operator==(const TConvertSettings&) const = default;
};

// False in a build without conversion (VELMORA_CONVERT off, as on Windows):
// ReadConvertSettings then answers ConvertOnCopy false whatever is stored.
bool ConversionBuiltIn();

// The libraries conversion uses, as "name", "version": FFmpeg's release and
// LAME's version as they told them when the build was configured, so that
// asking does not load the converter module. Empty without conversion.
std::vector<std::pair<std::string, std::string>> ConverterLibraryVersions();

// True for the bit rates offered (kMp3BitRates).
bool IsOfferedBitRate(int32_t kbps);

TConvertSettings ReadConvertSettings();
void WriteConvertSettings(const TConvertSettings& settings);

}  // namespace velmora
