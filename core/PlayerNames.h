// The names songs get on the player. Players format their storage FAT32, which
// refuses some characters and names, and MyDb holds Windows-1252: a copy makes
// every name fit both, and a name that would lose everything gets one from the
// song's tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <vector>

#include "core/SongFile.h"
#include "core/WorkOutcome.h"

namespace velmora {

// The longest file name FAT stores, in UTF-16 code units.
inline constexpr size_t kMaxPlayerNameUnits = 255;
// Why a song file on the player could not be given its player name, before the
// system's reason.
inline constexpr const char* kCannotRenameText = "cannot give it the name the player shows: ";
// The largest n of "Name (n).mp3" tried before a name counts as not to be had.
inline constexpr int kMaxNameNumber = 9999;
// The name of a song when neither its file name nor its tags leave one.
inline constexpr const char* kFallbackSongName = "Song";

// Length of a UTF-8 text in UTF-16 code units (a byte that is not UTF-8 counts one).
size_t Utf16Units(std::string_view text);

// The text as the player can show it: the catalogue's accent table first (the
// player's own behaviour), then each run Windows-1252 still lacks spelled in
// Latin letters (LatinForWindows1252); what is left outside Windows-1252 goes.
std::string PlayerNameText(std::string_view text);

// Tag texts as MyDb will hold them: accents kept (Windows-1252 has them), each
// run Windows-1252 lacks spelled in Latin letters.
std::string PlayerTagText(std::string_view text);

// True when FAT refuses the name as it stands (for checks and tests): a
// refused character, a trailing dot or blank, a device name, an empty name, or
// more than 255 UTF-16 units.
bool FatRefusesName(std::string_view name);

// A file name FAT stores as it is: each of : ? * " < > | \ and each control
// character becomes "_"; dots and blanks at the end go; a device name (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, whatever follows its first dot) gets "_" after
// it; a name longer than 255 UTF-16 units is shortened before its extension.
// An empty name stays empty.
std::string FatSafeName(std::string_view name);

// name with " (n)" before its extension, shortened to fit FAT: "01 Intro (2).mp3".
std::string NumberedName(std::string_view name, int n);

// The part of a file name before its last "." (the whole name when it has none,
// or when the dot is its first character).
std::string_view NameStem(std::string_view name);

// "Artist - Title" from a song's tags as ReadSongFile read them (either alone
// when the other is missing), for naming a song whose file name leaves
// nothing; "" without either.
std::string TagNameOf(const TSongInfoRec& rec, const TSongFileRead& read);

// The name a song file already on the player is given by a rebuild or a
// refresh: PlayerNameText of its name, or from its tags (TagNameOf, else
// "Song") when nothing is left before the extension.
std::string PlayerFileNameOf(const std::string& path);

// The song files (full paths) that a rebuild gives another name, with that name.
std::vector<TRenamedSong> SongFilesToRename(const std::vector<std::string>& files);

// The name a song file gets on the player: PlayerNameText, then FatSafeName.
// When nothing is left before the extension, tagName (e.g. "Artist - Title",
// made the same way) takes its place, else "Song".
std::string PlayerSongName(std::string_view sourceName, std::string_view tagName = {});

}  // namespace velmora
