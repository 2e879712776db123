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

namespace {

// The file as a run of pieces: lines that stay where they are, and entries
// (with the "#EXT" lines just before them) that name a catalogued song or not.
struct TM3uPiece {
    std::vector<std::string> Lines;
    bool IsEntry = false;
    std::string Song;  // the catalogued song it names; "" for none
    bool Used = false;
};

// A "#PLAYLIST:" line with the edit's new name; any other line as it is.
std::string RetitledLine(const std::string& text, const TM3uFormat& format, const TM3uRewrite& edit) {
    if (edit.Title && StartsWith(text, kM3uTitlePrefix))
        return kM3uTitlePrefix + EncodeLossy(*edit.Title, format.Encoding);
    return text;
}

// The file's bytes when the edit keeps its entries: only the "#PLAYLIST:" line
// changes. A file without one gets one, after "#EXTM3U" or first.
std::string RetitledFile(const std::vector<TLine>& lines, const TM3uFormat& format, const TM3uRewrite& edit) {
    std::string bytes = format.ByteOrderMark ? kUtf8Bom : "";
    bool titled = !edit.Title;
    for (const TLine& line : lines) titled = titled || StartsWith(line.Text, kM3uTitlePrefix);
    const std::string titleLine =
        edit.Title ? kM3uTitlePrefix + EncodeLossy(*edit.Title, format.Encoding) : "";
    if (!titled && !format.Extended) bytes += titleLine + format.LineEnd;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLine& line = lines[i];
        if (!titled && format.Extended && i == 1) bytes += titleLine + format.LineEnd;
        const std::string text = RetitledLine(line.Text, format, edit);
        bytes += text + (line.Ended || (!titled && format.Extended && i == 0) ? format.LineEnd : "");
    }
    if (!titled && format.Extended && lines.size() == 1) bytes += titleLine + format.LineEnd;
    return bytes;
}

// The file's lines gathered into pieces, each entry resolved to the catalogued
// song it names; an "#EXT" line goes with the entry after it.
std::vector<TM3uPiece> FilePieces(const std::vector<TLine>& lines, const TM3uFormat& format,
                                  const TM3uRewrite& edit) {
    std::vector<TM3uPiece> pieces;
    std::vector<std::string> info;
    auto flushInfo = [&] {
        for (std::string& l : info) pieces.push_back({{std::move(l)}, false, "", false});
        info.clear();
    };
    for (const TLine& line : lines) {
        std::string text = RetitledLine(line.Text, format, edit);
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
        TM3uPiece entry;
        entry.Lines = std::move(info);
        info.clear();
        entry.Lines.push_back(text);
        entry.IsEntry = true;
        entry.Song = edit.Resolve ? edit.Resolve(found.front()) : std::string();
        pieces.push_back(std::move(entry));
    }
    flushInfo();
    return pieces;
}

// The file's pieces merged with the entries the list is to hold, as lines.
class TM3uEntryMerge {
  public:
    TM3uEntryMerge(std::vector<TM3uPiece>& pieces, const std::vector<std::string>& names,
                   const TM3uFormat& format, const TM3uRewrite& edit)
        : pieces_(pieces), names_(names), format_(format), edit_(edit) {}

    // False (reason set) when a gained entry cannot be written in the file's code page.
    bool Merge(std::vector<std::string>& out, std::string& reason);

  private:
    void KeepLongestRun();
    bool AddLinesOf(size_t j);
    bool AddGainedBefore(size_t end);

    std::vector<TM3uPiece>& pieces_;
    const std::vector<std::string>& names_;
    const TM3uFormat& format_;
    const TM3uRewrite& edit_;
    std::vector<size_t> slots_;   // pieces that are catalogued entries
    std::vector<size_t> keptAt_;  // the list's index of each slot kept, names_.size() for none
    std::vector<bool> kept_;      // the list's entries kept in place
    std::vector<std::string>* out_ = nullptr;
    std::string* reason_ = nullptr;
    size_t next_ = 0;  // the list's next entry not yet written
};

// The entries the file keeps in place: the longest run, in order, of its
// catalogued entries that the list still holds in that order.
void TM3uEntryMerge::KeepLongestRun() {
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].IsEntry && !pieces_[i].Song.empty()) slots_.push_back(i);
    const size_t m = slots_.size(), n = names_.size();
    std::vector<std::vector<size_t>> common(m + 1, std::vector<size_t>(n + 1, 0));
    for (size_t i = m; i-- > 0;)
        for (size_t j = n; j-- > 0;)
            common[i][j] = pieces_[slots_[i]].Song == names_[j]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
    keptAt_.assign(m, n);
    kept_.assign(n, false);
    for (size_t i = 0, j = 0; i < m && j < n;) {
        if (pieces_[slots_[i]].Song == names_[j]) {
            keptAt_[i++] = j;
            kept_[j++] = true;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    for (size_t i = 0; i < m; ++i)
        if (keptAt_[i] < n) pieces_[slots_[i]].Used = true;
}

// The lines of an entry the list gained: those of an entry of the file that
// names the song and is not kept in place (a moved entry), else new ones.
bool TM3uEntryMerge::AddLinesOf(size_t j) {
    for (size_t slot : slots_) {
        TM3uPiece& piece = pieces_[slot];
        if (piece.Used || piece.Song != names_[j]) continue;
        piece.Used = true;
        out_->insert(out_->end(), piece.Lines.begin(), piece.Lines.end());
        return true;
    }
    std::string path;
    if (!EncodeExactly(names_[j], format_.Encoding, path)) {
        *reason_ = "the file is written in Windows-1252, which lacks characters of " + names_[j];
        return false;
    }
    if (format_.Extended && edit_.SongOf)
        out_->push_back(kM3uInfoPrefix + EncodeLossy(M3uInfoText(edit_.SongOf(names_[j])), format_.Encoding));
    out_->push_back(path);
    return true;
}

bool TM3uEntryMerge::AddGainedBefore(size_t end) {
    for (; next_ < end; ++next_)
        if (!kept_[next_] && !AddLinesOf(next_)) return false;
    return true;
}

// Each entry gained goes before the next entry kept; those after the last
// follow the file's last entry.
bool TM3uEntryMerge::Merge(std::vector<std::string>& out, std::string& reason) {
    out_ = &out;
    reason_ = &reason;
    KeepLongestRun();
    const size_t m = slots_.size(), n = names_.size();
    size_t lastEntry = pieces_.size();
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].IsEntry) lastEntry = i;
    size_t slot = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const TM3uPiece& piece = pieces_[i];
        if (slot < m && slots_[slot] == i) {
            const size_t j = keptAt_[slot++];
            if (j < n) {
                if (!AddGainedBefore(j)) return false;
                out.insert(out.end(), piece.Lines.begin(), piece.Lines.end());
                next_ = j + 1;
            }
        } else {
            out.insert(out.end(), piece.Lines.begin(), piece.Lines.end());
        }
        if (i == lastEntry && !AddGainedBefore(n)) return false;
    }
    return AddGainedBefore(n);
}

}  // namespace

bool RewriteM3uText(const std::string& fileBytes, const std::string& fileName, const TM3uRewrite& edit,
                    std::string& bytes, std::string& reason) {
    const TM3uFormat format = M3uFormatOf(fileBytes, fileName);
    const std::vector<TLine> lines = SplitLines(format.ByteOrderMark ? fileBytes.substr(3) : fileBytes);
    if (!edit.Entries) {
        bytes = RetitledFile(lines, format, edit);
        return true;
    }
    std::vector<TM3uPiece> pieces = FilePieces(lines, format, edit);
    std::vector<std::string> out;
    if (!TM3uEntryMerge(pieces, *edit.Entries, format, edit).Merge(out, reason)) return false;

    // The lines joined by the file's line end; a last line end where the file had one.
    const bool endedWithLineEnd = lines.empty() || lines.back().Ended;
    bytes = format.ByteOrderMark ? kUtf8Bom : "";
    for (size_t i = 0; i < out.size(); ++i) {
        bytes += out[i];
        if (i + 1 < out.size() || endedWithLineEnd) bytes += format.LineEnd;
    }
    return true;
}

}  // namespace velmora
