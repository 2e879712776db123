#include "core/M3uFile.h"

#include <cstring>
#include <filesystem>

#include "core/Catalogue.h"
#include "core/CatalogueText.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"
#include "platform/NativePath.h"
#include "text/TextCodec.h"

namespace velmora {

namespace {

const char* const kUtf8Bom = "\xEF\xBB\xBF";

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool HasByteOrderMark(const std::string& bytes) {
    return StartsWith(bytes, kUtf8Bom);
}

// A UTF-8 text in the file's code page; false when Windows-1252 lacks one of its characters.
bool EncodeExactly(const std::string& text, TM3uEncoding encoding, std::string& out) {
    if (encoding == TM3uEncoding::Utf8) {
        out = text;
        return true;
    }
    if (!FitsWindows1252(text)) return false;
    out = Utf8ToWindows1252(text);
    return true;
}

// The same, with "?" for what Windows-1252 lacks: for texts only a person reads.
std::string EncodeLossy(const std::string& text, TM3uEncoding encoding) {
    return encoding == TM3uEncoding::Utf8 ? text : Utf8ToWindows1252(text);
}

std::string DecodeLine(const std::string& line, TM3uEncoding encoding) {
    if (encoding == TM3uEncoding::Utf8 && IsValidUtf8(line)) return line;
    return Windows1252ToUtf8(line);
}

std::string Stem(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

struct TLine {
    std::string Text;  // without its line end
    bool Ended = false;
};

// The file's lines; a CR LF, a lone LF and a lone CR each end one.
std::vector<TLine> SplitLines(const std::string& bytes) {
    std::vector<TLine> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back({bytes.substr(start, i - start), true});
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back({bytes.substr(start), false});
    return lines;
}

bool IsCommentLine(const std::string& line) {
    return !line.empty() && line[0] == '#';
}

// Lines that belong to the entry after them and move with it.
bool IsEntryInfoLine(const std::string& line) {
    return StartsWith(line, "#EXT") && !StartsWith(line, kM3uHeaderLine);
}

}  // namespace

std::string M3uInfoText(const TM3uSong& song) {
    std::string text = std::to_string(song.Seconds < 0 ? -1 : song.Seconds) + ",";
    std::string title = song.Title;
    if (title.empty()) title = Stem(FileNamePart(song.Path));
    if (!song.Artist.empty() && song.Artist != kNoArtist) text += song.Artist + " - ";
    text += title;
    // A line end inside a tag would end the line.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string M3uEntryPath(const std::string& songPath, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path song = fs::absolute(platform::NativePath(songPath), ec).lexically_normal();
    const fs::path base = fs::absolute(platform::NativePath(folder), ec).lexically_normal();
    const fs::path relative = song.lexically_relative(base);
    if (!relative.empty() && *relative.begin() != "..") return platform::PathText(relative);
    return platform::PathText(song);
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || std::strchr(kFileNameForbidden, static_cast<char>(c))) return false;
    return name.back() != ' ' && name.back() != '.';
}

std::string M3uFileNameOf(const std::string& playlistName, TM3uEncoding encoding) {
    std::string name = playlistName;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr(kFileNameForbidden, c)) c = '_';
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) name = kNoNameLabel;
    return name + (encoding == TM3uEncoding::Utf8 ? kM3u8Extension : kM3uExtension);
}

bool M3uFileText(const std::string& playlistName, const std::string& fileName,
                 const std::vector<TM3uSong>& songs, const std::string& folder, TM3uEncoding encoding,
                 std::string& bytes, std::string& reason) {
    const std::string lineEnd = "\r\n";
    bytes = std::string(kM3uHeaderLine) + lineEnd;
    if (Stem(fileName) != playlistName)
        bytes += kM3uTitlePrefix + EncodeLossy(playlistName, encoding) + lineEnd;
    for (const TM3uSong& song : songs) {
        std::string path;
        if (!EncodeExactly(M3uEntryPath(song.Path, folder), encoding, path)) {
            reason = "the path " + M3uEntryPath(song.Path, folder) +
                     " holds characters that Windows-1252 lacks; write the play list as UTF-8 (" +
                     kM3u8Extension + ")";
            return false;
        }
        bytes += kM3uInfoPrefix + EncodeLossy(M3uInfoText(song), encoding) + lineEnd;
        bytes += path + lineEnd;
    }
    return true;
}

std::optional<std::string> M3uPlaylistTitle(const std::string& fileBytes) {
    const bool bom = HasByteOrderMark(fileBytes);
    const std::string bytes = bom ? fileBytes.substr(3) : fileBytes;
    const TM3uEncoding encoding = bom || IsValidUtf8(bytes) ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252;
    for (const TLine& line : SplitLines(bytes)) {
        if (!StartsWith(line.Text, kM3uTitlePrefix)) continue;
        const std::string title = DecodeLine(line.Text.substr(std::strlen(kM3uTitlePrefix)), encoding);
        if (!title.empty()) return title;
    }
    return std::nullopt;
}

std::vector<std::string> M3uFileEntries(const std::string& fileBytes) {
    const bool bom = HasByteOrderMark(fileBytes);
    const std::string bytes = bom ? fileBytes.substr(3) : fileBytes;
    const TM3uEncoding encoding = bom || IsValidUtf8(bytes) ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252;
    std::vector<std::string> entries;
    for (const TLine& line : SplitLines(bytes)) {
        const std::string entry = TrimWhite(DecodeLine(line.Text, encoding));
        if (!entry.empty() && !IsCommentLine(entry)) entries.push_back(entry);
    }
    return entries;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a "file://" address: "%XX" escapes decoded, a host of
// "localhost" or none; "" for another host or a broken escape.
std::string FileUrlPath(const std::string& url) {
    std::string rest = url.substr(std::strlen("file://"));
    if (StartsWith(rest, "localhost/")) rest.erase(0, std::strlen("localhost"));
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const int hi = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(rest[i + 2]) : -1;
        if (lo < 0) return {};
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

}  // namespace

std::string M3uEntryFile(const std::string& entry, const std::string& folder) {
    if (entry.empty()) return {};
    std::string path = entry;
    if (AsciiLower(entry.substr(0, 7)) == "file://") {
        path = FileUrlPath(entry);
        if (path.empty()) return {};
    }
    const std::string base = folder.empty() ? std::string(".") : folder;
    auto located = [&](const std::string& p) {
        return platform::NativePath(p).has_root_directory() ? p : base + "/" + p;
    };
    std::string file = located(path);
    if (!platform::PathExists(file) && path.find('\\') != std::string::npos) {
        std::string slashed = path;
        for (char& c : slashed)
            if (c == '\\') c = '/';
        file = located(slashed);
    }
    // A folder, a device or a FIFO is no song.
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::NativePath(file), ec) ? file : std::string();
}

TM3uFormat M3uFormatOf(const std::string& fileBytes, const std::string& fileName) {
    TM3uFormat format;
    format.ByteOrderMark = HasByteOrderMark(fileBytes);
    const std::string bytes = format.ByteOrderMark ? fileBytes.substr(3) : fileBytes;
    const size_t end = bytes.find_first_of("\r\n");
    if (end != std::string::npos) {
        if (bytes[end] == '\n')
            format.LineEnd = "\n";
        else
            format.LineEnd = end + 1 < bytes.size() && bytes[end + 1] == '\n' ? "\r\n" : "\r";
    }
    bool ascii = true;
    for (unsigned char c : bytes)
        if (c >= 0x80) ascii = false;
    if (format.ByteOrderMark)
        format.Encoding = TM3uEncoding::Utf8;
    else if (!ascii)
        format.Encoding = IsValidUtf8(bytes) ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252;
    else
        format.Encoding =
            AsciiUpper(ExtensionUpper(fileName)) == ".M3U8" ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252;
    format.Extended = StartsWith(bytes, kM3uHeaderLine);
    return format;
}

bool RewriteM3uText(const std::string& fileBytes, const std::string& fileName, const TM3uRewrite& edit,
                    std::string& bytes, std::string& reason) {
    const TM3uFormat format = M3uFormatOf(fileBytes, fileName);
    const std::vector<TLine> lines = SplitLines(format.ByteOrderMark ? fileBytes.substr(3) : fileBytes);

    // The file as a run of pieces: lines that stay where they are, and entries
    // (with the "#EXT" lines just before them) that name a catalogued song or not.
    struct TPiece {
        std::vector<std::string> Lines;
        bool IsEntry = false;
        std::string Song;  // the catalogued song it names; "" for none
        bool Used = false;
    };
    std::vector<TPiece> pieces;
    std::vector<std::string> info;
    auto flushInfo = [&] {
        for (std::string& l : info) pieces.push_back({{std::move(l)}, false, "", false});
        info.clear();
    };
    for (const TLine& line : lines) {
        std::string text = line.Text;
        if (edit.Title && StartsWith(text, kM3uTitlePrefix))
            text = kM3uTitlePrefix + EncodeLossy(*edit.Title, format.Encoding);
        if (IsEntryInfoLine(text)) {
            info.push_back(text);
            continue;
        }
        const std::vector<std::string> found =
            IsCommentLine(text) ? std::vector<std::string>{}
                                : TCatalogue::M3uEntries(DecodeLine(text, format.Encoding));
        if (found.empty()) {
            flushInfo();
            pieces.push_back({{text}, false, "", false});
            continue;
        }
        TPiece entry;
        entry.Lines = std::move(info);
        info.clear();
        entry.Lines.push_back(text);
        entry.IsEntry = true;
        entry.Song = edit.Resolve ? edit.Resolve(found.front()) : std::string();
        pieces.push_back(std::move(entry));
    }
    flushInfo();

    // The lines of each entry the list is to hold: an entry of the file that
    // names the song, each used once, else new lines.
    if (!edit.Entries) {
        bytes = format.ByteOrderMark ? kUtf8Bom : "";
        // A file without a "#PLAYLIST:" line gets one, after "#EXTM3U" or first.
        bool titled = !edit.Title;
        for (const TLine& line : lines) titled = titled || StartsWith(line.Text, kM3uTitlePrefix);
        const std::string titleLine =
            edit.Title ? kM3uTitlePrefix + EncodeLossy(*edit.Title, format.Encoding) : "";
        if (!titled && !format.Extended) bytes += titleLine + format.LineEnd;
        for (size_t i = 0; i < lines.size(); ++i) {
            const TLine& line = lines[i];
            if (!titled && format.Extended && i == 1) bytes += titleLine + format.LineEnd;
            std::string text = line.Text;
            if (edit.Title && StartsWith(text, kM3uTitlePrefix))
                text = kM3uTitlePrefix + EncodeLossy(*edit.Title, format.Encoding);
            bytes += text + (line.Ended || (!titled && format.Extended && i == 0) ? format.LineEnd : "");
        }
        if (!titled && format.Extended && lines.size() == 1) bytes += titleLine + format.LineEnd;
        return true;
    }
    // The entries the file keeps in place: the longest run, in order, of its
    // catalogued entries that the list still holds in that order.
    const std::vector<std::string>& names = *edit.Entries;
    std::vector<size_t> slots;  // pieces that are catalogued entries
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].IsEntry && !pieces[i].Song.empty()) slots.push_back(i);
    const size_t m = slots.size(), n = names.size();
    std::vector<std::vector<size_t>> common(m + 1, std::vector<size_t>(n + 1, 0));
    for (size_t i = m; i-- > 0;)
        for (size_t j = n; j-- > 0;)
            common[i][j] = pieces[slots[i]].Song == names[j] ? common[i + 1][j + 1] + 1
                                                             : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<size_t> keptAt(m, n);  // the list's index of each slot kept, n for none
    std::vector<bool> kept(n, false);
    for (size_t i = 0, j = 0; i < m && j < n;) {
        if (pieces[slots[i]].Song == names[j]) {
            keptAt[i++] = j;
            kept[j++] = true;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    for (size_t i = 0; i < m; ++i)
        if (keptAt[i] < n) pieces[slots[i]].Used = true;

    // The lines of an entry the list gained: those of an entry of the file
    // that names the song and is not kept in place (a moved entry), else new.
    auto linesOf = [&](size_t j, std::vector<std::string>& out) -> bool {
        for (size_t s = 0; s < m; ++s) {
            TPiece& piece = pieces[slots[s]];
            if (piece.Used || piece.Song != names[j]) continue;
            piece.Used = true;
            out.insert(out.end(), piece.Lines.begin(), piece.Lines.end());
            return true;
        }
        std::string path;
        if (!EncodeExactly(names[j], format.Encoding, path)) {
            reason = "the file is written in Windows-1252, which lacks characters of " + names[j];
            return false;
        }
        if (format.Extended && edit.SongOf)
            out.push_back(kM3uInfoPrefix + EncodeLossy(M3uInfoText(edit.SongOf(names[j])), format.Encoding));
        out.push_back(path);
        return true;
    };

    // Each entry gained goes before the next entry kept; those after the last
    // follow the file's last entry.
    size_t lastEntry = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].IsEntry) lastEntry = i;
    std::vector<std::string> out;
    size_t next = 0;  // the list's next entry not yet written
    auto addGainedBefore = [&](size_t end) -> bool {
        for (; next < end; ++next)
            if (!kept[next] && !linesOf(next, out)) return false;
        return true;
    };
    size_t slot = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TPiece& piece = pieces[i];
        if (slot < m && slots[slot] == i) {
            const size_t j = keptAt[slot++];
            if (j < n) {
                if (!addGainedBefore(j)) return false;
                out.insert(out.end(), piece.Lines.begin(), piece.Lines.end());
                next = j + 1;
            }
        } else {
            out.insert(out.end(), piece.Lines.begin(), piece.Lines.end());
        }
        if (i == lastEntry && !addGainedBefore(n)) return false;
    }
    if (!addGainedBefore(n)) return false;

    const bool endedWithLineEnd = lines.empty() || lines.back().Ended;
    bytes = format.ByteOrderMark ? kUtf8Bom : "";
    for (size_t i = 0; i < out.size(); ++i) {
        bytes += out[i];
        if (i + 1 < out.size() || endedWithLineEnd) bytes += format.LineEnd;
    }
    return true;
}

}  // namespace velmora
