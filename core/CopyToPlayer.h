// Putting files and folders on the player, as a drop on the window and
// `veziz copy` do it: what each dropped file becomes, the player names and
// their clashes, the space the copy needs, and the texts of its progress and
// its result. TCatalogue::ImportDroppedPaths runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ConvertSettings.h"
#include "convert/Mp3Convert.h"
#include "core/WorkOutcome.h"

namespace velmora {

// Why a file is passed over.
inline constexpr const char* kNotPlayableText = "not a format the player plays";
inline constexpr const char* kNotASongText = "not a song";
// The cause of a copy refused for want of space, before the sizes.
inline constexpr const char* kNotEnoughSpaceText = "not enough space on the player";
// The cause of a copy that met a full player.
inline constexpr const char* kPlayerFullText = "the player is full";
// Why a song to be converted is skipped, before the decoder's reason.
inline constexpr const char* kCannotConvertText = "cannot be converted to MP3: ";
// The status while songs are converted.
inline constexpr const char* kConvertingStatus = "Converting songs to MP3";

// What becomes of one dropped file. The one place that decides it.
enum class TDroppedFileAction {
    CopyAsIs,        // a song the player plays (MP3, WMA): copied and catalogued
    Convert,         // audio the player cannot play (FLAC, Ogg, ...): converted to MP3, catalogued
    ImportPlaylist,  // an M3U file: imported where it lies
    PassOver         // named in the result with Reason
};
struct TDroppedFileDecision {
    TDroppedFileAction Action = TDroppedFileAction::PassOver;
    std::string Reason;
};
// Audio the player cannot play is converted when settings.ConvertOnCopy holds,
// else passed over.
TDroppedFileDecision DecideDroppedFile(const std::string& path, const TConvertSettings& settings);

// One song of a copy, as the plan has it before anything is written.
struct TPlannedSong {
    std::string Source;         // the dropped file
    std::string PlayerName;     // its name in the audio directory
    uint64_t Size = 0;          // for a song to convert, the MP3's estimated size
    bool AlreadyThere = false;  // the same bytes (or its conversion) are on the player under PlayerName
    bool Convert = false;       // converted to MP3 on its way to the player
    TSourceSong Decoded;        // what the decoder says of a song to convert
    int32_t Track = 0;          // from the tags, for album order; 0 when none
    size_t Folder = SIZE_MAX;   // index of its folder in TCopyPlan::Folders; SIZE_MAX for a dropped song
};

// A folder of a drop that holds songs: it becomes a play list.
struct TPlannedFolder {
    std::string Path;
    std::string PlaylistName;
    std::vector<size_t> Songs;  // indexes into TCopyPlan::Songs, in album order
};

// An M3U file of a drop that lists song files on this computer: those songs
// are copied with the others and the play list is made from its entries.
struct TPlannedPlaylistFile {
    struct TEntry {
        std::string Text;        // as the file lists it
        size_t Song = SIZE_MAX;  // index into TCopyPlan::Songs; SIZE_MAX: looked for on the player by name
    };
    std::string Path;
    std::vector<TEntry> Entries;  // in the file's order
};

struct TCopyPlan {
    std::vector<TPlannedSong> Songs;  // in the order they are copied
    std::vector<TPlannedFolder> Folders;
    std::vector<std::string> PlaylistFiles;  // M3U files of songs on the player, imported after the songs
    std::vector<TPlannedPlaylistFile> PlaylistsFromComputer;
    std::vector<TFileProblem> PassedOver;
    uint64_t BytesToCopy = 0;     // songs copied as they are
    uint64_t BytesToConvert = 0;  // the MP3s of the songs to convert, estimated
    size_t SongsToConvert = 0;
    // BytesToCopy and BytesToConvert in whole blocks of the player's file system.
    uint64_t SpaceNeeded = 0;
};

// Walks the dropped paths: folders at any depth (hidden folders and files passed
// over silently), songs, M3U files, and files passed over. The song files an
// M3U file lists outside audioDir are planned as if dropped, after the others. Gives every song
// its player name against the names in audioDir (letter case ignored, as FAT
// does) and those given before it: a name whose file holds the same bytes is
// the song already there; one taken by other bytes makes "Name (2).mp3". A song
// to convert is named after its file with ".mp3"; an MP3 under that name that
// is its conversion (IsConversionOf: the same tags, the play time within a
// second) is the song already there. Unreadable folders, and songs to convert
// that the decoder cannot read, are named in problems.
TCopyPlan PlanCopy(const std::vector<std::string>& paths, const std::string& audioDir,
                   const TConvertSettings& settings, std::vector<TFileProblem>& problems);

// The name a song gets when it goes over unchanged by anything but conversion:
// its file name, with ".mp3" for a song converted on its way.
std::string NaturalPlayerName(const TPlannedSong& song);
// name in folder: "folder/name", with no second "/" after a folder that ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// "2.1 GB", "340 MB", "12 KB": decimal units, one decimal below 10 of a unit.
std::string SizeText(uint64_t bytes);
// "needs 2.1 GB, 1.4 GB free".
std::string SpaceNeededText(uint64_t needed, uint64_t free);
// "3 of 12 songs, 40 of 120 MB".
std::string CopyProgressText(size_t songsDone, size_t songs, uint64_t bytesDone, uint64_t bytes);
// The passed-over files counted by kind and reason:
// "12 FLAC files: not a format the player plays".
std::vector<std::string> PassedOverSummary(const std::vector<TFileProblem>& passedOver);
// "Copied 12 songs (4 converted to MP3), 3 already on the player, 2 renamed:
// a.mp3 -> a (2).mp3, ...;
// passed over: 12 FLAC files: not a format the player plays". At most
// `named` renames are named.
std::string CopyResultText(const TWorkOutcome& outcome, size_t named = 3);

}  // namespace velmora
