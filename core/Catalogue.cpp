// The catalogue object and how it runs a piece of work on MyDb (one at a
// time, one transaction, the counts afterwards); the listing of the song
// folder; the disk-usage text. The work itself is in CatalogueRebuild.cpp,
// CatalogueRefresh.cpp (with the folder monitor), SongReading.cpp (one song
// file), CatalogueImport.cpp, CataloguePlaylists.cpp and the other Catalogue*
// units.
#include "core/Catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <utility>

#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/CatalogueWork.h"
#include "corvutil/CorvUtil.h"
#include "corvutil/ScopeGuards.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/SqlWork.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

double RoundHalfEven(double x) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x);
    std::fesetround(mode);
    return r;
}

std::string WorkFailureCause(const TSqlWork& work) {
    return work.Busy() ? std::string(kDatabaseInUseText) : work.FailureText();
}

void RequireCounts(TWorkOutcome& outcome, const std::string& what, const std::string& engineError) {
    if (!outcome.Done() || (outcome.Songs >= 0 && outcome.Playlists >= 0 && outcome.Entries >= 0)) return;
    std::string cause = what;
    const std::string error = TrimWhite(engineError);
    if (!error.empty()) cause += " (" + error + ")";
    outcome.Fail(cause);
}

void NoteWorkNotStarted(const TSqlWork& work, TWorkOutcome& outcome) {
    if (work.Busy())
        outcome.Refuse(kDatabaseInUseText);
    else
        outcome.Fail(work.FailureText());
}

int64_t FileSizeByName(const std::string& path) {
    platform::FileInfo info;
    if (path.empty() || !platform::GetFileInfo(path, info)) return -1;
    return info.IsDirectory ? 0 : info.Size;
}

std::optional<std::string> DiskUsageText(int64_t freeBytes, int64_t totalBytes) {
    if (totalBytes == 0) return std::nullopt;
    const double size = static_cast<double>(totalBytes);
    const double free = static_cast<double>(freeBytes);
    const double percent = RoundHalfEven((size - free) / size * 100.0);
    const double megs = RoundHalfEven(free / 1000000.0);
    if (!std::isfinite(percent) || !std::isfinite(megs)) return std::nullopt;
    // -0 (both queries failed) prints as 0.
    return "Player " + std::to_string(static_cast<long long>(percent) + 0) + "% Full. " +
           std::to_string(static_cast<long long>(megs) + 0) + " Megs Remaining";
}

std::string ListingFailureText(const std::string& folder, int errorNumber) {
    return "the folder " + folder + " could not be listed whole (" + platform::ErrorText(errorNumber) +
           "); nothing was removed";
}

TCatalogue::TCatalogue(TCatalogueHost& services) : Services(services), Runner(services) {}

TCatalogue::TCatalogue(TCatalogueHost& services, TSqlEngineKind engine)
    : Services(services), Runner(services, engine) {}

TCatalogue::TCatalogue(TCatalogueHost& services, std::unique_ptr<TSqlEngine> engine)
    : Services(services), Runner(services, std::move(engine)) {}

// --- Work on the player ---

TWorkOutcome TCatalogue::RunWork(TWorkKind kind, const TWorkBody& body, bool allOrNothing) {
    lastWorkCommitted_ = false;
    TWorkOutcome outcome(kind);
    if (workUnderWay_) {
        outcome.Refuse(kWorkUnderWayText);
        return outcome;
    }
    TScopedFlag underWay(workUnderWay_);
    TWorkGuard work(Services);
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) {
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }
    // Only a rebuild makes MyDb: work on a folder without one would leave an
    // empty file behind, in a folder that may be no player at all.
    if (!platform::FileExists(DatabasePathFor(audioDir))) {
        outcome.Fail(kNoDatabaseText);
        return outcome;
    }
    {
        TSqlWork sqlWork(Runner);
        if (!sqlWork.Begin()) {
            NoteWorkNotStarted(sqlWork, outcome);
            return outcome;
        }
        // Read for this work and kept only when its rows are: after a failed or
        // cancelled work the next refresh reads the files again.
        TPlayerFileStamps stamps(audioDir);
        TScopedPointer<TPlayerFileStamps> usingStamps(stamps_, &stamps);
        fileUndo_.clear();
        body(outcome);
        if (allOrNothing && !Runner.WorkFailure().empty()) {
            outcome.Fail(TrimWhite(Runner.WorkFailure()));
            sqlWork.Abandon();
        } else if (outcome.State == TWorkOutcome::TState::Cancelled) {
            sqlWork.Abandon();
        } else if (sqlWork.Finish()) {
            lastWorkCommitted_ = true;
            stamps.Save();
        } else {
            outcome.Fail(WorkFailureCause(sqlWork));
        }
        // Play list files changed for rows MyDb did not keep go back as they were.
        if (!lastWorkCommitted_)
            for (auto undo = fileUndo_.rbegin(); undo != fileUndo_.rend(); ++undo) (*undo)();
        fileUndo_.clear();
    }
    // MyDb is as it was before the work: the list shows what it holds, not rows
    // the work listed for songs it then could not catalogue.
    if (outcome.State == TWorkOutcome::TState::Failed || outcome.State == TWorkOutcome::TState::Cancelled)
        LoadSongListFromDatabase();
    CountCatalogue(outcome);
    RequireCounts(outcome, kUncountedText, Runner.LastError());
    return outcome;
}

void TCatalogue::CountCatalogue(TWorkOutcome& outcome) {
    // MyDb, or a rebuild's new file. Counting must not make a MyDb where there is none.
    const std::string databasePath = Runner.CurrentDatabasePath();
    if (databasePath.empty() || !platform::FileExists(databasePath)) return;
    std::string output;
    if (!RunSql(CountCatalogueSql(), output)) return;
    const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 3);
    if (!row) return;
    outcome.Songs = row->Count(0).value_or(-1);
    outcome.Playlists = row->Count(1).value_or(-1);
    outcome.Entries = row->Count(2).value_or(-1);
}

bool TCatalogue::WorkMustStop(TWorkOutcome& outcome) {
    if (outcome.State != TWorkOutcome::TState::Done) return true;
    if (Services.CancelRequested()) {
        outcome.Cancel();
        return true;
    }
    // A failed run fails the whole work; going on would only fail again (a full
    // disk, a read-only player).
    return !Runner.WorkFailure().empty();
}

void TCatalogue::ShowDiskUsage() {
    try {
        const std::string audioDir = Services.FindAudioDirectory();
        // A player unplugged has no usage to show ("Player 0% Full" would be false).
        if (audioDir.empty() || !platform::DirectoryExists(audioDir)) return;
        uint64_t freeBytes = 0, totalBytes = 0;
        int64_t freeValue = -1, totalValue = -1;
        if (platform::GetDiskSpace(audioDir, freeBytes, totalBytes)) {
            freeValue = static_cast<int64_t>(freeBytes);
            totalValue = static_cast<int64_t>(totalBytes);
        }
        if (std::optional<std::string> text = DiskUsageText(freeValue, totalValue))
            Services.ShowDiskUsage(*text);
    } catch (const std::exception&) {
        // The disk usage shown stays as it was.
    }
}

}  // namespace velmora
