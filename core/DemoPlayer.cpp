#include "core/DemoPlayer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/PlayerFolder.h"
#include "platform/Files.h"
#include "platform/NativePath.h"

namespace velmora {

namespace {

// --- bytes ---

void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void SetLe(std::string& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// UTF-8 code points (invalid bytes stand for themselves).
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            cps.push_back(b);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        cps.push_back(cp);
        i += len;
    }
    return cps;
}

// Windows-1252 for the Latin-1 letters; anything else becomes "?".
std::string ToCp1252(const std::string& text) {
    std::string out;
    for (uint32_t cp : CodePoints(text))
        out.push_back(cp <= 0xFF && !(cp >= 0x80 && cp <= 0x9F) ? char(cp) : '?');
    return out;
}

std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    for (uint32_t cp : CodePoints(text)) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// UTF-16LE with a terminating NUL, as ASF texts are stored.
std::string AsfText(const std::string& text) {
    std::string out;
    for (char16_t c : ToUtf16(text)) PutLe(out, c, 2);
    PutLe(out, 0, 2);
    return out;
}

int BitRateIndex(int kbps) {
    static const int kRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    for (int i = 1; i < 15; ++i)
        if (kRates[i] == kbps) return i;
    return 9;
}

int SampleRateIndex(int hz) {
    return hz == 48000 ? 1 : hz == 32000 ? 2 : 0;
}

void PutField(std::string& out, const std::string& text, size_t size) {
    std::string t = ToCp1252(text).substr(0, size);
    t.resize(size, '\0');
    out += t;
}

// --- ASF ---

// An ASF GUID as its 16 bytes in the file: written as text, the first three
// groups are little-endian numbers and the last two plain bytes.
using TGuid = std::array<uint8_t, 16>;

constexpr uint8_t HexByte(const char* hex) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    return static_cast<uint8_t>(digit(hex[0]) * 16 + digit(hex[1]));
}

constexpr TGuid GuidOf(const char (&text)[37]) {
    // Offsets of each byte's two hex digits in "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
    constexpr int kAt[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
    TGuid guid{};
    for (int i = 0; i < 16; ++i) guid[i] = HexByte(text + kAt[i]);
    return guid;
}

const TGuid kHeaderGuid = GuidOf("75B22630-668E-11CF-A6D9-00AA0062CE6C");
const TGuid kFilePropertiesGuid = GuidOf("8CABDCA1-A947-11CF-8EE4-00C00C205365");
const TGuid kStreamPropertiesGuid = GuidOf("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
const TGuid kContentDescriptionGuid = GuidOf("75B22633-668E-11CF-A6D9-00AA0062CE6C");
const TGuid kExtendedContentGuid = GuidOf("D2D0A440-E307-11D2-97F0-00A0C95EA850");
const TGuid kDataGuid = GuidOf("75B22636-668E-11CF-A6D9-00AA0062CE6C");
const TGuid kAudioMediaGuid = GuidOf("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
const TGuid kNoErrorCorrectionGuid = GuidOf("20FB5700-5B55-11CF-A8FD-00805F5C442B");

void PutGuid(std::string& out, const TGuid& guid) {
    out.append(reinterpret_cast<const char*>(guid.data()), guid.size());
}

// An object: GUID, 64-bit size (filled in), body.
std::string AsfObject(const TGuid& guid, const std::string& body) {
    std::string out;
    PutGuid(out, guid);
    PutLe(out, 24 + body.size(), 8);
    return out + body;
}

bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error) {
    std::ofstream out(platform::NativePath(path), std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (!out) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Little-endian fields written one after the other: a header laid out as a
// table of its fields.
struct TLeField {
    uint64_t Value;
    int Bytes;
};

void PutFields(std::string& out, std::initializer_list<TLeField> fields) {
    for (const TLeField& field : fields) PutLe(out, field.Value, field.Bytes);
}

constexpr uint64_t kPrerollMs = 3000;

// The File Properties body from object offset 24: file id, file size, creation
// date, packet count, play duration (64), send duration (72), preroll (80), then
// the fields below.
std::string FilePropertiesBody(const TDemoWma& wma) {
    std::string fp(64, '\0');
    const auto playMs = static_cast<uint64_t>(wma.Seconds * 1000.0 + 0.5);
    SetLe(fp, 64 - 24, (playMs + kPrerollMs) * 10000, 8);
    SetLe(fp, 72 - 24, playMs * 10000, 8);
    SetLe(fp, 80 - 24, kPrerollMs, 8);
    PutFields(fp, {{2, 4},                                        // flags: seekable
                   {3200, 4},                                     // minimum packet size
                   {3200, 4},                                     // maximum packet size
                   {static_cast<uint32_t>(wma.MaxBitRate), 4}});  // maximum bit rate, object offset 100
    return fp;
}

// One audio stream: its type, no error correction, and a WAVEFORMATEX.
std::string StreamPropertiesBody(const TDemoWma& wma) {
    std::string sp;
    PutGuid(sp, kAudioMediaGuid);
    PutGuid(sp, kNoErrorCorrectionGuid);
    PutFields(sp, {{0, 8},                                      // time offset
                   {18, 4},                                     // type-specific data length
                   {0, 4},                                      // error correction data length
                   {1, 2},                                      // stream number 1
                   {0, 4},                                      // reserved
                   {0x0161, 2},                                 // WAVEFORMATEX: Windows Media Audio 2
                   {static_cast<uint16_t>(wma.Channels), 2},    // channels
                   {static_cast<uint32_t>(wma.SampleRate), 4},  // samples per second
                   {static_cast<uint32_t>(wma.ByteRate), 4},    // average bytes per second
                   {2973, 2},                                   // block align
                   {16, 2},                                     // bits per sample
                   {0, 2}});                                    // no extra data
    return sp;
}

// Title and author, as UTF-16 texts with their lengths ahead.
std::string ContentDescriptionBody(const TDemoWma& wma) {
    const std::string title = wma.Title.empty() ? std::string() : AsfText(wma.Title);
    const std::string author = wma.Artist.empty() ? std::string() : AsfText(wma.Artist);
    std::string cd;
    PutFields(cd, {{title.size(), 2}, {author.size(), 2}, {0, 2}, {0, 2}, {0, 2}});
    return cd + title + author;
}

// Album, track, year and genre as named texts; "" when the song has none of them.
std::string ExtendedContentBody(const TDemoWma& wma) {
    const std::pair<const char*, const std::string*> named[] = {{"WM/AlbumTitle", &wma.Album},
                                                                {"WM/Track", &wma.Track},
                                                                {"WM/Year", &wma.Year},
                                                                {"WM/Genre", &wma.Genre}};
    std::string ecd;
    size_t count = 0;
    for (const auto& [name, value] : named) {
        if (value->empty()) continue;
        const std::string n = AsfText(name), v = AsfText(*value);
        PutFields(ecd, {{n.size(), 2}});
        ecd += n;
        PutFields(ecd, {{0, 2},  // a Unicode string
                        {v.size(), 2}});
        ecd += v;
        ++count;
    }
    if (count == 0) return {};
    std::string out;
    PutLe(out, count, 2);
    return out + ecd;
}

// --- the demo player ---

// One MP3 song of the demo player: its file, its ID3v1 texts, and its stream.
struct TDemoMp3Row {
    const char *File, *Title, *Artist, *Album, *Year;
    int32_t Track, Genre;
    int32_t Seconds = 2, Kbps = 64, Rate = 44100;
    bool Mono = false, WithTag = true;
};

// One WMA song: its file, its texts (Track as the WM/Track text), and its stream.
struct TDemoWmaRow {
    const char *File, *Title, *Artist, *Album, *Track, *Year, *Genre;
    double Seconds = 3;
    int32_t Channels = 2, Rate = 44100, ByteRate = 16000, MaxBitRate = 128000;
};

const TDemoMp3Row kDemoMp3s[] = {
    {"Blue Harbor - Morning Tide.mp3", "Morning Tide", "Blue Harbor", "Low Water", "2003", 1, 17, 3, 128},
    {"Blue Harbor - Salt Lines.mp3", "Salt Lines", "Blue Harbor", "Low Water", "2003", 2, 17},
    {"Blue Harbor - Quay.mp3", "Quay", "Blue Harbor", "Low Water", "2003", 10, 17},
    {"Blue Harbor - Lanterns.mp3", "Lanterns", "blue harbor ", "Low Water", "2003", 3, 17},
    {"The Fieldnotes - Meadow.mp3", "Meadow", "The Fieldnotes", "Meadow Songs", "1998", 1, 2},
    {"The Fieldnotes - Hedgerow.mp3", "Hedgerow", "The Fieldnotes", "Meadow Songs", "1998", 2, 2, 4},
    {"The Fieldnotes - Swallows.mp3", "Swallows", "The Fieldnotes", "Meadow Songs", "1998", 3, 2},
    {"The Fieldnotes - Stubble.mp3", "Stubble", "The Fieldnotes", "Meadow Songs", "1998", 4, 2},
    {"Café Society - Señorita.mp3", "Señorita", "Café Society", "Noches de Verano", "2007", 5, 86},
    {"Élan Vital.mp3", "Élan Vital", "Zoë Ångström", "Über Alles", "2011", 1, 52},
    {"Fjäril.mp3", "Fjäril i vår", "Ærlig Østen", "Sånger", "2015", 2, 13},
    {"It's Only Rain.mp3", "It's Only Rain", "The O'Neills", "Don't Look Back", "1987", 7, 17},
    // Its title keeps the "|" that FAT refuses in a file name; the name is what a copy makes of it.
    {"Pipe _ Dream.mp3", "Pipe | Dream", "AC|DB", "Either|Or", "1979", 1, 9},
    {"Say Hello.mp3", "Say \"Hello\"", "Quote Unquote", "Marks", "2001", 1, 12},
    {"iSongId.mp3", "iSongId", "Column Names", "cFileName", "2020", 1, 12},
    {"1999.mp3", "1999", "Numbers", "Counting", "1999", 1, 13},
    {"42.mp3", "42", "Numbers", "Counting", "1999", 2, 13},
    {"Short Year.mp3", "Short Year", "Odd Tags", "Odd Album", "03", 0, 255},
    {"Text Year.mp3", "Text Year", "Odd Tags", "Odd Album", "n/a", 0, 255},
    {"Only A Title.mp3", "Only A Title", "", "", "", 0, 255},
    {"Mono Voice Memo.mp3", "Voice Memo", "Field Recorder", "Memos", "2019", 1, 101, 2, 32, 32000},
    {"Loud Master.MP3", "Loud Master", "Brickwall", "Hot", "2008", 1, 17, 2, 320, 48000},
    {"No Tag At All.mp3", "", "", "", "", 0, 255, 2, 64, 44100, false, false},
    {"Mono Lullaby.mp3", "Lullaby", "Field Recorder", "Memos", "2019", 2, 101, 3, 64, 44100, true},
};

const TDemoWmaRow kDemoWmas[] = {
    {"Night Drive.wma", "Night Drive", "Neon Coast", "After Hours", "1", "2010", "Electronic"},
    {"Neon Coast - Overpass.wma", "Overpass", "Neon Coast", "After Hours", "02", "2010", "Electronic"},
    {"Nuit Blanche.wma", "Nuit Blanche", "Héloïse Martín", "Rêveries", "3", "2012", "Chanson"},
    {"Seven of Twelve.wma", "Seven of Twelve", "Neon Coast", "After Hours", "7/12", "2010", "Electronic"},
    {"Rock'n'Roll Shoes.wma", "Rock'n'Roll Shoes", "The O'Neills", "Don't Look Back", "8", "1987", "Rock"},
    {"Both Sides.wma", "Both|Sides", "AC|DB", "Either|Or", "2", "1979", "Hard Rock"},
    {"Upper Case.WMA", "Upper Case", "Shouting", "CAPS", "1", "2005", "Pop"},
    {"No Tags.wma", "", "", "", "", "", ""},
    {"Mono Interview.wma", "Interview", "Field Recorder", "Memos", "3", "2019", "Speech", 4, 1, 22050, 4000,
     32000},
};

TDemoSong DemoSongOf(const TDemoMp3Row& r) {
    TDemoSong song{r.File, false, {}, {}};
    song.Mp3 = {r.Seconds, r.Kbps,  r.Rate, r.Mono, r.WithTag, r.Title,
                r.Artist,  r.Album, r.Year, "",     r.Track,   r.Genre};
    return song;
}

TDemoSong DemoSongOf(const TDemoWmaRow& r) {
    TDemoSong song{r.File, true, {}, {}};
    song.Wma = {r.Seconds, r.Channels, r.Rate,  r.ByteRate, r.MaxBitRate, r.Title,
                r.Artist,  r.Album,    r.Track, r.Year,     r.Genre};
    return song;
}

}  // namespace

std::string SilentMp3Bytes(const TDemoMp3& mp3) {
    const int kbps = mp3.BitRateKbps;
    const int rate = mp3.SampleRate == 48000 || mp3.SampleRate == 32000 ? mp3.SampleRate : 44100;
    const int frameLength = 144000 * kbps / rate;
    // Header FF FB: MPEG-1 Layer III without CRC; no padding, so every frame has
    // the same length and each header confirms the one before it.
    std::string frame(static_cast<size_t>(frameLength), '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>((BitRateIndex(kbps) << 4) | (SampleRateIndex(rate) << 2));
    frame[3] = static_cast<char>(mp3.Mono ? 0xC0 : 0x00);
    // All-zero side information and main data decode as silence. Enough frames for
    // the play time the catalogue computes (whole seconds, truncated).
    const int64_t bytesNeeded = static_cast<int64_t>(mp3.Seconds) * kbps * 1000 / 8;
    const int64_t frames = (bytesNeeded + frameLength - 1) / frameLength;
    std::string out;
    out.reserve(static_cast<size_t>(frames * frameLength + 128));
    for (int64_t i = 0; i < frames; ++i) out += frame;
    if (mp3.WithTag) {
        out += "TAG";
        PutField(out, mp3.Title, 30);
        PutField(out, mp3.Artist, 30);
        PutField(out, mp3.Album, 30);
        PutField(out, mp3.Year, 4);
        PutField(out, mp3.Comment, 28);
        out.push_back('\0');
        out.push_back(static_cast<char>(mp3.Track & 0xFF));
        out.push_back(static_cast<char>(mp3.GenreIndex & 0xFF));
    }
    return out;
}

std::string MinimalWmaBytes(const TDemoWma& wma) {
    std::vector<std::string> children = {AsfObject(kFilePropertiesGuid, FilePropertiesBody(wma)),
                                         AsfObject(kStreamPropertiesGuid, StreamPropertiesBody(wma))};
    if (!wma.Title.empty() || !wma.Artist.empty())
        children.push_back(AsfObject(kContentDescriptionGuid, ContentDescriptionBody(wma)));
    if (std::string ecd = ExtendedContentBody(wma); !ecd.empty())
        children.push_back(AsfObject(kExtendedContentGuid, ecd));

    std::string body;
    PutLe(body, children.size(), 4);
    body.push_back(0x01);
    body.push_back(0x02);
    for (const std::string& c : children) body += c;
    std::string out = AsfObject(kHeaderGuid, body);

    // A Data Object without packets closes the container.
    std::string data;
    data.append(16, '\0');    // file id
    PutFields(data, {{0, 8},  // no data packets
                     {0x0101, 2}});
    out += AsfObject(kDataGuid, data);
    return out;
}

bool WriteSilentMp3(const std::string& path, const TDemoMp3& mp3, std::string* error) {
    return WriteBytes(path, SilentMp3Bytes(mp3), error);
}

bool WriteMinimalWma(const std::string& path, const TDemoWma& wma, std::string* error) {
    return WriteBytes(path, MinimalWmaBytes(wma), error);
}

std::vector<TDemoSong> DemoSongs() {
    std::vector<TDemoSong> songs;
    for (const TDemoMp3Row& row : kDemoMp3s) songs.push_back(DemoSongOf(row));
    for (const TDemoWmaRow& row : kDemoWmas) songs.push_back(DemoSongOf(row));
    return songs;
}

std::vector<std::pair<std::string, std::string>> DemoPlaylistFiles() {
    // Written on Windows: CR LF line ends and folders in the entries.
    const std::string roadTrip =
        "#EXTM3U\r\n"
        "#EXTINF:3,Blue Harbor - Morning Tide\r\n"
        "C:\\Music\\Blue Harbor\\Blue Harbor - Morning Tide.mp3\r\n"
        "#EXTINF:3,Neon Coast - Night Drive\r\n"
        "..\\After Hours\\Night Drive.wma\r\n"
        "It's Only Rain.mp3\r\n"
        "E:\\Gone\\Not On The Player.mp3\r\n"
        "Pipe _ Dream.mp3\r\n"
        "Blue Harbor - Quay.mp3\r\n";
    // Written on Linux: line feeds only, bare names and relative folders.
    const std::string eveningMix =
        "#EXTM3U\n"
        "The Fieldnotes - Meadow.mp3\n"
        "Neon Coast - Overpass.wma\n"
        "../music/The Fieldnotes - Swallows.mp3\n"
        "Rock'n'Roll Shoes.wma\n"
        "Upper Case.WMA\n"
        "1999.mp3\n";
    return {{"Road Trip.m3u", roadTrip}, {"Sam's Evening Mix.m3u", eveningMix}};
}

std::string MakeDemoPlayer(const std::string& root, std::string& error) {
    if (root.empty()) {
        error = "no folder given";
        return {};
    }
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string audioDir = PlayerAudioDirectory(base);
    if (!platform::CreateDirectories(audioDir)) {
        error = "cannot create " + audioDir + ": " + platform::ErrorText(errno);
        return {};
    }
    for (const TDemoSong& song : DemoSongs()) {
        const std::string path = audioDir + "/" + song.FileName;
        const bool ok =
            song.IsWma ? WriteMinimalWma(path, song.Wma, &error) : WriteSilentMp3(path, song.Mp3, &error);
        if (!ok) return {};
    }
    for (const auto& [name, content] : DemoPlaylistFiles()) {
        std::ofstream out(platform::NativePath(audioDir + "/" + name), std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) {
            error = "cannot write " + audioDir + "/" + name;
            return {};
        }
    }
    return audioDir;
}

}  // namespace velmora
