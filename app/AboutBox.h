// What Help > About says: the program's version, its licence and the
// libraries it was built with, each with its version.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

// The libraries as "name", "version", the versions of those loaded where the
// library tells them, else of the headers the program was built with; FFmpeg
// and LAME (when the build converts songs) as they were when it was configured.
QList<QPair<QString, QString>> LibraryVersions();

// The licence the program is published under (set in app/CMakeLists.txt).
QString LicenceName();

// The About box's text (rich text).
QString AboutText();

}  // namespace velmora
