// The converter module (velmora-convert): the FFmpeg and LAME half of
// conversion, built as a shared module of its own and loaded on the first
// conversion, so that a window or a veziz run that converts nothing never maps
// FFmpeg, LAME and the many libraries they pull in.
//
// The module exports one C function, kConverterEntryName, of type
// TConverterEntry. Module and program come from the same build (the same
// compiler and standard library), so the interface passes C++ types.
#pragma once

#include <stop_token>
#include <string>

#include "convert/Mp3Convert.h"

namespace velmora {

// Raised whenever TConverter or the types it passes change; a module of
// another interface refuses to hand out its converter.
inline constexpr int kConverterInterfaceVersion = 1;
inline constexpr const char* kConverterEntryName = "VelmoraConverterEntry";

// What the module does; Mp3Convert.h describes each call.
class TConverter {
  public:
    virtual TSourceSong ReadSourceSong(const std::string& source) const = 0;
    virtual TConvertResult ConvertToMp3(const std::string& source, const std::string& target,
                                        const TConvertOptions& options, std::stop_token stop) const = 0;

  protected:
    ~TConverter() = default;
};

// The module's converter, which lives as long as the process; nullptr when
// interfaceVersion is not the module's own.
using TConverterEntry = const TConverter* (*)(int interfaceVersion);

}  // namespace velmora
