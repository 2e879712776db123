// What the units of the main window (Main.cpp, MainConstruction.cpp,
// MainServices.cpp, MainPlayer.cpp) share: the first size of the window, the
// monitor's pace and the text conversion. Included by those units only.
#pragma once

#include <QString>
#include <string>

namespace velmora::form {

// The first size a window asks for, in device-independent pixels, when the
// screen has room for it; a smaller screen gets nine tenths of its available area.
inline constexpr int kFirstWidth = 960;
inline constexpr int kFirstHeight = 600;
// The monitor's tick while the song folder is not watched, or a file in it settles.
inline constexpr int kTimerIntervalMs = 1000;

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace velmora::form
