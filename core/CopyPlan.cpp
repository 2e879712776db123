// The plan of a copy onto the player, made before anything is written: what
// each dropped file becomes, the songs in album order, their names on the player
// and their clashes, the play list files, and the space the copy needs.
#include "core/CopyToPlayer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "core/Catalogue.h"
#include "core/CatalogueText.h"
#include "core/M3uFile.h"
#include "core/PlayerNames.h"
#include "core/SongFile.h"
#include "db/SqlOutput.h"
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

// "Artist - Title" from a source's tags, as TagNameOf gives it for a song file.
std::string TagNameOfSource(const TSongTags& tags) {
    std::string name = tags.Artist;
    if (!tags.Title.empty()) name += (name.empty() ? "" : " - ") + tags.Title;
    return name;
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

}  // namespace

std::string NaturalPlayerName(const TPlannedSong& song) {
    const std::string name = FileNamePart(song.Source);
    return song.Convert ? std::string(NameStem(name)) + ".mp3" : name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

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

}  // namespace velmora
