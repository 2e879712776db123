#include "OutcomeMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// The texts' context in the translation catalogue.
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(OutcomeMessage)
};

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

bool SaysNoSpace(const std::string& cause) {
    return cause.find(std::strerror(ENOSPC)) != std::string::npos;
}

// Whether the program may write into the folder, as the user it runs as.
bool WritableByUs(const std::string& path) {
#ifdef _WIN32
    return QFileInfo(QString::fromStdString(path)).isWritable();
#else
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace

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
    if (storage.isValid()) facts.FreeBytes = storage.bytesAvailable();
    return facts;
}

TOutcomeMessage OutcomeMessage(const TWorkOutcome& outcome, const TPlayerFacts& player,
                               const QString& shortText) {
    using TState = TWorkOutcome::TState;
    TOutcomeMessage message;
    const bool failed = outcome.State == TState::Failed || outcome.State == TState::Refused;
    if (!failed && outcome.Skipped.empty()) return message;
    message.Shown = true;

    const std::string& cause = outcome.Cause;
    if (failed && cause == kDatabaseInUseText) {
        message.Headline = Tr::tr("The player's database is in use by another program");
    } else if (failed && cause == kWorkUnderWayText) {
        message.Headline = Tr::tr("Other work on the player is under way");
    } else if (failed && player.Known && player.ReadOnly) {
        message.Headline = Tr::tr("The player is read-only");
    } else if (failed && player.Known && player.FreeBytes >= 0 &&
               (SaysNoSpace(cause) || player.FreeBytes < kNearlyFullBytes)) {
        message.Headline =
            Tr::tr("The player is full: %1 free")
                .arg(QLocale().formattedDataSize(player.FreeBytes, 1, QLocale::DataSizeSIFormat));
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
        said[0] = said[0].toUpper();
        lines << said + (said.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
        if (outcome.State == TState::Failed && outcome.Kind == TWorkKind::Rebuild)
            lines << Tr::tr("The database stays as it was.");
    }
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
