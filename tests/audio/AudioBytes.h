// Builds the bytes of MP3 and ASF files for the reader tests: frames, ID3 tags
// and ASF objects, plus a temporary folder to write them into.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace velmora::testing {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline void AppendText(Bytes& to, std::string_view text) {
    to.insert(to.end(), text.begin(), text.end());
}

inline void AppendLE(Bytes& to, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void AppendBE(Bytes& to, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PadTo(Bytes& to, size_t size, uint8_t fill = 0) {
    if (to.size() < size) to.resize(size, fill);
}

// ---- MPEG ----

// One frame of `length` bytes: the header, then zeros (never a false sync).
inline Bytes Frame(const Bytes& header, size_t length) {
    Bytes f = header;
    PadTo(f, length);
    return f;
}

// A first frame with a Xing header `at` bytes from its start: "Xing", flags,
// frame count (big-endian).
inline Bytes XingFrame(const Bytes& header, size_t length, size_t at, uint32_t flags, uint32_t frames) {
    Bytes f = Frame(header, at);
    AppendText(f, "Xing");
    AppendBE(f, flags, 4);
    AppendBE(f, frames, 4);
    PadTo(f, length);
    return f;
}

// An ID3v1.1 tag; texts are raw bytes (Windows-1252), cut or NUL-padded.
struct Id3v1Fields {
    std::string Title, Artist, Album, Year, Comment;
    int Track = 0;  // written to byte 126 with a NUL at 125 when not 0
    int Genre = 0;
};

inline void AppendField(Bytes& to, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) to.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

inline Bytes Id3v1(const Id3v1Fields& f) {
    Bytes t;
    AppendText(t, "TAG");
    AppendField(t, f.Title, 30);
    AppendField(t, f.Artist, 30);
    AppendField(t, f.Album, 30);
    AppendField(t, f.Year, 4);
    AppendField(t, f.Comment, 30);
    if (f.Track != 0) {
        t[125] = 0;
        t[126] = static_cast<uint8_t>(f.Track);
    }
    t.push_back(static_cast<uint8_t>(f.Genre));
    return t;
}

// An ID3v2.3 tag whose body is `bodySize` bytes of `fill`; with `footer` the
// footer flag is set and ten footer bytes follow.
inline Bytes Id3v2(uint32_t bodySize, bool footer = false, uint8_t fill = 0) {
    Bytes t;
    AppendText(t, "ID3");
    t.push_back(footer ? 4 : 3);
    t.push_back(0);
    t.push_back(footer ? 0x10 : 0x00);
    for (int shift = 21; shift >= 0; shift -= 7)
        t.push_back(static_cast<uint8_t>((bodySize >> shift) & 0x7F));
    t.resize(t.size() + bodySize, fill);
    if (footer) {
        AppendText(t, "3DI");
        t.insert(t.end(), {4, 0, 0x10});
        for (int shift = 21; shift >= 0; shift -= 7)
            t.push_back(static_cast<uint8_t>((bodySize >> shift) & 0x7F));
    }
    return t;
}

// ---- ASF ----

using GuidBytes = std::array<uint8_t, 16>;
// As stored in the file.
inline constexpr GuidBytes kAsfHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr GuidBytes kAsfFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr GuidBytes kAsfStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr GuidBytes kAsfContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr GuidBytes kAsfExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                             0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// Some object the reader does not know (the Header Extension Object).
inline constexpr GuidBytes kAsfOther = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

// GUID, 64-bit size, payload. `declaredSize` replaces the true size when set.
inline Bytes AsfObject(const GuidBytes& guid, const Bytes& payload, int64_t declaredSize = -1) {
    Bytes o(guid.begin(), guid.end());
    AppendLE(o, declaredSize >= 0 ? static_cast<uint64_t>(declaredSize) : 24 + payload.size(), 8);
    Append(o, payload);
    return o;
}

inline Bytes FileProperties(uint32_t maxBitRate, uint64_t playDuration100ns = 0, uint64_t prerollMs = 0) {
    Bytes p(16, 0x11);                  // file id
    AppendLE(p, 0, 8);                  // file size
    AppendLE(p, 0, 8);                  // creation date
    AppendLE(p, 0, 8);                  // data packets
    AppendLE(p, playDuration100ns, 8);  // offset 64
    AppendLE(p, playDuration100ns, 8);  // send duration
    AppendLE(p, prerollMs, 8);          // offset 80
    AppendLE(p, 2, 4);                  // flags: seekable
    AppendLE(p, 3200, 4);               // min packet size
    AppendLE(p, 3200, 4);               // max packet size
    AppendLE(p, maxBitRate, 4);         // offset 100
    return AsfObject(kAsfFileProperties, p);
}

inline Bytes StreamProperties(uint16_t channels, uint32_t sampleRate, uint32_t byteRate) {
    Bytes p(16, 0x22);           // stream type
    Append(p, Bytes(16, 0x33));  // error correction type
    AppendLE(p, 0, 8);           // time offset
    AppendLE(p, 18, 4);          // type-specific data length
    AppendLE(p, 0, 4);           // error correction data length
    AppendLE(p, 1, 2);           // flags
    AppendLE(p, 0, 4);           // reserved
    AppendLE(p, 0x161, 2);       // format tag, offset 78
    AppendLE(p, channels, 2);    // offset 80
    AppendLE(p, sampleRate, 4);  // offset 82
    AppendLE(p, byteRate, 4);    // offset 86
    AppendLE(p, 2973, 2);        // block align
    AppendLE(p, 16, 2);          // bits per sample
    AppendLE(p, 0, 2);           // extra size
    return AsfObject(kAsfStreamProperties, p);
}

// UTF-16LE bytes of `text` plus a terminating NUL unless `terminate` is false.
inline Bytes Utf16(std::u16string_view text, bool terminate = true) {
    Bytes b;
    for (const char16_t c : text) AppendLE(b, c, 2);
    if (terminate) AppendLE(b, 0, 2);
    return b;
}

inline Bytes ContentDescription(std::u16string_view title, std::u16string_view author,
                                std::u16string_view copyright, std::u16string_view description,
                                std::u16string_view rating) {
    const std::u16string_view texts[5] = {title, author, copyright, description, rating};
    Bytes p;
    for (const auto& t : texts) AppendLE(p, t.empty() ? 0 : (t.size() + 1) * 2, 2);
    for (const auto& t : texts) {
        if (!t.empty()) Append(p, Utf16(t));
    }
    return AsfObject(kAsfContentDescription, p);
}

struct AsfDescriptor {
    std::u16string Name;
    uint16_t Type = 0;  // 0 = string
    Bytes Value;        // raw value bytes
};

inline AsfDescriptor StringDescriptor(std::u16string name, std::u16string_view value) {
    return {std::move(name), 0, Utf16(value)};
}

inline Bytes ExtendedContentDescription(const std::vector<AsfDescriptor>& descriptors) {
    Bytes p;
    AppendLE(p, descriptors.size(), 2);
    for (const auto& d : descriptors) {
        const Bytes name = Utf16(d.Name);
        AppendLE(p, name.size(), 2);
        Append(p, name);
        AppendLE(p, d.Type, 2);
        AppendLE(p, d.Value.size(), 2);
        Append(p, d.Value);
    }
    return AsfObject(kAsfExtendedContentDescription, p);
}

// The Header Object around `children`; `declaredCount` replaces their number when set.
inline Bytes AsfHeader(const std::vector<Bytes>& children, int64_t declaredCount = -1) {
    Bytes body;
    AppendLE(body, declaredCount >= 0 ? static_cast<uint64_t>(declaredCount) : children.size(), 4);
    body.push_back(1);
    body.push_back(2);
    for (const auto& c : children) Append(body, c);
    return AsfObject(kAsfHeader, body);
}

// A plausible stereo 44100 Hz file at 128 kbit/s with the given extra children.
inline Bytes PlausibleAsf(std::vector<Bytes> extra = {}) {
    std::vector<Bytes> children = {FileProperties(128000), StreamProperties(2, 44100, 16000)};
    for (auto& e : extra) children.push_back(std::move(e));
    return AsfHeader(children);
}

// ---- files ----

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("velmora-audio-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name, const Bytes& bytes) const {
        const std::string p = (path_ / name).string();
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string FixturePath(const std::string& name) {
    return std::string(VELMORA_FIXTURES_DIR) + "/audio/" + name;
}

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velmora::testing
