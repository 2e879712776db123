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
#include <mutex>

#include "text/TextCodec.h"

namespace velmora {

namespace {

// Frame ID under which the genre frame is kept. TagLib rewrites TCON values as
// it parses them ("(17)Rock" loses its number, "(RX)" vanishes), and the genre
// rules of the catalogue need them as stored; a frame ID TagLib gives no special
// treatment keeps them so. TagLib refuses any ID with other characters than A-Z
// and 0-9 before the frame gets here, so no frame of the file can carry this one.
const char kRawGenreId[] = "TCO_";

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
    bool updateFrame(THeaderPtr header) const override {
        const bool keep = FrameFactory::updateFrame(header);
        if (keep && header->frameID() == "TCON") header->setFrameID(kRawGenreId);
        return keep;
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

// The tag as TagLib 1.13 must see it to find every frame of it. TagLib ends
// its frame walk short by the extended header's size (it both starts after the
// header and shortens the end by it) and, with a footer flag, by ten bytes of
// the body (it reads the body without the footer, then takes a footer off).
// Zero bytes after the body, counted in the tag's size, give the walk its true
// end; TagLib reads them as padding at most. It also reads every extended
// header's size as ID3v2.4 writes it (counting its own four bytes), while
// ID3v2.3 counts only the bytes after them (6, or 10 with a CRC): that size is
// rewritten. Unsynchronisation never changes these size bytes.
TagLib::ByteVector TagBytesForTagLib(const uint8_t* data, size_t size) {
    constexpr size_t kHeaderSize = 10;
    const uint8_t version = data[3];
    const bool extendedHeader = (data[5] & 0x40) != 0;
    const bool footer = version == 4 && (data[5] & 0x10) != 0;
    const size_t body = std::min<size_t>(Syncsafe32(data + 6), size - kHeaderSize);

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

    TagLib::ByteVector bytes(reinterpret_cast<const char*>(data),
                             static_cast<unsigned int>(kHeaderSize + body));
    if (version == 3 && extendedHeader && body >= 4 && (extSize == 10 || extSize == 14))
        bytes[kHeaderSize + 3] = static_cast<char>(extSize);
    if (extra > 0) {
        bytes.append(TagLib::ByteVector(static_cast<unsigned int>(extra), '\0'));
        const size_t declared = body + extra;
        for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<char>((declared >> (21 - 7 * i)) & 0x7F);
    }
    return bytes;
}

std::string Utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

// The values of a text frame; empty when the tag has no such frame.
TagLib::StringList TextFields(const TagLib::ID3v2::Tag& tag, const char* id) {
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    const auto it = frames.find(id);
    if (it == frames.end() || it->second.isEmpty()) return {};
    const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(it->second.front());
    if (frame == nullptr) return {};
    return frame->fieldList();
}

std::string JoinedText(const TagLib::ID3v2::Tag& tag, const char* id) {
    std::string out;
    for (const TagLib::String& field : TextFields(tag, id)) {
        if (!out.empty()) out += "; ";
        out += Utf8(field);
    }
    return out;
}

std::string FirstText(const TagLib::ID3v2::Tag& tag, const char* id) {
    const TagLib::StringList fields = TextFields(tag, id);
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
    constexpr size_t kHeaderSize = 10;
    if (data == nullptr || size < kHeaderSize || data[0] != 'I' || data[1] != 'D' || data[2] != '3')
        return false;
    // Versions before 2.2 never existed and later ones have a layout TagLib
    // cannot know; either way the texts cannot be trusted.
    if (data[3] < 2 || data[3] > 4) return false;
    if (((data[6] | data[7] | data[8] | data[9]) & 0x80) != 0) return false;
    SetUpTagLib();

    const TagLib::ByteVector bytes = TagBytesForTagLib(data, size);
    TagLib::ByteVectorStream stream(bytes);
    TTagBytesFile file(&stream);
    const TagLib::ID3v2::Tag tag(&file, 0, TRawGenreFrameFactory::Instance());

    Found = true;
    MajorVersion = static_cast<int32_t>(tag.header()->majorVersion());
    Title = JoinedText(tag, "TIT2");
    Artist = JoinedText(tag, "TPE1");
    Album = JoinedText(tag, "TALB");
    // TagLib files TYER (2.3) and TYE (2.2) under TDRC.
    Year = FirstText(tag, "TDRC");
    Track = FirstText(tag, "TRCK");
    for (const TagLib::String& field : TextFields(tag, kRawGenreId)) GenreFields.push_back(Utf8(field));
    return true;
}

}  // namespace velmora
