#include "core/SongFile.h"

#include <climits>
#include <cmath>

#include "audio/AudioInfo.h"
#include "audio/FileStream.h"
#include "audio/TagFields.h"
#include "audio/WMAfile.h"
#include "core/Catalogue.h"
#include "core/CatalogueText.h"
#include "core/CatalogueWork.h"
#include "db/TableHelpers.h"
#include "text/Transliterate.h"

namespace velmora {

namespace {

int32_t ClampToInt32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The texts the tags gave, before the catalogue's own rules.
struct TTagTexts {
    std::string Title, Artist, Album, Genre;
};

// Where tag texts become catalogue texts, for both kinds of file: cut at the
// first NUL, trimmed, the fallbacks, the accents stripped.
void SetRecordTexts(const TTagTexts& tagTexts, const std::string& fileName, TSongInfoRec& rec,
                    TSongFieldSources& sources) {
    const TTagTexts tags{CatalogueTextOf(tagTexts.Title), CatalogueTextOf(tagTexts.Artist),
                         CatalogueTextOf(tagTexts.Album), CatalogueTextOf(tagTexts.Genre)};
    auto orFallback = [](const std::string& text, const char* fallback, std::string& source) {
        std::string t = TrimControl(text);
        if (!t.empty()) return t;
        source = "none";
        return std::string(fallback);
    };
    rec.cArtistName = orFallback(tags.Artist, kNoArtist, sources.Artist);
    rec.cAlbumTitle = orFallback(tags.Album, kNoAlbum, sources.Album);
    rec.cGenreName = orFallback(tags.Genre, kNoGenre, sources.Genre);
    // The title keeps its leading blanks, as the tag holds them.
    if (tags.Title.empty()) {
        rec.cSongTitle = fileName;
        sources.Title = "file name";
    } else {
        rec.cSongTitle = tags.Title;
    }
    // The accent table first (the player's own behaviour), then what Windows-1252
    // still lacks in Latin letters: MyDb would hold "????" for it.
    for (std::string* text : {&rec.cSongTitle, &rec.cArtistName, &rec.cAlbumTitle, &rec.cGenreName}) {
        StripAccents(*text);
        *text = LatinForWindows1252(*text);
    }
}

const char* SourceName(TTagSource source, const std::string& v2Name) {
    switch (source) {
        case TTagSource::ID3v2:
            return v2Name.c_str();
        case TTagSource::ID3v1:
            return "ID3v1";
        case TTagSource::None:
            break;
    }
    return "none";
}

void ReadMp3(TFileStream& file, TSongInfoRec& rec, TSongFileRead& read) {
    TAudioInfo info;
    info.AnalyzeFile(file);
    const TTagFields f = MergeMp3Tags(info.TagV2, info.Tag);
    const std::string v2Name = "ID3v2." + std::to_string(info.TagV2.MajorVersion);
    TSongFieldSources& s = read.Sources;
    s.Title = SourceName(f.TitleFrom, v2Name);
    s.Artist = SourceName(f.ArtistFrom, v2Name);
    s.Album = SourceName(f.AlbumFrom, v2Name);
    s.Genre = SourceName(f.GenreFrom, v2Name);
    s.Track = SourceName(f.TrackFrom, v2Name);
    s.Year = SourceName(f.YearFrom, v2Name);
    SetRecordTexts({f.Title, f.Artist, f.Album, f.Genre}, rec.cFileName, rec, s);
    rec.iTrackNr = f.Track;
    rec.iYear = f.Year;
    rec.iTrackLength = ClampToInt32(RoundHalfEven(static_cast<double>(info.DurationMs) / 1000.0));
    // No frame found: no bit rate and no sample rate, rather than the header's
    // placeholders for an invalid frame.
    // The play time comes from the first frame even when the next one failed its
    // check, and so do these two.
    rec.iBitRate = info.BitRateBps();
    rec.iSampleRate = info.SampleRate();
    rec.iMediaType = kMediaTypeMp3;
    read.Valid = info.FrameHdr.Valid;
}

void ReadWma(TFileStream* file, TSongInfoRec& rec, TSongFileRead& read) {
    TWMAfile wma;
    if (file != nullptr) wma.LoadFile(*file);
    TSongFieldSources& s = read.Sources;
    s = {"WMA", "WMA", "WMA", "WMA", wma.Track != 0 ? "WMA" : "none", ""};
    SetRecordTexts({wma.Title, wma.Artist, wma.Album, wma.Genre}, rec.cFileName, rec, s);
    rec.iTrackNr = wma.Track;
    rec.iYear = WholeNumber(wma.Year);
    s.Year = rec.iYear != 0 ? "WMA" : "none";
    rec.iTrackLength = ClampToInt32(RoundHalfEven(wma.Duration));
    rec.iBitRate = ClampToInt32(static_cast<double>(wma.BitRate) * 1000.0);
    rec.iSampleRate = wma.SampleRate;
    rec.iMediaType = kMediaTypeWma;
    read.Valid = wma.Valid;
}

}  // namespace

std::string CatalogueTextOf(std::string_view tagText) {
    const std::string_view text = tagText.substr(0, tagText.find('\0'));
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An SQL script line ends at LF and drops the CR before it, inside a
        // quoted text too: a CR LF would come back as LF, and the row would never
        // equal the tag.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

TSongFileRead ReadSongFile(const std::string& path, TSongInfoRec& rec) {
    TSongFileRead read;
    const bool wma = ExtensionUpper(path) == ".WMA";
    TFileStream file;
    // A WMA file's header is at its front: its last bytes are not needed.
    read.Opened = file.Open(path, read.Error, !wma);
    if (!read.Opened && !wma) return read;

    rec.cFileName = FileNamePart(path);
    rec.iNrPlayed = 0;
    rec.iDirId = kAudioDirId;
    if (wma) {
        ReadWma(read.Opened ? &file : nullptr, rec, read);
    } else {
        ReadMp3(file, rec, read);
    }
    rec.iFileSize = read.Opened ? file.Size() : FileSizeByName(path);
    return read;
}

}  // namespace velmora
