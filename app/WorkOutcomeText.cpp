/*
 * Builds status texts from a TWorkOutcome. WorkOutcomeText picks by State and hands Done outcomes
 * to DoneText. DoneText picks by Kind and joins pieces from Holdings, CopyText, RenamedSuffix and
 * ProblemsSuffix. Lists of files name at most kNamedProblems entries, then add an "and N more"
 * tail. Every text goes through Tr::tr, so %Ln counts take the language's plural forms and the
 * user's locale digits.
 */
#include "WorkOutcomeText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <vector>

#include "core/CopyToPlayer.h"

namespace velmora {

namespace {

// The texts' context in the translation catalogue.
struct Tr {
    // Gives Tr a static tr whose translation context is WorkOutcomeText.
    Q_DECLARE_TR_FUNCTIONS(WorkOutcomeText)
};

// Narrows to int because tr's plural count argument is an int.
int Count(int64_t n) {
    return static_cast<int>(n);
}

constexpr size_t kNamedProblems = 3;

// Uses the default QLocale, so 1650 reads "1,650" in an English locale.
QString Number(int64_t n) {
    return QLocale().toString(static_cast<qlonglong>(n));
}

QString BareName(const std::string& path) {
    // Takes the text after the last '/', or the whole path when there is none: "/x/b.mp3" gives
    // "b.mp3".
    const size_t slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// "name: reason; name: reason; and 2 more".
QString NamedProblems(const std::vector<TFileProblem>& problems) {
    QStringList parts;
    // Names at most the first three problems, each with its reason when one is given.
    for (size_t i = 0; i < problems.size() && i < kNamedProblems; ++i) {
        QString part = BareName(problems[i].Path);
        if (!problems[i].Reason.empty())
            part += QStringLiteral(": ") + QString::fromStdString(problems[i].Reason);
        parts << part;
    }
    // Example: five problems give three named parts plus "and 2 more".
    if (problems.size() > kNamedProblems)
        parts << Tr::tr("and %Ln more", nullptr,
                        Count(static_cast<int64_t>(problems.size() - kNamedProblems)));
    return parts.join(QStringLiteral("; "));
}

// "a.mp3; b.mp3; c.mp3; and 2 more".
QString NamedEntries(const std::vector<std::string>& entries) {
    QStringList parts;
    for (size_t i = 0; i < entries.size() && i < kNamedProblems; ++i)
        parts << QString::fromStdString(entries[i]);
    if (entries.size() > kNamedProblems)
        parts << Tr::tr("and %Ln more", nullptr,
                        Count(static_cast<int64_t>(entries.size() - kNamedProblems)));
    return parts.join(QStringLiteral("; "));
}

// Selects which verb ProblemsSuffix writes before the named files.
enum class TProblemVerb { Skipped, Failed, NotDeleted, NotRead };

// ", 2 skipped: a.mp3: reason" or nothing.
QString ProblemsSuffix(const std::vector<TFileProblem>& problems, TProblemVerb verb) {
    // An empty list gives an empty text, so callers can append the result unconditionally.
    if (problems.empty()) return {};
    const int64_t n = static_cast<int64_t>(problems.size());
    QString text;
    switch (verb) {
        case TProblemVerb::Skipped:
            text = Tr::tr(", %Ln skipped: %1", nullptr, Count(n));
            break;
        case TProblemVerb::Failed:
            text = Tr::tr(", %Ln failed: %1", nullptr, Count(n));
            break;
        case TProblemVerb::NotDeleted:
            text = Tr::tr(", %Ln not deleted: %1", nullptr, Count(n));
            break;
        case TProblemVerb::NotRead:
            text = Tr::tr(", %Ln not read: %1", nullptr, Count(n));
            break;
    }
    // tr has already filled %Ln with the count; arg fills %1 with the named files.
    return text.arg(NamedProblems(problems));
}

// ", 2 renamed: Café.mp3 -> Cafe.mp3, ..." or nothing: song files given the
// name the player shows.
QString RenamedSuffix(const std::vector<TRenamedSong>& renamed) {
    if (renamed.empty()) return {};
    QStringList parts;
    for (size_t i = 0; i < renamed.size() && i < kNamedProblems; ++i)
        parts << Tr::tr("%1 -> %2")
                     .arg(BareName(renamed[i].Source), QString::fromStdString(renamed[i].PlayerName));
    if (renamed.size() > kNamedProblems)
        parts << Tr::tr("and %Ln more", nullptr,
                        Count(static_cast<int64_t>(renamed.size() - kNamedProblems)));
    // The count is the full number renamed, not just those named; renamings are joined with ", "
    // rather than "; ".
    return Tr::tr(", %Ln renamed: %1", nullptr, Count(static_cast<int64_t>(renamed.size())))
        .arg(parts.join(QStringLiteral(", ")));
}

// "Copied 12 songs, 3 already on the player, 2 renamed: ...; passed over: 12
// FLAC files: not a format the player plays".
QString CopyText(const TWorkOutcome& outcome) {
    QString text = Tr::tr("Copied %Ln song(s)", nullptr, Count(outcome.SongsCopied));
    if (outcome.SongsConverted > 0)
        text += Tr::tr(" (%Ln converted to MP3)", nullptr, Count(outcome.SongsConverted));
    if (outcome.SongsAlreadyThere > 0)
        text += Tr::tr(", %Ln already on the player", nullptr, Count(outcome.SongsAlreadyThere));
    text += RenamedSuffix(outcome.RenamedSongs);
    // PassedOverSummary supplies one line per kind of file passed over; these are joined with
    // commas.
    const std::vector<std::string> passed = PassedOverSummary(outcome.PassedOver);
    if (!passed.empty()) {
        QStringList lines;
        for (const std::string& line : passed) lines << QString::fromStdString(line);
        text += Tr::tr("; passed over: %1").arg(lines.join(QStringLiteral(", ")));
    }
    return text;
}

// "1,650 songs, 4 play lists", leaving out what could not be counted.
QString Holdings(const TWorkOutcome& outcome) {
    QStringList parts;
    // A negative count means it could not be counted and is left out; if both are negative the
    // result is empty.
    if (outcome.Songs >= 0) parts << Tr::tr("%Ln song(s)", nullptr, Count(outcome.Songs));
    if (outcome.Playlists >= 0) parts << Tr::tr("%Ln play list(s)", nullptr, Count(outcome.Playlists));
    return parts.join(QStringLiteral(", "));
}

QString DoneText(const TWorkOutcome& outcome, const QString& subject) {
    const QString holdings = Holdings(outcome);
    switch (outcome.Kind) {
        case TWorkKind::Rebuild:
            // Rebuild and Refresh differ only in the leading word.
            return Tr::tr("Rebuilt: %1").arg(holdings) + RenamedSuffix(outcome.RenamedSongs) +
                   ProblemsSuffix(outcome.Skipped, TProblemVerb::Skipped);
        case TWorkKind::Refresh:
            return Tr::tr("Up to date: %1").arg(holdings) + RenamedSuffix(outcome.RenamedSongs) +
                   ProblemsSuffix(outcome.Skipped, TProblemVerb::Skipped);
        case TWorkKind::Drop: {
            // For a copy, skipped files are reported as failed.
            QString text = CopyText(outcome) + ProblemsSuffix(outcome.Skipped, TProblemVerb::Failed);
            // Dropped play list files name the songs they list that the player lacks.
            if (!outcome.EntriesNotFound.empty())
                text += Tr::tr(". Not on the player: %1").arg(NamedEntries(outcome.EntriesNotFound));
            return text;
        }
        case TWorkKind::Deletion:
            return Tr::tr("Deleted. Left on the player: %1").arg(holdings) +
                   ProblemsSuffix(outcome.Skipped, TProblemVerb::NotDeleted);
        case TWorkKind::PlaylistImport: {
            // This play list's entries, not every entry MyDb holds.
            const int64_t imported = outcome.EntriesWritten;
            const int64_t missing = static_cast<int64_t>(outcome.EntriesNotFound.size());
            QString text = Tr::tr("Imported %1: %2 of %Ln entry(ies)", nullptr, Count(imported + missing))
                               .arg(subject, Number(imported));
            if (missing > 0)
                text += Tr::tr(" (%Ln song(s) not on the player). Not found: %1", nullptr, Count(missing))
                            .arg(NamedEntries(outcome.EntriesNotFound));
            return text + ProblemsSuffix(outcome.Skipped, TProblemVerb::NotRead);
        }
        case TWorkKind::PlaylistEdit:
            // An empty subject falls back to "the play list".
            return Tr::tr("Saved %1").arg(subject.isEmpty() ? Tr::tr("the play list") : subject);
    }
    // Reached only for a Kind value outside the listed cases.
    return {};
}

}  // namespace

QString WorkOutcomeName(TWorkKind kind, const QString& subject) {
    switch (kind) {
        case TWorkKind::Rebuild:
            return Tr::tr("Rebuild");
        case TWorkKind::Refresh:
            return Tr::tr("Update");
        case TWorkKind::Drop:
            return Tr::tr("Copy");
        case TWorkKind::Deletion:
            return Tr::tr("Deletion");
        case TWorkKind::PlaylistImport:
            return subject.isEmpty() ? Tr::tr("Import") : Tr::tr("Import of %1").arg(subject);
        case TWorkKind::PlaylistEdit:
            return subject.isEmpty() ? Tr::tr("Play list change") : Tr::tr("Change of %1").arg(subject);
    }
    // Reached only for a Kind value outside the listed cases.
    return Tr::tr("Work");
}

QString WorkOutcomeText(const TWorkOutcome& outcome, const QString& subject) {
    using TState = TWorkOutcome::TState;
    const QString name = WorkOutcomeName(outcome.Kind, subject);
    const QString cause = QString::fromStdString(outcome.Cause);
    switch (outcome.State) {
        case TState::Done:
            return DoneText(outcome, subject);
        case TState::Failed:
            // A failed work still names the files it skipped.
            return Tr::tr("%1 failed: %2").arg(name, cause) +
                   ProblemsSuffix(outcome.Skipped, TProblemVerb::Skipped);
        case TState::Refused:
            return Tr::tr("%1 not started: %2").arg(name, cause);
        case TState::Cancelled: {
            const QString holdings = Holdings(outcome);
            // Reports the player's holdings only when at least one count is known.
            return holdings.isEmpty() ? Tr::tr("%1 cancelled").arg(name)
                                      : Tr::tr("%1 cancelled. The player holds %2").arg(name, holdings);
        }
    }
    return {};
}

}  // namespace velmora
