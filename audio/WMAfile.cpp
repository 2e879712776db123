#include "audio/WMAfile.h"

#include <algorithm>
#include <cstring>

#include "audio/FileStream.h"
#include "audio/ReaderSupport.h"

namespace velmora {

const std::array<std::string_view, 8> WmaTagNames = {
    "WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE",  "WM/TRACK",
    "WM/YEAR",  "WM/GENRE",  "WM/DESCRIPTION", "WM/TRACKNUMBER",
};

namespace {

using Guid = std::array<uint8_t, 16>;

// Object GUIDs as they stand in the file (the first three groups little-endian).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kContentDescriptionObject = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescriptionObject = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                    0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

constexpr int32_t kMaxTextChars = 250;
constexpr int64_t kObjectHeaderSize = 24;

// Reads within [pos, end) of a stream: an object's own bytes, or the whole file.
// Any read that would pass `end` fails, so a length field can never pull bytes
// from beyond its object or the file. Small reads are served from a window filled
// by one stream read, since an object's fields are read a few bytes at a time.
class TBoundedReader {
  public:
    TBoundedReader(std::istream& stream, int64_t pos, int64_t end) : stream_(stream), pos_(pos), end_(end) {}

    // The next `count` bytes (at most the window's size), or nullptr when they lie
    // beyond `end` or the stream cannot deliver them.
    const uint8_t* Take(int64_t count) {
        if (count < 0 || count > kWindow || count > end_ - pos_) return nullptr;
        if (pos_ < windowStart_ || pos_ + count > windowStart_ + windowLength_) {
            windowStart_ = pos_;
            windowLength_ = detail::ReadAtMost(stream_, pos_, window_, std::min(kWindow, end_ - pos_));
            if (windowLength_ < count) return nullptr;
        }
        const uint8_t* bytes = window_ + (pos_ - windowStart_);
        pos_ += count;
        return bytes;
    }
    bool Read(Guid& guid) {
        const uint8_t* b = Take(16);
        if (b == nullptr) return false;
        std::copy(b, b + 16, guid.begin());
        return true;
    }
    bool Skip(int64_t count) {
        if (count < 0 || count > end_ - pos_) return false;
        pos_ += count;
        return true;
    }
    bool U16(uint16_t& v) {
        const uint8_t* b = Take(2);
        if (b == nullptr) return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        const uint8_t* b = Take(4);
        if (b == nullptr) return false;
        v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!U32(lo) || !U32(hi)) return false;
        v = (uint64_t{hi} << 32) | lo;
        return true;
    }
    // Keeps at most 250 code units of a `byteLength`-byte text and skips the rest.
    bool Text(uint16_t byteLength, char16_t (&text)[kMaxTextChars], int32_t& length) {
        length = std::min<int32_t>(byteLength / 2, kMaxTextChars);
        const uint8_t* raw = Take(length * 2);
        if (raw == nullptr) return false;
        for (int32_t i = 0; i < length; ++i)
            text[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        return Skip(byteLength - length * 2);
    }
    bool Text(uint16_t byteLength, std::u16string& text) {
        char16_t units[kMaxTextChars];
        int32_t length = 0;
        if (!Text(byteLength, units, length)) return false;
        text.assign(units, static_cast<size_t>(length));
        return true;
    }
    int64_t Pos() const { return pos_; }

  private:
    // Holds a whole kept text (500 bytes) and most objects' fields.
    static constexpr int64_t kWindow = 1024;
    static_assert(kWindow >= kMaxTextChars * 2);

    std::istream& stream_;
    int64_t pos_;
    int64_t end_;
    int64_t windowStart_ = 0;
    int64_t windowLength_ = 0;
    uint8_t window_[kWindow];
};

// The text without leading and trailing code units 32 and below, as UTF-8.
std::string TrimmedUtf8(std::u16string_view text) {
    // Units of 32 and below are the same characters in both encodings.
    return TrimControl(Utf16ToUtf8(text));
}

bool ReadContentDescription(TBoundedReader& in, TagData& tag) {
    uint16_t lengths[5];
    for (auto& len : lengths) {
        if (!in.U16(len)) return false;
    }
    // Title, author, copyright, description, rating; copyright and rating are dropped.
    std::u16string* targets[5] = {&tag.Title, &tag.Artist, nullptr, &tag.Comment, nullptr};
    for (int i = 0; i < 5; ++i) {
        if (lengths[i] == 0) continue;
        std::u16string text;
        if (!in.Text(lengths[i], text)) return false;
        if (targets[i] != nullptr) *targets[i] = std::move(text);
    }
    return true;
}

// The TagData text a descriptor name stands for: the name without leading and
// trailing blanks and control characters, ASCII letters upper-cased, equal to one
// of WmaTagNames. Any other character cannot match those ASCII names.
std::u16string* TagTextByName(TagData& tag, const char16_t* name, int32_t length) {
    const std::string key = AsciiUpper(ControlTrimmed(Utf16ToUtf8(std::u16string_view(name, length))));
    std::u16string* texts[8] = {&tag.Title, &tag.Artist, &tag.Album,   &tag.Track,
                                &tag.Year,  &tag.Genre,  &tag.Comment, &tag.TrackNumber};
    for (size_t i = 0; i < WmaTagNames.size(); ++i)
        if (key == WmaTagNames[i]) return texts[i];
    return nullptr;
}

// A WORD (5), DWORD (3) or QWORD (4) value of its exact size; anything else is
// left unread.
bool NumberValue(TBoundedReader& in, uint16_t valueType, uint16_t valueLength, uint64_t& number) {
    if (valueType == 5 && valueLength == 2) {
        uint16_t v = 0;
        if (!in.U16(v)) return false;
        number = v;
        return true;
    }
    if (valueType == 3 && valueLength == 4) {
        uint32_t v = 0;
        if (!in.U32(v)) return false;
        number = v;
        return true;
    }
    if (valueType == 4 && valueLength == 8) return in.U64(number);
    return false;
}

bool ReadExtendedContentDescription(TBoundedReader& in, TagData& tag) {
    uint16_t count = 0;
    if (!in.U16(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameLength = 0, valueType = 0, valueLength = 0;
        char16_t name[kMaxTextChars];
        int32_t nameChars = 0;
        if (!in.U16(nameLength) || !in.Text(nameLength, name, nameChars)) return false;
        if (!in.U16(valueType) || !in.U16(valueLength)) return false;
        if (valueType != 0) {
            std::u16string* target = TagTextByName(tag, name, nameChars);
            const bool numeric = target == &tag.Track || target == &tag.TrackNumber || target == &tag.Year;
            uint64_t number = 0;
            if (numeric && NumberValue(in, valueType, valueLength, number)) {
                const std::string digits = std::to_string(number);
                target->assign(digits.begin(), digits.end());
            } else if (!in.Skip(valueLength)) {
                return false;
            }
            continue;
        }
        char16_t value[kMaxTextChars];
        int32_t valueChars = 0;
        if (!in.Text(valueLength, value, valueChars)) return false;
        if (std::u16string* target = TagTextByName(tag, name, nameChars)) {
            target->assign(value, static_cast<size_t>(valueChars));
        }
    }
    return true;
}

// `in` stands 20 bytes into the child (after its GUID and the low half of its size).
bool ReadHeaderChild(const Guid& guid, TBoundedReader& in, FileData& data) {
    if (guid == kFilePropertiesObject) {
        uint32_t maxBitRate = 0;
        // Play Duration at object offset 64, Preroll at 80, Maximum Bitrate at 100.
        if (!in.Skip(44) || !in.U64(data.PlayDuration) || !in.Skip(8) || !in.U64(data.Preroll) ||
            !in.Skip(12) || !in.U32(maxBitRate)) {
            return false;
        }
        data.MaxBitRate = maxBitRate;
    } else if (guid == kStreamPropertiesObject) {
        // The WAVEFORMATEX at the start of the type-specific data; every stream is
        // read and the last one wins.
        uint32_t sampleRate = 0, byteRate = 0;
        if (!in.Skip(60) || !in.U16(data.Channels) || !in.U32(sampleRate) || !in.U32(byteRate)) return false;
        data.SampleRate = sampleRate;
        data.ByteRate = byteRate;
    } else if (guid == kContentDescriptionObject) {
        if (!in.Skip(4) || !ReadContentDescription(in, data.Tags)) return false;
    } else if (guid == kExtendedContentDescriptionObject) {
        if (!in.Skip(4) || !ReadExtendedContentDescription(in, data.Tags)) return false;
    }
    return true;
}

}  // namespace

bool ReadAsfText(std::istream& stream, uint16_t byteLength, std::u16string& text) {
    stream.clear();
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1)) return false;
    TBoundedReader in(stream, static_cast<std::streamoff>(here), INT64_MAX);
    const bool ok = in.Text(byteLength, text);
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(in.Pos()));
    return ok;
}

bool ReadAsfHeader(std::istream& stream, int64_t fileSize, FileData& data) {
    data.FileSize = fileSize;
    TBoundedReader file(stream, 0, fileSize);
    Guid guid{};
    if (!file.Read(guid)) return false;
    if (guid != kHeaderObject) return true;
    uint32_t children = 0;
    if (!file.Skip(8) || !file.U32(children) || !file.Skip(2)) return false;
    // The count is taken as signed: a negative one means no children. A huge one
    // ends at the end of the file, since every child moves the walk on by 24 bytes or more.
    const auto count = static_cast<int32_t>(children);
    int64_t pos = file.Pos();
    for (int32_t i = 0; i < count; ++i) {
        TBoundedReader head(stream, pos, std::min<int64_t>(pos + 20, fileSize));
        uint32_t size = 0;
        if (!head.Read(guid) || !head.U32(size)) return false;
        // A child that cannot be skipped, or that reaches past the end of the file,
        // ends the walk as a failure.
        if (size < kObjectHeaderSize || pos + size > fileSize) return false;
        TBoundedReader child(stream, pos + 20, pos + size);
        if (!ReadHeaderChild(guid, child, data)) return false;
        pos += size;
    }
    return true;
}

bool ReadAsfHeader(const std::string& fileName, FileData& data) {
    TFileStream file;
    std::string error;
    if (!file.Open(fileName, error, false)) return false;
    return ReadAsfHeader(file, file.Size(), data);
}

bool FileDataPlausible(const FileData& data) {
    return data.MaxBitRate > 0 && data.MaxBitRate < 320000 && (data.Channels == 1 || data.Channels == 2) &&
           data.SampleRate >= 8000 && data.SampleRate <= 96000 && data.ByteRate > 0 && data.ByteRate < 40000;
}

int32_t TextToTrack(const std::u16string& text) {
    const std::string s = TrimmedUtf8(text);
    std::string_view digits = s;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !IsAsciiDigit(digits[0])) return 0;
    const int32_t value = LeadingNumber(digits);
    return negative ? -value : value;
}

void TWMAfile::Clear() {
    Valid = false;
    FileSize = 0;
    Channels = 0;
    SampleRate = 0;
    Duration = 0.0;
    BitRate = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
}

bool TWMAfile::LoadFile(const std::string& fileName) {
    Clear();
    TFileStream file;
    std::string error;
    // Only the header at the front is read: no need for the file's last bytes.
    if (!file.Open(fileName, error, false)) {
        detail::CountAudioFileLoad();
        return false;
    }
    return LoadFile(file);
}

bool TWMAfile::LoadFile(TFileStream& file) {
    detail::CountAudioFileLoad();
    file.clear();
    file.seekg(0);
    return LoadStream(file, file.Size());
}

bool TWMAfile::LoadStream(std::istream& stream, int64_t fileSize) {
    Clear();
    FileData data;
    const bool walked = ReadAsfHeader(stream, fileSize, data);
    if (!walked || !FileDataPlausible(data)) return walked;

    Valid = true;
    FileSize = data.FileSize;
    Channels = static_cast<uint8_t>(data.Channels & 0xFF);
    SampleRate = static_cast<int32_t>(data.SampleRate);
    // The File Properties' play time is exact; the size over the maximum bit rate
    // is only an estimate, kept for headers that carry no play time.
    const double playSeconds = static_cast<double>(data.PlayDuration) / 1e7;
    const double prerollSeconds = static_cast<double>(data.Preroll) / 1e3;
    if (playSeconds > prerollSeconds) {
        Duration = playSeconds - prerollSeconds;
    } else {
        Duration = static_cast<double>(data.FileSize) * 8.0 / static_cast<double>(data.MaxBitRate);
    }
    BitRate = static_cast<int32_t>(data.ByteRate * 8 / 1000);
    Title = TrimmedUtf8(data.Tags.Title);
    Artist = TrimmedUtf8(data.Tags.Artist);
    Album = TrimmedUtf8(data.Tags.Album);
    Track = TextToTrack(data.Tags.Track);
    if (Track == 0) Track = TextToTrack(data.Tags.TrackNumber);
    Year = TrimmedUtf8(data.Tags.Year);
    Genre = TrimmedUtf8(data.Tags.Genre);
    Comment = TrimmedUtf8(data.Tags.Comment);
    return true;
}

}  // namespace velmora
