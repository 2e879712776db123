// Files and folders put on the player once the plan is made (core/CopyPlan.cpp):
// the copy, the catalogue and the play lists, and the texts of its progress and
// its result.
#include "core/CopyToPlayer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "convert/ConvertPool.h"
#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/M3uFile.h"
#include "core/PlayerNames.h"
#include "core/SongFile.h"
#include "db/SqlOutput.h"
#include "db/SqlWork.h"
#include "db/TableHelpers.h"
#include "platform/DurableFiles.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"
#include "text/Transliterate.h"

// Windows has no disk quotas in errno terms: a full quota is a full disk there.
#ifndef EDQUOT
#define EDQUOT ENOSPC
#endif

namespace velmora {

namespace {

// A size in one decimal unit: "2.1 GB", "340 MB".
std::string SizeIn(uint64_t bytes, double unit, const char* name) {
    const double value = static_cast<double>(bytes) / unit;
    char text[64];
    if (value < 10)
        std::snprintf(text, sizeof text, "%.1f %s", value, name);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, name);
    return text;
}

}  // namespace

std::string SizeText(uint64_t bytes) {
    if (bytes >= 1000000000ULL) return SizeIn(bytes, 1e9, "GB");
    if (bytes >= 1000000ULL) return SizeIn(bytes, 1e6, "MB");
    return SizeIn(bytes, 1e3, "KB");
}

std::string SpaceNeededText(uint64_t needed, uint64_t free) {
    std::string neededText = SizeText(needed), freeText = SizeText(free);
    // Rounded alike, the two would read as if the copy fitted.
    if (neededText == freeText) {
        neededText = std::to_string(needed) + " bytes";
        freeText = std::to_string(free) + " bytes";
    }
    return "needs " + neededText + ", " + freeText + " free";
}

std::string CopyProgressText(size_t songsDone, size_t songs, uint64_t bytesDone, uint64_t bytes) {
    const double total = static_cast<double>(bytes) / 1e6;
    const double done = static_cast<double>(bytesDone) / 1e6;
    char text[128];
    if (total < 10)
        std::snprintf(text, sizeof text, "%zu of %zu songs, %.1f of %.1f MB", songsDone, songs, done, total);
    else
        std::snprintf(text, sizeof text, "%zu of %zu songs, %.0f of %.0f MB", songsDone, songs, done, total);
    return text;
}

std::vector<std::string> PassedOverSummary(const std::vector<TFileProblem>& passedOver) {
    // Kinds in the order they were first met.
    std::vector<std::pair<std::string, std::string>> kinds;
    std::map<std::pair<std::string, std::string>, size_t> counts;
    for (const TFileProblem& file : passedOver) {
        std::string kind = ExtensionUpper(file.Path);
        if (!kind.empty()) kind.erase(0, 1);
        const auto key = std::make_pair(kind, file.Reason);
        if (counts[key]++ == 0) kinds.push_back(key);
    }
    // The largest groups first.
    std::stable_sort(kinds.begin(), kinds.end(), [&](const auto& a, const auto& b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return a.first < b.first;
    });
    std::vector<std::string> lines;
    for (const auto& key : kinds) {
        const size_t n = counts[key];
        const std::string noun = key.first.empty()
                                     ? (n == 1 ? "file without an extension" : "files without an extension")
                                     : key.first + (n == 1 ? " file" : " files");
        lines.push_back(std::to_string(n) + " " + noun + ": " + key.second);
    }
    return lines;
}

std::string CopyResultText(const TWorkOutcome& outcome, size_t named) {
    auto counted = [](int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = "Copied " + counted(outcome.SongsCopied, "song", "songs");
    if (outcome.SongsConverted > 0)
        text += " (" + std::to_string(outcome.SongsConverted) + " converted to MP3)";
    if (outcome.SongsAlreadyThere > 0)
        text += ", " + std::to_string(outcome.SongsAlreadyThere) + " already on the player";
    if (!outcome.RenamedSongs.empty()) {
        text += ", " + std::to_string(outcome.RenamedSongs.size()) + " renamed: ";
        for (size_t i = 0; i < outcome.RenamedSongs.size() && i < named; ++i)
            text += (i ? ", " : "") + FileNamePart(outcome.RenamedSongs[i].Source) + " -> " +
                    outcome.RenamedSongs[i].PlayerName;
        if (outcome.RenamedSongs.size() > named)
            text += ", and " + std::to_string(outcome.RenamedSongs.size() - named) + " more";
    }
    const std::vector<std::string> passed = PassedOverSummary(outcome.PassedOver);
    if (!passed.empty()) {
        text += "; passed over: ";
        for (size_t i = 0; i < passed.size(); ++i) text += (i ? ", " : "") + passed[i];
    }
    return text;
}

// --- The copy ---

// A copy under way: its plan, what it did so far, and the one progress bar that
// covers it. The songs copied as they are come first, then the conversions; the
// bar counts bytes where there are any (a conversion counts its MP3's estimated
// size once it is done), else songs.
struct TCatalogue::TDropCopy {
    TDropCopy(TCatalogueHost& host, std::string dir, TCopyPlan copyPlan, TWorkOutcome& workOutcome)
        : Services(host),
          AudioDir(std::move(dir)),
          Plan(std::move(copyPlan)),
          Outcome(workOutcome),
          SongCount(Plan.Songs.size()),
          CopyCount(SongCount - Plan.SongsToConvert),
          BarBytes(Plan.BytesToCopy + Plan.BytesToConvert),
          BarUnits(static_cast<size_t>((BarBytes + 0xFFFF) >> 16)),
          OnPlayerNow(SongCount, false) {}

    void ShowBar(uint64_t fileBytes, const std::string& text) {
        const uint64_t done = BytesDone + fileBytes;
        if (BarBytes > 0)
            Services.ShowProgressText(done >= BarBytes ? BarUnits : static_cast<size_t>(done >> 16), BarUnits,
                                      text);
        else
            Services.ShowProgressText(SongsDone, SongCount, text);
    }
    void ShowCopyProgress(uint64_t fileBytes) {
        ShowBar(fileBytes, CopyProgressText(SongsDone, CopyCount, BytesDone + fileBytes, Plan.BytesToCopy));
    }
    // Why the copy stopped on a full player, and what it keeps.
    std::string KeptText(const char* notDone, const std::string& source) const {
        const int64_t kept = Outcome.SongsCopied;
        return std::string(kPlayerFullText) + ": " + source + notDone +
               (kept == 1 ? std::string("the 1 song copied before it is kept")
                          : "the " + std::to_string(kept) + " songs copied before it are kept");
    }
    // A song copied or converted under another name than its own.
    void NoteRenamed(const TPlannedSong& song) {
        if (song.PlayerName != NaturalPlayerName(song))
            Outcome.RenamedSongs.push_back({song.Source, song.PlayerName});
    }

    TCatalogueHost& Services;
    const std::string AudioDir;
    TCopyPlan Plan;
    TWorkOutcome& Outcome;
    const size_t SongCount;
    const size_t CopyCount;
    const uint64_t BarBytes;
    const size_t BarUnits;
    uint64_t BytesDone = 0;
    size_t SongsDone = 0;
    // Song k of the plan is on the player and catalogued.
    std::vector<bool> OnPlayerNow;
    bool Cancelled = false;
};

bool TCatalogue::CopyStopped(const TDropCopy& copy) const {
    // A failed SQL run fails the whole work (a full disk, a read-only player).
    return copy.Cancelled || !copy.Outcome.Done() || !Runner.WorkFailure().empty();
}

void TCatalogue::CatalogueCopiedSong(TDropCopy& copy, size_t song, bool readAgain) {
    const size_t skippedBefore = copy.Outcome.Skipped.size();
    TCatalogueFileOptions options;
    options.Outcome = &copy.Outcome;
    options.ReadAgain = readAgain;
    CatalogueSongFile(JoinPath(copy.AudioDir, copy.Plan.Songs[song].PlayerName), options);
    if (copy.Outcome.Skipped.size() == skippedBefore) copy.OnPlayerNow[song] = true;
}

bool TCatalogue::CopyDroppedFiles(const std::vector<std::string>& paths, const TConvertSettings& convert,
                                  TWorkOutcome& outcome, std::vector<std::string>* onPlayer) {
    TSqlBatch batch(Runner);
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) {
        outcome.Fail(kNoAudioDirectoryText);
        return false;
    }
    // Songs copied onto a player whose MyDb cannot be read would never be
    // catalogued.
    std::string probe;
    if (!RunSql(CountCatalogueSql(), probe)) {
        outcome.Fail("the player's database MyDb cannot be read: " + TrimWhite(Runner.LastError()));
        return false;
    }
    TCopyPlan plan;
    {
        TStatusGuard status(Services, kPlanningCopyStatus);
        plan = PlanCopy(paths, audioDir, convert, outcome.Skipped);
    }
    outcome.PassedOver = plan.PassedOver;
    // Refused before anything is written: half an album on a full player helps
    // nobody.
    uint64_t freeBytes = 0, totalBytes = 0;
    if (plan.SpaceNeeded > 0 && platform::GetDiskSpace(audioDir, freeBytes, totalBytes) &&
        plan.SpaceNeeded > freeBytes) {
        outcome.Fail(std::string(kNotEnoughSpaceText) + ": " + SpaceNeededText(plan.SpaceNeeded, freeBytes));
        return false;
    }

    TDropCopy copy(Services, audioDir, std::move(plan), outcome);
    CopySongsAsTheyAre(copy);
    if (!CopyStopped(copy) && copy.Plan.SongsToConvert > 0) ConvertSongs(copy, convert);
    CatalogueConversionsThere(copy);
    copy.ShowBar(0, CopyProgressText(copy.SongsDone, copy.SongCount, copy.BytesDone, copy.BarBytes));
    // In album order, whichever conversion ended first.
    if (onPlayer)
        for (size_t i = 0; i < copy.SongCount; ++i)
            if (copy.OnPlayerNow[i]) onPlayer->push_back(copy.Plan.Songs[i].PlayerName);
    // The new names survive a pulled cable once this returns.
    platform::SyncDirectory(audioDir);
    // A copy cut short keeps its songs and their rows; the play lists wait for
    // a copy that gets done.
    if (copy.Cancelled || !outcome.Done()) return copy.Cancelled;
    MakeCopiedPlaylists(copy);
    return false;
}

void TCatalogue::CopySongsAsTheyAre(TDropCopy& copy) {
    for (size_t i = 0; i < copy.SongCount; ++i) {
        TPlannedSong& song = copy.Plan.Songs[i];
        if (Services.CancelRequested()) {
            copy.Cancelled = true;
            return;
        }
        if (CopyStopped(copy)) return;
        // Converted afterwards, side by side.
        if (song.Convert) continue;
        copy.ShowCopyProgress(0);
        if (song.AlreadyThere) {
            ++copy.Outcome.SongsAlreadyThere;
        } else {
            const std::optional<bool> copied = CopyOneSong(copy, song);
            if (!copied) return;  // cancelled, or the player is full
            copy.BytesDone += song.Size;
            if (!*copied) {
                ++copy.SongsDone;
                continue;
            }
        }
        ++copy.SongsDone;
        // A copied song may have a row left from a file of its name deleted
        // outside the program: that row is brought up to date.
        CatalogueCopiedSong(copy, i, !song.AlreadyThere);
    }
}

std::optional<bool> TCatalogue::CopyOneSong(TDropCopy& copy, TPlannedSong& song) {
    TStatusGuard status(Services, std::string(kCopyingFileStatus) + song.Source);
    platform::CopyResult result;
    const std::string plannedName = song.PlayerName;
    for (int n = 2;; ++n) {
        result = platform::CopyFileNoReplace(song.Source, JoinPath(copy.AudioDir, song.PlayerName),
                                             [&](uint64_t fileBytes) {
                                                 copy.ShowCopyProgress(fileBytes);
                                                 Services.ProcessPendingEvents();
                                                 return !Services.CancelRequested();
                                             });
        // A file of that name appeared since the plan was made.
        if (result != platform::CopyResult::TargetExists || n > kMaxNameNumber) break;
        song.PlayerName = NumberedName(plannedName, n);
    }
    if (result == platform::CopyResult::Cancelled) {
        copy.Cancelled = true;
        return std::nullopt;
    }
    if (result != platform::CopyResult::Copied) {
        const int error = result == platform::CopyResult::TargetExists ? EEXIST : errno;
        if (error == ENOSPC || error == EDQUOT) {
            copy.Outcome.Fail(copy.KeptText(" was not copied; ", song.Source));
            return std::nullopt;
        }
        copy.Outcome.Skip(song.Source, "cannot copy to the player: " + platform::ErrorText(error));
        return false;
    }
    ++copy.Outcome.SongsCopied;
    copy.NoteRenamed(song);
    return true;
}

void TCatalogue::ConvertSongs(TDropCopy& copy, const TConvertSettings& convert) {
    // Each conversion on a worker of its own; every result comes back to
    // this thread, which alone writes the catalogue and MyDb.
    std::vector<TConvertJob> jobs;
    std::vector<size_t> jobSong;
    for (size_t i = 0; i < copy.SongCount; ++i) {
        const TPlannedSong& song = copy.Plan.Songs[i];
        if (!song.Convert || song.AlreadyThere) continue;
        jobs.push_back({song.Source, JoinPath(copy.AudioDir, song.PlayerName)});
        jobSong.push_back(i);
    }
    TStatusGuard status(Services, kConvertingStatus);
    size_t started = 0;
    std::string current;
    auto showConversions = [&] { copy.ShowBar(0, ConvertProgressText(started, jobs.size(), current)); };
    TConvertEvents events;
    events.Started = [&](size_t j) {
        ++started;
        current = FileNamePart(jobs[j].Source);
        showConversions();
    };
    events.Finished = [&](size_t j, const TConvertResult& result) {
        TPlannedSong& song = copy.Plan.Songs[jobSong[j]];
        if (result.Status == TConvertResult::TStatus::Cancelled) return;
        copy.BytesDone += song.Size;
        ++copy.SongsDone;
        if (result.Converted()) {
            ++copy.Outcome.SongsCopied;
            ++copy.Outcome.SongsConverted;
            copy.NoteRenamed(song);
            // An MP3 converted after a failed run stays on the player; its row waits
            // for a refresh.
            if (Runner.WorkFailure().empty()) CatalogueCopiedSong(copy, jobSong[j], true);
        } else if (result.SystemError == ENOSPC || result.SystemError == EDQUOT) {
            copy.Outcome.Fail(copy.KeptText(" was not converted; ", song.Source));
        } else {
            copy.Outcome.Skip(song.Source, kCannotConvertText + result.Reason);
        }
        showConversions();
    };
    events.KeepGoing = [&] {
        Services.ProcessPendingEvents();
        if (Services.CancelRequested()) copy.Cancelled = true;
        return !CopyStopped(copy);
    };
    TConvertOptions options;
    options.BitRate = convert.BitRate;
    showConversions();
    RunConversions(jobs, options, convert.Workers, events);
}

void TCatalogue::CatalogueConversionsThere(TDropCopy& copy) {
    // Conversions found on the player, and sources dropped twice, whose MP3 is
    // there only now.
    for (size_t i = 0; i < copy.SongCount && !CopyStopped(copy); ++i) {
        const TPlannedSong& song = copy.Plan.Songs[i];
        if (!song.Convert || !song.AlreadyThere) continue;
        // Its twin's conversion failed, and is named already.
        if (!platform::FileExists(JoinPath(copy.AudioDir, song.PlayerName))) continue;
        ++copy.Outcome.SongsAlreadyThere;
        ++copy.SongsDone;
        CatalogueCopiedSong(copy, i, false);
    }
}

void TCatalogue::MakeCopiedPlaylists(TDropCopy& copy) {
    auto sqlFailed = [this] { return !Runner.WorkFailure().empty(); };
    for (const std::string& path : copy.Plan.PlaylistFiles) {
        {
            TStatusGuard status(Services, std::string(kImportingPlaylistStatus) + path);
            ImportPlaylistFile(path, copy.Outcome);
        }
        RefreshPlaylists();
    }
    for (const TPlannedPlaylistFile& list : copy.Plan.PlaylistsFromComputer) {
        if (sqlFailed()) break;
        std::vector<std::string> songs;
        for (const TPlannedPlaylistFile::TEntry& entry : list.Entries)
            songs.push_back(entry.Song != SIZE_MAX && copy.OnPlayerNow[entry.Song]
                                ? copy.Plan.Songs[entry.Song].PlayerName
                                : std::string());
        SavePlaylistFromComputer(list, songs, copy.Outcome);
    }
    for (const TPlannedFolder& folder : copy.Plan.Folders) {
        if (sqlFailed()) break;
        TPlaylistNode* node = Playlists.AddTopLevel(folder.PlaylistName, 0);
        for (size_t s : folder.Songs)
            if (copy.OnPlayerNow[s]) Playlists.AddChild(node, copy.Plan.Songs[s].PlayerName);
        SavePlaylistNode(node, copy.Outcome);
    }
}

}  // namespace velmora
