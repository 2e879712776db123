// Files and folders put on the player: the plan (names, clashes, space) made
// before anything is written, then the copy, the catalogue and the play lists.
#include "core/CopyToPlayer.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/PlayerNames.h"
#include "core/SongFile.h"
#include "core/Text.h"
#include "db/SqlOutput.h"
#include "db/SqlWork.h"
#include "db/TableHelpers.h"
#include "platform/DurableFiles.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"
#include "text/Transliterate.h"

namespace velmora {

namespace {

// Folders deeper than this inside a dropped folder are not walked (a loop of
// links that the visited set misses, a pathological tree).
constexpr int kMaxFolderDepth = 64;

// Audio formats people keep that the player cannot play.
bool IsUnplayableAudio(const std::string& extension) {
    static const std::set<std::string> kFormats = {".FLAC", ".OGG", ".OGA", ".OPUS", ".M4A", ".M4B",
                                                   ".AAC",  ".WAV", ".AIF", ".AIFF", ".APE", ".WV",
                                                   ".ALAC", ".MPC", ".MP4", ".MP2",  ".AC3", ".DSF"};
    return kFormats.count(extension) > 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

class TCopyPlanner {
  public:
    TCopyPlanner(const std::string& audioDir, std::vector<TFileProblem>& problems)
        : audioDir_(audioDir), problems_(problems) {}

    TCopyPlan Make(const std::vector<std::string>& paths) {
        for (const std::string& given : paths) {
            const std::string path = WithoutTrailingSeparators(given);
            if (platform::DirectoryExists(path)) {
                WalkFolder(path, 0);
            } else if (platform::FileExists(path)) {
                AddFile(path, SIZE_MAX);
            } else {
                problems_.push_back({path, "no such file or folder"});
            }
        }
        NameSongs();
        NamePlaylists();
        for (const TPlannedSong& song : plan_.Songs) {
            if (song.AlreadyThere) continue;
            plan_.BytesToCopy += song.Size;
            plan_.SpaceNeeded += platform::SpaceForFile(audioDir_, song.Size);
        }
        return std::move(plan_);
    }

  private:
    struct TFolderSongs {
        std::string Path;
        std::vector<TPlannedSong> Songs;
    };

    // Adds a file; folder is the index of the folder it was found in.
    void AddFile(const std::string& path, size_t folder) {
        const TDroppedFileDecision decision = DecideDroppedFile(path);
        switch (decision.Action) {
            case TDroppedFileAction::PassOver:
                plan_.PassedOver.push_back({path, decision.Reason});
                return;
            case TDroppedFileAction::ImportPlaylist:
                plan_.PlaylistFiles.push_back(path);
                return;
            case TDroppedFileAction::CopyAsIs:
                break;
        }
        TPlannedSong song;
        song.Source = path;
        song.Folder = folder;
        TSongInfoRec rec;
        const TSongFileRead read = ReadSongFile(path, rec);
        song.Size = rec.iFileSize > 0 ? static_cast<uint64_t>(rec.iFileSize) : 0;
        song.Track = rec.iTrackNr > 0 ? rec.iTrackNr : 0;
        tagNames_.push_back(TagNameOf(rec, read));
        plan_.Songs.push_back(std::move(song));
    }

    void WalkFolder(const std::string& folder, int depth) {
        std::error_code ec;
        const std::string canonical = std::filesystem::canonical(folder, ec).string();
        // A link back up the tree would walk forever.
        if (!ec && !visited_.insert(canonical).second) return;
        if (depth > kMaxFolderDepth) {
            problems_.push_back({folder, "folders nested too deep; not walked"});
            return;
        }
        std::vector<platform::DirEntry> entries;
        if (!platform::ListDirectory(folder, "*", entries)) {
            problems_.push_back(
                {folder, "the folder could not be read whole: " + platform::ErrorText(errno)});
        }
        // Directory order is the file system's; names give the same copy every time.
        std::sort(entries.begin(), entries.end(),
                  [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.Name < b.Name; });
        const size_t first = plan_.Songs.size();
        const size_t folderIndex = plan_.Folders.size();
        plan_.Folders.push_back({folder, {}, {}});
        for (const platform::DirEntry& entry : entries)
            if (!entry.Hidden && entry.Kind == platform::EntryKind::File)
                AddFile(JoinPath(folder, entry.Name), folderIndex);
        // Album order: track number from the tags, then file name; songs without
        // a track number after those with one.
        std::vector<size_t> order(plan_.Songs.size() - first);
        for (size_t i = 0; i < order.size(); ++i) order[i] = first + i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const TPlannedSong& x = plan_.Songs[a];
            const TPlannedSong& y = plan_.Songs[b];
            if ((x.Track == 0) != (y.Track == 0)) return y.Track == 0;
            if (x.Track != y.Track) return x.Track < y.Track;
            return CompareTextLocale(FileNamePart(x.Source), FileNamePart(y.Source)) < 0;
        });
        // The songs are copied in album order too.
        std::vector<TPlannedSong> songs;
        std::vector<std::string> tagNames;
        for (size_t i : order) {
            songs.push_back(std::move(plan_.Songs[i]));
            tagNames.push_back(std::move(tagNames_[i]));
        }
        for (size_t i = 0; i < songs.size(); ++i) {
            plan_.Songs[first + i] = std::move(songs[i]);
            tagNames_[first + i] = std::move(tagNames[i]);
            plan_.Folders[folderIndex].Songs.push_back(first + i);
        }
        for (const platform::DirEntry& entry : entries)
            if (!entry.Hidden && entry.Kind == platform::EntryKind::Directory)
                WalkFolder(JoinPath(folder, entry.Name), depth + 1);
    }

    // Gives each song its name on the player, in copy order.
    void NameSongs() {
        // Who holds each name (letter case ignored, as FAT ignores it): a file
        // in the audio directory, or a song of this copy.
        struct THolder {
            std::string ExistingName;  // a file on the player
            size_t Song = SIZE_MAX;    // else a song of the plan
        };
        std::unordered_map<std::string, THolder> taken;
        std::vector<platform::DirEntry> entries;
        platform::ListDirectory(audioDir_, "*", entries);
        for (const platform::DirEntry& entry : entries) {
            THolder holder;
            holder.ExistingName = entry.Kind == platform::EntryKind::File ? entry.Name : std::string();
            taken.emplace(FoldCase(entry.Name), holder);
            // A name held by anything else than a file (a folder) is taken all the same.
            if (holder.ExistingName.empty()) taken[FoldCase(entry.Name)].Song = SIZE_MAX - 1;
        }
        for (size_t i = 0; i < plan_.Songs.size(); ++i) {
            TPlannedSong& song = plan_.Songs[i];
            const std::string base = PlayerSongName(FileNamePart(song.Source), tagNames_[i]);
            for (int n = 1;; ++n) {
                const std::string name = n == 1 ? base : NumberedName(base, n);
                const std::string key = FoldCase(name);
                auto it = taken.find(key);
                if (it == taken.end()) {
                    song.PlayerName = name;
                    taken[key].Song = i;
                    break;
                }
                const THolder& holder = it->second;
                if (!holder.ExistingName.empty() &&
                    platform::SameFileContents(JoinPath(audioDir_, holder.ExistingName), song.Source)) {
                    song.PlayerName = holder.ExistingName;
                    song.AlreadyThere = true;
                    break;
                }
                if (holder.Song < plan_.Songs.size() &&
                    platform::SameFileContents(plan_.Songs[holder.Song].Source, song.Source)) {
                    // The same song twice in one drop: copied once.
                    song.PlayerName = plan_.Songs[holder.Song].PlayerName;
                    song.AlreadyThere = true;
                    break;
                }
            }
        }
    }

    // Each folder with songs gets a play list named after it; two new lists of
    // one name get their parent folder's name first ("Album - CD1").
    void NamePlaylists() {
        std::vector<TPlannedFolder> kept;
        for (TPlannedFolder& folder : plan_.Folders)
            if (!folder.Songs.empty()) kept.push_back(std::move(folder));
        plan_.Folders = std::move(kept);
        // The folder index of each song moves with the folders kept.
        for (TPlannedSong& song : plan_.Songs) song.Folder = SIZE_MAX;
        for (size_t f = 0; f < plan_.Folders.size(); ++f)
            for (size_t s : plan_.Folders[f].Songs) plan_.Songs[s].Folder = f;

        auto listName = [](const std::string& folderName) {
            return StoredTextOf(LatinForWindows1252(TrimWhite(folderName)));
        };
        std::map<std::string, std::vector<size_t>> byName;
        for (size_t f = 0; f < plan_.Folders.size(); ++f) {
            TPlannedFolder& folder = plan_.Folders[f];
            folder.PlaylistName = listName(FileNamePart(folder.Path));
            byName[FoldCase(folder.PlaylistName)].push_back(f);
        }
        for (const auto& [key, folders] : byName) {
            if (folders.size() < 2) continue;
            for (size_t f : folders) {
                TPlannedFolder& folder = plan_.Folders[f];
                const std::string parent = FileNamePart(FolderPart(folder.Path));
                if (!parent.empty()) folder.PlaylistName = listName(parent) + " - " + folder.PlaylistName;
            }
        }
        // Parents of one name too: numbered.
        std::map<std::string, int> seen;
        for (TPlannedFolder& folder : plan_.Folders) {
            const int n = ++seen[FoldCase(folder.PlaylistName)];
            if (n > 1) folder.PlaylistName += " (" + std::to_string(n) + ")";
        }
    }

    std::string audioDir_;
    std::vector<TFileProblem>& problems_;
    TCopyPlan plan_;
    std::vector<std::string> tagNames_;  // beside plan_.Songs
    std::set<std::string> visited_;
};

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

TDroppedFileDecision DecideDroppedFile(const std::string& path) {
    const std::string extension = ExtensionUpper(path);
    if (extension == ".MP3" || extension == ".WMA") return {TDroppedFileAction::CopyAsIs, {}};
    if (extension == ".M3U") return {TDroppedFileAction::ImportPlaylist, {}};
    if (IsUnplayableAudio(extension)) return {TDroppedFileAction::PassOver, kNotPlayableText};
    return {TDroppedFileAction::PassOver, kNotASongText};
}

TCopyPlan PlanCopy(const std::vector<std::string>& paths, const std::string& audioDir,
                   std::vector<TFileProblem>& problems) {
    return TCopyPlanner(audioDir, problems).Make(paths);
}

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

bool TCatalogue::CopyDroppedFiles(const std::vector<std::string>& paths, TWorkOutcome& outcome,
                                  std::vector<std::string>* onPlayer) {
    TSqlBatch batch(Runner);
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) {
        outcome.Fail(kNoAudioDirectoryText);
        return false;
    }
    // Songs copied onto a player whose MyDb cannot be read would never be catalogued.
    std::string probe;
    if (!RunSql(CountCatalogueSql(), probe)) {
        outcome.Fail("the player's database MyDb cannot be read: " + TrimWhite(Runner.LastError()));
        return false;
    }
    TCopyPlan plan;
    {
        TStatusGuard status(Services, kPlanningCopyStatus);
        plan = PlanCopy(paths, audioDir, outcome.Skipped);
    }
    outcome.PassedOver = plan.PassedOver;
    // Refused before anything is written: half an album on a full player helps nobody.
    uint64_t freeBytes = 0, totalBytes = 0;
    if (plan.SpaceNeeded > 0 && platform::GetDiskSpace(audioDir, freeBytes, totalBytes) &&
        plan.SpaceNeeded > freeBytes) {
        outcome.Fail(std::string(kNotEnoughSpaceText) + ": " + SpaceNeededText(plan.SpaceNeeded, freeBytes));
        return false;
    }
    // A failed SQL run fails the whole work (a full disk, a read-only player).
    auto sqlFailed = [this] { return !Runner.WorkFailure().empty(); };
    bool cancelled = false;

    const size_t songCount = plan.Songs.size();
    uint64_t bytesDone = 0;
    size_t songsDone = 0;
    auto showProgress = [&](uint64_t fileBytes) {
        const uint64_t done = bytesDone + fileBytes;
        // The bar counts bytes where there are any to copy, else songs.
        const size_t totalUnits = static_cast<size_t>((plan.BytesToCopy + 0xFFFF) >> 16);
        if (plan.BytesToCopy > 0)
            Services.ShowProgressText(done >= plan.BytesToCopy ? totalUnits : static_cast<size_t>(done >> 16),
                                      totalUnits,
                                      CopyProgressText(songsDone, songCount, done, plan.BytesToCopy));
        else
            Services.ShowProgressText(songsDone, songCount,
                                      CopyProgressText(songsDone, songCount, done, plan.BytesToCopy));
    };
    std::vector<bool> onPlayerNow(songCount, false);
    for (size_t i = 0; i < songCount; ++i) {
        TPlannedSong& song = plan.Songs[i];
        if (Services.CancelRequested()) {
            cancelled = true;
            break;
        }
        if (!outcome.Done() || sqlFailed()) break;
        showProgress(0);
        if (!song.AlreadyThere) {
            TStatusGuard status(Services, std::string(kCopyingFileStatus) + song.Source);
            platform::CopyResult result;
            const std::string plannedName = song.PlayerName;
            for (int n = 2;; ++n) {
                result = platform::CopyFileNoReplace(song.Source, JoinPath(audioDir, song.PlayerName),
                                                     [&](uint64_t fileBytes) {
                                                         showProgress(fileBytes);
                                                         Services.ProcessPendingEvents();
                                                         return !Services.CancelRequested();
                                                     });
                // A file of that name appeared since the plan was made.
                if (result != platform::CopyResult::TargetExists || n > kMaxNameNumber) break;
                song.PlayerName = NumberedName(plannedName, n);
            }
            if (result == platform::CopyResult::Cancelled) {
                cancelled = true;
                break;
            }
            if (result != platform::CopyResult::Copied) {
                const int error = result == platform::CopyResult::TargetExists ? EEXIST : errno;
                if (error == ENOSPC || error == EDQUOT) {
                    const int64_t kept = outcome.SongsCopied;
                    outcome.Fail(std::string(kPlayerFullText) + ": " + song.Source + " was not copied; " +
                                 (kept == 1
                                      ? std::string("the 1 song copied before it is kept")
                                      : "the " + std::to_string(kept) + " songs copied before it are kept"));
                    break;
                }
                outcome.Skip(song.Source, "cannot copy to the player: " + platform::ErrorText(error));
                bytesDone += song.Size;
                ++songsDone;
                continue;
            }
            ++outcome.SongsCopied;
            bytesDone += song.Size;
            if (song.PlayerName != FileNamePart(song.Source))
                outcome.RenamedSongs.push_back({song.Source, song.PlayerName});
        } else {
            ++outcome.SongsAlreadyThere;
        }
        ++songsDone;
        // A copied song may have a row left from a file of its name deleted
        // outside the program: that row is brought up to date.
        const size_t skippedBefore = outcome.Skipped.size();
        AddSongFileAt(JoinPath(audioDir, song.PlayerName), nullptr, &outcome, !song.AlreadyThere);
        if (outcome.Skipped.size() == skippedBefore) {
            onPlayerNow[i] = true;
            if (onPlayer) onPlayer->push_back(song.PlayerName);
        }
    }
    showProgress(0);
    // The new names survive a pulled cable once this returns.
    platform::SyncDirectory(audioDir);
    // A copy cut short keeps its songs and their rows; the play lists wait for
    // a copy that gets done.
    if (cancelled || !outcome.Done()) return cancelled;

    for (const std::string& path : plan.PlaylistFiles) {
        {
            TStatusGuard status(Services, std::string(kImportingPlaylistStatus) + path);
            ImportPlaylistFile(path, outcome);
        }
        RefreshPlaylists();
    }
    for (const TPlannedFolder& folder : plan.Folders) {
        if (sqlFailed()) break;
        TPlaylistNode* node = Playlists.AddTopLevel(folder.PlaylistName, 0);
        for (size_t s : folder.Songs)
            if (onPlayerNow[s]) Playlists.AddChild(node, plan.Songs[s].PlayerName);
        SavePlaylistNode(node, outcome);
    }
    return false;
}

}  // namespace velmora
