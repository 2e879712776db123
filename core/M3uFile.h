// M3U play list files as this program writes them: a new file for an export,
// and an existing file edited in place so that it keeps its own line ends, code
// page and "#" lines. No SQL here: the catalogue hands in what MyDb holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The code page of an M3U file: the player's own files are Windows-1252 with
// CR LF; ".m3u8" files are UTF-8.
enum class TM3uEncoding { Windows1252, Utf8 };

inline constexpr const char* kM3uHeaderLine = "#EXTM3U";
inline constexpr const char* kM3uInfoPrefix = "#EXTINF:";
// The play list's own name, for a name that no file name can hold.
inline constexpr const char* kM3uTitlePrefix = "#PLAYLIST:";
inline constexpr const char* kM3uExtension = ".m3u";
inline constexpr const char* kM3u8Extension = ".m3u8";
// The characters no file name on the player (a FAT drive) may hold, besides
// control characters.
inline constexpr const char* kFileNameForbidden = "\\/:*?\"<>|";

// One entry of a play list as an M3U file names it.
struct TM3uSong {
    std::string Path;  // the song file, a full path
    int64_t Seconds = -1;
    std::string Artist;  // UTF-8; "" when the song has none
    std::string Title;   // UTF-8; "" when the song has none
};

// The text after "#EXTINF:": seconds, a comma, then "Artist - Title" (the
// title alone without an artist, the file's name without a title).
std::string M3uInfoText(const TM3uSong& song);

// The path an M3U file in folder writes for a song: relative to the folder
// when the song lies under it, else the absolute path.
std::string M3uEntryPath(const std::string& songPath, const std::string& folder);

// A file name for a play list: the name with every character no file name on
// the player may hold turned into "_" (blanks and dots trimmed at the end,
// "No Name" for nothing left), and the extension of the encoding.
std::string M3uFileNameOf(const std::string& playlistName, TM3uEncoding encoding);

// Whether a play list name can stand as a file name on the player as it is.
bool IsPlainFileName(const std::string& name);

// The bytes of a new M3U file for a play list in folder: "#EXTM3U", the name
// after "#PLAYLIST:" when the file name cannot show it, then "#EXTINF:" and the
// path of each song, CR LF after each line. False (reason set) when a path
// holds a character that Windows-1252 lacks and the encoding is Windows-1252;
// texts lose such characters to "?".
bool M3uFileText(const std::string& playlistName, const std::string& fileName,
                 const std::vector<TM3uSong>& songs, const std::string& folder, TM3uEncoding encoding,
                 std::string& bytes, std::string& reason);

// The entries of an M3U file as it lists them: every line that is no "#"
// line, trimmed, as UTF-8 (a file that is not UTF-8 is read as Windows-1252).
std::vector<std::string> M3uFileEntries(const std::string& fileBytes);

// The song file on this computer that an entry of an M3U file in folder names:
// a path relative to folder, an absolute path or a "file://" address; "\"
// separates folders where the entry as written names no file. "" when it names
// no regular file here (a path of another computer, a file since moved).
std::string M3uEntryFile(const std::string& entry, const std::string& folder);

// The name the file's "#PLAYLIST:" line gives (as UTF-8), if it has one.
std::optional<std::string> M3uPlaylistTitle(const std::string& fileBytes);

// How an existing M3U file is written.
struct TM3uFormat {
    std::string LineEnd = "\r\n";
    TM3uEncoding Encoding = TM3uEncoding::Windows1252;
    bool ByteOrderMark = false;
    bool Extended = false;  // begins with "#EXTM3U": new entries get an "#EXTINF:" line
};
TM3uFormat M3uFormatOf(const std::string& fileBytes, const std::string& fileName);

// What an edit of a play list asks of its M3U file.
struct TM3uRewrite {
    // The play list's entries as it is to hold them: file names of songs in the
    // file's own folder; nullopt keeps the entries as they are.
    std::optional<std::vector<std::string>> Entries;
    // The catalogued song an entry of the file names (as the import finds
    // entries), "" when it names none: such entries stay where they are.
    std::function<std::string(const std::string& entry)> Resolve;
    // What a new entry's "#EXTINF:" line says.
    std::function<TM3uSong(const std::string& fileName)> SongOf;
    // A new name for the file's "#PLAYLIST:" line, when it has one.
    std::optional<std::string> Title;
};

// The file's bytes after the edit: entries kept keep their own lines ("#EXT"
// lines before them included), new ones are written in the file's format,
// entries of songs the player lacks and other lines stay in place. False
// (reason set) when a new text cannot be written in the file's code page.
bool RewriteM3uText(const std::string& fileBytes, const std::string& fileName, const TM3uRewrite& edit,
                    std::string& bytes, std::string& reason);

}  // namespace velmora
