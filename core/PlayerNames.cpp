/*
 * Turns song file names and tags into text the player can show and FAT32 can store. PlayerNameText
 * narrows text to Windows-1252, while FatSafeName and FitName make a legal name within 255 UTF-16
 * units. PlayerSongName chains them and, when nothing is left before the extension, falls back to
 * the tags' artist and title and then to a fixed name.
 */
#include "core/PlayerNames.h"

#include <array>

#include "core/CatalogueText.h"
#include "db/TableHelpers.h"
#include "text/Transliterate.h"

namespace velmora {

namespace {

bool FatRefusesChar(unsigned char c) {
    switch (c) {
        case ':':
        case '?':
        case '*':
        case '"':
        case '<':
        case '>':
        case '|':
        case '\\':
        case '/':
            return true;
        default:
            // Control bytes below 0x20 and DEL are refused too; bytes of 0x80 and above, which
            // carry UTF-8, pass.
            return c < 0x20 || c == 0x7F;
    }
}

// DOS device names, which Windows opens as devices whatever extension follows.
bool IsDeviceName(std::string_view stem) {
    // Trailing blanks are ignored by Windows too: "CON .mp3" is CON.
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string upper = AsciiUpper(stem);
    static constexpr std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (const char* name : kPlain)
        if (upper == name) return true;
    // COM1 to COM9 and LPT1 to LPT9 count; "COM0" and "COM10" do not.
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// The part of name before its first dot, for the device-name rule.
std::string_view FirstPart(std::string_view name) {
    const size_t dot = name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The longest prefix of text (whole UTF-8 sequences) of at most maxUnits UTF-16 units.
std::string_view Utf16Prefix(std::string_view text, size_t maxUnits) {
    size_t units = 0, i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t len = Utf8SequenceLength(text, i, &cp);
        // A four-byte sequence is a surrogate pair, so it takes two units; a byte that is not
        // UTF-8 (len 0) counts one unit and moves one byte on. For example, "a😀b" with maxUnits 2
        // stops after "a", since 1 + 2 > 2.
        const size_t add = len == 4 ? 2 : 1;
        if (len == 0) len = 1;
        if (units + add > maxUnits) break;
        units += add;
        i += len;
    }
    return text.substr(0, i);
}

std::string TrimEndDotsAndBlanks(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

// stem + suffix + extension within kMaxPlayerNameUnits, the stem shortened.
std::string FitName(std::string_view stem, std::string_view suffix, std::string_view extension) {
    const size_t fixed = Utf16Units(suffix) + Utf16Units(extension);
    std::string name(stem);
    if (Utf16Units(stem) + fixed > kMaxPlayerNameUnits) {
        // The stem gets what suffix and extension leave: a 300-unit stem with ".mp3" is cut to 251
        // units, and when suffix and extension alone reach 255 the stem goes entirely.
        name = std::string(Utf16Prefix(stem, fixed < kMaxPlayerNameUnits ? kMaxPlayerNameUnits - fixed : 0));
        // A cut may leave a blank or a dot where the extension joins.
        while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    }
    name.append(suffix);
    name.append(extension);
    return name;
}

}  // namespace

size_t Utf16Units(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceLength(text, i);
        // Counts the way Utf16Prefix does: "é" (two bytes) is one unit, and an emoji (four bytes)
        // is two.
        units += len == 4 ? 2 : 1;
        i += len == 0 ? 1 : len;
    }
    return units;
}

std::string PlayerNameText(std::string_view text) {
    std::string stripped(text);
    StripAccents(stripped);
    const std::string latin = LatinForWindows1252(stripped);
    std::string out;
    out.reserve(latin.size());
    // A byte that is not UTF-8 gives no name the player could show: it goes.
    ForEachUtf8CodePoint(
        latin,
        [&out](char32_t cp) {
            // Code points with no Windows-1252 byte are dropped here; the empty second callback
            // drops bytes that are not UTF-8.
            if (Windows1252ByteOf(cp)) AppendUtf8(out, cp);
        },
        [](unsigned char) {});
    return out;
}

std::string PlayerTagText(std::string_view text) {
    return LatinForWindows1252(text);
}

bool FatRefusesName(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
    for (const char c : name)
        if (FatRefusesChar(static_cast<unsigned char>(c))) return true;
    // Device names are checked on the part before the first dot, so "con.txt.mp3" is refused as
    // well as "CON".
    return IsDeviceName(FirstPart(name)) || Utf16Units(name) > kMaxPlayerNameUnits;
}

std::string_view NameStem(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A leading dot is not an extension: ".mp3" is all stem, while "a.b.mp3" has the stem "a.b".
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string FatSafeName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (const char c : name) safe.push_back(FatRefusesChar(static_cast<unsigned char>(c)) ? '_' : c);
    // Characters are replaced first, then the end is trimmed: "a:b?.mp3." becomes "a_b_.mp3", and
    // "..." trims to "" and is returned empty.
    safe = TrimEndDotsAndBlanks(std::move(safe));
    if (safe.empty()) return safe;
    const std::string_view first = FirstPart(safe);
    // The mark goes right after the device part: "CON.mp3" becomes "CON_.mp3", and "nul.tar.gz"
    // becomes "nul_.tar.gz".
    if (IsDeviceName(first)) safe.insert(first.size(), "_");
    const std::string_view stem = NameStem(safe);
    return FitName(stem, {}, std::string_view(safe).substr(stem.size()));
}

std::string NumberedName(std::string_view name, int n) {
    const std::string_view stem = NameStem(name);
    // The number stays whole when the name is too long: the stem gives up the units that " (n)"
    // and the extension take.
    return FitName(stem, " (" + std::to_string(n) + ")", name.substr(stem.size()));
}

namespace {

// Blanks, dots, underscores and dashes alone say nothing about the song.
bool SaysNothing(std::string_view name) {
    const size_t dot = name.rfind('.');
    const std::string_view before = dot == std::string_view::npos ? name : name.substr(0, dot);
    // Only the part before the last dot is looked at: "-_ .mp3" and "" say nothing, while "a.mp3"
    // says something.
    return before.find_first_not_of(" ._-") == std::string_view::npos;
}

}  // namespace

std::string TagNameOf(const TSongInfoRec& rec, const TSongFileRead& read) {
    std::string name;
    // A source of "none" means the tag is absent; a title whose source is "file name" is left out
    // as well.
    if (read.Sources.Artist != "none") name = rec.cArtistName;
    if (read.Sources.Title != "none" && read.Sources.Title != "file name")
        name += (name.empty() ? "" : " - ") + rec.cSongTitle;
    return name;
}

std::string PlayerFileNameOf(const std::string& path) {
    const std::string name = FileNamePart(path);
    std::string text = PlayerNameText(name);
    // Tags are read only when the name says nothing, so a file with a usable name is not opened.
    if (!SaysNothing(text)) return text;
    TSongInfoRec rec;
    const TSongFileRead read = ReadSongFile(path, rec);
    return PlayerSongName(name, TagNameOf(rec, read));
}

std::vector<TRenamedSong> SongFilesToRename(const std::vector<std::string>& files) {
    std::vector<TRenamedSong> renamed;
    for (const std::string& path : files) {
        std::string name = PlayerFileNameOf(path);
        // Only names that change are listed; a name already fit for the player gives no entry.
        if (name != FileNamePart(path)) renamed.push_back({path, std::move(name)});
    }
    return renamed;
}

std::string PlayerSongName(std::string_view sourceName, std::string_view tagName) {
    auto saysNothing = SaysNothing;
    std::string name = FatSafeName(PlayerNameText(sourceName));
    if (!saysNothing(name)) return name;
    const size_t dot = sourceName.rfind('.');
    // The extension is taken from sourceName as it is and joined to the tag name, so FatSafeName
    // then cleans both together.
    const std::string extension(dot == std::string_view::npos ? std::string_view() : sourceName.substr(dot));
    std::string fromTags = FatSafeName(TrimWhite(PlayerNameText(tagName)) + extension);
    if (!saysNothing(fromTags)) return fromTags;
    return FatSafeName(kFallbackSongName + extension);
}

}  // namespace velmora
