#include "audio/ID3v2Tag.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/ReaderSupport.h"
#include "text/TextCodec.h"

namespace velmora {

namespace {

// Frame ID under which the genre frame is kept. TagLib rewrites TCON values as
// it parses them ("(17)Rock" loses its number, "(RX)" vanishes), and the genre
// rules of the catalogue need them as stored; a frame ID TagLib gives no special
// treatment keeps them so. TagLib refuses any ID with other characters than A-Z
// and 0-9 before the frame gets here, so no frame of the file can carry this one.
const char kRawGenreId[] = "TCO_";

// `id` is the four-letter frame ID `fourLetters`; compares without building a
// ByteVector of it.
bool IsFrameId(const TagLib::ByteVector& id, const char* fourLetters) {
    return id.size() == 4 && std::memcmp(id.data(), fourLetters, 4) == 0;
}

class TRawGenreFrameFactory : public TagLib::ID3v2::FrameFactory {
  public:
    static const TRawGenreFrameFactory* Instance() {
        static const TRawGenreFrameFactory factory;
        return &factory;
    }

  private:
    // TagLib keeps the frame header type's name to its own classes; its members
    // are public. The type is taken from the function this class overrides.
    template <typename>
    struct TFirstArgument;
    template <typename R, typename C, typename A>
    struct TFirstArgument<R (C::*)(A) const> {
        using Type = A;
    };
    using THeaderPtr = TFirstArgument<decltype(&TRawGenreFrameFactory::updateFrame)>::Type;

  protected:
    // Only the frames a song record needs are decoded; TagLib keeps every
    // other one as an undecoded frame of the same size (cover pictures,
    // comments, encoder notes), so the walk through the tag is the same.
    bool updateFrame(THeaderPtr header) const override {
        if (!FrameFactory::updateFrame(header)) return false;
        const TagLib::ByteVector id = header->frameID();
        if (IsFrameId(id, "TCON")) {
            header->setFrameID(kRawGenreId);
            return true;
        }
        return IsFrameId(id, "TIT2") || IsFrameId(id, "TPE1") || IsFrameId(id, "TALB") ||
               IsFrameId(id, "TDRC") || IsFrameId(id, "TRCK");
    }
};

// "Latin-1" frames written by Windows programs hold Windows-1252 bytes (’ as
// 0x92, € as 0x80); the C1 controls that ISO-8859-1 puts there never occur in a
// real title. ID3v1 texts are read the same way.
class TWindows1252Handler : public TagLib::ID3v2::Latin1StringHandler {
  public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        std::wstring text;
        text.reserve(data.size());
        for (const char c : data)
            text += static_cast<wchar_t>(Windows1252CodePoint(static_cast<unsigned char>(c)));
        return TagLib::String(text);
    }
};

// TagLib reports damaged frames on stderr by default; a damaged tag is an
// ordinary input here, read as far as it is whole.
class TQuietDebugListener : public TagLib::DebugListener {
  public:
    void printMessage(const TagLib::String&) override {}
};

void SetUpTagLib() {
    static std::once_flag once;
    std::call_once(once, [] {
        static TWindows1252Handler latin1;
        static TQuietDebugListener quiet;
        TagLib::ID3v2::Tag::setLatin1StringHandler(&latin1);
        TagLib::setDebugListener(&quiet);
    });
}

// A TagLib file over bytes in memory: the ID3v2 tag reads itself through it.
class TTagBytesFile : public TagLib::File {
  public:
    explicit TTagBytesFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t Syncsafe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 21) | (uint32_t{p[1]} << 14) | (uint32_t{p[2]} << 7) | uint32_t{p[3]};
}

constexpr size_t kHeaderSize = 10;

// "ID3", a version TagLib can read, a sync-safe size. Versions before 2.2
// never existed and later ones have a layout TagLib cannot know; either way
// the texts could not be trusted.
bool IsReadableTagHeader(const uint8_t* h) {
    return h[0] == 'I' && h[1] == 'D' && h[2] == '3' && h[3] >= 2 && h[3] <= 4 &&
           ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0;
}

// Makes `bytes` (a tag header and as much of the body as there is) the tag as
// TagLib 1.13 must see it to find every frame of it. TagLib ends its frame
// walk short by the extended header's size (it both starts after the header
// and shortens the end by it) and, with a footer flag, by ten bytes of the
// body (it reads the body without the footer, then takes a footer off). Zero
// bytes after the body, counted in the tag's size, give the walk its true end;
// TagLib reads them as padding at most. It also reads every extended header's
// size as ID3v2.4 writes it (counting its own four bytes), while ID3v2.3
// counts only the bytes after them (6, or 10 with a CRC): that size is
// rewritten. Unsynchronisation never changes these size bytes.
void FitForTagLib(TagLib::ByteVector& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t version = data[3];
    const bool extendedHeader = (data[5] & 0x40) != 0;
    const bool footer = version == 4 && (data[5] & 0x10) != 0;
    const size_t body = bytes.size() - kHeaderSize;

    size_t extra = footer ? kHeaderSize : 0;
    uint32_t extSize = 0;
    if (extendedHeader && body >= 4) {
        const uint8_t* ext = data + kHeaderSize;
        if (version == 3) {
            extSize = BigEndian32(ext);
            if (extSize == 6 || extSize == 10) extSize += 4;
        } else {
            extSize = ((ext[0] | ext[1] | ext[2] | ext[3]) & 0x80) != 0 ? BigEndian32(ext) : Syncsafe32(ext);
        }
        // TagLib skips nothing for a size past the tag.
        if (extSize <= body) extra += extSize;
    }

    if (version == 3 && extendedHeader && body >= 4 && (extSize == 10 || extSize == 14))
        bytes[kHeaderSize + 3] = static_cast<char>(extSize);
    if (extra > 0) {
        bytes.resize(static_cast<unsigned int>(kHeaderSize + body + extra), '\0');
        const size_t declared = body + extra;
        for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<char>((declared >> (21 - 7 * i)) & 0x7F);
    }
}

std::string Utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

std::string Joined(const TagLib::StringList& fields) {
    std::string out;
    for (const TagLib::String& field : fields) {
        if (!out.empty()) out += "; ";
        out += Utf8(field);
    }
    return out;
}

std::string First(const TagLib::StringList& fields) {
    return fields.isEmpty() ? std::string() : Utf8(fields.front());
}

}  // namespace

void TID3v2Tag::Clear() {
    Found = false;
    MajorVersion = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Track.clear();
    GenreFields.clear();
}

bool TID3v2Tag::ParseTag(const uint8_t* data, size_t size) {
    Clear();
    if (data == nullptr || size < kHeaderSize || !IsReadableTagHeader(data)) return false;
    const size_t body = std::min<size_t>(Syncsafe32(data + 6), size - kHeaderSize);
    TagLib::ByteVector bytes(reinterpret_cast<const char*>(data),
                             static_cast<unsigned int>(kHeaderSize + body));
    Decode(bytes);
    return true;
}

bool TID3v2Tag::ReadTag(std::istream& stream, int64_t at, int64_t length) {
    Clear();
    uint8_t header[kHeaderSize];
    if (length < static_cast<int64_t>(kHeaderSize) || !detail::ReadExactAt(stream, at, header, kHeaderSize) ||
        !IsReadableTagHeader(header))
        return false;
    // The body goes straight into TagLib's buffer: a tag with a cover picture
    // is tens of kilobytes that need not be copied again.
    const int64_t body =
        std::min<int64_t>(Syncsafe32(header + 6), length - static_cast<int64_t>(kHeaderSize));
    TagLib::ByteVector bytes(static_cast<unsigned int>(kHeaderSize + body));
    std::memcpy(bytes.data(), header, kHeaderSize);
    const int64_t got =
        detail::ReadAtMost(stream, at + static_cast<int64_t>(kHeaderSize), bytes.data() + kHeaderSize, body);
    // A tag cut short by the end of the file still has its whole frames.
    if (got < body) bytes.resize(static_cast<unsigned int>(kHeaderSize + got));
    Decode(bytes);
    return true;
}

void TID3v2Tag::Decode(TagLib::ByteVector& bytes) {
    SetUpTagLib();
    FitForTagLib(bytes);
    TagLib::ByteVectorStream stream(bytes);
    TTagBytesFile file(&stream);
    const TagLib::ID3v2::Tag tag(&file, 0, TRawGenreFrameFactory::Instance());

    Found = true;
    MajorVersion = static_cast<int32_t>(tag.header()->majorVersion());
    // The first frame of each ID counts; one that is not a text frame (an
    // encrypted one) gives nothing. TagLib files TYER (2.3) and TYE (2.2)
    // under TDRC. Only the wanted frames were decoded (see updateFrame).
    enum { kTitle, kArtist, kAlbum, kYear, kTrack, kGenre, kFields };
    static const char* const kIds[kFields] = {"TIT2", "TPE1", "TALB", "TDRC", "TRCK", kRawGenreId};
    const TagLib::ID3v2::Frame* first[kFields] = {};
    for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
        const TagLib::ByteVector id = frame->frameID();
        for (int f = 0; f < kFields; ++f) {
            if (first[f] == nullptr && IsFrameId(id, kIds[f])) first[f] = frame;
        }
    }
    TagLib::StringList fields[kFields];
    for (int f = 0; f < kFields; ++f) {
        const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(first[f]);
        if (text != nullptr) fields[f] = text->fieldList();
    }
    Title = Joined(fields[kTitle]);
    Artist = Joined(fields[kArtist]);
    Album = Joined(fields[kAlbum]);
    Year = First(fields[kYear]);
    Track = First(fields[kTrack]);
    for (const TagLib::String& field : fields[kGenre]) GenreFields.push_back(Utf8(field));
}

}  // namespace velmora
