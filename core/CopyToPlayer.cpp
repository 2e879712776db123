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

// Folders deeper than this inside a dropped folder are not walked (a loop of
// links that the visited set misses, a pathological tree).
constexpr int kMaxFolderDepth = 64;

// Audio formats people keep that the player cannot play, all of which FFmpeg's
// decoders read. Files of other extensions are never handed to the decoder: a
// picture, a text or a video in an album folder is no song.
bool IsUnplayableAudio(const std::string& extension) {
    static const std::set<std::string> kFormats = {
        ".FLAC", ".OGG",  ".OGA", ".OPUS", ".M4A",  ".M4B", ".AAC", ".WAV", ".AIF",  ".AIFF", ".AIFC", ".APE",
        ".WV",   ".ALAC", ".MPC", ".MP4",  ".MP2",  ".AC3", ".DSF", ".DFF", ".MKA",  ".TTA",  ".SPX",  ".CAF",
        ".W64",  ".AU",   ".SND", ".AMR",  ".WEBA", ".OFR", ".TAK", ".MP1", ".EAC3", ".DTS",  ".3GA"};
    return kFormats.count(extension) > 0;
}

// The name a song gets when it goes over unchanged by anything but conversion:
// its file name, with ".mp3" for a song converted on its way.
std::string NaturalPlayerName(const TPlannedSong& song) {
    const std::string name = FileNamePart(song.Source);
    return song.Convert ? std::string(NameStem(name)) + ".mp3" : name;
}

// "Artist - Title" from a source's tags, as TagNameOf gives it for a song file.
std::string TagNameOfSource(const TSongTags& tags) {
    std::string name = tags.Artist;
    if (!tags.Title.empty()) name += (name.empty() ? "" : " - ") + tags.Title;
    return name;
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
    TCopyPlanner(const std::string& audioDir, const TConvertSettings& settings,
                 std::vector<TFileProblem>& problems)
        : audioDir_(audioDir), settings_(settings), problems_(problems) {}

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
        PlanPlaylistFiles();
        NameSongs();
        NamePlaylists();
        for (const TPlannedSong& song : plan_.Songs) {
            if (song.AlreadyThere) continue;
            if (song.Convert) {
                plan_.BytesToConvert += song.Size;
                ++plan_.SongsToConvert;
            } else {
                plan_.BytesToCopy += song.Size;
            }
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
        const TDroppedFileDecision decision = DecideDroppedFile(path, settings_);
        switch (decision.Action) {
            case TDroppedFileAction::PassOver:
                plan_.PassedOver.push_back({path, decision.Reason});
                return;
            case TDroppedFileAction::ImportPlaylist:
                plan_.PlaylistFiles.push_back(path);
                return;
            case TDroppedFileAction::Convert:
                AddSongToConvert(path, folder);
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

    // A song the player cannot play: its tags and play time from the decoder
    // give its album order, its name when the file name leaves none, the space
    // its MP3 will take, and whether the player holds its conversion already.
    void AddSongToConvert(const std::string& path, size_t folder) {
        TPlannedSong song;
        song.Source = path;
        song.Folder = folder;
        song.Convert = true;
        song.Decoded = ReadSourceSong(path);
        if (!song.Decoded.Valid) {
            problems_.push_back({path, kCannotConvertText + song.Decoded.Problem});
            return;
        }
        platform::FileInfo info;
        const uint64_t sourceBytes =
            platform::GetFileInfo(path, info) && info.Size > 0 ? static_cast<uint64_t>(info.Size) : 0;
        song.Size = EstimatedMp3Bytes(song.Decoded, settings_.BitRate, sourceBytes);
        song.Track = song.Decoded.Tags.Track > 0 ? song.Decoded.Tags.Track : 0;
        tagNames_.push_back(TagNameOfSource(song.Decoded.Tags));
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
        // Directory order is the file system's; names give the same copy every
        // time.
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

    // An M3U file that lists song files on this computer brings them along;
    // one that lists none is imported where it lies, its entries found on the
    // player by name.
    void PlanPlaylistFiles() {
        std::map<std::string, size_t> planned;  // a song file's own path -> its song
        std::set<std::string> tried;
        auto keyOf = [](const std::string& path) {
            std::error_code ec;
            const std::string canonical = std::filesystem::canonical(path, ec).string();
            return ec ? path : canonical;
        };
        for (size_t i = 0; i < plan_.Songs.size(); ++i) planned.emplace(keyOf(plan_.Songs[i].Source), i);
        const std::string player = keyOf(audioDir_);
        std::vector<std::string> files, onPlayerOnly;
        files.swap(plan_.PlaylistFiles);
        for (const std::string& path : files) {
            std::string bytes;
            // An unreadable file is named by the import.
            if (platform::ReadRegularFile(path, platform::MaxTextFileBytes, bytes) !=
                platform::ReadFileResult::Ok) {
                onPlayerOnly.push_back(path);
                continue;
            }
            TPlannedPlaylistFile list{path, {}};
            bool fromComputer = false;
            for (const std::string& entry : M3uFileEntries(bytes)) {
                TPlannedPlaylistFile::TEntry planEntry{entry, SIZE_MAX};
                const std::string file = M3uEntryFile(entry, FolderPart(path));
                const std::string key = file.empty() ? std::string() : keyOf(file);
                // A song in the audio directory is on the player already. (An
                // entry naming another play list file is no song: AddFile
                // queues it in plan_.PlaylistFiles, which is replaced below.)
                if (!key.empty() && key.compare(0, player.size() + 1, player + "/") != 0) {
                    auto it = planned.find(key);
                    // A file passed over is named once, however often the list names it.
                    if (it == planned.end() && tried.insert(key).second) {
                        const size_t before = plan_.Songs.size();
                        AddFile(file, SIZE_MAX);
                        if (plan_.Songs.size() > before) it = planned.emplace(key, before).first;
                    }
                    if (it != planned.end()) {
                        planEntry.Song = it->second;
                        fromComputer = true;
                    }
                }
                list.Entries.push_back(std::move(planEntry));
            }
            if (fromComputer)
                plan_.PlaylistsFromComputer.push_back(std::move(list));
            else
                onPlayerOnly.push_back(path);
        }
        plan_.PlaylistFiles = std::move(onPlayerOnly);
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
            // A name held by anything else than a file (a folder) is taken all the
            // same.
            if (holder.ExistingName.empty()) taken[FoldCase(entry.Name)].Song = SIZE_MAX - 1;
        }
        for (size_t i = 0; i < plan_.Songs.size(); ++i) {
            TPlannedSong& song = plan_.Songs[i];
            const std::string base = PlayerSongName(NaturalPlayerName(song), tagNames_[i]);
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
                    (song.Convert ? IsConversionOf(song.Decoded, JoinPath(audioDir_, holder.ExistingName))
                                  : platform::SameFileContents(JoinPath(audioDir_, holder.ExistingName),
                                                               song.Source))) {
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
    TConvertSettings settings_;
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

TDroppedFileDecision DecideDroppedFile(const std::string& path, const TConvertSettings& settings) {
    const std::string extension = ExtensionUpper(path);
    if (extension == ".MP3" || extension == ".WMA") return {TDroppedFileAction::CopyAsIs, {}};
    if (extension == ".M3U" || extension == ".M3U8") return {TDroppedFileAction::ImportPlaylist, {}};
    if (IsUnplayableAudio(extension))
        return settings.ConvertOnCopy ? TDroppedFileDecision{TDroppedFileAction::Convert, {}}
                                      : TDroppedFileDecision{TDroppedFileAction::PassOver, kNotPlayableText};
    return {TDroppedFileAction::PassOver, kNotASongText};
}

TCopyPlan PlanCopy(const std::vector<std::string>& paths, const std::string& audioDir,
                   const TConvertSettings& settings, std::vector<TFileProblem>& problems) {
    return TCopyPlanner(audioDir, settings, problems).Make(paths);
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
