/*
 * Builds the About box's rich text. LibraryVersions collects name and version pairs: Qt and SQLite
 * as the running libraries report them, TagLib and ICU from the headers compiled in, then whatever
 * the converter module lists. AboutText escapes each pair for HTML, joins them with commas, and
 * fills them into a translatable template with the product version and licence.
 */
#include "AboutBox.h"

#include <sqlite3.h>
#include <taglib/taglib.h>
#include <unicode/uversion.h>

#include <QCoreApplication>
#include <QStringList>

#include "convert/ConvertSettings.h"
#include "corvutil/CorvVersionInfo.h"

namespace velmora {

QList<QPair<QString, QString>> LibraryVersions() {
    // Formats header version macros as major.minor.patch; for example 1, 12, 0 gives "1.12.0".
    const auto number = [](int major, int minor, int patch) {
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    };
    QList<QPair<QString, QString>> libraries{
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
        {QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion())},
        {QStringLiteral("TagLib"), number(TAGLIB_MAJOR_VERSION, TAGLIB_MINOR_VERSION, TAGLIB_PATCH_VERSION)},
        {QStringLiteral("ICU"), QStringLiteral(U_ICU_VERSION)},
    };
    // FFmpeg and LAME, which convert songs on copy, live in the converter
    // module; their versions come with the build, so About loads nothing.
    for (const auto& [name, version] : ConverterLibraryVersions())
        libraries.append({QString::fromStdString(name), QString::fromStdString(version)});
    return libraries;
}

QString LicenceName() {
    // VELMORA_LICENCE has to expand to a string literal supplied by the build, because
    // QStringLiteral accepts only a literal.
    return QStringLiteral(VELMORA_LICENCE);
}

QString AboutText() {
    QStringList libraries;
    for (const auto& [name, version] : LibraryVersions())
        libraries << QStringLiteral("%1 %2").arg(name.toHtmlEscaped(), version.toHtmlEscaped());
    return QCoreApplication::translate("AboutBox",
                                       "<p><b>Velmora Veziz</b> %1</p>"
                                       "<p>Keeps the songs and play lists of a Velmora player.</p>"
                                       "<p>Licence: %2</p>"
                                       "<p>Built with: %3</p>")
        .arg(QString::fromStdString(GetProductVersion()).toHtmlEscaped(), LicenceName().toHtmlEscaped(),
             libraries.join(QStringLiteral(", ")));
}

}  // namespace velmora
