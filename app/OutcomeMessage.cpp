/*
 * Turns the outcome of a piece of work and the state of the player folder into the words the
 * window shows: one short status line, and a message with a headline, a cause and details.
 * PlayerFactsOf reads the folder once. StatusLine and OutcomeMessage then pass those facts, with
 * the outcome, to KnownReason. When the cause text or the player's state explains a failure,
 * KnownReason picks a reason in words; otherwise the work's own cause or a headline for its kind
 * is used. Every text is looked up in the OutcomeMessage translation context.
 */
#include "OutcomeMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QStringList>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "WorkOutcomeText.h"

namespace velmora {

namespace {

// The texts' context in the translation catalogue.
struct Tr {
    // Gives the free functions below a tr() whose texts sit in the OutcomeMessage context of the
    // translation catalogue.
    Q_DECLARE_TR_FUNCTIONS(OutcomeMessage)
};

// The %n plural forms of tr take an int; the counts passed here are sizes of the list of files
// passed over.
int Count(int64_t n) {
    return static_cast<int>(n);
}

QString WhatFailed(TWorkKind kind) {
    switch (kind) {
        case TWorkKind::Rebuild:
            return Tr::tr("The database could not be rebuilt");
        case TWorkKind::Refresh:
            return Tr::tr("The song list could not be brought up to date");
        case TWorkKind::Drop:
            return Tr::tr("The songs could not all be copied to the player");
        case TWorkKind::Deletion:
            return Tr::tr("The songs could not all be deleted");
        case TWorkKind::PlaylistImport:
            return Tr::tr("The play list could not be imported");
        case TWorkKind::PlaylistEdit:
            return Tr::tr("The play list could not be saved");
    }
    // Reached only for a value outside the listed kinds, since each case returns.
    return Tr::tr("The work could not be done");
}

QString WhatWasRefused(TWorkKind kind) {
    switch (kind) {
        case TWorkKind::Rebuild:
            return Tr::tr("The database was not rebuilt");
        case TWorkKind::Refresh:
            return Tr::tr("The song list was not brought up to date");
        case TWorkKind::Drop:
            return Tr::tr("Nothing was copied");
        case TWorkKind::Deletion:
            return Tr::tr("Nothing was deleted");
        case TWorkKind::PlaylistImport:
            return Tr::tr("The play list was not imported");
        case TWorkKind::PlaylistEdit:
            return Tr::tr("The play list was not changed");
    }
    return Tr::tr("The work was not started");
}

// Looks for the system's wording for ENOSPC, as strerror gives it in this process, anywhere in the
// cause.
bool SaysNoSpace(const std::string& cause) {
    return cause.find(std::strerror(ENOSPC)) != std::string::npos;
}

// Whether the program may write into the folder, as the user it runs as.
bool WritableByUs(const std::string& path) {
#ifdef _WIN32
    return QFileInfo(QString::fromStdString(path)).isWritable();
#else
    // AT_EACCESS checks with the effective user and group ids, the ones the program writes as; 0
    // means writing is allowed.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

bool FailedOrRefused(const TWorkOutcome& outcome) {
    return outcome.State == TWorkOutcome::TState::Failed || outcome.State == TWorkOutcome::TState::Refused;
}

// Why the work failed, where the player's state or the cause says it in words.
enum class TKnownReason { None, DatabaseInUse, WorkUnderWay, ReadOnly, Full };

// The exact texts are tested first, then read-only before full, so a player that is both read-only
// and nearly full reads as read-only. Full needs a known free size (FreeBytes >= 0); then either a
// cause naming ENOSPC or free space under kNearlyFullBytes is enough, whatever else the cause
// says.
TKnownReason KnownReason(const TWorkOutcome& outcome, const TPlayerFacts& player) {
    const std::string& cause = outcome.Cause;
    if (cause == kDatabaseInUseText) return TKnownReason::DatabaseInUse;
    if (cause == kWorkUnderWayText) return TKnownReason::WorkUnderWay;
    if (player.Known && player.ReadOnly) return TKnownReason::ReadOnly;
    if (player.Known && player.FreeBytes >= 0 && (SaysNoSpace(cause) || player.FreeBytes < kNearlyFullBytes))
        return TKnownReason::Full;
    return TKnownReason::None;
}

QString FreeSpace(const TPlayerFacts& player) {
    return QLocale().formattedDataSize(player.FreeBytes, 1, QLocale::DataSizeSIFormat);
}

// The reason in words: as a headline of its own ("The player is read-only"),
// and after the work's name in the status bar ("Update failed: the player is
// read-only"). Two texts, as a language may say them differently.
struct TReasonWords {
    QString Headline;
    QString AfterWork;
};

// Only None falls through, giving empty words; callers ask for words only when the reason is not
// None.
TReasonWords ReasonWords(TKnownReason reason, const TPlayerFacts& player) {
    switch (reason) {
        case TKnownReason::DatabaseInUse:
            return {Tr::tr("The player's database is in use by another program"),
                    Tr::tr("the player's database is in use by another program")};
        case TKnownReason::WorkUnderWay:
            return {Tr::tr("Other work on the player is under way"),
                    Tr::tr("other work on the player is under way")};
        case TKnownReason::ReadOnly:
            return {Tr::tr("The player is read-only"), Tr::tr("the player is read-only")};
        case TKnownReason::Full:
            return {Tr::tr("The player is full: %1 free").arg(FreeSpace(player)),
                    Tr::tr("the player is full: %1 free").arg(FreeSpace(player))};
        case TKnownReason::None:
            break;
    }
    return {};
}

// Keeps the text up to the first newline, trimmed; "Copy failed\nsee log" becomes "Copy failed",
// and a text without a newline is only trimmed.
QString FirstLine(const QString& text) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return (end < 0 ? text : text.left(end)).trimmed();
}

}  // namespace

// An empty path, or one that is not a folder, returns the default facts, so nothing about the
// player is claimed.
TPlayerFacts PlayerFactsOf(const std::string& audioDir) {
    TPlayerFacts facts;
    if (audioDir.empty()) return facts;
    const QString dir = QString::fromStdString(audioDir);
    const QFileInfo info(dir);
    if (!info.isDir()) return facts;
    facts.Known = true;
    const QStorageInfo storage(dir);
    // A read-only mount, or a folder this user may not write to: either way
    // nothing can be written to the player.
    facts.ReadOnly = (storage.isValid() && storage.isReadOnly()) || !WritableByUs(audioDir);
    // Without valid storage FreeBytes keeps its default; every reader tests it for >= 0 first.
    if (storage.isValid()) facts.FreeBytes = storage.bytesAvailable();
    return facts;
}

// Work that neither failed nor was refused shows the first line of its own result; otherwise the
// work's name comes first, then the known reason or the first line of the cause, as in "Update
// failed: the player is read-only".
QString StatusLine(const TWorkOutcome& outcome, const TPlayerFacts& player, const QString& resultText) {
    if (!FailedOrRefused(outcome)) return FirstLine(resultText);
    const TKnownReason reason = KnownReason(outcome, player);
    const QString said = reason == TKnownReason::None ? FirstLine(QString::fromStdString(outcome.Cause))
                                                      : ReasonWords(reason, player).AfterWork;
    const QString work = WorkOutcomeName(outcome.Kind);
    return outcome.State == TWorkOutcome::TState::Refused ? Tr::tr("%1 not started: %2").arg(work, said)
                                                          : Tr::tr("%1 failed: %2").arg(work, said);
}

TOutcomeMessage OutcomeMessage(const TWorkOutcome& outcome, const TPlayerFacts& player,
                               const QString& shortText) {
    using TState = TWorkOutcome::TState;
    TOutcomeMessage message;
    const bool failed = FailedOrRefused(outcome);
    // Work that succeeded and passed over no file has nothing for the message bar, and Shown stays
    // unset.
    if (!failed && outcome.Skipped.empty()) return message;
    message.Shown = true;

    const std::string& cause = outcome.Cause;
    const TKnownReason reason = failed ? KnownReason(outcome, player) : TKnownReason::None;
    if (reason != TKnownReason::None) {
        message.Headline = ReasonWords(reason, player).Headline;
    } else if (failed) {
        message.Headline =
            outcome.State == TState::Refused ? WhatWasRefused(outcome.Kind) : WhatFailed(outcome.Kind);
    } else {
        message.Headline =
            Tr::tr("%n file(s) passed over", nullptr, Count(static_cast<int64_t>(outcome.Skipped.size())));
    }

    // The cause whole: what the work says, then each file passed over.
    QStringList lines;
    if (failed && !cause.empty()) {
        QString said = QString::fromStdString(cause);
        // The cause was checked non-empty above, so said[0] exists; its first letter is raised and
        // a full stop added unless one ends it.
        said[0] = said[0].toUpper();
        lines << said + (said.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
        // Only a failed rebuild gets this line; a refused one never started.
        if (outcome.State == TState::Failed && outcome.Kind == TWorkKind::Rebuild)
            lines << Tr::tr("The database stays as it was.");
    }
    // At most five files are named here: eight passed over give five names, then "… and 3 more".
    constexpr size_t kFilesNamed = 5;
    for (size_t i = 0; i < outcome.Skipped.size() && i < kFilesNamed; ++i) {
        const TFileProblem& problem = outcome.Skipped[i];
        const QString name = QFileInfo(QString::fromStdString(problem.Path)).fileName();
        lines << (problem.Reason.empty()
                      ? name
                      : name + QStringLiteral(": ") + QString::fromStdString(problem.Reason));
    }
    if (outcome.Skipped.size() > kFilesNamed)
        lines << Tr::tr("… and %n more (see Details)", nullptr,
                        Count(static_cast<int64_t>(outcome.Skipped.size() - kFilesNamed)));
    message.Cause = lines.join(QLatin1Char('\n'));

    // The details hold the short text, then every file passed over with its full path and reason,
    // then the player's writable flag and free bytes when the folder was found.
    QStringList details;
    details << shortText;
    for (const TFileProblem& problem : outcome.Skipped)
        details << QString::fromStdString(problem.Path) + QStringLiteral(": ") +
                       QString::fromStdString(problem.Reason);
    if (player.Known) {
        details << Tr::tr("Player folder writable: %1").arg(player.ReadOnly ? Tr::tr("no") : Tr::tr("yes"));
        if (player.FreeBytes >= 0)
            details << Tr::tr("Free on the player: %1 bytes")
                           .arg(QLocale().toString(static_cast<qlonglong>(player.FreeBytes)));
    }
    message.Details = details.join(QLatin1Char('\n'));
    return message;
}

}  // namespace velmora
